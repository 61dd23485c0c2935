/*
 * Takes the cross-process patcher mutex for one operation and releases it in the destructor. On
 * other platforms, or when the mutex can be neither created nor opened, the lock reports held
 * without blocking.
 */
#include "bindings/OperationLock.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ravelt::bindings {
namespace {

#ifdef _WIN32
void logBusy(const BindingsLogCallback& log, PatcherSide side) {
    if (side == PatcherSide::Patch) {
        bindingsPrintf(log, "Ravelt[patch]: another patch or unpatch is still running -- giving up\n");
    } else {
        bindingsPrintf(log, "Ravelt[unpatch]: another patch or unpatch is still running -- giving up\n");
    }
}

constexpr const wchar_t* kMutexName = L"Local\\RaveltBindingsPatcher";

HANDLE openMutex() {
    // CreateMutexW also returns the existing mutex when another process created it first, so both
    // sides share one object.
    if (HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName)) {
        return mutex;
    }
    // Created by a process of higher integrity: waiting is all we need.
    return OpenMutexW(SYNCHRONIZE, FALSE, kMutexName);
}
#endif

}  // namespace

OperationLock::OperationLock(const BindingsLogCallback& log, PatcherSide side, std::chrono::milliseconds timeout) {
#ifdef _WIN32
    HANDLE mutex = openMutex();
    if (!mutex) {
        // Without the mutex the operation still replaces each file whole.
        isHeld = true;
        return;
    }
    // WAIT_ABANDONED still gives this thread ownership after an earlier holder ended without
    // releasing, so it counts as taken; a timeout or a failed wait closes the handle and leaves
    // held() false.
    const DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(timeout.count()));
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        handle = mutex;
        isHeld = true;
        return;
    }
    CloseHandle(mutex);
    logBusy(log, side);
#else
    (void)log;
    (void)side;
    (void)timeout;
    isHeld = true;
#endif
}

OperationLock::~OperationLock() {
#ifdef _WIN32
    // handle is set only when the wait succeeded, so a lock that never owned the mutex never
    // releases it.
    if (handle) {
        ReleaseMutex(static_cast<HANDLE>(handle));
        CloseHandle(static_cast<HANDLE>(handle));
    }
#endif
}

void logUnexpectedFailure(const BindingsLogCallback& log, PatcherSide side, const char* what) {
    try {
        if (side == PatcherSide::Patch) {
            bindingsPrintf(log, "Ravelt[patch]: unexpected failure: %s\n", what);
        } else {
            bindingsPrintf(log, "Ravelt[unpatch]: unexpected failure: %s\n", what);
        }
    } catch (...) {
        // A callback that throws gets no second chance.
    }
}

}  // namespace ravelt::bindings
