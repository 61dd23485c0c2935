#include "tests/fakes/microphone/ScenePlayer.h"

#include "tests/audio/PulsePipe.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ravelt::tests::scene {
namespace {

constexpr const char* kSinkPipe = "RAVELT_PULSE_SINK_PIPE";
constexpr std::size_t kChunk = kSampleRate / 100;

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool ScenePlayer::isAvailable() {
    return PulsePipe::path(kSinkPipe) != nullptr;
}

std::vector<std::int64_t> ScenePlayer::play(const Scene& scene) {
    PulsePipe pipe(kSinkPipe);
    if (!pipe.isOpen()) return {};
    std::vector<std::int64_t> onsetNs(scene.sounds.size());
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < scene.samples.size(); at += kChunk) {
        std::this_thread::sleep_until(start + sampleTime(at));
        const std::int64_t writtenNs = steadyNs();
        const std::size_t count = std::min(kChunk, scene.samples.size() - at);
        if (!pipe.write(scene.samples.data() + at, count)) return {};
        for (std::size_t index = 0; index < scene.sounds.size(); ++index) {
            const std::size_t onset = scene.sounds[index].onsetSample;
            if (onset >= at && onset < at + count) onsetNs[index] = writtenNs + sampleTime(onset - at).count();
        }
    }
    return onsetNs;
}

}  // namespace ravelt::tests::scene
