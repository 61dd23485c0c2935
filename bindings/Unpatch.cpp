/*
 * Undoes the patch on SteamVR's generic-headset compositor bindings and removes the patcher's
 * controller-type files. When a backup exists, its bytes are put back through the target's
 * temporary file. Otherwise the file is read, and only when it carries the current or legacy
 * marker are the three patch bindings and both markers erased before an atomic write. The
 * headset's controller-type files are deleted only after the generic file was restored or
 * stripped, and each only when ownershipOf counts it as ours.
 */
#include "bindings/Unpatch.h"

#include "bindings/BindingDocuments.h"
#include "bindings/FileOwnership.h"
#include "bindings/GenericHmdBindings.h"
#include "bindings/JsonFile.h"
#include "bindings/OperationLock.h"
#include "bindings/Patch.h"
#include "bindings/SteamVRConfigDir.h"
#include "bindings/SystemFiles.h"
#include "common/PathText.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace ravelt::bindings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using common::pathText;

// Puts the backup's bytes in place the way every binding file is replaced:
// through the target's temporary file, on the disk before the move, so neither
// an interrupted copy nor a power cut leaves a damaged file where SteamVR reads it.
bool restoreFromBackup(const fs::path& backup, const fs::path& target, std::string& error) {
    const fs::path temporary = temporaryPathFor(target);
    // Copy, flush and move run in that order and stop at the first failure, which keeps that
    // failure's error text. The backup file itself is never removed here.
    if (copyFile(backup, temporary, CopyMode::Overwrite, error) && flushToDisk(temporary, error) &&
        moveReplacing(temporary, target, error)) {
        return true;
    }
    std::string ignored;
    // Whichever step failed, the temporary file is removed; a failure to remove it is ignored so
    // the original error text survives.
    removeFile(temporary, ignored);
    return false;
}

void stripPatch(json& document) {
    if (const auto bindings = document.find("bindings"); bindings != document.end() && bindings->is_object()) {
        // Erasing an absent key does nothing, so a partly patched or hand-edited bindings object
        // is stripped without error.
        bindings->erase("/actions/lasermouse");
        bindings->erase("/actions/lasermouse_secondary");
        bindings->erase("/actions/system");
    }
    document.erase(kCurrentMarker);
    document.erase(kLegacyMarker);
}

void removeIfOurs(const fs::path& path, const BindingsLogCallback& log) {
    const Ownership ownership = ownershipOf(path);
    if (ownership == Ownership::Missing) {
        return;
    }
    // Files that ownershipOf does not count as ours are logged and kept.
    if (!isOurs(ownership)) {
        bindingsPrintf(log, "Ravelt[unpatch]: %s is not ours -- leaving alone\n", pathText(path).c_str());
        return;
    }
    std::string error;
    // A failed delete is only logged, and the caller learns nothing of it.
    if (removeFile(path, error)) {
        bindingsPrintf(log, "Ravelt[unpatch]: removed %s\n", pathText(path).c_str());
    } else {
        bindingsPrintf(log, "Ravelt[unpatch]: failed to remove %s: %s\n", pathText(path).c_str(), error.c_str());
    }
}

}  // namespace

bool unpatchBindings(BindingsLogCallback log) {
    return runPatcherOperation(log, PatcherSide::Unpatch, false, [&] {
        const fs::path configDir = resolveSteamVRConfigDir(log);
        // An unresolvable or missing config folder means there is nothing to undo, so both cases
        // report true.
        if (configDir.empty()) {
            bindingsPrintf(log, "Ravelt[unpatch]: could not resolve SteamVR config dir -- nothing to do\n");
            return true;
        }
        if (!pathExists(configDir)) {
            bindingsPrintf(log, "Ravelt[unpatch]: SteamVR config dir missing at %s\n", pathText(configDir).c_str());
            return true;
        }
        return unpatchGenericHmdBindings(configDir, log);
    });
}

bool unpatchGenericHmdBindings(const fs::path& configDir, BindingsLogCallback log) {
    return runPatcherOperation(log, PatcherSide::Unpatch, false, [&] {
        const fs::path target = configDir / kGenericHmdBindingsFileName;
        if (!pathExists(target)) {
            bindingsPrintf(log, "Ravelt[unpatch]: target missing at %s (nothing to do)\n", pathText(target).c_str());
            return true;
        }
        fs::path backup = target;
        backup += kBackupSuffix;
        // The backup takes precedence: restoring returns the file to its bytes from before the
        // first patch, which also discards any edits made since.
        if (pathExists(backup)) {
            std::string error;
            if (!restoreFromBackup(backup, target, error)) {
                bindingsPrintf(log, "Ravelt[unpatch]: restore from %s failed: %s\n", pathText(backup).c_str(),
                               error.c_str());
                // After a failed restore the controller-type files are kept as well, so a later
                // unpatch can retry the whole step.
                return false;
            }
            bindingsPrintf(log, "Ravelt[unpatch]: restored %s from %s\n", pathText(target).c_str(),
                           pathText(backup).c_str());
            removeControllerTypeFiles(configDir, kHeadsetControllerType, log);
            return true;
        }
        std::optional<json> read = readBindingsForEdit(target, PatcherSide::Unpatch, log);
        if (!read) {
            return false;
        }
        json& document = *read;
        // A file with neither marker is not treated as patched: it stays as it is, and the
        // controller-type files are not touched.
        if (!hasCurrentMarker(document) && !hasLegacyMarker(document)) {
            bindingsPrintf(log, "Ravelt[unpatch]: %s has no Ravelt marker -- leaving alone\n",
                           pathText(target).c_str());
            return true;
        }
        stripPatch(document);
        if (!writeJsonAtomically(target, document, log)) {
            return false;
        }
        bindingsPrintf(log, "Ravelt[unpatch]: erased Ravelt markers + bindings in %s\n", pathText(target).c_str());
        removeControllerTypeFiles(configDir, kHeadsetControllerType, log);
        return true;
    });
}

void removeControllerTypeFiles(const fs::path& configDir, const std::string& controllerType,
                               BindingsLogCallback log) {
    runPatcherOperation(log, PatcherSide::Unpatch, false, [&] {
        removeIfOurs(configDir / compositorBindingsFileName(controllerType), log);
        removeIfOurs(configDir / inputProfileFileName(controllerType), log);
        return true;
    });
}

}  // namespace ravelt::bindings
