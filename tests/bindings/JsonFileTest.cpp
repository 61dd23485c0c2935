/*
 * Tests the JSON file helpers. writeJsonAtomically writes the document to a sibling file ending in
 * .ravelt_tmp, flushes it through a replaceable file-calls object, then renames it over the
 * target; on each failure shown here it logs one line and removes the temporary. readJsonFile
 * parses only the first JSON value in a file, and pathExists reports whether any entry sits at a
 * path. The golden byte cases pin down the output format, and the failure cases check that the old
 * target survives.
 */
#include "bindings/JsonFile.h"

#include "bindings/BindingDocuments.h"
#include "common/PathText.h"
#include "tests/fakes/RecordingFileCalls.h"
#include "tests/support/FileBytes.h"
#include "tests/bindings/GoldenFiles.h"
#include "tests/bindings/LogRecorder.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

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

class WriteJsonAtomically : public ::testing::Test {
protected:
    tests::ScratchDirectory dir;
    fs::path target = dir / "vrcompositor_bindings_generic_hmd.json";
    // The temporary's name is the target's with .ravelt_tmp appended, and the tests check that it
    // is gone afterwards.
    fs::path temporary = dir / "vrcompositor_bindings_generic_hmd.json.ravelt_tmp";
    testing::LogRecorder log;
};

struct GoldenCase {
    std::string name;
    json document;
    std::string bytes;
};

class WriteJsonAtomicallyBytes : public WriteJsonAtomically, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(WriteJsonAtomicallyBytes, WritesExactBytes) {
    const GoldenCase& c = GetParam();
    ASSERT_TRUE(writeJsonAtomically(target, c.document, log.callback()));
    EXPECT_EQ(readFile(target), c.bytes);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(fs::exists(temporary));
}

// Output is indented by four spaces, with keys sorted and no trailing newline, so an empty object
// is just {}. In NonAsciiAsUtf8 the literal is split after \xa9 because otherwise the hex escape
// would also take in the following a.
INSTANTIATE_TEST_SUITE_P(
    Documents, WriteJsonAtomicallyBytes,
    ::testing::Values(
        GoldenCase{"EmptyObject", json::object(), "{}"},
        GoldenCase{"NonAsciiAsUtf8", {{"b", "Stéam"}, {"a", json::array()}},
                   "{\n    \"a\": [],\n    \"b\": \"St\xc3\xa9" "am\"\n}"},
        GoldenCase{"CompositorBindings", buildCompositorBindings("lighthouse_hmd"),
                   std::string(testing::kCompositorBindingsHead) + testing::kLasermouseEntriesGolden +
                       testing::kSystemEntryGolden + testing::kCompositorBindingsTail},
        GoldenCase{"InputProfile", buildInputProfile("lighthouse_hmd"), testing::kInputProfileGolden}),
    tests::CaseName());

TEST_F(WriteJsonAtomically, ReplacesAnExistingTargetAndReusesAStaleTemporary) {
    writeFile(target, "old");
    // The stale temporary is longer than the new text, so any of it left after the write would
    // show up at the end of the target.
    writeFile(temporary, "left over by an interrupted write, and longer than the new text");
    ASSERT_TRUE(writeJsonAtomically(target, {{"a", 1}}, log.callback()));
    EXPECT_EQ(readFile(target), "{\n    \"a\": 1\n}");
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(WriteJsonAtomically, InvalidUtf8FailsAndLeavesTheTargetAlone) {
    writeFile(target, "old");
    writeFile(temporary, "stale");
    // Serialising a string that holds a 0xff byte fails before anything reaches the target; the
    // log line carries the JSON library's own message, which mentions invalid UTF-8.
    EXPECT_FALSE(writeJsonAtomically(target, {{"name", "bad \xff byte"}}, log.callback()));
    EXPECT_EQ(readFile(target), "old");
    // The stale temporary is removed even though the write failed.
    EXPECT_FALSE(fs::exists(temporary));
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string prefix = "Ravelt[patch]: tmp write failed for " + common::pathText(target) + ": ";
    EXPECT_EQ(log.lines()[0].rfind(prefix, 0), 0u) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("invalid UTF-8"), std::string::npos) << log.lines()[0];
    EXPECT_EQ(log.lines()[0].back(), '\n');
}

TEST_F(WriteJsonAtomically, UnopenableTemporaryFailsWithoutRename) {
    writeFile(target, "old");
    // A directory in the temporary's place cannot be opened as a file, so the write stops before
    // any rename and the old target is kept.
    fs::create_directory(temporary);
    EXPECT_FALSE(writeJsonAtomically(target, json::object(), log.callback()));
    EXPECT_EQ(readFile(target), "old");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "Ravelt[patch]: tmp write failed for " + common::pathText(target) + ": could not open the temporary file\n");
}

