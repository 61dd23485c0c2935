/*
 * Tests RecentSamples: append adds a batch and trims the kept samples to the newest limit values,
 * and take moves everything kept into its output. take returns false and leaves the output
 * untouched when nothing is kept. The last test runs append and take on two threads at once and
 * expects no loss or reordering.
 */
#include "audio/RecentSamples.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

namespace ravelt::audio {
namespace {

std::vector<float> counting(float first, std::size_t count) {
    std::vector<float> values(count);
    // iota fills first, first + 1, first + 2 and so on, so each value records its position.
    std::iota(values.begin(), values.end(), first);
    return values;
}

struct TrimCase {
    const char* name;
    std::vector<std::vector<float>> batches;
    std::size_t limit;
    std::vector<float> expected;
};

class RecentSamplesTrim : public testing::TestWithParam<TrimCase> {};

TEST_P(RecentSamplesTrim, KeepsTheNewestUpToTheLimit) {
    const TrimCase& c = GetParam();
    RecentSamples recent;
    for (const auto& batch : c.batches) recent.append(batch, c.limit);
    std::vector<float> out;
    // take returns true exactly when something is kept.
    EXPECT_EQ(recent.take(out), !c.expected.empty());
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecentSamplesTrim,
    testing::Values(TrimCase{"BelowLimit", {{1, 2}}, 4, {1, 2}},
                    TrimCase{"ExactlyTheLimit", {{1, 2}, {3, 4}}, 4, {1, 2, 3, 4}},
                    TrimCase{"DropsTheOldest", {{1, 2}, {3, 4, 5}}, 4, {2, 3, 4, 5}},
                    TrimCase{"OneBatchOverTheLimit", {{9}, {1, 2, 3, 4, 5, 6}}, 4, {3, 4, 5, 6}},
                    TrimCase{"ZeroLimitKeepsNothing", {{1, 2}}, 0, {}}),
    tests::CaseName());

TEST(RecentSamples, OneAndAHalfSecondsLeaveTheNewestSecond) {
    RecentSamples recent;
    // 150 packets × 480 = 72000 values. Trimming to 48000 keeps 24000 through 71999.
    for (int packet = 0; packet < 150; ++packet) recent.append(counting(packet * 480.0f, 480), 48000);
    std::vector<float> out;
    ASSERT_TRUE(recent.take(out));
    EXPECT_EQ(out, counting(24000.0f, 48000));
}

TEST(RecentSamples, TakeEmptiesAndASecondTakeLeavesTheOutputAlone) {
    RecentSamples recent;
    recent.append({1, 2, 3}, 10);
    std::vector<float> out{7, 7, 7, 7};
    ASSERT_TRUE(recent.take(out));
    // The output is replaced, not appended to: the four 7s are gone.
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3}));
    std::vector<float> untouched{5};
    EXPECT_FALSE(recent.take(untouched));
    EXPECT_EQ(untouched, std::vector<float>{5});
}

TEST(RecentSamples, ConcurrentTakesLoseNothingAndKeepTheOrder) {
    RecentSamples recent;
    constexpr int kPackets = 2000;
    constexpr std::size_t kPacketSize = 16;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int packet = 0; packet < kPackets; ++packet) {
            // The limit equals the total of 32000 values, so trimming never drops anything and any
            // gap would come from the concurrency.
            recent.append(counting(static_cast<float>(packet * kPacketSize), kPacketSize), kPackets * kPacketSize);
        }
        done = true;
    });
    std::vector<float> received;
    const auto drain = [&] {
        std::vector<float> taken;
        if (recent.take(taken)) received.insert(received.end(), taken.begin(), taken.end());
    };
    while (!done.load()) drain();
    producer.join();
    // One more take after the join collects anything appended after the loop's last drain.
    drain();
    EXPECT_EQ(received, counting(0.0f, kPackets * kPacketSize));
}

}  // namespace
}  // namespace ravelt::audio
