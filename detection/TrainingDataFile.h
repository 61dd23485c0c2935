#pragma once
// training_data.bin: a 56-byte little-endian header followed by the profile as floats.

#include "common/FileReplace.h"
#include "common/TemporaryFile.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace ravelt::detection {

// A trained model as the file holds it.
struct StoredModel {
    std::uint32_t sampleRate = 0;
    std::uint32_t fftSize = 0;
    float energyThreshold = 0.0f;
    float correlationThreshold = 0.0f;
    float flatnessThreshold = 0.0f;
    std::chrono::sys_seconds trainedAt{};
    std::vector<float> profile;
};

// Writes a temporary file beside the target, flushes it to the disk and puts it in the target's
// place in one step, so a failed save leaves the previous file as it was. Creates no folder.
// Logs the outcome.
bool writeTrainingDataFile(const std::filesystem::path& path, const StoredModel& model,
                           common::IFileReplaceCalls& calls = common::systemFileReplaceCalls(),
                           common::IFileFlushCalls& flush = common::systemFileFlushCalls());

// The model of a valid file, or nothing after logging why the file was refused.
std::optional<StoredModel> readTrainingDataFile(const std::filesystem::path& path);

}  // namespace ravelt::detection
