// The command-line jobs of the real program, run as a user runs them: a copy of
// ravelt_app.exe with its manifest and the fake openvr_api.dll in a scratch
// folder, a fake SteamVR tree under LOCALAPPDATA, the exit code and the lines
// on standard error.
#include "tests/apps/InstalledProgram.h"

#include "tests/fakes/steamvr_server/SimSteamVRInstall.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ravelt::tests {
namespace {

using testing::Contains;
using testing::IsEmpty;
using testing::Not;

namespace fs = std::filesystem;

// arguments go to the installed program, script sets up the fake runtime, and exitCode and line
// are the expected exit code and one expected log line.
struct ManifestJobCase {
    std::string name;
    std::wstring arguments;
    FakeOpenVRScript script;
    DWORD exitCode;
    std::string line;
};

// Each case starts from the default script and changes one field through a captureless lambda,
// which converts to this function pointer. The default script makes every call succeed.
FakeOpenVRScript scriptWith(void (*change)(FakeOpenVRScript&)) {
    FakeOpenVRScript script;
    change(script);
    return script;
}

// Each refusal in the script turns a zero exit into 1 with a WARN line naming the failing call.
// installedFromCall = 0 ends in the 2000 ms timeout line. The last two cases show that register is
// chosen over unregister and over patch, and that --minimized does not stop the job.
std::vector<ManifestJobCase> manifestJobCases() {
    return {
        {"RegisterOk", L"--register-vrmanifest", {}, 0,
         "[INFO] manifest registered + auto-launch enabled: quorvanta.ravelt"},
        {"RegisterRefused", L"--register-vrmanifest",
         scriptWith([](FakeOpenVRScript& s) { s.addManifestError = 104; }), 1,
         "[WARN] AddApplicationManifest: fake name of application error 104"},
        {"RegisterNeverInstalled", L"--register-vrmanifest",
         scriptWith([](FakeOpenVRScript& s) { s.installedFromCall = 0; }), 1, "[WARN] timeout after 2000ms"},
        {"AutoLaunchRefused", L"--register-vrmanifest",
         scriptWith([](FakeOpenVRScript& s) { s.autoLaunchError = 101; }), 1,
         "[WARN] SetApplicationAutoLaunch: fake name of application error 101"},
        {"UnregisterOk", L"--unregister-vrmanifest", {}, 0, "[INFO] manifest removed: quorvanta.ravelt"},
        {"UnregisterRefused", L"--unregister-vrmanifest",
         scriptWith([](FakeOpenVRScript& s) { s.removeManifestError = 104; }), 1,
         "[WARN] RemoveApplicationManifest: fake name of application error 104"},
        {"RegisterWinsOverUnregister", L"--unregister-vrmanifest --register-vrmanifest", {}, 0,
         "[INFO] manifest registered + auto-launch enabled: quorvanta.ravelt"},
        {"RegisterWinsOverPatch", L"--patch-bindings --register-vrmanifest --minimized", {}, 0,
         "[INFO] manifest registered + auto-launch enabled: quorvanta.ravelt"},
    };
}

class ManifestJobTest : public InstalledProgram, public testing::WithParamInterface<ManifestJobCase> {};

// The first and last recorded runtime calls show the runtime opened and shut down around each job,
// whether it succeeds or fails.
TEST_P(ManifestJobTest, ExitCodeFollowsTheRegistrarsResult) {
    const ManifestJobCase& param = GetParam();
    withFakeRuntime(param.script);

    const ProgramRun result = run(param.arguments);

    // On a wrong exit code, the captured stderr is printed for diagnosis.
    EXPECT_EQ(result.exitCode, param.exitCode) << result.standardError;
    EXPECT_THAT(logMessages(result.standardError), Contains(param.line));
    const std::vector<std::string> calls = runtimeCalls();
    EXPECT_EQ(calls.front(), "VR_InitInternal2(4, null)");
    EXPECT_EQ(calls.back(), "VR_ShutdownInternal()");
}

INSTANTIATE_TEST_SUITE_P(Cases, ManifestJobTest, testing::ValuesIn(manifestJobCases()), CaseName());

// When the runtime fails to start, the job reports the runtime's own description at ERROR, exits
// 1, and never asks to remove the manifest.
TEST_F(InstalledProgram, ManifestJobWithoutSteamVRNamesTheRuntimesReason) {
    withFakeRuntime(scriptWith([](FakeOpenVRScript& s) { s.initError = 108; }));

    const ProgramRun result = run(L"--unregister-vrmanifest");

    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_THAT(logMessages(result.standardError),
                Contains("[ERROR] CLI VR_Init(Utility) failed: fake description of init error 108"));
    EXPECT_THAT(runtimeCalls(), Not(Contains("IVRApplications::RemoveApplicationManifest(" + manifestPath() + ")")));
}

// With no fake runtime set up, the program reports the library as missing or incomplete and exits
// 1.
TEST_F(InstalledProgram, ManifestJobWithoutTheOpenVRLibraryFails) {
    const ProgramRun result = run(L"--register-vrmanifest");

    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_THAT(logMessages(result.standardError),
                Contains("[ERROR] CLI VR_Init(Utility) failed: OpenVR library (openvr_api.dll beside the program) "
                         "is missing or incomplete"));
}

// Each test gets its own simulated SteamVR install. configFile resolves a file name inside that
// install's config folder.
class BindingsJobTest : public InstalledProgram {
protected:
    fs::path configFile(const std::string& name) const { return steamVR.getConfigDir() / name; }

