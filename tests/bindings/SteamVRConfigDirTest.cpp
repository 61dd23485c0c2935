/*
 * Checks how resolveSteamVRConfigDir finds the config folder. Each test points LOCALAPPDATA at a
 * scratch folder with a ScopedEnvironment, writes openvr/openvrpaths.vrpath beneath it, and calls
 * the resolver with a LogRecorder callback. A success must give the first runtime folder joined
 * with resources/config and log nothing. In the parameterised cases, a failure must give an empty
 * path and exactly one log line ending in a newline. The fixed tests cover a missing file, an
 * unset or empty variable, an empty callback, and folder names outside ASCII.
 */
#include "bindings/SteamVRConfigDir.h"

#include "common/PathText.h"
#include "tests/support/FileBytes.h"
#include "tests/bindings/LogRecorder.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>

namespace ravelt::bindings {
namespace {

namespace fs = std::filesystem;
using tests::writeFile;

#ifdef _WIN32
// EnvironmentText holds wide text on Windows and narrow text elsewhere, so the variable name is
// spelled to match on each platform.
const tests::EnvironmentText kLocalAppData = L"LOCALAPPDATA";
#else
const tests::EnvironmentText kLocalAppData = "LOCALAPPDATA";
#endif

// Joins with the platform's own separator, as SteamVR writes its folders.
std::string nativeJoin(std::initializer_list<std::string> parts) {
    // A separator goes in only when text is already non-empty. An empty last part therefore leaves
    // a trailing separator: {"Z:", "SteamVR", ""} gives "Z:\SteamVR\" on Windows and "Z:/SteamVR/"
    // elsewhere. An empty first part adds nothing, so {"", "a"} gives "a".
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += static_cast<char>(fs::path::preferred_separator);
        text += part;
    }
    return text;
}

// Builds a paths-file document whose runtime array lists the folders in the given order, with
// config and version as extra members beside it. dump() escapes backslashes, so Windows-style
// folders survive the JSON round trip.
std::string runtimes(std::initializer_list<std::string> folders) {
    return nlohmann::json{{"config", {"x"}}, {"runtime", folders}, {"version", 1}}.dump();
}

// A user profile whose LOCALAPPDATA is a scratch folder.
class SteamVRConfigDirTest : public ::testing::Test {
protected:
    // The resolver reads <LOCALAPPDATA>/openvr/openvrpaths.vrpath, so base is the value a test
    // later places in LOCALAPPDATA.
    void writePathsFile(const fs::path& base, const std::string& text) {
        fs::create_directories(base / "openvr");
        writeFile(base / "openvr" / "openvrpaths.vrpath", text);
    }

    // Scratch folder used as LOCALAPPDATA and as the home of the paths file.
    tests::ScratchDirectory dir;
    // Collects each line the resolver logs through log.callback(), for exact or prefix comparison.
    testing::LogRecorder log;
};

// One paths-file text, paired with either the folder it must resolve to or the log line it must
// produce.
struct PathsFileCase {
    std::string name;
    std::string text;
    // The expected folder's native text, or nothing for a failure.
    std::optional<std::string> folder;
    // The whole line, or its start when the library's message follows.
    std::string line;
};

class ResolveFromPathsFile : public SteamVRConfigDirTest, public ::testing::WithParamInterface<PathsFileCase> {};

// Success cases compare pathText of the result with the expected native text and demand silence.
// Failure cases demand an empty path and one line that starts with c.line and ends in a newline.
TEST_P(ResolveFromPathsFile, GivesTheFirstRuntimesConfigFolder) {
    const PathsFileCase& c = GetParam();
    const tests::ScopedEnvironment localAppData(kLocalAppData, dir.path().native());
    writePathsFile(dir.path(), c.text);
    const fs::path result = resolveSteamVRConfigDir(log.callback());
    if (c.folder) {
        EXPECT_EQ(common::pathText(result), *c.folder);
        EXPECT_TRUE(log.lines().empty());
        return;
    }
    EXPECT_TRUE(result.empty()) << common::pathText(result);
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind(c.line, 0) == 0 tests for a prefix. For kParseFailed cases this pins only the
    // library's exception kind, not the rest of its message.
    EXPECT_EQ(log.lines()[0].rfind(c.line, 0), 0u) << log.lines()[0];
    EXPECT_EQ(log.lines()[0].back(), '\n');
}

constexpr const char* kNoRuntimes = "Ravelt[patch]: openvrpaths.vrpath has no runtime entries\n";
// Stops mid-message, so each case appends the exception kind (parse_error or type_error) and the
// library's remaining text is left free.
constexpr const char* kParseFailed = "Ravelt[patch]: failed to parse openvrpaths.vrpath: [json.exception.";

// Only the first runtime counts, a trailing separator is absorbed, text after the first JSON value
// is ignored, and an empty string resolves to a relative resources/config. A runtime member that
// is missing, empty, a string, or not at the top level logs kNoRuntimes. A number element is a
// type_error, while empty or blank input and comments are parse_errors.
INSTANTIATE_TEST_SUITE_P(
    PathsFiles, ResolveFromPathsFile,
    ::testing::Values(
        PathsFileCase{"TwoRuntimes", runtimes({nativeJoin({"Z:", "Steam", "SteamVR"}), nativeJoin({"Z:", "Other"})}),
                      nativeJoin({"Z:", "Steam", "SteamVR", "resources", "config"}), ""},
        PathsFileCase{"TrailingSeparator", runtimes({nativeJoin({"Z:", "SteamVR", ""})}),
                      nativeJoin({"Z:", "SteamVR", "resources", "config"}), ""},
        PathsFileCase{"TextAfterTheDocument", runtimes({"VR"}) + R"( {"runtime": ["other"]} junk)",
                      nativeJoin({"VR", "resources", "config"}), ""},
        PathsFileCase{"EmptyStringElement", runtimes({""}), nativeJoin({"resources", "config"}), ""},
        PathsFileCase{"EmptyArray", R"({"runtime": []})", std::nullopt, kNoRuntimes},
        PathsFileCase{"RuntimeIsAString", R"({"runtime": "Z:/SteamVR"})", std::nullopt, kNoRuntimes},
        PathsFileCase{"NoRuntime", R"({"config": []})", std::nullopt, kNoRuntimes},
        PathsFileCase{"TopLevelArray", R"([{"runtime": ["Z:/SteamVR"]}])", std::nullopt, kNoRuntimes},
        PathsFileCase{"ElementIsANumber", R"({"runtime": [42]})", std::nullopt,
                      std::string(kParseFailed) + "type_error"},
        PathsFileCase{"EmptyFile", "", std::nullopt, std::string(kParseFailed) + "parse_error"},
        PathsFileCase{"OnlyWhitespace", " \r\n\t ", std::nullopt, std::string(kParseFailed) + "parse_error"},
        PathsFileCase{"Comment", "/* SteamVR */ {\"runtime\": [\"x\"]}", std::nullopt,
                      std::string(kParseFailed) + "parse_error"}),
    tests::CaseName());

// Without a paths file, the single log line names the full path that was tried, rendered through
// pathText.
TEST_F(SteamVRConfigDirTest, MissingPathsFileIsReportedWithItsPath) {
    const tests::ScopedEnvironment localAppData(kLocalAppData, dir.path().native());
    EXPECT_TRUE(resolveSteamVRConfigDir(log.callback()).empty());
    const fs::path pathsFile = dir.path() / "openvr" / "openvrpaths.vrpath";
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Ravelt[patch]: openvrpaths.vrpath not found at " +
                                                    common::pathText(pathsFile) + "\n"});
}

