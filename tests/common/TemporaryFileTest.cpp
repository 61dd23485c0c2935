/*
 * Tests writing a temporary file beside a target. temporaryPathFor appends a suffix to the
 * target's name, and writeTemporaryFile writes the bytes, flushes them through a replaceable call
 * object and reports which step failed with which system error. A recording fake logs each flush
 * and can be told to fail.
 */
#include "common/TemporaryFile.h"

#include "tests/fakes/RecordingFileCalls.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravelt::common {
namespace {

namespace fs = std::filesystem;
using tests::readFile;

// ERROR_DISK_FULL on Windows; any number stands for the system's.
constexpr std::uint32_t kDiskFull = 112;

// Members are initialised in declaration order, so dir must come before target and target before
// temporary.
class WriteTemporaryFileTest : public testing::Test {
protected:
    tests::ScratchDirectory dir;
    fs::path target = dir / "data.json";
    fs::path temporary = temporaryPathFor(target, ".tmp");
    tests::RecordingFileCalls calls{target};
};

TEST_F(WriteTemporaryFileTest, FlushesTheWholeTextBesideTheTarget) {
    // Fifteen bytes with a CRLF and an embedded NUL, so any text-mode translation or C-string cut
    // would show.
    const std::string bytes("line\r\nnull\0byte", 15);
    EXPECT_EQ(temporary, dir / "data.json.tmp");
    EXPECT_TRUE(writeTemporaryFile(temporary, bytes, calls).succeeded());
    EXPECT_EQ(calls.calls, std::vector<std::string>{"flush data.json.tmp"});
    EXPECT_EQ(calls.flushedBytes, bytes);
    EXPECT_EQ(readFile(temporary), bytes);
}

TEST_F(WriteTemporaryFileTest, AFailedFlushRemovesTheTemporaryFile) {
    calls.flushError = kDiskFull;
    const TemporaryFileOutcome outcome = writeTemporaryFile(temporary, "new", calls);
    EXPECT_EQ(outcome.failedStep, TemporaryFileStep::Flush);
    EXPECT_EQ(outcome.error, kDiskFull);
    EXPECT_FALSE(fs::exists(temporary));
}

// A directory at the temporary path makes the open fail, so nothing is flushed and the directory
// is not removed.
TEST_F(WriteTemporaryFileTest, ATemporaryThatCannotBeOpenedIsLeftAlone) {
    fs::create_directory(temporary);
    EXPECT_EQ(writeTemporaryFile(temporary, "new", calls).failedStep, TemporaryFileStep::Open);
    EXPECT_TRUE(fs::is_directory(temporary));
    EXPECT_TRUE(calls.calls.empty());
}

TEST_F(WriteTemporaryFileTest, TheSystemFlushSucceedsOnAWrittenFile) {
    EXPECT_TRUE(writeTemporaryFile(temporary, "new").succeeded());
    EXPECT_EQ(readFile(temporary), "new");
}

}  // namespace
}  // namespace ravelt::common
