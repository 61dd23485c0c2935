/*
 * Saves text in three stages. It creates the target's folder, writes and flushes "<target>.tmp"
 * through the temporary-file step, and only then hands that file to the replace step. Each stage
 * logs its own Error line and stops the save, so the target is untouched until the replace runs.
 */
#include "core/AtomicTextFile.h"

#include "common/Log.h"
#include "common/PathText.h"

#include <system_error>

namespace ravelt::core {
namespace {

namespace fs = std::filesystem;
using common::LogLevel;
using common::logConcat;

// Logs why the temporary file could not be written; true when it was.
bool temporaryWritten(const common::TemporaryFileOutcome& outcome, const fs::path& temporary) {
    // An Open failure names the file. Write, Close and Flush share one generic line, and the
    // flush's error number is not logged.
    switch (outcome.failedStep) {
        case common::TemporaryFileStep::None:
            return true;
        case common::TemporaryFileStep::Open:
            logConcat(LogLevel::Error, "Could not open temp config file: ", common::pathText(temporary));
            return false;
        case common::TemporaryFileStep::Write:
        case common::TemporaryFileStep::Close:
        case common::TemporaryFileStep::Flush:
            break;
    }
    logConcat(LogLevel::Error, "Write to temp config file failed");
    return false;
}

}  // namespace

bool writeTextAtomically(const fs::path& target, const std::string& text, common::IFileReplaceCalls& calls,
                         common::IFileFlushCalls& flush) {
    // A bare file name has an empty parent, so no folder is created for it.
    if (const fs::path folder = target.parent_path(); !folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            logConcat(LogLevel::Error, "Could not create config directory: ", error.message());
            return false;
        }
    }
    const fs::path temporary = common::temporaryPathFor(target, ".tmp");
    if (!temporaryWritten(common::writeTemporaryFile(temporary, text, flush), temporary)) {
        return false;
    }
    // The replace step's error number is logged as reported; which call failed picks the message.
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
    // Reached only for a failedCall value outside the listed enumerators.
    return false;
}

}  // namespace ravelt::core
