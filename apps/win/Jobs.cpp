/*
 * Runs the two command-line jobs without the application object. The manifest job opens a utility
 * OpenVR connection directly, registers or unregisters through a registrar, and shuts the
 * connection down. The bindings job finds SteamVR's config folder and patches or unpatches the
 * binding files there. Both send their lines to the log and map success to 0 and anything else to
 * 1.
 */
#include "apps/win/Jobs.h"

#include "bindings/Patch.h"
#include "bindings/SteamVRConfigDir.h"
#include "bindings/Unpatch.h"
#include "common/Log.h"
#include "steamvr/ManifestRegistrar.h"
#include "steamvr/win/ProcessOpenVR.h"

namespace ravelt::apps {

using common::LogLevel;
using common::logConcat;

int runManifestJob(const CommandLineOptions& options) {
    vr::EVRInitError error = vr::VRInitError_None;
    // Called directly on the runtime, not through the process's OpenVR client and its lock.
    vr::VR_Init(&error, vr::VRApplication_Utility);
    if (error != vr::VRInitError_None) {
        logConcat(LogLevel::Error, "CLI VR_Init(Utility) failed: ", vr::VR_GetVRInitErrorAsEnglishDescription(error));
        return 1;
    }
    std::unique_ptr<steamvr::IManifestRegistrar> registrar = steamvr::createManifestRegistrar();
    const steamvr::ManifestResult result =
        options.registerManifest ? registrar->registerManifest() : registrar->unregisterManifest();
    vr::VR_Shutdown();
    registrar.reset();
    return result == steamvr::ManifestResult::Ok ? 0 : 1;
}

int runBindingsJob(const CommandLineOptions& options) {
    const bindings::BindingsLogCallback log = appBindingsLogCallback;
    const std::filesystem::path configDir = bindings::resolveSteamVRConfigDir(log);
    if (configDir.empty()) {
        logConcat(LogLevel::Error, "Could not resolve SteamVR config dir from openvrpaths.vrpath");
        return 1;
    }
    if (options.patchBindings) {
        // The controller type files are written only when the generic HMD bindings were patched,
        // since && stops at the first failure.
        const bool patched = bindings::patchGenericHmdBindings(configDir, log) &&
                             bindings::writeControllerTypeFiles(configDir, bindings::kHeadsetControllerType, log);
        return patched ? 0 : 1;
    }
    // Resolves the folder again itself.
    return bindings::unpatchBindings(log) ? 0 : 1;
}

void appBindingsLogCallback(const char* line) { logConcat(LogLevel::Info, line); }

}  // namespace ravelt::apps
