// The lock serialises the patcher across processes only on Windows.
#ifdef _WIN32

#include "bindings/OperationLock.h"

#include "bindings/JsonFile.h"
#include "bindings/Patch.h"
#include "bindings/Unpatch.h"
#include "tests/support/FileBytes.h"
#include "tests/bindings/LogRecorder.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace ravelt::bindings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether another thread (standing in for another process) can take the lock right now.
bool anotherCanTakeTheLock() {
    bool held = false;
    // Runs on its own thread because the lock is reentrant for the thread holding it. The 0ms
    // timeout makes it a single try, and the temporary lock is released when the statement ends.
    std::thread([&] { held = OperationLock(BindingsLogCallback{}, PatcherSide::Patch, 0ms).held(); }).join();
    return held;
}

TEST(OperationLock, GivesUpWithALineWhileAnotherHoldsIt) {
    std::promise<void> taken;
    std::promise<void> release;
    // The holder thread signals through taken once it has the lock and keeps the lock until
    // release is set; each refused 0ms try logs one line tagged with its own side.
    std::thread holder([&] {
        const OperationLock lock(BindingsLogCallback{}, PatcherSide::Patch);
        taken.set_value();
        release.get_future().wait();
    });
    taken.get_future().wait();

    testing::LogRecorder log;
    EXPECT_FALSE(OperationLock(log.callback(), PatcherSide::Unpatch, 0ms).held());
    EXPECT_FALSE(OperationLock(log.callback(), PatcherSide::Patch, 0ms).held());
    release.set_value();
    holder.join();

    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Ravelt[unpatch]: another patch or unpatch is still running -- giving up\n",
                               "Ravelt[patch]: another patch or unpatch is still running -- giving up\n"}));
    // Once the holder thread has ended, the lock can be taken again.
    EXPECT_TRUE(anotherCanTakeTheLock());
}

TEST(OperationLock, IsReentrantForItsHolder) {
    const OperationLock outer(BindingsLogCallback{}, PatcherSide::Patch);
    ASSERT_TRUE(outer.held());
    EXPECT_TRUE(OperationLock(BindingsLogCallback{}, PatcherSide::Patch, 0ms).held());
    // The inner lock has already been destroyed here, yet the outer one still keeps other threads
    // out, so the inner release does not end the outer hold.
    EXPECT_FALSE(anotherCanTakeTheLock());
}

struct OperationCase {
    std::string name;
    std::function<void(const fs::path& dir, BindingsLogCallback log)> run;
};

class LockedOperation : public ::testing::TestWithParam<OperationCase> {};

TEST_P(LockedOperation, HoldsTheLockWhileItLogs) {
    tests::ScratchDirectory dir;
    tests::writeFile(dir / "lighthouse_hmd_profile.json", "{}");
    std::vector<bool> othersCouldLock;
    // Each time the operation logs, the callback checks from another thread whether the lock is
    // free, so every line must come while the lock is held; the non-empty check makes sure each
    // operation logs at least once.
    GetParam().run(dir.path(), [&](const char*) { othersCouldLock.push_back(anotherCanTakeTheLock()); });
    ASSERT_FALSE(othersCouldLock.empty());
    EXPECT_EQ(othersCouldLock, std::vector<bool>(othersCouldLock.size(), false));
    EXPECT_TRUE(anotherCanTakeTheLock());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LockedOperation,
    ::testing::Values(
        OperationCase{"PatchGenericHmd", [](const fs::path& d, BindingsLogCallback log) { patchGenericHmdBindings(d, log); }},
        OperationCase{"WriteControllerTypeFiles",
                      [](const fs::path& d, BindingsLogCallback log) {
                          // A missing folder makes both writes fail and log.
                          writeControllerTypeFiles(d / "missing", "lighthouse_hmd", log);
                      }},
        OperationCase{"UnpatchGenericHmd",
                      [](const fs::path& d, BindingsLogCallback log) { unpatchGenericHmdBindings(d, log); }},
        OperationCase{"RemoveControllerTypeFiles",
                      [](const fs::path& d, BindingsLogCallback log) {
                          removeControllerTypeFiles(d, "lighthouse_hmd", log);
                      }},
        OperationCase{"WriteJsonAtomically",
                      [](const fs::path& d, BindingsLogCallback log) {
                          // The 0xff byte makes the write fail and log its line.
                          writeJsonAtomically(d / "x.json", {{"bad", "\xff"}}, log);
                      }}),
    tests::CaseName());

}  // namespace
}  // namespace ravelt::bindings

#endif
