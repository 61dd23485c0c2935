/*
 * Table-driven checks of the pure scoring functions: the energy-ratio band score, energy
 * stability, decibel level, Pearson spectral correlation and log-shape similarity. Each
 * parameterised suite takes a struct holding a case name, the inputs and a hand-derived expected
 * value, and compares within a fixed tolerance or, for decibels, exactly.
 */
#include "detection/DetectionScores.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ravelt::detection {
namespace {

struct RatioCase {
    const char* name;
    float energy;
    float threshold;
    float score;
};

class EnergyRatioScore : public testing::TestWithParam<RatioCase> {};

TEST_P(EnergyRatioScore, FollowsTheBand) {
    EXPECT_NEAR(energyRatioScore(GetParam().energy, GetParam().threshold), GetParam().score, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnergyRatioScore,
                         testing::Values(RatioCase{"FarBelow", 0.001f, 0.01f, 0.0f},
                                         RatioCase{"LowerEdge", 0.003f, 0.01f, 0.0f},
                                         RatioCase{"RisingHalfway", 0.0065f, 0.01f, 0.5f},
                                         RatioCase{"AtThreshold", 0.01f, 0.01f, 0.84f},
                                         RatioCase{"TwiceThreshold", 0.02f, 0.01f, 0.88f},
                                         RatioCase{"UpperEdge", 0.05f, 0.01f, 1.0f},
                                         RatioCase{"JustAboveUpperEdge", 0.0501f, 0.01f, 0.0f},
                                         RatioCase{"ThresholdAtTinyLimit", 1e-10f, 1e-10f, 0.0f},
                                         RatioCase{"ThresholdJustAboveTinyLimit", 2e-10f, 1.1e-10f, 0.8f + 0.04f * (2e-10f / 1.1e-10f)}),
                         tests::CaseName{});

struct StabilityCase {
    const char* name;
    std::vector<float> energies;
    float stability;
};

class EnergyStability : public testing::TestWithParam<StabilityCase> {};

TEST_P(EnergyStability, IsOneMinusTheCoefficientOfVariation) {
    EXPECT_NEAR(energyStability(GetParam().energies), GetParam().stability, 1e-6f);
}

// Fewer than three energies give 0.5, even when the two differ widely. {1, 2, 3} has mean 2 and
// population deviation √(2/3), so its stability is about 1 − 0.408 = 0.592. {0, 0, 9} has mean 3
// and deviation √18 ≈ 4.24, a ratio above 1 clamped to 0. A mean below the tiny limit also gives
// 0.
INSTANTIATE_TEST_SUITE_P(Cases, EnergyStability,
                         testing::Values(StabilityCase{"Empty", {}, 0.5f}, StabilityCase{"One", {0.2f}, 0.5f},
                                         StabilityCase{"Two", {0.2f, 9.0f}, 0.5f},
                                         StabilityCase{"ThreeEqual", {0.2f, 0.2f, 0.2f}, 1.0f},
                                         StabilityCase{"Spread", {1.0f, 2.0f, 3.0f}, 1.0f - std::sqrt(2.0f / 3.0f) / 2.0f},
                                         StabilityCase{"SpreadBeyondMean", {0.0f, 0.0f, 9.0f}, 0.0f},
                                         StabilityCase{"MeanBelowTiny", {1e-11f, 2e-11f, 3e-11f}, 0.0f}),
                         tests::CaseName{});

struct LevelCase {
    const char* name;
    float energy;
    float decibels;
};

class EnergyLevel : public testing::TestWithParam<LevelCase> {};

TEST_P(EnergyLevel, IsTenLog10OrMinusSixty) { EXPECT_EQ(energyLevelDb(GetParam().energy), GetParam().decibels); }

// 1e-10 would be −100 dB by 10·log10, so these cases show everything at or below that limit
// floored to −60.
INSTANTIATE_TEST_SUITE_P(Cases, EnergyLevel,
                         testing::Values(LevelCase{"Zero", 0.0f, -60.0f}, LevelCase{"TinyLimit", 1e-10f, -60.0f},
                                         LevelCase{"FullScale", 1.0f, 0.0f}, LevelCase{"Tenth", 0.1f, -10.0f},
                                         LevelCase{"Hundredth", 0.01f, -20.0f}),
                         tests::CaseName{});

// Takes the vector by value and returns a scaled copy, leaving kProfile untouched.
std::vector<float> times(std::vector<float> values, float factor) {
    for (float& value : values) value *= factor;
    return values;
}

// Uneven values, so both the profile and its scaled copies have nonzero variance and nonconstant
// logs.
const std::vector<float> kProfile{0.1f, 0.7f, 0.3f, 0.05f, 0.6f, 0.2f};

struct SpectrumPairCase {
    const char* name;
    std::vector<float> spectrum;
    std::vector<float> profile;
    float expected;
};

class SpectralCorrelation : public testing::TestWithParam<SpectrumPairCase> {};

TEST_P(SpectralCorrelation, IsPearsonOverTheCommonBinsAndNeverNegative) {
    EXPECT_NEAR(computeSpectralCorrelation(GetParam().spectrum, GetParam().profile), GetParam().expected, 1e-6f);
}

// Scaling leaves Pearson at 1, and negation's −1 is clamped to 0. Only the shorter length is
// compared, so {2, 4, 6} against {1, 2, 3} is 1 whatever follows. In Known the profile's
// deviations are (−1, −1, 2) and the spectrum's (−1, 0, 1): covariance 3, squared sums 2 and 6,
// giving 3 / √12.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpectralCorrelation,
    testing::Values(SpectrumPairCase{"ScaledProfile", times(kProfile, 40.0f), kProfile, 1.0f},
                    SpectrumPairCase{"ConstantSpectrum", std::vector<float>(6, 0.3f), kProfile, 0.0f},
                    SpectrumPairCase{"Opposite", times(kProfile, -1.0f), kProfile, 0.0f},
                    SpectrumPairCase{"EmptySpectrum", {}, kProfile, 0.0f},
                    SpectrumPairCase{"EmptyProfile", kProfile, {}, 0.0f},
                    SpectrumPairCase{"LongerSpectrum", {2.0f, 4.0f, 6.0f, 100.0f, -7.0f}, {1.0f, 2.0f, 3.0f}, 1.0f},
                    SpectrumPairCase{"LongerProfile", {1.0f, 2.0f, 3.0f}, {2.0f, 4.0f, 6.0f, 0.0f}, 1.0f},
                    // Both means 2: covariance -1 + 0 + 1 = 0.
                    SpectrumPairCase{"Uncorrelated", {1.0f, 2.0f, 3.0f}, {3.0f, 0.0f, 3.0f}, 0.0f},
                    SpectrumPairCase{"Known", {1.0f, 2.0f, 3.0f}, {1.0f, 1.0f, 4.0f}, 3.0f / std::sqrt(2.0f * 6.0f)}),
    tests::CaseName{});

class LogSpectralSimilarity : public testing::TestWithParam<SpectrumPairCase> {};

TEST_P(LogSpectralSimilarity, ComparesTheCentredLogShapes) {
    std::vector<float> spectrumLogs;
    std::vector<float> profileLogs;
    // The raw spectra are turned into log shapes first; the similarity is computed on those shapes
    // only.
    shapeLogs(GetParam().spectrum, spectrumLogs);
    shapeLogs(GetParam().profile, profileLogs);
    EXPECT_NEAR(computeLogSpectralSimilarity(spectrumLogs, profileLogs), GetParam().expected, 1e-5f);
}

// e², so its natural log is 2 up to float rounding, within the suite's tolerance.
const float kE2 = std::exp(2.0f);

// Both worked cases fit exp(−D / (2 × bins)). Empty input on either side scores 1. OnlyCommonBins
// expects the same value as Known, so the third bin has no effect, however large.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogSpectralSimilarity,
    testing::Values(SpectrumPairCase{"ScaledProfile", times(kProfile, 40.0f), kProfile, 1.0f},
                    SpectrumPairCase{"EmptySpectrum", {}, kProfile, 1.0f},
                    SpectrumPairCase{"EmptyProfile", kProfile, {}, 1.0f},
                    // Centred logs (0, 0) against (-1, 1): D = 2 over 2 bins.
                    SpectrumPairCase{"Known", {1.0f, 1.0f}, {1.0f, kE2}, std::exp(-0.5f)},
                    SpectrumPairCase{"OnlyCommonBins", {1.0f, 1.0f, 1e6f}, {1.0f, kE2}, std::exp(-0.5f)},
                    // Centred logs (-0.5, 0.5) against (0, 0): D = 0.5 over 2 bins.
                    SpectrumPairCase{"OneBinRaised", {1.0f, std::exp(1.0f)}, {3.0f, 3.0f}, std::exp(-0.125f)}),
    tests::CaseName{});

}  // namespace
}  // namespace ravelt::detection
