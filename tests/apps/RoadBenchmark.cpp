// Cost of the whole road of one 10 ms buffer (level, analysis, indicator, state
// machine, the odd tap) against the detector's analysis alone, and the heap
// allocations each makes per buffer.

#include "apps/RaveltApp.h"
#include "detection/NoiseDetector.h"
#include "tests/apps/AppRig.h"
#include "tests/detection/Signals.h"
#include "tests/support/BenchmarkTimes.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> allocations{0};
// Per buffer, in the last run of each benchmark.
double analyzeAllocations = 0.0;
double roadAllocations = 0.0;

}  // namespace

// Every allocation of the program is counted; the benchmarks read the count around their loops.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
// The compiler sees free() meet new once these are inlined; they are the matching pair here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

using namespace ravelt;
using detection::signals::kPacket;
using detection::signals::kSampleRate;

constexpr std::size_t kFftSize = 2048;
constexpr auto kPacketTime = std::chrono::milliseconds(10);

// The training run the screen makes: 150 buffers, the hand arriving after 300 ms.
const std::vector<float>& trainingCover() {
    static const std::vector<float> samples = detection::signals::coverSound(150 * kPacket, 30 * kPacket, 0.3f, 11);
    return samples;
}

// Three seconds of room, another hand and its rumble: quiet buffers, detections and taps.
const std::vector<float>& liveCover() {
    static const std::vector<float> samples = detection::signals::coverSound(3 * kSampleRate, kSampleRate, 0.3f, 99);
    return samples;
}

// Runs `perBuffer` over the live cover again and again, one packet per iteration.
template <typename PerBuffer>
void loopOverLiveCover(benchmark::State& state, tests::ManualClock& clock, double& allocationsPerBuffer,
                       PerBuffer perBuffer) {
    const std::vector<float>& live = liveCover();
    std::size_t at = 0;
    const long long before = allocations.load();
    for (auto _ : state) {
        perBuffer(&live[at], kPacket);
        clock.advance(kPacketTime);
        at = at + 2 * kPacket > live.size() ? 0 : at + kPacket;
    }
    allocationsPerBuffer = static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
    state.counters["allocs/buffer"] = allocationsPerBuffer;
}

void detectorAnalyze(benchmark::State& state) {
    tests::ManualClock clock;
    auto detector = detection::createNoiseDetector(kSampleRate, kFftSize, clock);
    detector->startTraining();
    for (std::size_t at = 0; at < trainingCover().size(); at += kPacket) {
        detector->addTrainingSample(&trainingCover()[at], kPacket);
    }
    if (!detector->finishTraining()) {
        state.SkipWithError("training failed");
        return;
    }
    loopOverLiveCover(state, clock, analyzeAllocations, [&](const float* samples, std::size_t count) {
        benchmark::DoNotOptimize(detector->analyze(samples, count));
    });
}
BENCHMARK(detectorAnalyze);

void appOnAudioData(benchmark::State& state) {
    tests::AppRig rig;
    rig.oneMicrophone();
    rig.driver->connected = true;
    apps::AppComponents components = rig.components();
    components.createNoiseDetector = [&rig](std::uint32_t sampleRate, std::size_t fftSize) {
        return detection::createNoiseDetector(sampleRate, fftSize, rig.clock);
    };
    apps::RaveltApp app;
    if (!app.initialize(std::move(components)) || !app.detector) {
        state.SkipWithError("no detector");
        return;
    }
    // Trained as the screen trains: the flag set while the buffers flow.
    app.detector->startTraining();
    app.training = true;
    for (std::size_t at = 0; at < trainingCover().size(); at += kPacket) {
        app.onAudioData(&trainingCover()[at], kPacket);
        rig.clock.advance(kPacketTime);
    }
    app.training = false;
    if (!app.detector->finishTraining()) {
        state.SkipWithError("training failed");
        return;
    }
    const int tapsBefore = rig.driver->taps;
    loopOverLiveCover(state, rig.clock, roadAllocations,
                      [&](const float* samples, std::size_t count) { app.onAudioData(samples, count); });
    state.counters["taps"] = rig.driver->taps - tapsBefore;
    app.shutdown();
}
BENCHMARK(appOnAudioData);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tests::BenchmarkTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::optional<double> analyze = reporter.time("detectorAnalyze");
    const std::optional<double> road = reporter.time("appOnAudioData");
    if (analyze && road) {
        std::printf("onAudioData / analyze per %zu-sample buffer: %.3f (target at most 1.10)\n", kPacket,
                    *road / *analyze);
    }
    std::printf("allocations per buffer: onAudioData %.3f, analyze alone %.3f, the road's own %.3f (target 0)\n",
                roadAllocations, analyzeAllocations, roadAllocations - analyzeAllocations);
    return 0;
}
