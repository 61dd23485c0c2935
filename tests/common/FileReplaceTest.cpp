/*
 * Checks replaceWithTemporary, which puts a temporary file in place of a target through an
 * IFileReplaceCalls object. It uses a plain move when the target is absent, a replace when it
 * exists, and a fallback move when a failed replace has taken the target away. ScriptedCalls lets
 * each call fail with a chosen error or pass through to systemFileReplaceCalls, and counts the
 * calls so tests can see which path ran. The outcome carries success, the failed call and its
 * error. Each case checks that the data ends up in the target or, failing that, in the kept
 * temporary.
 */
#include "common/FileReplace.h"

#include "tests/support/FileBytes.h"
#include "tests/support/CaseName.h"
#include "tests/support/RefusedReplaceTarget.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <optional>

namespace ravelt::common {
namespace {

namespace fs = std::filesystem;
using tests::readFile;
using tests::ScratchDirectory;
using tests::writeFile;

// ERROR_UNABLE_TO_MOVE_REPLACEMENT: the replace moved the target away but could not move the new file in.
constexpr std::uint32_t kReplacementNotMoved = 1176;
// A plain failure code that, unless replaceRemovesTarget is set, leaves the target alone.
constexpr std::uint32_t kAccessDenied = 5;

// Scripts the two calls: each either fails with a given error (optionally taking the
// target away first, as a half-done replace does) or does the real work.
class ScriptedCalls final : public IFileReplaceCalls {
public:
    // When unset, the real replace runs.
    std::optional<std::uint32_t> replaceError;
    // Takes effect only with replaceError set; it removes the target before returning the error.
    bool replaceRemovesTarget = false;
    std::optional<std::uint32_t> moveError;
    int replaceCount = 0;
    int moveCount = 0;

    std::uint32_t replaceFile(const fs::path& target, const fs::path& replacement) override {
        ++replaceCount;
        if (!replaceError) return systemFileReplaceCalls().replaceFile(target, replacement);
        if (replaceRemovesTarget) fs::remove(target);
        return *replaceError;
    }
    std::uint32_t moveFile(const fs::path& from, const fs::path& to) override {
        ++moveCount;
        if (!moveError) return systemFileReplaceCalls().moveFile(from, to);
        return *moveError;
    }
};

class ReplaceWithTemporaryTest : public testing::Test {
protected:
    ScratchDirectory dir;
    // dir is declared first, so it exists before these initialisers place target and temporary
    // inside it.
    fs::path target = dir / "data.json";
    fs::path temporary = dir / "data.json.tmp";
};

// With no target, only moveFile runs, and replaceFile is never attempted.
TEST_F(ReplaceWithTemporaryTest, MovesInWhenThereIsNoTarget) {
    writeFile(temporary, "new");
    ScriptedCalls calls;
    const ReplaceOutcome outcome = replaceWithTemporary(temporary, target, calls);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.failedCall, ReplaceCall::None);
    EXPECT_EQ(calls.replaceCount, 0);
    EXPECT_EQ(calls.moveCount, 1);
    EXPECT_EQ(readFile(target), "new");
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(ReplaceWithTemporaryTest, ReplacesAnExistingTarget) {
    writeFile(target, "old");
    writeFile(temporary, "new\nline");
    ScriptedCalls calls;
    EXPECT_TRUE(replaceWithTemporary(temporary, target, calls).succeeded);
    EXPECT_EQ(calls.replaceCount, 1);
    EXPECT_EQ(calls.moveCount, 0);
    EXPECT_EQ(readFile(target), "new\nline");
    EXPECT_FALSE(fs::exists(temporary));
}

// Uses the real system calls with no scripting. The refused replace leaves the old contents
// readable through keptFile, and the temporary is gone afterwards.
TEST_F(ReplaceWithTemporaryTest, TheRealCallsReportARefusedTarget) {
    const tests::RefusedReplaceTarget refused(target);
    writeFile(temporary, "new");
    const ReplaceOutcome outcome = replaceWithTemporary(temporary, target);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.failedCall, ReplaceCall::Replace);
    EXPECT_NE(outcome.error, 0u);
    EXPECT_EQ(readFile(refused.keptFile()), "old");
    EXPECT_FALSE(fs::exists(temporary));
}

// One scripted failure and where each file should end up. expectError is the code the outcome must
// report, whichever call produced it.
struct FailureCase {
    const char* name;
    bool targetExists;
    std::optional<std::uint32_t> replaceError;
    bool replaceRemovesTarget;
    std::optional<std::uint32_t> moveError;
    bool expectSucceeded;
    ReplaceCall expectFailedCall;
    std::uint32_t expectError;
    int expectMoves;
    const char* expectTarget;  // nullptr: no target file afterwards
    bool expectTemporaryKept;
};

class ReplaceFailure : public ReplaceWithTemporaryTest, public testing::WithParamInterface<FailureCase> {};

// The target must hold either its old or its new text; otherwise the temporary must survive as the
// only copy.
TEST_P(ReplaceFailure, LeavesTheDataWhereItCanBeFound) {
    const FailureCase& c = GetParam();
    if (c.targetExists) writeFile(target, "old");
    writeFile(temporary, "new");
    ScriptedCalls calls;
    calls.replaceError = c.replaceError;
    calls.replaceRemovesTarget = c.replaceRemovesTarget;
    calls.moveError = c.moveError;

    const ReplaceOutcome outcome = replaceWithTemporary(temporary, target, calls);

    EXPECT_EQ(outcome.succeeded, c.expectSucceeded);
    EXPECT_EQ(outcome.failedCall, c.expectFailedCall);
    EXPECT_EQ(outcome.error, c.expectError);
    EXPECT_EQ(calls.moveCount, c.expectMoves);
    if (c.expectTarget) {
        EXPECT_EQ(readFile(target), c.expectTarget);
    } else {
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_EQ(fs::exists(temporary), c.expectTemporaryKept);
}

// A failed replace that keeps the target is final, and no move is tried. If the replace lost the
// target, a move puts the new file in and the outcome reports full success. If that move also
// fails, the replace's own error is reported and the temporary is kept. With no target, a failed
// first move reports Move with its error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceFailure,
    testing::Values(
        FailureCase{"ReplaceFailsTargetIntact", true, kAccessDenied, false, std::nullopt, false,
                    ReplaceCall::Replace, kAccessDenied, 0, "old", false},
        FailureCase{"ReplaceLosesTargetThenMoveRescues", true, kReplacementNotMoved, true, std::nullopt, true,
                    ReplaceCall::None, 0, 1, "new", false},
        FailureCase{"ReplaceLosesTargetAndMoveFailsKeepsTemporary", true, kReplacementNotMoved, true,
                    kAccessDenied, false, ReplaceCall::Replace, kReplacementNotMoved, 1, nullptr, true},
        FailureCase{"FirstMoveFails", false, std::nullopt, false, kAccessDenied, false, ReplaceCall::Move,
                    kAccessDenied, 1, nullptr, false}),
    tests::CaseName());

}  // namespace
}  // namespace ravelt::common
