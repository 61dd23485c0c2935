/*
 * Tests the training data file: its little-endian layout, a save and load round trip, and the
 * files a load refuses with the message each one logs. It also checks how a save writes a
 * temporary file beside the target, flushes it and moves it over the target, keeping any old file
 * on failure. The fixture trains one detector on five packet copies before each test. Lower-level
 * cases call writeTrainingDataFile with a StoredModel and injected file calls that refuse or
 * record. Offsets: magic 0, version 4, rate 8, transform size 12, bin count 16, thresholds 20 to
 * 28, seconds 32, zeros 40, profile 56.
 */
#include "detection/NoiseDetector.h"
#include "detection/Statistics.h"
#include "detection/TrainingDataFile.h"

#include "common/PathText.h"
#include "tests/fakes/RecordingFileCalls.h"
#include "tests/support/FileBytes.h"
#include "tests/detection/DetectorTesting.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ravelt::detection {
namespace {

namespace fs = std::filesystem;
using testing_support::Buffer;
using testing_support::copies;
using testing_support::floatAt;
using testing_support::i64At;
using testing_support::putU32At;
using testing_support::savedBytes;
using testing_support::train;
using testing_support::u32At;
using tests::readFile;
using tests::ScratchDirectory;
using tests::StderrCapture;
using tests::writeFile;

constexpr std::uint32_t kRate = signals::kSampleRate;
constexpr std::size_t kSize = 2048;
// The same packet the training tests use: 480 signs of 0.25, with energy 0.0625.
const Buffer kSound = signals::randomSigns(signals::kPacket, 0.25f, 5);

// Unix seconds from the system clock, taken on each side of training to bound the stored time.
std::int64_t unixSecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A model unlike any the fixture trains: its own sample rate, transform size 4096, fixed
// thresholds and training time, and a profile falling as 1 / (i + 1) that unitMeanProfile scales.
StoredModel modelWithProfile(std::size_t bins, std::uint32_t sampleRate) {
    StoredModel model;
    model.sampleRate = sampleRate;
    model.fftSize = 4096;
    model.energyThreshold = 0.02f;
    model.correlationThreshold = 0.45f;
    model.flatnessThreshold = 0.3f;
    model.trainedAt = std::chrono::sys_seconds(std::chrono::seconds(1700000000));
    std::vector<float> mean;
    for (std::size_t i = 0; i < bins; ++i) mean.push_back(1.0f / static_cast<float>(i + 1));
    model.profile = unitMeanProfile({mean});
    return model;
}

class TrainingDataFile : public testing::Test {
protected:
    // The training time falls between trainedFrom and trainedUntil, so the saved seconds can be
    // checked without a fake clock.
    void SetUp() override {
        trainedFrom = unixSecondsNow();
        ASSERT_TRUE(train(*detector, copies(kSound, 5)));
        trainedUntil = unixSecondsNow();
    }

    // Expected log lines append the path as pathText renders it, so non-ASCII paths compare alike.
    std::string line(const std::string& text, const fs::path& shown) const {
        return text + common::pathText(shown);
    }

    ScratchDirectory dir;
    fs::path path = dir / "training_data.bin";
    std::unique_ptr<INoiseDetector> detector = createNoiseDetector(kRate, kSize);
    std::int64_t trainedFrom = 0;
    std::int64_t trainedUntil = 0;
};

TEST_F(TrainingDataFile, HoldsTheModelInItsLittleEndianLayout) {
    StderrCapture capture;
    ASSERT_TRUE(detector->saveTrainingData(path));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{line("[INFO] Saved training data to: ", path)});
    const std::string bytes = readFile(path);
    // 56 header bytes plus 1025 four-byte floats make 4156 bytes.
    ASSERT_EQ(bytes.size(), 4156u);
    EXPECT_EQ(bytes.substr(0, 4), "RVLT");
    EXPECT_EQ(u32At(bytes, 4), 1u);
    EXPECT_EQ(u32At(bytes, 8), 48000u);
    EXPECT_EQ(u32At(bytes, 12), 2048u);
    EXPECT_EQ(u32At(bytes, 16), 1025u);
    EXPECT_EQ(floatAt(bytes, 20), 0.0625f);
    EXPECT_EQ(floatAt(bytes, 24), (1.0f - 0.7f) * 0.3f + 0.4f);
    EXPECT_GE(i64At(bytes, 32), trainedFrom);
    EXPECT_LE(i64At(bytes, 32), trainedUntil);
    // Bytes 40 to 55 are all zero.
    EXPECT_EQ(bytes.substr(40, 16), std::string(16, '\0'));
    for (std::size_t i = 0; i < 1025; ++i) EXPECT_EQ(floatAt(bytes, 56 + 4 * i), detector->getProfile()[i]) << i;
    // After a successful save no temporary file is left beside the target.
    EXPECT_FALSE(fs::exists(dir / "training_data.bin.tmp"));
}

