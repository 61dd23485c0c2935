/*
 * Turns the in-memory configuration into the JSON text saved as config.json, with one nested
 * object per section beside the version and the tray-notification flag. Empty optional strings are
 * written as null, and the audio device pattern and id pass through toUtf8. The training time
 * becomes whole seconds since the system clock's epoch, or null when unset.
 */
#include "core/ConfigJson.h"

#include "common/Utf8.h"

namespace ravelt::core {
namespace {

using nlohmann::json;

json textOrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

}  // namespace

json toJson(const AudioConfig& audio) {
    return json{{"deviceNamePattern", toUtf8(audio.deviceNamePattern)},
                {"deviceId", audio.deviceId.empty() ? json(nullptr) : json(toUtf8(audio.deviceId))},
                {"bufferSizeMs", audio.bufferSizeMs}};
}

json toJson(const DetectionConfig& detection) {
    return json{{"sensitivity", static_cast<double>(detection.sensitivity)},
                {"minDurationMs", detection.minDurationMs},
                {"cooldownMs", detection.cooldownMs},
                {"fftSize", detection.fftSize}};
}

json toJson(const SteamVRConfig& steamvr) {
    return json{{"dashboardClickEnabled", steamvr.dashboardClickEnabled},
                {"customActionBinding", textOrNull(steamvr.customActionBinding)}};
}

json toJson(const TrainingConfig& training) {
    json lastTrained = nullptr;
    if (training.lastTrainedTimestamp) {
        const auto sinceEpoch = training.lastTrainedTimestamp->time_since_epoch();
        // duration_cast truncates toward zero, so any fraction of a second is dropped.
        lastTrained = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    }
    return json{{"dataFile", training.dataFile}, {"lastTrainedTimestamp", lastTrained}};
}

json toJson(const AppConfig& config) {
    return json{{"version", config.version},
                {"audio", toJson(config.audio)},
                {"detection", toJson(config.detection)},
                {"steamvr", toJson(config.steamvr)},
                {"training", toJson(config.training)},
                {"shownTrayNotification", config.shownTrayNotification}};
}

std::optional<std::string> toConfigText(const AppConfig& config) {
    try {
        // Indented four spaces, with non-ASCII text written as UTF-8. The strict handler throws
        // type_error on a string that is not valid UTF-8, and that becomes an empty optional
        // instead of partial text.
        return toJson(config).dump(4, ' ', false, json::error_handler_t::strict);
    } catch (const json::type_error&) {
        return std::nullopt;
    }
}

}  // namespace ravelt::core
