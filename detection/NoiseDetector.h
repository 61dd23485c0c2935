#pragma once
// Recognises the one sound the user trained (a hand covering the microphone) in captured buffers.

#include "common/Clock.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace ravelt::detection {

struct DetectionResult {
    float confidence = 0.0f;
    float energy = 0.0f;
    float spectralFlatness = 0.0f;
    float correlation = 0.0f;
    // A detection run is in progress and has lasted the minimum detection duration.
    bool detected = false;
};

// Every operation but getProfile is safe to call from the capture and the UI thread at once.
class INoiseDetector {
public:
    virtual ~INoiseDetector() = default;
    virtual void startTraining() = 0;
    virtual void addTrainingSample(const float* samples, std::size_t count) = 0;
    virtual bool finishTraining() = 0;
    virtual bool isTraining() const = 0;
    virtual DetectionResult analyze(const float* samples, std::size_t count) = 0;
    virtual bool saveTrainingData(const std::filesystem::path& path) = 0;
    virtual bool loadTrainingData(const std::filesystem::path& path) = 0;
    virtual bool hasTrainingData() const = 0;
    virtual void setSensitivity(float sensitivity) = 0;
    virtual float getSensitivity() const = 0;
    virtual void setMinDetectionDuration(int ms) = 0;
    virtual int getMinDetectionDuration() const = 0;
    // The detector's own profile, read without its lock: not while another thread trains or loads.
    virtual const std::vector<float>& getProfile() const = 0;
};

// The clock times the spike window and the detection run. The analyser's construction
// exceptions pass through (see createSpectralAnalyzer).
std::unique_ptr<INoiseDetector> createNoiseDetector(std::uint32_t sampleRate, std::size_t fftSize,
                                                    common::IClock& clock = common::steadyClock());

}  // namespace ravelt::detection
