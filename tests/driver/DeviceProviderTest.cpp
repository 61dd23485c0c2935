/*
 * Tests the device provider's lifecycle against a simulated runtime and a simulated SteamVR
 * install. Init fetches the runtime interfaces in a fixed order, patches the compositor bindings,
 * and starts an HTTP server on the first free port of a range; Cleanup stops that server again.
 * Most tests go through ProviderHarness, while the failure cases script missing or throwing
 * interfaces or occupy every port. They check both the runtime log and standard error, captured by
 * StderrCapture, because lines written without a runtime context go to standard error with a
 * "[Ravelt Driver] " prefix.
 */
#include "tests/driver/ProviderHarness.h"
#include "tests/fakes/steamvr_server/RealTimeWait.h"

#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace ravelt::driver {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::SizeIs;
using tests::sim::SimScript;
using tests::sim::SimSteamVRInstall;
using testsupport::linesWith;
using testsupport::ProviderHarness;

// Interfaces Init asks for, in request order. The missing-interface cases rely on this order,
// since Init stops at the first interface it cannot get.
const std::vector<std::string> kInitInterfaces = {"IVRServerDriverHost_006", "IVRSettings_003", "IVRProperties_001",
                                                  "IVRDriverLog_001",        "IVRDriverManager_001", "IVRResources_001"};

