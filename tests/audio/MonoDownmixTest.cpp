/*
 * Checks downmixToMono, which turns one packet of interleaved frames into one float per frame,
 * against exact expected values. Each DownmixCase gives a SampleLayout, the packet bytes (built
 * with bytesOf, or written out for 24-bit samples), a silent flag and the expected mono samples.
 * The parameterized test takes the frame count from the expected list. The cases cover channel
 * averaging, the integer scales (so the most negative value maps to -1), stepping by frame size,
 * and the zeros given for silent, unsupported or undersized frames.
 */
#include "audio/MonoDownmix.h"

#include "tests/audio/SampleBytes.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <limits>

namespace ravelt::audio {
namespace {

using Bytes = std::vector<std::uint8_t>;
using tests::bytesOf;

// 2^23 is the scale of a signed 24-bit sample, so full-scale negative gives -1 and one step gives
// 1/kTwoPow23.
constexpr float kTwoPow23 = 8388608.0f;

struct DownmixCase {
    const char* name;
    SampleLayout layout;
    Bytes data;
    bool silent;
    std::vector<float> expected;
};

class DownmixToMono : public testing::TestWithParam<DownmixCase> {};

TEST_P(DownmixToMono, AveragesEachFrameExactly) {
    const DownmixCase& c = GetParam();
    // The frame count comes from the expected list, so each case's bytes must cover that many
    // frames of its layout.
    const std::size_t frames = c.expected.size();
    const std::vector<float> mono = downmixToMono(c.layout, c.data.data(), frames, c.silent);
    ASSERT_EQ(mono.size(), frames);
    // This is exact equality, not a tolerance, so every expectation must be produced bit for bit.
    for (std::size_t i = 0; i < frames; ++i) EXPECT_EQ(mono[i], c.expected[i]) << "frame " << i;
}

constexpr SampleLayout kFloatStereo{SampleFormat::Float32, 2, 8};
constexpr SampleLayout kFloatThree{SampleFormat::Float32, 3, 12};
constexpr SampleLayout kInt16Mono{SampleFormat::Int16, 1, 2};
constexpr SampleLayout kInt16Stereo{SampleFormat::Int16, 2, 4};
constexpr SampleLayout kInt24Mono{SampleFormat::Int24, 1, 3};
constexpr SampleLayout kInt24Stereo{SampleFormat::Int24, 2, 6};
// This holds the same samples as kInt24Stereo, but each frame is 8 bytes, so samples must be
// located by frame size rather than by packing three bytes each.
constexpr SampleLayout kInt24In32Stereo{SampleFormat::Int24, 2, 8};
constexpr SampleLayout kInt32Mono{SampleFormat::Int32, 1, 4};

// Worked example: Int16StepsFrameByFrame averages 16384/32768 and 0 to 0.25, then 0 and
// -16384/32768 to -0.25. Int32Extremes maps 1 << 30 to 2^30 / 2^31 = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownmixToMono,
    testing::Values(
        DownmixCase{"FloatStereoOpposites", kFloatStereo, bytesOf<float>({0.5f, -0.5f}), false, {0.0f}},
        DownmixCase{"FloatStereoEqual", kFloatStereo, bytesOf<float>({0.25f, 0.25f}), false, {0.25f}},
        // 1e8 + 1 rounds back to 1e8 in float: only adding in channel order gives 0 rather than 1/3.
        DownmixCase{"FloatAddsInChannelOrder", kFloatThree, bytesOf<float>({1e8f, 1.0f, -1e8f}), false, {0.0f}},
        DownmixCase{"Int16Extremes", kInt16Mono, bytesOf<std::int16_t>({-32768, 32767, 1}), false,
                    {-1.0f, 32767.0f / 32768.0f, 1.0f / 32768.0f}},
        DownmixCase{"Int16StepsFrameByFrame", kInt16Stereo, bytesOf<std::int16_t>({16384, 0, 0, -16384}), false,
                    {0.25f, -0.25f}},
        DownmixCase{"Int24Extremes", kInt24Mono, Bytes{0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00}, false,
                    {-1.0f, (kTwoPow23 - 1.0f) / kTwoPow23, 1.0f / kTwoPow23}},
        DownmixCase{"Int24StepsThreeBytes", kInt24Stereo,
                    Bytes{0x00, 0x00, 0x80, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00}, false,
                    {-1.0f, 0.5f}},
        DownmixCase{"Int24InFourByteContainers", kInt24In32Stereo,
                    Bytes{0x00, 0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40},
                    false, {(-1.0f + (kTwoPow23 - 1.0f) / kTwoPow23) / 2.0f, 0.5f}},
        DownmixCase{"Int32Extremes", kInt32Mono,
                    bytesOf<std::int32_t>({std::numeric_limits<std::int32_t>::min(), 1 << 30}), false, {-1.0f, 0.5f}},
        DownmixCase{"SilentPacketIsZeros", kFloatStereo, bytesOf<float>({0.5f, 0.5f, 0.25f, 0.25f}), true,
                    {0.0f, 0.0f}},
        DownmixCase{"UnsupportedIsZeros", SampleLayout{SampleFormat::Unsupported, 2, 4},
                    bytesOf<std::int16_t>({100, 100}), false, {0.0f}},
        DownmixCase{"FramesTooSmallAreNotRead", SampleLayout{SampleFormat::Int24, 2, 4},
                    bytesOf<std::int16_t>({100, 100}), false, {0.0f}}),
    tests::CaseName());

// A null pointer with zero frames must give an empty result, so nothing may be read when there are
// no frames.
TEST(DownmixToMono, EmptyPacketGivesNoSamples) {
    EXPECT_TRUE(downmixToMono(kFloatStereo, nullptr, 0, false).empty());
}

}  // namespace
}  // namespace ravelt::audio
