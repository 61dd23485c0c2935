#pragma once
// The noise detector: trains a unit-length spectral profile of the user's cover sound and judges
// every further buffer by its energy ratio, energy stability and spectral match, gated by a
// recent spike, votes of the last frames and a minimum duration.

#include "common/Clock.h"
#include "detection/NoiseDetector.h"
#include "detection/SpectralAnalyzer.h"

#include <chrono>
#include <mutex>

namespace ravelt::detection {

class FFTNoiseDetector final : public INoiseDetector {
public:
    FFTNoiseDetector(std::uint32_t sampleRate, std::size_t fftSize, common::IClock& clock);
    ~FFTNoiseDetector() override = default;
    FFTNoiseDetector(const FFTNoiseDetector&) = delete;
    FFTNoiseDetector& operator=(const FFTNoiseDetector&) = delete;

    void startTraining() override;
    void addTrainingSample(const float* samples, std::size_t count) override;
    bool finishTraining() override;
    bool isTraining() const override;
    DetectionResult analyze(const float* samples, std::size_t count) override;
    bool saveTrainingData(const std::filesystem::path& path) override;
    bool loadTrainingData(const std::filesystem::path& path) override;
    bool hasTrainingData() const override;
    void setSensitivity(float sensitivity) override;
    float getSensitivity() const override;
    void setMinDetectionDuration(int ms) override;
    int getMinDetectionDuration() const override;
    const std::vector<float>& getProfile() const override { return profile; }

private:
    using TimePoint = common::IClock::TimePoint;

    // Moves the detection run; true once it has lasted the minimum duration. Caller holds the mutex.
    bool updateDetectionState(bool positive);
    // Records the level and the spike gate; true while the spike is younger than the spike window.
    bool updateSpike(float energy);
    void setProfile(std::vector<float> values);

    common::IClock& clock;

    // Configuration
    std::uint32_t sampleRate;
    std::size_t fftSize;
    float sensitivity = 0.7f;
    std::int32_t minDetectionDurationMs = 300;
    std::unique_ptr<ISpectralAnalyzer> analyzer;

    // Training run
    bool training = false;
    std::vector<std::vector<float>> trainingSpectra;
    std::vector<float> trainingEnergies;
    std::vector<float> trainingFlatness;

    // Model
    std::vector<float> profile;
    float energyThreshold = 0.0f;
    float correlationThreshold = 0.0f;
    std::uint32_t profileSampleRate = 0;
    std::chrono::sys_seconds trainedAt{};
    float flatnessThreshold = 0.3f;
    float energyMinThreshold = 0.0f;
    float energyCvThreshold = 0.5f;
    bool trained = false;
    // The profile's logarithms for the shape match, made whenever the profile changes.
    std::vector<float> profileLogs;

    // Analysis state
    TimePoint detectionStart{};
    bool detecting = false;
    bool spikeActive = false;
    TimePoint spikeTime{};
    std::vector<float> energyHistory;
    std::size_t energyHistoryIndex = 0;
    std::vector<bool> decisionHistory;
    std::size_t decisionHistoryIndex = 0;
    // Work buffer for the logarithms of the buffer's spectrum.
    std::vector<float> spectrumLogs;

    mutable std::mutex mutex;
};

}  // namespace ravelt::detection
