/*
 * Tests the adapter that wraps a client's IVRApplications behind IVRApplicationsSurface. Each
 * parameterised test runs against every harness from openVRHarnesses. SetUp builds the harness and
 * then the surface from its client, and TearDown checks the harness for recorded violations. The
 * surface must answer IPCFailed while no connection is open or after it shuts down, and pass the
 * runtime's answers through unchanged while one is open. A separate suite checks the built-in
 * error names against an in-process harness that never connects.
 */
#include "steamvr/VRApplicationsAdapter.h"

#include "tests/steamvr/OpenVRHarness.h"
#include "tests/support/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ravelt::steamvr {
namespace {

using testing::ElementsAre;

class VRApplicationsAdapterTest : public testing::TestWithParam<tests::HarnessCase> {
protected:
    // The surface is created before any connection exists, yet later tests reach the runtime
    // through it, so it finds the interface when called, not when created.
    void SetUp() override {
        harness = GetParam().make();
        surface = createVRApplicationsSurface(harness->client());
    }
    void TearDown() override { tests::expectNoViolations(*harness); }

    // The calls that reached the runtime's IVRApplications.
    std::vector<std::string> applicationsCalls() const {
        return tests::callsStartingWith(harness->calls(), "IVRApplications::");
    }

    std::unique_ptr<tests::OpenVRHarness> harness;
    std::unique_ptr<IVRApplicationsSurface> surface;
};

TEST_P(VRApplicationsAdapterTest, WithoutAClientAnswersAsIfSteamVRWereUnreachable) {
    // No initOther has run, so every call answers as an unreachable SteamVR;
    // isApplicationInstalled has no error code and answers false.
    EXPECT_EQ(surface->addApplicationManifest("C:\\Ravelt\\app.vrmanifest", false), vr::VRApplicationError_IPCFailed);
    EXPECT_FALSE(surface->isApplicationInstalled("quorvanta.ravelt"));
    EXPECT_EQ(surface->setApplicationAutoLaunch("quorvanta.ravelt", true), vr::VRApplicationError_IPCFailed);
    EXPECT_EQ(surface->removeApplicationManifest("C:\\Ravelt\\app.vrmanifest"), vr::VRApplicationError_IPCFailed);
    // 105 is VRApplicationError_IPCFailed, named by the surface itself since no runtime can be
    // asked.
    EXPECT_STREQ(surface->getApplicationsErrorNameFromEnum(105), "VRApplicationError_IPCFailed");
}

TEST_P(VRApplicationsAdapterTest, ForwardsToTheRuntimeUnchanged) {
    tests::FakeOpenVRScript script;
    // The scripted errors are all different, so each result shows which call it came from.
    script.addManifestError = 107;
    script.removeManifestError = 104;
    script.autoLaunchError = 101;
    script.installedFromCall = 1;
    harness->setScript(script);
    ASSERT_EQ(harness->initOther(vr::VRApplication_Utility), vr::VRInitError_None);

    EXPECT_EQ(surface->addApplicationManifest("C:\\R a\\app.vrmanifest", false), 107);
    // Both values of the second argument must reach the runtime, as the recorded calls show.
    EXPECT_EQ(surface->addApplicationManifest("C:\\R a\\app.vrmanifest", true), 107);
    EXPECT_TRUE(surface->isApplicationInstalled("quorvanta.ravelt"));
    EXPECT_EQ(surface->setApplicationAutoLaunch("quorvanta.ravelt", true), 101);
    EXPECT_EQ(surface->removeApplicationManifest("C:\\R a\\app.vrmanifest"), 104);
    // 300 has no built-in name (the error-name suite expects Unknown for it), so the fake's text
    // proves the name came from the runtime.
    EXPECT_STREQ(surface->getApplicationsErrorNameFromEnum(300), "fake name of application error 300");

    // The record shows that paths containing a space arrive unchanged and that calls keep their
    // order.
    EXPECT_THAT(applicationsCalls(),
                ElementsAre("IVRApplications::AddApplicationManifest(C:\\R a\\app.vrmanifest, false)",
                            "IVRApplications::AddApplicationManifest(C:\\R a\\app.vrmanifest, true)",
                            "IVRApplications::IsApplicationInstalled(quorvanta.ravelt)",
                            "IVRApplications::SetApplicationAutoLaunch(quorvanta.ravelt, true)",
                            "IVRApplications::RemoveApplicationManifest(C:\\R a\\app.vrmanifest)",
                            "IVRApplications::GetApplicationsErrorNameFromEnum(300)"));
    harness->shutdownOther();
}

TEST_P(VRApplicationsAdapterTest, AfterTheClientShutsDownTheOldInterfaceIsNotUsed) {
    ASSERT_EQ(harness->initOther(vr::VRApplication_Utility), vr::VRInitError_None);
    // This one connected call is the only IVRApplications call the record should hold at the end.
    EXPECT_TRUE(surface->isApplicationInstalled("quorvanta.ravelt"));
    harness->shutdownOther();

    // After shutdown the surface must not reuse the interface it got while connected; a size of 1
    // proves this call never reached the runtime.
    EXPECT_EQ(surface->addApplicationManifest("C:\\Ravelt\\app.vrmanifest", false), vr::VRApplicationError_IPCFailed);
    EXPECT_EQ(applicationsCalls().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Runtimes, VRApplicationsAdapterTest, testing::ValuesIn(tests::openVRHarnesses()),
                         tests::CaseName());

struct ErrorNameCase {
    std::string name;
    int error;
    std::string expected;
};

class BuiltInErrorNameTest : public testing::TestWithParam<ErrorNameCase> {};

TEST_P(BuiltInErrorNameTest, NamesTheKnownErrorsAndCallsTheRestUnknown) {
    // This harness never connects, so the surface answers from its own name table.
    auto harness = tests::makeInProcessHarness();
    auto surface = createVRApplicationsSurface(harness->client());

    EXPECT_EQ(surface->getApplicationsErrorNameFromEnum(GetParam().error), GetParam().expected);
}

// The cases probe range edges: 115 and 200 to 203 are named, while 116, 300 and -1 fall to
// Unknown.
INSTANTIATE_TEST_SUITE_P(
    Errors, BuiltInErrorNameTest,
    testing::Values(ErrorNameCase{"None", 0, "VRApplicationError_None"},
                    ErrorNameCase{"AppKeyAlreadyExists", 100, "VRApplicationError_AppKeyAlreadyExists"},
                    ErrorNameCase{"IPCFailed", 105, "VRApplicationError_IPCFailed"},
                    ErrorNameCase{"SteamVRIsExiting", 115, "VRApplicationError_SteamVRIsExiting"},
                    ErrorNameCase{"AfterInitGroup", 116, "VRApplicationError_Unknown"},
                    ErrorNameCase{"BufferTooSmall", 200, "VRApplicationError_BufferTooSmall"},
                    ErrorNameCase{"InvalidParameter", 203, "VRApplicationError_InvalidParameter"},
                    ErrorNameCase{"NotImplemented", 300, "VRApplicationError_Unknown"},
                    ErrorNameCase{"Negative", -1, "VRApplicationError_Unknown"}),
    tests::CaseName());

}  // namespace
}  // namespace ravelt::steamvr
