/*
 * Classifies a wave format in two steps. encodingOf names an encoding from the tag, the sub-format
 * and the width. sampleStride then checks that the frame size leaves room for each channel's
 * sample, and a format that fails this check is Unsupported.
 */
#include "audio/SampleFormat.h"

namespace ravelt::audio {
namespace {

std::uint16_t encodedWidth(SampleFormat format) {
    switch (format) {
        case SampleFormat::Float32: return 4;
        case SampleFormat::Int16: return 2;
        case SampleFormat::Int24: return 3;
        case SampleFormat::Int32: return 4;
        case SampleFormat::Unsupported: break;
    }
    return 0;
}

SampleFormat pcmOfWidth(std::uint16_t bits) {
    switch (bits) {
        case 16: return SampleFormat::Int16;
        case 24: return SampleFormat::Int24;
        case 32: return SampleFormat::Int32;
        default: return SampleFormat::Unsupported;
    }
}

SampleFormat encodingOf(const WaveFormat& format) {
    switch (format.formatTag) {
        case kWaveFormatIeeeFloat: return SampleFormat::Float32;
        // Plain PCM goes by bitsPerSample, so 8-bit and any width not listed are Unsupported.
        case kWaveFormatPcm: return pcmOfWidth(format.bitsPerSample);
        case kWaveFormatExtensible:
            if (format.subFormat == kSubFormatIeeeFloat) return SampleFormat::Float32;
            // Extensible PCM goes by its valid bits. For example, 24 valid bits in 4-byte
            // containers is Int24 with a stride of 4.
            if (format.subFormat == kSubFormatPcm) return pcmOfWidth(format.validBitsPerSample);
            return SampleFormat::Unsupported;
        default: return SampleFormat::Unsupported;
    }
}

}  // namespace

std::uint16_t sampleStride(const SampleLayout& layout) {
    const std::uint16_t width = encodedWidth(layout.format);
    if (width == 0 || layout.channels == 0) return 0;
    // Stereo Int16 with blockAlign 4 gives stride 2. Mono Int24 with blockAlign 2 gives 2, which
    // is below the width of 3, so the result is 0.
    const auto stride = static_cast<std::uint16_t>(layout.blockAlign / layout.channels);
    return stride >= width ? stride : 0;
}

SampleFormat classifySampleFormat(const WaveFormat& format) {
    const SampleFormat encoding = encodingOf(format);
    return sampleStride({encoding, format.channels, format.blockAlign}) != 0 ? encoding : SampleFormat::Unsupported;
}

}  // namespace ravelt::audio
