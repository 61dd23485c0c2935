#pragma once
// The documents the patcher writes into SteamVR's config folder and the markers
// by which it knows its own work. Pure transformations: no files, no logging.

#include <nlohmann/json.hpp>

#include <string>

namespace ravelt::bindings {

inline constexpr const char* kCurrentMarker = "ravelt_patched_v2";
inline constexpr const char* kLegacyMarker = "ravelt_patched_v1";

// Puts the head-button entries for the laser mouse and the system actions into
// SteamVR's generic-headset bindings and marks the document as patched. A null
// document becomes an object; other non-objects must not be passed.
void applyDashboardLasermouseBindings(nlohmann::json& document);

nlohmann::json buildCompositorBindings(const std::string& controllerType);
nlohmann::json buildInputProfile(const std::string& controllerType);

// "vrcompositor_bindings_<type>.json" and "<type>_profile.json".
std::string compositorBindingsFileName(const std::string& controllerType);
std::string inputProfileFileName(const std::string& controllerType);

// True only for a top-level boolean true under the marker's key.
bool hasCurrentMarker(const nlohmann::json& document);
bool hasLegacyMarker(const nlohmann::json& document);

}  // namespace ravelt::bindings
