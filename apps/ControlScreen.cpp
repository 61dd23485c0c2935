// The desktop program's one screen, rebuilt every drawn frame: connection
// state, microphone, detection time, training, live levels and the trigger
// indicator. ImGui calls only, so it runs natively against the ImGui core.
#include "apps/RaveltApp.h"

#include "common/Log.h"
#include "common/Utf8.h"

#include <imgui.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ravelt::apps {
namespace {

const ImVec4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};
const ImVec4 kOrange{1.0f, 0.5f, 0.0f, 1.0f};
const ImVec4 kDetectedBar{1.0f, 0.55f, 0.0f, 1.0f};
const ImVec4 kTriggered{0.0f, 0.78f, 0.0f, 1.0f};
const ImVec4 kDetecting{1.0f, 0.78f, 0.0f, 1.0f};
const ImVec4 kIdle{0.24f, 0.24f, 0.24f, 1.0f};

constexpr int kMinDetectionTimeMs = 100;
constexpr int kMaxDetectionTimeMs = 1000;
const ImVec2 kTrainingButton{120.0f, 30.0f};
const ImVec2 kClearButton{60.0f, 30.0f};
const ImVec2 kLevelBar{-1.0f, 18.0f};
const ImVec2 kIndicator{-1.0f, 50.0f};

void heading(const char* text) {
    ImGui::Text("%s", text);
    ImGui::Separator();
}

void connectionLine(const char* format, bool connected) {
    ImGui::TextColored(connected ? kGreen : kOrange, format, connected ? "Connected" : "Not Connected");
}

// The callback may be running: the old detector goes only under its lock.
void replaceDetector(RaveltApp& app, std::unique_ptr<detection::INoiseDetector> made) {
    // onAudioData holds this mutex for each whole buffer, so the old detector is destroyed only
    // between buffers, never while the capture thread uses it.
    const std::lock_guard guard(app.audioMutex);
    app.detector = std::move(made);
}

// A detector for the current device, or null when it has no rate or cannot be made.
std::unique_ptr<detection::INoiseDetector> detectorForCurrentDevice(RaveltApp& app) {
    // Callers make sure audioCapture is set; a device reporting rate 0 yields null, and callers
    // then keep the detector they already have.
    const std::uint32_t sampleRate = app.audioCapture->getCurrentDevice().sampleRate;
    if (sampleRate == 0) {
        return nullptr;
    }
    // Detectors made here use the fixed 2048-point size rather than the configured one used at
    // start-up, and need the current detection time because a new detector starts without it.
    std::unique_ptr<detection::INoiseDetector> made = app.makeDetector(sampleRate, RaveltApp::kScreenFftSize);
    if (made) {
        made->setMinDetectionDuration(app.detectionTimeMs);
    }
    return made;
}

// The run's buffers came from the old device, and the new detector knows of no run.
void endTrainingRunForDeviceChange(RaveltApp& app) {
    if (!app.training) {
        return;
    }
    app.training = false;
    app.trainingSamples = 0;
    common::logMessage(common::LogLevel::Info, "Training run ended: the microphone was changed");
}

void changeDevice(RaveltApp& app, const std::wstring& deviceId) {
    // Capture stops first so no buffer arrives while the device, the training run and the detector
    // change; it restarts at the end.
    app.audioCapture->stop();
    endTrainingRunForDeviceChange(app);
    app.audioCapture->selectDevice(deviceId);
    // When no detector can be made, the previous one stays in place and capture restarts with it.
    if (std::unique_ptr<detection::INoiseDetector> made = detectorForCurrentDevice(app)) {
        if (app.configManager) {
            // The stored profile is loaded before the swap, so the capture thread never sees the
            // new detector half-loaded.
            made->loadTrainingData(app.configManager->getTrainingDataPath());
        }
        replaceDetector(app, std::move(made));
    }
    // Needed when start-up had no detector and so installed no callback; otherwise this does
    // nothing.
    app.installAudioCallbackIfMissing();
    app.audioCapture->start();
    if (app.configManager) {
        // Only the in-memory configuration changes here; it reaches disk when the manager saves,
        // as shutdown does.
        app.configManager->getConfig().audio.deviceId = deviceId;
    }
}

void setDetectionTime(RaveltApp& app, int milliseconds) {
    // Three copies stay in step: the atomic read by the screen and the audio road, the detector's
    // own minimum, and the configuration field saved later.
    app.detectionTimeMs = milliseconds;
    if (app.detector) {
        app.detector->setMinDetectionDuration(milliseconds);
    }
    if (app.configManager) {
        app.configManager->getConfig().detection.minDurationMs = milliseconds;
    }
}

void startTrainingRun(RaveltApp& app) {
    if (!app.detector) {
        return;
    }
    app.detector->startTraining();
    app.training = true;
    app.trainingSamples = 0;
}

// Ends the run; a built profile is saved at once.
void finishTrainingRun(RaveltApp& app) {
    // profileTrained is set only when finishTraining succeeds; a failed finish still ends the run.
    if (app.detector && app.detector->finishTraining()) {
        app.profileTrained = true;
        app.saveTrainingProfile();
    }
    app.training = false;
}

// A fresh, untrained detector; the stored profile file is left as it is.
void clearProfile(RaveltApp& app) {
    if (!app.detector) {
        return;
    }
    if (app.audioCapture) {
        // Like a device change, but no profile is loaded, so onAudioData keeps reporting the
        // profile as untrained.
        if (std::unique_ptr<detection::INoiseDetector> made = detectorForCurrentDevice(app)) {
            replaceDetector(app, std::move(made));
        }
    }
    app.profileTrained = false;
    app.trainingSamples = 0;
}

