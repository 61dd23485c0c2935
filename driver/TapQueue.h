#pragma once
// The taps the HTTP server has accepted and the next frame has yet to press.

#include <cstddef>
#include <deque>
#include <mutex>

namespace ravelt::driver {

// One requested tap; only the number and the order of entries carry meaning.
struct TapCommand {};

// Shared by the HTTP server's workers (producers) and SteamVR's frame thread
// (the consumer). The lock is held only for one constant-time change.
class TapQueue {
public:
    static constexpr std::size_t kCapacity = 8;

    // Appends one tap; a full queue drops its oldest entry first.
    void push();
    // Takes the oldest entry; false when the queue is empty.
    bool tryPop();
    std::size_t size() const;

private:
    mutable std::mutex mutex;
    std::deque<TapCommand> commands;
};

}  // namespace ravelt::driver
