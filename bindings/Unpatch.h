#pragma once
// Undoing the patch: restore or strip the generic-headset bindings, then remove
// the patcher's own controller-type files.

#include "bindings/BindingsLog.h"

#include <filesystem>
#include <string>

namespace ravelt::bindings {

// Resolves SteamVR's config folder and unpatches it. True when there was nothing
// to undo or the generic-headset file was restored, stripped or left alone.
bool unpatchBindings(BindingsLogCallback log);

bool unpatchGenericHmdBindings(const std::filesystem::path& configDir, BindingsLogCallback log);

// Deletes the two controller-type files that carry a patch marker; every
// outcome is a log line.
void removeControllerTypeFiles(const std::filesystem::path& configDir, const std::string& controllerType,
                               BindingsLogCallback log);

}  // namespace ravelt::bindings
