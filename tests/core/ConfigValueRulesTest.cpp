/*
 * Table-driven tests of three value rules used when config is loaded: an integer clamp to an
 * inclusive range, a sensitivity clamp to [0, 1], and snapping FFT sizes to a power of two between
 * 512 and 8192. Each case captures stderr. A value that is already valid must print nothing. A
 * changed value must print exactly one WARN line naming the field, the original value and the
 * result.
 */
#include "core/ConfigValueRules.h"

#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace ravelt::core {
namespace {

using Lines = std::vector<std::string>;
using tests::StderrCapture;

// messages is empty for values already in range and otherwise holds the single expected warning.
struct ClampCase {
    const char* name;
    std::int32_t value;
    std::int32_t expected;
    Lines messages;
};

class ClampWithWarning : public testing::TestWithParam<ClampCase> {};

TEST_P(ClampWithWarning, TakesTheBoundAndSaysSo) {
    StderrCapture capture;
    // The range is 100 to 2000 inclusive. The field name appears only in the warning text and does
    // not affect the result.
    EXPECT_EQ(clampWithWarning(GetParam().value, 100, 2000, "detection.cooldownMs"), GetParam().expected);
    EXPECT_EQ(capture.messages(), GetParam().messages);
}

// Both bounds are kept without a warning. The lowest int32 is printed in full as -2147483648 and
// clamps to 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClampWithWarning,
    testing::Values(
        ClampCase{"Inside", 300, 300, {}},
        ClampCase{"LowerBoundStays", 100, 100, {}},
        ClampCase{"UpperBoundStays", 2000, 2000, {}},
        ClampCase{"Below", 99, 100, {"[WARN] Config detection.cooldownMs=99 out of range; clamping to 100"}},
        ClampCase{"Above", 5000, 2000, {"[WARN] Config detection.cooldownMs=5000 out of range; clamping to 2000"}},
        ClampCase{"Lowest",
                  std::numeric_limits<std::int32_t>::min(),
                  100,
                  {"[WARN] Config detection.cooldownMs=-2147483648 out of range; clamping to 100"}}),
    tests::CaseName());

struct SensitivityCase {
    const char* name;
    float value;
    float expected;
    Lines messages;
};

class ClampSensitivity : public testing::TestWithParam<SensitivityCase> {};

// Exact float equality holds because the result is either the input unchanged or one of the bounds
// 0 and 1.
TEST_P(ClampSensitivity, KeepsItBetweenZeroAndOne) {
    StderrCapture capture;
    EXPECT_EQ(clampSensitivity(GetParam().value), GetParam().expected);
    EXPECT_EQ(capture.messages(), GetParam().messages);
}

// The warning prints values in short form, such as "-0.5", "1.5", "0" and "1". Infinity prints as
// "inf" and clamps to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClampSensitivity,
    testing::Values(
        SensitivityCase{"Zero", 0.0f, 0.0f, {}},
        SensitivityCase{"One", 1.0f, 1.0f, {}},
        SensitivityCase{"Default", 0.7f, 0.7f, {}},
        SensitivityCase{"Negative", -0.5f, 0.0f,
                        {"[WARN] Config detection.sensitivity=-0.5 out of range; clamping to 0"}},
        SensitivityCase{"Above", 1.5f, 1.0f, {"[WARN] Config detection.sensitivity=1.5 out of range; clamping to 1"}},
        SensitivityCase{"Infinite", std::numeric_limits<float>::infinity(), 1.0f,
                        {"[WARN] Config detection.sensitivity=inf out of range; clamping to 1"}}),
    tests::CaseName());

struct FftCase {
    const char* name;
    std::int32_t value;
    std::int32_t expected;
};

class SnapFftSize : public testing::TestWithParam<FftCase> {};

// The expected warning comes from the case itself. Whenever the result differs from the input the
// text says "not a power of 2". That includes powers of two outside the range, such as 256 or
// 16384.
TEST_P(SnapFftSize, GoesToTheNearestPowerOfTwoInRange) {
    StderrCapture capture;
    const FftCase& c = GetParam();
    EXPECT_EQ(snapFftSize(c.value), c.expected);
    const Lines expectedMessages =
        c.value == c.expected ? Lines{}
                              : Lines{"[WARN] Config detection.fftSize=" + std::to_string(c.value) +
                                      " not a power of 2; snapping to " + std::to_string(c.expected)};
    EXPECT_EQ(capture.messages(), expectedMessages);
}

// Values snap to the nearest power of two, and ties go to the lower one. 3072 lies halfway between
// 2048 and 4096 and gives 2048, while 3073 gives 4096. 768 lies halfway between 512 and 1024 and
// gives 512, while 769 gives 1024. Zero, negative values and 256 rise to 512. Anything above 8192,
// up to the largest int32, falls to 8192.
INSTANTIATE_TEST_SUITE_P(Cases, SnapFftSize,
                         testing::Values(FftCase{"Smallest", 512, 512}, FftCase{"Default", 2048, 2048},
                                         FftCase{"Largest", 8192, 8192}, FftCase{"KeepsPowerOfTwo", 1024, 1024},
                                         FftCase{"Near2048", 3000, 2048}, FftCase{"TieGoesLower", 3072, 2048},
                                         FftCase{"PastTheMiddle", 3073, 4096}, FftCase{"TieAt768", 768, 512},
                                         FftCase{"Above768", 769, 1024}, FftCase{"PowerBelowRange", 256, 512},
                                         FftCase{"Zero", 0, 512}, FftCase{"Negative", -5, 512},
                                         FftCase{"AboveRange", 10000, 8192}, FftCase{"PowerAboveRange", 16384, 8192},
                                         FftCase{"Highest", std::numeric_limits<std::int32_t>::max(), 8192},
                                         FftCase{"JustBelowTop", 8191, 8192}),
                         tests::CaseName());

}  // namespace
}  // namespace ravelt::core
