// The road of one captured buffer: level, training or analysis, the screen's
// trigger indicator, the state machine, and the tap it fires. Capture thread only.
#include "apps/RaveltApp.h"

#include "common/Log.h"

#include <algorithm>
#include <cmath>

namespace ravelt::apps {
namespace {

using common::LogLevel;

constexpr float kFloorDb = -60.0f;
constexpr std::chrono::milliseconds kIndicatorRearm{300};

// 20·log10 of a root-mean-square value, never below the floor.
float decibels(float rms) {
    if (!(rms > 0.0f)) {
        return kFloorDb;
    }
    return std::max(kFloorDb, 20.0f * std::log10(rms));
}

std::int64_t wholeMilliseconds(common::IClock::TimePoint from, common::IClock::TimePoint to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace

void RaveltApp::onAudioData(const float* samples, std::size_t count) {
    const std::lock_guard guard(audioMutex);

    // An empty buffer is silence.
    float sumOfSquares = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        sumOfSquares += samples[i] * samples[i];
    }
    const float rms = count == 0 ? 0.0f : std::sqrt(sumOfSquares / static_cast<float>(count));
    inputLevel = std::min(1.0f, 10.0f * rms);
    inputLevelDb = decibels(rms);

    if (training) {
        // Only the first buffers of a run are kept: a run left going while the
        // window is hidden is finished by no frame, and each buffer keeps a spectrum.
        if (trainingSamples.load() < kTrainingRunBuffers) {
            detector->addTrainingSample(samples, count);
        }
        ++trainingSamples;
    } else if (detector->hasTrainingData()) {
        analyseBuffer(samples, count);
    } else {
        resetDetectionValues();
    }
    profileTrained = detector->hasTrainingData();
}

void RaveltApp::analyseBuffer(const float* samples, std::size_t count) {
    const detection::DetectionResult result = detector->analyze(samples, count);
    confidence = result.confidence;
    spectralFlatness = result.spectralFlatness;
    // The energy is a mean square; the factor stays 20, as for the input level.
    energyDb = decibels(result.energy);
    detected = result.detected;

    if (result.detected) {
        if (!detecting) {
            detectStart = components.clock->now();
            detecting = true;
        }
        const common::IClock::TimePoint now = components.clock->now();
        const std::int64_t elapsed = wholeMilliseconds(detectStart, now);
        detectElapsedMs = static_cast<std::int32_t>(elapsed);
        if (elapsed >= detectionTimeMs && !triggered && now - lastTriggerTime >= kIndicatorRearm && !triggerLatched) {
            triggered = true;
            lastTriggerTime = now;
            triggerLatched = true;
        }
    } else {
        detecting = false;
        triggered = false;
        detectElapsedMs = 0;
        triggerLatched = false;
    }

    const common::IClock::TimePoint now = components.clock->now();
    const std::chrono::milliseconds delta(wholeMilliseconds(lastAudioTime, now));
    lastAudioTime = now;
    if (stateMachine) {
        stateMachine->update(result.detected ? 1.0f : 0.0f, delta);
    }
}

void RaveltApp::resetDetectionValues() {
    confidence = 0.0f;
    spectralFlatness = 0.0f;
    energyDb = kFloorDb;
    detected = false;
    detecting = false;
    triggered = false;
    detectElapsedMs = 0;
}

void RaveltApp::onTrigger() {
    if (driverClient && driverClient->isConnected()) {
        if (!driverClient->tap()) {
            common::logConcat(LogLevel::Warn, "onTrigger failed: ", driverClient->getLastError());
        }
        return;
    }
    common::logMessage(LogLevel::Debug, "onTrigger: driver not connected, skipping");
}

}  // namespace ravelt::apps
