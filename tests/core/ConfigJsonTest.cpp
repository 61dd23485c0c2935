/*
 * Tests the conversion between the app's settings record and its JSON text. toConfigText writes a
 * fixed layout and returns an empty optional when narrow text is not UTF-8. readConfig applies a
 * parsed document onto an existing record: it takes well-typed fields, keeps fields of the wrong
 * type, clamps or snaps out-of-range numbers with a warning, and resets a few fields when their
 * keys are missing. Round trips check that reading the written text gives back the same record. A
 * table of read cases pins each field rule together with its exact log lines.
 */
#include "core/ConfigJson.h"

#include "tests/core/ConfigTestSupport.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ravelt::core {
namespace {

using Lines = std::vector<std::string>;
using nlohmann::json;
using std::chrono::seconds;
using std::chrono::system_clock;
using tests::customisedConfig;
using tests::StderrCapture;

// Exact text of a default record: keys sorted alphabetically at every level, four-space indent and
// unset optional fields as null. The 0.7f sensitivity is written as the double it widens to.
constexpr const char* kDefaultText = R"({
    "audio": {
        "bufferSizeMs": 10,
        "deviceId": null,
        "deviceNamePattern": "Ostrel"
    },
    "detection": {
        "cooldownMs": 300,
        "fftSize": 2048,
        "minDurationMs": 300,
        "sensitivity": 0.699999988079071
    },
    "shownTrayNotification": false,
    "steamvr": {
        "customActionBinding": null,
        "dashboardClickEnabled": true
    },
    "training": {
        "dataFile": "training_data.bin",
        "lastTrainedTimestamp": null
    },
    "version": 1
})";

// Reads onto a default-constructed record, so fields absent from the text keep their defaults.
AppConfig readBack(const std::string& text) {
    AppConfig config;
    readConfig(json::parse(text), config);
    return config;
}

TEST(ConfigText, DefaultRecordIsWrittenByteForByte) {
    // Compares the full text, so any change in key order, spacing or number format fails here.
    EXPECT_EQ(toConfigText(AppConfig{}), std::optional<std::string>(kDefaultText));
}

