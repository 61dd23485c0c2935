#pragma once
// How long a pass of the main loop lasts at least. A drawn pass ends one
// 60 Hz frame after it began, whatever Present does: it returns at once under
// Wine, for an occluded or minimised window and for a lost device. A pass that
// draws nothing (hidden window, no render target, occluded window, no device)
// sleeps 50 ms. The connection retries count passes, so this also sets their
// cadence.

#include "common/Clock.h"

#include <chrono>

namespace ravelt::apps {

enum class PassEnd { Presented, Skipped };

class MainLoopPacing {
public:
    static constexpr std::chrono::nanoseconds kFrame{16'666'667};
    static constexpr std::chrono::milliseconds kSkippedPass{50};

    explicit MainLoopPacing(common::IClock& passClock) : clock(passClock) {}

    void startPass() { passStart = clock.now(); }

    // Sleeps what is left of the pass.
    void endPass(PassEnd end) {
        if (end == PassEnd::Skipped) {
            clock.sleepFor(kSkippedPass);
            return;
        }
        const std::chrono::nanoseconds left = kFrame - (clock.now() - passStart);
        if (left > std::chrono::nanoseconds::zero()) {
            // Windows sleeps whole milliseconds; rounding down would end the pass early.
            clock.sleepFor(std::chrono::ceil<std::chrono::milliseconds>(left));
        }
    }

private:
    common::IClock& clock;
    common::IClock::TimePoint passStart{};
};

}  // namespace ravelt::apps
