/*
 * Exercises a noise detector's training run: a new detector's defaults, the start, add-sample and
 * finish steps, the stderr log lines, and the unit-length profile and thresholds the run derives
 * and saves. Runs go through the shared train helper, which reports whether finishing succeeded.
 * Most runs feed copies of one packet, so every expected number can be worked out by hand. Refused
 * runs must leave any earlier model untouched. The sensitivity and minimum-duration setters are
 * checked for clamping.
 */
#include "detection/KissFFTAnalyzer.h"
#include "detection/NoiseDetector.h"

#include "tests/detection/DetectorTesting.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace ravelt::detection {
namespace {

using testing_support::Buffer;
using testing_support::copies;
using testing_support::floatAt;
using testing_support::savedBytes;
using testing_support::signsWithEnergy;
using testing_support::train;
using tests::ScratchDirectory;
using tests::StderrCapture;

// The detector runs at the signals' 48 kHz with a 2048-point transform, which gives 1025 profile
// bins.
constexpr std::uint32_t kRate = signals::kSampleRate;
constexpr std::size_t kSize = 2048;

// Formats a float with the stream's default precision, so expected log lines such as the energy
// min threshold match whatever digits the detector prints.
std::string text(float value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

// Energy exactly 0.25 squared, so that sums and means of copies stay exact.
const Buffer kSound = signals::randomSigns(signals::kPacket, 0.25f, 5);
// A 2500 Hz tone whose spectrum differs from kSound. It gives a detector an earlier model that a
// later run must replace or keep.
const Buffer kOtherSound = signals::sine(signals::kPacket, 2500.0, 0.4f);

TEST(NoiseDetectorTraining, ANewDetectorIsNeitherTrainingNorTrained) {
    // Before any run the detector reports sensitivity 0.7, a minimum duration of 300 and an empty
    // profile.
    auto detector = createNoiseDetector(kRate, kSize);
    EXPECT_FALSE(detector->isTraining());
    EXPECT_FALSE(detector->hasTrainingData());
    EXPECT_EQ(detector->getSensitivity(), 0.7f);
    EXPECT_EQ(detector->getMinDetectionDuration(), 300);
    EXPECT_TRUE(detector->getProfile().empty());
}

TEST(NoiseDetectorTraining, FinishingWithoutARunChangesNothingAndSaysNothing) {
    auto detector = createNoiseDetector(kRate, kSize);
    StderrCapture capture;
    // A sample added with no started run is dropped, so finishing has nothing to finish and
    // returns false without logging.
    detector->addTrainingSample(kSound.data(), kSound.size());
    EXPECT_FALSE(detector->finishTraining());
    EXPECT_EQ(capture.text(), "");
    EXPECT_FALSE(detector->hasTrainingData());
}

TEST(NoiseDetectorTraining, FiveCopiesOfOneBufferMakeItsUnitSpectrumAndThresholds) {
    KissFFTAnalyzer analyzer(kRate, kSize);
    // One analysis of the packet is the reference. The five copies are identical, so the run's
    // mean spectrum equals this one, and the profile should be it divided by its Euclidean length.
    const SpectrumResult spectrum = analyzer.analyze(kSound.data(), kSound.size());
    float squares = 0.0f;
    for (const float m : spectrum.magnitudes) squares += m * m;
    const float norm = std::sqrt(squares);

    auto detector = createNoiseDetector(kRate, kSize);
    StderrCapture capture;
    ASSERT_TRUE(train(*detector, copies(kSound, 5)));
    EXPECT_FALSE(detector->isTraining());
    EXPECT_TRUE(detector->hasTrainingData());
    const std::vector<float>& profile = detector->getProfile();
    // 1025 = 2048 / 2 + 1 bins, from zero Hz through Nyquist.
    ASSERT_EQ(profile.size(), 1025u);
    for (std::size_t i = 0; i < profile.size(); ++i) {
        EXPECT_NEAR(profile[i], spectrum.magnitudes[i] / norm, 1e-6f) << i;
    }
    // Five equal energies of 0.0625 give a mean of 0.0625, a minimum threshold of 0.3 times that,
    // and a coefficient of variation of 0. The correlation threshold is (1 - 0.7) * 0.3 + 0.4 =
    // 0.49 at the default sensitivity.
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                                      "[INFO] Started noise detection training",
                                      "[INFO]   Energy min threshold: " + text(0.0625f * 0.3f),
                                      "[INFO]   Energy CV threshold: 0",
                                      "[INFO] Training complete: 5 samples",
                                      "[INFO]   Energy threshold: 0.0625",
                                      "[INFO]   Correlation threshold: 0.49",
                                      "[INFO]   Flatness threshold: " + text(spectrum.spectralFlatness),
                                  }));
    ScratchDirectory dir;
    const std::string bytes = savedBytes(*detector, dir / "training_data.bin");
    // In the saved file the energy, correlation and flatness thresholds sit at offsets 20, 24 and
    // 28.
    EXPECT_EQ(floatAt(bytes, 20), 0.0625f);
    EXPECT_EQ(floatAt(bytes, 24), (1.0f - 0.7f) * 0.3f + 0.4f);
    EXPECT_FLOAT_EQ(floatAt(bytes, 28), spectrum.spectralFlatness);
}

