/*
 * Writes a temporary file's bytes through a binary stream, then forces them to the disk through
 * the flush interface. The system flush opens the file a second time by its path. Each step that
 * fails after opening removes the file and reports which step failed. The interface lets a caller
 * substitute its own flush.
 */
#include "common/TemporaryFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <fstream>
#include <system_error>

namespace ravelt::common {
namespace {

namespace fs = std::filesystem;

class SystemFileFlushCalls final : public IFileFlushCalls {
public:
    // Any handle of the file flushes what the system caches of it, so the
    // stream that wrote it may already be closed.
    std::uint32_t flushToDisk(const fs::path& file) override {
#ifdef _WIN32
        const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return GetLastError();
        }
        const std::uint32_t error = FlushFileBuffers(handle) != 0 ? 0 : GetLastError();
        CloseHandle(handle);
        return error;
#else
        const int descriptor = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0) {
            return static_cast<std::uint32_t>(errno);
        }
        const std::uint32_t error = ::fsync(descriptor) == 0 ? 0 : static_cast<std::uint32_t>(errno);
        ::close(descriptor);
        return error;
#endif
    }
};

// Removal uses the error_code overload, so a failed delete is ignored and never throws; the
// outcome still names the step that failed.
TemporaryFileOutcome failedAndRemoved(const fs::path& temporary, TemporaryFileStep step, std::uint32_t error = 0) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return {step, error};
}

}  // namespace

IFileFlushCalls& systemFileFlushCalls() {
    // A function-local static, so one instance exists for the process. It is built on first call
    // and shared as every caller's default flush.
    static SystemFileFlushCalls calls;
    return calls;
}

fs::path temporaryPathFor(const fs::path& target, std::string_view suffix) {
    fs::path temporary = target;
    // Appending with += adds no separator, so "a/config.json" with ".tmp" becomes
    // "a/config.json.tmp" in the same folder.
    temporary += suffix;
    return temporary;
}

TemporaryFileOutcome writeTemporaryFile(const fs::path& temporary, std::string_view bytes, IFileFlushCalls& flush) {
    std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) {
        return {TemporaryFileStep::Open};
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the check makes buffered write errors surface here, as a Write failure.
    out.flush();
    if (!out) {
        out.close();
        return failedAndRemoved(temporary, TemporaryFileStep::Write);
    }
    out.close();
    if (!out) {
        return failedAndRemoved(temporary, TemporaryFileStep::Close);
    }
    if (const std::uint32_t error = flush.flushToDisk(temporary); error != 0) {
        return failedAndRemoved(temporary, TemporaryFileStep::Flush, error);
    }
    return {};
}

}  // namespace ravelt::common
