#pragma once
// Steady time behind a seam, so that timeouts, release delays and retry pauses
// can be tested by stepping time instead of sleeping.

#include <chrono>
#include <new>
#include <thread>

namespace ravelt::common {

class IClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~IClock() = default;
    virtual TimePoint now() const = 0;
    virtual void sleepFor(std::chrono::nanoseconds duration) = 0;
};

class SteadyClock final : public IClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void sleepFor(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }
};

// The process-wide real clock, for components given no other. Never destroyed:
// threads that outlive static teardown (an abandoned server thread) may still read it.
inline IClock& steadyClock() {
    alignas(SteadyClock) static unsigned char storage[sizeof(SteadyClock)];
    static SteadyClock* clock = new (storage) SteadyClock;
    return *clock;
}

}  // namespace ravelt::common
