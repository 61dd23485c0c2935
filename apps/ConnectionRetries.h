#pragma once
// The main loop's connection retries: every 40 passes while the window is
// shown, every 100 while it is hidden, launching only what is down and has no
// attempt running. The loop's pacing makes that about every 0.67 s shown (a
// drawn pass lasts a 60 Hz frame) and 5 s hidden (a hidden pass 50 ms).

#include "apps/RaveltApp.h"

#include <cstdint>

namespace ravelt::apps {

class ConnectionRetries {
public:
    static constexpr std::int32_t kVisiblePasses = 40;
    static constexpr std::int32_t kHiddenPasses = 100;

    // Counts one main-loop pass; the count carries over a show or hide, so a
    // count of 40 or more reached while hidden is acted on at the first shown pass.
    void onMainLoopPass(RaveltApp& app);

private:
    std::int32_t connectRetryPasses = 0;
};

}  // namespace ravelt::apps
