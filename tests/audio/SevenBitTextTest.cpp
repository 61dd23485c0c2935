/*
 * Checks that sevenBitText gives one byte per wide character, holding its low seven bits, so ASCII
 * passes unchanged and empty text stays empty.
 */
#include "audio/SevenBitText.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

namespace ravelt::audio {
namespace {

struct NarrowCase {
    const char* name;
    std::wstring text;
    std::string expected;
};

class SevenBitText : public testing::TestWithParam<NarrowCase> {};

TEST_P(SevenBitText, KeepsTheLowSevenBitsOfEachUnit) {
    EXPECT_EQ(sevenBitText(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SevenBitText,
    testing::Values(NarrowCase{"Ascii", L"Headset Microphone (2- USB)", "Headset Microphone (2- USB)"},
                    NarrowCase{"Empty", L"", ""},
                    // U+00C4 -> 0x44 'D', U+00E9 -> 0x69 'i', U+2013 -> 0x13.
                    NarrowCase{"NonAscii", L"\u00C4 caf\u00E9 \u2013", std::string("D cafi \x13")}),
    tests::CaseName());

}  // namespace
}  // namespace ravelt::audio
