#pragma once
// Turns activity levels and elapsed times into single trigger events with a cooldown.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace ravelt::core {

enum class State : std::int32_t { Idle = 0, Training = 1, Detecting = 2, Triggered = 3, Cooldown = 4 };

// "Idle" ... "Cooldown"; any other value is "Unknown".
const char* stateName(State state);

struct StateMachineConfig {
    std::chrono::milliseconds minDuration{0};
    std::chrono::milliseconds cooldown{500};
    float threshold = 0.7f;
};

using TriggerCallback = std::function<void()>;
using StateChangeCallback = std::function<void(State oldState, State newState)>;

class IStateMachine {
public:
    virtual ~IStateMachine() = default;
    virtual void configure(const StateMachineConfig& config) = 0;
    virtual const StateMachineConfig& getConfig() const = 0;
    virtual void update(float level, std::chrono::milliseconds delta) = 0;
    virtual State getState() const = 0;
    virtual std::chrono::milliseconds getTimeInState() const = 0;
    virtual void setTriggerCallback(TriggerCallback callback) = 0;
    virtual void setStateChangeCallback(StateChangeCallback callback) = 0;
    virtual void startTraining() = 0;
    virtual void stopTraining() = 0;
    virtual void reset() = 0;
    virtual bool isTraining() const = 0;
};

// Not thread-safe: the caller serialises every call.
std::unique_ptr<IStateMachine> createStateMachine(const StateMachineConfig& config);

}  // namespace ravelt::core
