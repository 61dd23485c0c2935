/*
 * Tests the config manager built by createConfigManager over FakeKnownFolders. The first group
 * checks where the config directory, config file and training data file resolve: under the shell's
 * roaming folder, else under the current directory, else under a relative folder. The rest drive
 * load, save and resetToDefaults against a scratch folder used as the roaming folder, so the file
 * lands at dir/Ravelt/config.json. Cases cover missing, valid, damaged, unreadable, locked and
 * unsaveable files. Every stderr line is compared through StderrCapture, so the log wording is
 * part of what these tests pin down.
 */
#include "core/ConfigManager.h"

#include "common/PathText.h"
#include "tests/support/FileBytes.h"
#include "tests/core/ConfigTestSupport.h"
#include "tests/fakes/FakeKnownFolders.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <optional>
#include <string>
#include <vector>

namespace ravelt::core {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using tests::customisedConfig;
using tests::readFile;
using tests::ScratchDirectory;
using tests::StderrCapture;
using tests::writeFile;

using FakeFolders = tests::FakeKnownFolders;

#ifdef _WIN32
// On Windows the macro pastes an L prefix onto the first literal to make a wide path and ignores
// the second; elsewhere only the second is used. Both spellings must name the same location,
// because the expected values are compared as native strings.
#define NATIVE(windows, posix) fs::path(L##windows)
#else
#define NATIVE(windows, posix) fs::path(posix)
#endif

// appData and current are what the fake folder lookup reports, and nullopt stands for a failed
// lookup. The last three fields are the exact paths the manager must produce from them.
struct FolderCase {
    const char* name;
    std::optional<fs::path> appData;
    std::optional<fs::path> current;
    fs::path directory;
    fs::path configFile;
    fs::path trainingData;
};

class ConfigFolder : public testing::TestWithParam<FolderCase> {};

// The test compares native() strings, not path objects, so any difference in separators or
// trailing characters fails it.
TEST_P(ConfigFolder, FollowsTheShellThenTheCurrentDirectory) {
    const FolderCase& c = GetParam();
    FakeFolders folders(c.appData, c.current);
    const auto manager = createConfigManager(folders);
    EXPECT_EQ(manager->getConfigDirectory().native(), c.directory.native());
    EXPECT_EQ(manager->getConfigFilePath().native(), c.configFile.native());
    EXPECT_EQ(manager->getTrainingDataPath().native(), c.trainingData.native());
}

// The cases pin the order of preference. A known roaming folder wins even when a current directory
// is also known, and it gets the folder "Ravelt". Without it, the current directory gets
// ".ravelt". With neither, the result is the relative ".ravelt". The two folder names differ in
// case and in the leading dot.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFolder,
    testing::Values(
        FolderCase{"ShellFolder", NATIVE("C:\\Users\\u\\AppData\\Roaming", "/home/u/roaming"),
                   NATIVE("D:\\work", "/work"), NATIVE("C:\\Users\\u\\AppData\\Roaming\\Ravelt", "/home/u/roaming/Ravelt"),
                   NATIVE("C:\\Users\\u\\AppData\\Roaming\\Ravelt\\config.json", "/home/u/roaming/Ravelt/config.json"),
                   NATIVE("C:\\Users\\u\\AppData\\Roaming\\Ravelt\\training_data.bin",
                          "/home/u/roaming/Ravelt/training_data.bin")},
        FolderCase{"ShellFailsCurrentDirectory", std::nullopt, NATIVE("D:\\work", "/work"),
                   NATIVE("D:\\work\\.ravelt", "/work/.ravelt"), NATIVE("D:\\work\\.ravelt\\config.json", "/work/.ravelt/config.json"),
                   NATIVE("D:\\work\\.ravelt\\training_data.bin", "/work/.ravelt/training_data.bin")},
        FolderCase{"NeitherIsKnown", std::nullopt, std::nullopt, NATIVE(".ravelt", ".ravelt"),
                   NATIVE(".ravelt\\config.json", ".ravelt/config.json"),
                   NATIVE(".ravelt\\training_data.bin", ".ravelt/training_data.bin")}),
    tests::CaseName());