TEST(ConfigText, CustomisedRecordWritesEveryValue) {
    const std::string text = toConfigText(customisedConfig()).value();
    // Searches for each expected fragment rather than the whole text, so only the values are
    // checked, not their positions.
    for (const char* line : {R"("deviceId": "{0.0.1.00000000}.{abc}",)", R"("deviceNamePattern": "Mic")",
                             R"("bufferSizeMs": 20,)", R"("customActionBinding": "/actions/main/in/click",)",
                             R"("dashboardClickEnabled": false)", R"("lastTrainedTimestamp": 1700000000)",
                             R"("dataFile": "mine.bin",)", R"("shownTrayNotification": true,)"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

struct RoundTripCase {
    const char* name;
    AppConfig config;
};

class ConfigRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(ConfigRoundTrip, ReadingTheWrittenTextGivesTheSameRecord) {
    StderrCapture capture;
    // value() throws if the write was refused, which fails the test. A clean round trip must also
    // log nothing.
    EXPECT_EQ(readBack(toConfigText(GetParam().config).value()), GetParam().config);
    EXPECT_EQ(capture.messages(), Lines{});
}

AppConfig nonAsciiConfig() {
    AppConfig config = customisedConfig();
    // Characters needing two, three and four UTF-8 bytes test the wide-to-UTF-8 path, and an empty
    // data file name checks that empty strings survive.
    config.audio.deviceNamePattern = L"Mikrofon (\u00C9cho \u4E2D \U0001F3A4)";
    config.steamvr.customActionBinding = "\xC3\xA9t\xC3\xA9";
    config.training.dataFile = "";
    return config;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigRoundTrip,
                         testing::Values(RoundTripCase{"Defaults", AppConfig{}},
                                         RoundTripCase{"Customised", customisedConfig()},
                                         RoundTripCase{"NonAsciiAndEmpty", nonAsciiConfig()}),
                         tests::CaseName());

struct FloatCase {
    const char* name;
    float sensitivity;
    const char* written;
};

class SensitivityText : public testing::TestWithParam<FloatCase> {};

TEST_P(SensitivityText, IsTheShortestDoubleForm) {
    AppConfig config;
    config.detection.sensitivity = GetParam().sensitivity;
    const std::string expected = std::string("\"sensitivity\": ") + GetParam().written + "\n";
    EXPECT_NE(toConfigText(config).value().find(expected), std::string::npos) << expected;
}

// The float is widened to double before writing, so the output is the shortest text for that
// double. 0.00001f becomes 9.999999747378752e-06, while whole values keep a ".0".
INSTANTIATE_TEST_SUITE_P(Cases, SensitivityText,
                         testing::Values(FloatCase{"Half", 0.5f, "0.5"}, FloatCase{"One", 1.0f, "1.0"},
                                         FloatCase{"Zero", 0.0f, "0.0"},
                                         FloatCase{"Tiny", 0.00001f, "9.999999747378752e-06"}),
                         tests::CaseName());

TEST(ConfigText, EscapesOnlyWhatJsonRequires) {
    AppConfig config;
    // Covers quote, backslash, slash, the five short escapes and two other control characters,
    // plus non-ASCII text.
    config.audio.deviceNamePattern = L"q\"b\\s/\b\t\n\f\r\x01\x1F\u00FC\u4E2D";
    const std::string expected = "\"deviceNamePattern\": \"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001\\u001f\xC3\xBC\xE4\xB8\xAD\"";
    const std::string text = toConfigText(config).value();
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // No raw carriage return anywhere means the written lines end with a bare newline.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(readBack(text).audio.deviceNamePattern, config.audio.deviceNamePattern);
}

TEST(ConfigText, RefusesNarrowTextThatIsNotUtf8) {
    AppConfig config;
    // A lone 0xFF byte can never start valid UTF-8, so the whole write is refused.
    config.steamvr.customActionBinding = "\xFF";
    EXPECT_EQ(toConfigText(config), std::nullopt);
}

// Each case starts from the customised record, so "unchanged" is visible.
struct ReadCase {
    const char* name;
    const char* text;
    std::function<void(AppConfig&)> change;  // turns the starting record into the expected one
    Lines messages;
};

class ReadConfig : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadConfig, AppliesTheFieldRules) {
    const ReadCase& c = GetParam();
    AppConfig config = customisedConfig();
    // The expected record starts from the same customised values and receives only the case's
    // change, so any other field that moved shows up as a mismatch.
    AppConfig expected = customisedConfig();
    c.change(expected);
    StderrCapture capture;
    readConfig(json::parse(c.text), config);
    EXPECT_EQ(config, expected);
    EXPECT_EQ(capture.messages(), c.messages);
}

// Keys that keep the starting record's training time and tray flag, so a case only shows its own change.
#define KEEP R"("training": {"lastTrainedTimestamp": 1700000000}, "shownTrayNotification": true)"

// Change for cases whose text must leave the record exactly as it was.
void nothing(AppConfig&) {}

// Rules the table shows: integer fields skip values with a fraction, sensitivity accepts an
// integer, and a wrong type keeps the field silently, except for the training time, which warns.
// Integers are cut to 32 bits, so 4294967306, which is 2^32 + 10, becomes 10. A repeated key takes
// its last value. A timestamp that does not fit the system clock is refused with a warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadConfig,
    testing::Values(
        ReadCase{"EmptyObjectResetsOnlyTrayFlagAndTrainingTime", "{}",
                 [](AppConfig& c) {
                     // With no training or tray keys, the tray flag falls to false and the
                     // training time is cleared; every other field keeps its starting value.
                     c.shownTrayNotification = false;
                     c.training.lastTrainedTimestamp.reset();
                 },
                 {}},
        ReadCase{"KeepKeysChangeNothing", "{" KEEP "}", nothing, {}},
        ReadCase{"SectionThatIsNoObjectReadsAsEmpty", R"({"audio": 5, "detection": [1], )" KEEP "}", nothing, {}},
        ReadCase{"EveryFieldTaken",
                 R"({"version": 1, "audio": {"deviceNamePattern": "Ostrel", "deviceId": "x", "bufferSizeMs": 7},
                     "detection": {"sensitivity": 0.25, "minDurationMs": 150, "cooldownMs": 250, "fftSize": 4096},
                     "steamvr": {"dashboardClickEnabled": true, "customActionBinding": "b"},
                     "training": {"dataFile": "t.bin", "lastTrainedTimestamp": 5}, "shownTrayNotification": true})",
                 [](AppConfig& c) {
                     // Aggregate order follows each section's fields: pattern, id and buffer size;
                     // then sensitivity, minimum duration, cooldown and FFT size; then click flag
                     // and binding; then data file and time.
                     c.audio = {L"Ostrel", L"x", 7};
                     c.detection = {0.25f, 150, 250, 4096};
                     c.steamvr = {true, "b"};
                     // lastTrainedTimestamp counts seconds, so 5 in the text becomes five seconds
                     // after the epoch.
                     c.training = {"t.bin", system_clock::time_point(seconds(5))};
                 },
                 {}},
        ReadCase{"IntWithFractionIsIgnored", R"({"detection": {"minDurationMs": 300.0}, )" KEEP "}", nothing, {}},
        ReadCase{"IntegerIsAcceptedAsFloat", R"({"detection": {"sensitivity": 1}, )" KEEP "}",
                 [](AppConfig& c) { c.detection.sensitivity = 1.0f; }, {}},
        ReadCase{"WrongTypesKeepTheField",
                 R"({"audio": {"deviceId": 3, "bufferSizeMs": "20"}, "detection": {"sensitivity": "0.9"},
                     "steamvr": {"dashboardClickEnabled": 1, "customActionBinding": false}, )" KEEP "}",
                 nothing, {}},
        ReadCase{"IntegerCutToItsLow32Bits", R"({"audio": {"bufferSizeMs": 4294967306}, )" KEEP "}",
                 [](AppConfig& c) { c.audio.bufferSizeMs = 10; }, {}},
        ReadCase{"BufferSizeZeroClampsUp", R"({"audio": {"bufferSizeMs": 0}, )" KEEP "}",
                 [](AppConfig& c) { c.audio.bufferSizeMs = 5; },
                 {"[WARN] Config audio.bufferSizeMs=0 out of range; clamping to 5"}},
        ReadCase{"CooldownClampsDown", R"({"detection": {"cooldownMs": 5000}, )" KEEP "}",
                 [](AppConfig& c) { c.detection.cooldownMs = 2000; },
                 {"[WARN] Config detection.cooldownMs=5000 out of range; clamping to 2000"}},
        ReadCase{"MinDurationClampsUp", R"({"detection": {"minDurationMs": 99}, )" KEEP "}",
                 [](AppConfig& c) { c.detection.minDurationMs = 100; },
                 {"[WARN] Config detection.minDurationMs=99 out of range; clamping to 100"}},
        ReadCase{"NegativeSensitivity", R"({"detection": {"sensitivity": -0.5}, )" KEEP "}",
                 [](AppConfig& c) { c.detection.sensitivity = 0.0f; },
                 {"[WARN] Config detection.sensitivity=-0.5 out of range; clamping to 0"}},
        ReadCase{"SensitivityBeyondFloatRange", R"({"detection": {"sensitivity": 1e300}, )" KEEP "}",
                 [](AppConfig& c) { c.detection.sensitivity = 1.0f; },
                 {"[WARN] Config detection.sensitivity=inf out of range; clamping to 1"}},
        ReadCase{"FftSizeSnaps", R"({"detection": {"fftSize": 3072}, )" KEEP "}",
                 [](AppConfig& c) { c.detection.fftSize = 2048; },
                 {"[WARN] Config detection.fftSize=3072 not a power of 2; snapping to 2048"}},
        ReadCase{"ChecksFollowTheFieldOrder",
                 R"({"detection": {"fftSize": 100, "cooldownMs": 1, "sensitivity": 2, "minDurationMs": 9000},
                     "audio": {"bufferSizeMs": 1000}, )" KEEP "}",
                 [](AppConfig& c) {
                     // Warnings come in the record's field order, audio before detection and
                     // sensitivity first within detection, not in the order the keys appear. An
                     // FFT size of 100 becomes 512, while 3072 in another case becomes 2048.
                     c.audio.bufferSizeMs = 100;
                     // Values in field order: sensitivity capped at 1, minimum duration capped at
                     // 2000, cooldown raised to 100 and FFT size 512.
                     c.detection = {1.0f, 2000, 100, 512};
                 },
                 {"[WARN] Config audio.bufferSizeMs=1000 out of range; clamping to 100",
                  "[WARN] Config detection.sensitivity=2 out of range; clamping to 1",
                  "[WARN] Config detection.minDurationMs=9000 out of range; clamping to 2000",
                  "[WARN] Config detection.cooldownMs=1 out of range; clamping to 100",
                  "[WARN] Config detection.fftSize=100 not a power of 2; snapping to 512"}},
        ReadCase{"OtherVersionIsToldButNotTaken", R"({"version": 2, )" KEEP "}", nothing,
                 {"[INFO] Config written by version 2, reading on version 1"}},
        ReadCase{"VersionNotAnIntegerIsIgnored", R"({"version": "2", )" KEEP "}", nothing, {}},
        ReadCase{"VersionWithFractionIsIgnored", R"({"version": 2.0, )" KEEP "}", nothing, {}},
        ReadCase{"NullDeviceIdKeepsIt", R"({"audio": {"deviceId": null}, )" KEEP "}", nothing, {}},
        ReadCase{"EmptyDeviceIdClearsIt", R"({"audio": {"deviceId": ""}, )" KEEP "}",
                 [](AppConfig& c) { c.audio.deviceId.clear(); }, {}},
        ReadCase{"NonAsciiAndEscapedText", R"({"audio": {"deviceNamePattern": "Mikro\u00fc \u4e2d \ud83c\udfa4"}, )" KEEP "}",
                 [](AppConfig& c) { c.audio.deviceNamePattern = L"Mikro\u00FC \u4E2D \U0001F3A4"; }, {}},
        ReadCase{"TimestampSet", R"({"training": {"lastTrainedTimestamp": 1741183629}, "shownTrayNotification": true})",
                 [](AppConfig& c) { c.training.lastTrainedTimestamp = system_clock::time_point(seconds(1741183629)); },
                 {}},
        ReadCase{"TimestampNullClears", R"({"training": {"lastTrainedTimestamp": null}, "shownTrayNotification": true})",
                 [](AppConfig& c) { c.training.lastTrainedTimestamp.reset(); }, {}},
        ReadCase{"TimestampStringIsWrongType",
                 R"({"training": {"lastTrainedTimestamp": "1741183629"}, "shownTrayNotification": true})", nothing,
                 {"[WARN] Config training.lastTrainedTimestamp has wrong type; using default"}},
        ReadCase{"TimestampWithFractionIsWrongType",
                 R"({"training": {"lastTrainedTimestamp": 1.5}, "shownTrayNotification": true})", nothing,
                 {"[WARN] Config training.lastTrainedTimestamp has wrong type; using default"}},
        ReadCase{"TimestampBeyondTheClockIsRefused",
                 R"({"training": {"lastTrainedTimestamp": 10000000000000000000}, "shownTrayNotification": true})",
                 nothing,
                 {"[WARN] Config training.lastTrainedTimestamp=10000000000000000000 is outside the clock's range; "
                  "using default"}},
        ReadCase{"TimestampBeforeTheClockIsRefused",
                 R"({"training": {"lastTrainedTimestamp": -100000000000}, "shownTrayNotification": true})", nothing,
                 {"[WARN] Config training.lastTrainedTimestamp=-100000000000 is outside the clock's range; "
                  "using default"}},
        ReadCase{"TrayFlagOfOtherTypeIsFalse",
                 R"({"training": {"lastTrainedTimestamp": 1700000000}, "shownTrayNotification": "yes"})",
                 [](AppConfig& c) { c.shownTrayNotification = false; }, {}},
        ReadCase{"KeyGivenTwiceKeepsTheLast", R"({"detection": {"cooldownMs": 500, "cooldownMs": 700}, )" KEEP "}",
                 [](AppConfig& c) { c.detection.cooldownMs = 700; }, {}},
        ReadCase{"UnknownKeysAreIgnored", R"({"extra": 1, "audio": {"gain": 2}, )" KEEP "}", nothing, {}}),
    tests::CaseName());

#undef KEEP

// A validating parser never lets such text through; a document built in memory can hold it.
TEST(ReadConfig, InvalidUtf8KeepsTheWideField) {
    // Built directly as a document so the strings can hold bytes that are not UTF-8. Each bad
    // field warns and keeps its old value.
    json root = {{"audio", {{"deviceNamePattern", std::string("ok\xC3")}, {"deviceId", std::string("\xFF")}}}};
    AppConfig config = customisedConfig();
    StderrCapture capture;
    readConfig(root, config);
    EXPECT_EQ(config.audio, customisedConfig().audio);
    // Warnings name the pattern before the id.
    EXPECT_EQ(capture.messages(), (Lines{"[WARN] Config field has invalid UTF-8; using default: deviceNamePattern",
                                         "[WARN] Config field has invalid UTF-8; using default: deviceId"}));
}

}  // namespace
}  // namespace ravelt::core
