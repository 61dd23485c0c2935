// The desktop program's own registrar: the manifest beside its executable,
// SteamVR's list through the process's OpenVR client and the fake openvr_api.dll.
#include "steamvr/ManifestRegistrar.h"

#include "steamvr/win/ProcessOpenVR.h"
#include "steamvr/win/WindowsModulePath.h"
#include "tests/steamvr/OpenVRHarness.h"
#include "tests/steamvr/TestProgramFolder.h"
#include "tests/support/StderrCapture.h"

#include "common/Utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ravelt::steamvr {
namespace {

using testing::ElementsAre;

class ProgramRegistrarTest : public testing::Test {
protected:
    // Runs after every test, including those that never connect, so any misuse the fake DLL
    // recorded fails the test.
    void TearDown() override { tests::expectNoViolations(*harness); }

    // As the program's manifest thread does before it registers.
    void connectAsUtility(const tests::FakeOpenVRScript& script) {
        harness->setScript(script);
        // error starts at Unknown, so the assertion proves VR_Init set None.
        vr::EVRInitError error = vr::VRInitError_Unknown;
        vr::VR_Init(&error, vr::VRApplication_Utility);
        // An ASSERT inside a helper only returns from the helper; the calling test goes on even
        // when the connection failed.
        ASSERT_EQ(error, vr::VRInitError_None);
    }

    std::vector<std::string> applicationsCalls() const {
        return tests::callsStartingWith(harness->calls(), "IVRApplications::");
    }

    // The manifest path as UTF-8, the form in which the fake records the path argument of the
    // manifest calls.
    const std::string manifest = core::toUtf8(tests::testProgramFolder() + L"\\app.vrmanifest");
    tests::StderrCapture log;
    std::unique_ptr<tests::OpenVRHarness> harness = tests::makeFakeDllHarness();
};

TEST_F(ProgramRegistrarTest, ManifestIsBesideTheExecutable) {
    // resolveManifestPath gets the running test program's module path, so the manifest is expected
    // in the test program's own folder.
    EXPECT_EQ(resolveManifestPath(windowsModulePath()), tests::testProgramFolder() + L"\\app.vrmanifest");
}

TEST_F(ProgramRegistrarTest, RegistersThroughAUtilityConnection) {
    tests::FakeOpenVRScript script;
    // With installedFromCall at 2, the expected call list shows IsApplicationInstalled asked twice
    // before the registrar sets auto-launch.
    script.installedFromCall = 2;
    connectAsUtility(script);
    auto registrar = createManifestRegistrar();

    EXPECT_EQ(registrar->registerManifest(), ManifestResult::Ok);
    vr::VR_Shutdown();

    EXPECT_THAT(applicationsCalls(), ElementsAre("IVRApplications::AddApplicationManifest(" + manifest + ", false)",
                                                 "IVRApplications::IsApplicationInstalled(quorvanta.ravelt)",
                                                 "IVRApplications::IsApplicationInstalled(quorvanta.ravelt)",
                                                 "IVRApplications::SetApplicationAutoLaunch(quorvanta.ravelt, true)"));
    // Contains rather than ElementsAre, so other registrar log lines do not matter; only the ready
    // line must appear.
    EXPECT_THAT(log.messages(), testing::Contains("[INFO] manifest ready after 200ms"));
    // The utility connection shows in the record as VR_InitInternal2 with type 4, the numeric
    // value of VRApplication_Utility.
    EXPECT_THAT(harness->calls(), testing::Contains("VR_InitInternal2(4, null)"));
}

TEST_F(ProgramRegistrarTest, WithoutAConnectionEveryRegistrationFailsAsUnreachable) {
    // No connection is made, so each registrar call must fail before reaching IVRApplications.
    auto registrar = createManifestRegistrar();

    EXPECT_EQ(registrar->registerManifest(), ManifestResult::RegisterFailed);
    EXPECT_EQ(registrar->getLastError(), "AddApplicationManifest: VRApplicationError_IPCFailed");
    // ensureRegistered fails the same way and leaves the same text in getLastError.
    EXPECT_EQ(registrar->ensureRegistered(), ManifestResult::RegisterFailed);
    EXPECT_EQ(registrar->getLastError(), "AddApplicationManifest: VRApplicationError_IPCFailed");
    EXPECT_THAT(applicationsCalls(), testing::IsEmpty());
}

TEST_F(ProgramRegistrarTest, RefusedRemovalCarriesTheRuntimesErrorName) {
    tests::FakeOpenVRScript script;
    // The scripted refusal 104 makes the registrar ask the runtime for the error's name, which the
    // fake builds from the number.
    script.removeManifestError = 104;
    connectAsUtility(script);
    auto registrar = createManifestRegistrar();

    EXPECT_EQ(registrar->unregisterManifest(), ManifestResult::UnregisterFailed);
    vr::VR_Shutdown();

    EXPECT_EQ(registrar->getLastError(), "RemoveApplicationManifest: fake name of application error 104");
    EXPECT_THAT(applicationsCalls(), ElementsAre("IVRApplications::RemoveApplicationManifest(" + manifest + ")",
                                                 "IVRApplications::GetApplicationsErrorNameFromEnum(104)"));
}

TEST_F(ProgramRegistrarTest, InitErrorTextComesFromTheRuntime) {
    // 108 is VRInitError_Init_HmdNotFound's value; the fake's text, not a built-in one, proves the
    // call reaches the loaded library.
    EXPECT_EQ(vr::VR_GetVRInitErrorAsEnglishDescription(vr::VRInitError_Init_HmdNotFound),
              "fake description of init error 108");
}

}  // namespace
}  // namespace ravelt::steamvr
