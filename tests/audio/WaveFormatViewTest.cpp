/*
 * Tests describeWaveFormat, which reads a WAVEFORMATEX laid out as bytes by the Core Audio fakes
 * into a WaveFormat. It also checks that the library's sub-format ids match the system's GUIDs
 * byte for byte. viewOf reinterprets a byte vector as the header at its start.
 */
#include "audio/WaveFormatView.h"

#include "tests/audio/FakeCoreAudio.h"

#include <gtest/gtest.h>

#include <ksmedia.h>

#include <cstring>

namespace ravelt::audio {
namespace {

SubFormatId idOf(const GUID& guid) {
    SubFormatId id;
    // The GUID's memory is copied as it is, so the comparison is byte by byte.
    std::memcpy(id.data(), &guid, sizeof guid);
    return id;
}

const WAVEFORMATEX& viewOf(const std::vector<std::uint8_t>& bytes) {
    return *reinterpret_cast<const WAVEFORMATEX*>(bytes.data());
}

TEST(WaveFormatView, OurSubFormatIdsAreTheSystemsOwn) {
    EXPECT_EQ(kSubFormatPcm, idOf(KSDATAFORMAT_SUBTYPE_PCM));
    EXPECT_EQ(kSubFormatIeeeFloat, idOf(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT));
}

TEST(WaveFormatView, ReadsTheExtensibleFields) {
    // The expectations below show this builds stereo, 32-bit containers with 24 valid bits, at
    // 44100 Hz.
    const auto bytes = fakes::extensibleMix(KSDATAFORMAT_SUBTYPE_PCM, 2, 32, 24, 44100);
    const WaveFormat format = describeWaveFormat(viewOf(bytes));
    EXPECT_EQ(format.formatTag, kWaveFormatExtensible);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samplesPerSec, 44100u);
    EXPECT_EQ(format.blockAlign, 8);
    EXPECT_EQ(format.bitsPerSample, 32);
    EXPECT_EQ(format.validBitsPerSample, 24);
    EXPECT_EQ(format.subFormat, kSubFormatPcm);
    EXPECT_EQ(classifySampleFormat(format), SampleFormat::Int24);
}

TEST(WaveFormatView, AnExtensibleTagWithoutItsExtensionReadsNoFurther) {
    auto bytes = fakes::extensibleMix(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 2, 32, 32);
    auto* format = reinterpret_cast<WAVEFORMATEX*>(bytes.data());
    // A cbSize of 21 is one byte short of the 22-byte extension an extensible format needs. Valid
    // bits and sub-format are then left at zero, and classification gives Unsupported.
    format->cbSize = 21;
    const WaveFormat description = describeWaveFormat(*format);
    EXPECT_EQ(description.validBitsPerSample, 0);
    EXPECT_EQ(description.subFormat, SubFormatId{});
    EXPECT_EQ(classifySampleFormat(description), SampleFormat::Unsupported);
}

TEST(WaveFormatView, APlainFormatHasNoExtensibleFields) {
    const auto bytes = fakes::plainMix(WAVE_FORMAT_PCM, 1, 16);
    const WaveFormat format = describeWaveFormat(viewOf(bytes));
    EXPECT_EQ(format.formatTag, kWaveFormatPcm);
    // Mono 16-bit gives a 2-byte block align, and a plain format leaves validBitsPerSample at 0.
    EXPECT_EQ(format.blockAlign, 2);
    EXPECT_EQ(format.validBitsPerSample, 0);
    EXPECT_EQ(classifySampleFormat(format), SampleFormat::Int16);
}

}  // namespace
}  // namespace ravelt::audio
