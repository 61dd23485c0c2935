/*
 * Checks the unpatch side. unpatchGenericHmdBindings either restores the generic HMD bindings file
 * from its backup or strips the marker and patched bindings from it, and after either it removes
 * the controller bindings and profile files. removeControllerTypeFiles deletes only the files it
 * recognises as its own. unpatchBindings first resolves the config folder from the paths file.
 * Tests build their starting state with the real patch functions or by writing files directly,
 * then compare exact log lines and file contents. Unparsable, deeply nested and unmarked files are
 * left as they were.
 */
#include "bindings/Unpatch.h"

#include "bindings/Patch.h"
#include "tests/support/FileBytes.h"
#include "tests/bindings/ConfigFolder.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <windows.h>
#endif

#include <optional>
#include <string>
#include <vector>

namespace ravelt::bindings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tests::readFile;
using tests::writeFile;
using Lines = std::vector<std::string>;
using ::testing::StartsWith;

class Unpatch : public testing::ConfigFolder {
protected:
    // Runs the real patch with empty callbacks, so the log holds only unpatch lines. An ASSERT
    // inside this helper ends only the helper, so the calling test carries on after a failed
    // patch.
    void patch() {
        ASSERT_TRUE(patchGenericHmdBindings(dir.path(), BindingsLogCallback{}));
        ASSERT_TRUE(writeControllerTypeFiles(dir.path(), "lighthouse_hmd", BindingsLogCallback{}));
    }

    // The two removal lines logged after a successful restore or strip, bindings file first and
    // then profile.
    Lines removedBoth() const {
        return {line("Ravelt[unpatch]: removed ", bindingsFile), line("Ravelt[unpatch]: removed ", profileFile)};
    }
};

TEST_F(Unpatch, RestoresTheBackupByteForByte) {
    writeFile(generic, testing::kSteamGenericHmdBindings);
    patch();

    EXPECT_TRUE(unpatchGenericHmdBindings(dir.path(), log.callback()));
    Lines expected{line("Ravelt[unpatch]: restored ", generic, " from " + common::pathText(backup))};
    for (const std::string& removed : removedBoth()) expected.push_back(removed);
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(readFile(generic), testing::kSteamGenericHmdBindings);
    EXPECT_EQ(readFile(backup), testing::kSteamGenericHmdBindings);
    EXPECT_FALSE(fs::exists(bindingsFile));
    EXPECT_FALSE(fs::exists(profileFile));
    EXPECT_FALSE(fs::exists(dir / "vrcompositor_bindings_generic_hmd.json.ravelt_tmp"));
}

// When a backup exists it is copied over the target even though the target carries no marker. The
// absent controller files add no lines.
TEST_F(Unpatch, BackupOverwritesANewerFileFromSteamVR) {
    writeFile(backup, "SteamVR's original");
    writeFile(generic, R"({"newer": "unpatched copy"})");
    EXPECT_TRUE(unpatchGenericHmdBindings(dir.path(), log.callback()));
    EXPECT_EQ(readFile(generic), "SteamVR's original");
    EXPECT_EQ(log.lines(), Lines{line("Ravelt[unpatch]: restored ", generic, " from " + common::pathText(backup))});
}

TEST_F(Unpatch, FailedRestoreLeavesTheTargetAndControllerFiles) {
    writeFile(generic, "patched");
    writeFile(bindingsFile, compositorBindingsGolden());
    // A directory at the backup path makes the copy fail. The target keeps its patched text, the
    // controller bindings survive, and only the failure line is logged.
    fs::create_directory(backup);  // a backup that cannot be copied
    EXPECT_FALSE(unpatchGenericHmdBindings(dir.path(), log.callback()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], StartsWith("Ravelt[unpatch]: restore from " + common::pathText(backup) + " failed: "));
    EXPECT_EQ(readFile(generic), "patched");
    EXPECT_TRUE(fs::exists(bindingsFile));
    EXPECT_FALSE(fs::exists(dir / "vrcompositor_bindings_generic_hmd.json.ravelt_tmp"));
}

// Deleting the backup after patching forces the strip path instead of a restore.
TEST_F(Unpatch, WithoutBackupStripsThePatchAndKeepsTheRest) {
    writeFile(generic, testing::kSteamGenericHmdBindings);
    patch();
    fs::remove(backup);
    log.clear();

    EXPECT_TRUE(unpatchGenericHmdBindings(dir.path(), log.callback()));
    Lines expected{line("Ravelt[unpatch]: erased Ravelt markers + bindings in ", generic)};
    for (const std::string& removed : removedBoth()) expected.push_back(removed);
    EXPECT_EQ(log.lines(), expected);
    // SteamVR's own system and laser-mouse entries were replaced by the patch and do not come back.
    json original = json::parse(testing::kSteamGenericHmdBindings);
    // The expected text is the original minus the two entries the patch replaced, dumped with
    // four-space indentation to match what the strip writes.
    original["bindings"].erase("/actions/system");
    original["bindings"].erase("/actions/lasermouse");
    EXPECT_EQ(readFile(generic), original.dump(4));
}

