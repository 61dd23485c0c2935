#pragma once
// Stands in for the flush and replace calls of a file replacement: records each
// call in order with what the temporary file and the target held at the flush,
// scripts the flush's error, and otherwise does the real work.

#include "common/FileReplace.h"
#include "common/TemporaryFile.h"
#include "tests/support/FileBytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ravelt::tests {

class RecordingFileCalls final : public common::IFileFlushCalls, public common::IFileReplaceCalls {
public:
    explicit RecordingFileCalls(std::filesystem::path replacedTarget) : target(std::move(replacedTarget)) {}

    // 0 lets the flush run; any other value fails it with that error.
    std::uint32_t flushError = 0;
    std::vector<std::string> calls;
    std::string flushedBytes;
    // The target's bytes at the flush; no value while there was no target.
    std::optional<std::string> targetAtFlush;

    std::uint32_t flushToDisk(const std::filesystem::path& file) override {
        calls.push_back("flush " + file.filename().string());
        flushedBytes = readFile(file);
        targetAtFlush = std::filesystem::exists(target) ? std::optional(readFile(target)) : std::nullopt;
        return flushError != 0 ? flushError : common::systemFileFlushCalls().flushToDisk(file);
    }
    std::uint32_t replaceFile(const std::filesystem::path& replaced, const std::filesystem::path& replacement) override {
        calls.push_back("replace");
        return common::systemFileReplaceCalls().replaceFile(replaced, replacement);
    }
    std::uint32_t moveFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
        calls.push_back("move");
        return common::systemFileReplaceCalls().moveFile(from, to);
    }

private:
    std::filesystem::path target;
};

}  // namespace ravelt::tests
