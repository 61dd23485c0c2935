/*
 * Finds SteamVR's config folder from the openvr paths file under the local app-data folder.
 * resolveSteamVRConfigDir checks that the file exists and hands it to configDirFromPathsFile. That
 * function takes the first runtime entry and appends resources/config. Every failure logs one line
 * and yields an empty path.
 */
#include "bindings/SteamVRConfigDir.h"

#include "bindings/JsonFile.h"
#include "bindings/LocalAppData.h"
#include "bindings/OperationLock.h"
#include "common/PathText.h"

#include <nlohmann/json.hpp>

#include <string>

namespace ravelt::bindings {
namespace {

namespace fs = std::filesystem;

// The element is UTF-8 JSON text; as char8_t the path converts it as such on
// every platform rather than through the ANSI code page.
fs::path utf8Path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

fs::path configDirFromPathsFile(const fs::path& pathsFile, const BindingsLogCallback& log) {
    try {
        const nlohmann::json document = readJsonFile(pathsFile);
        const auto runtime = document.is_object() ? document.find("runtime") : document.end();
        // A non-object document, a missing or non-array runtime key and an empty array all end
        // here. A valid entry such as runtime ["D:/VR/SteamVR"] instead gives
        // D:/VR/SteamVR/resources/config.
        if (runtime == document.end() || !runtime->is_array() || runtime->empty()) {
            bindingsPrintf(log, "Ravelt[patch]: openvrpaths.vrpath has no runtime entries\n");
            return {};
        }
        return utf8Path(runtime->front().get<std::string>()) / "resources" / "config";
    } catch (const std::exception& error) {
        bindingsPrintf(log, "Ravelt[patch]: failed to parse openvrpaths.vrpath: %s\n", error.what());
        return {};
    }
}

}  // namespace

fs::path resolveSteamVRConfigDir(BindingsLogCallback log) {
    try {
        const std::optional<fs::path> base = localAppDataFolder();
        if (!base) {
            bindingsPrintf(log, "Ravelt[patch]: LOCALAPPDATA not set; cannot resolve SteamVR path\n");
            return {};
        }
        const fs::path pathsFile = *base / "openvr" / "openvrpaths.vrpath";
        if (!pathExists(pathsFile)) {
            bindingsPrintf(log, "Ravelt[patch]: openvrpaths.vrpath not found at %s\n",
                           common::pathText(pathsFile).c_str());
            return {};
        }
        return configDirFromPathsFile(pathsFile, log);
    } catch (const std::exception& error) {
        logUnexpectedFailure(log, PatcherSide::Patch, error.what());
        return {};
    }
}

}  // namespace ravelt::bindings
