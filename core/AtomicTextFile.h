#pragma once
// Writes config.json without ever leaving it half-written: the text goes to
// "<name>.tmp" beside the target, reaches the disk, and then takes the target's
// place in one step.

#include "common/FileReplace.h"
#include "common/TemporaryFile.h"

#include <filesystem>
#include <string>

namespace ravelt::core {

// True when the target now holds exactly the text (bytes unchanged, no line-end
// translation). Every failure is logged at Error; never throws for a file-system failure.
bool writeTextAtomically(const std::filesystem::path& target, const std::string& text,
                         common::IFileReplaceCalls& calls = common::systemFileReplaceCalls(),
                         common::IFileFlushCalls& flush = common::systemFileFlushCalls());

}  // namespace ravelt::core