TEST_F(WriteJsonAtomically, FailedRenameLeavesNoTemporary) {
    // A folder with content in the target's place cannot be replaced by a file.
    fs::create_directories(target / "inside");
    EXPECT_FALSE(writeJsonAtomically(target, json::object(), log.callback()));
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // The temporary, already written, is removed after the rename fails.
    EXPECT_FALSE(fs::exists(temporary));
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string prefix = "Ravelt[patch]: rename to " + common::pathText(target) + " failed: ";
    EXPECT_EQ(log.lines()[0].rfind(prefix, 0), 0u) << log.lines()[0];
    // The line must hold more than the newline after the prefix, namely the system's description
    // of the rename error.
    EXPECT_GT(log.lines()[0].size(), prefix.size() + 1) << "no system description";
}

TEST_F(WriteJsonAtomically, PutsTheWholeDocumentOnTheDiskBeforeTheRename) {
    writeFile(target, "old");
    // Its calls, flushedBytes and targetAtFlush are checked below: one flush of the temporary,
    // made when it held the whole document and the target still held the old text.
    tests::RecordingFileCalls calls(target);
    ASSERT_TRUE(writeJsonAtomically(target, {{"a", 1}}, log.callback(), calls));
    EXPECT_EQ(calls.calls, std::vector<std::string>{"flush vrcompositor_bindings_generic_hmd.json.ravelt_tmp"});
    EXPECT_EQ(calls.flushedBytes, "{\n    \"a\": 1\n}");
    // The target still holds the old text at the flush, so the rename comes after the flush.
    EXPECT_EQ(calls.targetAtFlush, std::optional<std::string>("old"));
    EXPECT_EQ(readFile(target), calls.flushedBytes);
}

TEST_F(WriteJsonAtomically, AFailedFlushIsAFailedWriteAndKeepsTheOldFile) {
    writeFile(target, "old");
    tests::RecordingFileCalls calls(target);
    // A nonzero flushError makes the flush fail, which must count as a failed write: the rename is
    // skipped and the temporary is removed.
    calls.flushError = 112;
    EXPECT_FALSE(writeJsonAtomically(target, {{"a", 1}}, log.callback(), calls));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Ravelt[patch]: tmp write failed for " +
                                                    common::pathText(target) +
                                                    ": could not flush the temporary file to the disk\n"});
    EXPECT_EQ(readFile(target), "old");
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(WriteJsonAtomically, EmptyCallbackStaysSilent) {
    fs::create_directories(target / "inside");
    // The write fails on the folder in the target's place without calling the empty callback.
    EXPECT_FALSE(writeJsonAtomically(target, json::object(), BindingsLogCallback{}));
}

#ifdef _WIN32
TEST_F(WriteJsonAtomically, TargetHeldOpenWithoutSharingMakesTheRenameFail) {
    writeFile(target, "old");
    // Share mode 0 denies every other open of the file, including the one the rename needs.
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const bool written = writeJsonAtomically(target, json::object(), log.callback());
    // The handle is closed before the checks, so a failing ASSERT below cannot return while the
    // file is still held.
    CloseHandle(held);
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_FALSE(fs::exists(temporary));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("Ravelt[patch]: rename to " + common::pathText(target) + " failed: ", 0), 0u)
        << log.lines()[0];
}
#endif

struct ReadCase {
    std::string name;
    std::string text;
    bool parses;
    json document;
};

class ReadJsonFile : public ::testing::TestWithParam<ReadCase> {};

// Text after the first complete value is ignored, while empty, blank, commented or cut-off text
// throws a json::exception.
TEST_P(ReadJsonFile, ReadsTheFirstValueOnly) {
    const ReadCase& c = GetParam();
    tests::ScratchDirectory dir;
    writeFile(dir / "f.json", c.text);
    if (c.parses) {
        EXPECT_EQ(readJsonFile(dir / "f.json"), c.document);
    } else {
        EXPECT_THROW(readJsonFile(dir / "f.json"), json::exception);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadJsonFile,
                         ::testing::Values(ReadCase{"Object", R"({"a": 1})", true, {{"a", 1}}},
                                           ReadCase{"TrailingText", "{\"a\": 1} trailing } garbage", true, {{"a", 1}}},
                                           ReadCase{"Empty", "", false, {}},
                                           ReadCase{"Whitespace", " \n\t", false, {}},
                                           ReadCase{"Comment", "// note\n{}", false, {}},
                                           ReadCase{"Truncated", R"({"a": )", false, {}}),
                         tests::CaseName());

TEST(ReadJsonFile, MissingFileFailsToParse) {
    tests::ScratchDirectory dir;
    // A missing file throws the library's parse_error, just as unparsable text would, rather than
    // a filesystem error.
    EXPECT_THROW(readJsonFile(dir / "missing.json"), json::parse_error);
}

TEST(PathExists, CountsEntriesOfAnyKind) {
    tests::ScratchDirectory dir;
    writeFile(dir / "file", "x");
    fs::create_directory(dir / "folder");
    EXPECT_TRUE(pathExists(dir / "file"));
    EXPECT_TRUE(pathExists(dir / "folder"));
    EXPECT_FALSE(pathExists(dir / "missing"));
    // A path below a regular file counts as missing rather than throwing.
    EXPECT_FALSE(pathExists(dir / "file" / "below a file"));
}

}  // namespace
}  // namespace ravelt::bindings
