/*
 * Drives detectors with a manual clock to check what analyze reports. Cases cover the raw buffer
 * features when untrained, the weighted confidence, the spike-gated start and two-vote hold of a
 * detection run, the minimum duration counted in whole milliseconds, matching against profiles of
 * another length, and that a retrain or a load replaces the profile matched against. Inputs are
 * fixed packets of random signs at known energies. Most detectors are trained on five copies of
 * kQuiet, and the clock is advanced before each analyze so time rules see exact gaps.
 */
#include "detection/DetectionScores.h"
#include "detection/KissFFTAnalyzer.h"
#include "detection/NoiseDetector.h"
#include "detection/Statistics.h"
#include "detection/TrainingDataFile.h"

#include "tests/detection/DetectorTesting.h"
#include "tests/fakes/ManualClock.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace ravelt::detection {
namespace {

using std::chrono::milliseconds;
using testing_support::Buffer;
using testing_support::copies;
using testing_support::signsWithEnergy;
using testing_support::train;
using tests::ManualClock;
using tests::ScratchDirectory;
using tests::StderrCapture;

constexpr std::uint32_t kRate = signals::kSampleRate;
constexpr std::size_t kSize = 2048;

// One sound at three levels: the trained one (energy 0.0625, -12 dB, no spike), the spike
// limit of exactly -10 dB, and a louder one (0.16, -8 dB) that starts a spike.
const Buffer kQuiet = signals::randomSigns(signals::kPacket, 0.25f, 5);
// A packet of ±a has energy a², so the search starts at √0.1 and keeps the first amplitude whose
// level is exactly −10 dB.
const Buffer kAtSpikeLimit = signsWithEnergy(std::sqrt(0.1f), [](float e) { return energyLevelDb(e) == -10.0f; }, 5);
// 1.6² = 2.56, so the energy is 0.0625 × 2.56 = 0.16.
const Buffer kLoud = signals::scaled(kQuiet, 1.6f);
const Buffer kSilence(signals::kPacket, 0.0f);

class NoiseDetectorAnalysis : public testing::Test {
protected:
    // A failed assertion here stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(train(*detector, copies(kQuiet, 5))); }

    // The clock moves before the call (10 ms unless given), so each analyze sees the gap since the
    // previous one.
    DetectionResult feed(const Buffer& buffer, std::chrono::nanoseconds before = milliseconds(10)) {
        clock.advance(before);
        return detector->analyze(buffer.data(), buffer.size());
    }

