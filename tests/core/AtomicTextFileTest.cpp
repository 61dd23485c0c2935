/*
 * Tests saving text so that a reader sees either the old file or the whole new one.
 * writeTextAtomically creates missing folders, writes the text to a ".tmp" file beside the target
 * and flushes it. It then replaces an existing target, or moves the temporary into place on a
 * first save. The replace, move and flush calls can be swapped for fakes that record call order or
 * return chosen error codes. Each failure must log one error line, remove the temporary and leave
 * the old target as it was.
 */
#include "core/AtomicTextFile.h"

#include "common/PathText.h"
#include "tests/fakes/RecordingFileCalls.h"
#include "tests/support/FileBytes.h"
#include "tests/support/CaseName.h"
#include "tests/support/RefusedReplaceTarget.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include <optional>
#include <string>
#include <vector>

namespace ravelt::core {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using tests::readFile;
using tests::ScratchDirectory;
using tests::StderrCapture;
using tests::writeFile;

// Each test gets a fresh scratch folder and its own stderr capture. temporary is the name the
// writer is expected to use beside config.json.
class WriteTextAtomically : public testing::Test {
protected:
    ScratchDirectory dir;
    fs::path target = dir / "config.json";
    fs::path temporary = dir / "config.json.tmp";
    StderrCapture capture;
};

TEST_F(WriteTextAtomically, FirstSaveCreatesTheFoldersAndMovesTheFileIn) {
    const fs::path deep = dir / "Roaming" / "Ravelt" / "config.json";
    EXPECT_TRUE(writeTextAtomically(deep, "{}"));
    EXPECT_EQ(readFile(deep), "{}");
    EXPECT_FALSE(fs::exists(deep.parent_path() / "config.json.tmp"));
    EXPECT_EQ(capture.messages(), Lines{});
}

// The stale temporary is longer than the new text, so the target ending up as exactly "new" shows
// it was overwritten, not appended to.
TEST_F(WriteTextAtomically, LaterSaveReplacesAndReusesAStaleTemporaryFile) {
    writeFile(target, "old settings");
    writeFile(temporary, "left over from an earlier failure, longer than the text");
    EXPECT_TRUE(writeTextAtomically(target, "new"));
    EXPECT_EQ(readFile(target), "new");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(capture.messages(), Lines{});
}

TEST_F(WriteTextAtomically, WritesTheBytesUnchanged) {
    // Twenty-four bytes with mixed line endings and an embedded NUL, so text-mode translation or
    // C-string truncation would change the file.
    const std::string text("{\n    \"a\": 1\n}\r\nend\0tail", 24);
    EXPECT_TRUE(writeTextAtomically(target, text));
    EXPECT_EQ(readFile(target), text);
}

// Fails one of the two calls with a given error, leaving the files as they were.
class FailingCalls final : public common::IFileReplaceCalls {
public:
    std::uint32_t replaceError = 0;
    std::uint32_t moveError = 0;
    // A nonzero field makes its call fail with that code. Zero lets the call report success
    // without touching any file.
    std::uint32_t replaceFile(const fs::path&, const fs::path&) override { return replaceError; }
    std::uint32_t moveFile(const fs::path&, const fs::path&) override { return moveError; }
};

struct CallFailureCase {
    const char* name;
    bool targetExists;
    std::uint32_t replaceError;
    std::uint32_t moveError;
    const char* message;
};

class WriteTextAtomicallyCallFailure : public WriteTextAtomically,
                                       public testing::WithParamInterface<CallFailureCase> {};

TEST_P(WriteTextAtomicallyCallFailure, NamesTheCallAndItsErrorAndCleansUp) {
    const CallFailureCase& c = GetParam();
    // Whether the target exists picks the call: an existing target goes through replace and a
    // missing one through move. Each case therefore sets the error on the call that will run.
    if (c.targetExists) writeFile(target, "old");
    FailingCalls calls;
    calls.replaceError = c.replaceError;
    calls.moveError = c.moveError;
    EXPECT_FALSE(writeTextAtomically(target, "new", calls));
    EXPECT_EQ(capture.messages(), Lines{c.message});
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(fs::exists(target), c.targetExists);
    if (c.targetExists) {
        EXPECT_EQ(readFile(target), "old");
    }
}

// 4294967295 is the largest 32-bit value and must print unsigned, not as -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTextAtomicallyCallFailure,
    testing::Values(CallFailureCase{"Replace", true, 32, 0, "[ERROR] ReplaceFileW failed (GetLastError=32)"},
                    CallFailureCase{"FirstMove", false, 0, 4294967295u,
                                    "[ERROR] MoveFileExW failed on first save (GetLastError=4294967295)"}),
    tests::CaseName());

