/*
 * Tests backupCorruptConfig. It renames a damaged file to "config.json.corrupted." followed by a
 * local-time stamp in the form YYYYMMDD-HHMMSS, taken from an injected WallClock, and logs the new
 * path. It then prunes old backups with that exact prefix so that the five names sorting highest
 * remain, the new one included. The fixture pins the time zone to UTC and works in a scratch
 * folder. Each test checks the folder's names before and after, and the exact log lines, including
 * the failures when a rename or a removal does not succeed.
 */
#include "core/CorruptConfigBackup.h"

#include "common/PathText.h"
#include "tests/support/FileBytes.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/TimeZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace ravelt::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Lines = std::vector<std::string>;
using tests::readFile;
using tests::ScratchDirectory;
using tests::ScopedTimeZone;
using tests::StderrCapture;
using tests::writeFile;

// 2025-03-05 14:07:09 UTC.
constexpr std::int64_t kMarchFifth = 1741183629;
// The backup name expected for kMarchFifth under UTC.
constexpr const char* kMarchFifthName = "config.json.corrupted.20250305-140709";

// The returned clock always reports the given instant, so backup names do not depend on when the
// test runs.
WallClock fixedClock(system_clock::time_point at) {
    return [at] { return at; };
}

// The milliseconds part shows whether the stamp drops or rounds the time below one second.
system_clock::time_point unixTime(std::int64_t secondsSinceEpoch, int millis = 0) {
    return system_clock::time_point(seconds(secondsSinceEpoch) + milliseconds(millis));
}

// A set makes the comparison independent of directory iteration order.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// zone is declared first, so UTC is in force before anything else runs. A test can still set a
// different zone with a nested ScopedTimeZone.
class BackupCorruptConfig : public testing::Test {
protected:
    ScopedTimeZone zone{"UTC0"};
    ScratchDirectory dir;
    fs::path damaged = dir / "config.json";
    StderrCapture capture;
};

struct NameCase {
    const char* name;
    const char* zone;
    std::int64_t unixSeconds;
    int millis;
    const char* backupName;
};

class BackupName : public BackupCorruptConfig, public testing::WithParamInterface<NameCase> {};

// The damaged file is settings.json, yet the backup still begins with config.json.corrupted., so
// the prefix does not come from the file's own name. The single name in the folder shows the
// original is gone.
TEST_P(BackupName, IsTheLocalTimeStampAfterAFixedPrefix) {
    const NameCase& c = GetParam();
    ScopedTimeZone caseZone(c.zone);
    // The prefix stays the same whatever the damaged file is called.
    const fs::path other = dir / "settings.json";
    writeFile(other, "{ damaged");
    backupCorruptConfig(other, fixedClock(unixTime(c.unixSeconds, c.millis)));
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{c.backupName});
    EXPECT_EQ(readFile(dir / c.backupName), "{ damaged");
    EXPECT_EQ(capture.messages(), Lines{"[WARN] Backed up corrupt config to: " + common::pathText(dir / c.backupName)});
}

// EST5 is five hours behind UTC, so 14:07:09 becomes 09:07:09 on the same day. 999 milliseconds
// are dropped rather than rounded up. The ZeroFilled case shows every field padded to two digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupName,
    testing::Values(NameCase{"Utc", "UTC0", kMarchFifth, 0, kMarchFifthName},
                    NameCase{"MillisecondsAreDropped", "UTC0", kMarchFifth, 999, kMarchFifthName},
                    NameCase{"LocalZone", "EST5", kMarchFifth, 0, "config.json.corrupted.20250305-090709"},
                    NameCase{"ZeroFilled", "UTC0", 1704164645, 0, "config.json.corrupted.20240102-030405"}),
    tests::CaseName());

// A missing file produces no backup, no pruning and no log line.
TEST_F(BackupCorruptConfig, AMissingFileDoesNothing) {
    backupCorruptConfig(damaged, fixedClock(unixTime(kMarchFifth)));
    EXPECT_TRUE(namesIn(dir.path()).empty());
    EXPECT_EQ(capture.messages(), Lines{});
}

// Two backups in the same second share one name, and the second rename replaces the first backup.
// Only "second" survives.
TEST_F(BackupCorruptConfig, TwoBackupsInOneSecondShareTheName) {
    writeFile(damaged, "first");
    backupCorruptConfig(damaged, fixedClock(unixTime(kMarchFifth)));
    writeFile(damaged, "second");
    backupCorruptConfig(damaged, fixedClock(unixTime(kMarchFifth, 500)));
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{kMarchFifthName});
    EXPECT_EQ(readFile(dir / kMarchFifthName), "second");
}

// The name of a backup stamped at noon on the given day of January 2025. Padding the day keeps
// lexical order equal to date order.
std::string stamped(int day) {
    return "config.json.corrupted.202501" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-120000";
}

