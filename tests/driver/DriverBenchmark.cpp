// What a tap costs: the round trip of one POST /button on loopback as the
// desktop program sends it (a fresh connection each time), with its p50 and
// p99, and a server frame of the device provider when no tap is queued.
#include "driver/DeviceProvider.h"
#include "driver/http/HttpServer.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/steamvr_server/LoopbackPorts.h"
#include "tests/fakes/steamvr_server/SimServer.h"
#include "tests/fakes/steamvr_server/TapClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace ravelt;

double percentileMicros(std::vector<double>& samples, double fraction) {
    const auto at = samples.begin() + static_cast<std::ptrdiff_t>(fraction * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), at, samples.end());
    return *at;
}

void tapRoundTrip(benchmark::State& state) {
    driver::TapQueue queue;
    driver::HttpServer server(&queue, tests::sim::findFreePortRange(driver::protocol::kPortSpan + 1), "127.0.0.1");
    if (!server.start()) {
        state.SkipWithError("the server did not start");
        return;
    }
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool answered = tests::sim::sendTap(server.getPort());
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (!answered) {
            state.SkipWithError("a tap was refused");
            break;
        }
        queue.tryPop();
    }
    if (!micros.empty()) {
        state.counters["p50_us"] = percentileMicros(micros, 0.50);
        state.counters["p99_us"] = percentileMicros(micros, 0.99);
    }
    server.stop();
}
BENCHMARK(tapRoundTrip)->Iterations(5000)->Unit(benchmark::kMicrosecond);

void runFrameWithEmptyQueue(benchmark::State& state) {
    tests::ManualClock clock;
    driver::DeviceProvider provider(clock, tests::sim::findFreePortRange(driver::protocol::kPortSpan + 1));
    {
        tests::sim::SimServer server(provider, tests::sim::SimScript{}, clock);
        if (server.init() != vr::VRInitError_None) {
            state.SkipWithError("Init failed");
            return;
        }
        server.runFrames(2, std::chrono::milliseconds(11));  // the click input exists from here on
        for (auto _ : state) {
            provider.RunFrame();
        }
        provider.Cleanup();
    }
}
BENCHMARK(runFrameWithEmptyQueue)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