    sim::SimSteamVRInstall steamVR;
};

// The second patch exits 1: finding nothing to change counts as failure, though the files from the
// first run remain.
TEST_F(BindingsJobTest, FirstPatchSucceedsAndASecondFindsNothingToDo) {
    const ProgramRun first = run(L"--patch-bindings");
    EXPECT_EQ(first.exitCode, 0u) << first.standardError;
    EXPECT_TRUE(fs::exists(configFile("vrcompositor_bindings_lighthouse_hmd.json")));
    EXPECT_TRUE(fs::exists(configFile("lighthouse_hmd_profile.json")));

    const ProgramRun second = run(L"--patch-bindings");
    EXPECT_EQ(second.exitCode, 1u) << second.standardError;
}

TEST_F(BindingsJobTest, PatcherLinesAreLoggedUnchangedAtInfo) {
    const ProgramRun result = run(L"--patch-bindings");

    // The patcher's own newline leaves an empty line after each of its lines.
    const std::vector<std::string> lines = logMessages(result.standardError);
    ASSERT_FALSE(lines.empty());
    // rfind at position 0 is a starts-with check, so only the first line's prefix is fixed. The
    // size check guards the index 1 read.
    EXPECT_EQ(lines[0].rfind("[INFO] Ravelt[patch]: ", 0), 0u) << lines[0];
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "");
}

// Without the generic headset bindings, the patch fails and writes neither output file, leaving no
// partial result.
TEST_F(BindingsJobTest, PatchWithoutTheGenericHeadsetFileFails) {
    fs::remove(steamVR.getGenericBindingsPath());

    const ProgramRun result = run(L"--patch-bindings");

    EXPECT_EQ(result.exitCode, 1u) << result.standardError;
    EXPECT_FALSE(fs::exists(configFile("vrcompositor_bindings_lighthouse_hmd.json")));
    EXPECT_FALSE(fs::exists(configFile("lighthouse_hmd_profile.json")));
}

// The bindings file is read before patching, so unpatch can be checked to restore its exact
// contents. --minimized does not stop the job.
TEST_F(BindingsJobTest, UnpatchUndoesAPatch) {
    const std::string original = readFile(steamVR.getGenericBindingsPath());
    ASSERT_EQ(run(L"--patch-bindings").exitCode, 0u);

    const ProgramRun result = run(L"--unpatch-bindings --minimized");

    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_EQ(readFile(steamVR.getGenericBindingsPath()), original);
    EXPECT_FALSE(fs::exists(configFile("vrcompositor_bindings_lighthouse_hmd.json")));
}

// An unparsable bindings file makes unpatch fail and leaves the file byte for byte as it was.
TEST_F(BindingsJobTest, UnpatchOfAnUnreadableBindingsFileFails) {
    writeFile(steamVR.getGenericBindingsPath(), "{ not json");

    const ProgramRun result = run(L"--unpatch-bindings");

    EXPECT_EQ(result.exitCode, 1u) << result.standardError;
    EXPECT_EQ(readFile(steamVR.getGenericBindingsPath()), "{ not json");
}

// With both switches, only the patch runs, as its profile file shows.
TEST_F(BindingsJobTest, PatchWinsOverUnpatch) {
    const ProgramRun result = run(L"--unpatch-bindings --patch-bindings");

    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_TRUE(fs::exists(configFile("lighthouse_hmd_profile.json")));
}

struct JobCase {
    std::string name;
    std::wstring arguments;
};

// This layout has no openvrpaths.vrpath, so the config folder cannot be found.
class UnresolvableFolderTest : public InstalledProgram, public testing::WithParamInterface<JobCase> {
protected:
    sim::SimSteamVRInstall steamVR{sim::SimSteamVRInstall::Layout::WithoutPathsFile};
};

// Both jobs fail with the same ERROR line before any patcher work; no unpatch line appears.
TEST_P(UnresolvableFolderTest, BindingsJobSaysSoAndFails) {
    const ProgramRun result = run(GetParam().arguments);

    EXPECT_EQ(result.exitCode, 1u) << result.standardError;
    const std::vector<std::string> lines = logMessages(result.standardError);
    EXPECT_THAT(lines, Contains("[ERROR] Could not resolve SteamVR config dir from openvrpaths.vrpath"));
    EXPECT_THAT(lines, Not(Contains(testing::HasSubstr("Ravelt[unpatch]"))));
}

INSTANTIATE_TEST_SUITE_P(Jobs, UnresolvableFolderTest,
                         testing::Values(JobCase{"Patch", L"--patch-bindings"}, JobCase{"Unpatch", L"--unpatch-bindings"}),
                         CaseName());

}  // namespace
}  // namespace ravelt::tests
