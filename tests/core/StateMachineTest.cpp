/*
 * Tests the tap detector built by createStateMachine. Each update(level, delta) either changes
 * state and resets the time in state to 0, or adds delta to that time. Idle moves to Detecting
 * when level is at least the threshold. Detecting goes back to Idle below the threshold, or fires
 * into Triggered once its time reaches minDuration. Triggered always moves to Cooldown on the next
 * update, and Cooldown returns to Idle once cooldown has elapsed, whatever the level. Training
 * parks the machine until it is stopped. The sequence table checks state, time, callback counts
 * and INFO lines after every update.
 */
#include "core/StateMachine.h"

#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace ravelt::core {
namespace {

using std::chrono::milliseconds;
using tests::StderrCapture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// expectedTimeMs is the time in state after this update. It is 0 whenever the update changed
// state, because the delta that caused a change is not carried into the new state.
struct Step {
    float level;
    int deltaMs;
    State expected;
    long long expectedTimeMs;
};

struct SequenceCase {
    const char* name;
    int minDurationMs;
    int cooldownMs;
    std::vector<Step> steps;
    int expectedTriggers;
    std::vector<std::string> expectedInfoLines;
};

class StateMachineSequence : public testing::TestWithParam<SequenceCase> {};

// The trigger callback must see Triggered with zero time, and the change callback must see the new
// state already set, so both run after the state is updated.
TEST_P(StateMachineSequence, FollowsTheStateTable) {
    const SequenceCase& c = GetParam();
    StderrCapture capture;
    auto machine = createStateMachine({milliseconds(c.minDurationMs), milliseconds(c.cooldownMs), 0.5f});
    int triggers = 0;
    std::vector<std::pair<State, State>> changes;
    machine->setTriggerCallback([&] {
        ++triggers;
        EXPECT_EQ(machine->getState(), State::Triggered);
        EXPECT_EQ(machine->getTimeInState(), milliseconds(0));
    });
    machine->setStateChangeCallback([&](State from, State to) {
        changes.emplace_back(from, to);
        EXPECT_EQ(machine->getState(), to);
    });
    State previous = State::Idle;
    std::size_t expectedChanges = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        machine->update(step.level, milliseconds(step.deltaMs));
        EXPECT_EQ(machine->getState(), step.expected) << "after update " << i + 1;
        EXPECT_EQ(machine->getTimeInState().count(), step.expectedTimeMs) << "after update " << i + 1;
        // A change is expected whenever consecutive expected states differ. This requires exactly
        // one change callback per transition and none for updates that stay in place.
        if (step.expected != previous) ++expectedChanges;
        previous = step.expected;
    }
    EXPECT_EQ(changes.size(), expectedChanges);
    EXPECT_EQ(triggers, c.expectedTriggers);
    std::vector<std::string> expectedLines;
    for (const auto& line : c.expectedInfoLines) expectedLines.push_back("[INFO] " + line);
    EXPECT_EQ(capture.messages(), expectedLines);
}