TEST_F(TrainingDataFile, LoadsIntoANewDetectorAsTheSameModel) {
    const std::string saved = savedBytes(*detector, path);
    auto loaded = createNoiseDetector(kRate, kSize);
    StderrCapture capture;
    ASSERT_TRUE(loaded->loadTrainingData(path));
    // A load logs the path, then the sample rate, bin count, and energy and correlation
    // thresholds. No flatness line is logged.
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                                      line("[INFO] Loaded training data from: ", path),
                                      "[INFO]   Sample rate: 48000 Hz",
                                      "[INFO]   Profile size: 1025 bins",
                                      "[INFO]   Energy threshold: 0.0625",
                                      "[INFO]   Correlation threshold: 0.49",
                                  }));
    EXPECT_TRUE(loaded->hasTrainingData());
    EXPECT_FALSE(loaded->isTraining());
    EXPECT_EQ(loaded->getProfile(), detector->getProfile());
    // Thresholds, sample rate and training time all come back: saving again gives the same bytes.
    EXPECT_EQ(savedBytes(*loaded, dir / "again.bin"), saved);
}

TEST_F(TrainingDataFile, KeepsTheSavingDetectorsFftSizeWhateverTheProfileLength) {
    // The file carries 2049 bins, 44100 Hz and transform size 4096, none of which match the
    // 2048-point detector.
    ASSERT_TRUE(writeTrainingDataFile(path, modelWithProfile(2049, 44100)));
    StderrCapture capture;
    ASSERT_TRUE(detector->loadTrainingData(path));
    EXPECT_EQ(capture.messages().at(2), "[INFO]   Profile size: 2049 bins");
    EXPECT_EQ(detector->getProfile(), modelWithProfile(2049, 44100).profile);
    const std::string bytes = savedBytes(*detector, dir / "resaved.bin");
    EXPECT_EQ(bytes.size(), 56u + 4u * 2049u);
    EXPECT_EQ(u32At(bytes, 8), 44100u);
    // A resave keeps the file's rate, bin count and training time, but writes the loading
    // detector's own transform size, 2048, over the 4096 in the file. The file is 56 + 4 * 2049 =
    // 8252 bytes.
    EXPECT_EQ(u32At(bytes, 12), 2048u);
    EXPECT_EQ(u32At(bytes, 16), 2049u);
    EXPECT_EQ(i64At(bytes, 32), 1700000000);
}

// bins sets the profile length, trailing is appended after a valid file, and edit changes the
// model before it is written.
struct AcceptedCase {
    const char* name;
    std::size_t bins;
    std::string trailing;
    // Moves the model to the edge of what training makes.
    std::function<void(StoredModel&)> edit = [](StoredModel&) {};
};

class AcceptedTrainingFile : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedTrainingFile, Loads) {
    ScratchDirectory dir;
    StoredModel model = modelWithProfile(GetParam().bins, 48000);
    GetParam().edit(model);
    ASSERT_TRUE(writeTrainingDataFile(dir / "t.bin", model));
    // Extra bytes after the profile leave the declared bin count as it was, and the load ignores
    // them.
    writeFile(dir / "t.bin", readFile(dir / "t.bin") + GetParam().trailing);
    auto detector = createNoiseDetector(kRate, kSize);
    ASSERT_TRUE(detector->loadTrainingData(dir / "t.bin"));
    EXPECT_EQ(detector->getProfile(), model.profile);
}

