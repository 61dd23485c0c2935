/*
 * Pins the DLL that holds a local constant, found by that constant's address, so Windows never
 * unloads it; a failure is ignored.
 */
#include "driver/ModulePin.h"

#include <windows.h>

namespace ravelt::driver {
namespace {
const char moduleAnchor = 0;
}

void pinThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&moduleAnchor), &module);
}

}  // namespace ravelt::driver