// This uses the real systemKnownFolders rather than the fake. On Windows the roaming folder must
// be reported and absolute, and resolveConfigDirectory must append exactly "Ravelt" to it.
TEST(ConfigFolder, TheSystemGivesAnAbsoluteFolder) {
#ifdef _WIN32
    const std::optional<fs::path> appData = systemKnownFolders().getRoamingAppData();
    ASSERT_TRUE(appData.has_value());
    EXPECT_TRUE(appData->is_absolute());
    EXPECT_EQ(resolveConfigDirectory(systemKnownFolders()), *appData / "Ravelt");
#else
    // Outside Windows there is no shell folder: the current directory is used.
    EXPECT_EQ(systemKnownFolders().getRoamingAppData(), std::nullopt);
    EXPECT_EQ(resolveConfigDirectory(systemKnownFolders()), fs::current_path() / ".ravelt");
#endif
}

// An absolute dataFile comes back unchanged instead of being placed under the roaming folder's
// Ravelt directory.
TEST(ConfigManager, AnAbsoluteDataFileReplacesTheFolder) {
    FakeFolders folders(NATIVE("C:\\Users\\u\\AppData\\Roaming", "/home/u/roaming"), std::nullopt);
    const auto manager = createConfigManager(folders);
    const fs::path absolute = NATIVE("E:\\profiles\\mine.bin", "/profiles/mine.bin");
    // dataFile is a narrow string, so the expected path is converted to narrow text before it is
    // stored and compared back as a path.
    manager->getConfig().training.dataFile = absolute.string();
    EXPECT_EQ(manager->getTrainingDataPath(), absolute);
}

#ifdef _WIN32
// The narrow dataFile is read in the active code page when it is joined under the config
// directory. Under code page 1252 the byte 0xE4 must become U+00E4 in the wide path. A relative
// name is placed under appData/Ravelt.
TEST(ConfigManager, TheDataFileNameIsReadInTheActiveCodePage) {
    // Any other code page would map the byte differently, so the case is skipped rather than
    // failed.
    if (GetACP() != 1252) GTEST_SKIP() << "the case is written for code page 1252";
    FakeFolders folders(fs::path(L"C:\\data"), std::nullopt);
    const auto manager = createConfigManager(folders);
    manager->getConfig().training.dataFile = "tr\xE4ning.bin";
    EXPECT_EQ(manager->getTrainingDataPath().native(), L"C:\\data\\Ravelt\\tr\u00E4ning.bin");
}
#endif

// A new manager holds AppConfig{} without reading the disk. resetToDefaults brings those values
// back after a full customisation, including the tray flag and the empty training timestamp.
// Neither step creates the Ravelt folder or prints anything.
TEST(ConfigManager, StartsAtTheDefaultsAndResetBringsThemBack) {
    ScratchDirectory dir;
    FakeFolders folders(dir.path(), std::nullopt);
    StderrCapture capture;
    const auto manager = createConfigManager(folders);
    EXPECT_EQ(manager->getConfig(), AppConfig{});

    manager->getConfig() = customisedConfig();
    // Reading through a const reference reaches the const getConfig overload, so the test shows
    // both overloads see the same record.
    const IConfigManager& readOnly = *manager;
    EXPECT_EQ(readOnly.getConfig(), customisedConfig());

    manager->resetToDefaults();
    EXPECT_EQ(readOnly.getConfig(), AppConfig{});
    EXPECT_FALSE(readOnly.getConfig().shownTrayNotification);
    EXPECT_FALSE(readOnly.getConfig().training.lastTrainedTimestamp.has_value());
    // Reset restores only the record; the resolved directory stays dir/Ravelt.
    EXPECT_EQ(manager->getConfigDirectory(), dir / "Ravelt");
    // The reset line is at Debug; nothing is printed and nothing written.
    EXPECT_EQ(capture.messages(), Lines{});
    EXPECT_FALSE(fs::exists(dir / "Ravelt"));
}

// Members initialise in declaration order, so folders can use dir.path() and manager can use
// folders. capture is built after the manager, so it holds only output from the test body.
class ConfigFile : public testing::Test {
protected:
    ScratchDirectory dir;
    FakeFolders folders{dir.path(), std::nullopt};
    std::unique_ptr<IConfigManager> manager = createConfigManager(folders);
    fs::path file = dir / "Ravelt" / "config.json";
    StderrCapture capture;

    // The Ravelt folder is created first so the text lands exactly where the manager looks for
    // config.json.
    void putFile(const std::string& text) {
        fs::create_directories(file.parent_path());
        writeFile(file, text);
    }
    // rfind with start 0 works as a starts-with test for the backup prefix. directory_iterator
    // throws if the Ravelt folder does not exist, so this helper is only called after a backup is
    // expected.
    std::vector<fs::path> backups() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().rfind("config.json.corrupted.", 0) == 0) found.push_back(entry.path());
        }
        return found;
    }
};

