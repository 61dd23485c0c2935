#pragma once
// Where the application object takes its components from: the program's own
// factories in the product, fakes in tests. Every wait and time point of the
// object goes through the clock, so tests step time instead of sleeping.

#include "apps/UtilityVRSession.h"
#include "audio/AudioCapture.h"
#include "common/Clock.h"
#include "core/ConfigManager.h"
#include "core/StateMachine.h"
#include "detection/NoiseDetector.h"
#include "steamvr/DriverClient.h"
#include "steamvr/ManifestRegistrar.h"
#include "steamvr/VRInput.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ravelt::apps {

struct AppComponents {
    std::function<std::unique_ptr<core::IConfigManager>()> createConfigManager;
    // May give null: the program cannot run without capture.
    std::function<std::unique_ptr<audio::IAudioCapture>()> createAudioCapture;
    // May throw, as the analyser's construction does.
    std::function<std::unique_ptr<detection::INoiseDetector>(std::uint32_t sampleRate, std::size_t fftSize)>
        createNoiseDetector;
    std::function<std::unique_ptr<steamvr::IDriverClient>(const std::string& host, int firstPort, int lastPort)>
        createDriverClient;
    std::function<std::unique_ptr<steamvr::IVRInput>()> createVRInput;
    std::function<std::unique_ptr<steamvr::IManifestRegistrar>()> createManifestRegistrar;
    std::function<std::unique_ptr<core::IStateMachine>(const core::StateMachineConfig& config)> createStateMachine;
    // The manifest thread's own OpenVR initialisation; must outlive the object.
    IUtilityVRSession* utilityVRSession = nullptr;
    common::IClock* clock = &common::steadyClock();
};

#ifdef _WIN32
// WASAPI capture, the process's OpenVR client, the real files and the steady clock.
AppComponents productionComponents();
#endif

}  // namespace ravelt::apps
