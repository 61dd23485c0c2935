#include "core/AtomicTextFile.h"

#include "common/Log.h"
#include "common/PathText.h"

#include <fstream>
#include <system_error>

namespace ravelt::core {
namespace {

namespace fs = std::filesystem;
using common::LogLevel;
using common::logConcat;

fs::path temporaryPathFor(const fs::path& target) {
    fs::path name = target.filename();
    name += ".tmp";
    return target.parent_path() / name;
}

bool writeAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) {
        logConcat(LogLevel::Error, "Could not open temp config file: ", common::pathText(path));
        return false;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    out.close();
    if (out.fail()) {
        logConcat(LogLevel::Error, "Write to temp config file failed");
        std::error_code ignored;
        fs::remove(path, ignored);
        return false;
    }
    return true;
}

}  // namespace

bool writeTextAtomically(const fs::path& target, const std::string& text, common::IFileReplaceCalls& calls) {
    if (const fs::path folder = target.parent_path(); !folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            logConcat(LogLevel::Error, "Could not create config directory: ", error.message());
            return false;
        }
    }
    const fs::path temporary = temporaryPathFor(target);
    if (!writeAll(temporary, text)) {
        return false;
    }
    const common::ReplaceOutcome outcome = common::replaceWithTemporary(temporary, target, calls);
    switch (outcome.failedCall) {
        case common::ReplaceCall::None:
            return true;
        case common::ReplaceCall::Replace:
            logConcat(LogLevel::Error, "ReplaceFileW failed (GetLastError=", outcome.error, ")");
            return false;
        case common::ReplaceCall::Move:
            logConcat(LogLevel::Error, "MoveFileExW failed on first save (GetLastError=", outcome.error, ")");
            return false;
    }
    return false;
}

}  // namespace ravelt::core
