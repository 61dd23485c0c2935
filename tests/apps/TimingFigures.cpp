/*
 * Rebuilds a recorded run's timing offline. offlineVerdicts replays recorded packets through a
 * fresh detector whose clock moves only by the packets' own durations. mapStream finds each
 * kStreamBlock-sized block of a played scene in the captured float stream by exact runs of kMatch
 * samples, and tallies the samples the sink inserted, dropped or filled with zeros. sinkClock
 * turns that map and the chunks' write times into the sink's start, and printCaptureLag measures
 * each packet's arrival against it, so the three run in that order.
 */
#include "tests/apps/TimingFigures.h"

#include "detection/NoiseDetector.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/microphone/Scene.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

namespace ravelt::tests {

// Each call builds its own detector on a ManualClock, so the verdicts depend only on the profile,
// the samples and the packet sizes. Every packet from `first` on must lie inside `samples`;
// packets before it are neither analysed nor timed.
std::vector<bool> offlineVerdicts(const std::filesystem::path& profile, std::int32_t minDurationMs,
                                  const std::vector<float>& samples, const std::vector<DeliveredPacket>& packets,
                                  std::size_t first) {
    ManualClock clock;
    auto detector = detection::createNoiseDetector(scene::kSampleRate, 2048, clock);
    detector->loadTrainingData(profile);
    detector->setMinDetectionDuration(minDurationMs);
    std::vector<bool> detected(packets.size(), false);
    for (std::size_t index = first; index < packets.size(); ++index) {
        detected[index] = detector->analyze(&samples[packets[index].firstSample], packets[index].count).detected;
        // The clock steps after the analysis, so each packet is judged at the summed duration of
        // the packets before it, and the minimum detection duration is counted in that packet
        // time.
        clock.advance(scene::sampleTime(packets[index].count));
    }
    return detected;
}

namespace {

// Length of the exact run searched for; findInCapture reads that many played samples from `from`,
// so callers keep from + kMatch within the scene.
constexpr std::size_t kMatch = 32;

double ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

// Where the played samples from `from` on sit in the captured stream (bit-exact under Wine's Pulse).
std::optional<std::size_t> findInCapture(const std::vector<float>& captured, const scene::Scene& played,
                                         std::size_t from, std::size_t searchFrom) {
    std::vector<float> wanted(kMatch);
    for (std::size_t i = 0; i < kMatch; ++i) wanted[i] = static_cast<float>(played.samples[from + i]) / 32768.0f;
    // A start past the end would put the iterator outside the vector, so it yields no match
    // instead.
    if (searchFrom > captured.size()) return std::nullopt;
    const auto found = std::search(captured.begin() + static_cast<std::ptrdiff_t>(searchFrom), captured.end(),
                                   wanted.begin(), wanted.end());
    if (found == captured.end()) return std::nullopt;
    return static_cast<std::size_t>(found - captured.begin());
}

}  // namespace

// Each block is tried at its expected place (right after the previous block) or later, then by its
// tail, then anywhere after the last block truly found. The first block must be found or the map
// stays empty.
StreamMap mapStream(const std::vector<float>& captured, const scene::Scene& played, std::size_t searchFrom) {
    // A block the stream lost whole is put where the block before it ends, as
    // long as the stream picks the scene up again within half a second.
    constexpr std::size_t kMostMissing = 50;
    StreamMap map;
    // Capture index of the last block actually found, not filled in; the backward search starts
    // just past it.
    std::size_t lastFound = searchFrom;
    std::size_t missing = 0;
    for (std::size_t at = 0; at + kMatch <= played.samples.size(); at += kStreamBlock) {
        const std::size_t expected = map.blockAt.empty() ? searchFrom : map.blockAt.back() + kStreamBlock;
        // Where the stream goes on as played, or later (the sink added samples); earlier
        // (samples lost) only when neither: a steady tone repeats itself, so it matches
        // earlier places too.
        std::optional<std::size_t> found = findInCapture(captured, played, at, expected);
        // Samples added inside the block's head: its tail still matches.
        const std::size_t tail = std::min(kStreamBlock, played.samples.size() - at) - kMatch;
        // For a full block, tail is kStreamBlock − kMatch, the offset of its last kMatch samples.
        // With no head match, or one more than a block beyond expected, the tail is sought from
        // expected + tail, and a tail match at L places the block at L − tail.
        if (!found || *found > expected + kStreamBlock) {
            if (const auto late = findInCapture(captured, played, at + tail, expected + tail)) found = *late - tail;
        }
        // Only after both searches failed, and never for the first block, may a block land before
        // expected, which is how dropped samples show up.
        if (!found && !map.blockAt.empty()) found = findInCapture(captured, played, at, lastFound + 1);
        if (!found) {
            // The blockAt check comes first, so the counter only moves once a block is placed; one
            // unfound block past kMostMissing in a row ends the map.
            if (map.blockAt.empty() || ++missing > kMostMissing) break;
            ++map.missingBlocks;
            map.blockAt.push_back(expected);
            continue;
        }
        missing = 0;
        lastFound = *found;
        if (!map.blockAt.empty() && *found != expected) {
            ++map.gaps;
            if (*found < expected) {
                // E.g. expected 10,000 but found at 9,900: 100 scene samples never reached the
                // capture.
                map.lost += expected - *found;
            } else {
                // The added samples sit anywhere in the block before: count its zeros beyond the scene's.
                const auto zero = [](auto value) { return value == 0; };
                const auto blockFrom = played.samples.begin() + static_cast<std::ptrdiff_t>(at - kStreamBlock);
                const auto zerosPlayed = std::count_if(blockFrom, blockFrom + kStreamBlock, zero);
                // Counts the zeros from the previous block's capture start to this block's, a span
                // holding that block and all the added samples. E.g. 3 zeros in the played block
                // and 103 in the span give 100 silent samples; the max keeps non-zero insertions
                // from subtracting.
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

// The sink cannot play block i before it is written, so each chunk with both a write time and a
// block position bounds the start to at least its write time minus the play time from the first
// block to block i. E.g. a block 30 ms after the first, written at 1,030 ms, forces a start of at
// least 1,000 ms. Needs a non-empty map and at least one write time.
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

// The lag runs from the time the sink played a packet's last sample to the packet's arrival. Only
// packets wholly between the sink's first sample and endSample count, and fewer than 8 print
// nothing.
void printCaptureLag(const char* what, const std::vector<DeliveredPacket>& packets, const SinkClock& sink,
                     std::size_t endSample) {
    std::vector<std::pair<double, double>> lags;  // (s into the scene, ms behind the sink)
    for (const DeliveredPacket& p : packets) {
        if (p.firstSample < sink.startSample || p.firstSample + p.count > endSample) continue;
        const std::int64_t playedNs = sink.playedNs(p.firstSample + p.count);
        lags.emplace_back(static_cast<double>(playedNs - sink.startNs) / 1e9, ms(p.arrivalNs - playedNs));
    }
    // With 8 or more lags, each quarter holds at least two, so least never gets an empty range.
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
    // Least-squares slope of lag against scene time. Times 1e3 it is parts per million, e.g. a lag
    // growing 0.02 ms each second prints +20 ppm.
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);  // ms per s
    std::vector<double> all;
    for (const auto& lag : lags) all.push_back(lag.second);
    std::printf("%s: least %.1f ms in the first quarter, %.1f ms in the last; "
                "median %.1f ms; trend %+.0f ppm over %.0f s\n",
                what, least(lags.begin(), lags.begin() + static_cast<std::ptrdiff_t>(quarter)),
                least(lags.end() - static_cast<std::ptrdiff_t>(quarter), lags.end()), median(all), slope * 1e3,
                lags.back().first);
}


// Takes a copy to sort. An even count averages the two middle values, e.g. {4, 1, 3, 2} gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double maximum(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

}  // namespace ravelt::tests
