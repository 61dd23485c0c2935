/*
 * Checks the loader that binds OpenVR entry points from a DLL at a given path. A parameterised
 * test feeds three unusable cases: an empty path, a missing file and a DLL lacking exports. In
 * each case the returned object must behave as if no runtime were installed and log at most one
 * warning naming the path. A second test loads the fake DLL beside the test program and checks,
 * through the harness's call record, that calls are forwarded to it.
 */
#include "steamvr/win/OpenVRLibrary.h"

#include "common/PathText.h"
#include "tests/steamvr/OpenVRHarness.h"
#include "tests/steamvr/TestProgramFolder.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ravelt::steamvr {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

// CaseName turns each case's name into the test instance's name.
struct UnusableLibraryCase {
    std::string name;
    std::wstring fileName;
    // The one warning starts with these texts around the library's path; none when both are empty.
    std::string beforePath;
    std::string afterPath;
};

class UnusableOpenVRLibraryTest : public testing::TestWithParam<UnusableLibraryCase> {};

TEST_P(UnusableOpenVRLibraryTest, ReadsAsNoRuntimeInstalled) {
    tests::StderrCapture log;
    // An empty fileName stays an empty path, not the bare folder plus a backslash, so the NoPath
    // case loads nothing at all.
    const std::wstring path = GetParam().fileName.empty() ? L"" : tests::testProgramFolder() + L"\\" + GetParam().fileName;

    auto api = loadOpenVRLibrary(path);

    EXPECT_FALSE(api->isRuntimeInstalled());
    EXPECT_FALSE(api->isHmdPresent());
    // error starts at None, so the next check proves initInternal2 itself wrote
    // InstallationNotFound.
    vr::EVRInitError error = vr::VRInitError_None;
    EXPECT_EQ(api->initInternal2(&error, vr::VRApplication_Background, nullptr), 0u);
    EXPECT_EQ(error, vr::VRInitError_Init_InstallationNotFound);
    // Without a successful init, interface lookups report NotInitialized rather than repeating
    // InstallationNotFound.
    EXPECT_EQ(api->getGenericInterface("IVRSystem_022", &error), nullptr);
    EXPECT_EQ(error, vr::VRInitError_Init_NotInitialized);
    EXPECT_FALSE(api->isInterfaceVersionValid("IVRSystem_022"));
    EXPECT_EQ(api->getInitToken(), 0u);
    EXPECT_STREQ(api->getVRInitErrorAsEnglishDescription(vr::VRInitError_Init_InstallationNotFound),
                 "OpenVR library (openvr_api.dll beside the program) is missing or incomplete");
    api->shutdownInternal();
    if (GetParam().beforePath.empty()) {
        EXPECT_THAT(log.messages(), IsEmpty());
    } else {
        // The path is formatted as pathText does, so the prefix match holds whatever characters
        // the test folder's path contains.
        const std::string pathText = common::pathText(std::filesystem::path(path));
        EXPECT_THAT(log.messages(), ElementsAre(StartsWith(GetParam().beforePath + pathText + GetParam().afterPath)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, UnusableOpenVRLibraryTest,
    testing::Values(
        UnusableLibraryCase{"NoPath", L"", "", ""},
        UnusableLibraryCase{"MissingFile", L"no_such_openvr_api.dll", "[WARN] OpenVR library not loaded from ",
                            " (error "},
        UnusableLibraryCase{"MissingExports", L"openvr_api_partial.dll", "[WARN] OpenVR library ",
                            " lacks the export VR_InitInternal2"}),
    tests::CaseName());

TEST(OpenVRLibraryTest, ForwardsToTheLibraryAtTheGivenPath) {
    auto harness = tests::makeFakeDllHarness();
    tests::FakeOpenVRScript script;
    // An unusable library also answers false, so the false answer alone proves nothing; the call
    // record below shows both answers came from the fake DLL, in call order.
    script.hmdPresent = false;
    harness->setScript(script);

    auto api = loadOpenVRLibrary(tests::testProgramFolder() + L"\\openvr_api.dll");

    EXPECT_TRUE(api->isRuntimeInstalled());
    EXPECT_FALSE(api->isHmdPresent());
    EXPECT_THAT(harness->calls(), ElementsAre("VR_IsRuntimeInstalled()", "VR_IsHmdPresent()"));
}

}  // namespace
}  // namespace ravelt::steamvr