void lowestThresholds(StoredModel& model) {
    // Each edge sits on the accepted side of a refused case below: energy 1e-6, correlation 0.3
    // from sensitivity 1, and flatness 0.
    model.energyThreshold = 1e-6f;                            // training's floor
    model.correlationThreshold = (1.0f - 1.0f) * 0.5f + 0.3f;  // sensitivity 1, changed after training
    model.flatnessThreshold = 0.0f;
}

void highestThresholds(StoredModel& model) {
    model.energyThreshold = 100.0f;  // overs of float capture, 20 dB above full scale
    // The top ends: energy 100, correlation 0.8 from sensitivity 0, and flatness 1.
    model.correlationThreshold = (1.0f - 0.0f) * 0.5f + 0.3f;
    model.flatnessThreshold = 1.0f;
}

// Training leaves a profile unscaled when its length is 1e-10 or less.
void unscaledProfile(StoredModel& model) {
    // A unit profile scaled by 3e-11 has length 3e-11, under 1e-10, so it loads although its
    // length is far from 1.
    for (float& bin : model.profile) bin *= 3e-11f;
}

// An all-zero profile has length 0 and still loads.
void silentProfile(StoredModel& model) { std::fill(model.profile.begin(), model.profile.end(), 0.0f); }

// Lengths 1 and 100000 are the accepted bin-count bounds. 0 and 100001 are refused below.
INSTANTIATE_TEST_SUITE_P(Cases, AcceptedTrainingFile,
                         testing::Values(AcceptedCase{"SingleBin", 1, ""}, AcceptedCase{"LargestProfile", 100000, ""},
                                         AcceptedCase{"TrailingBytesIgnored", 1025, "garbage"},
                                         AcceptedCase{"LowestThresholds", 1025, "", lowestThresholds},
                                         AcceptedCase{"HighestThresholds", 1025, "", highestThresholds},
                                         AcceptedCase{"UnscaledProfile", 1025, "", unscaledProfile},
                                         AcceptedCase{"SilentProfile", 1025, "", silentProfile}),
                         tests::CaseName{});

// run is the sequence of buffers one training run is fed. fftSize is the transform size of both
// the training and the loading detector.
struct TrainedFileCase {
    const char* name;
    std::vector<Buffer> run;
    std::size_t fftSize;
};

class TrainedFile : public testing::TestWithParam<TrainedFileCase> {};

// Whatever a real run makes of the sound, its file loads again as the same model.
TEST_P(TrainedFile, LoadsAsTheSameModel) {
    ScratchDirectory dir;
    auto trained = createNoiseDetector(kRate, GetParam().fftSize);
    ASSERT_TRUE(train(*trained, GetParam().run));
    const std::string saved = savedBytes(*trained, dir / "t.bin");
    auto loaded = createNoiseDetector(kRate, GetParam().fftSize);
    ASSERT_TRUE(loaded->loadTrainingData(dir / "t.bin"));
    // Identical resaved bytes show that thresholds, profile, rate and time all survive the round
    // trip for each kind of sound.
    EXPECT_EQ(savedBytes(*loaded, dir / "again.bin"), saved);
}

// The packets of a sound, 10 ms each.
std::vector<Buffer> packets(const Buffer& sound) {
    std::vector<Buffer> run;
    // Steps in 480-sample packets and drops any partial tail, so 72000 samples give exactly 150
    // packets.
    for (std::size_t at = 0; at + signals::kPacket <= sound.size(); at += signals::kPacket) {
        run.emplace_back(sound.begin() + static_cast<std::ptrdiff_t>(at),
                         sound.begin() + static_cast<std::ptrdiff_t>(at + signals::kPacket));
    }
    return run;
}

// Loud samples, then as many silent ones as the transform takes: energy, but an all-zero spectrum.
Buffer loudBeforeASilentFrame(std::size_t fftSize) {
    // Loud samples fill the first fftSize positions and zeros the second. The spectrum sees only
    // the newest fftSize samples, all zero, while the energy is 0.25 * fftSize / (2 * fftSize) =
    // 0.125. The run therefore keeps samples whose spectrum has zero length.
    Buffer buffer = signals::randomSigns(fftSize, 0.5f, 9);
    buffer.resize(2 * fftSize, 0.0f);
    return buffer;
}

// 150 packets of 480 samples, which is 1.5 s at 48 kHz.
const std::size_t kRunSamples = 150 * signals::kPacket;

