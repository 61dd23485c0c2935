#include "driver/TapQueue.h"

#include "tests/fakes/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ravelt::driver {
namespace {

TEST(TapQueueTest, NinthTapDropsTheOldestAndTheQueueEmptiesInEightTakes) {
    TapQueue queue;
    for (int tap = 0; tap < 9; ++tap) {
        queue.push();
    }
    EXPECT_EQ(queue.size(), 8u);
    int taken = 0;
    while (queue.tryPop()) {
        ++taken;
    }
    EXPECT_EQ(taken, 8);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(TapQueueTest, EmptyQueueGivesNothing) {
    TapQueue queue;
    EXPECT_FALSE(queue.tryPop());
    queue.push();
    EXPECT_TRUE(queue.tryPop());
    EXPECT_FALSE(queue.tryPop());
}

// Frames that stall must not press taps whose client gave up long ago.
TEST(TapQueueTest, TapsOlderThanTheClientsTimeoutAreDroppedAndTheFreshOnesTaken) {
    tests::ManualClock clock;
    TapQueue queue(clock);
    queue.push();
    queue.push();
    clock.advance(TapQueue::kMaxAge);
    queue.push();
    clock.advance(std::chrono::nanoseconds(1));
    EXPECT_TRUE(queue.tryPop());  // the third, exactly at its age limit
    EXPECT_FALSE(queue.tryPop());
    EXPECT_EQ(queue.size(), 0u);
}

}  // namespace
}  // namespace ravelt::driver
