#pragma once
// Sets a damaged config.json aside as "config.json.corrupted.<local yyyymmdd-hhmmss>"
// and keeps only the five backups whose names sort highest.

#include <chrono>
#include <filesystem>
#include <functional>

namespace ravelt::core {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Logs its outcome; the caller goes on the same way whatever happened. The wall
// clock is a seam for tests.
void backupCorruptConfig(const std::filesystem::path& damaged, const WallClock& wallClock = &std::chrono::system_clock::now);

}  // namespace ravelt::core
