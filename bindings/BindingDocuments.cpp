/*
 * Builds the SteamVR input documents the patcher writes. The same three head-button entries go
 * both into an existing generic-headset bindings document and into fresh compositor bindings, and
 * the input profile refers to the compositor file by name. The markers set here are what
 * hasCurrentMarker and hasLegacyMarker read back later.
 */
#include "bindings/BindingDocuments.h"

namespace ravelt::bindings {
namespace {

using nlohmann::json;

constexpr const char* kCompositorAppKey = "openvr.component.vrcompositor";
constexpr const char* kHeadSystemInput = "/user/head/input/system";

// One button source on the head's system input whose click drives the given action; it is wrapped
// in an array because each entry's sources member is a list.
json clickSource(const char* output) {
    return json::array({{{"inputs", {{"click", {{"output", output}}}}},
                         {"mode", "button"},
                         {"path", kHeadSystemInput}}});
}

json lasermouseEntry() {
    return {{"poses", json::array({{{"output", "/actions/lasermouse/in/Pointer"}, {"path", "/user/head/pose/raw"}}})},
            {"sources", clickSource("/actions/lasermouse/in/LeftClick")}};
}

json lasermouseSecondaryEntry() {
    return {{"poses", json::array()},
            {"sources", clickSource("/actions/lasermouse_secondary/in/SwitchLaserHand")}};
}

// A complex_button source: a double press toggles the room view and a single press toggles the
// dashboard.
json systemEntry() {
    const json inputs = {{"double", {{"output", "/actions/system/in/ToggleRoomView"}}},
                         {"single", {{"output", "/actions/system/in/ToggleDashboard"}}}};
    return {{"sources", json::array({{{"inputs", inputs}, {"mode", "complex_button"}, {"path", kHeadSystemInput}}})}};
}

// Assigns rather than merges, so any entries already under these three action sets are replaced
// whole.
void setHeadButtonEntries(json& bindings) {
    bindings["/actions/lasermouse"] = lasermouseEntry();
    bindings["/actions/lasermouse_secondary"] = lasermouseSecondaryEntry();
    bindings["/actions/system"] = systemEntry();
}

// A marker that is false, a string or a number does not count, and a non-object document never has
// one.
bool hasTrueMember(const json& document, const char* key) {
    if (!document.is_object()) {
        return false;
    }
    const auto member = document.find(key);
    return member != document.end() && member->is_boolean() && member->get<bool>();
}

}  // namespace

void applyDashboardLasermouseBindings(json& document) {
    if (document.is_null()) {
        document = json::object();
    }
    // A bindings member that is absent or not an object is replaced by an empty one, discarding
    // its old value, so the entries always land in an object.
    auto bindings = document.find("bindings");
    if (bindings == document.end() || !bindings->is_object()) {
        document["bindings"] = json::object();
    }
    setHeadButtonEntries(document["bindings"]);
    // After this, the document answers false to hasLegacyMarker and true to hasCurrentMarker.
    document.erase(kLegacyMarker);
    document[kCurrentMarker] = true;
}

json buildCompositorBindings(const std::string& controllerType) {
    json bindings = json::object();
    setHeadButtonEntries(bindings);
    return {{"action_manifest_version", 0},
            {"alias_info", json::object()},
            {"app_key", kCompositorAppKey},
            {"bindings", bindings},
            {"category", "steamvr_input"},
            {"controller_type", controllerType},
            {"description", ""},
            {"name", "Ravelt HMD dashboard bindings (" + controllerType + ")"},
            {"options", json::object()},
            {kCurrentMarker, true},
            {"simulated_actions", json::array()}};
}

// binding_url reuses compositorBindingsFileName, so the profile and the compositor bindings for
// one controller type name the same file.
json buildInputProfile(const std::string& controllerType) {
    return {{"controller_type", controllerType},
            {"default_bindings",
             json::array({{{"app_key", kCompositorAppKey},
                           {"binding_url", compositorBindingsFileName(controllerType)}}})},
            {"input_bindingui_mode", "hmd"},
            {"input_source", {{"/input/system", {{"type", "button"}, {"order", 1}}}, {"/pose/raw", {{"type", "pose"}}}}},
            {"jsonid", "input_profile"},
            {kCurrentMarker, true}};
}

std::string compositorBindingsFileName(const std::string& controllerType) {
    return "vrcompositor_bindings_" + controllerType + ".json";
}

std::string inputProfileFileName(const std::string& controllerType) { return controllerType + "_profile.json"; }

bool hasCurrentMarker(const json& document) { return hasTrueMember(document, kCurrentMarker); }

bool hasLegacyMarker(const json& document) { return hasTrueMember(document, kLegacyMarker); }

}  // namespace ravelt::bindings
