#pragma once
// For what runs in real time (the driver library's own frames and threads),
// where no stepped clock reaches: polls until the condition holds.

#include <chrono>
#include <thread>

namespace ravelt::tests::sim {

// How long a test waits for an event of the driver's own threads: far beyond
// what it takes on a quiet machine, so that a busy one never fails a test.
inline constexpr std::chrono::milliseconds kEventWaitLimit{15000};

// True as soon as the condition holds; false once the limit has passed without it.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto giveUpAt = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= giveUpAt) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace ravelt::tests::sim