void statusSection(RaveltApp& app) {
    heading("Status");
    connectionLine("SteamVR: %s", app.vrInput && app.vrInput->isInitialized());
    connectionLine("Driver: %s", app.driverClient && app.driverClient->isConnected());
    ImGui::Spacing();
}

void deviceSection(RaveltApp& app) {
    heading("Audio Device");
    if (!app.devices.empty()) {
        // names owns the UTF-8 strings that items points into, so both must live until Combo
        // returns; they last only this frame.
        std::vector<std::string> names;
        names.reserve(app.devices.size());
        for (const audio::AudioDeviceInfo& device : app.devices) {
            names.push_back(core::toUtf8(device.friendlyName));
        }
        std::vector<const char*> items;
        items.reserve(names.size());
        for (const std::string& name : names) {
            items.push_back(name.c_str());
        }
        const int before = app.selectedDeviceIndex;
        int chosen = before;
        ImGui::SetNextItemWidth(-1.0f);
        if (ImGui::Combo("##Dev", &chosen, items.data(), static_cast<int>(items.size()))) {
            app.selectedDeviceIndex = chosen;
            // Combo also reports a pick of the entry already shown, so only a different index
            // restarts capture.
            if (chosen != before && app.audioCapture) {
                changeDevice(app, app.devices[static_cast<std::size_t>(chosen)].id);
            }
        }
    }
    ImGui::Spacing();
}

void settingsSection(RaveltApp& app) {
    heading("Settings");
    ImGui::Text("Detection Time: %d ms", app.detectionTimeMs.load());
    // The slider edits a copy; the atomic changes only through setDetectionTime, which also
    // updates the detector and the configuration.
    int milliseconds = app.detectionTimeMs;
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::SliderInt("##Time", &milliseconds, kMinDetectionTimeMs, kMaxDetectionTimeMs, "", 0)) {
        setDetectionTime(app, milliseconds);
    }
    ImGui::Spacing();
}

void trainingSection(RaveltApp& app) {
    heading("Training");
    // Automatic end: once the capture thread has counted 150 buffers, the next drawn frame
    // finishes the run; a hidden window draws no frame, which is why onAudioData stops storing
    // buffers past this count.
    if (app.training && app.trainingSamples >= RaveltApp::kTrainingRunBuffers && app.detector) {
        finishTrainingRun(app);
    }
    if (app.training) {
        if (ImGui::Button("Stop Training", kTrainingButton)) {
            finishTrainingRun(app);
        }
        ImGui::SameLine();
        ImGui::TextColored(kOrange, "Cover mic now! (%d samples)", app.trainingSamples.load());
    } else {
        if (ImGui::Button("Train Pattern", kTrainingButton)) {
            startTrainingRun(app);
        }
        ImGui::SameLine();
        if (ImGui::Button("Clear", kClearButton)) {
            clearProfile(app);
        }
    }
    if (app.profileTrained) {
        ImGui::TextColored(kGreen, "Status: Profile trained and ready");
    } else {
        ImGui::TextColored(kOrange, "Status: No profile loaded");
    }
    ImGui::Spacing();
}

void levelsSection(RaveltApp& app) {
    heading("Audio Levels");
    ImGui::Text("Input Level: %.1f dB", app.inputLevelDb.load());
    ImGui::ProgressBar(app.inputLevel, kLevelBar);
    // Each atomic is read once, so the text, the bar and the balanced Push/PopStyleColor pair
    // agree even if the capture thread changes the value mid-frame.
    const float confidence = app.confidence;
    ImGui::Text("Confidence: %.0f%%", confidence * 100.0f);
    const bool detected = app.detected;
    if (detected) {
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, kDetectedBar);
    }
    ImGui::ProgressBar(confidence, kLevelBar);
    if (detected) {
        ImGui::PopStyleColor(1);
    }
    ImGui::Text("Spectral Flatness: %.3f", app.spectralFlatness.load());
    ImGui::Text("Energy: %.1f dB", app.energyDb.load());
    ImGui::Spacing();
}

void indicator(RaveltApp& app) {
    const bool triggered = app.triggered;
    const bool detected = app.detected;
    char label[128] = "NOT DETECTED";
    ImVec4 colour = kIdle;
    // TRIGGERED outranks DETECTING; analyseBuffer keeps triggered true while detection lasts and
    // clears it only on a buffer with no detection.
    if (triggered) {
        std::snprintf(label, sizeof label, "TRIGGERED");
        colour = kTriggered;
    } else if (detected) {
        std::snprintf(label, sizeof label, "DETECTING... (%d ms / %d ms)", app.detectElapsedMs.load(),
                      app.detectionTimeMs.load());
        colour = kDetecting;
    }
    // All three button states get one colour, so the indicator does not react to hover or clicks;
    // its return value is ignored.
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour);
    ImGui::Button(label, kIndicator);
    ImGui::PopStyleColor(3);
}

}  // namespace

void RaveltApp::renderUI() {
    // Pins a window with no title bar, no resizing and no moving to the display's origin and full
    // size, so it covers the whole client area.
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), 0, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize, 0);
    ImGui::Begin("Ravelt", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse);
    statusSection(*this);
    deviceSection(*this);
    settingsSection(*this);
    trainingSection(*this);
    levelsSection(*this);
    indicator(*this);
    ImGui::End();
}

}  // namespace ravelt::apps