struct PruneCase {
    const char* name;
    std::vector<std::string> filesBefore;
    std::vector<std::string> expectedRemoved;
};

class PruneBackups : public BackupCorruptConfig, public testing::WithParamInterface<PruneCase> {};

// The new backup's March stamp sorts above every January name, so it is always among the five
// kept.
TEST_P(PruneBackups, KeepsTheFiveThatSortHighest) {
    const PruneCase& c = GetParam();
    for (const std::string& name : c.filesBefore) writeFile(dir / name, name);
    writeFile(damaged, "{");
    backupCorruptConfig(damaged, fixedClock(unixTime(kMarchFifth)));

    std::set<std::string> expected(c.filesBefore.begin(), c.filesBefore.end());
    for (const std::string& name : c.expectedRemoved) expected.erase(name);
    expected.insert(kMarchFifthName);
    EXPECT_EQ(namesIn(dir.path()), expected);
    EXPECT_EQ(capture.messages(), Lines{"[WARN] Backed up corrupt config to: " + common::pathText(dir / kMarchFifthName)});
}

// Worked counts: 2 old plus 1 new is under five, so nothing goes. 7 old plus 1 new is 8, so the
// three lowest go. "old" sorts above the digits, so with 6 old plus 1 new the two lowest stamped
// names go. Names that differ from the exact prefix by case, a missing dot or a letter are never
// counted or removed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PruneBackups,
    testing::Values(
        PruneCase{"FewerThanFive", {stamped(1), stamped(2)}, {}},
        PruneCase{"SevenOldLoseTheThreeOldest",
                  {stamped(1), stamped(2), stamped(3), stamped(4), stamped(5), stamped(6), stamped(7)},
                  {stamped(1), stamped(2), stamped(3)}},
        PruneCase{"OldSuffixSortsAboveTimeStamps",
                  {"config.json.corrupted.old", stamped(1), stamped(2), stamped(3), stamped(4), stamped(5)},
                  {stamped(1), stamped(2)}},
        PruneCase{"OnlyExactPrefixesCount",
                  {"config.json.corrupted", "Config.json.corrupted.x", "config.json.corrupte.x",
                   stamped(1), stamped(2), stamped(3), stamped(4), stamped(5)},
                  {stamped(1)}}),
    tests::CaseName());

// The all-zero folder sorts lowest. Together with five stamped names and the new backup there are
// 7, so the folder and stamped(1) are picked for removal. The folder's removal fails with a WARN
// carrying its reason, stamped(1) is still removed, and stamped(2) is not taken in its place.
TEST_F(BackupCorruptConfig, AFolderThatCannotBeRemovedIsReportedAndTheRestPruned) {
    const fs::path folder = dir / "config.json.corrupted.00000000-000000";
    fs::create_directory(folder);
    writeFile(folder / "inside", "x");
    for (int day = 1; day <= 5; ++day) writeFile(dir / stamped(day), "{");
    writeFile(damaged, "{");
    backupCorruptConfig(damaged, fixedClock(unixTime(kMarchFifth)));

    EXPECT_TRUE(fs::exists(folder / "inside"));
    EXPECT_FALSE(fs::exists(dir / stamped(1)));
    EXPECT_TRUE(fs::exists(dir / stamped(2)));
    const Lines messages = capture.messages();
    ASSERT_EQ(messages.size(), 2u);
    const std::string prune = "[WARN] Could not prune old backup " + common::pathText(folder) + ": ";
    EXPECT_EQ(messages[1].rfind(prune, 0), 0u) << messages[1];
    EXPECT_GT(messages[1].size(), prune.size());
}

// When the rename fails, nothing is pruned, even with seven old backups present. The damaged file
// keeps its bytes and one ERROR line carries the reason.
TEST_F(BackupCorruptConfig, AFailedRenameLeavesEverythingInPlace) {
    // A non-empty folder holds the backup's name, so the rename cannot replace it.
    const fs::path blocked = dir / kMarchFifthName;
    fs::create_directory(blocked);
    writeFile(blocked / "inside", "x");
    for (int day = 1; day <= 7; ++day) writeFile(dir / stamped(day), "{");
    writeFile(damaged, "{ damaged");
    const std::set<std::string> before = namesIn(dir.path());

    backupCorruptConfig(damaged, fixedClock(unixTime(kMarchFifth)));

    EXPECT_EQ(namesIn(dir.path()), before);
    EXPECT_EQ(readFile(damaged), "{ damaged");
    const Lines messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string failure = "[ERROR] Could not rename corrupt config to " + common::pathText(blocked) + ": ";
    EXPECT_EQ(messages[0].rfind(failure, 0), 0u) << messages[0];
    EXPECT_GT(messages[0].size(), failure.size());
}

}  // namespace
}  // namespace ravelt::core
