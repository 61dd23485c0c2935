/*
 * Reads each section of the parsed config.json into the matching part of the record through small
 * typed getters. Most fields pass their current value as the fallback, so a missing key, a null or
 * a value of the wrong type leaves the field as it was. The numbers then go through the
 * value-rules helpers. A missing or non-object section reads as an empty object, so its fields
 * keep their values.
 */
#include "core/ConfigJson.h"

#include "common/Log.h"
#include "common/Utf8.h"
#include "core/ConfigValueRules.h"

#include <cstdint>
#include <limits>

namespace ravelt::core {
namespace {

using common::LogLevel;
using common::logConcat;
using nlohmann::json;
using std::chrono::system_clock;

// The member, when section is an object that holds it; JSON null counts as absent.
const json* member(const json& section, const char* key) {
    if (!section.is_object()) {
        return nullptr;
    }
    const auto found = section.find(key);
    // Treating null as absent lets "key": null keep the fallback, as a missing key does.
    if (found == section.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

const json& getSection(const json& root, const char* key) {
    // A static empty object stands in for a missing section. Callers can hold the reference, and
    // every lookup in it falls back.
    static const json empty = json::object();
    if (root.is_object()) {
        const auto found = root.find(key);
        if (found != root.end() && found->is_object()) {
            return *found;
        }
    }
    return empty;
}

// The low 32 bits of any JSON integer; numbers with a fraction are not integers.
std::optional<std::int32_t> integerOf(const json& value) {
    if (value.is_number_unsigned()) {
        // Both branches keep the low 32 bits: 4294967295 reads as -1 and 4294967296 as 0 before
        // any clamp sees them. A value such as 1.5 gives no value, so the fallback applies.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
    }
    if (value.is_number_integer()) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
    }
    return std::nullopt;
}

bool getBool(const json& section, const char* key, bool fallback) {
    const json* value = member(section, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

std::int32_t getInt(const json& section, const char* key, std::int32_t fallback) {
    const json* value = member(section, key);
    return value ? integerOf(*value).value_or(fallback) : fallback;
}

float getFloat(const json& section, const char* key, float fallback) {
    const json* value = member(section, key);
    // Any JSON number is accepted, integer or not, and is read as a double.
    if (!value || !value->is_number()) {
        return fallback;
    }
    const double number = value->get<double>();
    // Beyond float's range the narrowing conversion is undefined; infinity is what it means.
    if (number > std::numeric_limits<float>::max()) {
        return std::numeric_limits<float>::infinity();
    }
    if (number < std::numeric_limits<float>::lowest()) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(number);
}

std::string getString(const json& section, const char* key, const std::string& fallback) {
    const json* value = member(section, key);
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

std::wstring getWideString(const json& section, const char* key, const std::wstring& fallback) {
    const json* value = member(section, key);
    if (!value || !value->is_string()) {
        return fallback;
    }
    // Invalid UTF-8 falls back with a warning that names the key, rather than failing the load.
    if (std::optional<std::wstring> wide = fromUtf8(value->get_ref<const std::string&>())) {
        return *wide;
    }
    logConcat(LogLevel::Warn, "Config field has invalid UTF-8; using default: ", key);
    return fallback;
}

// Whole seconds since the epoch as a time point, when the clock can hold them.
std::optional<system_clock::time_point> timePointOf(const json& value) {
    using std::chrono::seconds;
    // The clock's range in whole seconds; a count outside it would overflow the duration_cast
    // below.
    constexpr auto maxSeconds = std::chrono::duration_cast<seconds>(system_clock::duration::max()).count();
    constexpr auto minSeconds = std::chrono::duration_cast<seconds>(system_clock::duration::min()).count();
    std::int64_t count = 0;
    // Unsigned values are checked before conversion, since values above the int64_t maximum would
    // turn negative.
    if (value.is_number_unsigned()) {
        const auto unsignedCount = value.get<std::uint64_t>();
        if (unsignedCount > static_cast<std::uint64_t>(maxSeconds)) {
            return std::nullopt;
        }
        count = static_cast<std::int64_t>(unsignedCount);
    } else {
        // The caller has already checked for an integer, so this branch sees only signed integers.
        count = value.get<std::int64_t>();
        if (count > maxSeconds || count < minSeconds) {
            return std::nullopt;
        }
    }
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(seconds(count)));
}

void readLastTrained(const json& training, std::optional<system_clock::time_point>& field) {
    const json* value = member(training, "lastTrainedTimestamp");
    if (!value) {
        // Unlike the other fields, an absent or null timestamp clears the field instead of keeping
        // it.
        field.reset();
        return;
    }
    // A fractional or non-numeric value keeps the current field and logs a warning.
    if (!value->is_number_integer()) {
        logConcat(LogLevel::Warn, "Config training.lastTrainedTimestamp has wrong type; using default");
        return;
    }
    if (const std::optional<system_clock::time_point> timePoint = timePointOf(*value)) {
        field = *timePoint;
        return;
    }
    logConcat(LogLevel::Warn, "Config training.lastTrainedTimestamp=", value->dump(),
              " is outside the clock's range; using default");
}

void readVersion(const json& root, std::int32_t programVersion) {
    const json* value = member(root, "version");
    const std::optional<std::int32_t> fileVersion = value ? integerOf(*value) : std::nullopt;
    // A differing version is only logged; config.version is not changed here.
    if (fileVersion && *fileVersion != programVersion) {
        logConcat(LogLevel::Info, "Config written by version ", *fileVersion, ", reading on version ",
                  programVersion);
    }
}

void readAudioSection(const json& root, AudioConfig& audio) {
    const json& section = getSection(root, "audio");
    audio.deviceNamePattern = getWideString(section, "deviceNamePattern", audio.deviceNamePattern);
    audio.deviceId = getWideString(section, "deviceId", audio.deviceId);
    // The value goes through clampWithWarning with bounds 5 and 100 after the fallback, so a value
    // already in the record passes through the same call.
    audio.bufferSizeMs = clampWithWarning(getInt(section, "bufferSizeMs", audio.bufferSizeMs), 5, 100,
                                          "audio.bufferSizeMs");
}

void readDetectionSection(const json& root, DetectionConfig& detection) {
    const json& section = getSection(root, "detection");
    detection.sensitivity = clampSensitivity(getFloat(section, "sensitivity", detection.sensitivity));
    detection.minDurationMs = clampWithWarning(getInt(section, "minDurationMs", detection.minDurationMs), 100,
                                               2000, "detection.minDurationMs");
    detection.cooldownMs = clampWithWarning(getInt(section, "cooldownMs", detection.cooldownMs), 100, 2000,
                                            "detection.cooldownMs");
    detection.fftSize = snapFftSize(getInt(section, "fftSize", detection.fftSize));
}

void readSteamVRSection(const json& root, SteamVRConfig& steamvr) {
    const json& section = getSection(root, "steamvr");
    steamvr.dashboardClickEnabled = getBool(section, "dashboardClickEnabled", steamvr.dashboardClickEnabled);
    steamvr.customActionBinding = getString(section, "customActionBinding", steamvr.customActionBinding);
}

void readTrainingSection(const json& root, TrainingConfig& training) {
    const json& section = getSection(root, "training");
    training.dataFile = getString(section, "dataFile", training.dataFile);
    // The timestamp has its own reader because it handles absence and range errors differently
    // from the getters.
    readLastTrained(section, training.lastTrainedTimestamp);
}

}  // namespace

void readConfig(const json& root, AppConfig& config) {
    readVersion(root, config.version);
    readAudioSection(root, config.audio);
    readDetectionSection(root, config.detection);
    readSteamVRSection(root, config.steamvr);
    readTrainingSection(root, config.training);
    // This key is read at the top level with false as its fallback, not the current value, so a
    // file without it clears the flag.
    config.shownTrayNotification = getBool(root, "shownTrayNotification", false);
}

}  // namespace ravelt::core
