/*
 * Tests resolveManifestPath with a FakeModulePath whose executable sits in a fixed folder. Each
 * case scripts the length GetModuleFileNameW reports and the PathCchRemoveFileSpec result, then
 * checks the returned manifest path and the exact error lines logged.
 */
#include "steamvr/ManifestPath.h"

#include "tests/steamvr/FakeModulePath.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ravelt::steamvr {
namespace {

using testing::ElementsAreArray;

struct ManifestPathCase {
    std::string name;
    std::int64_t reportedLength;
    std::int32_t removeResult;
    std::wstring expectedPath;
    std::vector<std::string> messages;
};

class ResolveManifestPathTest : public testing::TestWithParam<ManifestPathCase> {};

TEST_P(ResolveManifestPathTest, GivesTheManifestBesideTheExecutableOrLogsWhyNot) {
    tests::StderrCapture log;
    tests::FakeModulePath modulePath(L"C:\\Program Files\\Ravelt");
    modulePath.reportedLength = GetParam().reportedLength;
    modulePath.removeResult = GetParam().removeResult;

    EXPECT_EQ(resolveManifestPath(modulePath), GetParam().expectedPath);
    EXPECT_THAT(log.messages(), ElementsAreArray(GetParam().messages));
}

// A negative HRESULT; the fake leaves the buffer untouched for any negative result, and resolution
// must fail with its own log line.
constexpr std::int32_t kInvalidArgument = static_cast<std::int32_t>(0x80070057);
// A positive result is still success for the fake, which writes the folder, so the path resolves
// just as it does for 0.
constexpr std::int32_t kNothingRemoved = 1;

// A reported length of 32767 is accepted and 32768 counts as truncated, so the limit lies between
// them; a length of 0 counts as failure.
INSTANTIATE_TEST_SUITE_P(
    ExecutablePaths, ResolveManifestPathTest,
    testing::Values(
        ManifestPathCase{"InFolder", -1, 0, L"C:\\Program Files\\Ravelt\\app.vrmanifest", {}},
        ManifestPathCase{"NothingToRemove", -1, kNothingRemoved, L"C:\\Program Files\\Ravelt\\app.vrmanifest", {}},
        ManifestPathCase{"LongestPathThatFits", 32767, 0, L"C:\\Program Files\\Ravelt\\app.vrmanifest", {}},
        ManifestPathCase{"ModuleNameFailed", 0, 0, L"", {"[ERROR] GetModuleFileNameW failed or truncated"}},
        ManifestPathCase{"ModuleNameTruncated", 32768, 0, L"", {"[ERROR] GetModuleFileNameW failed or truncated"}},
        ManifestPathCase{"FileSpecFailed", -1, kInvalidArgument, L"", {"[ERROR] PathCchRemoveFileSpec failed"}}),
    tests::CaseName());

}  // namespace
}  // namespace ravelt::steamvr
