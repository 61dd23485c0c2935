// app_addedtiming: the application with the production components under Wine
// (see RealRoad.h) is trained, then hears a dozen covers. For each cover it
// prints the time from the cover's onset played by the microphone's sink to the
// click going down in the simulated server, and where that time goes: the
// detector's own decision (the captured samples run through a detector with
// the saved profile, offline, packet by packet, give the packet that decides)
// and what the road adds on top: capture delivery of that packet, the state
// machine's second step up to the tap request, the request, the server frame.
// The sink plays silence whenever the player is late, so the onsets are found
// in the captured stream and timed by the sink's pace, not by the scene's.
#include "tests/apps/RealRoad.h"
#include "tests/apps/TimingFigures.h"
#include "tests/fakes/microphone/ScenePlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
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

constexpr std::size_t kMatch = 32;
constexpr std::size_t kBlock = scene::ScenePlayer::kChunk;

// Where the played samples from `from` on sit in the captured stream (bit-exact under Wine's Pulse).
std::optional<std::size_t> findInCapture(const std::vector<float>& captured, const scene::Scene& played,
                                         std::size_t from, std::size_t searchFrom) {
    std::vector<float> wanted(kMatch);
    for (std::size_t i = 0; i < kMatch; ++i) wanted[i] = static_cast<float>(played.samples[from + i]) / 32768.0f;
    if (searchFrom > captured.size()) return std::nullopt;
    const auto found = std::search(captured.begin() + static_cast<std::ptrdiff_t>(searchFrom), captured.end(),
                                   wanted.begin(), wanted.end());
    if (found == captured.end()) return std::nullopt;
    return static_cast<std::size_t>(found - captured.begin());
}

// Where each 10 ms block of the scene sits in the captured stream, and what the
// stream holds between blocks that the scene does not: samples the sink added.
struct StreamMap {
    std::vector<std::size_t> blockAt;  // capture index of each block's first sample
    std::size_t gaps = 0;
    std::size_t added = 0;
    std::size_t silent = 0;  // of the added samples
    std::size_t lost = 0;

    bool complete(const scene::Scene& played) const { return blockAt.size() * kBlock >= played.samples.size(); }
    // The capture index of scene sample `at`.
    std::size_t captureIndex(std::size_t at) const { return blockAt[at / kBlock] + at % kBlock; }
};

StreamMap mapStream(const std::vector<float>& captured, const scene::Scene& played, std::size_t searchFrom) {
    StreamMap map;
    for (std::size_t at = 0; at + kMatch <= played.samples.size(); at += kBlock) {
        const std::size_t expected = map.blockAt.empty() ? searchFrom : map.blockAt.back() + kBlock;
        const std::size_t from = map.blockAt.empty() ? searchFrom : map.blockAt.back() + 1;
        std::optional<std::size_t> found = findInCapture(captured, played, at, from);
        // Samples added inside the block's head: its tail still matches.
        const std::size_t tail = std::min(kBlock, played.samples.size() - at) - kMatch;
        if (!found || *found > expected + kBlock) {
            if (const auto late = findInCapture(captured, played, at + tail, from + tail)) found = *late - tail;
        }
        if (!found) break;
        if (!map.blockAt.empty() && *found != expected) {
            ++map.gaps;
            if (*found < expected) {
                map.lost += expected - *found;
            } else {
                // The added samples sit anywhere in the block before: count its zeros beyond the scene's.
                const auto zero = [](auto value) { return value == 0; };
                const auto blockFrom = played.samples.begin() + static_cast<std::ptrdiff_t>(at - kBlock);
                const auto zerosPlayed = std::count_if(blockFrom, blockFrom + kBlock, zero);
                const auto zerosHeard = std::count_if(captured.begin() + static_cast<std::ptrdiff_t>(map.blockAt.back()),
                                                      captured.begin() + static_cast<std::ptrdiff_t>(*found), zero);
                map.added += *found - expected;
                map.silent += static_cast<std::size_t>(std::max<std::ptrdiff_t>(zerosHeard - zerosPlayed, 0));
            }
        }
        map.blockAt.push_back(*found);
    }
    return map;
}

// When the sink played each sample of the captured stream: at its own pace from
// the scene's first sample on, the samples it added included. It plays no chunk
// before the chunk is written and plays a chunk as soon as it has it after
// running dry, so the latest start the writes allow is its start, or a hair
// before it: the road is never timed shorter than it is.
struct SinkClock {
    std::int64_t startNs = 0;
    std::size_t startSample = 0;
    std::size_t boundBy = 0;  // writes that put the start within 1 ms of it

    std::int64_t playedNs(std::size_t sample) const {
        return startNs + scene::sampleTime(sample - startSample).count();
    }
};

SinkClock sinkClock(const StreamMap& map, const std::vector<std::int64_t>& writtenNs) {
    SinkClock sink{std::numeric_limits<std::int64_t>::min(), map.blockAt.front(), 0};
    std::vector<std::int64_t> bounds;
    for (std::size_t chunk = 0; chunk < writtenNs.size() && chunk < map.blockAt.size(); ++chunk) {
        bounds.push_back(writtenNs[chunk] - scene::sampleTime(map.blockAt[chunk] - sink.startSample).count());
    }
    sink.startNs = *std::max_element(bounds.begin(), bounds.end());
    sink.boundBy = static_cast<std::size_t>(
        std::count_if(bounds.begin(), bounds.end(), [&](std::int64_t ns) { return sink.startNs - ns < 1'000'000; }));
    return sink;
}

