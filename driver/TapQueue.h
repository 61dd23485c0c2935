#pragma once
// The taps the HTTP server has accepted and the next frame has yet to press.

#include "common/Clock.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>

namespace ravelt::driver {

// One requested tap, with the time it arrived.
struct TapCommand {
    common::IClock::TimePoint arrival;
};

// Shared by the HTTP server's thread (producer) and SteamVR's frame thread
// (the consumer). The lock is held only for one constant-time change.
class TapQueue {
public:
    static constexpr std::size_t kCapacity = 8;
    // Our client gives up on a tap after 2 s; a tap older than that is never
    // pressed, however long the frames have stalled.
    static constexpr std::chrono::seconds kMaxAge{2};

    explicit TapQueue(common::IClock& clock = common::steadyClock());

    // Appends one tap; a full queue drops its oldest entry first.
    void push();
    // Takes the oldest entry still fresh, dropping the stale ones before it;
    // false when none is left.
    bool tryPop();
    std::size_t size() const;

private:
    common::IClock& clock;
    mutable std::mutex mutex;
    std::deque<TapCommand> commands;
};

}  // namespace ravelt::driver
