/*
 * Shared steps for the detector tests. train runs a full start, add, finish cycle and returns what
 * finishing reports. signsWithEnergy searches amplitudes one float at a time for a packet whose
 * energy meets a predicate. The byte helpers save a detector's training file and read or overwrite
 * little-endian fields in its bytes through at(), so an offset past the end throws
 * std::out_of_range.
 */
#pragma once
// Shared steps of the detector tests: training runs, buffers of a chosen energy, file bytes.

#include "detection/NoiseDetector.h"
#include "detection/SpectralFeatures.h"
#include "tests/support/FileBytes.h"
#include "tests/detection/Signals.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ravelt::detection::testing_support {

using Buffer = std::vector<float>;

inline std::vector<Buffer> copies(const Buffer& buffer, std::size_t count) { return std::vector<Buffer>(count, buffer); }

inline bool train(INoiseDetector& detector, const std::vector<Buffer>& buffers) {
    detector.startTraining();
    for (const Buffer& buffer : buffers) detector.addTrainingSample(buffer.data(), buffer.size());
    return detector.finishTraining();
}

// A packet of samples of +a or -a, with the smallest a near startAmplitude whose packet energy
// satisfies the predicate (stepping one float at a time, upwards).
inline Buffer signsWithEnergy(float startAmplitude, const std::function<bool(float)>& wanted, unsigned seed = 1) {
    // Starts a little below startAmplitude (×0.9999, then one float lower), so an amplitude equal
    // to or slightly under the start is still reached by the upward steps.
    float amplitude = std::nextafter(startAmplitude * 0.9999f, 0.0f);
    // The search is bounded at 100000 steps; on exhaustion it records a non-fatal failure and
    // returns an empty buffer.
    for (int step = 0; step < 100000; ++step) {
        Buffer buffer = signals::randomSigns(signals::kPacket, amplitude, seed);
        if (wanted(meanSquareEnergy(buffer.data(), buffer.size()))) return buffer;
        amplitude = std::nextafter(amplitude, 1.0f);
    }
    ADD_FAILURE() << "no amplitude near " << startAmplitude << " gives the wanted energy";
    return {};
}

inline std::string savedBytes(INoiseDetector& detector, const std::filesystem::path& path) {
    EXPECT_TRUE(detector.saveTrainingData(path));
    return tests::readFile(path);
}

inline std::uint32_t u32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Least significant byte first; going through unsigned char keeps bytes of 0x80 and above
        // from sign-extending into the higher bits.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(offset + i))) << (8 * i);
    }
    return value;
}

inline float floatAt(const std::string& bytes, std::size_t offset) {
    return std::bit_cast<float>(u32At(bytes, offset));
}

inline std::int64_t i64At(const std::string& bytes, std::size_t offset) {
    const std::uint64_t low = u32At(bytes, offset);
    // The high 32 bits sit four bytes after the low ones; the combined value is reinterpreted as
    // signed.
    const std::uint64_t high = u32At(bytes, offset + 4);
    return static_cast<std::int64_t>(low | (high << 32));
}

inline void putU32At(std::string& bytes, std::size_t offset, std::uint32_t value) {
    // Writes least significant byte first, the same order u32At reads.
    for (std::size_t i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

}  // namespace ravelt::detection::testing_support
