#pragma once
// What the road's timing and the whole program's run compute alike: the
// detector's own verdict on a stretch of samples, where a played scene sits
// in a captured stream and when the sink played it, and the figures printed.

#include "tests/apps/RoadProbes.h"
#include "tests/fakes/microphone/ScenePlayer.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace ravelt::tests {

// The verdict of a detector with the saved profile on each packet from `first`
// on (false before it), offline, its time stepped by the packets themselves.
std::vector<bool> offlineVerdicts(const std::filesystem::path& profile, std::int32_t minDurationMs,
                                  const std::vector<float>& samples, const std::vector<DeliveredPacket>& packets,
                                  std::size_t first);

// The scene's blocks as the player writes them.
inline constexpr std::size_t kStreamBlock = scene::ScenePlayer::kChunk;

// Where each 10 ms block of the scene sits in the captured stream, and what the
// stream holds between blocks that the scene does not: samples the sink added.
struct StreamMap {
    std::vector<std::size_t> blockAt;  // capture index of each block's first sample
    std::size_t gaps = 0;
    std::size_t added = 0;
    std::size_t silent = 0;  // of the added samples
    std::size_t lost = 0;
    std::size_t missingBlocks = 0;  // not found at all, put where the block before ends

    bool complete(const scene::Scene& played) const { return blockAt.size() * kStreamBlock >= played.samples.size(); }
    // The capture index of scene sample `at`.
    std::size_t captureIndex(std::size_t at) const { return blockAt[at / kStreamBlock] + at % kStreamBlock; }
};

// `searchFrom`: the capture index from which the scene is looked for.
StreamMap mapStream(const std::vector<float>& captured, const scene::Scene& played, std::size_t searchFrom);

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

SinkClock sinkClock(const StreamMap& map, const std::vector<std::int64_t>& writtenNs);

// How long after the sink played it each packet of the scene (up to capture
// index `endSample`) reached the capture's callback, on one line after `what`.
void printCaptureLag(const char* what, const std::vector<DeliveredPacket>& packets, const SinkClock& sink,
                     std::size_t endSample);

// Both of a non-empty list.
double median(std::vector<double> values);
double maximum(const std::vector<double>& values);

}  // namespace ravelt::tests
