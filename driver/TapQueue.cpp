/*
 * Each push stamps a tap with the clock's time, and each pop first drops taps older than kMaxAge.
 * The clock is read before the lock is taken.
 */
#include "driver/TapQueue.h"

namespace ravelt::driver {

TapQueue::TapQueue(common::IClock& queueClock) : clock(queueClock) {}

void TapQueue::push() {
    const common::IClock::TimePoint now = clock.now();
    std::lock_guard lock(mutex);
    if (commands.size() >= kCapacity) {
        commands.pop_front();
    }
    commands.push_back(TapCommand{now});
}

bool TapQueue::tryPop() {
    const common::IClock::TimePoint now = clock.now();
    std::lock_guard lock(mutex);
    // Only taps strictly older than the limit are dropped: a tap exactly 2 s old is still taken.
    while (!commands.empty() && now - commands.front().arrival > kMaxAge) {
        commands.pop_front();
    }
    if (commands.empty()) {
        return false;
    }
    commands.pop_front();
    return true;
}

std::size_t TapQueue::size() const {
    std::lock_guard lock(mutex);
    return commands.size();
}

}  // namespace ravelt::driver
