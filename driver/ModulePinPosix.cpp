#include "driver/ModulePin.h"

#include <dlfcn.h>

namespace ravelt::driver {
namespace {
const char moduleAnchor = 0;
}

void pinThisModule() {
    Dl_info info{};
    if (dladdr(&moduleAnchor, &info) != 0 && info.dli_fname != nullptr) {
        // A further reference that is never released, and one that forbids unloading.
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

}  // namespace ravelt::driver