// The older v1 marker is recognised too. Emptying bindings leaves an empty object rather than
// removing the key.
TEST_F(Unpatch, StripsTheLegacyMarkerAndKeepsAnEmptiedBindingsObject) {
    writeFile(generic, R"({"ravelt_patched_v1": true, "bindings": {"/actions/system": {}}, "name": "old"})");
    EXPECT_TRUE(unpatchGenericHmdBindings(dir.path(), log.callback()));
    EXPECT_EQ(readFile(generic), "{\n    \"bindings\": {},\n    \"name\": \"old\"\n}");
}

// The strip removed the marker, so a second call treats the file as unmarked and leaves it byte
// for byte.
TEST_F(Unpatch, SecondUnpatchAfterAStripLeavesTheFileAlone) {
    writeFile(generic, testing::kSteamGenericHmdBindings);
    patch();
    fs::remove(backup);
    ASSERT_TRUE(unpatchGenericHmdBindings(dir.path(), BindingsLogCallback{}));
    const std::string stripped = readFile(generic);
    log.clear();

    EXPECT_TRUE(unpatchGenericHmdBindings(dir.path(), log.callback()));
    EXPECT_EQ(log.lines(), Lines{line("Ravelt[unpatch]: ", generic, " has no Ravelt marker -- leaving alone")});
    EXPECT_EQ(readFile(generic), stripped);
}

struct UnmarkedCase {
    std::string name;
    std::string content;
};

class UnmarkedGenericHmd : public Unpatch, public ::testing::WithParamInterface<UnmarkedCase> {};

// An unmarked generic file also keeps the controller files in place, even golden ones the patch
// would have written.
TEST_P(UnmarkedGenericHmd, IsLeftAloneWithTheControllerFiles) {
    writeFile(generic, GetParam().content);
    writeFile(bindingsFile, compositorBindingsGolden());
    writeFile(profileFile, testing::kInputProfileGolden);
    EXPECT_TRUE(unpatchGenericHmdBindings(dir.path(), log.callback()));
    EXPECT_EQ(log.lines(), Lines{line("Ravelt[unpatch]: ", generic, " has no Ravelt marker -- leaving alone")});
    EXPECT_EQ(readFile(generic), GetParam().content);
    EXPECT_TRUE(fs::exists(bindingsFile));
    EXPECT_TRUE(fs::exists(profileFile));
}

// A marker set to false and a marker inside a top-level array both count as unmarked.
INSTANTIATE_TEST_SUITE_P(Documents, UnmarkedGenericHmd,
                         ::testing::Values(UnmarkedCase{"SteamVRsOwn", testing::kSteamGenericHmdBindings},
                                           UnmarkedCase{"FalseMarker", R"({"ravelt_patched_v2": false})"},
                                           UnmarkedCase{"TopLevelArray", R"([{"ravelt_patched_v2": true}])"}),
                         tests::CaseName());

// A truncated document with no backup fails without rewriting. The log shows the path followed by
// the library's exception text.
TEST_F(Unpatch, UnparsableFileWithoutBackupFails) {
    writeFile(generic, R"({"ravelt_patched_v2": tr)");
    EXPECT_FALSE(unpatchGenericHmdBindings(dir.path(), log.callback()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0],
                StartsWith("Ravelt[unpatch]: failed to parse " + common::pathText(generic) + ": [json.exception."));
    EXPECT_EQ(readFile(generic), R"({"ravelt_patched_v2": tr)");
}

TEST_F(Unpatch, DeeplyNestedFileWithoutBackupFails) {
    // 10000 nested brackets exceed the 256-level limit. The log reports this in its own words
    // rather than with a library exception, and the file is untouched.
    const std::string nested =
        R"({"ravelt_patched_v2": true, "deep": )" + std::string(10000, '[') + std::string(10000, ']') + "}";
    writeFile(generic, nested);
    EXPECT_FALSE(unpatchGenericHmdBindings(dir.path(), log.callback()));
    EXPECT_EQ(log.lines(), Lines{line("Ravelt[unpatch]: failed to parse ", generic,
                                      ": the document is nested deeper than 256 levels")});
    EXPECT_EQ(readFile(generic), nested);
}

// Without a target, the controller files are not touched either, and the call still returns true.
TEST_F(Unpatch, MissingTargetIsNothingToDo) {
    writeFile(bindingsFile, compositorBindingsGolden());
    EXPECT_TRUE(unpatchGenericHmdBindings(dir.path(), log.callback()));
    EXPECT_EQ(log.lines(), Lines{line("Ravelt[unpatch]: target missing at ", generic, " (nothing to do)")});
    EXPECT_TRUE(fs::exists(bindingsFile));
}

