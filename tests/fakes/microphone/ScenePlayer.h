#pragma once
// Plays a scene into the "Ostrel" microphone of scripts/windows-test-env.sh in
// real time: 10 ms of samples at a time into RAVELT_PULSE_SINK_PIPE, each when
// its turn comes, so that what is written is what the microphone hears next.

#include "tests/fakes/microphone/Scene.h"

#include <cstdint>
#include <vector>

namespace ravelt::tests::scene {

class ScenePlayer {
public:
    static bool isAvailable();

    // Blocks for the scene's length. The steady-clock nanoseconds at which each
    // sound's onset was due at the sink, in the scene's order; empty when writing failed.
    std::vector<std::int64_t> play(const Scene& scene);
};

}  // namespace ravelt::tests::scene
