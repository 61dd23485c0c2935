/*
 * Finds SteamVR's config directory, confirms it exists, then patches the generic-headset bindings
 * and writes the headset's controller-type files. An empty or missing directory returns false
 * before either step is tried.
 */
#include "driver/BindingsPatch.h"

#include "bindings/Patch.h"
#include "bindings/SteamVRConfigDir.h"
#include "common/PathText.h"

#include <filesystem>
#include <system_error>

namespace ravelt::driver {

bool patchAllBindings(bindings::BindingsLogCallback log) {
    const std::filesystem::path configDir = bindings::resolveSteamVRConfigDir(log);
    if (configDir.empty()) {
        return false;
    }
    std::error_code statusError;
    if (!std::filesystem::exists(std::filesystem::status(configDir, statusError))) {
        bindings::bindingsPrintf(log, "Ravelt[patch]: SteamVR config dir missing at %s\n",
                                 common::pathText(configDir).c_str());
        return false;
    }
    // Both results are taken before they are combined, so the controller-type files are written
    // even when the generic patch failed.
    const bool genericPatched = bindings::patchGenericHmdBindings(configDir, log);
    const bool filesWritten = bindings::writeControllerTypeFiles(configDir, bindings::kHeadsetControllerType, log);
    return genericPatched && filesWritten;
}

}  // namespace ravelt::driver