template <typename Field>
std::vector<double> column(const std::vector<CoverTiming>& rows, Field field) {
    std::vector<double> values;
    for (const CoverTiming& row : rows) values.push_back(field(row));
    return values;
}

// How long after the sink played it each packet of the scene reached the road:
// the least of it early and late in the run (a growing least would be delay
// piling up in the capture) and its trend.
void printCaptureLag(const std::vector<DeliveredPacket>& packets, const SinkClock& sink, std::size_t endSample) {
    std::vector<std::pair<double, double>> lags;  // (s into the scene, ms behind the sink)
    for (const DeliveredPacket& p : packets) {
        if (p.firstSample < sink.startSample || p.firstSample + p.count > endSample) continue;
        const std::int64_t playedNs = sink.playedNs(p.firstSample + p.count);
        lags.emplace_back(static_cast<double>(playedNs - sink.startNs) / 1e9, ms(p.arrivalNs - playedNs));
    }
    if (lags.size() < 8) return;
    const std::size_t quarter = lags.size() / 4;
    const auto least = [](auto first, auto last) {
        return std::min_element(first, last, [](const auto& a, const auto& b) { return a.second < b.second; })->second;
    };
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : lags) {
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double n = static_cast<double>(lags.size());
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);  // ms per s
    std::vector<double> all;
    for (const auto& lag : lags) all.push_back(lag.second);
    std::printf("capture behind the sink: least %.1f ms in the first quarter, %.1f ms in the last; "
                "median %.1f ms; trend %+.0f ppm over %.0f s\n",
                least(lags.begin(), lags.begin() + static_cast<std::ptrdiff_t>(quarter)),
                least(lags.end() - static_cast<std::ptrdiff_t>(quarter), lags.end()), median(all), slope * 1e3,
                lags.back().first);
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
    scene::ScenePlayer player;
    const std::vector<std::int64_t> onsetNs = player.play(played);
    const std::vector<std::int64_t> writtenNs = player.writtenNs();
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

    const std::size_t analysedFrom = packets.empty() ? 0 : packets[road.firstAnalysedPacket()].firstSample;
    const StreamMap map = mapStream(captured, played, analysedFrom);
    if (!map.complete(played)) {
        std::fprintf(stderr, "app_addedtiming: the scene was found in the capture only up to block %zu\n",
                     map.blockAt.size());
        return 1;
    }
    const SinkClock sink = sinkClock(map, writtenNs);

    std::printf("cover  total ms  detector ms  road ms  (delivery  2nd step  tap  frame)  added samples\n");
    std::vector<CoverTiming> rows;
    for (std::size_t index = 0; index < played.sounds.size(); ++index) {
        const std::size_t onset = map.captureIndex(played.sounds[index].onsetSample);
        const std::int64_t onsetPlayedNs = sink.playedNs(onset);
        const auto click = std::find_if(clicks.begin(), clicks.end(),
                                        [&](const sim::Click& c) { return c.downNs >= onsetPlayedNs; });
        if (click == clicks.end()) {
            std::printf("%5zu  no click\n", index + 1);
            continue;
        }
        const auto deciding = std::find_if(packets.begin(), packets.end(), [&](const DeliveredPacket& p) {
            const auto at = static_cast<std::size_t>(&p - packets.data());
            return p.firstSample + p.count > onset && verdicts[at];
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
        row.totalMs = ms(click->downNs - onsetPlayedNs);
        row.detectorMs = ms(scene::sampleTime(deciding->firstSample + deciding->count - onset).count());
        row.deliveryMs = ms(deciding->arrivalNs - sink.playedNs(deciding->firstSample + deciding->count));
        row.secondStepMs = ms(tap->startNs - deciding->arrivalNs);
        row.tapMs = ms(tap->endNs - tap->startNs);
        row.frameMs = ms(click->downNs - tap->endNs);
        rows.push_back(row);
        std::printf("%5zu  %8.1f  %11.1f  %7.1f  (%8.1f  %8.1f  %4.1f  %5.1f)  %13zu\n", index + 1, row.totalMs,
                    row.detectorMs, row.roadMs(), row.deliveryMs, row.secondStepMs, row.tapMs, row.frameMs,
                    onset - map.blockAt.front() - played.sounds[index].onsetSample);
    }
    if (rows.empty()) return 1;
    const auto total = column(rows, [](const CoverTiming& r) { return r.totalMs; });
    const auto added = column(rows, [](const CoverTiming& r) { return r.roadMs(); });
    std::printf("\n%zu of %d covers timed\n", rows.size(), kCovers);
    std::printf("the stream held %zu samples the scene has not, in %zu gaps (%zu of them silence), and lost %zu\n",
                map.added, map.gaps, map.silent, map.lost);
    std::printf("the sink's start: bound by %zu of %zu writes to within 1 ms\n", sink.boundBy, writtenNs.size());
    printCaptureLag(packets, sink, map.captureIndex(played.samples.size() - 1) + 1);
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