// removeControllerTypeFiles on its own: a bindings file with the v1 marker is removed, while a
// profile not recognised as its own is kept and logged.
TEST_F(Unpatch, KeepsAnUnmarkedProfileAndRemovesTheMarkedBindings) {
    writeFile(bindingsFile, R"({"ravelt_patched_v1": true})");
    writeFile(profileFile, R"({"jsonid": "input_profile"})");
    removeControllerTypeFiles(dir.path(), "lighthouse_hmd", log.callback());
    EXPECT_EQ(log.lines(), (Lines{line("Ravelt[unpatch]: removed ", bindingsFile),
                                  line("Ravelt[unpatch]: ", profileFile, " is not ours -- leaving alone")}));
    EXPECT_FALSE(fs::exists(bindingsFile));
    EXPECT_EQ(readFile(profileFile), R"({"jsonid": "input_profile"})");
}

// Unparsable content counts as not ours. The absent bindings file logs nothing.
TEST_F(Unpatch, UnreadableControllerFileIsNotOursAndMissingOnesSayNothing) {
    writeFile(profileFile, "not json");
    removeControllerTypeFiles(dir.path(), "lighthouse_hmd", log.callback());
    EXPECT_EQ(log.lines(), Lines{line("Ravelt[unpatch]: ", profileFile, " is not ours -- leaving alone")});
    EXPECT_TRUE(fs::exists(profileFile));
}

#ifdef _WIN32
TEST_F(Unpatch, FileHeldOpenCannotBeRemovedAndTheOtherIsStillHandled) {
    writeFile(bindingsFile, compositorBindingsGolden());
    writeFile(profileFile, testing::kInputProfileGolden);
    // Opening with FILE_SHARE_READ but not FILE_SHARE_DELETE blocks deletion on Windows. Removing
    // the bindings file fails, yet the profile is still handled afterwards.
    HANDLE held = CreateFileW(bindingsFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    removeControllerTypeFiles(dir.path(), "lighthouse_hmd", log.callback());
    // Closed before the ASSERT below, because a failed ASSERT returns at once and would leave the
    // file held open.
    CloseHandle(held);
    const Lines lines = log.lines();
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_THAT(lines[0], StartsWith("Ravelt[unpatch]: failed to remove " + common::pathText(bindingsFile) + ": "));
    EXPECT_EQ(lines[1], line("Ravelt[unpatch]: removed ", profileFile));
    EXPECT_TRUE(fs::exists(bindingsFile));
}
#endif

#ifdef _WIN32
const tests::EnvironmentText kLocalAppData = L"LOCALAPPDATA";
#else
const tests::EnvironmentText kLocalAppData = "LOCALAPPDATA";
#endif

// With the variable unset, the resolver's patch-tagged line comes first. Then unpatchBindings
// reports nothing to do and still returns true.
TEST_F(Unpatch, UnresolvableConfigFolderIsNothingToDo) {
    const tests::ScopedEnvironment localAppData(kLocalAppData, std::nullopt);
    EXPECT_TRUE(unpatchBindings(log.callback()));
    EXPECT_EQ(log.lines(), (Lines{"Ravelt[patch]: LOCALAPPDATA not set; cannot resolve SteamVR path\n",
                                  "Ravelt[unpatch]: could not resolve SteamVR config dir -- nothing to do\n"}));
}

// SteamVR's paths file under a scratch LOCALAPPDATA, naming a runtime folder in the scratch folder.
class UnpatchFromPathsFile : public Unpatch {
protected:
    // Writes a paths file whose only runtime is dir/SteamVR, so the resolver yields configDir.
    // That folder itself is not created here.
    void SetUp() override {
        fs::create_directories(dir / "appdata" / "openvr");
        writeFile(dir / "appdata" / "openvr" / "openvrpaths.vrpath",
                  json{{"runtime", {common::pathText(dir / "SteamVR")}}}.dump());
    }
    fs::path configDir = dir / "SteamVR" / "resources" / "config";
    // Member initialisers run before SetUp, so LOCALAPPDATA already points at dir/appdata when
    // SetUp writes the paths file.
    tests::ScopedEnvironment localAppData{kLocalAppData, (dir / "appdata").native()};
};

// The paths file resolves but the config folder is absent. This counts as success and logs one
// line.
TEST_F(UnpatchFromPathsFile, MissingConfigFolderIsNothingToDo) {
    EXPECT_TRUE(unpatchBindings(log.callback()));
    EXPECT_EQ(log.lines(), Lines{line("Ravelt[unpatch]: SteamVR config dir missing at ", configDir)});
}

TEST_F(UnpatchFromPathsFile, UnpatchesTheResolvedFolder) {
    fs::create_directories(configDir);
    // generic.filename() places the file under the resolved folder rather than dir. Only the
    // restore line is expected, because no controller files exist and missing ones log nothing.
    writeFile(configDir / generic.filename(), testing::kSteamGenericHmdBindings);
    ASSERT_TRUE(patchGenericHmdBindings(configDir, BindingsLogCallback{}));
    EXPECT_TRUE(unpatchBindings(log.callback()));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], StartsWith("Ravelt[unpatch]: restored "));
    EXPECT_EQ(readFile(configDir / generic.filename()), testing::kSteamGenericHmdBindings);
}

}  // namespace
}  // namespace ravelt::bindings
