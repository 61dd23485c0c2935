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

// The scene opens with 500 ms of quiet, then this many 1000 ms covers, each followed by 1500 ms of
// quiet; the summary says how many were timed.
constexpr int kCovers = 12;

// All fields are in milliseconds. The four parts after detectorMs are consecutive intervals:
// playback of the deciding packet's end to its arrival, arrival to tap request, the request, and
// request end to click down.
struct CoverTiming {
    double totalMs, detectorMs, deliveryMs, secondStepMs, tapMs, frameMs;
    double roadMs() const { return totalMs - detectorMs; }
};

// For example, 1'500'000 ns gives 1.5.
double ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

// Keeps row order, so median and maximum can be taken over any one field.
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
    scene::ScenePlayer player;
    const std::vector<std::int64_t> onsetNs = player.play(played);
    const std::vector<std::int64_t> writtenNs = player.writtenNs();
    // Leaves time for the last cover's click and the trailing quiet to reach the record before
    // shutdown.
    std::this_thread::sleep_for(500ms);
    road.shutdown();
    // Checked after shutdown, so the road is shut down on this failing path too.
    if (onsetNs.size() != played.sounds.size()) {
        std::fprintf(stderr, "app_addedtiming: the scene could not be played\n");
        return 1;
    }

    // Read once, after shutdown, so every later step works on the same lists.
    const std::vector<float> captured = road.record.samples();
    const std::vector<DeliveredPacket> packets = road.record.packets();
    const std::vector<TapCall> taps = road.record.taps();
    const std::vector<sim::Click> clicks = road.server->clicks();
    // Replays the captured packets through a detector loaded with the saved profile and the app's
    // detection time; verdicts is indexed per packet below.
    const std::vector<bool> verdicts = offlineVerdicts(road.configFolder() / "training_data.bin",
                                                       road.app.detectionTimeMs, captured, packets,
                                                       road.firstAnalysedPacket());

    // Turns the first analysed packet into a sample index, so the scene is searched for only in
    // what followed training; with no packets the search starts at 0.
    const std::size_t analysedFrom = packets.empty() ? 0 : packets[road.firstAnalysedPacket()].firstSample;
    const StreamMap map = mapStream(captured, played, analysedFrom);
    if (!map.complete(played)) {
        std::fprintf(stderr, "app_addedtiming: the scene was found in the capture only up to block %zu\n",
                     map.blockAt.size());
        return 1;
    }
    // Binds capture sample indices to the times the sink played them, using the recorded write
    // times.
    const SinkClock sink = sinkClock(map, writtenNs);

    std::printf("cover  total ms  detector ms  road ms  (delivery  2nd step  tap  frame)  added samples\n");
    std::vector<CoverTiming> rows;
    for (std::size_t index = 0; index < played.sounds.size(); ++index) {
        // The onset as a capture index, so samples the stream added or lost before it are taken
        // into account.
        const std::size_t onset = map.captureIndex(played.sounds[index].onsetSample);
        const std::int64_t onsetPlayedNs = sink.playedNs(onset);
        // The first click that went down at or after the onset's playback.
        const auto click = std::find_if(clicks.begin(), clicks.end(),
                                        [&](const sim::Click& c) { return c.downNs >= onsetPlayedNs; });
        if (click == clicks.end()) {
            std::printf("%5zu  no click\n", index + 1);
            continue;
        }
        // The first packet ending after the onset whose offline verdict is true; pointer
        // arithmetic gives its index into verdicts.
        const auto deciding = std::find_if(packets.begin(), packets.end(), [&](const DeliveredPacket& p) {
            const auto at = static_cast<std::size_t>(&p - packets.data());
            return p.firstSample + p.count > onset && verdicts[at];
        });
        // Searched backward: the last request begun no later than the click's down time.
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
        // The samples from the onset to the end of the deciding packet, turned into time at the
        // scene's sample rate.
        row.detectorMs = ms(scene::sampleTime(deciding->firstSample + deciding->count - onset).count());
        row.deliveryMs = ms(deciding->arrivalNs - sink.playedNs(deciding->firstSample + deciding->count));
        row.secondStepMs = ms(tap->startNs - deciding->arrivalNs);
        row.tapMs = ms(tap->endNs - tap->startNs);
        row.frameMs = ms(click->downNs - tap->endNs);
        rows.push_back(row);
        // The last column counts the samples the stream holds before this onset beyond the
        // scene's: a scene onset at 24000, a block start at 1000 and a capture index of 25480 give
        // 480.
        std::printf("%5zu  %8.1f  %11.1f  %7.1f  (%8.1f  %8.1f  %4.1f  %5.1f)  %13zu\n", index + 1, row.totalMs,
                    row.detectorMs, row.roadMs(), row.deliveryMs, row.secondStepMs, row.tapMs, row.frameMs,
                    onset - map.blockAt.front() - played.sounds[index].onsetSample);
    }
    // With no timed cover there is no summary, and the exit code is 1.
    if (rows.empty()) return 1;
    const auto total = column(rows, [](const CoverTiming& r) { return r.totalMs; });
    const auto added = column(rows, [](const CoverTiming& r) { return r.roadMs(); });
    std::printf("\n%zu of %d covers timed\n", rows.size(), kCovers);
    std::printf("the stream held %zu samples the scene has not, in %zu gaps (%zu of them silence), and lost %zu "
                "(%zu blocks whole)\n", map.added, map.gaps, map.silent, map.lost, map.missingBlocks);
    std::printf("the sink's start: bound by %zu of %zu writes to within 1 ms\n", sink.boundBy, writtenNs.size());
    // The end passed is one past the capture index of the scene's last sample.
    printCaptureLag("capture behind the sink", packets, sink, map.captureIndex(played.samples.size() - 1) + 1);
    std::printf("onset -> click down: median %.1f ms, max %.1f ms\n", median(total), maximum(total));
    std::printf("detector's own decision: median %.1f ms, max %.1f ms\n",
                median(column(rows, [](const CoverTiming& r) { return r.detectorMs; })),
                maximum(column(rows, [](const CoverTiming& r) { return r.detectorMs; })));
    // The target is only printed; main returns 0 whatever the median.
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
