/*
 * Tests the conversions between wide strings and UTF-8, plus a Windows-only decoder for a given
 * code page. Encoding never fails. Both decoders return an empty optional for malformed input
 * rather than a partial string, and a round trip checks that decoding undoes encoding.
 */
#include "common/Utf8.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

namespace ravelt::core {
namespace {

struct ToUtf8Case {
    const char* name;
    std::wstring wide;
    std::string utf8;
};

class ToUtf8 : public testing::TestWithParam<ToUtf8Case> {};

TEST_P(ToUtf8, EncodesEveryCharacter) { EXPECT_EQ(toUtf8(GetParam().wide), GetParam().utf8); }

// Embedded NULs must survive, so both sides are built with explicit lengths. A lone high surrogate
// with no partner becomes the replacement character instead of causing an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToUtf8,
    testing::Values(ToUtf8Case{"Empty", L"", ""},
                    ToUtf8Case{"Ascii", L"Ostrel", "Ostrel"},
                    ToUtf8Case{"EmbeddedNul", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
                    ToUtf8Case{"TwoBytes", L"Mikrofon \u00FC", "Mikrofon \xC3\xBC"},
                    ToUtf8Case{"ThreeBytes", L"\u4E2D\u20AC", "\xE4\xB8\xAD\xE2\x82\xAC"},
                    ToUtf8Case{"OutsideTheBasicPlane", L"\U0001F3A4", "\xF0\x9F\x8E\xA4"},
                    ToUtf8Case{"LoneSurrogateBecomesReplacement", std::wstring(1, wchar_t(0xD800)) + L"x",
                               "\xEF\xBF\xBDx"}),
    tests::CaseName());

struct FromUtf8Case {
    const char* name;
    std::string utf8;
    std::optional<std::wstring> wide;
};

class FromUtf8 : public testing::TestWithParam<FromUtf8Case> {};

TEST_P(FromUtf8, DecodesOnlyWellFormedText) { EXPECT_EQ(fromUtf8(GetParam().utf8), GetParam().wide); }

// Any malformed sequence rejects the whole input: the truncated case gives nullopt even though its
// first two bytes are valid ASCII.
INSTANTIATE_TEST_SUITE_P(
    Cases, FromUtf8,
    testing::Values(FromUtf8Case{"Empty", "", L""},
                    FromUtf8Case{"Ascii", "{0.0.1.00000000}", L"{0.0.1.00000000}"},
                    FromUtf8Case{"NonAscii", "\xC3\xBC\xE4\xB8\xAD\xF0\x9F\x8E\xA4", L"\u00FC\u4E2D\U0001F3A4"},
                    FromUtf8Case{"BadContinuation", "a\xC3\x28", std::nullopt},
                    FromUtf8Case{"LoneContinuation", "\x80", std::nullopt},
                    FromUtf8Case{"InvalidByte", "\xFF", std::nullopt},
                    FromUtf8Case{"Truncated", "ok\xE2\x82", std::nullopt},
                    FromUtf8Case{"Overlong", "\xC0\xAF", std::nullopt},
                    FromUtf8Case{"EncodedSurrogate", "\xED\xA0\x80", std::nullopt},
                    FromUtf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", std::nullopt}),
    tests::CaseName());

#ifdef _WIN32
struct CodePageCase {
    const char* name;
    unsigned int codePage;
    std::string text;
    std::optional<std::wstring> wide;
};

class WideFromCodePage : public testing::TestWithParam<CodePageCase> {};

TEST_P(WideFromCodePage, DecodesOnlyValidSequences) {
    EXPECT_EQ(wideFromCodePage(GetParam().codePage, GetParam().text), GetParam().wide);
}

// A lead byte at the end of the text has no trail byte, so the whole conversion fails.
INSTANTIATE_TEST_SUITE_P(Cases, WideFromCodePage,
                         testing::Values(CodePageCase{"WesternSingleByte", 1252, "tr\xE4ning", L"tr\u00E4ning"},
                                         CodePageCase{"JapaneseDoubleByte", 932, "\x82\xA0.bin", L"\u3042.bin"},
                                         CodePageCase{"JapaneseLeadByteAlone", 932, "a\x82", std::nullopt}),
                         tests::CaseName());
#endif

TEST(Utf8RoundTrip, GivesBackTheWideText) {
    // Mixes characters of one, two, three and four UTF-8 bytes with a quote and a backslash. On
    // Windows the last character is a surrogate pair in wchar_t; elsewhere it is a single unit.
    const std::wstring text = L"Headset Mic (\u00C9cho \u4E2D \U0001F3A4) \"q\"\\";
    EXPECT_EQ(fromUtf8(toUtf8(text)), text);
}

}  // namespace
}  // namespace ravelt::core