// A missing file leaves the held record as it was, customised values included, even though the log
// says defaults are used. load returns true and creates no folder.
TEST_F(ConfigFile, AMissingFileKeepsTheRecordAndWritesNothing) {
    manager->getConfig() = customisedConfig();
    EXPECT_TRUE(manager->load());
    EXPECT_EQ(manager->getConfig(), customisedConfig());
    EXPECT_EQ(capture.messages(), Lines{"[INFO] No config file at " + common::pathText(file) + "; using defaults"});
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

// The saved bytes must equal toConfigText of the record. A second manager over the same folders
// must load back an equal record, and the two INFO lines must come in save-then-load order.
TEST_F(ConfigFile, SaveThenLoadGivesTheSameRecord) {
    manager->getConfig() = customisedConfig();
    EXPECT_TRUE(manager->save());
    EXPECT_EQ(readFile(file), toConfigText(customisedConfig()).value());

    const auto other = createConfigManager(folders);
    EXPECT_TRUE(other->load());
    EXPECT_EQ(other->getConfig(), customisedConfig());
    EXPECT_EQ(capture.messages(), (Lines{"[INFO] Saved config to: " + common::pathText(file),
                                         "[INFO] Loaded config from: " + common::pathText(file)}));
}

// load applies the value rules and save writes the corrected record. fftSize 3073 is past the
// midpoint 3072 between 2048 and 4096, so it snaps to 4096. cooldownMs 5000 clamps to 2000. The
// unknown key "extra" does not reach the saved text. Every other field ends up equal to
// AppConfig{}.
TEST_F(ConfigFile, LoadedCorrectionsReachTheNextSave) {
    putFile(R"({"version": 2, "detection": {"fftSize": 3073, "cooldownMs": 5000}, "extra": true})");
    EXPECT_TRUE(manager->load());
    EXPECT_TRUE(manager->save());
    AppConfig expected;
    expected.detection.fftSize = 4096;
    expected.detection.cooldownMs = 2000;
    EXPECT_EQ(readFile(file), toConfigText(expected).value());
}

struct DamagedCase {
    const char* name;
    const char* text;
};

class DamagedConfigFile : public ConfigFile, public testing::WithParamInterface<DamagedCase> {};

// A damaged file still makes load return true and replaces even a customised record with the
// defaults. The original path must be gone, exactly one backup must hold the original bytes, and
// the two WARN lines must appear in this order.
TEST_P(DamagedConfigFile, IsSetAsideAndTheDefaultsApply) {
    putFile(GetParam().text);
    manager->getConfig() = customisedConfig();
    EXPECT_TRUE(manager->load());
    EXPECT_EQ(manager->getConfig(), AppConfig{});
    EXPECT_FALSE(fs::exists(file));
    const std::vector<fs::path> found = backups();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(readFile(found[0]), GetParam().text);
    EXPECT_EQ(capture.messages(),
              (Lines{"[WARN] Config file corrupted; backing up and using defaults: " + common::pathText(file),
                     "[WARN] Backed up corrupt config to: " + common::pathText(found[0])}));
}

// Each text counts as corrupt: empty or blank input, a comment, a trailing comma, a truncated
// object, a second value after the first, a top level that is not an object, and a string holding
// a byte that is not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedConfigFile,
                         testing::Values(DamagedCase{"Empty", ""}, DamagedCase{"OnlyWhitespace", " \n"},
                                         DamagedCase{"Comment", "// settings\n{}"},
                                         DamagedCase{"TrailingComma", R"({"version": 1,})"},
                                         DamagedCase{"Truncated", R"({"audio": {"bufferSizeMs": 10)"},
                                         DamagedCase{"TextAfterTheValue", "{} {}"},
                                         DamagedCase{"ArrayTopLevel", "[]"}, DamagedCase{"NullTopLevel", "null"},
                                         DamagedCase{"NumberTopLevel", "1"},
                                         DamagedCase{"InvalidUtf8", "{\"audio\": {\"deviceId\": \"\xFF\"}}"}),
                         tests::CaseName());

