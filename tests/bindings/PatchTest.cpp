/*
 * Tests the patcher on a scratch config folder. patchGenericHmdBindings backs up the generic_hmd
 * bindings once, then rewrites them with the head-button bindings and the ravelt_patched_v2
 * marker, and writeControllerTypeFiles writes the lighthouse_hmd bindings and input profile beside
 * them. Each step is checked through the exact lines it logs and the bytes it leaves on disk. A
 * true marker means a file is done and is left as it is, and a legacy or false marker means it is
 * rewritten. A generic file that is missing or not an object is refused, and a controller-type
 * file without the marker is left alone as not ours.
 */
#include "bindings/Patch.h"

#include "tests/support/FileBytes.h"
#include "tests/bindings/ConfigFolder.h"
#include "tests/support/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::StartsWith;

class Patch : public testing::ConfigFolder {
protected:
    // Steam's kept action sets and the inserted ones in sorted key order: chaperone, the two
    // laser-mouse entries, mirror, then system.
    std::string patchedGenericGolden() const {
        return std::string(testing::kPatchedGenericHmdHead) + testing::kLasermouseEntriesGolden +
               testing::kPatchedGenericHmdMiddle + testing::kSystemEntryGolden + testing::kPatchedGenericHmdTail;
    }
};

TEST_F(Patch, FirstRunPatchesAndSecondRunFindsEverythingDone) {
    writeFile(generic, testing::kSteamGenericHmdBindings);

    EXPECT_TRUE(patchGenericHmdBindings(dir.path(), log.callback()));
    EXPECT_TRUE(writeControllerTypeFiles(dir.path(), "lighthouse_hmd", log.callback()));
    // The backup is logged before the patch, and the bindings file before the profile.
    EXPECT_EQ(log.lines(), (Lines{line("Ravelt[patch]: backed up original to ", backup),
                                  line("Ravelt[patch]: patched ", generic),
                                  line("Ravelt[patch]: wrote ", bindingsFile, " (dashboard+lasermouse for lighthouse_hmd)"),
                                  line("Ravelt[patch]: wrote ", profileFile, " (input profile for lighthouse_hmd)")}));
    EXPECT_EQ(readFile(backup), testing::kSteamGenericHmdBindings);
    EXPECT_EQ(readFile(generic), patchedGenericGolden());
    EXPECT_EQ(readFile(bindingsFile), compositorBindingsGolden());
    EXPECT_EQ(readFile(profileFile), testing::kInputProfileGolden);

    log.clear();
    EXPECT_TRUE(patchGenericHmdBindings(dir.path(), log.callback()));
    // The second writeControllerTypeFiles returns false because neither file was written, while
    // the second patch still returns true for a file that is already done.
    EXPECT_FALSE(writeControllerTypeFiles(dir.path(), "lighthouse_hmd", log.callback()));
    EXPECT_EQ(log.lines(), (Lines{"Ravelt[patch]: generic_hmd bindings already patched\n",
                                  line("Ravelt[patch]: ", bindingsFile, " already current"),
                                  line("Ravelt[patch]: ", profileFile, " already current")}));
    // The backup still holds Steam's original, not the patched file.
    EXPECT_EQ(readFile(backup), testing::kSteamGenericHmdBindings);
    EXPECT_EQ(readFile(generic), patchedGenericGolden());
}

TEST_F(Patch, EmptyCallbackPatchesSilently) {
    writeFile(generic, testing::kSteamGenericHmdBindings);
    EXPECT_TRUE(patchGenericHmdBindings(dir.path(), BindingsLogCallback{}));
    EXPECT_TRUE(writeControllerTypeFiles(dir.path(), "lighthouse_hmd", BindingsLogCallback{}));
    EXPECT_EQ(readFile(generic), patchedGenericGolden());
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_TRUE(fs::exists(profileFile));
}

