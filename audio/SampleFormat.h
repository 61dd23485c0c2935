#pragma once
// Which encoding a device's mix format delivers, decided without Windows from
// the fields of its wave-format description.

#include <array>
#include <cstdint>

namespace ravelt::audio {

enum class SampleFormat : std::int32_t { Unsupported = 0, Float32 = 1, Int16 = 2, Int24 = 3, Int32 = 4 };

// A 16-byte format identifier in memory order (a GUID as Windows lays it out).
using SubFormatId = std::array<std::uint8_t, 16>;

inline constexpr std::uint16_t kWaveFormatPcm = 0x0001;
inline constexpr std::uint16_t kWaveFormatIeeeFloat = 0x0003;
inline constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;

// {00000001-0000-0010-8000-00aa00389b71} and {00000003-0000-0010-8000-00aa00389b71}.
inline constexpr SubFormatId kSubFormatPcm = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
inline constexpr SubFormatId kSubFormatIeeeFloat = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The fields of a WAVEFORMATEX, and of WAVEFORMATEXTENSIBLE where the format is extensible.
struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t validBitsPerSample = 0;  // extensible only
    SubFormatId subFormat{};               // extensible only
};

// How the samples of one packet lie in memory.
struct SampleLayout {
    SampleFormat format = SampleFormat::Unsupported;
    std::uint16_t channels = 0;    // interleaved channels per frame
    std::uint16_t blockAlign = 0;  // bytes per frame
};

// Bytes from one sample to the next (the container width), or 0 when a frame of
// this layout cannot hold its channels' samples and so must not be read.
std::uint16_t sampleStride(const SampleLayout& layout);

// Float formats by tag or sub-format; PCM by its width (the valid bits when
// extensible); anything else, or a format whose frames are too small for its
// samples, is Unsupported.
SampleFormat classifySampleFormat(const WaveFormat& format);

}  // namespace ravelt::audio