// Removing the variable (nullopt) must give an empty path and exactly this one line.
TEST_F(SteamVRConfigDirTest, UnsetLocalAppDataIsReported) {
    const tests::ScopedEnvironment localAppData(kLocalAppData, std::nullopt);
    EXPECT_TRUE(resolveSteamVRConfigDir(log.callback()).empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Ravelt[patch]: LOCALAPPDATA not set; cannot resolve SteamVR path\n"});
}

// The failure path must cope with a default-constructed, empty callback and still return an empty
// path.
TEST_F(SteamVRConfigDirTest, EmptyCallbackFailsSilently) {
    const tests::ScopedEnvironment localAppData(kLocalAppData, std::nullopt);
    EXPECT_TRUE(resolveSteamVRConfigDir(BindingsLogCallback{}).empty());
}

// An empty LOCALAPPDATA makes the paths file relative to the current folder. The test therefore
// switches into the scratch folder and switches back right after the call, before the checks, and
// the result itself stays relative.
TEST_F(SteamVRConfigDirTest, EmptyLocalAppDataLooksInTheCurrentFolder) {
    writePathsFile(dir.path(), R"({"runtime": ["SteamVR"]})");
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const tests::ScopedEnvironment localAppData(kLocalAppData, tests::EnvironmentText());
    const fs::path result = resolveSteamVRConfigDir(log.callback());
    fs::current_path(previous);
    EXPECT_EQ(result, fs::path("SteamVR") / "resources" / "config");
    EXPECT_TRUE(log.lines().empty());
}

// Both the variable and the runtime text carry characters outside any single code page, so passing
// either through narrow text would lose them.
TEST_F(SteamVRConfigDirTest, FindsFoldersWithNonAsciiNames) {
    // U+4E2D fits no single-byte code page: a narrow round trip would lose it.
    const fs::path base = dir.path() / fs::path(u8"Lok\u00e1ln\u00ed data \u4e2d");
    // The runtime is written as UTF-8 into the JSON, and the expected path is built from a u8
    // literal, so both sides are read as UTF-8.
    const std::string runtime = "Z:/St\u00e9am \u4e2d/SteamVR";
    writePathsFile(base, R"({"runtime": [")" + runtime + R"("]})");
    const tests::ScopedEnvironment localAppData(kLocalAppData, base.native());
    const fs::path result = resolveSteamVRConfigDir(log.callback());
    // The streamed log.lines()[0] is evaluated only when the expectation fails, which is exactly
    // when at least one line exists.
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
    EXPECT_EQ(result, fs::path(u8"Z:/St\u00e9am \u4e2d/SteamVR") / "resources" / "config");
}

}  // namespace
}  // namespace ravelt::bindings