// Cases span the quietest energy training keeps, soft and loud cover sounds, speech, a pure tone,
// full scale and beyond it, transform sizes 256 and 65536, and a run whose spectra are all zero.
INSTANTIATE_TEST_SUITE_P(
    Runs, TrainedFile,
    testing::Values(
        TrainedFileCase{"QuietestAcceptedSound",
                        copies(testing_support::signsWithEnergy(0.0031623f, [](float e) { return e > 1e-5f; }), 5),
                        kSize},
        TrainedFileCase{"SoftCover", packets(signals::coverSound(kRunSamples, 4800, 0.01f, 1)), kSize},
        TrainedFileCase{"LoudCover", packets(signals::coverSound(kRunSamples, 4800, 0.5f, 2)), kSize},
        TrainedFileCase{"Speech", packets(signals::speechLike(kRunSamples, 0.8f)), kSize},
        TrainedFileCase{"PureTone", copies(signals::sine(signals::kPacket, 1000.0, 0.7f), 20), kSize},
        TrainedFileCase{"FullScale", copies(signals::randomSigns(signals::kPacket, 1.0f, 3), 20), kSize},
        TrainedFileCase{"FloatCaptureOvers", copies(signals::randomSigns(signals::kPacket, 4.0f, 4), 20), kSize},
        TrainedFileCase{"WhiteNoiseSmallTransform", packets(signals::whiteNoise(kRunSamples, 0.1f, 5)), 256},
        TrainedFileCase{"WhiteNoiseLargeTransform", packets(signals::whiteNoise(kRunSamples, 0.3f, 6)), 65536},
        TrainedFileCase{"NoSpectrumInTheFrame", copies(loudBeforeASilentFrame(kSize), 5), kSize}),
    tests::CaseName{});

// damage turns the fixture's valid saved bytes into the refused file. namesPath says the expected
// message ends with the damaged file's path.
struct RefusedCase {
    const char* name;
    // Makes the refused file's bytes from a valid file's.
    std::function<std::string(std::string)> damage;
    // Without the path, which the test appends where the message names it.
    std::string error;
    bool namesPath;
};

// Built on the fixture, so each case starts from a trained detector and its valid saved file.
class RefusedTrainingFile : public TrainingDataFile, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTrainingFile, LeavesTheDetectorExactlyAsItWas) {
    const RefusedCase& c = GetParam();
    const std::string before = savedBytes(*detector, dir / "before.bin");
    const std::vector<float> profileBefore = detector->getProfile();
    const fs::path damaged = dir / "damaged.bin";
    // A refusal must change nothing. Afterwards the detector still has data and the same profile,
    // and it resaves the same bytes.
    writeFile(damaged, c.damage(before));
    StderrCapture capture;
    EXPECT_FALSE(detector->loadTrainingData(damaged));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"[ERROR] " + (c.namesPath ? line(c.error, damaged) : c.error)});
    EXPECT_TRUE(detector->hasTrainingData());
    EXPECT_EQ(detector->getProfile(), profileBefore);
    EXPECT_EQ(savedBytes(*detector, dir / "after.bin"), before);
}

// Returns an edit that writes value into the four bytes at offset through putU32At.
std::function<std::string(std::string)> withU32(std::size_t offset, std::uint32_t value) {
    return [=](std::string bytes) {
        putU32At(bytes, offset, value);
        return bytes;
    };
}

std::function<std::string(std::string)> withFloat(std::size_t offset, float value) {
    // Writes the float's bit pattern, so a chosen float lands in a threshold or bin field.
    return withU32(offset, std::bit_cast<std::uint32_t>(value));
}

// Every bin of the 1025-bin profile times the factor.
std::function<std::string(std::string)> profileTimes(float factor) {
    return [=](std::string bytes) {
        // Offsets 56 up to 56 + 4 * 1025 cover every bin of the fixture's profile, so the
        // profile's length is scaled by the factor. Both 0.5 and 1.01 are refused.
        for (std::size_t offset = 56; offset < 56 + 4 * 1025; offset += 4) {
            putU32At(bytes, offset, std::bit_cast<std::uint32_t>(floatAt(bytes, offset) * factor));
        }
        return bytes;
    };
}

