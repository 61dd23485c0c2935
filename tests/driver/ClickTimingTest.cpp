/*
 * Drives the device provider through a simulated SteamVR server frame by frame, and checks when a
 * tap sent to it becomes a press and a release of the headset's boolean click component. Each
 * fixture builds its scenario in script(), which SetUp hands to the harness before init, so
 * subclasses override it to add container gaps, device events or failing runtime calls. A tap made
 * with harness.tap() is taken by the next frame that runs, and frames are 10 ms apart. The
 * assertions read back the simulator's click list, its update and create records, and the logged
 * lines.
 */
#include "tests/driver/ProviderHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ravelt::driver {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using tests::sim::Click;
using tests::sim::FrameRange;
using tests::sim::SimScript;
using tests::sim::UpdateCall;

// The frame numbers below assume this period: 150 ms of release delay is 15 frames, so a tap taken
// on frame 5 is released on frame 20.
constexpr std::int64_t kFrameNs = 10'000'000;

// Down and up frame of one click, compared as a pair so ElementsAre can match a whole click list
// at once.
struct ClickFrames {
    int down;
    int up;
    bool operator==(const ClickFrames&) const = default;
};

// Lets gtest print a mismatched ClickFrames readably instead of as raw bytes.
void PrintTo(const ClickFrames& frames, std::ostream* out) { *out << "{down " << frames.down << ", up " << frames.up << "}"; }

class ClickTimingTest : public testing::Test {
protected:
    // ASSERT inside SetUp stops the test before any frame runs against a provider whose init
    // failed.
    void SetUp() override { ASSERT_EQ(harness.startAndInit(script()), vr::VRInitError_None); }
    // This is called from SetUp rather than from the constructor, so a derived fixture's override
    // is the one used. The empty default schedules no events, container gaps or failed calls.
    virtual SimScript script() { return {}; }

    // Keeps only the frame numbers of each recorded click and drops the nanosecond times; a test
    // that needs the times reads clicks() directly.
    std::vector<ClickFrames> clickFrames() const {
        std::vector<ClickFrames> result;
        for (const Click& click : harness.server->clicks()) result.push_back({click.downFrame, click.upFrame});
        return result;
    }
    std::vector<std::string> lines() { return harness.record().logTexts(); }
    // Counts of one message are taken from this filtered list, so other log output does not affect
    // them.
    std::vector<std::string> linesWith(const std::string& text) { return testsupport::linesWith(lines(), text); }

    testsupport::ProviderHarness harness;
};

// frames(5) runs frames 0 to 4, so the tap is taken on frame 5, and 150 ms later is frame 20.
// Every update must carry a zero time offset and the handle of the first created component.
TEST_F(ClickTimingTest, OneTapIsDownOnItsFrameAndUpOnTheFirstFrame150msLater) {
    harness.frames(5);
    harness.tap();
    harness.frames(30);
    EXPECT_THAT(clickFrames(), ElementsAre(ClickFrames{5, 20}));
    const Click click = harness.server->clicks().front();
    // Exact equality holds because the release delay is a whole number of 10 ms frames.
    EXPECT_EQ(click.upNs - click.downNs, kReleaseDelayNs);
    EXPECT_THAT(linesWith("UpdateBooleanComponent(down) OK"), SizeIs(1));
    EXPECT_THAT(linesWith("UpdateBooleanComponent(up) OK"), SizeIs(1));
    for (const UpdateCall& update : harness.record().updates()) {
        EXPECT_EQ(update.timeOffset, 0.0);
        EXPECT_EQ(update.handle, harness.record().creates().front().handle);
    }
}

TEST_F(ClickTimingTest, ReleaseWaitsForTheFrameThatReachesTheReleaseTime) {
    // Three 90 ms frames (0 to 2) run first, so the tap is pressed on frame 3.
    harness.server->runFrames(3, std::chrono::nanoseconds(std::chrono::milliseconds(90)));
    harness.tap();
    // Frames 90 ms apart: the one 90 ms after the press is too early, the one at 180 ms releases.
    harness.server->runFrames(4, std::chrono::nanoseconds(std::chrono::milliseconds(90)));
    EXPECT_THAT(clickFrames(), ElementsAre(ClickFrames{3, 5}));
}

