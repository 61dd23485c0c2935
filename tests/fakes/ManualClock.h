#pragma once
// A clock that only moves when told to: sleeping advances it at once.

#include "common/Clock.h"

#include <atomic>

namespace ravelt::tests {

class ManualClock final : public common::IClock {
public:
    TimePoint now() const override { return TimePoint(std::chrono::nanoseconds(ticks.load())); }
    void sleepFor(std::chrono::nanoseconds duration) override {
        advance(duration);
        sleeps.fetch_add(1);
    }

    void advance(std::chrono::nanoseconds duration) { ticks.fetch_add(duration.count()); }
    int sleepCount() const { return sleeps.load(); }

private:
    // Starts well away from zero so that "time since a zero time point" never looks fresh.
    std::atomic<std::chrono::nanoseconds::rep> ticks{std::chrono::nanoseconds(std::chrono::hours(1)).count()};
    std::atomic<int> sleeps{0};
};

}  // namespace ravelt::tests