std::function<std::string(std::string)> cutTo(std::size_t size) {
    // Keeps only the first size bytes.
    return [=](const std::string& bytes) { return bytes.substr(0, size); };
}

// IEEE-754 single-precision bit patterns that only a damaged file holds.
constexpr std::uint32_t kQuietNaN = 0x7fc00000;
constexpr std::uint32_t kInfinity = 0x7f800000;
constexpr std::uint32_t kMinusInfinity = 0xff800000;

std::string badMagic(std::string bytes) {
    // Changes only the fourth magic byte.
    bytes[3] = 'X';
    return bytes;
}

// Messages follow a set order: magic, then version 1, then bin count 1 through 100000, then a full
// read, then values. A cut header reads a missing version or count as 0, so cutTo(4) reports
// version 0. A 56-byte or 4155-byte file fails the read, as does a count of 1026, which needs 4160
// bytes. Values must be finite, with energy 1e-6 to 100, correlation 0.3 to 0.8, flatness and bins
// 0 to 1, and the profile at unit length or tiny.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTrainingFile,
    testing::Values(
        RefusedCase{"BadMagic", badMagic, "Invalid training data file format (bad magic)", false},
        RefusedCase{"ShorterThanTheMagic", cutTo(3), "Invalid training data file format (bad magic)", false},
        RefusedCase{"Empty", cutTo(0), "Invalid training data file format (bad magic)", false},
        RefusedCase{"VersionTwo", withU32(4, 2), "Unsupported training data version: 2", false},
        RefusedCase{"VersionZero", withU32(4, 0), "Unsupported training data version: 0", false},
        RefusedCase{"CutAfterTheMagic", cutTo(4), "Unsupported training data version: 0", false},
        RefusedCase{"ProfileSizeZero", withU32(16, 0), "Invalid profile size: 0", false},
        RefusedCase{"ProfileSizeTooLarge", withU32(16, 100001), "Invalid profile size: 100001", false},
        RefusedCase{"CutBeforeTheProfileSize", cutTo(12), "Invalid profile size: 0", false},
        RefusedCase{"CutInsideTheHeader", cutTo(30), "Failed to read training data from: ", true},
        RefusedCase{"HeaderOnly", cutTo(56), "Failed to read training data from: ", true},
        RefusedCase{"CutInsideTheProfile", cutTo(4155), "Failed to read training data from: ", true},
        RefusedCase{"ProfileLongerThanTheFile", withU32(16, 1026), "Failed to read training data from: ", true},
        RefusedCase{"EnergyThresholdNaN", withU32(20, kQuietNaN), "Invalid values in training data file: ", true},
        RefusedCase{"CorrelationThresholdInfinite", withU32(24, kInfinity), "Invalid values in training data file: ",
                    true},
        RefusedCase{"FlatnessThresholdMinusInfinity", withU32(28, kMinusInfinity),
                    "Invalid values in training data file: ", true},
        RefusedCase{"FirstBinNaN", withU32(56, kQuietNaN), "Invalid values in training data file: ", true},
        RefusedCase{"LastBinInfinite", withU32(56 + 4 * 1024, kInfinity), "Invalid values in training data file: ",
                    true},
        RefusedCase{"NegativeBin", withFloat(56 + 4 * 100, -0.01f), "Invalid values in training data file: ", true},
        RefusedCase{"BinAboveOne", withFloat(56 + 4 * 100, 1.5f), "Invalid values in training data file: ", true},
        RefusedCase{"ProfileOfHalfLength", profileTimes(0.5f), "Invalid values in training data file: ", true},
        RefusedCase{"ProfileLongerThanOne", profileTimes(1.01f), "Invalid values in training data file: ", true},
        RefusedCase{"EnergyThresholdNegative", withFloat(20, -0.0625f), "Invalid values in training data file: ",
                    true},
        RefusedCase{"EnergyThresholdZero", withFloat(20, 0.0f), "Invalid values in training data file: ", true},
        RefusedCase{"EnergyThresholdBelowTheFloor", withFloat(20, std::nextafter(1e-6f, 0.0f)),
                    "Invalid values in training data file: ", true},
        RefusedCase{"EnergyThresholdAboveAnyCapture", withFloat(20, std::nextafter(100.0f, 1000.0f)),
                    "Invalid values in training data file: ", true},
        RefusedCase{"EnergyThresholdHuge", withFloat(20, 3.4e38f), "Invalid values in training data file: ", true},
        RefusedCase{"CorrelationThresholdNegative", withFloat(24, -0.49f), "Invalid values in training data file: ",
                    true},
        RefusedCase{"CorrelationThresholdBelowAnySensitivity", withFloat(24, std::nextafter(0.3f, 0.0f)),
                    "Invalid values in training data file: ", true},
        RefusedCase{"CorrelationThresholdAboveAnySensitivity", withFloat(24, std::nextafter(0.8f, 1.0f)),
                    "Invalid values in training data file: ", true},
        RefusedCase{"CorrelationThresholdHuge", withFloat(24, 3.4e38f), "Invalid values in training data file: ",
                    true},
        RefusedCase{"FlatnessThresholdNegative", withFloat(28, -0.3f), "Invalid values in training data file: ",
                    true},
        RefusedCase{"FlatnessThresholdAboveOne", withFloat(28, std::nextafter(1.0f, 2.0f)),
                    "Invalid values in training data file: ", true}),
    tests::CaseName{});

