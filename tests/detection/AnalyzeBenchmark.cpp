// Cost of one detector analysis of a 10 ms buffer against the bare real transform it is built on.

#include "detection/NoiseDetector.h"
#include "tests/support/BenchmarkTimes.h"

#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// At 2048 points the real transform gives kFftSize / 2 + 1 = 1025 complex bins, and the detector
// is created with the same size, so both benchmarks time transforms of equal length.
constexpr std::size_t kFftSize = 2048;
// 480 samples at 48000 Hz is the 10 ms buffer the detector benchmark analyses.
constexpr std::size_t kBufferSize = 480;
constexpr std::uint32_t kSampleRate = 48000;

// Gaussian samples with the given spread, from a fixed-seed mt19937, so a seed names the same
// buffer on each run built with the same standard library.
std::vector<float> noise(std::size_t count, unsigned seed, float amplitude) {
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, amplitude);
    std::vector<float> samples(count);
    for (float& sample : samples) sample = gauss(random);
    return samples;
}

void bareKissFftr(benchmark::State& state) {
    // Forward configuration (0 selects the forward transform) allocated by the library itself
    // because no memory is passed in; it is released with std::free once the loop ends.
    kiss_fftr_cfg config = kiss_fftr_alloc(static_cast<int>(kFftSize), 0, nullptr, nullptr);
    const std::vector<float> frame = noise(kFftSize, 1, 0.2f);
    std::vector<kiss_fft_cpx> spectrum(kFftSize / 2 + 1);
    for (auto _ : state) {
        kiss_fftr(config, frame.data(), spectrum.data());
        // Without these two calls the spectrum is never read, and the optimiser could drop the
        // timed transform.
        benchmark::DoNotOptimize(spectrum.data());
        benchmark::ClobberMemory();
    }
    std::free(config);
}
BENCHMARK(bareKissFftr);

void detectorAnalyze(benchmark::State& state) {
    auto detector = ravelt::detection::createNoiseDetector(kSampleRate, kFftSize);
    detector->startTraining();
    for (unsigned i = 0; i < 20; ++i) {
        const std::vector<float> buffer = noise(kBufferSize, 100 + i, 0.2f);
        detector->addTrainingSample(buffer.data(), buffer.size());
    }
    // A failed training makes the benchmark report an error instead of a time for analyze.
    if (!detector->finishTraining()) {
        state.SkipWithError("training failed");
        return;
    }
    const std::vector<float> buffer = noise(kBufferSize, 7, 0.2f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector->analyze(buffer.data(), buffer.size()));
    }
}
BENCHMARK(detectorAnalyze);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ravelt::tests::BenchmarkTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::optional<double> fft = reporter.time("bareKissFftr");
    const std::optional<double> analyze = reporter.time("detectorAnalyze");
    // The ratio is printed only when both times were reported, e.g. 25 µs for analyze over 10 µs
    // for the transform prints 2.50; the exit code is 0 whatever the ratio.
    if (fft && analyze) {
        std::printf("analyze / bare kiss_fftr at %zu points: %.2f (target at most 2.5)\n", kFftSize, *analyze / *fft);
    }
    return 0;
}
