/*
 * Runs the trigger state machine. Each update adds its delta to the time in the current state.
 * Idle then goes to Detecting when the level reaches the threshold, Detecting fires into Triggered
 * once it has lasted minDuration, Triggered passes to Cooldown on the next update, and Cooldown
 * returns to Idle after the cooldown. Training is left only by stopTraining or reset. Every change
 * passes through transitionTo, which zeroes the timer and calls the state-change callback.
 */
#include "core/StateMachine.h"

#include "common/Log.h"

namespace ravelt::core {
namespace {

using common::LogLevel;
using common::logConcat;

class StateMachineImpl final : public IStateMachine {
public:
    explicit StateMachineImpl(const StateMachineConfig& initial) : config(initial) {}

    // The state and timer are kept, so the new limits apply from the next update; a shorter
    // cooldown can end Cooldown on that update.
    void configure(const StateMachineConfig& next) override {
        config = next;
        logConcat(LogLevel::Debug, "State machine configured: threshold=", config.threshold,
                  ", minDuration=", config.minDuration.count(), "ms");
    }

    const StateMachineConfig& getConfig() const override { return config; }

    void update(float level, std::chrono::milliseconds delta) override {
        // Time is added before the tests, but a transition that follows zeroes it. Example: with
        // minDuration 100 ms and 50 ms updates, the update entering Detecting ends at 0, the next
        // at 50, and the one after reaches 100 and fires.
        timeInState += delta;
        switch (state) {
            case State::Idle:
                if (level >= config.threshold) {
                    transitionTo(State::Detecting);
                }
                break;
            case State::Detecting:
                // NaN is neither active nor inactive here: it falls through to the duration test.
                if (level < config.threshold) {
                    transitionTo(State::Idle);
                } else if (timeInState >= config.minDuration) {
                    fire();
                }
                break;
            case State::Triggered:
                // Triggered lasts exactly one update, whatever the level.
                transitionTo(State::Cooldown);
                break;
            case State::Cooldown:
                if (timeInState >= config.cooldown) {
                    transitionTo(State::Idle);
                }
                break;
            case State::Training:
            default:
                break;
        }
    }

    State getState() const override { return state; }
    std::chrono::milliseconds getTimeInState() const override { return timeInState; }

    void setTriggerCallback(TriggerCallback callback) override { triggerCallback = std::move(callback); }
    void setStateChangeCallback(StateChangeCallback callback) override {
        stateChangeCallback = std::move(callback);
    }

    void startTraining() override {
        if (state == State::Training) {
            return;
        }
        transitionTo(State::Training);
        logConcat(LogLevel::Info, "Training mode started");
    }

    void stopTraining() override {
        if (state != State::Training) {
            return;
        }
        transitionTo(State::Idle);
        logConcat(LogLevel::Info, "Training mode stopped");
    }

    void reset() override {
        transitionTo(State::Idle);
        logConcat(LogLevel::Debug, "State machine reset");
    }

    bool isTraining() const override { return state == State::Training; }

private:
    void transitionTo(State next) {
        // Re-entering the current state does nothing: the timer keeps running and no callback is
        // made, so reset() in Idle only logs.
        if (next == state) {
            return;
        }
        const State old = state;
        state = next;
        timeInState = std::chrono::milliseconds{0};
        logConcat(LogLevel::Debug, "State transition: ", stateName(old), " -> ", stateName(next));
        if (stateChangeCallback) {
            stateChangeCallback(old, next);
        }
    }

    void fire() {
        // Read before transitionTo zeroes the timer; the trigger callback runs with the state
        // already Triggered.
        const auto detectingFor = timeInState;
        transitionTo(State::Triggered);
        logConcat(LogLevel::Info, "Tap fired after ", detectingFor.count(), "ms");
        if (triggerCallback) {
            triggerCallback();
        }
    }

    StateMachineConfig config;
    State state = State::Idle;
    std::chrono::milliseconds timeInState{0};
    TriggerCallback triggerCallback;
    StateChangeCallback stateChangeCallback;
};

}  // namespace

const char* stateName(State state) {
    switch (state) {
        case State::Idle: return "Idle";
        case State::Training: return "Training";
        case State::Detecting: return "Detecting";
        case State::Triggered: return "Triggered";
        case State::Cooldown: return "Cooldown";
    }
    return "Unknown";
}

std::unique_ptr<IStateMachine> createStateMachine(const StateMachineConfig& config) {
    return std::make_unique<StateMachineImpl>(config);
}

}  // namespace ravelt::core