// Parses without exceptions: a missing or malformed file yields a discarded value instead of
// throwing.
nlohmann::json readJson(const std::filesystem::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

// The whole Init log is pinned line by line: the backup comes before the generic bindings are
// patched, then the lighthouse files are written, and the server's bind sequence ends on the
// harness's first port.
TEST(DeviceProviderTest, InitPatchesTheBindingsThenServesTapsOnTheFirstFreePort) {
    ProviderHarness harness;
    ASSERT_EQ(harness.startAndInit(), vr::VRInitError_None);
    const std::string port = std::to_string(harness.firstPort);
    const std::string config = harness.install.getConfigDir().string();
    const std::string separator(1, std::filesystem::path::preferred_separator);
    EXPECT_THAT(harness.record().logTexts(),
                ElementsAreArray(std::vector<std::string>{
                    "Ravelt driver initializing (sidecar mode)",
                    "Ravelt[patch]: backed up original to " + config + separator +
                        "vrcompositor_bindings_generic_hmd.json.ravelt_backup",
                    "Ravelt[patch]: patched " + config + separator + "vrcompositor_bindings_generic_hmd.json",
                    "Ravelt[patch]: wrote " + config + separator +
                        "vrcompositor_bindings_lighthouse_hmd.json (dashboard+lasermouse for lighthouse_hmd)",
                    "Ravelt[patch]: wrote " + config + separator +
                        "lighthouse_hmd_profile.json (input profile for lighthouse_hmd)",
                    "HttpServer created (host: 127.0.0.1, port: " + port + ")",
                    "Starting HttpServer...",
                    "Trying to bind to port " + port + "...",
                    "HttpServer thread starting on 127.0.0.1:" + port,
                    "Successfully bound to port " + port,
                    "HttpServer started successfully on port " + port,
                    "Ravelt: HTTP server listening on port " + port,
                }));
    // value() falls back to false if the patch marker key is absent.
    EXPECT_EQ(readJson(harness.install.getGenericBindingsPath()).value("ravelt_patched_v2", false), true);
    // The input interface is fetched on first use, not at Init.
    EXPECT_EQ(harness.record().interfaceRequests(), kInitInterfaces);
    // The tap sent over HTTP stays in the provider's queue, because no frame has run to take it.
    EXPECT_TRUE(tests::sim::sendTap(harness.getPort()));
    EXPECT_EQ(harness.provider.getTapQueue()->size(), 1u);
    EXPECT_THAT(harness.record().unexpectedCalls(), IsEmpty());
}

// With no openvrpaths.vrpath, the patch step logs the path it tried right after the opening line,
// and Init still ends with the server listening.
TEST(DeviceProviderTest, InitWithoutSteamVRsPathsFileLogsWhyAndStillStarts) {
    ProviderHarness harness(SimSteamVRInstall::Layout::WithoutPathsFile);
    ASSERT_EQ(harness.startAndInit(), vr::VRInitError_None);
    const auto texts = harness.record().logTexts();
    ASSERT_GE(texts.size(), 2u);
    const std::string pathsFile =
        (harness.install.getLocalAppData() / "openvr" / "openvrpaths.vrpath").string();
    EXPECT_EQ(texts[1], "Ravelt[patch]: openvrpaths.vrpath not found at " + pathsFile);
    EXPECT_EQ(texts.back(), "Ravelt: HTTP server listening on port " + std::to_string(harness.firstPort));
}

// One interface to withhold, plus how many requests Init makes before giving up. That count is the
// interface's position in kInitInterfaces, counting itself.
struct MissingInterfaceCase {
    std::string name;
    std::string version;
    std::size_t requestsBeforeGivingUp;
};

class DeviceProviderMissingInterfaceTest : public testing::TestWithParam<MissingInterfaceCase> {};

// Whichever interface is missing, nothing is logged to the runtime or to standard error and no
// server exists. A later Cleanup must stay silent as well.
TEST_P(DeviceProviderMissingInterfaceTest, InitReturnsTheContextsErrorBeforeLoggingAnything) {
    tests::StderrCapture standardError;
    ProviderHarness harness;
    SimScript script;
    script.missingInterfaces = {GetParam().version};
    EXPECT_EQ(harness.startAndInit(script), vr::VRInitError_Init_InterfaceNotFound);
    EXPECT_THAT(harness.record().logTexts(), IsEmpty());
    EXPECT_THAT(standardError.messages(), IsEmpty());
    EXPECT_EQ(harness.provider.getHttpServer(), nullptr);
    EXPECT_THAT(harness.record().interfaceRequests(), SizeIs(GetParam().requestsBeforeGivingUp));
    harness.provider.Cleanup();
    EXPECT_THAT(standardError.messages(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Interfaces, DeviceProviderMissingInterfaceTest,
                         testing::Values(MissingInterfaceCase{"ServerDriverHost", "IVRServerDriverHost_006", 1},
                                         MissingInterfaceCase{"Settings", "IVRSettings_003", 2},
                                         MissingInterfaceCase{"Properties", "IVRProperties_001", 3},
                                         MissingInterfaceCase{"DriverLog", "IVRDriverLog_001", 4},
                                         MissingInterfaceCase{"DriverManager", "IVRDriverManager_001", 5},
                                         MissingInterfaceCase{"Resources", "IVRResources_001", 6}),
                         tests::CaseName());

// Init does not need the input interface. Its absence shows up once per frame, so three frames
// give three failure lines.
TEST(DeviceProviderTest, WithoutTheInputInterfaceInitSucceedsAndEveryFrameSaysWhyNothingIsCreated) {
    ProviderHarness harness;
    SimScript script;
    script.missingInterfaces = {"IVRDriverInput_003"};
    ASSERT_EQ(harness.startAndInit(script), vr::VRInitError_None);
    harness.frames(3);
    EXPECT_THAT(linesWith(harness.record().logTexts(), "Ravelt: CreateBooleanComponent failed: no IVRDriverInput_003"),
                SizeIs(3));
}

TEST(DeviceProviderTest, ARuntimeThatThrowsFailsInitAndIsLetGo) {
    tests::StderrCapture standardError;
    ProviderHarness harness;
    SimScript script;
    script.throwingInterfaces = {"IVRSettings_003"};
    // An exception from the runtime becomes Driver_Failed, with its message logged once.
    EXPECT_EQ(harness.startAndInit(script), vr::VRInitError_Driver_Failed);
    EXPECT_THAT(harness.record().logTexts(),
                ElementsAre("Ravelt: Init failed: simulated runtime failure for IVRSettings_003"));
    const std::size_t requests = harness.record().interfaceRequests().size();
    // Without a context the driver asks the runtime for nothing more.
    harness.provider.RunFrame();
    EXPECT_EQ(harness.record().interfaceRequests().size(), requests);
    // With no runtime context, the frame banner goes to standard error, once.
    EXPECT_THAT(linesWith(standardError.messages(), "RunFrame starting"), SizeIs(1));
}

TEST(DeviceProviderTest, InitWithEveryPortTakenFailsAndTheFollowingCleanupIsSilent) {
    tests::StderrCapture standardError;
    ProviderHarness harness;
    std::vector<std::unique_ptr<tests::sim::OccupiedPort>> taken;
    // The bound is inclusive: kPortSpan + 1 ports from firstPort, the provider's whole range, are
    // held before Init.
    for (std::int32_t port = harness.firstPort; port <= harness.firstPort + protocol::kPortSpan; ++port) {
        taken.push_back(std::make_unique<tests::sim::OccupiedPort>(port));
        ASSERT_TRUE(taken.back()->isHeld());
    }
    EXPECT_EQ(harness.startAndInit(), vr::VRInitError_Driver_Failed);
    EXPECT_EQ(harness.record().logTexts().back(), "Ravelt: failed to start HTTP server");
    // Cleanup after a failed start must add no line to the runtime log or to standard error.
    const std::size_t linesAfterInit = harness.record().logLines().size();
    harness.provider.Cleanup();
    EXPECT_EQ(harness.record().logLines().size(), linesAfterInit);
    EXPECT_THAT(standardError.messages(), IsEmpty());
}

TEST(DeviceProviderTest, CleanupStopsTheServerAndEndsOnStandardErrorOnceTheContextIsGone) {
    tests::StderrCapture standardError;
    ProviderHarness harness;
    ASSERT_EQ(harness.startAndInit(), vr::VRInitError_None);
    const std::int32_t port = harness.getPort();
    // Clearing the record first leaves only Cleanup's own lines to compare.
    harness.record().clear();
    harness.provider.Cleanup();
    EXPECT_THAT(harness.record().logTexts(), ElementsAre("Ravelt driver cleaning up...", "Stopping HttpServer...",
                                                         "HttpServer thread exiting", "HttpServer stopped"));
    // The closing line is written after the runtime context is released, so it appears only on
    // standard error.
    EXPECT_THAT(standardError.messages(), ElementsAre("[Ravelt Driver] Ravelt driver cleanup complete"));
    EXPECT_EQ(harness.provider.getHttpServer(), nullptr);
    EXPECT_EQ(harness.provider.getTapQueue(), nullptr);
    EXPECT_FALSE(tests::sim::sendTap(port));

    // A second Cleanup finds nothing to stop and logs nothing.
    standardError.clear();
    harness.record().clear();
    harness.provider.Cleanup();
    EXPECT_THAT(harness.record().logTexts(), IsEmpty());
    EXPECT_THAT(standardError.messages(), IsEmpty());
}

// The tap sent before Cleanup went to the old queue. Re-init rebinds firstPort, freed by Cleanup,
// and creates an empty queue.
TEST(DeviceProviderTest, InitAfterCleanupBindsTheFirstFreePortAgainWithAFreshQueue) {
    ProviderHarness harness;
    ASSERT_EQ(harness.startAndInit(), vr::VRInitError_None);
    harness.tap();
    harness.provider.Cleanup();
    ASSERT_EQ(harness.server->init(), vr::VRInitError_None);
    EXPECT_EQ(harness.getPort(), harness.firstPort);
    EXPECT_EQ(harness.provider.getTapQueue()->size(), 0u);
    EXPECT_TRUE(tests::sim::sendTap(harness.getPort()));
}

TEST(DeviceProviderTest, DestroyedWithoutCleanupItClosesThePortWithoutWaitingForItsThreads) {
    tests::StderrCapture standardError;
    tests::ManualClock clock;
    const SimSteamVRInstall install;
    // The range must cover the provider's whole port span, kPortSpan + 1 ports.
    const std::int32_t firstPort = tests::sim::findFreePortRange(protocol::kPortSpan + 1);
    // The provider is built by hand so the test can destroy it while it is still initialised,
    // without calling Cleanup.
    auto provider = std::make_unique<DeviceProvider>(clock, firstPort);
    tests::sim::SimServer server(*provider, SimScript{}, clock);
    ASSERT_EQ(server.init(), vr::VRInitError_None);
    server.runFrames(2, testsupport::kFrameTime);
    ASSERT_TRUE(tests::sim::sendTap(firstPort));
    server.getRecord().clear();

    // Only the process's end destroys an initialised provider: the runtime is
    // not called any more, and the lines go to standard error.
    provider.reset();
    EXPECT_THAT(server.getRecord().logTexts(), IsEmpty());
    // The abandoned listening thread ends on its own; its last line is its
    // last use of standard error.
    const std::string lastLine = "[Ravelt Driver] HttpServer thread exiting";
    tests::sim::waitUntil([&] { return standardError.text().find(lastLine) != std::string::npos; },
                          tests::sim::kEventWaitLimit);
    // The thread's exit line may land anywhere among the others, so it is removed once and the
    // remaining four are checked in order.
    std::vector<std::string> lines = standardError.messages();
    ASSERT_EQ(std::erase(lines, lastLine), 1u);
    EXPECT_THAT(lines,
                ElementsAre("[Ravelt Driver] Ravelt driver cleaning up...", "[Ravelt Driver] Stopping HttpServer...",
                            "[Ravelt Driver] HttpServer stopped", "[Ravelt Driver] Ravelt driver cleanup complete"));
    EXPECT_FALSE(tests::sim::sendTap(firstPort));
}

TEST(DeviceProviderTest, OffersOnlyItsOwnInterfaceVersionAndNeverBlocksStandby) {
    ProviderHarness harness;
    ASSERT_EQ(harness.startAndInit(), vr::VRInitError_None);
    // The returned array is null-terminated and holds exactly one version.
    const char* const* versions = harness.provider.GetInterfaceVersions();
    ASSERT_NE(versions, nullptr);
    EXPECT_STREQ(versions[0], "IServerTrackedDeviceProvider_004");
    EXPECT_EQ(versions[1], nullptr);

    // Standby is only logged; it sends no input updates.
    harness.record().clear();
    EXPECT_FALSE(harness.provider.ShouldBlockStandbyMode());
    harness.provider.EnterStandby();
    harness.provider.LeaveStandby();
    EXPECT_THAT(harness.record().logTexts(),
                ElementsAre("Ravelt driver entering standby", "Ravelt driver leaving standby"));
    EXPECT_THAT(harness.record().updates(), IsEmpty());
}

}  // namespace
}  // namespace ravelt::driver
