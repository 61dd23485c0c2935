#pragma once
// A scripted scene for the microphone: a quiet room with covers of the
// microphone, speech and steady tones in it, as 16-bit mono samples at 48 kHz,
// and where each sound begins and ends. Also tells which sound each click of
// the simulated SteamVR server belongs to.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravelt::tests::scene {

inline constexpr std::uint32_t kSampleRate = 48000;

enum class SoundKind { Cover, Speech, Tone };

const char* soundName(SoundKind kind);

struct SceneSound {
    SoundKind kind;
    std::size_t onsetSample;
    std::size_t endSample;  // first sample after the sound
};

struct Scene {
    std::vector<std::int16_t> samples;
    std::vector<SceneSound> sounds;
};

class SceneBuilder {
public:
    SceneBuilder& quiet(std::chrono::milliseconds length);
    // A palm on the microphone: a thump, then the rumble it makes while it stays.
    SceneBuilder& cover(std::chrono::milliseconds length);
    SceneBuilder& speech(std::chrono::milliseconds length);
    SceneBuilder& tone(std::chrono::milliseconds length, double frequencyHz = 1000.0);
    Scene build() const { return scene; }

private:
    void append(SoundKind kind, const std::vector<float>& sound);
    void appendRoom(std::size_t count);

    Scene scene;
    unsigned seed = 1;
};

// The training run the control screen asks for: the room, then a hand on the
// microphone for longer than a run of training buffers lasts.
Scene trainingScene();
// Covers, speech and a tone with a quiet room between them; covers more than once.
Scene mixedScene(int covers);

// The sound a click that went down at `downNs` belongs to: the last sound whose
// onset (written at onsetNs[i]) came before it, while the click is no later
// than `after` beyond that sound's end.
std::optional<std::size_t> soundOfClick(const Scene& scene, const std::vector<std::int64_t>& onsetNs,
                                        std::int64_t downNs, std::chrono::milliseconds after);

std::chrono::nanoseconds sampleTime(std::size_t samples);

}  // namespace ravelt::tests::scene
