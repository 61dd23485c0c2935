/*
 * Loads a driver library on Windows and looks up its exported HmdDriverFactory. On success it
 * returns a DriverLibrary that owns the module and frees it when destroyed. On failure it returns
 * null with a message in error.
 */
#include "tests/fakes/steamvr_server/DriverLibrary.h"

#include <windows.h>

namespace ravelt::tests::sim {

std::unique_ptr<DriverLibrary> DriverLibrary::load(const std::filesystem::path& path, std::string& error) {
    HMODULE module = LoadLibraryW(path.wstring().c_str());
    if (module == nullptr) {
        error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
        return nullptr;
    }
    const auto factory = reinterpret_cast<DriverFactory>(reinterpret_cast<void*>(GetProcAddress(module, "HmdDriverFactory")));
    if (factory == nullptr) {
        error = "HmdDriverFactory not exported";
        // The module is freed here because no DriverLibrary exists yet to own it.
        FreeLibrary(module);
        return nullptr;
    }
    return std::unique_ptr<DriverLibrary>(new DriverLibrary(module, factory));
}

DriverLibrary::~DriverLibrary() { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace ravelt::tests::sim