// An existing file that cannot be read is not mistaken for a missing one: it is set
// aside, so the next save cannot overwrite the user's settings.
TEST_F(ConfigFile, AnUnreadableFileIsSetAsideNotOverwritten) {
    // A directory at the config file's path exists but cannot be read as a file. The whole
    // directory is renamed to the backup name with its contents, as the check of found[0]/inside
    // shows.
    fs::create_directories(file);
    writeFile(file / "inside", "kept");
    EXPECT_TRUE(manager->load());
    EXPECT_EQ(manager->getConfig(), AppConfig{});
    const std::vector<fs::path> found = backups();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(readFile(found[0] / "inside"), "kept");
    EXPECT_EQ(capture.messages(),
              (Lines{"[WARN] Config file cannot be read; backing up and using defaults: " + common::pathText(file),
                     "[WARN] Backed up corrupt config to: " + common::pathText(found[0])}));
    // Once the directory is moved aside the path is free, so save writes a fresh file holding the
    // default record.
    EXPECT_TRUE(manager->save());
    EXPECT_EQ(readFile(file), toConfigText(AppConfig{}).value());
}

#ifdef _WIN32
// A sync or antivirus tool holding the file open without sharing.
TEST_F(ConfigFile, ALockedFileSurvivesLoadAndSave) {
    putFile(R"({"detection": {"minDurationMs": 900}})");
    const HANDLE lock = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(manager->load());
    EXPECT_FALSE(manager->save());
    CloseHandle(lock);

    // After the lock is released the file still holds its original bytes, so neither the failed
    // backup nor the failed save touched it.
    EXPECT_EQ(readFile(file), R"({"detection": {"minDurationMs": 900}})");
    const Lines messages = capture.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "[WARN] Config file cannot be read; backing up and using defaults: " + common::pathText(file));
    EXPECT_EQ(messages[1].rfind("[ERROR] Could not rename corrupt config to ", 0), 0u) << messages[1];
    EXPECT_EQ(messages[2].rfind("[ERROR] ReplaceFileW failed (GetLastError=", 0), 0u) << messages[2];
}

// Characters outside the active code page show as '?' in log lines and stop nothing.
TEST(ConfigFileUnicodePath, SavesLoadsAndBacksUp) {
    ScratchDirectory dir;
    // The roaming folder name is a character the log text is expected to show as '?'. Save, load
    // and backup must still work on the real path.
    const fs::path roaming = dir / L"\u4E2D";
    FakeFolders folders(roaming, std::nullopt);
    const auto manager = createConfigManager(folders);
    const fs::path file = manager->getConfigFilePath();
    const std::string shown = common::pathText(file);
    // pathText replaces that character with '?', so the shown path contains a "?" folder before
    // Ravelt\config.json. The same shown string is expected in every log line.
    EXPECT_NE(shown.find("\\?\\Ravelt\\config.json"), std::string::npos) << shown;

    StderrCapture capture;
    manager->getConfig() = customisedConfig();
    EXPECT_TRUE(manager->save());
    EXPECT_TRUE(manager->load());
    EXPECT_EQ(manager->getConfig(), customisedConfig());
    // A lone "{" is damaged text, so the next load sets the file aside. The backup line is checked
    // by prefix because its name carries a time stamp.
    writeFile(file, "{");
    EXPECT_TRUE(manager->load());
    EXPECT_FALSE(fs::exists(file));
    const Lines messages = capture.messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "[INFO] Saved config to: " + shown);
    EXPECT_EQ(messages[1], "[INFO] Loaded config from: " + shown);
    EXPECT_EQ(messages[2], "[WARN] Config file corrupted; backing up and using defaults: " + shown);
    EXPECT_EQ(messages[3].rfind("[WARN] Backed up corrupt config to: ", 0), 0u) << messages[3];
}
#endif

// A regular file named Ravelt stands where the config folder belongs, so creating the directory
// fails. save returns false, the record in memory is unchanged, and exactly one ERROR line is
// printed, whose tail is system error text.
TEST_F(ConfigFile, AFailedSaveSaysWhyAndChangesNothing) {
    writeFile(dir / "Ravelt", "a file where the folder belongs");
    manager->getConfig() = customisedConfig();
    EXPECT_FALSE(manager->save());
    EXPECT_EQ(manager->getConfig(), customisedConfig());
    const Lines messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("[ERROR] Could not create config directory: ", 0), 0u) << messages[0];
}

// A byte that is not valid UTF-8 in a narrow string field makes save refuse before touching the
// disk. No file or folder appears, and the ERROR line names the path that was not written.
TEST_F(ConfigFile, TextThatIsNotUtf8IsNotSaved) {
    manager->getConfig().steamvr.customActionBinding = "\xFF";
    EXPECT_FALSE(manager->save());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(capture.messages(),
              Lines{"[ERROR] Config holds text that is not valid UTF-8; not saved to: " + common::pathText(file)});
}

}  // namespace
}  // namespace ravelt::core
