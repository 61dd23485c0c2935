/*
 * Checks two free feature functions: spectral flatness as the geometric over the arithmetic mean
 * of the bins above zero Hz, and mean-square energy summed in double precision.
 */
#include "detection/SpectralFeatures.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ravelt::detection {
namespace {

struct FlatnessCase {
    const char* name;
    std::vector<float> magnitudes;
    float flatness;
};

class SpectralFlatness : public testing::TestWithParam<FlatnessCase> {};

// Only bins from index 1 that are above 1e-10 count, and with none left the result is 0. For
// example, {100, 1, 4} keeps 1 and 4: geometric mean 2, arithmetic mean 2.5, flatness 0.8.
TEST_P(SpectralFlatness, IsTheGeometricOverArithmeticMeanAboveZeroHz) {
    EXPECT_FLOAT_EQ(spectralFlatness(GetParam().magnitudes), GetParam().flatness);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpectralFlatness,
    testing::Values(FlatnessCase{"NoBins", {}, 0.0f}, FlatnessCase{"OnlyZeroHz", {5.0f}, 0.0f},
                    FlatnessCase{"ZeroHzLeftOut", {100.0f, 1.0f, 4.0f}, 0.8f},
                    // Bins at or below 1e-10 are skipped, not counted as zeros.
                    FlatnessCase{"SingleBinAboveZeroHz", {3.0f, 0.0f, 2.0f, 1e-10f}, 1.0f},
                    FlatnessCase{"TinyBinsSkipped", {0.0f, 1e-10f, 1.0f, 1e-11f, 4.0f}, 0.8f},
                    FlatnessCase{"EqualBins", {0.0f, 0.5f, 0.5f, 0.5f}, 1.0f},
                    FlatnessCase{"AllTiny", {1.0f, 1e-10f, 1e-12f}, 0.0f},
                    FlatnessCase{"ThreeBins", {0.0f, 1.0f, 2.0f, 4.0f}, static_cast<float>(2.0 / (7.0 / 3.0))}),
    tests::CaseName{});

TEST(MeanSquareEnergy, SumsInDoublePrecision) {
    // Beside 2^24 a single-precision sum would drop every square of 1.
    std::vector<float> samples(1001, 1.0f);
    samples[0] = 4096.0f;
    // 4096 squared is 2^24, where a float sum steps by 2, so the expected mean is (16777216 +
    // 1000) / 1001.
    EXPECT_EQ(meanSquareEnergy(samples.data(), samples.size()), static_cast<float>((16777216.0 + 1000.0) / 1001.0));
}

}  // namespace
}  // namespace ravelt::detection