// Worked case for minDuration 100: entering Detecting counts 0 ms and not 40, then 50 and 50 reach
// 100 with 100 >= 100, so the tap fires "after 100ms". A NaN level fails both the entry and the
// exit tests, so Idle just accumulates time and Detecting stays until it fires.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateMachineSequence,
    testing::Values(
        SequenceCase{"ZeroMinDurationFiresOnSecondActiveUpdate",
                     0,
                     500,
                     {{1, 10, State::Detecting, 0},
                      {1, 12, State::Triggered, 0},
                      {1, 10, State::Cooldown, 0},
                      {1, 250, State::Cooldown, 250},
                      {0, 250, State::Idle, 0},
                      {1, 10, State::Detecting, 0},
                      {1, 10, State::Triggered, 0}},
                     2,
                     {"Tap fired after 12ms", "Tap fired after 10ms"}},
        SequenceCase{"TimeEqualToMinDurationFires",
                     100,
                     500,
                     {{1, 40, State::Detecting, 0},
                      {1, 50, State::Detecting, 50},
                      {1, 50, State::Triggered, 0}},
                     1,
                     {"Tap fired after 100ms"}},
        SequenceCase{"LevelEqualToThresholdIsActive",
                     0,
                     500,
                     {{0.5f, 10, State::Detecting, 0}, {0.5f, 10, State::Triggered, 0}},
                     1,
                     {"Tap fired after 10ms"}},
        SequenceCase{"InactiveUpdateRestartsTheCount",
                     100,
                     500,
                     {{1, 10, State::Detecting, 0},
                      {1, 60, State::Detecting, 60},
                      {0.49f, 10, State::Idle, 0},
                      {1, 10, State::Detecting, 0},
                      {1, 60, State::Detecting, 60}},
                     0,
                     {}},
        SequenceCase{"TriggeredIgnoresLevelAndCooldownIgnoresActivity",
                     0,
                     100,
                     {{1, 10, State::Detecting, 0},
                      {1, 10, State::Triggered, 0},
                      {0, 10, State::Cooldown, 0},
                      {1, 99, State::Cooldown, 99},
                      {0, 1, State::Idle, 0},
                      {0, 10, State::Idle, 10}},
                     1,
                     {"Tap fired after 10ms"}},
        SequenceCase{"UpdateReturningToIdleDoesNotTestTheLevel",
                     0,
                     20,
                     {{1, 5, State::Detecting, 0},
                      {1, 5, State::Triggered, 0},
                      {1, 5, State::Cooldown, 0},
                      {1, 20, State::Idle, 0},
                      {1, 5, State::Detecting, 0}},
                     1,
                     {"Tap fired after 5ms"}},
        SequenceCase{"NaNNeitherEntersNorLeaves",
                     0,
                     500,
                     {{kNaN, 10, State::Idle, 10},
                      {1, 10, State::Detecting, 0},
                      {kNaN, 7, State::Triggered, 0}},
                     1,
                     {"Tap fired after 7ms"}},
        SequenceCase{"IdleAccumulatesTime", 0, 500, {{0, 10, State::Idle, 10}, {0, 15, State::Idle, 25}}, 0, {}}),
    tests::CaseName());

// The config list is ordered minDuration, cooldown, threshold, and a new machine starts in Idle
// with zero time and not training.
TEST(StateMachine, StartsIdleWithTheGivenConfig) {
    auto machine = createStateMachine({milliseconds(5), milliseconds(700), 0.25f});
    EXPECT_EQ(machine->getState(), State::Idle);
    EXPECT_EQ(machine->getTimeInState(), milliseconds(0));
    EXPECT_EQ(machine->getConfig().minDuration, milliseconds(5));
    EXPECT_EQ(machine->getConfig().cooldown, milliseconds(700));
    EXPECT_EQ(machine->getConfig().threshold, 0.25f);
    EXPECT_FALSE(machine->isTraining());
}

TEST(StateMachine, DefaultConfig) {
    const StateMachineConfig config;
    EXPECT_EQ(config.minDuration, milliseconds(0));
    EXPECT_EQ(config.cooldown, milliseconds(500));
    EXPECT_EQ(config.threshold, 0.7f);
}

// Repeated start and stop calls each log only once. Updates in Training ignore the level and only
// add time, giving 60 ms. Stopping returns to Idle.
TEST(StateMachine, TrainingParksTheMachine) {
    StderrCapture capture;
    auto machine = createStateMachine({});
    machine->startTraining();
    machine->startTraining();
    EXPECT_TRUE(machine->isTraining());
    machine->update(1, milliseconds(30));
    machine->update(1, milliseconds(30));
    EXPECT_EQ(machine->getState(), State::Training);
    EXPECT_EQ(machine->getTimeInState(), milliseconds(60));
    machine->stopTraining();
    machine->stopTraining();
    EXPECT_EQ(machine->getState(), State::Idle);
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{"[INFO] Training mode started", "[INFO] Training mode stopped"}));
}

