#pragma once
// Shared pieces of the configuration tests: readable failure output and a record
// whose every field differs from the defaults.

#include "core/AppConfig.h"
#include "core/ConfigJson.h"

#include <ostream>

namespace ravelt::core {

// gtest prints records as their file text.
inline void PrintTo(const AppConfig& config, std::ostream* out) {
    *out << "\n" << toConfigText(config).value_or("<text that is not UTF-8>");
}

}  // namespace ravelt::core

namespace ravelt::tests {

inline core::AppConfig customisedConfig() {
    core::AppConfig config;
    config.audio = {L"Mic", L"{0.0.1.00000000}.{abc}", 20};
    config.detection = {0.5f, 400, 500, 1024};
    config.steamvr = {false, "/actions/main/in/click"};
    config.training = {"mine.bin", std::chrono::system_clock::time_point(std::chrono::seconds(1700000000))};
    config.shownTrayNotification = true;
    return config;
}

}  // namespace ravelt::tests