TEST_F(TrainingDataFile, RefusesAMissingFile) {
    auto fresh = createNoiseDetector(kRate, kSize);
    StderrCapture capture;
    // A missing file logs the open failure with its path and leaves the fresh detector untrained.
    EXPECT_FALSE(fresh->loadTrainingData(dir / "missing.bin"));
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{line("[ERROR] Failed to open file for reading: ", dir / "missing.bin")});
    EXPECT_FALSE(fresh->hasTrainingData());
    EXPECT_TRUE(fresh->getProfile().empty());
}

TEST_F(TrainingDataFile, AnUntrainedDetectorSavesNothing) {
    // A file already at the target must survive a refused save byte for byte.
    writeFile(path, "previous");
    auto fresh = createNoiseDetector(kRate, kSize);
    StderrCapture capture;
    EXPECT_FALSE(fresh->saveTrainingData(path));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"[ERROR] No training data to save"});
    EXPECT_EQ(readFile(path), "previous");
    EXPECT_FALSE(fs::exists(dir / "training_data.bin.tmp"));
}

TEST_F(TrainingDataFile, CreatesNoFolder) {
    // The parent folder does not exist. The save fails to open the file and does not create the
    // folder.
    const fs::path inMissingFolder = dir / "Ravelt" / "training_data.bin";
    StderrCapture capture;
    EXPECT_FALSE(detector->saveTrainingData(inMissingFolder));
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{line("[ERROR] Failed to open file for writing: ", inMissingFolder)});
    EXPECT_FALSE(fs::exists(dir / "Ravelt"));
}

TEST_F(TrainingDataFile, ReplacesAnEarlierFileWhole) {
    // A longer earlier file is replaced rather than overwritten in place, so none of the 10000 old
    // bytes remain after the 4156 new ones.
    writeFile(path, std::string(10000, 'x'));
    const std::string saved = savedBytes(*detector, path);
    EXPECT_EQ(saved.size(), 4156u);
    EXPECT_EQ(saved.substr(0, 4), "RVLT");
    EXPECT_FALSE(fs::exists(dir / "training_data.bin.tmp"));
}

TEST_F(TrainingDataFile, ATemporaryFileThatCannotBeWrittenLeavesTheOldFile) {
    writeFile(path, "previous");
    // A directory at the temporary name makes opening the temporary file fail. The message names
    // the target path, and the target keeps its content.
    fs::create_directory(dir / "training_data.bin.tmp");
    StderrCapture capture;
    EXPECT_FALSE(detector->saveTrainingData(path));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{line("[ERROR] Failed to open file for writing: ", path)});
    EXPECT_EQ(readFile(path), "previous");
}

#ifdef __linux__
TEST_F(TrainingDataFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    writeFile(path, "previous");
    // The temporary name links to /dev/full, where writes fail for lack of space, so the failure
    // comes while writing rather than at open.
    fs::create_symlink("/dev/full", dir / "training_data.bin.tmp");
    StderrCapture capture;
    EXPECT_FALSE(detector->saveTrainingData(path));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{line("[ERROR] Failed to write training data to: ", path)});
    EXPECT_EQ(readFile(path), "previous");
    // symlink_status checks the link itself, where exists would follow it to the device.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "training_data.bin.tmp")));
}
#endif

