/*
 * Tests classifySampleFormat on WaveFormat descriptions built by small helpers. plain sets the
 * tag, channels, 48 kHz, bits, and a block align of channels × bits / 8. extensible adds valid
 * bits and a sub-format under the extensible tag, and withBlockAlign and withTag override one
 * field. The cases show that plain tags are judged by width and extensible PCM by valid bits. They
 * also show that sub-formats count only under the extensible tag, and that frames too small for
 * their samples are rejected.
 */
#include "audio/SampleFormat.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

namespace ravelt::audio {
namespace {

WaveFormat plain(std::uint16_t tag, std::uint16_t bits, std::uint16_t channels = 2) {
    WaveFormat format;
    format.formatTag = tag;
    format.channels = channels;
    format.samplesPerSec = 48000;
    format.bitsPerSample = bits;
    // For example, 2 channels of 24 bits give 6. Twenty bits would give 40 / 8 = 5, which is why
    // Pcm20 sets 6 explicitly.
    format.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    return format;
}

WaveFormat extensible(const SubFormatId& subFormat, std::uint16_t container, std::uint16_t valid,
                      std::uint16_t channels = 2) {
    WaveFormat format = plain(kWaveFormatExtensible, container, channels);
    format.validBitsPerSample = valid;
    format.subFormat = subFormat;
    return format;
}

WaveFormat withBlockAlign(WaveFormat format, std::uint16_t blockAlign) {
    format.blockAlign = blockAlign;
    return format;
}

WaveFormat withTag(WaveFormat format, std::uint16_t tag) {
    format.formatTag = tag;
    return format;
}

SubFormatId almostPcm() {
    SubFormatId id = kSubFormatPcm;
    // Flipping one bit of the last byte gives an id that differs from PCM by a single bit.
    id[15] ^= 0x01;
    return id;
}

struct ClassifyCase {
    const char* name;
    WaveFormat format;
    SampleFormat expected;
};

class ClassifySampleFormat : public testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifySampleFormat, FollowsTheFormatTable) {
    EXPECT_EQ(classifySampleFormat(GetParam().format), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifySampleFormat,
    testing::Values(
        ClassifyCase{"FloatTag32", plain(kWaveFormatIeeeFloat, 32), SampleFormat::Float32},
        ClassifyCase{"FloatTagAnyWiderWidth", plain(kWaveFormatIeeeFloat, 64), SampleFormat::Float32},
        ClassifyCase{"Pcm8", plain(kWaveFormatPcm, 8), SampleFormat::Unsupported},
        ClassifyCase{"Pcm16", plain(kWaveFormatPcm, 16), SampleFormat::Int16},
        ClassifyCase{"Pcm24", plain(kWaveFormatPcm, 24), SampleFormat::Int24},
        ClassifyCase{"Pcm32", plain(kWaveFormatPcm, 32), SampleFormat::Int32},
        ClassifyCase{"Pcm20", withBlockAlign(plain(kWaveFormatPcm, 20), 6), SampleFormat::Unsupported},
        ClassifyCase{"ExtensibleFloat", extensible(kSubFormatIeeeFloat, 32, 32), SampleFormat::Float32},
        ClassifyCase{"ExtensibleFloatIgnoresValidBits", extensible(kSubFormatIeeeFloat, 32, 0), SampleFormat::Float32},
        ClassifyCase{"ExtensiblePcm16", extensible(kSubFormatPcm, 16, 16), SampleFormat::Int16},
        ClassifyCase{"ExtensiblePcm24", extensible(kSubFormatPcm, 24, 24), SampleFormat::Int24},
        ClassifyCase{"ExtensiblePcm32", extensible(kSubFormatPcm, 32, 32), SampleFormat::Int32},
        ClassifyCase{"ExtensiblePcm24ValidIn32", extensible(kSubFormatPcm, 32, 24), SampleFormat::Int24},
        ClassifyCase{"ExtensiblePcm20ValidIn24", extensible(kSubFormatPcm, 24, 20), SampleFormat::Unsupported},
        ClassifyCase{"ExtensiblePcmLooksAtValidBitsOnly", extensible(kSubFormatPcm, 16, 0), SampleFormat::Unsupported},
        ClassifyCase{"ExtensibleOtherSubFormat", extensible(almostPcm(), 16, 16), SampleFormat::Unsupported},
        ClassifyCase{"OtherTag", plain(0x0002, 16), SampleFormat::Unsupported},
        ClassifyCase{"PlainTagIgnoresSubFormat", withTag(extensible(kSubFormatIeeeFloat, 16, 16), kWaveFormatPcm),
                     SampleFormat::Int16},
        // Frames too small for their samples would be read past the packet's end.
        ClassifyCase{"NoChannels", plain(kWaveFormatPcm, 16, 0), SampleFormat::Unsupported},
        ClassifyCase{"ValidBitsWiderThanContainer", extensible(kSubFormatPcm, 16, 24), SampleFormat::Unsupported},
        ClassifyCase{"FloatInTwoByteFrames", plain(kWaveFormatIeeeFloat, 16), SampleFormat::Unsupported}),
    tests::CaseName());

}  // namespace
}  // namespace ravelt::audio
