// Cost, on the capture thread, of one 10 ms packet at 48 kHz: its down-mix to
// mono in each encoding, and keeping it in the full one-second buffer.

#include "audio/MonoDownmix.h"
#include "audio/RecentSamples.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace ravelt::audio;

// 480 frames at 48000 Hz is 10 ms.
constexpr std::size_t kFrames = 480;

void downmix(benchmark::State& state, SampleLayout layout) {
    std::vector<std::uint8_t> packet(kFrames * layout.blockAlign);
    // Multiplying by 37 and keeping the low byte varies every byte, so the integer samples are not
    // all zero.
    for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<std::uint8_t>(i * 37);
    for (auto _ : state) {
        std::vector<float> mono = downmixToMono(layout, packet.data(), kFrames, false);
        // Keeps the result observable so the compiler cannot optimize the down-mix away.
        benchmark::DoNotOptimize(mono.data());
    }
    // Items are frames, so the report reads as frames per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

BENCHMARK_CAPTURE(downmix, float32_stereo, SampleLayout{SampleFormat::Float32, 2, 8});
BENCHMARK_CAPTURE(downmix, int16_stereo, SampleLayout{SampleFormat::Int16, 2, 4});
BENCHMARK_CAPTURE(downmix, int24_stereo, SampleLayout{SampleFormat::Int24, 2, 6});
BENCHMARK_CAPTURE(downmix, int24_in_32_stereo, SampleLayout{SampleFormat::Int24, 2, 8});
BENCHMARK_CAPTURE(downmix, float32_8_channels, SampleLayout{SampleFormat::Float32, 8, 32});

void appendToAFullSecond(benchmark::State& state) {
    RecentSamples recent;
    const std::vector<float> packet(kFrames, 0.25f);
    // 100 packets of 480 fill the 48000-sample limit before timing starts, so each timed append
    // also drops the 480 oldest samples.
    for (int i = 0; i < 100; ++i) recent.append(packet, 48000);
    for (auto _ : state) recent.append(packet, 48000);
}

BENCHMARK(appendToAFullSecond);

}  // namespace

BENCHMARK_MAIN();
