#pragma once

#include <filesystem>
#include <optional>

namespace ravelt::bindings {

// The "LOCALAPPDATA" environment variable as a path (read as wide text on
// Windows, so any folder name survives); nullopt when it is not set.
std::optional<std::filesystem::path> localAppDataFolder();

}  // namespace ravelt::bindings
