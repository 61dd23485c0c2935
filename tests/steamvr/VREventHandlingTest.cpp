/*
 * Tests handleVREvent, which takes a system seam, an event sink and a raw event type number.
 * StrictMock fails the test on any unexpected call. The quit case therefore pins an exact order:
 * the log line, then acknowledgeQuitExiting, then Quit reported to the sink. The ignored cases
 * prove that other types touch neither seam and log nothing.
 */
#include "steamvr/VREventHandling.h"

#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ravelt::steamvr {
namespace {

using testing::ElementsAre;
using testing::InSequence;
using testing::IsEmpty;
using testing::StrictMock;

class MockSystemSeam : public IVRSystemSeam {
public:
    MOCK_METHOD(void, acknowledgeQuitExiting, (), (override));
};

class MockEventSink : public IEventSink {
public:
    MOCK_METHOD(void, onEvent, (VREventType type), (override));
};

TEST(HandleVREventTest, QuitIsLoggedAcknowledgedThenReported) {
    tests::StderrCapture log;
    StrictMock<MockSystemSeam> system;
    StrictMock<MockEventSink> sink;
    {
        InSequence order;
        EXPECT_CALL(system, acknowledgeQuitExiting())
            .WillOnce([&] { EXPECT_THAT(log.messages(), ElementsAre("[INFO] SteamVR quit event received")); });
        EXPECT_CALL(sink, onEvent(VREventType::Quit));
    }

    // 700 is OpenVR's VREvent_Quit.
    handleVREvent(system, sink, 700);
}

struct IgnoredEventCase {
    std::string name;
    std::uint32_t eventType;
};

class HandleIgnoredEventTest : public testing::TestWithParam<IgnoredEventCase> {};

TEST_P(HandleIgnoredEventTest, TouchesNeitherSeamNorSink) {
    tests::StderrCapture log;
    StrictMock<MockSystemSeam> system;
    StrictMock<MockEventSink> sink;

    handleVREvent(system, sink, GetParam().eventType);

    EXPECT_THAT(log.messages(), IsEmpty());
}

// Neighbours of 700 and 0x10000 + 700 check that the whole type number is compared, not just its
// low bits.
INSTANTIATE_TEST_SUITE_P(OtherRuntimeEvents, HandleIgnoredEventTest,
                         testing::Values(IgnoredEventCase{"None", 0}, IgnoredEventCase{"DeviceActivated", 100},
                                         IgnoredEventCase{"ProcessQuit", 701},
                                         IgnoredEventCase{"QuitAcknowledged", 703},
                                         IgnoredEventCase{"DriverRequestedQuit", 704},
                                         IgnoredEventCase{"QuitPlusOne", 0x10000 + 700}),
                         tests::CaseName());

}  // namespace
}  // namespace ravelt::steamvr