// The second tap is taken on frame 15, while the first press is still down. It gives no new press,
// and the release moves to 15 + 15 = frame 30.
TEST_F(ClickTimingTest, TwoTaps100msApartMergeIntoOnePressReleased150msAfterTheSecond) {
    harness.frames(5);
    harness.tap();
    harness.frames(10);
    harness.tap();
    harness.frames(30);
    EXPECT_THAT(clickFrames(), ElementsAre(ClickFrames{5, 30}));
}

// The first click ends on frame 20, before the second tap is taken on frame 25. That tap gets its
// own press, released on frame 40.
TEST_F(ClickTimingTest, TapsMoreThan150msApartGiveTwoClicks) {
    harness.frames(5);
    harness.tap();
    harness.frames(20);
    harness.tap();
    harness.frames(20);
    EXPECT_THAT(clickFrames(), ElementsAre(ClickFrames{5, 20}, ClickFrames{25, 40}));
}

// Taps queued before the same frame collapse into one down and one up update, not three presses.
TEST_F(ClickTimingTest, ThreeTapsTakenInOneFrameGiveOnePressFromThatFrame) {
    harness.frames(5);
    harness.tap();
    harness.tap();
    harness.tap();
    harness.frames(30);
    EXPECT_THAT(clickFrames(), ElementsAre(ClickFrames{5, 20}));
    EXPECT_THAT(harness.record().updates(), SizeIs(2));
}

// Each tap renews the release before it comes due, so the press lasts about 6 s. Even so, no line
// mentioning the watchdog may appear.
TEST_F(ClickTimingTest, ATapEvery100msFor6sHoldsOnePressWithoutTheWatchdog) {
    harness.frames(5);
    for (int tap = 0; tap < 60; ++tap) {
        harness.tap();
        harness.frames(10);
    }
    harness.frames(20);
    // The last tap is taken on frame 5 + 59 * 10; the press ends 150 ms later.
    EXPECT_THAT(clickFrames(), ElementsAre(ClickFrames{5, 610}));
    EXPECT_THAT(linesWith("watchdog"), IsEmpty());
}

// Frame 5 presses, then the clock jumps 6 s before frame 6. That frame is far past the release
// time and sends the up itself.
TEST_F(ClickTimingTest, APressAcrossALongStallIsReleasedByItsReleaseNotTheWatchdog) {
    harness.frames(5);
    harness.tap();
    harness.frames(1);
    harness.clock.advance(std::chrono::seconds(6));
    harness.frames(1);
    EXPECT_THAT(clickFrames(), ElementsAre(ClickFrames{5, 6}));
    EXPECT_THAT(linesWith("watchdog"), IsEmpty());
}

// The clock moves 3 s between sending the tap and the first frame that takes it. The tap is then
// never pressed, and no update reaches the runtime.
TEST_F(ClickTimingTest, ATapTheFramesTakeOnlyAfterItsClientGaveUpIsNeverPressed) {
    harness.frames(5);
    harness.tap();
    harness.clock.advance(std::chrono::seconds(3));
    harness.frames(30);
    EXPECT_THAT(clickFrames(), IsEmpty());
    EXPECT_THAT(harness.record().updates(), IsEmpty());
}

// Cleanup followed by init must make the next frame log the banner again, so exactly two banner
// lines appear across the two runs.
TEST_F(ClickTimingTest, TheFirstFrameLogsTheBannerOnceAndAgainAfterCleanupAndInit) {
    harness.frames(5);
    harness.server->cleanup();
    ASSERT_EQ(harness.server->init(), vr::VRInitError_None);
    harness.frames(5);
    const std::string banner = std::string("Ravelt driver v0.1.0 built ") + __DATE__;
    const auto banners = linesWith(" - RunFrame starting");
    ASSERT_THAT(banners, SizeIs(2));
    // rfind at position 0 is a starts-with test: the line must begin with the version and the
    // build date.
    EXPECT_EQ(banners.front().rfind(banner, 0), 0u) << banners.front();
}

