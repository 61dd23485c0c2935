#pragma once
// The main loop's connection retries: every 40 passes while the window is
// shown, every 100 while it is hidden (each hidden pass sleeps 50 ms, so about
// every 5 s), launching only what is down and has no attempt running.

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
