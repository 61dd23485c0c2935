#pragma once
// Installing the head-button bindings in SteamVR's config folder.

#include "bindings/BindingsLog.h"

#include <filesystem>
#include <string>

namespace ravelt::bindings {

inline constexpr const char* kGenericHmdBindingsFileName = "vrcompositor_bindings_generic_hmd.json";
inline constexpr const char* kBackupSuffix = ".ravelt_backup";
inline constexpr const char* kHeadsetControllerType = "lighthouse_hmd";

// Edits SteamVR's generic-headset compositor bindings in place after a one-time
// backup. True when they are patched after the call (now or before). Never throws.
bool patchGenericHmdBindings(const std::filesystem::path& configDir, BindingsLogCallback log);

// Writes the compositor bindings and the input profile for the controller type
// when missing or legacy; leaves current and foreign files alone. True when at
// least one of the two was written in this call. Never throws.
bool writeControllerTypeFiles(const std::filesystem::path& configDir, const std::string& controllerType,
                              BindingsLogCallback log);

}  // namespace ravelt::bindings