    ManualClock clock;
    // Initialised in declaration order, after clock, so the clock reference it receives already
    // refers to a constructed object.
    std::unique_ptr<INoiseDetector> detector = createNoiseDetector(kRate, kSize, clock);
};

TEST(NoiseDetectorUntrained, ReportsOnlyTheBufferAndLeavesTheHistoriesEmpty) {
    ManualClock clock;
    auto detector = createNoiseDetector(kRate, kSize, clock);
    // An independent analyzer of the same rate and size gives reference energy and flatness, which
    // the untrained detector must return exactly.
    KissFFTAnalyzer analyzer(kRate, kSize);
    const SpectrumResult spectrum = analyzer.analyze(kLoud.data(), kLoud.size());
    // Untrained calls must write nothing to stderr.
    StderrCapture capture;
    for (int i = 0; i < 5; ++i) {
        const DetectionResult result = detector->analyze(kLoud.data(), kLoud.size());
        EXPECT_EQ(result.energy, spectrum.energy);
        EXPECT_EQ(result.spectralFlatness, spectrum.spectralFlatness);
        EXPECT_EQ(result.confidence, 0.0f);
        EXPECT_EQ(result.correlation, 0.0f);
        EXPECT_FALSE(result.detected);
        clock.advance(milliseconds(10));
    }
    EXPECT_EQ(capture.text(), "");

    // Had the untrained calls filled the energy history, the first trained calls would not
    // get the stability of an empty history.
    ASSERT_TRUE(train(*detector, copies(kQuiet, 5)));
    const float first = detector->analyze(kQuiet.data(), kQuiet.size()).confidence;
    const float second = detector->analyze(kQuiet.data(), kQuiet.size()).confidence;
    const float third = detector->analyze(kQuiet.data(), kQuiet.size()).confidence;
    EXPECT_EQ(first, second);
    // The first two trained calls see fewer than three energies and get stability 0.5; the third
    // sees three equal energies and gets 1. With stability weighted 0.35, confidence rises by 0.35
    // × 0.5 = 0.175.
    EXPECT_NEAR(third - first, 0.35f * (1.0f - 0.5f), 1e-6f);
}

TEST_F(NoiseDetectorAnalysis, WeighsEnergyStabilityAndMatchOfTheTrainedSound) {
    feed(kQuiet);
    feed(kQuiet);
    const DetectionResult result = feed(kQuiet);
    EXPECT_EQ(result.energy, 0.0625f);
    EXPECT_NEAR(result.correlation, 1.0f, 1e-3f);
    // Ratio 1 scores 0.84, steady energy 1, and the match about 1.
    EXPECT_NEAR(result.confidence, 0.84f * 0.35f + 0.35f + 0.3f, 1e-3f);
    // At −12 dB no spike has opened the gate, so a high confidence still does not detect.
    EXPECT_FALSE(result.detected);
}

// Null stands for analyze(nullptr, 0), whose result must be all zeros.
enum class Kind { Quiet, AtSpikeLimit, Loud, Silence, Null };

struct Step {
    Kind kind;
    int afterMs;
    bool detected;
};

struct GateCase {
    const char* name;
    std::vector<Step> steps;
};

class DetectionGate : public testing::TestWithParam<GateCase> {};

std::vector<Step> repeated(Kind kind, int count, bool detected) {
    // Each repeated step comes 10 ms after the one before.
    return std::vector<Step>(static_cast<std::size_t>(count), Step{kind, 10, detected});
}

std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> steps;
    for (const auto& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

// With no minimum duration, every buffer of a detection run reports it at once.
TEST_P(DetectionGate, StartsARunOnlyAfterARecentSpikeAndKeepsItOnTwoVotes) {
    ManualClock clock;
    auto detector = createNoiseDetector(kRate, kSize, clock);
    ASSERT_TRUE(train(*detector, copies(kQuiet, 5)));
    detector->setMinDetectionDuration(0);
    const std::vector<Step>& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        clock.advance(milliseconds(steps[i].afterMs));
        DetectionResult result;
        switch (steps[i].kind) {
            case Kind::Quiet: result = detector->analyze(kQuiet.data(), kQuiet.size()); break;
            case Kind::AtSpikeLimit: result = detector->analyze(kAtSpikeLimit.data(), kAtSpikeLimit.size()); break;
            case Kind::Loud: result = detector->analyze(kLoud.data(), kLoud.size()); break;
            case Kind::Silence: result = detector->analyze(kSilence.data(), kSilence.size()); break;
            case Kind::Null:
                result = detector->analyze(nullptr, 0);
                EXPECT_EQ(result.energy, 0.0f);
                EXPECT_EQ(result.confidence, 0.0f);
                EXPECT_EQ(result.correlation, 0.0f);
                break;
        }
        EXPECT_EQ(result.detected, steps[i].detected) << "buffer " << i + 1;
    }
}

// In the window cases the spike comes at 10 ms. A fourth vote at 509 ms (499 ms later) starts a
// run, but one at 510 ms (500 ms later) does not, until a new loud buffer brings a new spike. In
// the hold case the tenth silence still has Q5 and the loud buffer among its last twelve. The
// eleventh has only the loud one, so the run ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectionGate,
    testing::Values(
        GateCase{"PositiveFramesWithoutASpikeStartNoRun", repeated(Kind::Quiet, 14, false)},
        GateCase{"ExactlyMinusTenDecibelsIsNoSpike",
                 joined({repeated(Kind::Quiet, 6, false), {{Kind::AtSpikeLimit, 10, false}, {Kind::Quiet, 10, false}}})},
        GateCase{"LouderThanMinusTenDecibelsStartsTheRun",
                 joined({repeated(Kind::Quiet, 6, false), {{Kind::Loud, 10, true}, {Kind::Quiet, 10, true}}})},
        GateCase{"FourVotesWithinTheSpikeWindow",
                 {{Kind::Loud, 10, false}, {Kind::Quiet, 497, false}, {Kind::Quiet, 1, false}, {Kind::Quiet, 1, true}}},
        GateCase{"FourVotesAtTheEndOfTheSpikeWindow",
                 {{Kind::Loud, 10, false},
                  {Kind::Quiet, 498, false},
                  {Kind::Quiet, 1, false},
                  {Kind::Quiet, 1, false},
                  {Kind::Quiet, 10, false},
                  {Kind::Loud, 10, true}}},
        GateCase{"TheRunHoldsWhileTwoOfTheLastTwelveArePositive",
                 joined({repeated(Kind::Quiet, 5, false), {{Kind::Loud, 10, true}}, repeated(Kind::Silence, 10, true),
                         {{Kind::Silence, 10, false}}})},
        GateCase{"AnEmptyBufferEndsTheRunAndTheNextNeedsANewSpike",
                 joined({repeated(Kind::Quiet, 6, false),
                         {{Kind::Loud, 10, true},
                          {Kind::Null, 10, false},
                          {Kind::Quiet, 600, false},
                          {Kind::Quiet, 10, false},
                          {Kind::Loud, 10, true}}})},
        GateCase{"AnEmptyBufferWithinTheSpikeWindowLetsTheRunRestart",
                 joined({repeated(Kind::Quiet, 6, false),
                         {{Kind::Loud, 10, true}, {Kind::Null, 10, false}, {Kind::Quiet, 10, true}}})}),
    tests::CaseName{});

