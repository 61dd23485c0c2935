#pragma once
// The desktop program's settings. Member names are the keys of config.json; the
// member initialisers are the defaults, so a value-initialised AppConfig is the
// default configuration.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ravelt::core {

struct AudioConfig {
    std::wstring deviceNamePattern = L"Ostrel";
    std::wstring deviceId;
    std::int32_t bufferSizeMs = 10;

    bool operator==(const AudioConfig&) const = default;
};

struct DetectionConfig {
    float sensitivity = 0.7f;
    std::int32_t minDurationMs = 300;
    std::int32_t cooldownMs = 300;
    std::int32_t fftSize = 2048;

    bool operator==(const DetectionConfig&) const = default;
};

struct SteamVRConfig {
    bool dashboardClickEnabled = true;
    std::string customActionBinding;  // UTF-8

    bool operator==(const SteamVRConfig&) const = default;
};

struct TrainingConfig {
    std::string dataFile = "training_data.bin";  // relative to the configuration folder
    std::optional<std::chrono::system_clock::time_point> lastTrainedTimestamp;

    bool operator==(const TrainingConfig&) const = default;
};

struct AppConfig {
    std::int32_t version = 1;
    AudioConfig audio;
    DetectionConfig detection;
    SteamVRConfig steamvr;
    TrainingConfig training;
    bool shownTrayNotification = false;

    bool operator==(const AppConfig&) const = default;
};

}  // namespace ravelt::core