// Both calls refuse, the way a locked or read-only target makes them refuse.
class RefusingCalls final : public common::IFileReplaceCalls {
public:
    // Both calls return the same nonzero code, so whichever one the writer uses, moving the
    // temporary file into place fails.
    std::uint32_t replaceFile(const fs::path&, const fs::path&) override { return 5; }
    std::uint32_t moveFile(const fs::path&, const fs::path&) override { return 5; }
};

// previous is the target's content before the save, or nullopt when no target file exists yet.
struct RefusedReplaceCase {
    const char* name;
    std::optional<std::string> previous;
};

class RefusedReplace : public testing::TestWithParam<RefusedReplaceCase> {};

TEST_P(RefusedReplace, LeavesTheTargetAsItWasAndRemovesTheTemporaryFile) {
    ScratchDirectory dir;
    const fs::path target = dir / "training_data.bin";
    if (GetParam().previous) writeFile(target, *GetParam().previous);
    RefusingCalls calls;
    StderrCapture capture;
    // With the final move refused, the target stays unchanged or stays absent, and the temporary
    // file is removed.
    EXPECT_FALSE(writeTrainingDataFile(target, modelWithProfile(1025, 48000), calls));
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"[ERROR] Failed to write training data to: " + common::pathText(target)});
    EXPECT_EQ(fs::exists(target), GetParam().previous.has_value());
    if (GetParam().previous) {
        EXPECT_EQ(readFile(target), *GetParam().previous);
    }
    EXPECT_FALSE(fs::exists(dir / "training_data.bin.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedReplace,
                         testing::Values(RefusedReplaceCase{"ExistingTarget", std::string("previous")},
                                         RefusedReplaceCase{"FirstSave", std::nullopt}),
                         tests::CaseName{});

TEST_F(TrainingDataFile, PutsTheWholeFileOnTheDiskBeforeTheReplace) {
    writeFile(path, "previous");
    // Records each flush and replace call, the flushed bytes, and the target's content at flush
    // time.
    tests::RecordingFileCalls calls(path);
    EXPECT_TRUE(writeTrainingDataFile(path, modelWithProfile(1025, 48000), calls, calls));
    // The temporary file is flushed first, then the replace is called, and no other call is made.
    EXPECT_EQ(calls.calls, std::vector<std::string>({"flush training_data.bin.tmp", "replace"}));
    EXPECT_EQ(calls.flushedBytes.size(), 4156u);
    // At flush time the target still holds its old content, so the whole new file is on disk
    // before the target changes.
    EXPECT_EQ(calls.targetAtFlush, std::optional<std::string>("previous"));
    EXPECT_EQ(readFile(path), calls.flushedBytes);
}

TEST_F(TrainingDataFile, AFailedFlushIsAFailedWriteAndKeepsTheOldFile) {
    writeFile(path, "previous");
    tests::RecordingFileCalls calls(path);
    // A nonzero flush error fails the save before any replace is attempted.
    calls.flushError = 112;
    StderrCapture capture;
    EXPECT_FALSE(writeTrainingDataFile(path, modelWithProfile(1025, 48000), calls, calls));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{line("[ERROR] Failed to write training data to: ", path)});
    EXPECT_EQ(calls.calls, std::vector<std::string>{"flush training_data.bin.tmp"});
    EXPECT_EQ(readFile(path), "previous");
    EXPECT_FALSE(fs::exists(dir / "training_data.bin.tmp"));
}

TEST_F(TrainingDataFile, SavesAndLoadsUnderANameOutsideTheCodePage) {
    // A name with Latin, Greek and CJK characters built from UTF-8, to show that save and load
    // reach the same file.
    const fs::path wide = dir / fs::path(u8"Tr\u00e4ning \u0394\u4e2d.bin");
    ASSERT_TRUE(detector->saveTrainingData(wide));
    EXPECT_TRUE(fs::exists(wide));
    auto loaded = createNoiseDetector(kRate, kSize);
    ASSERT_TRUE(loaded->loadTrainingData(wide));
    EXPECT_EQ(loaded->getProfile(), detector->getProfile());
}

}  // namespace
}  // namespace ravelt::detection