// Reset in Idle is not a change: the accumulated 40 ms stays, no callback runs, and nothing
// appears at INFO or above.
TEST(StateMachine, ResetInIdleKeepsTheTimeAndCallsNoCallback) {
    StderrCapture capture;
    auto machine = createStateMachine({});
    int changes = 0;
    machine->setStateChangeCallback([&](State, State) { ++changes; });
    machine->update(0, milliseconds(40));
    machine->reset();
    EXPECT_EQ(machine->getTimeInState(), milliseconds(40));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(capture.text(), "");  // the reset line is DEBUG
}

// changes[0] records entering Training or Detecting. Reset must add exactly one change back to
// Idle, with zero time.
TEST(StateMachine, ResetLeavesTrainingAndDetecting) {
    for (bool training : {true, false}) {
        auto machine = createStateMachine({});
        std::vector<std::pair<State, State>> changes;
        machine->setStateChangeCallback([&](State a, State b) { changes.emplace_back(a, b); });
        if (training) machine->startTraining(); else machine->update(1, milliseconds(1));
        const State before = machine->getState();
        machine->reset();
        EXPECT_EQ(machine->getState(), State::Idle);
        EXPECT_EQ(machine->getTimeInState(), milliseconds(0));
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[1], std::make_pair(before, State::Idle));
    }
}

// configure replaces the thresholds but keeps the state and its 300 ms. The next 50 ms make 350,
// which reaches the new minDuration of 350 and fires.
TEST(StateMachine, ConfigureMidDetectingKeepsStateAndTime) {
    auto machine = createStateMachine({milliseconds(1000), milliseconds(500), 0.5f});
    machine->update(1, milliseconds(10));
    machine->update(1, milliseconds(300));
    machine->configure({milliseconds(350), milliseconds(500), 0.5f});
    EXPECT_EQ(machine->getState(), State::Detecting);
    EXPECT_EQ(machine->getTimeInState(), milliseconds(300));
    EXPECT_EQ(machine->getConfig().minDuration, milliseconds(350));
    machine->update(1, milliseconds(50));
    EXPECT_EQ(machine->getState(), State::Triggered);
}

// With no callbacks set the machine still fires and logs, so callbacks are optional.
TEST(StateMachine, FiresWithoutCallbacks) {
    StderrCapture capture;
    auto machine = createStateMachine({milliseconds(0), milliseconds(500), 0.5f});
    machine->update(1, milliseconds(10));
    machine->update(1, milliseconds(10));
    EXPECT_EQ(machine->getState(), State::Triggered);
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"[INFO] Tap fired after 10ms"}));
}

// Setting the trigger callback to nullptr replaces the earlier callback, and firing then calls
// nothing.
TEST(StateMachine, ClearedTriggerCallbackIsNotCalled) {
    auto machine = createStateMachine({milliseconds(0), milliseconds(500), 0.5f});
    int triggers = 0;
    machine->setTriggerCallback([&] { ++triggers; });
    machine->setTriggerCallback(nullptr);
    machine->update(1, milliseconds(10));
    machine->update(1, milliseconds(10));
    EXPECT_EQ(machine->getState(), State::Triggered);
    EXPECT_EQ(triggers, 0);
}

TEST(StateMachine, StateNames) {
    EXPECT_STREQ(stateName(State::Idle), "Idle");
    EXPECT_STREQ(stateName(State::Training), "Training");
    EXPECT_STREQ(stateName(State::Detecting), "Detecting");
    EXPECT_STREQ(stateName(State::Triggered), "Triggered");
    EXPECT_STREQ(stateName(State::Cooldown), "Cooldown");
    // A value outside the enumerators gives "Unknown" rather than failing.
    EXPECT_STREQ(stateName(static_cast<State>(9)), "Unknown");
}

}  // namespace
}  // namespace ravelt::core
