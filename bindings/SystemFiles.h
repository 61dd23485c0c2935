#pragma once
// The few file-system calls whose failures the patcher reports in the
// operating system's own words. Each returns false and sets the error text.

#include "common/TemporaryFile.h"

#include <filesystem>
#include <string>

namespace ravelt::bindings {

enum class CopyMode { FailIfExists, Overwrite };

bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to, CopyMode mode,
              std::string& error);

// Windows: MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED); elsewhere rename.
bool moveReplacing(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// Puts what the system caches of the file on the disk.
bool flushToDisk(const std::filesystem::path& path, std::string& error,
                 common::IFileFlushCalls& flush = common::systemFileFlushCalls());

// Removes a file (never a folder).
bool removeFile(const std::filesystem::path& path, std::string& error);

// The one temporary name every writer of the target uses: its whole name + ".ravelt_tmp".
std::filesystem::path temporaryPathFor(const std::filesystem::path& target);

}  // namespace ravelt::bindings
