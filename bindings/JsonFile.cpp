/*
 * writeJsonAtomically serialises the document, writes it to a temporary file beside the target and
 * moves it into place, all under the patcher's operation lock; any failed step removes the
 * temporary and logs one line. readJsonFile and pathExists are the read-side helpers the other
 * patcher files share.
 */
#include "bindings/JsonFile.h"

#include "bindings/OperationLock.h"
#include "bindings/SystemFiles.h"
#include "common/PathText.h"

#include <fstream>
#include <string>
#include <system_error>

namespace ravelt::bindings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Empty on success, otherwise what went wrong.
std::string writeWholeFile(const fs::path& path, const std::string& text, common::IFileFlushCalls& flush) {
    // Turns the failed step into the reason logged after "tmp write failed"; Flush falls out of
    // the switch to the final return.
    switch (common::writeTemporaryFile(path, text, flush).failedStep) {
        case common::TemporaryFileStep::None:
            return {};
        case common::TemporaryFileStep::Open:
            return "could not open the temporary file";
        case common::TemporaryFileStep::Write:
            return "could not write the temporary file";
        case common::TemporaryFileStep::Close:
            return "could not close the temporary file";
        case common::TemporaryFileStep::Flush:
            break;
    }
    return "could not flush the temporary file to the disk";
}

// Errors from removing the temporary are dropped, since the caller has already failed and logs its
// own reason.
void discard(const fs::path& temporary) {
    std::string ignored;
    removeFile(temporary, ignored);
}

}  // namespace

bool writeJsonAtomically(const fs::path& target, const json& document, BindingsLogCallback log,
                         common::IFileFlushCalls& flush) {
    return runPatcherOperation(log, PatcherSide::Patch, false, [&] {
        const fs::path temporary = temporaryPathFor(target);
        std::string failure;
        try {
            // Strict: text that is not valid UTF-8 fails the write, never a replacement character.
            failure = writeWholeFile(temporary, document.dump(4, ' ', false, json::error_handler_t::strict), flush);
        } catch (const std::exception& error) {
            // A throw from dump or from the write becomes the logged reason, just like a failed
            // step.
            failure = error.what();
        }
        if (!failure.empty()) {
            discard(temporary);
            bindingsPrintf(log, "Ravelt[patch]: tmp write failed for %s: %s\n", common::pathText(target).c_str(),
                           failure.c_str());
            return false;
        }
        std::string error;
        // Reached only with the temporary written and flushed; if the move fails, the temporary is
        // removed and the target keeps its old content.
        if (!moveReplacing(temporary, target, error)) {
            discard(temporary);
            bindingsPrintf(log, "Ravelt[patch]: rename to %s failed: %s\n", common::pathText(target).c_str(),
                           error.c_str());
            return false;
        }
        return true;
    });
}

json readJsonFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    json document;
    // The stream operator reads the first value and leaves what follows it.
    in >> document;
    return document;
}

bool pathExists(const fs::path& path) {
    std::error_code error;
    // symlink_status inspects a link itself, so a dangling link still counts as existing; an error
    // such as denied access reads as absent.
    const fs::file_status status = fs::symlink_status(path, error);
    return !error && fs::exists(status);
}

}  // namespace ravelt::bindings
