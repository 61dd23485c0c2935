/*
 * Decodes each sample with a reader chosen by format and stride, then averages each frame's
 * channels. Floats are read as they lie. Integers are shifted up into a signed 32-bit value so
 * that one scale serves every width. mixFrames walks the frames and adds each channel's sample at
 * its stride offset.
 */
#include "audio/MonoDownmix.h"

#include <bit>
#include <cstring>

namespace ravelt::audio {
namespace {

constexpr float kLeftJustifiedScale = 1.0f / 2147483648.0f;  // 2^-31

float readFloat(const std::uint8_t* sample) {
    float value;
    std::memcpy(&value, sample, sizeof value);
    return value;
}

// A little-endian integer of Width bytes moved to the top of a 32-bit integer:
// every width then shares the one 2^-31 scale, and its sign bit lands on bit 31.
template <unsigned Width>
float readInteger(const std::uint8_t* sample) {
    static_assert(Width >= 2 && Width <= 4);
    std::uint32_t bits = 0;
    for (unsigned j = 0; j < Width; ++j) {
        // Example for Width 3: bytes 00 00 80 (the most negative 24-bit value) land at bits 8 to
        // 31, giving 0x80000000, which is -2147483648 and scales to -1.0.
        bits |= static_cast<std::uint32_t>(sample[j]) << (8 * (4 - Width + j));
    }
    return static_cast<float>(std::bit_cast<std::int32_t>(bits)) * kLeftJustifiedScale;
}

template <typename Read>
void mixFrames(const std::uint8_t* data, std::size_t frameCount, std::uint16_t channels, std::uint16_t stride,
               float* out, Read read) {
    // channels is at least 1 here: a layout with no channels has stride 0, and downmixToMono
    // returns before mixing.
    const float divisor = static_cast<float>(channels);
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * stride;
    for (std::size_t i = 0; i < frameCount; ++i) {
        const std::uint8_t* frame = data + i * frameBytes;
        float sum = read(frame);
        for (std::uint16_t c = 1; c < channels; ++c) sum += read(frame + c * stride);
        out[i] = sum / divisor;
    }
}

}  // namespace

std::vector<float> downmixToMono(const SampleLayout& layout, const std::uint8_t* data, std::size_t frameCount,
                                 bool silent) {
    std::vector<float> mono(frameCount, 0.0f);
    const std::uint16_t stride = sampleStride(layout);
    // In each of these cases the zero-filled vector goes back unchanged and data is never read.
    if (silent || stride == 0 || frameCount == 0) return mono;
    const std::uint16_t n = layout.channels;
    float* out = mono.data();
    if (layout.format == SampleFormat::Float32) {
        mixFrames(data, frameCount, n, stride, out, readFloat);
        return mono;
    }
    // The reader follows the stride, not the format. An Int24 format in 4-byte containers uses
    // readInteger<4> and reads all four bytes.
    switch (stride) {
        case 2: mixFrames(data, frameCount, n, stride, out, readInteger<2>); break;
        case 3: mixFrames(data, frameCount, n, stride, out, readInteger<3>); break;
        case 4: mixFrames(data, frameCount, n, stride, out, readInteger<4>); break;
        // Example: with an 8-byte stride, the reader starts 4 bytes into each sample.
        default:
            // Wider containers: their top four bytes.
            mixFrames(data, frameCount, n, stride, out,
                      [stride](const std::uint8_t* sample) { return readInteger<4>(sample + stride - 4); });
            break;
    }
    return mono;
}

}  // namespace ravelt::audio
