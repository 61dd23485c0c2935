#pragma once
// The first half of every whole-file replacement: the new bytes go to a
// temporary file beside the target and reach the disk before anything puts that
// file in place, so a power cut after the replace never leaves an empty file.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace ravelt::common {

class IFileFlushCalls {
public:
    virtual ~IFileFlushCalls() = default;
    // Windows: FlushFileBuffers on the file; elsewhere fsync. Returns 0 on success or
    // the system's error number (GetLastError() on Windows, the errno value elsewhere).
    virtual std::uint32_t flushToDisk(const std::filesystem::path& file) = 0;
};

IFileFlushCalls& systemFileFlushCalls();

// The target's whole name followed by the suffix, in the target's folder.
std::filesystem::path temporaryPathFor(const std::filesystem::path& target, std::string_view suffix);

enum class TemporaryFileStep { None, Open, Write, Close, Flush };

struct TemporaryFileOutcome {
    // The step that failed; None on success.
    TemporaryFileStep failedStep = TemporaryFileStep::None;
    // The flush's error number; 0 for the stream's own failures.
    std::uint32_t error = 0;

    bool succeeded() const { return failedStep == TemporaryFileStep::None; }
};

// Writes the bytes unchanged (binary, truncating an earlier file) and flushes
// them to the disk. After a failed write, close or flush the temporary file is
// removed; one that could not be opened is left as it is.
TemporaryFileOutcome writeTemporaryFile(const std::filesystem::path& temporary, std::string_view bytes,
                                        IFileFlushCalls& flush = systemFileFlushCalls());

}  // namespace ravelt::common