// The headset container exists only from frame 10 on.
class ClickBeforeContainerTest : public ClickTimingTest {
protected:
    SimScript script() override {
        SimScript result;
        result.containerFromFrame = 10;
        return result;
    }
};

// Taps on frames 2 and 3 find no component and are dropped, not held: the component created on
// frame 10 never receives an update. The awaiting message is logged once for the whole stretch
// without a container.
TEST_F(ClickBeforeContainerTest, TapsBeforeTheHeadsetHasAContainerAreDroppedAndNeverPressedLater) {
    harness.frames(2);
    harness.tap();
    harness.frames(1);
    harness.tap();
    harness.frames(40);
    EXPECT_THAT(linesWith("Ravelt: dropped tap command (handle invalid)"), SizeIs(2));
    EXPECT_THAT(linesWith("Ravelt: awaiting HMD container"), SizeIs(1));
    ASSERT_THAT(harness.record().creates(), SizeIs(1));
    EXPECT_EQ(harness.record().creates().front().frame, 10);
    EXPECT_EQ(harness.record().creates().front().path, "/input/system/click");
    EXPECT_THAT(harness.record().updates(), IsEmpty());
}

// The HMD is deactivated on frame 8, and its container is absent from frame 8 until frame 12.
// deactivatedDevice lets a subclass send the same event for another device.
class ClickDeactivationTest : public ClickTimingTest {
protected:
    SimScript script() override {
        SimScript result;
        result.events = {{8, vr::VREvent_TrackedDeviceDeactivated, deactivatedDevice()}};
        result.containerGaps = {FrameRange{8, 12}};
        return result;
    }
    virtual vr::TrackedDeviceIndex_t deactivatedDevice() const { return vr::k_unTrackedDeviceIndex_Hmd; }
};

// The press from frame 5 is lost with the component on frame 8, so only the down update exists and
// no up goes to the vanished handle. The replacement is created on frame 12. A later tap, taken on
// frame 40, presses and releases that new handle.
TEST_F(ClickDeactivationTest, HeadsetLostWhileDownSendsNoUpAndTheNewComponentStartsReleased) {
    harness.frames(5);
    harness.tap();
    harness.frames(35);
    EXPECT_THAT(harness.record().updates(), SizeIs(1));
    EXPECT_THAT(linesWith("Ravelt: HMD deactivated, handle invalidated"), SizeIs(1));
    EXPECT_THAT(linesWith("Ravelt: awaiting HMD container"), SizeIs(1));
    const auto creates = harness.record().creates();
    ASSERT_THAT(creates, SizeIs(2));
    EXPECT_EQ(creates[1].frame, 12);

    harness.tap();
    harness.frames(20);
    const auto updates = harness.record().updates();
    ASSERT_THAT(updates, SizeIs(3));
    EXPECT_EQ(updates[1].handle, creates[1].handle);
    EXPECT_TRUE(updates[1].value);
    EXPECT_FALSE(updates[2].value);
}

// Same script, but the deactivation event names device 1 instead of the headset.
class ClickOtherDeviceDeactivationTest : public ClickDeactivationTest {
protected:
    vr::TrackedDeviceIndex_t deactivatedDevice() const override { return 1; }
};

// The event is polled once yet changes nothing: the click runs from frame 5 to 20, only one
// component exists, and nothing about deactivation is logged.
TEST_F(ClickOtherDeviceDeactivationTest, AnotherDeviceGoingAwayChangesNothing) {
    harness.frames(5);
    harness.tap();
    harness.frames(35);
    EXPECT_EQ(harness.record().polledEvents(), 1);
    EXPECT_THAT(clickFrames(), ElementsAre(ClickFrames{5, 20}));
    EXPECT_THAT(harness.record().creates(), SizeIs(1));
    EXPECT_THAT(linesWith("deactivated"), IsEmpty());
}

