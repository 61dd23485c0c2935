#include "driver/TapQueue.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ravelt::driver
