/*
 * Runs OpenVRClient against each scripted runtime harness and checks, through the runtime's
 * recorded call log, what init asks for and in what order. It also checks how a rejected interface
 * version or a failed init is reported, that the IVRApplications pointer is cached per connection,
 * and that every init and shutdown changes the connection generation. Every client method takes an
 * OpenVRClient::Lock, so each fixture helper holds the lock for exactly one call. TearDown then
 * fails the test if the fake runtime logged any violation.
 */
#include "steamvr/openvr/OpenVRClient.h"

#include "tests/steamvr/OpenVRHarness.h"
#include "tests/support/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ravelt::steamvr {
namespace {

using testing::ElementsAre;
using tests::countCalls;
using tests::FakeOpenVRScript;

class OpenVRClientTest : public testing::TestWithParam<tests::HarnessCase> {
protected:
    void SetUp() override { harness = GetParam().make(); }
    void TearDown() override { tests::expectNoViolations(*harness); }

    // Defaults to the background type, which the log shows as the first VR_InitInternal2 argument:
    // 3 for Background, 4 for Utility.
    vr::IVRSystem* init(vr::EVRInitError& error, vr::EVRApplicationType type = vr::VRApplication_Background) {
        const OpenVRClient::Lock held = client().lock();
        return client().init(held, &error, type);
    }
    void shutdown() {
        const OpenVRClient::Lock held = client().lock();
        client().shutdown(held);
    }
    vr::IVRApplications* applications() {
        const OpenVRClient::Lock held = client().lock();
        return client().applications(held);
    }
    std::uint64_t generation() {
        const OpenVRClient::Lock held = client().lock();
        return client().connectionGeneration(held);
    }
    OpenVRClient& client() { return harness->client(); }

    std::unique_ptr<tests::OpenVRHarness> harness;
};

TEST_P(OpenVRClientTest, InitChecksTheSystemVersionThenFetchesItThroughTheCache) {
    vr::EVRInitError error = vr::VRInitError_Unknown;

    EXPECT_NE(init(error), nullptr);

    EXPECT_EQ(error, vr::VRInitError_None);
    // The init token is read just before the system interface is fetched, and that order is pinned
    // here, so moving either call breaks the test.
    EXPECT_THAT(harness->calls(), ElementsAre("VR_InitInternal2(3, null)", "VR_IsInterfaceVersionValid(IVRSystem_022)",
                                              "VR_GetInitToken()", "VR_GetGenericInterface(IVRSystem_022)"));
}

TEST_P(OpenVRClientTest, RejectedSystemVersionShutsDownAndReportsInterfaceNotFound) {
    FakeOpenVRScript script;
    script.systemVersionValid = false;
    harness->setScript(script);
    vr::EVRInitError error = vr::VRInitError_None;

    EXPECT_EQ(init(error), nullptr);

    EXPECT_EQ(error, vr::VRInitError_Init_InterfaceNotFound);
    // Rejection fetches no interface and shuts the runtime down, so the failed attempt leaves no
    // connection open.
    EXPECT_THAT(harness->calls(), ElementsAre("VR_InitInternal2(3, null)", "VR_IsInterfaceVersionValid(IVRSystem_022)",
                                              "VR_ShutdownInternal()"));
}

TEST_P(OpenVRClientTest, FailedInitReportsTheRuntimeErrorAndAsksNothingElse) {
    FakeOpenVRScript script;
    script.initError = vr::VRInitError_Init_NoServerForBackgroundApp;
    harness->setScript(script);
    vr::EVRInitError error = vr::VRInitError_None;

    EXPECT_EQ(init(error, vr::VRApplication_Utility), nullptr);

    EXPECT_EQ(error, vr::VRInitError_Init_NoServerForBackgroundApp);
    // When VR_InitInternal2 itself fails, no version check, fetch or shutdown follows.
    EXPECT_THAT(harness->calls(), ElementsAre("VR_InitInternal2(4, null)"));
}

TEST_P(OpenVRClientTest, ApplicationsInterfaceIsFetchedOncePerInit) {
    vr::EVRInitError error = vr::VRInitError_None;
    init(error);

    vr::IVRApplications* first = applications();
    vr::IVRApplications* second = applications();

    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // The second lookup is served from the cache, so the runtime is asked only once.
    EXPECT_EQ(countCalls(harness->calls(), "VR_GetGenericInterface(IVRApplications_007)"), 1);
}

TEST_P(OpenVRClientTest, ApplicationsInterfaceIsFetchedAgainAfterTheTokenChanged) {
    vr::EVRInitError error = vr::VRInitError_None;
    init(error);
    applications();
    shutdown();
    init(error);

    EXPECT_NE(applications(), nullptr);

    // Shutdown followed by a new init gives a new token, which makes the cached pointer stale and
    // forces a second fetch.
    EXPECT_EQ(countCalls(harness->calls(), "VR_GetGenericInterface(IVRApplications_007)"), 2);
}

TEST_P(OpenVRClientTest, WithoutAConnectionThereIsNoApplicationsInterfaceAndEachLookupAsksAgain) {
    EXPECT_EQ(applications(), nullptr);
    EXPECT_EQ(applications(), nullptr);

    // A null result is not cached, so every lookup without a connection goes to the runtime again.
    EXPECT_EQ(countCalls(harness->calls(), "VR_GetGenericInterface(IVRApplications_007)"), 2);
}

TEST_P(OpenVRClientTest, EveryInitAndShutdownStartsANewConnectionGeneration) {
    FakeOpenVRScript failing;
    failing.initError = vr::VRInitError_Init_HmdNotFound;
    vr::EVRInitError error = vr::VRInitError_None;
    // The value before any init is recorded too, so the first init must also change it.
    std::vector<std::uint64_t> generations{generation()};

    init(error);
    generations.push_back(generation());
    shutdown();
    generations.push_back(generation());
    harness->setScript(failing);
    // This init fails, yet the generation still has to move on.
    init(error);
    generations.push_back(generation());

    for (std::size_t i = 1; i < generations.size(); ++i) {
        // Only neighbouring values are compared, so a value that comes back after two steps would
        // not fail this.
        EXPECT_NE(generations[i], generations[i - 1]) << "after step " << i;
    }
}

TEST_P(OpenVRClientTest, InitErrorDescriptionIsTheRuntimes) {
    const OpenVRClient::Lock held = client().lock();

    // The text is passed through from the runtime; the fake builds it from the numeric error, 108
    // for HmdNotFound.
    EXPECT_EQ(client().initErrorDescription(held, vr::VRInitError_Init_HmdNotFound),
              "fake description of init error 108");
}

INSTANTIATE_TEST_SUITE_P(Runtimes, OpenVRClientTest, testing::ValuesIn(tests::openVRHarnesses()), tests::CaseName());

}  // namespace
}  // namespace ravelt::steamvr
