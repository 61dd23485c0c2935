// The main loop's pacing: a drawn pass lasts one 60 Hz frame from its start,
// a pass that draws nothing 50 ms, on a clock that only moves when told to.
#include "apps/MainLoopPacing.h"

#include "tests/fakes/ManualClock.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace ravelt::tests {
namespace {

using namespace std::chrono_literals;
using apps::MainLoopPacing;
using apps::PassEnd;

// How long the pass slept after `work`.
std::chrono::nanoseconds restAfter(std::chrono::nanoseconds work, PassEnd end) {
    ManualClock clock;
    MainLoopPacing pacing(clock);
    pacing.startPass();
    clock.advance(work);
    const auto before = clock.now();
    pacing.endPass(end);
    return clock.now() - before;
}

struct PassCase {
    std::string name;
    std::chrono::nanoseconds work;
    PassEnd end;
    std::chrono::nanoseconds rest;
};

class PassRestTest : public testing::TestWithParam<PassCase> {};

TEST_P(PassRestTest, SleepsWhatIsLeftOfThePass) {
    EXPECT_EQ(restAfter(GetParam().work, GetParam().end), GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, PassRestTest,
    testing::Values(PassCase{"PresentReturnedAtOnce", 0ms, PassEnd::Presented, 17ms},
                    PassCase{"SomeWork", 10ms, PassEnd::Presented, 7ms},
                    PassCase{"WholeFrameOfWork", MainLoopPacing::kFrame, PassEnd::Presented, 0ms},
                    PassCase{"PresentWaitedForTheDisplay", 17ms, PassEnd::Presented, 0ms},
                    PassCase{"SlowFrame", 40ms, PassEnd::Presented, 0ms},
                    PassCase{"SkippedFast", 0ms, PassEnd::Skipped, 50ms},
                    PassCase{"SkippedAfterWork", 30ms, PassEnd::Skipped, 50ms}),
    CaseName());

TEST(MainLoopPacingTest, NoDrawnPassIsShorterThanOneFrame) {
    for (std::chrono::nanoseconds work = 0ns; work < 20ms; work += 333us) {
        EXPECT_GE(work + restAfter(work, PassEnd::Presented), MainLoopPacing::kFrame) << work.count();
    }
}

}  // namespace
}  // namespace ravelt::tests
