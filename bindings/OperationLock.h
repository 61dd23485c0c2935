#pragma once
// The driver (at every SteamVR start) and the desktop program (in its bindings
// jobs) may work on the same files at once and share one temporary name per
// file. On Windows a named mutex lets only one patch or unpatch run at a time,
// across processes; it is recursive, so nested operations take it again freely.
// Elsewhere there is no second writer and the lock is always held.

#include "bindings/BindingsLog.h"

#include <chrono>
#include <exception>

namespace ravelt::bindings {

enum class PatcherSide { Patch, Unpatch };

inline constexpr std::chrono::milliseconds kOperationLockTimeout{5000};

class OperationLock {
public:
    // Logs one line when another process keeps the lock past the timeout.
    OperationLock(const BindingsLogCallback& log, PatcherSide side,
                  std::chrono::milliseconds timeout = kOperationLockTimeout);
    ~OperationLock();
    OperationLock(const OperationLock&) = delete;
    OperationLock& operator=(const OperationLock&) = delete;

    bool held() const { return isHeld; }

private:
    void* handle = nullptr;
    bool isHeld = false;
};

void logUnexpectedFailure(const BindingsLogCallback& log, PatcherSide side, const char* what);

// Runs one operation under the lock and keeps every exception inside: the
// patcher runs in SteamVR's server, where an escaping exception would end it.
template <typename Result, typename Operation>
Result runPatcherOperation(const BindingsLogCallback& log, PatcherSide side, Result failed, Operation&& operation) {
    try {
        const OperationLock lock(log, side);
        if (!lock.held()) {
            return failed;
        }
        return operation();
    } catch (const std::exception& error) {
        logUnexpectedFailure(log, side, error.what());
    } catch (...) {
        logUnexpectedFailure(log, side, "unknown exception");
    }
    return failed;
}

}  // namespace ravelt::bindings
