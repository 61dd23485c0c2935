#pragma once
// training_data.bin: a 56-byte little-endian header followed by the profile as floats.

#include "common/FileReplace.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ravelt::detection {

inline constexpr std::size_t kTrainingDataHeaderSize = 56;
inline constexpr std::uint32_t kTrainingDataVersion = 1;
inline constexpr std::uint32_t kMaxProfileSize = 100000;

struct TrainingDataHeader {
    std::array<char, 4> magic{'R', 'V', 'L', 'T'};
    std::uint32_t version = kTrainingDataVersion;
    std::uint32_t sampleRate = 0;
    std::uint32_t fftSize = 0;
    std::uint32_t profileSize = 0;
    float energyThreshold = 0.0f;
    float correlationThreshold = 0.0f;
    float flatnessThreshold = 0.0f;
    // Whole seconds since 1970-01-01 00:00 UTC.
    std::int64_t trainedAt = 0;
    std::array<std::uint8_t, 16> reserved{};
};

std::array<std::uint8_t, kTrainingDataHeaderSize> encodeHeader(const TrainingDataHeader& header);
TrainingDataHeader decodeHeader(const std::array<std::uint8_t, kTrainingDataHeaderSize>& bytes);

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

// Writes a temporary file beside the target and puts it in the target's place in one step, so a
// failed save leaves the previous file as it was. Creates no folder. Logs the outcome.
bool writeTrainingDataFile(const std::filesystem::path& path, const StoredModel& model,
                           common::IFileReplaceCalls& calls = common::systemFileReplaceCalls());

// The model of a valid file, or nothing after logging why the file was refused.
std::optional<StoredModel> readTrainingDataFile(const std::filesystem::path& path);

}  // namespace ravelt::detection
