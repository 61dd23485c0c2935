#pragma once
// Plays a scene into the "Ostrel" microphone of scripts/windows-test-env.sh in
// real time: 10 ms of samples at a time into RAVELT_PULSE_SINK_PIPE, each when
// its turn comes, so that what is written is what the microphone hears next.

#include "tests/fakes/microphone/Scene.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ravelt::tests::scene {

class ScenePlayer {
public:
    static constexpr std::size_t kChunk = kSampleRate / 100;

    static bool isAvailable();

    // Blocks for the scene's length. The steady-clock nanoseconds at which each
    // sound's onset was due at the sink had it never run dry, in the scene's order;
    // empty when writing failed.
    std::vector<std::int64_t> play(const Scene& scene);

    // The steady-clock nanoseconds just before each chunk of the last scene was
    // handed to the sink: the sink cannot have played a chunk before then.
    const std::vector<std::int64_t>& writtenNs() const { return written; }

private:
    std::vector<std::int64_t> written;
};

}  // namespace ravelt::tests::scene
