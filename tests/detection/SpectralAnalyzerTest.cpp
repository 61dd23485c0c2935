/*
 * Tests the FFT spectral analyzer: the transform sizes its factory refuses and the exact exception
 * texts, and the bin and window geometry at 48 kHz and 2048 points. It checks the all-zero result
 * for missing or silent input and how a buffer of any length is placed in the windowed frame. It
 * also checks the spectrum of a tone and of white noise, and how frequencies round to bins. The
 * frame and windowCoefficients accessors expose the last windowed input, so placement can be
 * checked sample by sample.
 */
#include "detection/KissFFTAnalyzer.h"

#include "tests/detection/Signals.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace ravelt::detection {
namespace {

constexpr std::size_t kSize = 2048;
// A 2048-point real transform yields bins 0 through 1024, from zero Hz to Nyquist.
constexpr std::size_t kBins = 1025;

// allocationFailure marks cases that expect the runtime_error from configuration allocation rather
// than the invalid_argument for a size that is not a power of two.
struct BadSizeCase {
    const char* name;
    std::size_t fftSize;
    bool allocationFailure;
};

class AnalyzerRefusesSize : public testing::TestWithParam<BadSizeCase> {};

TEST_P(AnalyzerRefusesSize, WithTheExactText) {
    const BadSizeCase& c = GetParam();
    try {
        createSpectralAnalyzer(48000, c.fftSize);
        // Reaching this line means the factory accepted the size.
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_FALSE(c.allocationFailure);
        EXPECT_STREQ(error.what(), "FFT size must be a power of 2");
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(c.allocationFailure);
        EXPECT_STREQ(error.what(), "Failed to allocate KissFFT configuration");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyzerRefusesSize,
                         testing::Values(BadSizeCase{"Zero", 0, false}, BadSizeCase{"Three", 3, false},
                                         BadSizeCase{"Thousand", 1000, false},
                                         BadSizeCase{"OddPowerOfTwoOne", 1, true}),
                         tests::CaseName{});

TEST(SpectralAnalyzer, DescribesItsBinsAt48kHzAnd2048Points) {
    KissFFTAnalyzer analyzer(48000, kSize);
    EXPECT_EQ(analyzer.getFFTSize(), kSize);
    EXPECT_EQ(analyzer.getSampleRate(), 48000u);
    // The resolution is 48000 / 2048 = 23.4375 Hz, so bin 1024 is 24000 Hz, the Nyquist frequency.
    EXPECT_EQ(analyzer.getFrequencyResolution(), 23.4375f);
    EXPECT_EQ(analyzer.binToFrequency(1024), 24000.0f);
    EXPECT_EQ(analyzer.binToFrequency(1), 23.4375f);
    const std::vector<float>& window = analyzer.windowCoefficients();
    ASSERT_EQ(window.size(), kSize);
    // The window is a symmetric Hann shape: zero at both ends, mirror-equal, near 1 at index 1023
    // and near 0.5 a quarter of the way in.
    EXPECT_EQ(window.front(), 0.0f);
    EXPECT_EQ(window.back(), 0.0f);
    for (std::size_t i = 0; i < kSize; ++i) EXPECT_NEAR(window[i], window[kSize - 1 - i], 1e-6f) << i;
    EXPECT_NEAR(window[1023], 1.0f, 1e-5f);
    EXPECT_NEAR(window[512], 0.5f, 1e-3f);
}

// nullPointer passes nullptr with a nonzero count, to show a null pointer gives the silent result
// whatever the count.
struct SilentCase {
    const char* name;
    std::vector<float> samples;
    bool nullPointer;
};

class AnalyzerWithoutSignal : public testing::TestWithParam<SilentCase> {};

TEST_P(AnalyzerWithoutSignal, GivesTheAllZeroResult) {
    const SilentCase& c = GetParam();
    KissFFTAnalyzer analyzer(48000, kSize);
    const SpectrumResult result = analyzer.analyze(c.nullPointer ? nullptr : c.samples.data(), c.samples.size());
    EXPECT_EQ(result.magnitudes, std::vector<float>(kBins, 0.0f));
    EXPECT_EQ(result.spectralFlatness, 0.0f);
    EXPECT_EQ(result.spectralCentroid, 0.0f);
    EXPECT_EQ(result.energy, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyzerWithoutSignal,
                         testing::Values(SilentCase{"NullPointer", std::vector<float>(480, 0.5f), true},
                                         SilentCase{"EmptyBuffer", {}, false},
                                         SilentCase{"Zeros", std::vector<float>(480, 0.0f), false},
                                         SilentCase{"LongZeros", std::vector<float>(5000, 0.0f), false}),
                         tests::CaseName{});

// 3000 samples with the first 952 set to 1. The energy averages all 3000 samples, giving 952 /
// 3000. The spectrum sees only the newest 2048 samples (3000 - 2048 = 952), and those are all
// zero.
TEST(SpectralAnalyzer, CountsEverySampleInTheEnergyButOnlyTheNewestInTheSpectrum) {
    KissFFTAnalyzer analyzer(48000, kSize);
    std::vector<float> samples(3000, 0.0f);
    std::fill_n(samples.begin(), 952, 1.0f);
    const SpectrumResult result = analyzer.analyze(samples.data(), samples.size());
    EXPECT_EQ(result.energy, static_cast<float>(952.0 / 3000.0));
    EXPECT_EQ(result.magnitudes, std::vector<float>(kBins, 0.0f));
    EXPECT_EQ(result.spectralFlatness, 0.0f);
    EXPECT_EQ(result.spectralCentroid, 0.0f);
}

struct FrameCase {
    const char* name;
    std::size_t count;
};

class AnalyzerFrame : public testing::TestWithParam<FrameCase> {};

// A short buffer sits right-aligned on the window's tail; a long one gives its newest N samples.
TEST_P(AnalyzerFrame, HoldsTheNewestSamplesUnderTheWindowTail) {
    const std::size_t count = GetParam().count;
    KissFFTAnalyzer analyzer(48000, kSize);
    const std::vector<float> samples = signals::whiteNoise(count, 0.3f, 3);
    analyzer.analyze(samples.data(), samples.size());
    const std::vector<float>& frame = analyzer.frame();
    const std::vector<float>& window = analyzer.windowCoefficients();
    ASSERT_EQ(frame.size(), kSize);
    // With 100 samples, frame indices 1948 to 2047 hold samples 0 to 99 times the window. With
    // 3001 samples, frame[0] holds sample 953.
    for (std::size_t i = 0; i < kSize; ++i) {
        // The else index count - kSize + i is only used once i + count reaches kSize, where it
        // lands in 0 through count - 1.
        if (i + count < kSize) {
            EXPECT_EQ(frame[i], 0.0f) << i;
        } else {
            EXPECT_EQ(frame[i], samples[count - kSize + i] * window[i]) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyzerFrame,
                         testing::Values(FrameCase{"Hundred", 100}, FrameCase{"OnePacket", 480},
                                         FrameCase{"Exact", kSize}, FrameCase{"Longer", 3001}),
                         tests::CaseName{});

TEST(SpectralAnalyzer, FindsABinCentredToneWithHalfItsAmplitudeUnderTheWindow) {
    KissFFTAnalyzer analyzer(48000, kSize);
    // 1500 Hz is bin 64 exactly; the Hann window's mean of 0.5 halves the peak.
    const std::vector<float> tone = signals::sine(kSize, 1500.0, 0.5f);
    const SpectrumResult result = analyzer.analyze(tone.data(), tone.size());
    const auto peak = std::max_element(result.magnitudes.begin(), result.magnitudes.end());
    EXPECT_EQ(peak - result.magnitudes.begin(), 64);
    EXPECT_NEAR(*peak, 0.25f, 0.25f * 0.01f);
    EXPECT_NEAR(result.spectralCentroid, 1500.0f, 5.0f);
    EXPECT_LT(result.spectralFlatness, 0.1f);
    // A sine of amplitude 0.5 has mean square 0.5 squared / 2 = 0.125.
    EXPECT_NEAR(result.energy, 0.125f, 1e-4f);
}

TEST(SpectralAnalyzer, SeesWhiteNoiseAsFlatAndCentredMidBand) {
    KissFFTAnalyzer analyzer(48000, kSize);
    const std::vector<float> noise = signals::whiteNoise(kSize, 0.2f, 9);
    const SpectrumResult result = analyzer.analyze(noise.data(), noise.size());
    // A flat spectrum gives flatness near 1 and a centroid near the middle of 0 to 24000 Hz. The
    // energy is near the variance, 0.2 squared = 0.04.
    EXPECT_GT(result.spectralFlatness, 0.7f);
    EXPECT_LE(result.spectralFlatness, 1.0f);
    EXPECT_NEAR(result.spectralCentroid, 12000.0f, 1500.0f);
    EXPECT_NEAR(result.energy, 0.04f, 0.004f);
}

// bin is the expected frequencyToBin result at 23.4375 Hz per bin.
struct BinCase {
    const char* name;
    float frequency;
    std::size_t bin;
};

class FrequencyToBin : public testing::TestWithParam<BinCase> {};

TEST_P(FrequencyToBin, RoundsHalvesUpAndStaysInRange) {
    KissFFTAnalyzer analyzer(48000, kSize);
    // Rounds frequency / 23.4375 to the nearest bin, with halves rounding up, and clamps to 0
    // through 1024. For example, 11.71875 is half a bin and gives 1, and 234.375 gives 10.
    // Negatives and NaN give 0, and anything past 24000 Hz, infinity included, gives 1024.
    EXPECT_EQ(analyzer.frequencyToBin(GetParam().frequency), GetParam().bin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrequencyToBin,
    testing::Values(BinCase{"Negative", -1.0f, 0}, BinCase{"Zero", 0.0f, 0}, BinCase{"BelowHalfBin", 11.7f, 0},
                    BinCase{"HalfBin", 11.71875f, 1}, BinCase{"TenthBin", 234.375f, 10},
                    BinCase{"Nyquist", 24000.0f, 1024}, BinCase{"AboveNyquist", 30000.0f, 1024},
                    BinCase{"Huge", 1e30f, 1024}, BinCase{"Infinite", std::numeric_limits<float>::infinity(), 1024},
                    BinCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), 0}),
    tests::CaseName{});

}  // namespace
}  // namespace ravelt::detection
