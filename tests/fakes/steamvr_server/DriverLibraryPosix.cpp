/*
 * Loads the driver with dlopen and looks up HmdDriverFactory, closing the library again if that
 * export is missing.
 */
#include "tests/fakes/steamvr_server/DriverLibrary.h"

#include <dlfcn.h>

namespace ravelt::tests::sim {

std::unique_ptr<DriverLibrary> DriverLibrary::load(const std::filesystem::path& path, std::string& error) {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here. RTLD_LOCAL keeps
    // the library's symbols out of later lookups.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error = dlerror();
        return nullptr;
    }
    const auto factory = reinterpret_cast<DriverFactory>(dlsym(library, "HmdDriverFactory"));
    if (factory == nullptr) {
        error = "HmdDriverFactory not exported";
        // Closed here because no DriverLibrary will own this handle.
        dlclose(library);
        return nullptr;
    }
    return std::unique_ptr<DriverLibrary>(new DriverLibrary(library, factory));
}

DriverLibrary::~DriverLibrary() { dlclose(handle); }

}  // namespace ravelt::tests::sim