struct DurationCase {
    const char* name;
    int minimumMs;
    int firstDetectedMs;
};

class MinimumDuration : public testing::TestWithParam<DurationCase> {};

// A spike at 0 ms and a positive buffer every 10 ms: the fourth vote starts the run at 30 ms.
TEST_P(MinimumDuration, DelaysDetectionUntilTheRunHasLastedIt) {
    const DurationCase& c = GetParam();
    ManualClock clock;
    auto detector = createNoiseDetector(kRate, kSize, clock);
    ASSERT_TRUE(train(*detector, copies(kQuiet, 5)));
    detector->setMinDetectionDuration(c.minimumMs);
    int firstDetected = -1;
    // The run starts at 30 ms, and buffers arrive every 10 ms, so detection comes at the first
    // buffer at or past 30 + minimum. 295 gives 330 (age 300), and 301 gives 340 (age 310).
    for (int t = 0; t <= 1000; t += 10) {
        const Buffer& buffer = t == 0 ? kLoud : kQuiet;
        const bool detected = detector->analyze(buffer.data(), buffer.size()).detected;
        if (detected && firstDetected < 0) firstDetected = t;
        if (firstDetected >= 0) {
            // Once detected, every later buffer up to 1000 ms must stay detected.
            EXPECT_TRUE(detected) << "at " << t << " ms";
        }
        clock.advance(milliseconds(10));
    }
    EXPECT_EQ(firstDetected, c.firstDetectedMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, MinimumDuration,
                         testing::Values(DurationCase{"None", 0, 30}, DurationCase{"Default", 300, 330},
                                         DurationCase{"BetweenBuffers", 295, 330},
                                         DurationCase{"JustOverABuffer", 301, 340},
                                         DurationCase{"Long", 900, 930}),
                         tests::CaseName{});

TEST_F(NoiseDetectorAnalysis, CountsTheRunInWholeMilliseconds) {
    feed(kLoud);
    feed(kQuiet);
    feed(kQuiet);
    ASSERT_FALSE(feed(kQuiet).detected);  // the run starts here
    // With the default 300 ms minimum the run, begun by the fourth buffer, is 300 ms − 1 µs old
    // here; that counts as 299 whole ms and is not enough. One more microsecond reaches 300.
    EXPECT_FALSE(feed(kQuiet, milliseconds(300) - std::chrono::microseconds(1)).detected);
    EXPECT_TRUE(feed(kQuiet, std::chrono::microseconds(1)).detected);
}

struct ProfileLengthCase {
    const char* name;
    std::size_t bins;
};

class ForeignProfileLength : public testing::TestWithParam<ProfileLengthCase> {};

// A file made at another FFT size: the leading bins are the sound's own spectrum, the rest noise.
TEST_P(ForeignProfileLength, ComparesOnlyTheCommonBins) {
    KissFFTAnalyzer analyzer(kRate, kSize);
    const std::vector<float> spectrum = analyzer.analyze(kQuiet.data(), kQuiet.size()).magnitudes;
    StoredModel model;
    model.sampleRate = kRate;
    model.fftSize = 1024;
    // Equal to kQuiet's energy, so the trained buffer sits at ratio 1.
    model.energyThreshold = 0.0625f;
    model.correlationThreshold = 0.49f;
    model.flatnessThreshold = 0.5f;
    const Buffer noise = signals::whiteNoise(GetParam().bins, 1.0f, 4);
    std::vector<float> mean;
    // Bins the detector's 1025-bin spectrum also has copy it; any beyond are noise magnitudes. For
    // 513 bins the profile is a prefix of the spectrum, and for 2049 the extra 1024 are noise.
    for (std::size_t i = 0; i < GetParam().bins; ++i) {
        mean.push_back(i < spectrum.size() ? spectrum[i] : std::abs(noise[i]));
    }
    // As a training run at that size stores it: scaled to unit length.
    model.profile = unitMeanProfile({mean});
    ScratchDirectory dir;
    ASSERT_TRUE(writeTrainingDataFile(dir / "foreign.bin", model));
    ManualClock clock;
    auto detector = createNoiseDetector(kRate, kSize, clock);
    ASSERT_TRUE(detector->loadTrainingData(dir / "foreign.bin"));
    EXPECT_EQ(detector->getProfile().size(), GetParam().bins);
    // Above 0.999 only if the trailing noise bins are left out of the comparison.
    EXPECT_GT(detector->analyze(kQuiet.data(), kQuiet.size()).correlation, 0.999f);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignProfileLength,
                         testing::Values(ProfileLengthCase{"Shorter", 513}, ProfileLengthCase{"Longer", 2049}),
                         tests::CaseName{});

// Whatever replaces the profile, the analysis matches against the new one.
TEST_F(NoiseDetectorAnalysis, MatchesAgainstTheNewestProfile) {
    const Buffer tone = signals::sine(signals::kPacket, 2500.0, 0.3f);
    // The 2500 Hz tone differs from the random-sign sound the fixture trained on, so its match
    // stays below 0.5 until retraining.
    EXPECT_LT(feed(tone).correlation, 0.5f);
    ASSERT_TRUE(train(*detector, copies(tone, 5)));
    EXPECT_GT(feed(tone).correlation, 0.99f);

    ManualClock otherClock;
    auto other = createNoiseDetector(kRate, kSize, otherClock);
    ASSERT_TRUE(train(*other, copies(kQuiet, 5)));
    ScratchDirectory dir;
    ASSERT_TRUE(other->saveTrainingData(dir / "quiet.bin"));
    // Still matched against the tone profile, so the trained sound scores low before the file is
    // loaded.
    EXPECT_LT(feed(kQuiet).correlation, 0.5f);
    ASSERT_TRUE(detector->loadTrainingData(dir / "quiet.bin"));
    EXPECT_GT(feed(kQuiet).correlation, 0.999f);
}

}  // namespace
}  // namespace ravelt::detection
