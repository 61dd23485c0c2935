/*
 * Builds a simulated SteamVR tree inside a scratch directory. The constructor writes a
 * generic-headset compositor bindings file under SteamVR/resources/config. For the Complete layout
 * it also writes openvr/openvrpaths.vrpath, naming that runtime plus config and log folders. It
 * then points LOCALAPPDATA at the scratch root. The path getters derive every location from the
 * same root, so the constructor and the getters agree on where the bindings file lives.
 */
#include "tests/fakes/steamvr_server/SimSteamVRInstall.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace ravelt::tests::sim {
namespace {

#ifdef _WIN32
// The wide name on Windows and the narrow one elsewhere match the character type of root.native(),
// which is passed beside it in the constructor.
const wchar_t* const kLocalAppData = L"LOCALAPPDATA";
#else
const char* const kLocalAppData = "LOCALAPPDATA";
#endif

// SteamVR's own generic-headset compositor bindings, as it might ship them.
const char* const kGenericHmdBindings = R"({
   "action_manifest_version" : 0,
   "alias_info" : {},
   "app_key" : "openvr.component.vrcompositor",
   "bindings" : {
      "/actions/system" : {
         "sources" : [
            {
               "inputs" : { "click" : { "output" : "/actions/system/in/ToggleDashboard" } },
               "mode" : "button",
               "path" : "/user/head/input/system"
            }
         ]
      }
   },
   "category" : "steamvr_input",
   "controller_type" : "generic_hmd",
   "description" : "",
   "name" : "Generic headset compositor bindings",
   "options" : {},
   "simulated_actions" : []
}
)";

// Converting through u8string keeps the JSON in UTF-8 on Windows too, where path::string() would
// use the narrow code page.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Missing parent folders are created first. The stream is a temporary, so it is flushed and closed
// by the end of the statement.
void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

SimSteamVRInstall::SimSteamVRInstall(Layout layout) {
    const std::filesystem::path& root = scratch.path();
    const std::filesystem::path runtime = root / "SteamVR";
    // The bindings file is written for both layouts; only the paths file depends on the layout.
    writeText(getGenericBindingsPath(), kGenericHmdBindings);
    if (layout == Layout::Complete) {
        // dump(1, '\t') indents each nesting level with a single tab.
        const nlohmann::json paths = {{"jsonid", "vrpathreg"},
                                      {"version", 1},
                                      {"runtime", {utf8(runtime)}},
                                      {"config", {utf8(root / "config")}},
                                      {"log", {utf8(root / "logs")}}};
        writeText(root / "openvr" / "openvrpaths.vrpath", paths.dump(1, '\t'));
    }
    // This is set only after the files are in place, so the variable never points at a tree this
    // object has not finished writing.
    localAppData.emplace(kLocalAppData, root.native());
}

// The same root / "SteamVR" folder that the paths file names as the runtime, so the bindings file
// sits inside that runtime.
std::filesystem::path SimSteamVRInstall::getConfigDir() const { return scratch / "SteamVR" / "resources" / "config"; }

std::filesystem::path SimSteamVRInstall::getGenericBindingsPath() const {
    return getConfigDir() / "vrcompositor_bindings_generic_hmd.json";
}

}  // namespace ravelt::tests::sim