struct FlushCase {
    const char* name;
    std::optional<std::string> previous;
    const char* replaceCall;
};

class WriteTextAtomicallyFlush : public WriteTextAtomically, public testing::WithParamInterface<FlushCase> {};

TEST_P(WriteTextAtomicallyFlush, PutsTheWholeTextOnTheDiskBeforeTheReplace) {
    if (GetParam().previous) writeFile(target, *GetParam().previous);
    // The fake serves as both the replace calls and the flush calls, so one list records their
    // relative order.
    tests::RecordingFileCalls calls(target);
    EXPECT_TRUE(writeTextAtomically(target, "new", calls, calls));
    EXPECT_EQ(calls.calls, Lines({"flush config.json.tmp", GetParam().replaceCall}));
    EXPECT_EQ(calls.flushedBytes, "new");
    // targetAtFlush holds the target's contents when the flush ran. It is the old text on a later
    // save and nothing on a first save, which proves the flush comes before the replace or move.
    EXPECT_EQ(calls.targetAtFlush, GetParam().previous);
    EXPECT_EQ(readFile(target), "new");
}

TEST_P(WriteTextAtomicallyFlush, AFailedFlushIsAFailedWriteAndKeepsTheOldFile) {
    if (GetParam().previous) writeFile(target, *GetParam().previous);
    tests::RecordingFileCalls calls(target);
    // Any nonzero flush error counts as failure, and the replace or move is then never called.
    calls.flushError = 112;
    EXPECT_FALSE(writeTextAtomically(target, "new", calls, calls));
    EXPECT_EQ(capture.messages(), Lines{"[ERROR] Write to temp config file failed"});
    EXPECT_EQ(calls.calls, Lines{"flush config.json.tmp"});
    EXPECT_EQ(fs::exists(target) ? std::optional(readFile(target)) : std::nullopt, GetParam().previous);
    EXPECT_FALSE(fs::exists(temporary));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteTextAtomicallyFlush,
                         testing::Values(FlushCase{"LaterSave", std::string("old"), "replace"},
                                         FlushCase{"FirstSave", std::nullopt, "move"}),
                         tests::CaseName());

TEST_F(WriteTextAtomically, ARefusedTargetIsReportedAndKept) {
    const tests::RefusedReplaceTarget refused(target);
    EXPECT_FALSE(writeTextAtomically(target, "new"));
    const Lines messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    // rfind from position 0 tests for a prefix, and the reported code must be a real error, not 0.
    EXPECT_EQ(messages[0].rfind("[ERROR] ReplaceFileW failed (GetLastError=", 0), 0u) << messages[0];
    EXPECT_NE(messages[0], "[ERROR] ReplaceFileW failed (GetLastError=0)");
    EXPECT_EQ(readFile(refused.keptFile()), "old");
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(WriteTextAtomically, AFolderThatCannotBeCreatedStopsTheSave) {
    // A plain file sits where the folder must be created, so directory creation fails and the
    // message must carry a reason after its prefix.
    writeFile(dir / "Ravelt", "a file where the folder belongs");
    EXPECT_FALSE(writeTextAtomically(dir / "Ravelt" / "config.json", "new"));
    const Lines messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("[ERROR] Could not create config directory: ", 0), 0u) << messages[0];
    EXPECT_GT(messages[0].size(), std::string("[ERROR] Could not create config directory: ").size());
    EXPECT_EQ(readFile(dir / "Ravelt"), "a file where the folder belongs");
}

TEST_F(WriteTextAtomically, ATemporaryFileThatCannotBeOpenedStopsTheSave) {
    writeFile(target, "old");
    // A directory at the temporary path makes opening it fail before anything is written.
    fs::create_directory(temporary);
    EXPECT_FALSE(writeTextAtomically(target, "new"));
    EXPECT_EQ(capture.messages(), Lines{"[ERROR] Could not open temp config file: " + common::pathText(temporary)});
    EXPECT_EQ(readFile(target), "old");
}

#ifndef _WIN32
// A file-size limit stands in for a full disk: the write fails part-way.
TEST_F(WriteTextAtomically, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    writeFile(target, "old");
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Ignoring SIGXFSZ makes an oversized write fail with an error instead of ending the process.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeTextAtomically(target, std::string(64 * 1024, 'x'));
    // Both the limit and the signal handler are restored right after the call, before any
    // assertion, so nothing else runs under the 16-byte limit.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);

    EXPECT_FALSE(written);
    EXPECT_EQ(capture.messages(), Lines{"[ERROR] Write to temp config file failed"});
    EXPECT_EQ(readFile(target), "old");
    EXPECT_FALSE(fs::exists(temporary));
}
#endif

}  // namespace
}  // namespace ravelt::core
