#pragma once
// Puts a fully written temporary file in place of its target in one step, so a
// reader never sees a half-written file.

#include <cstdint>
#include <filesystem>

namespace ravelt::common {

// The two system calls behind the replacement. Each returns 0 on success or the
// system's error number (GetLastError() on Windows, the errno value elsewhere).
class IFileReplaceCalls {
public:
    virtual ~IFileReplaceCalls() = default;
    // Windows: ReplaceFileW(target, replacement, no backup, REPLACEFILE_IGNORE_MERGE_ERRORS).
    virtual std::uint32_t replaceFile(const std::filesystem::path& target,
                                      const std::filesystem::path& replacement) = 0;
    // Windows: MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
    virtual std::uint32_t moveFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

IFileReplaceCalls& systemFileReplaceCalls();

enum class ReplaceCall { None, Replace, Move };

struct ReplaceOutcome {
    bool succeeded = false;
    // The call that failed and its error number; None and 0 on success.
    ReplaceCall failedCall = ReplaceCall::None;
    std::uint32_t error = 0;
};

// Replaces an existing target (of any kind) with replaceFile, or moves the
// temporary file in with moveFile when there is no target yet. When a failed
// replace has already taken the target away, the temporary file is the only copy
// left and is moved onto the target instead; it is removed after a failure only
// while the target still exists. Logs nothing: callers word their own messages.
ReplaceOutcome replaceWithTemporary(const std::filesystem::path& temporary, const std::filesystem::path& target,
                                    IFileReplaceCalls& calls = systemFileReplaceCalls());

}  // namespace ravelt::common
