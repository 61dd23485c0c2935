#pragma once

#include "bindings/BindingsLog.h"

#include <filesystem>

namespace ravelt::bindings {

// SteamVR's config folder: the first "runtime" entry of
// %LOCALAPPDATA%/openvr/openvrpaths.vrpath joined with resources/config.
// An empty path (after one line to the callback) means it could not be found.
// Does not check that the folder exists. Never throws.
std::filesystem::path resolveSteamVRConfigDir(BindingsLogCallback log);

}  // namespace ravelt::bindings