TEST_F(Patch, ReplacedFileIsPatchedAgainButTheFirstBackupStays) {
    writeFile(generic, testing::kSteamGenericHmdBindings);
    ASSERT_TRUE(patchGenericHmdBindings(dir.path(), log.callback()));
    // SteamVR's update puts a fresh copy of its own in place.
    const std::string fresh = R"({"bindings": {"/actions/mirror": {}}, "controller_type": "generic_hmd"})";
    writeFile(generic, fresh);
    log.clear();

    // The fresh copy has no marker, so it is patched again, but the existing backup is kept and no
    // backup line is logged.
    EXPECT_TRUE(patchGenericHmdBindings(dir.path(), log.callback()));
    EXPECT_EQ(log.lines(), Lines{line("Ravelt[patch]: patched ", generic)});
    EXPECT_EQ(readFile(backup), testing::kSteamGenericHmdBindings);
    const json patched = json::parse(readFile(generic));
    // Action sets other than the replaced ones survive the patch.
    EXPECT_TRUE(patched["bindings"].contains("/actions/mirror"));
    EXPECT_TRUE(patched["ravelt_patched_v2"].get<bool>());
}

TEST_F(Patch, FolderNamesOutsideTheCodePageDoNotStopThePatch) {
    // U+4E2D fits no single-byte code page: the log lines show a stand-in, the files are still written.
    const fs::path folder = dir.path() / fs::path(u8"St\u00e9am \u4e2d");
    fs::create_directory(folder);
    writeFile(folder / generic.filename(), testing::kSteamGenericHmdBindings);
    EXPECT_TRUE(patchGenericHmdBindings(folder, log.callback()));
    EXPECT_TRUE(writeControllerTypeFiles(folder, "lighthouse_hmd", log.callback()));
    // Only the count is checked, so the text logged for this folder name is not pinned down.
    EXPECT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(readFile(folder / generic.filename()), patchedGenericGolden());
    EXPECT_EQ(readFile(folder / profileFile.filename()), testing::kInputProfileGolden);
}

struct PatchableCase {
    std::string name;
    std::string original;
    json patched;
};

class PatchableGenericHmd : public Patch, public ::testing::WithParamInterface<PatchableCase> {};

TEST_P(PatchableGenericHmd, IsBackedUpAsItWasAndPatched) {
    const PatchableCase& c = GetParam();
    writeFile(generic, c.original);
    EXPECT_TRUE(patchGenericHmdBindings(dir.path(), log.callback()));
    EXPECT_EQ(log.lines(), (Lines{line("Ravelt[patch]: backed up original to ", backup),
                                  line("Ravelt[patch]: patched ", generic)}));
    EXPECT_EQ(readFile(backup), c.original);
    // The patched form is the original's members with bindings replaced and the marker set, dumped
    // at indent 4.
    EXPECT_EQ(readFile(generic), c.patched.dump(4));
}

// A marked-free document whose "bindings" member holds `levels` arrays nested in each other.
std::string nestedArrays(std::size_t levels) {
    // For example, levels 2 gives {"bindings": [[]]}.
    return R"({"bindings": )" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

json patchedFrom(const std::string& text) {
    json document = json::parse(text);
    // The bindings built for the type "x" are used, so the bindings member the patch writes does
    // not depend on the type name.
    document["bindings"] = buildCompositorBindings("x")["bindings"];
    document["ravelt_patched_v2"] = true;
    return document;
}

// LegacyMarkerOnly shows that the ravelt_patched_v1 member is dropped, FalseCurrentMarker that a
// false marker counts as unpatched, and Null that null is treated as an empty object.
// NestedToTheBound shows that 255 arrays inside the top-level object, 256 levels in all, are still
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Documents, PatchableGenericHmd,
    ::testing::Values(
        PatchableCase{"LegacyMarkerOnly", R"({"ravelt_patched_v1": true, "name": "old"})",
                      patchedFrom(R"({"name": "old"})")},
        PatchableCase{"FalseCurrentMarker", R"({"ravelt_patched_v2": false})", patchedFrom("{}")},
        PatchableCase{"Null", "null", patchedFrom("{}")},
        PatchableCase{"TextAfterTheClosingBrace", "{\"name\": \"x\"}\n} stray text", patchedFrom(R"({"name": "x"})")},
        // The top-level object is the first level.
        PatchableCase{"NestedToTheBound", nestedArrays(255), patchedFrom("{}")}),
    tests::CaseName());

struct RefusedCase {
    std::string name;
    std::optional<std::string> original;  // nothing: the file is missing
    std::string lineStart;                // the line's start after the target path ...
    std::string lineEnd;                  // ... and its end
};

