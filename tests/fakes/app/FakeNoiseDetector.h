#pragma once
// A detector whose answers the test scripts: whether a profile exists, what
// the next analysed buffer gives, and what finishing a training run does.

#include "detection/NoiseDetector.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace ravelt::tests {

class FakeNoiseDetector final : public detection::INoiseDetector {
public:
    FakeNoiseDetector(std::uint32_t rate, std::size_t size) : sampleRate(rate), fftSize(size) {}

    const std::uint32_t sampleRate;
    const std::size_t fftSize;
    std::atomic<bool> trained{false};
    // A finished run builds a profile when at least this many buffers came in.
    std::atomic<int> buffersNeeded{1};
    std::atomic<int> trainingBuffers{0};
    std::atomic<int> analysedBuffers{0};
    std::atomic<int> minDurationMs{0};
    std::atomic<int> saves{0};

    void setNextResult(const detection::DetectionResult& result) {
        std::lock_guard guard(mutex);
        next = result;
    }
    std::vector<std::filesystem::path> loadedFrom() const {
        std::lock_guard guard(mutex);
        return loads;
    }

    void startTraining() override {
        training = true;
        trainingBuffers = 0;
    }
    void addTrainingSample(const float*, std::size_t) override { ++trainingBuffers; }
    bool finishTraining() override {
        training = false;
        if (trainingBuffers < buffersNeeded) {
            return false;
        }
        trained = true;
        return true;
    }
    bool isTraining() const override { return training; }

    detection::DetectionResult analyze(const float*, std::size_t) override {
        ++analysedBuffers;
        std::lock_guard guard(mutex);
        return next;
    }

    bool saveTrainingData(const std::filesystem::path& path) override;
    bool loadTrainingData(const std::filesystem::path& path) override {
        std::lock_guard guard(mutex);
        loads.push_back(path);
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            trained = true;
            return true;
        }
        return false;
    }
    bool hasTrainingData() const override { return trained; }
    void setSensitivity(float) override {}
    float getSensitivity() const override { return 0.7f; }
    void setMinDetectionDuration(int ms) override { minDurationMs = ms; }
    int getMinDetectionDuration() const override { return minDurationMs; }
    const std::vector<float>& getProfile() const override { return profile; }

private:
    mutable std::mutex mutex;
    detection::DetectionResult next;
    std::vector<std::filesystem::path> loads;
    std::atomic<bool> training{false};
    std::vector<float> profile;
};

// Writes a small marker file, as the real detector writes its profile: fails
// when the folder is missing.
inline bool FakeNoiseDetector::saveTrainingData(const std::filesystem::path& path) {
    ++saves;
    std::ofstream file(path, std::ios::binary);
    file << "profile";
    return static_cast<bool>(file);
}

}  // namespace ravelt::tests
