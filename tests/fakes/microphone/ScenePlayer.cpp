#include "tests/fakes/microphone/ScenePlayer.h"

#include "tests/audio/PulsePipe.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ravelt::tests::scene {
namespace {

constexpr const char* kSinkPipe = "RAVELT_PULSE_SINK_PIPE";
constexpr std::size_t kChunk = kSampleRate / 100;
// Each chunk goes out this long before its turn: the player stays ahead of the
// sink through the sleeps' jitter, where every underrun would push the rest of
// the scene later.
constexpr auto kLead = std::chrono::milliseconds(30);


}  // namespace

bool ScenePlayer::isAvailable() {
    return PulsePipe::path(kSinkPipe) != nullptr;
}

std::vector<std::int64_t> ScenePlayer::play(const Scene& scene) {
    PulsePipe pipe(kSinkPipe);
    if (!pipe.isOpen()) return {};
    // The time each sample is due at the sink, the lead ahead of it having drained.
    const auto start = std::chrono::steady_clock::now() + kLead;
    for (std::size_t at = 0; at < scene.samples.size(); at += kChunk) {
        std::this_thread::sleep_until(start + sampleTime(at) - kLead);
        if (!pipe.write(scene.samples.data() + at, std::min(kChunk, scene.samples.size() - at))) return {};
    }
    std::vector<std::int64_t> onsetNs;
    const std::int64_t startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    for (const SceneSound& sound : scene.sounds) onsetNs.push_back(startNs + sampleTime(sound.onsetSample).count());
    return onsetNs;
}

}  // namespace ravelt::tests::scene
