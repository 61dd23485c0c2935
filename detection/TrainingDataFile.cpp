/*
 * Serialises a StoredModel as a fixed 56-byte header followed by the profile as 4-byte
 * little-endian floats, and reads such a file back. Every multi-byte value passes byte by byte
 * through putU32 and getU32, so the layout does not depend on host byte order or struct padding;
 * TrainingDataHeader is only an in-memory staging type. Writing goes through a temporary file that
 * then replaces the target. Reading checks magic, version and profile size before it reads the
 * profile, then refuses any threshold or profile outside the ranges training produces.
 */
#include "detection/TrainingDataFile.h"

#include "common/Log.h"
#include "common/PathText.h"
#include "detection/TrainedModelRanges.h"

#include <array>
#include <bit>
#include <cstddef>
#include <fstream>
#include <string>
#include <utility>

namespace ravelt::detection {

namespace {

namespace fs = std::filesystem;
using common::LogLevel;
using common::logConcat;
using common::pathText;

// The byte offsets are: magic 0, version 4, sample rate 8, FFT size 12, profile size 16, the three
// thresholds 20, 24 and 28, trainedAt 32 to 39, and reserved 40 to 55, since 40 + 16 = 56.
constexpr std::size_t kTrainingDataHeaderSize = 56;
constexpr std::uint32_t kTrainingDataVersion = 1;
// This bounds the profile size read from a header, so a corrupt size cannot request more than
// 400000 profile bytes.
constexpr std::uint32_t kMaxProfileSize = 100000;
constexpr std::array<char, 4> kMagic{'R', 'V', 'L', 'T'};

struct TrainingDataHeader {
    std::array<char, 4> magic = kMagic;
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

void putU32(std::uint8_t* at, std::uint32_t value) {
    // Bytes are stored least significant first, so 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

// The float's bit pattern is stored unchanged, so NaN and infinities survive the round trip and
// are caught only by the range checks on reading.
void putFloat(std::uint8_t* at, float value) { putU32(at, std::bit_cast<std::uint32_t>(value)); }
float getFloat(const std::uint8_t* at) { return std::bit_cast<float>(getU32(at)); }

void putI64(std::uint8_t* at, std::int64_t value) {
    // The signed count is stored as its two's-complement bits, low word first, so times before the
    // epoch also survive the round trip.
    const auto bits = static_cast<std::uint64_t>(value);
    putU32(at, static_cast<std::uint32_t>(bits));
    putU32(at + 4, static_cast<std::uint32_t>(bits >> 32));
}

std::int64_t getI64(const std::uint8_t* at) {
    const std::uint64_t bits = getU32(at) | (static_cast<std::uint64_t>(getU32(at + 4)) << 32);
    return static_cast<std::int64_t>(bits);
}

std::vector<std::uint8_t> encodeProfile(const std::vector<float>& profile) {
    // The profile takes four bytes per bin, in bin order, with no length prefix; the count lives
    // in the header's profileSize.
    std::vector<std::uint8_t> bytes(profile.size() * 4);
    for (std::size_t i = 0; i < profile.size(); ++i) putFloat(bytes.data() + 4 * i, profile[i]);
    return bytes;
}

std::vector<float> decodeProfile(const std::vector<std::uint8_t>& bytes) {
    // Trailing bytes short of a full float are ignored; the reader always passes profileSize times
    // 4 bytes.
    std::vector<float> profile(bytes.size() / 4);
    for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = getFloat(bytes.data() + 4 * i);
    return profile;
}

TrainingDataHeader headerFor(const StoredModel& model) {
    TrainingDataHeader header;
    header.sampleRate = model.sampleRate;
    header.fftSize = model.fftSize;
    header.profileSize = static_cast<std::uint32_t>(model.profile.size());
    header.energyThreshold = model.energyThreshold;
    header.correlationThreshold = model.correlationThreshold;
    header.flatnessThreshold = model.flatnessThreshold;
    // trainedAt is stored as the signed 64-bit count of whole seconds since the sys_clock epoch.
    header.trainedAt = model.trainedAt.time_since_epoch().count();
    return header;
}

// Reads up to size bytes into the zero-filled buffer; true when all of them were there.
bool readBytes(std::ifstream& in, std::uint8_t* bytes, std::size_t size) {
    in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size));
    // gcount reports how many bytes the last read delivered, so a truncated file yields false
    // while the rest of the buffer keeps its zeros.
    return static_cast<std::size_t>(in.gcount()) == size;
}

std::array<std::uint8_t, kTrainingDataHeaderSize> encodeHeader(const TrainingDataHeader& header) {
    // The buffer is value-initialised, so any byte not written below is 0.
    std::array<std::uint8_t, kTrainingDataHeaderSize> bytes{};
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(header.magic[i]);
    putU32(&bytes[4], header.version);
    putU32(&bytes[8], header.sampleRate);
    putU32(&bytes[12], header.fftSize);
    putU32(&bytes[16], header.profileSize);
    putFloat(&bytes[20], header.energyThreshold);
    putFloat(&bytes[24], header.correlationThreshold);
    putFloat(&bytes[28], header.flatnessThreshold);
    putI64(&bytes[32], header.trainedAt);
    for (std::size_t i = 0; i < header.reserved.size(); ++i) bytes[40 + i] = header.reserved[i];
    return bytes;
}

TrainingDataHeader decodeHeader(const std::array<std::uint8_t, kTrainingDataHeaderSize>& bytes) {
    TrainingDataHeader header;
    for (std::size_t i = 0; i < 4; ++i) header.magic[i] = static_cast<char>(bytes[i]);
    header.version = getU32(&bytes[4]);
    header.sampleRate = getU32(&bytes[8]);
    header.fftSize = getU32(&bytes[12]);
    header.profileSize = getU32(&bytes[16]);
    header.energyThreshold = getFloat(&bytes[20]);
    header.correlationThreshold = getFloat(&bytes[24]);
    header.flatnessThreshold = getFloat(&bytes[28]);
    header.trainedAt = getI64(&bytes[32]);
    for (std::size_t i = 0; i < header.reserved.size(); ++i) header.reserved[i] = bytes[40 + i];
    return header;
}

// Every comparison with NaN is false, so a NaN value fails the range and is refused.
bool within(float value, float lowest, float highest) { return value >= lowest && value <= highest; }

// Values no training run makes (NaN and infinity among them): such a model would never detect anything.
bool holdsOnlyTrainableValues(const TrainingDataHeader& header, const std::vector<float>& profile) {
    return within(header.energyThreshold, kMinEnergyThreshold, kMaxEnergyThreshold) &&
           within(header.correlationThreshold, kMinCorrelationThreshold, kMaxCorrelationThreshold) &&
           within(header.flatnessThreshold, kMinFlatnessThreshold, kMaxFlatnessThreshold) &&
           isTrainableProfile(profile);
}

}  // namespace

bool writeTrainingDataFile(const fs::path& path, const StoredModel& model, common::IFileReplaceCalls& calls,
                           common::IFileFlushCalls& flush) {
    // Header and profile are joined into one string, which is handed to writeTemporaryFile in one
    // call.
    const auto header = encodeHeader(headerFor(model));
    const auto profile = encodeProfile(model.profile);
    std::string bytes(header.begin(), header.end());
    bytes.append(profile.begin(), profile.end());
    const fs::path temporary = common::temporaryPathFor(path, ".tmp");
    const common::TemporaryFileOutcome written = common::writeTemporaryFile(temporary, bytes, flush);
    // A failure to open gets its own message; any other failed step of the temporary write, or a
    // failed replace, shares the message below.
    if (written.failedStep == common::TemporaryFileStep::Open) {
        logConcat(LogLevel::Error, "Failed to open file for writing: ", pathText(path));
        return false;
    }
    if (!written.succeeded() ||
        !common::replaceWithTemporary(temporary, path, calls).succeeded) {
        logConcat(LogLevel::Error, "Failed to write training data to: ", pathText(path));
        return false;
    }
    logConcat(LogLevel::Info, "Saved training data to: ", pathText(path));
    return true;
}

std::optional<StoredModel> readTrainingDataFile(const fs::path& path) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        logConcat(LogLevel::Error, "Failed to open file for reading: ", pathText(path));
        return std::nullopt;
    }
    std::array<std::uint8_t, kTrainingDataHeaderSize> headerBytes{};
    // A short header is not refused yet: the zero-filled bytes still decode, so a wrong magic or
    // version is reported first, and the truncation is caught at the profile read.
    const bool headerComplete = readBytes(in, headerBytes.data(), headerBytes.size());
    const TrainingDataHeader header = decodeHeader(headerBytes);
    if (header.magic != kMagic) {
        logConcat(LogLevel::Error, "Invalid training data file format (bad magic)");
        return std::nullopt;
    }
    if (header.version != kTrainingDataVersion) {
        logConcat(LogLevel::Error, "Unsupported training data version: ", header.version);
        return std::nullopt;
    }
    // A profile with zero bins, or with more than kMaxProfileSize bins, is refused before any
    // allocation sized by the header.
    if (header.profileSize == 0 || header.profileSize > kMaxProfileSize) {
        logConcat(LogLevel::Error, "Invalid profile size: ", header.profileSize);
        return std::nullopt;
    }
    std::vector<std::uint8_t> profileBytes(static_cast<std::size_t>(header.profileSize) * 4, 0);
    // headerComplete short-circuits the read, so a truncated header fails here without reading
    // further.
    const bool profileComplete = headerComplete && readBytes(in, profileBytes.data(), profileBytes.size());
    if (!profileComplete) {
        logConcat(LogLevel::Error, "Failed to read training data from: ", pathText(path));
        return std::nullopt;
    }
    std::vector<float> profile = decodeProfile(profileBytes);
    // Only the three thresholds and the profile are range-checked; for example, an energy
    // threshold of 0 is below kMinEnergyThreshold, so the file is refused.
    if (!holdsOnlyTrainableValues(header, profile)) {
        logConcat(LogLevel::Error, "Invalid values in training data file: ", pathText(path));
        return std::nullopt;
    }
    StoredModel model;
    model.sampleRate = header.sampleRate;
    model.fftSize = header.fftSize;
    model.energyThreshold = header.energyThreshold;
    model.correlationThreshold = header.correlationThreshold;
    model.flatnessThreshold = header.flatnessThreshold;
    // The stored signed count is turned back into a seconds-precision sys_clock time point.
    model.trainedAt = std::chrono::sys_seconds(std::chrono::seconds(header.trainedAt));
    model.profile = std::move(profile);
    logConcat(LogLevel::Info, "Loaded training data from: ", pathText(path));
    logConcat(LogLevel::Info, "  Sample rate: ", model.sampleRate, " Hz");
    logConcat(LogLevel::Info, "  Profile size: ", model.profile.size(), " bins");
    logConcat(LogLevel::Info, "  Energy threshold: ", model.energyThreshold);
    logConcat(LogLevel::Info, "  Correlation threshold: ", model.correlationThreshold);
    return model;
}

}  // namespace ravelt::detection
