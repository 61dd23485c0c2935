/*
 * Swaps a finished temporary file into its target through an injectable pair of system calls.
 * SystemFileReplaceCalls uses ReplaceFileW and MoveFileExW on Windows and rename for both calls
 * elsewhere, and each reports 0 or the raw error number. replaceWithTemporary moves the file in
 * when the target is absent and replaces it otherwise. It also recovers when a failed replace has
 * left no target behind.
 */
#include "common/FileReplace.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <system_error>

namespace ravelt::common {
namespace {

namespace fs = std::filesystem;

class SystemFileReplaceCalls final : public IFileReplaceCalls {
public:
#ifdef _WIN32
    std::uint32_t replaceFile(const fs::path& target, const fs::path& replacement) override {
        if (ReplaceFileW(target.c_str(), replacement.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                         nullptr) != 0) {
            return 0;
        }
        return GetLastError();
    }

    std::uint32_t moveFile(const fs::path& from, const fs::path& to) override {
        // MOVEFILE_WRITE_THROUGH makes the call return only once the move has reached the disk.
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
            return 0;
        }
        return GetLastError();
    }
#else
    std::uint32_t replaceFile(const fs::path& target, const fs::path& replacement) override {
        return rename(replacement, target);
    }

    std::uint32_t moveFile(const fs::path& from, const fs::path& to) override { return rename(from, to); }

private:
    static std::uint32_t rename(const fs::path& from, const fs::path& to) {
        std::error_code error;
        fs::rename(from, to, error);
        return static_cast<std::uint32_t>(error.value());
    }
#endif
};

// Status follows links; a status that cannot be read counts as no target.
bool targetExists(const fs::path& target) {
    std::error_code error;
    return fs::exists(fs::status(target, error));
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

ReplaceOutcome failure(ReplaceCall call, std::uint32_t error) { return {false, call, error}; }

}  // namespace

IFileReplaceCalls& systemFileReplaceCalls() {
    // Built on first use; the function-local static is initialised once even when several threads
    // call this at the same time.
    static SystemFileReplaceCalls calls;
    return calls;
}

ReplaceOutcome replaceWithTemporary(const fs::path& temporary, const fs::path& target, IFileReplaceCalls& calls) {
    if (!targetExists(target)) {
        if (const std::uint32_t error = calls.moveFile(temporary, target); error != 0) {
            // With no target to protect, a failed move leaves nothing worth keeping, so the
            // temporary file is dropped.
            removeQuietly(temporary);
            return failure(ReplaceCall::Move, error);
        }
        return {true};
    }
    const std::uint32_t error = calls.replaceFile(target, temporary);
    if (error == 0) {
        return {true};
    }
    // A target that still exists after a failed replace is intact, so the temporary file is no
    // longer needed. The result names Replace with its error number.
    if (targetExists(target)) {
        removeQuietly(temporary);
        return failure(ReplaceCall::Replace, error);
    }
    // The replace moved the old file away but could not put the new one in.
    if (calls.moveFile(temporary, target) == 0) {
        return {true};
    }
    // The temporary file is kept here, and the error reported is the replace's, not the fallback
    // move's.
    return failure(ReplaceCall::Replace, error);
}

}  // namespace ravelt::common
