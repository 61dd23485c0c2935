// The built driver library, loaded as SteamVR's server loads it and driven by
// the simulated server in real time. It binds SteamVR's own port range, so
// these tests run alone.
#include "tests/fakes/steamvr_server/DriverLibrary.h"
#include "tests/fakes/steamvr_server/LoopbackPorts.h"
#include "tests/fakes/steamvr_server/RealTimeWait.h"
#include "tests/fakes/steamvr_server/SimServer.h"
#include "tests/fakes/steamvr_server/SimSteamVRInstall.h"
#include "tests/fakes/steamvr_server/TapClient.h"
#include "tests/support/CaseName.h"

#include "common/DriverProtocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace ravelt::tests::sim {
namespace {

using testing::IsEmpty;
using testing::SizeIs;
using namespace std::chrono_literals;

// 1'000'000'000 / 90 is integer division, so each frame period is 11 111 111 ns, about 11.1 ms,
// SteamVR's 90 Hz.
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 90);

// Each test loads the built library from the path the build defines. ASSERT_NE in SetUp is a fatal
// failure, so the test body never runs against a null library, and the loader's error text becomes
// the failure message.
class DriverLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        library = DriverLibrary::load(RAVELT_DRIVER_LIBRARY_PATH, error);
        ASSERT_NE(library, nullptr) << error;
    }

    std::unique_ptr<DriverLibrary> library;
};

// Both calls use the same version string and must return the same non-null pointer. A successful
// call must not write the return-code slot, so the 1234 put there beforehand has to survive both
// calls.
TEST_F(DriverLibraryTest, FactoryHandsOutTheOneProviderAndLeavesTheReturnCodeAlone) {
    int returnCode = 1234;
    void* first = library->getFactory()("IServerTrackedDeviceProvider_004", &returnCode);
    void* second = library->getFactory()("IServerTrackedDeviceProvider_004", &returnCode);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(returnCode, 1234);
}

struct RefusedNameCase {
    std::string name;
    const char* interfaceName;
};

// Each row is a name the factory must refuse. One is a neighbouring version, and one is the right
// version with an extra digit, so a prefix comparison would pass it. The others are another
// interface and a null name.
class DriverLibraryFactoryTest : public DriverLibraryTest, public testing::WithParamInterface<RefusedNameCase> {};

TEST_P(DriverLibraryFactoryTest, AnyOtherNameGivesNullAndInterfaceNotFound) {
    int returnCode = 0;
    EXPECT_EQ(library->getFactory()(GetParam().interfaceName, &returnCode), nullptr);
    EXPECT_EQ(returnCode, vr::VRInitError_Init_InterfaceNotFound);
    // Also passing a null return-code pointer must still give null and write nothing through it.
    EXPECT_EQ(library->getFactory()(GetParam().interfaceName, nullptr), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Names, DriverLibraryFactoryTest,
                         testing::Values(RefusedNameCase{"OtherVersion", "IServerTrackedDeviceProvider_003"},
                                         RefusedNameCase{"LongerName", "IServerTrackedDeviceProvider_0040"},
                                         RefusedNameCase{"OtherInterface", "IVRWatchdogProvider_001"},
                                         RefusedNameCase{"Null", nullptr}),
                         ravelt::tests::CaseName());

// The version list is terminated by a null entry. Index 1 being null shows that it holds exactly
// one name.
TEST_F(DriverLibraryTest, ProviderOffersItsOwnInterfaceVersionOnly) {
    const char* const* versions = library->getProvider()->GetInterfaceVersions();
    EXPECT_STREQ(versions[0], "IServerTrackedDeviceProvider_004");
    EXPECT_EQ(versions[1], nullptr);
}

// Frames run on their own thread at 90 Hz, so each step polls with waitUntil up to kEventWaitLimit
// instead of counting frames. The test first waits until the provider has created its device, then
// taps the first port of SteamVR's range.
TEST_F(DriverLibraryTest, ATapOverLoopbackPressesTheHeadsetsClickAndCleanupAndInitStartAgain) {
    const SimSteamVRInstall install;
    SimServer server(*library->getProvider(), SimScript{}, common::steadyClock());
    ASSERT_EQ(server.init(), vr::VRInitError_None);
    server.startFrameThread(kFramePeriod);
    ASSERT_TRUE(waitUntil([&] { return !server.getRecord().creates().empty(); }, kEventWaitLimit));
    EXPECT_EQ(findDriverPort(), driver::protocol::kFirstPort);
    ASSERT_TRUE(sendTap(driver::protocol::kFirstPort));
    // The wait ends only when the first click has a recorded release: upFrame is read as not yet
    // released while it is negative.
    ASSERT_TRUE(waitUntil([&] { return !server.clicks().empty() && server.clicks().front().upFrame >= 0; }, kEventWaitLimit));
    const Click click = server.clicks().front();
    // 150'000'000 ns is 150 ms between press and release on the steady clock.
    EXPECT_GE(click.upNs - click.downNs, 150'000'000);
    // The frame thread stops before cleanup, so no frame runs during or after it. After cleanup
    // the port must refuse taps, and a second init must bind the same first port again.
    server.stopFrameThread();
    server.cleanup();
    EXPECT_FALSE(sendTap(driver::protocol::kFirstPort));

    ASSERT_EQ(server.init(), vr::VRInitError_None);
    EXPECT_EQ(findDriverPort(), driver::protocol::kFirstPort);
    server.cleanup();
    EXPECT_THAT(server.getRecord().unexpectedCalls(), IsEmpty());
}

// Ports kFirstPort through kFirstPort + kPortSpan (kPortSpan + 1 of them) are all held before
// init, so init must fail with Driver_Failed. The log line count taken before cleanup must not
// change, which shows that cleanup after a failed init writes nothing.
TEST_F(DriverLibraryTest, InitWithSteamVRsWholePortRangeTakenFailsAndCleanupStaysSilent) {
    const SimSteamVRInstall install;
    std::vector<std::unique_ptr<OccupiedPort>> taken;
    for (std::int32_t port = driver::protocol::kFirstPort;
         port <= driver::protocol::kFirstPort + driver::protocol::kPortSpan; ++port) {
        taken.push_back(std::make_unique<OccupiedPort>(port));
        ASSERT_TRUE(taken.back()->isHeld()) << "port " << port << " is in use";
    }
    SimServer server(*library->getProvider(), SimScript{}, common::steadyClock());
    EXPECT_EQ(server.init(), vr::VRInitError_Driver_Failed);
    const std::size_t lines = server.getRecord().logLines().size();
    server.cleanup();
    EXPECT_THAT(server.getRecord().logLines(), SizeIs(lines));
}

TEST_F(DriverLibraryTest, InitWithoutSteamVRsPathsFileStillStarts) {
    const SimSteamVRInstall install(SimSteamVRInstall::Layout::WithoutPathsFile);
    SimServer server(*library->getProvider(), SimScript{}, common::steadyClock());
    ASSERT_EQ(server.init(), vr::VRInitError_None);
    const auto texts = server.getRecord().logTexts();
    ASSERT_GE(texts.size(), 2u);
    // rfind(text, 0) == 0 is a starts-with check. The second log line must report the missing
    // paths file, and init still succeeds and taps are still served.
    EXPECT_EQ(texts[1].rfind("Ravelt[patch]: openvrpaths.vrpath not found at ", 0), 0u) << texts[1];
    EXPECT_TRUE(sendTap(driver::protocol::kFirstPort));
    server.cleanup();
}

}  // namespace
}  // namespace ravelt::tests::sim
