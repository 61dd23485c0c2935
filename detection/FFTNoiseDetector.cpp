/*
 * Implements a trainable noise detector. Between startTraining and finishTraining, each buffer
 * with real signal contributes its spectrum, energy and flatness. finishTraining needs at least
 * five such buffers and derives the profile and thresholds, which saveTrainingData and
 * loadTrainingData carry through the training data file. Once trained, analyze scores each buffer
 * on energy fit, energy steadiness and spectral match, and records in a twelve-entry history
 * whether the confidence reached 0.6. It reports a detection only after a recent loud spike,
 * enough votes and the minimum duration. Every public method holds the one mutex, and the private
 * helpers run under it.
 */
#include "detection/FFTNoiseDetector.h"

#include "common/Log.h"
#include "detection/BoundedHistory.h"
#include "detection/DetectionScores.h"
#include "detection/Statistics.h"
#include "detection/TrainedModelRanges.h"
#include "detection/TrainingDataFile.h"

#include <algorithm>
#include <cmath>

namespace ravelt::detection {

namespace {

using common::LogLevel;
using common::logConcat;

// Training buffers at or below this energy are rejected.
constexpr float kMinTrainingEnergy = 1e-5f;
constexpr std::size_t kMinTrainingSamples = 5;
// 10 log10(energy) > -10 means an energy above 0.1; such a buffer opens a 500 ms window in which a
// detection may start.
constexpr float kSpikeLevelDb = -10.0f;
constexpr auto kSpikeWindow = std::chrono::milliseconds(500);
constexpr std::size_t kEnergyHistoryLength = 10;
constexpr std::size_t kDecisionHistoryLength = 12;
constexpr float kPositiveConfidence = 0.6f;
// Hysteresis on the vote count: four positive entries among the last twelve start a detection, and
// two keep one going.
constexpr std::size_t kVotesToStart = 4;
constexpr std::size_t kVotesToKeep = 2;

}  // namespace

FFTNoiseDetector::FFTNoiseDetector(std::uint32_t rate, std::size_t size, common::IClock& steady)
    : clock(steady), sampleRate(rate), fftSize(size), analyzer(createSpectralAnalyzer(rate, size)) {
    logConcat(LogLevel::Debug, "Created FFT noise detector: ", fftSize, " point FFT at ", sampleRate, " Hz");
}

void FFTNoiseDetector::startTraining() {
    std::lock_guard lock(mutex);
    training = true;
    trainingSpectra.clear();
    trainingEnergies.clear();
    trainingFlatness.clear();
    logConcat(LogLevel::Info, "Started noise detection training");
}

void FFTNoiseDetector::addTrainingSample(const float* samples, std::size_t count) {
    std::lock_guard lock(mutex);
    if (!training || samples == nullptr || count == 0) {
        return;
    }
    SpectrumResult spectrum = analyzer->analyze(samples, count);
    if (spectrum.energy > kMinTrainingEnergy) {
        trainingSpectra.push_back(std::move(spectrum.magnitudes));
        trainingEnergies.push_back(spectrum.energy);
        trainingFlatness.push_back(spectrum.spectralFlatness);
        logConcat(LogLevel::Debug, "Added training sample: energy=", spectrum.energy,
                  ", flatness=", spectrum.spectralFlatness);
    } else {
        logConcat(LogLevel::Debug, "Rejected training sample (no signal): energy=", spectrum.energy);
    }
}

bool FFTNoiseDetector::finishTraining() {
    std::lock_guard lock(mutex);
    if (!training) {
        return false;
    }
    // Training ends even when finishing fails; the earlier profile, thresholds and trained flag
    // are then left as they were.
    training = false;
    if (trainingSpectra.empty()) {
        logConcat(LogLevel::Error, "No valid training samples collected");
        return false;
    }
    const std::size_t kept = trainingSpectra.size();
    if (kept < kMinTrainingSamples) {
        logConcat(LogLevel::Error, "Not enough training samples: ", kept, " < ", kMinTrainingSamples);
        return false;
    }
    setProfile(unitMeanProfile(trainingSpectra));
    const EnergyStatistics energies = energyStatistics(trainingEnergies);
    energyThreshold = energies.mean > kMinEnergyThreshold ? energies.mean : kMinEnergyThreshold;
    energyMinThreshold = energies.smallest * 0.3f;
    // The mean cannot be zero here, since every kept energy exceeds kMinTrainingEnergy.
    energyCvThreshold = energies.deviation / energies.mean;
    flatnessThreshold = meanOf(trainingFlatness);
    // Later setSensitivity calls recompute this through adjustedCorrelationThreshold instead.
    correlationThreshold = trainedCorrelationThreshold(sensitivity);
    logConcat(LogLevel::Info, "  Energy min threshold: ", energyMinThreshold);
    logConcat(LogLevel::Info, "  Energy CV threshold: ", energyCvThreshold);
    profileSampleRate = sampleRate;
    // Taken from the system clock, not the injected one, and cut to whole seconds.
    trainedAt = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    trained = true;
    logConcat(LogLevel::Info, "Training complete: ", kept, " samples");
    logConcat(LogLevel::Info, "  Energy threshold: ", energyThreshold);
    logConcat(LogLevel::Info, "  Correlation threshold: ", correlationThreshold);
    logConcat(LogLevel::Info, "  Flatness threshold: ", flatnessThreshold);
    trainingSpectra.clear();
    trainingEnergies.clear();
    trainingFlatness.clear();
    return true;
}

bool FFTNoiseDetector::isTraining() const {
    std::lock_guard lock(mutex);
    return training;
}

DetectionResult FFTNoiseDetector::analyze(const float* samples, std::size_t count) {
    std::lock_guard lock(mutex);
    DetectionResult result;
    if (samples == nullptr || count == 0) {
        // An empty buffer counts as a negative decision and ends any running detection; the result
        // is returned default-constructed.
        updateDetectionState(false);
        return result;
    }
    const SpectrumResult spectrum = analyzer->analyze(samples, count);
    result.energy = spectrum.energy;
    result.spectralFlatness = spectrum.spectralFlatness;
    // Untrained, only energy and flatness are reported; the histories, spike and detection state
    // are left untouched.
    if (!trained) {
        return result;
    }
    recordInHistory(energyHistory, energyHistoryIndex, kEnergyHistoryLength, spectrum.energy);
    const bool spikeRecent = updateSpike(spectrum.energy);
    const float stability = energyStability(energyHistory);
    const float ratioScore = energyRatioScore(spectrum.energy, energyThreshold);
    const float pearson = computeSpectralCorrelation(spectrum.magnitudes, profile);
    shapeLogs(spectrum.magnitudes, spectrumLogs);
    const float shape = computeLogSpectralSimilarity(spectrumLogs, profileLogs);
    // The geometric mean of the two matches, which is 0 when either is 0. Example: shape 0.81 and
    // Pearson 0.64 give 0.72.
    result.correlation = std::sqrt(shape * pearson);
    // The weights add to 1. Example: ratio 0.84, stability 0.9 and correlation 0.72 give 0.294 +
    // 0.315 + 0.216 = 0.825, a positive vote.
    result.confidence = ratioScore * 0.35f + stability * 0.35f + result.correlation * 0.3f;
    recordInHistory(decisionHistory, decisionHistoryIndex, kDecisionHistoryLength,
                    result.confidence >= kPositiveConfidence);
    // Votes are counted over whatever the history holds, so four positives can start a detection
    // before twelve buffers have been seen.
    const auto votes = static_cast<std::size_t>(std::count(decisionHistory.begin(), decisionHistory.end(), true));
    if (detecting) {
        result.detected = updateDetectionState(votes >= kVotesToKeep);
    } else {
        result.detected = updateDetectionState(spikeRecent && votes >= kVotesToStart);
    }
    return result;
}

bool FFTNoiseDetector::updateSpike(float energy) {
    const float energyDb = energyLevelDb(energy);
    const TimePoint now = clock.now();
    // A spike is latched only while none is active, so louder buffers inside the window do not
    // move its start.
    if (energyDb > kSpikeLevelDb && !spikeActive) {
        spikeActive = true;
        spikeTime = now;
        logConcat(LogLevel::Debug, "SPIKE detected! Energy: ", energyDb, " dB");
    }
    // Example: with a spike at t, a buffer at t + 499 ms counts as recent, and one at t + 500 ms
    // does not.
    const bool recent = spikeActive && now - spikeTime < kSpikeWindow;
    // A spike that ages during a detection run expires once the run has ended.
    if (!recent && !detecting && spikeActive) {
        spikeActive = false;
        logConcat(LogLevel::Debug, "Spike expired");
    }
    return recent;
}

void FFTNoiseDetector::setProfile(std::vector<float> values) {
    profile = std::move(values);
    shapeLogs(profile, profileLogs);
}

bool FFTNoiseDetector::updateDetectionState(bool positive) {
    const TimePoint now = clock.now();
    if (!positive) {
        if (detecting) {
            detecting = false;
            logConcat(LogLevel::Debug, "Detection lost");
        }
        return false;
    }
    if (!detecting) {
        // detectionStart is set only on the first positive call after a negative one, so the
        // duration covers the whole positive run.
        detectionStart = now;
        detecting = true;
        logConcat(LogLevel::Debug, "Detection started");
    }
    const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(now - detectionStart);
    // With minDetectionDurationMs at 0, the first positive call already reports a detection; with
    // 200, it waits until the run has lasted 200 ms by the injected clock.
    return lasted.count() >= minDetectionDurationMs;
}

bool FFTNoiseDetector::saveTrainingData(const std::filesystem::path& path) {
    std::lock_guard lock(mutex);
    if (!trained) {
        logConcat(LogLevel::Error, "No training data to save");
        return false;
    }
    StoredModel model;
    model.sampleRate = profileSampleRate;
    model.fftSize = static_cast<std::uint32_t>(fftSize);
    model.energyThreshold = energyThreshold;
    model.correlationThreshold = correlationThreshold;
    model.flatnessThreshold = flatnessThreshold;
    model.trainedAt = trainedAt;
    model.profile = profile;
    return writeTrainingDataFile(path, model);
}

bool FFTNoiseDetector::loadTrainingData(const std::filesystem::path& path) {
    std::lock_guard lock(mutex);
    std::optional<StoredModel> model = readTrainingDataFile(path);
    // A file that cannot be read leaves the current model unchanged.
    if (!model) {
        return false;
    }
    setProfile(std::move(model->profile));
    profileSampleRate = model->sampleRate;
    energyThreshold = model->energyThreshold;
    correlationThreshold = model->correlationThreshold;
    flatnessThreshold = model->flatnessThreshold;
    trainedAt = model->trainedAt;
    // The correlation threshold comes from the file, not from the current sensitivity, until
    // setSensitivity is called again.
    trained = true;
    return true;
}

bool FFTNoiseDetector::hasTrainingData() const {
    std::lock_guard lock(mutex);
    return trained;
}

void FFTNoiseDetector::setSensitivity(float value) {
    std::lock_guard lock(mutex);
    sensitivity = std::clamp(value, 0.0f, 1.0f);
    if (trained) {
        // Before training there is no threshold to adjust; the clamped sensitivity is still stored
        // for finishTraining.
        correlationThreshold = adjustedCorrelationThreshold(sensitivity);
    }
}

float FFTNoiseDetector::getSensitivity() const {
    std::lock_guard lock(mutex);
    return sensitivity;
}

void FFTNoiseDetector::setMinDetectionDuration(int ms) {
    std::lock_guard lock(mutex);
    minDetectionDurationMs = ms > 0 ? ms : 0;
    logConcat(LogLevel::Debug, "Set minimum detection duration to ", minDetectionDurationMs, " ms");
}

int FFTNoiseDetector::getMinDetectionDuration() const {
    std::lock_guard lock(mutex);
    return minDetectionDurationMs;
}

std::unique_ptr<INoiseDetector> createNoiseDetector(std::uint32_t sampleRate, std::size_t fftSize,
                                                    common::IClock& clock) {
    return std::make_unique<FFTNoiseDetector>(sampleRate, fftSize, clock);
}

}  // namespace ravelt::detection
