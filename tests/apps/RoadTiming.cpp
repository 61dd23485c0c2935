// app_addedtiming: the application with the production components under Wine
// (see RealRoad.h) is trained, then hears a dozen covers. For each cover it
// prints the time from the cover's onset written into the microphone to the
// click going down in the simulated server, and where that time goes: the
// detector's own decision (the captured samples run through a detector with
// the saved profile, offline, packet by packet, give the packet that decides)
// and what the road adds on top: capture delivery of that packet, the state
// machine's second step up to the tap request, the request, the server frame.
#include "tests/apps/RealRoad.h"
#include "tests/apps/TimingFigures.h"
#include "tests/fakes/microphone/ScenePlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace ravelt;
using namespace ravelt::tests;
using namespace std::chrono_literals;

constexpr int kCovers = 12;

struct CoverTiming {
    double totalMs, detectorMs, deliveryMs, secondStepMs, tapMs, frameMs;
    double roadMs() const { return totalMs - detectorMs; }
};

double ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

// Where the played samples from `from` on sit in the captured stream (bit-exact under Wine's Pulse).
std::optional<std::size_t> findInCapture(const std::vector<float>& captured, const scene::Scene& played,
                                         std::size_t from, std::size_t searchFrom) {
    constexpr std::size_t kMatch = 32;
    std::vector<float> wanted(kMatch);
    for (std::size_t i = 0; i < kMatch; ++i) wanted[i] = static_cast<float>(played.samples[from + i]) / 32768.0f;
    const auto found = std::search(captured.begin() + static_cast<std::ptrdiff_t>(searchFrom), captured.end(),
                                   wanted.begin(), wanted.end());
    if (found == captured.end()) return std::nullopt;
    return static_cast<std::size_t>(found - captured.begin());
}

template <typename Field>
std::vector<double> column(const std::vector<CoverTiming>& rows, Field field) {
    std::vector<double> values;
    for (const CoverTiming& row : rows) values.push_back(field(row));
    return values;
}

}  // namespace

int main() {
    RealRoad road;
    if (const std::string failed = road.start(); !failed.empty()) {
        std::fprintf(stderr, "app_addedtiming: %s\n", failed.c_str());
        return 1;
    }
    if (const std::string failed = road.train(); !failed.empty()) {
        std::fprintf(stderr, "app_addedtiming: %s\n", failed.c_str());
        return 1;
    }
    scene::SceneBuilder builder;
    builder.quiet(500ms);
    for (int index = 0; index < kCovers; ++index) builder.cover(1000ms).quiet(1500ms);
    const scene::Scene played = builder.build();
    const std::vector<std::int64_t> onsetNs = scene::ScenePlayer().play(played);
    std::this_thread::sleep_for(500ms);
    road.shutdown();
    if (onsetNs.size() != played.sounds.size()) {
        std::fprintf(stderr, "app_addedtiming: the scene could not be played\n");
        return 1;
    }

    const std::vector<float> captured = road.record.samples();
    const std::vector<DeliveredPacket> packets = road.record.packets();
    const std::vector<TapCall> taps = road.record.taps();
    const std::vector<sim::Click> clicks = road.server->clicks();
    const std::vector<bool> verdicts = offlineVerdicts(road.configFolder() / "training_data.bin",
                                                       road.app.detectionTimeMs, captured, packets,
                                                       road.firstAnalysedPacket());

    std::printf("cover  total ms  detector ms  road ms  (delivery  2nd step  tap  frame)\n");
    std::vector<CoverTiming> rows;
    std::size_t searchFrom = packets.empty() ? 0 : packets[road.firstAnalysedPacket()].firstSample;
    for (std::size_t index = 0; index < played.sounds.size(); ++index) {
        const std::optional<std::size_t> onset = findInCapture(captured, played, played.sounds[index].onsetSample,
                                                               searchFrom);
        const auto click = std::find_if(clicks.begin(), clicks.end(),
                                        [&](const sim::Click& c) { return c.downNs >= onsetNs[index]; });
        if (!onset || click == clicks.end()) {
            std::printf("%5zu  %s\n", index + 1, !onset ? "not found in the capture" : "no click");
            continue;
        }
        searchFrom = *onset;
        const auto deciding = std::find_if(packets.begin(), packets.end(), [&](const DeliveredPacket& p) {
            const auto at = static_cast<std::size_t>(&p - packets.data());
            return p.firstSample + p.count > *onset && verdicts[at];
        });
        const auto tap = std::find_if(taps.rbegin(), taps.rend(), [&](const TapCall& t) {
            return t.startNs <= click->downNs;
        });
        if (deciding == packets.end() || tap == taps.rend()) {
            std::printf("%5zu  %s\n", index + 1, deciding == packets.end() ? "offline detector never decided"
                                                                           : "no tap request");
            continue;
        }
        CoverTiming row{};
        row.totalMs = ms(click->downNs - onsetNs[index]);
        row.detectorMs = ms(scene::sampleTime(deciding->firstSample + deciding->count - *onset).count());
        const double decidedMs = ms(deciding->arrivalNs - onsetNs[index]);
        row.deliveryMs = decidedMs - row.detectorMs;
        row.secondStepMs = ms(tap->startNs - deciding->arrivalNs);
        row.tapMs = ms(tap->endNs - tap->startNs);
        row.frameMs = ms(click->downNs - tap->endNs);
        rows.push_back(row);
        std::printf("%5zu  %8.1f  %11.1f  %7.1f  (%8.1f  %8.1f  %4.1f  %5.1f)\n", index + 1, row.totalMs,
                    row.detectorMs, row.roadMs(), row.deliveryMs, row.secondStepMs, row.tapMs, row.frameMs);
    }
    if (rows.empty()) return 1;
    const auto total = column(rows, [](const CoverTiming& r) { return r.totalMs; });
    const auto added = column(rows, [](const CoverTiming& r) { return r.roadMs(); });
    std::printf("\n%zu of %d covers timed\n", rows.size(), kCovers);
    std::printf("onset -> click down: median %.1f ms, max %.1f ms\n", median(total), maximum(total));
    std::printf("detector's own decision: median %.1f ms, max %.1f ms\n",
                median(column(rows, [](const CoverTiming& r) { return r.detectorMs; })),
                maximum(column(rows, [](const CoverTiming& r) { return r.detectorMs; })));
    std::printf("added by the road: median %.1f ms, max %.1f ms (target: median at most 60 ms)\n", median(added),
                maximum(added));
    std::printf("  capture delivery median %.1f, second step median %.1f, tap request median %.1f, "
                "server frame median %.1f ms\n",
                median(column(rows, [](const CoverTiming& r) { return r.deliveryMs; })),
                median(column(rows, [](const CoverTiming& r) { return r.secondStepMs; })),
                median(column(rows, [](const CoverTiming& r) { return r.tapMs; })),
                median(column(rows, [](const CoverTiming& r) { return r.frameMs; })));
    return 0;
}