class RefusedGenericHmd : public Patch, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedGenericHmd, IsNeitherBackedUpNorWritten) {
    const RefusedCase& c = GetParam();
    if (c.original) writeFile(generic, *c.original);
    // Each refused file gets exactly one line naming it, no backup is made and the file is left
    // untouched, so the document is read and checked before any backup is written.
    EXPECT_FALSE(patchGenericHmdBindings(dir.path(), log.callback()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], AllOf(StartsWith(c.lineStart + common::pathText(generic)), EndsWith(c.lineEnd)));
    EXPECT_FALSE(fs::exists(backup));
    if (c.original) {
        EXPECT_EQ(readFile(generic), *c.original);
    }
}

// Well-formed JSON that is not an object gets its own reason, while for empty or cut-off text only
// the line's end is checked; 256 arrays make 257 levels, one past the bound.
INSTANTIATE_TEST_SUITE_P(
    Documents, RefusedGenericHmd,
    ::testing::Values(
        RefusedCase{"Missing", std::nullopt, "Ravelt[patch]: generic_hmd bindings missing at ", "\n"},
        RefusedCase{"Array", R"([{"bindings": {}}])", "Ravelt[patch]: failed to parse ",
                    ": the document is not a JSON object\n"},
        RefusedCase{"String", R"("bindings")", "Ravelt[patch]: failed to parse ",
                    ": the document is not a JSON object\n"},
        RefusedCase{"Number", "7", "Ravelt[patch]: failed to parse ", ": the document is not a JSON object\n"},
        RefusedCase{"Truncated", R"({"bindings": {)", "Ravelt[patch]: failed to parse ", "\n"},
        RefusedCase{"Empty", "", "Ravelt[patch]: failed to parse ", "\n"},
        RefusedCase{"NestedPastTheBound", nestedArrays(256), "Ravelt[patch]: failed to parse ",
                    ": the document is nested deeper than 256 levels\n"},
        RefusedCase{"NestedTenThousandLevels", nestedArrays(10000), "Ravelt[patch]: failed to parse ",
                    ": the document is nested deeper than 256 levels\n"}),
    tests::CaseName());

TEST_F(Patch, MissingConfigFolderFailsBothSteps) {
    const fs::path missing = dir / "no such folder";
    // With no folder, the patch reports the generic file missing, yet writeControllerTypeFiles
    // still tries both files and logs a failed temporary write for each.
    EXPECT_FALSE(patchGenericHmdBindings(missing, log.callback()));
    EXPECT_FALSE(writeControllerTypeFiles(missing, "lighthouse_hmd", log.callback()));
    const Lines lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], line("Ravelt[patch]: generic_hmd bindings missing at ", missing / generic.filename()));
    EXPECT_THAT(lines[1], StartsWith("Ravelt[patch]: tmp write failed for " +
                                     common::pathText(missing / bindingsFile.filename()) + ": "));
    EXPECT_THAT(lines[2], StartsWith("Ravelt[patch]: tmp write failed for " +
                                     common::pathText(missing / profileFile.filename()) + ": "));
}

// What lies in the two controller-type files before the call (nothing: missing).
struct ControllerTypeCase {
    std::string name;
    std::optional<std::string> bindingsBefore;
    std::optional<std::string> profileBefore;
    bool result;
    // Expected line per file: "wrote", "current", "upgraded" or "foreign".
    std::string bindingsOutcome;
    std::string profileOutcome;
};

class ControllerTypeFiles : public Patch, public ::testing::WithParamInterface<ControllerTypeCase> {
protected:
    // Builds the line expected for each outcome name; any name other than wrote, current or
    // upgraded gives the not-ours line.
    std::string expectedLine(const std::string& outcome, const fs::path& path, const char* what) const {
        if (outcome == "wrote") return line("Ravelt[patch]: wrote ", path, std::string(" (") + what + " for lighthouse_hmd)");
        if (outcome == "current") return line("Ravelt[patch]: ", path, " already current");
        if (outcome == "upgraded") return line("Ravelt[patch]: upgraded ", path, " to current marker");
        return line("Ravelt[patch]: ", path, " exists and is not ours -- leaving alone");
    }

    static void expectContent(const fs::path& path, const std::string& outcome,
                              const std::optional<std::string>& before, const std::string& golden) {
        // Written and upgraded files must match the golden bytes, while current and foreign ones
        // must still hold what was there before, so before must be set for those outcomes.
        if (outcome == "wrote" || outcome == "upgraded") {
            EXPECT_EQ(readFile(path), golden) << path;
        } else {
            EXPECT_EQ(readFile(path), *before) << path;
        }
    }
};

