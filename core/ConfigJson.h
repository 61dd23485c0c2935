#pragma once
// The settings record as the JSON document of config.json, and back.

#include "core/AppConfig.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace ravelt::core {

nlohmann::json toJson(const AudioConfig& audio);
nlohmann::json toJson(const DetectionConfig& detection);
nlohmann::json toJson(const SteamVRConfig& steamvr);
nlohmann::json toJson(const TrainingConfig& training);
nlohmann::json toJson(const AppConfig& config);

// The file's text: four-space indent, sorted keys, UTF-8 left unescaped, no final
// line break. No value when a narrow field holds text that is not UTF-8.
std::optional<std::string> toConfigText(const AppConfig& config);

// Fills the record from a parsed top-level object, field by field: a missing key or a
// value of another type keeps the field's current value; ranges are enforced with WARN lines.
void readConfig(const nlohmann::json& root, AppConfig& config);

}  // namespace ravelt::core
