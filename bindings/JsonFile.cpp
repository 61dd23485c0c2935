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

// Empty on success, otherwise what went wrong with the stream.
std::string writeWholeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        return "could not open the temporary file";
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) {
        return "could not write the temporary file";
    }
    out.close();
    if (!out) {
        return "could not close the temporary file";
    }
    return {};
}

void discard(const fs::path& temporary) {
    std::string ignored;
    removeFile(temporary, ignored);
}

}  // namespace

bool writeJsonAtomically(const fs::path& target, const json& document, BindingsLogCallback log) {
    return runPatcherOperation(log, PatcherSide::Patch, false, [&] {
        const fs::path temporary = temporaryPathFor(target);
        std::string failure;
        try {
            // Strict: text that is not valid UTF-8 fails the write, never a replacement character.
            failure = writeWholeFile(temporary, document.dump(4, ' ', false, json::error_handler_t::strict));
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (!failure.empty()) {
            discard(temporary);
            bindingsPrintf(log, "Ravelt[patch]: tmp write failed for %s: %s\n", common::pathText(target).c_str(),
                           failure.c_str());
            return false;
        }
        std::string error;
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
    const fs::file_status status = fs::symlink_status(path, error);
    return !error && fs::exists(status);
}

}  // namespace ravelt::bindings