TEST_P(ControllerTypeFiles, WritesOnlyMissingAndLegacyFiles) {
    const ControllerTypeCase& c = GetParam();
    if (c.bindingsBefore) writeFile(bindingsFile, *c.bindingsBefore);
    if (c.profileBefore) writeFile(profileFile, *c.profileBefore);

    // The call returns true when at least one of the two files was written or upgraded, and false
    // when both were left as they were.
    EXPECT_EQ(writeControllerTypeFiles(dir.path(), "lighthouse_hmd", log.callback()), c.result);
    EXPECT_EQ(log.lines(), (Lines{expectedLine(c.bindingsOutcome, bindingsFile, "dashboard+lasermouse"),
                                  expectedLine(c.profileOutcome, profileFile, "input profile")}));
    expectContent(bindingsFile, c.bindingsOutcome, c.bindingsBefore, compositorBindingsGolden());
    expectContent(profileFile, c.profileOutcome, c.profileBefore, testing::kInputProfileGolden);
}

// Marked current yet not the golden content: a true marker alone makes a file current, so hand
// edits are kept.
const std::string kHandEdited = R"({"ravelt_patched_v2": true, "name": "edited by hand"})";
// A true v1 marker with v2 false is read as the older form and is upgraded.
const std::string kLegacy = R"({"ravelt_patched_v1": true, "ravelt_patched_v2": false, "name": "old form"})";

// Unparsable text and a JSON array are not ours; a marker inside an array element does not count.
INSTANTIATE_TEST_SUITE_P(
    Files, ControllerTypeFiles,
    ::testing::Values(
        ControllerTypeCase{"BothMissing", std::nullopt, std::nullopt, true, "wrote", "wrote"},
        ControllerTypeCase{"BothCurrent", kHandEdited, kHandEdited, false, "current", "current"},
        ControllerTypeCase{"ForeignBindingsProfileMissing", R"({"name": "another tool"})", std::nullopt, true,
                           "foreign", "wrote"},
        ControllerTypeCase{"UnparsableIsNotOurs", "{ not json", std::nullopt, true, "foreign", "wrote"},
        ControllerTypeCase{"ArrayIsNotOurs", R"([{"ravelt_patched_v2": true}])", kHandEdited, false, "foreign",
                           "current"},
        ControllerTypeCase{"LegacyUpgraded", kLegacy, kLegacy, true, "upgraded", "upgraded"},
        ControllerTypeCase{"CurrentBindingsMissingProfile", kHandEdited, std::nullopt, true, "current", "wrote"},
        ControllerTypeCase{"ForeignProfile", std::nullopt, R"({"jsonid": "input_profile"})", true, "wrote",
                           "foreign"}),
    tests::CaseName());

#ifndef _WIN32
TEST_F(Patch, FailedBackupDoesNotStopThePatch) {
    // A folder so deep that the target's path just fits the system's limit,
    // while the longer backup and temporary names do not.
    fs::path deep = dir.path();
    // With 4095 as the limit and a 38-character file name, limit is 4056, the length deep must
    // reach so that the target path comes to 4095 characters; the backup and temporary names are
    // longer and go over.
    const std::size_t limit = 4095 - generic.filename().native().size() - 1;
    while (limit - deep.native().size() > 256) deep /= std::string(200, 'd');
    // Components of 200 d's are added while more than 256 characters remain, then one e component
    // fills the rest less one for the separator, so it is at most 255 characters long.
    deep /= std::string(limit - deep.native().size() - 1, 'e');
    ASSERT_TRUE(fs::create_directories(deep));
    const fs::path target = deep / generic.filename();
    writeFile(target, testing::kSteamGenericHmdBindings);

    // The patch returns false: the backup failure is logged with the system's message, and the
    // patch is still tried and fails at its temporary write.
    EXPECT_FALSE(patchGenericHmdBindings(deep, log.callback()));
    const Lines lines = log.lines();
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Ravelt[patch]: backup write failed: File name too long\n");
    // The path is longer than a line may be, so only the line's start is certain.
    EXPECT_THAT(lines[1], StartsWith("Ravelt[patch]: tmp write failed for " + common::pathText(dir.path())));
    // Neither failure touches the original.
    EXPECT_EQ(readFile(target), testing::kSteamGenericHmdBindings);
}
#endif

}  // namespace
}  // namespace ravelt::bindings
