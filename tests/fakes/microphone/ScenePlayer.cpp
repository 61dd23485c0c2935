#include "tests/fakes/microphone/ScenePlayer.h"

#include "tests/audio/PulsePipe.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ravelt::tests::scene {
namespace {

constexpr const char* kSinkPipe = "RAVELT_PULSE_SINK_PIPE";

std::int64_t nanoseconds(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

}  // namespace

bool ScenePlayer::isAvailable() {
    return PulsePipe::path(kSinkPipe) != nullptr;
}

std::vector<std::int64_t> ScenePlayer::play(const Scene& scene) {
    written.clear();
    PulsePipe pipe(kSinkPipe);
    if (!pipe.isOpen()) return {};
    // No lead: the sink plays a chunk as soon as it has it, so a chunk written
    // late leaves it playing silence and the rest comes that much later (the
    // timing finds that in the capture); the writes' times bound when it played what.
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < scene.samples.size(); at += kChunk) {
        std::this_thread::sleep_until(start + sampleTime(at));
        written.push_back(nanoseconds(std::chrono::steady_clock::now()));
        if (!pipe.write(scene.samples.data() + at, std::min(kChunk, scene.samples.size() - at))) return {};
    }
    std::vector<std::int64_t> onsetNs;
    for (const SceneSound& sound : scene.sounds) {
        onsetNs.push_back(nanoseconds(start) + sampleTime(sound.onsetSample).count());
    }
    return onsetNs;
}

}  // namespace ravelt::tests::scene