// The first update call fails, and so do the second and third creation calls, matching the frame
// trace in the test.
class ClickFailedPressTest : public ClickTimingTest {
protected:
    SimScript script() override {
        SimScript result;
        result.failedUpdates = {{1, vr::VRInputError_IPCError}};
        result.failedCreations = {{2, vr::VRInputError_InvalidDevice}, {3, vr::VRInputError_InvalidDevice}};
        return result;
    }
};

TEST_F(ClickFailedPressTest, AFailedPressDropsLaterTapsUntilTheComponentIsCreatedAgain) {
    harness.frames(5);
    harness.tap();
    harness.frames(1);  // frame 5: the press fails
    harness.tap();
    harness.frames(3);  // frames 6 and 7: creation fails, the tap is dropped; frame 8: created
    harness.tap();
    harness.frames(30);
    EXPECT_THAT(linesWith("Ravelt: UpdateBooleanComponent(down) failed: IPCError (7)"), SizeIs(1));
    EXPECT_THAT(linesWith("Ravelt: CreateBooleanComponent failed: InvalidDevice (9)"), SizeIs(2));
    EXPECT_THAT(linesWith("Ravelt: dropped tap command (handle invalid)"), SizeIs(1));
    // There are four creations: the initial one, the failures on frames 6 and 7, and the success
    // on frame 8. The tap taken on frame 9 then runs normally to frame 24.
    const auto creates = harness.record().creates();
    ASSERT_THAT(creates, SizeIs(4));
    EXPECT_EQ(creates[3].frame, 8);
    EXPECT_THAT(clickFrames(), ElementsAre(ClickFrames{9, 24}));
}

// Only the second update call, the release, fails.
class ClickFailedReleaseTest : public ClickTimingTest {
protected:
    SimScript script() override {
        SimScript result;
        result.failedUpdates = {{2, vr::VRInputError_InvalidHandle}};
        return result;
    }
};

// The up on frame 20 fails with an invalid handle, so frame 21 creates the component again. No
// further update follows, which leaves two.
TEST_F(ClickFailedReleaseTest, AFailedReleaseTreatsTheComponentAsLostAndCreatesItAgain) {
    harness.frames(5);
    harness.tap();
    harness.frames(30);
    EXPECT_THAT(linesWith("Ravelt: UpdateBooleanComponent(up) failed: InvalidHandle (3)"), SizeIs(1));
    const auto creates = harness.record().creates();
    ASSERT_THAT(creates, SizeIs(2));
    EXPECT_EQ(creates[1].frame, 21);
    EXPECT_THAT(harness.record().updates(), SizeIs(2));
}

// Two stretches without a container: frames 0 to 2, and frames 10 to 14 after the headset's
// deactivation.
class ClickContainerStretchesTest : public ClickTimingTest {
protected:
    SimScript script() override {
        SimScript result;
        result.containerFromFrame = 3;
        result.containerGaps = {FrameRange{10, 15}};
        result.events = {{10, vr::VREvent_TrackedDeviceDeactivated, vr::k_unTrackedDeviceIndex_Hmd}};
        return result;
    }
};

// The awaiting message is logged once per stretch, not once per frame, and the component is
// created on the first frame after each stretch.
TEST_F(ClickContainerStretchesTest, AwaitingTheContainerIsLoggedOncePerStretchWithoutOne) {
    harness.frames(20);
    EXPECT_THAT(linesWith("Ravelt: awaiting HMD container"), SizeIs(2));
    const auto creates = harness.record().creates();
    ASSERT_THAT(creates, SizeIs(2));
    EXPECT_EQ(creates[0].frame, 3);
    EXPECT_EQ(creates[1].frame, 15);
}

}  // namespace
}  // namespace ravelt::driver