// One refused run: the buffers it feeds, whether the detector is first trained on kOtherSound, and
// the log text after the error prefix.
struct RefusedRunCase {
    const char* name;
    std::vector<Buffer> buffers;
    bool trainedBefore;
    std::string error;
};

class RefusedTrainingRun : public testing::TestWithParam<RefusedRunCase> {};

// A refused run ends the run but keeps whatever model the detector had.
TEST_P(RefusedTrainingRun, LogsWhyAndKeepsTheModel) {
    const RefusedRunCase& c = GetParam();
    auto detector = createNoiseDetector(kRate, kSize);
    // A prior model from six tone copies lets the case show that the model survives a refused run.
    if (c.trainedBefore) {
        ASSERT_TRUE(train(*detector, copies(kOtherSound, 6)));
    }
    // Copied before the run. It is empty when the detector was untrained.
    const std::vector<float> profileBefore = detector->getProfile();
    StderrCapture capture;
    // Only two lines are logged, the start and the reason, and the run is over afterwards.
    EXPECT_FALSE(train(*detector, c.buffers));
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{"[INFO] Started noise detection training", "[ERROR] " + c.error}));
    EXPECT_FALSE(detector->isTraining());
    EXPECT_EQ(detector->hasTrainingData(), c.trainedBefore);
    EXPECT_EQ(detector->getProfile(), profileBefore);
}

// Three silent packets, which training drops, then four copies of kSound. That leaves four kept
// samples, one short of the five a run needs.
std::vector<Buffer> fourSoundsAmongSilence() {
    std::vector<Buffer> buffers = copies(Buffer(signals::kPacket, 0.0f), 3);
    for (int i = 0; i < 4; ++i) buffers.push_back(kSound);
    return buffers;
}

// Sign buffers of amplitude sqrt(1e-5), picked by the predicate so their computed energy is
// exactly 1e-5 or just above it. The exact one is refused, so a sample counts only when its energy
// is strictly above 1e-5.
const Buffer kAtEnergyLimit = signsWithEnergy(std::sqrt(1e-5f), [](float e) { return e == 1e-5f; });
const Buffer kAboveEnergyLimit = signsWithEnergy(std::sqrt(1e-5f), [](float e) { return e > 1e-5f; });

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTrainingRun,
    testing::Values(
        RefusedRunCase{"SilentBuffers", copies(Buffer(signals::kPacket, 0.0f), 8), false,
                       "No valid training samples collected"},
        RefusedRunCase{"NoBuffers", {}, false, "No valid training samples collected"},
        RefusedRunCase{"EnergyExactlyAtTheLimit", copies(kAtEnergyLimit, 6), false, "No valid training samples collected"},
        RefusedRunCase{"FourKeptBuffers", fourSoundsAmongSilence(), false, "Not enough training samples: 4 < 5"},
        RefusedRunCase{"FourKeptBuffersOnATrainedDetector", fourSoundsAmongSilence(), true,
                       "Not enough training samples: 4 < 5"},
        RefusedRunCase{"SilenceOnATrainedDetector", copies(Buffer(signals::kPacket, 0.0f), 8), true,
                       "No valid training samples collected"}),
    tests::CaseName{});

TEST(NoiseDetectorTraining, KeepsBuffersJustAboveTheEnergyLimit) {
    auto detector = createNoiseDetector(kRate, kSize);
    // Five buffers just over 1e-5 are all kept, which meets the five-sample minimum.
    EXPECT_TRUE(train(*detector, copies(kAboveEnergyLimit, 5)));
    EXPECT_TRUE(detector->hasTrainingData());
}

