#include "apps/win/ParentConsole.h"

#include <windows.h>

#include <cstdio>

namespace ravelt::apps {
namespace {

bool hasUsableStandardError() {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void useParentConsoleForMissingStandardError() {
    if (hasUsableStandardError() || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    // std::cerr writes through the C stream, so reopening it is enough.
    if (std::freopen("CONOUT$", "w", stderr) != nullptr) {
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
}

}  // namespace ravelt::apps
