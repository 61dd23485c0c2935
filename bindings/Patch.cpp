/*
 * Installs the head-button bindings in a SteamVR config folder in two separate ways.
 * patchGenericHmdBindings reads the generic-headset compositor bindings and stops early when the
 * current marker is present. Otherwise it takes a one-time backup, merges the dashboard and
 * lasermouse bindings into the parsed document and writes it back atomically.
 * writeControllerTypeFiles instead builds two whole documents for one controller type and writes
 * each only when ownershipOf reports it missing or legacy. Both run their work as a lambda handed
 * to runPatcherOperation, and every outcome goes to the log callback.
 */
#include "bindings/Patch.h"

#include "bindings/BindingDocuments.h"
#include "bindings/FileOwnership.h"
#include "bindings/GenericHmdBindings.h"
#include "bindings/JsonFile.h"
#include "bindings/OperationLock.h"
#include "bindings/SystemFiles.h"
#include "common/PathText.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace ravelt::bindings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using common::pathText;

// A copy of SteamVR's own file just before the first edit; never refreshed.
void backUpOnce(const fs::path& target, const BindingsLogCallback& log) {
    fs::path backup = target;
    backup += kBackupSuffix;
    // Returning here keeps the first backup; together with FailIfExists below, a later patch never
    // replaces it.
    if (pathExists(backup)) {
        return;
    }
    std::string error;
    // A failed backup is only logged, and the caller still goes on to patch the file.
    if (copyFile(target, backup, CopyMode::FailIfExists, error)) {
        bindingsPrintf(log, "Ravelt[patch]: backed up original to %s\n", pathText(backup).c_str());
    } else {
        bindingsPrintf(log, "Ravelt[patch]: backup write failed: %s\n", error.c_str());
    }
}

enum class ControllerTypeFile { CompositorBindings, InputProfile };

json buildDocument(ControllerTypeFile file, const std::string& controllerType) {
    return file == ControllerTypeFile::CompositorBindings ? buildCompositorBindings(controllerType)
                                                          : buildInputProfile(controllerType);
}

void logFreshWrite(ControllerTypeFile file, const fs::path& path, const std::string& controllerType,
                   const BindingsLogCallback& log) {
    if (file == ControllerTypeFile::CompositorBindings) {
        bindingsPrintf(log, "Ravelt[patch]: wrote %s (dashboard+lasermouse for %s)\n", pathText(path).c_str(),
                       controllerType.c_str());
    } else {
        bindingsPrintf(log, "Ravelt[patch]: wrote %s (input profile for %s)\n", pathText(path).c_str(),
                       controllerType.c_str());
    }
}

// True when the file was written (fresh or upgraded) in this call.
bool writeControllerTypeFile(ControllerTypeFile file, const fs::path& path, const std::string& controllerType,
                             const BindingsLogCallback& log) {
    // Missing and Legacy files are both rewritten with a freshly built document, and Current files
    // are left untouched. NotOurs falls through to the closing log line, as does any value outside
    // these four, and both report false.
    switch (ownershipOf(path)) {
    case Ownership::Missing:
        if (!writeJsonAtomically(path, buildDocument(file, controllerType), log)) {
            return false;
        }
        logFreshWrite(file, path, controllerType, log);
        return true;
    case Ownership::Current:
        bindingsPrintf(log, "Ravelt[patch]: %s already current\n", pathText(path).c_str());
        // An already current file counts as not written, so the caller's result stays false unless
        // the other file changed.
        return false;
    case Ownership::Legacy:
        if (!writeJsonAtomically(path, buildDocument(file, controllerType), log)) {
            return false;
        }
        bindingsPrintf(log, "Ravelt[patch]: upgraded %s to current marker\n", pathText(path).c_str());
        return true;
    case Ownership::NotOurs:
        break;
    }
    bindingsPrintf(log, "Ravelt[patch]: %s exists and is not ours -- leaving alone\n", pathText(path).c_str());
    return false;
}

}  // namespace

bool patchGenericHmdBindings(const fs::path& configDir, BindingsLogCallback log) {
    return runPatcherOperation(log, PatcherSide::Patch, false, [&] {
        const fs::path target = configDir / kGenericHmdBindingsFileName;
        if (!pathExists(target)) {
            bindingsPrintf(log, "Ravelt[patch]: generic_hmd bindings missing at %s\n", pathText(target).c_str());
            return false;
        }
        std::optional<json> read = readBindingsForEdit(target, PatcherSide::Patch, log);
        if (!read) {
            return false;
        }
        json& document = *read;
        // A null document is let through along with objects; arrays, strings and numbers are
        // refused here, before any backup is taken or anything is written.
        if (!document.is_object() && !document.is_null()) {
            bindingsPrintf(log, "Ravelt[patch]: failed to parse %s: %s\n", pathText(target).c_str(),
                           "the document is not a JSON object");
            return false;
        }
        // An already patched file reports true with no backup and no write, so repeated patch runs
        // leave its bytes unchanged.
        if (hasCurrentMarker(document)) {
            bindingsPrintf(log, "Ravelt[patch]: generic_hmd bindings already patched\n");
            return true;
        }
        // The backup is taken before the in-memory edit and the write, so it holds the file's
        // bytes from before this patch.
        backUpOnce(target, log);
        applyDashboardLasermouseBindings(document);
        if (!writeJsonAtomically(target, document, log)) {
            return false;
        }
        bindingsPrintf(log, "Ravelt[patch]: patched %s\n", pathText(target).c_str());
        return true;
    });
}

bool writeControllerTypeFiles(const fs::path& configDir, const std::string& controllerType,
                              BindingsLogCallback log) {
    return runPatcherOperation(log, PatcherSide::Patch, false, [&] {
        // Each result is stored in its own variable before they are combined, so a fresh bindings
        // write never short-circuits the input-profile write.
        const bool wroteBindings =
            writeControllerTypeFile(ControllerTypeFile::CompositorBindings,
                                    configDir / compositorBindingsFileName(controllerType), controllerType, log);
        const bool wroteProfile = writeControllerTypeFile(
            ControllerTypeFile::InputProfile, configDir / inputProfileFileName(controllerType), controllerType, log);
        return wroteBindings || wroteProfile;
    });
}

}  // namespace ravelt::bindings