TEST(NoiseDetectorTraining, ASecondRunReplacesTheFirstModelWhole) {
    auto retrained = createNoiseDetector(kRate, kSize);
    // Seven tone copies and then five sound copies on one detector must end up equal to a fresh
    // detector trained on the five alone.
    ASSERT_TRUE(train(*retrained, copies(kOtherSound, 7)));
    ASSERT_TRUE(train(*retrained, copies(kSound, 5)));
    auto fresh = createNoiseDetector(kRate, kSize);
    ASSERT_TRUE(train(*fresh, copies(kSound, 5)));
    EXPECT_EQ(retrained->getProfile(), fresh->getProfile());
    ScratchDirectory dir;
    const std::string retrainedBytes = savedBytes(*retrained, dir / "a.bin");
    const std::string freshBytes = savedBytes(*fresh, dir / "b.bin");
    // Equal but for the training time.
    EXPECT_EQ(retrainedBytes.substr(0, 32), freshBytes.substr(0, 32));
    EXPECT_EQ(retrainedBytes.substr(40), freshBytes.substr(40));
}

TEST(NoiseDetectorTraining, AStartedRunKeepsTheModelUntilItSucceeds) {
    auto detector = createNoiseDetector(kRate, kSize);
    ASSERT_TRUE(train(*detector, copies(kOtherSound, 5)));
    const std::vector<float> before = detector->getProfile();
    // Starting a run on a trained detector keeps the old model readable. hasTrainingData stays
    // true and the profile is unchanged after a sample arrives, until a successful finish replaces
    // it.
    detector->startTraining();
    EXPECT_TRUE(detector->isTraining());
    detector->addTrainingSample(kSound.data(), kSound.size());
    EXPECT_TRUE(detector->hasTrainingData());
    EXPECT_EQ(detector->getProfile(), before);
}

// requested goes to setSensitivity. stored is what getSensitivity should then return after
// clamping to 0 through 1.
struct SensitivityCase {
    const char* name;
    float requested;
    float stored;
};

class Sensitivity : public testing::TestWithParam<SensitivityCase> {};

TEST_P(Sensitivity, IsClampedAndMovesATrainedCorrelationThreshold) {
    const SensitivityCase& c = GetParam();
    auto detector = createNoiseDetector(kRate, kSize);
    ASSERT_TRUE(train(*detector, copies(kSound, 5)));
    // On a trained detector the new sensitivity also rewrites the correlation threshold as (1 - s)
    // * 0.5 + 0.3. For example, 0.2 gives 0.7, the clamped 1.5 gives 0.3 and the clamped -2 gives
    // 0.8. This differs from training's formula.
    detector->setSensitivity(c.requested);
    EXPECT_EQ(detector->getSensitivity(), c.stored);
    ScratchDirectory dir;
    EXPECT_EQ(floatAt(savedBytes(*detector, dir / "t.bin"), 24), (1.0f - c.stored) * 0.5f + 0.3f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Sensitivity,
                         testing::Values(SensitivityCase{"Default", 0.7f, 0.7f}, SensitivityCase{"Low", 0.2f, 0.2f},
                                         SensitivityCase{"AboveOne", 1.5f, 1.0f},
                                         SensitivityCase{"BelowZero", -2.0f, 0.0f}),
                         tests::CaseName{});

TEST(NoiseDetectorTraining, TrainingDerivesTheCorrelationThresholdFromTheSensitivity) {
    auto detector = createNoiseDetector(kRate, kSize);
    // Set before training, 0.2 enters training's own formula: (1 - 0.2) * 0.3 + 0.4 = 0.64.
    detector->setSensitivity(0.2f);
    ASSERT_TRUE(train(*detector, copies(kSound, 5)));
    ScratchDirectory dir;
    EXPECT_EQ(floatAt(savedBytes(*detector, dir / "t.bin"), 24), (1.0f - 0.2f) * 0.3f + 0.4f);
}

struct DurationCase {
    const char* name;
    int requested;
    int stored;
};

class MinDetectionDuration : public testing::TestWithParam<DurationCase> {};

TEST_P(MinDetectionDuration, IsNeverNegative) {
    auto detector = createNoiseDetector(kRate, kSize);
    // Negative durations are stored as 0. Zero and positive values pass through unchanged.
    detector->setMinDetectionDuration(GetParam().requested);
    EXPECT_EQ(detector->getMinDetectionDuration(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, MinDetectionDuration,
                         testing::Values(DurationCase{"Negative", -5, 0}, DurationCase{"Zero", 0, 0},
                                         DurationCase{"Positive", 250, 250}),
                         tests::CaseName{});

}  // namespace
}  // namespace ravelt::detection
