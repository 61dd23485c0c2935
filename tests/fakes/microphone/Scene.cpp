/*
 * Builds microphone scenes by appending generated signals, turned into 16-bit samples, to one
 * growing sample vector, and records each sound's first and one-past-last sample. Quiet stretches
 * add room noise but no sound entry, so sound indices count only covers, speech and tones. Each
 * noise call takes a fresh seed from the builder's counter, so the same call sequence gives the
 * same samples. soundOfClick maps a click time back to a sound using the onset times the player
 * reports, and sampleTime turns sample counts into nanoseconds.
 */
#include "tests/fakes/microphone/Scene.h"

#include "tests/detection/Signals.h"

#include <algorithm>
#include <cmath>

namespace ravelt::tests::scene {
namespace {

namespace signals = detection::signals;
using namespace std::chrono_literals;

// The level passed to whiteNoise for the quiet room.
constexpr float kRoomDeviation = 0.001f;
constexpr float kRumbleRms = 0.3f;

// Multiplies before dividing, so 10 ms gives 10 * 48000 / 1000 = 480 samples.
std::size_t samplesOf(std::chrono::milliseconds length) {
    return static_cast<std::size_t>(length.count()) * kSampleRate / 1000;
}

// Scaled by 32768 after clamping: -1.0 becomes -32768, and the top is held at 32767/32768 because
// 1.0 would give 32768, which an int16 cannot hold.
std::int16_t toSample(float value) {
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0f, 32767.0f / 32768.0f) * 32768.0f));
}

}  // namespace

const char* soundName(SoundKind kind) {
    switch (kind) {
        case SoundKind::Cover: return "cover";
        case SoundKind::Speech: return "speech";
        case SoundKind::Tone: return "tone";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

SceneBuilder& SceneBuilder::quiet(std::chrono::milliseconds length) {
    appendRoom(samplesOf(length));
    return *this;
}

SceneBuilder& SceneBuilder::cover(std::chrono::milliseconds length) {
    append(SoundKind::Cover, signals::coverSound(samplesOf(length), 0, kRumbleRms, ++seed));
    return *this;
}

SceneBuilder& SceneBuilder::speech(std::chrono::milliseconds length) {
    append(SoundKind::Speech, signals::speechLike(samplesOf(length), 2.0f));
    return *this;
}

SceneBuilder& SceneBuilder::tone(std::chrono::milliseconds length, double frequencyHz) {
    append(SoundKind::Tone, signals::sine(samplesOf(length), frequencyHz, 0.42f));
    return *this;
}

// The onset is taken before appending and the end after, so the end is one past the sound's last
// sample.
void SceneBuilder::append(SoundKind kind, const std::vector<float>& sound) {
    const std::size_t onset = scene.samples.size();
    for (const float value : sound) scene.samples.push_back(toSample(value));
    scene.sounds.push_back(SceneSound{kind, onset, scene.samples.size()});
}

void SceneBuilder::appendRoom(std::size_t count) {
    for (const float value : signals::whiteNoise(count, kRoomDeviation, ++seed)) {
        scene.samples.push_back(toSample(value));
    }
}

// quiet adds no sound entry, so this scene has one sound, the cover, at index 0.
Scene trainingScene() {
    // 150 buffers of 10 ms are taken once the room is heard; the hand comes 300 ms
    // later and leaves as the run ends, too soon for a detection afterwards.
    return SceneBuilder().quiet(300ms).cover(1300ms).quiet(500ms).build();
}

// Only the first pass adds speech and a tone, so covers = 2 gives the sounds cover, speech, tone,
// cover in that order.
Scene mixedScene(int covers) {
    SceneBuilder builder;
    builder.quiet(500ms);
    for (int index = 0; index < covers; ++index) {
        builder.cover(1000ms).quiet(1500ms);
        if (index == 0) builder.speech(3000ms).quiet(1000ms).tone(3000ms).quiet(1000ms);
    }
    return builder.build();
}

std::optional<std::size_t> soundOfClick(const Scene& scene, const std::vector<std::int64_t>& onsetNs,
                                        std::int64_t downNs, std::chrono::milliseconds after) {
    std::optional<std::size_t> found;
    // Onsets rise in scene order, so the last one not after the click wins. The loop stops at the
    // shorter of the two lists.
    for (std::size_t index = 0; index < scene.sounds.size() && index < onsetNs.size(); ++index) {
        if (onsetNs[index] <= downNs) found = index;
    }
    if (!found) return std::nullopt;
    const SceneSound& sound = scene.sounds[*found];
    // The sound's end in time: its onset plus the duration of its samples.
    const std::int64_t endNs = onsetNs[*found] + sampleTime(sound.endSample - sound.onsetSample).count();
    // With a sound ending at 1 s and after = 200 ms, a click at 1.3 s gets no sound.
    if (downNs > endNs + std::chrono::nanoseconds(after).count()) return std::nullopt;
    return found;
}

std::chrono::nanoseconds sampleTime(std::size_t samples) {
    // Multiplies before dividing: 480 samples give 480 * 10^9 / 48000 = 10,000,000 ns, which is 10
    // ms.
    return std::chrono::nanoseconds(static_cast<std::int64_t>(samples) * 1'000'000'000 / kSampleRate);
}

}  // namespace ravelt::tests::scene
