#pragma once
// The desktop program's one application object: creates, wires, owns and tears
// down every component, and holds the values the window shows. Portable: the
// window's part (its handle, the icon record, the posted quit message) reaches
// it through DesktopHooks, so everything else runs natively and under the
// sanitizers.

#include "apps/AppComponents.h"
#include "audio/AudioDeviceInfo.h"
#include "common/Clock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ravelt::apps {

// What the program entry's window side does for the object.
struct DesktopHooks {
    // Posts WM_VRQUIT to the main window.
    std::function<void()> postVRQuit;
    // Removes the notification-area icon when one was added.
    std::function<void()> removeTrayIcon;
};

class RaveltApp {
public:
    // Training runs end by themselves at this many buffers (in a drawn frame).
    static constexpr std::int32_t kTrainingRunBuffers = 150;
    // The FFT size of every detector made after start-up.
    static constexpr std::size_t kScreenFftSize = 2048;

    RaveltApp() = default;
    RaveltApp(const RaveltApp&) = delete;
    RaveltApp& operator=(const RaveltApp&) = delete;
    // Joins the manifest thread when shutdown never ran (a test that gives up early).
    ~RaveltApp();

    // Creates and wires everything; false only when no audio capture could be created.
#ifdef _WIN32
    bool initialize(AppComponents components = productionComponents());
#else
    bool initialize(AppComponents components);
#endif
    // Stops and releases what initialize started; at most once per process.
    void shutdown();
    void onVREvent(const steamvr::VREvent& event);
    void manifestRegistrationLoop();

    // The one-shot start-up connection: driver client, then OpenVR. Runs on a
    // detached thread; shutdown and the retries wait for its end.
    void startupConnectThread();
    void startStartupConnectThread();
    bool isStartupAttemptRunning() const;
    // The main loop's retries; each is launched only while its pointer is set
    // and no earlier attempt for the same component runs.
    bool isDriverConnectAttemptRunning() const;
    bool isVRConnectAttemptRunning() const;
    void launchDriverConnectTask();
    void launchVRConnectTask();

    // The capture thread's road of one buffer (AudioRoad.cpp).
    void onAudioData(const float* samples, std::size_t count);
    void onTrigger();

    // Draws the control screen (ControlScreen.cpp); UI thread, inside an ImGui frame.
    void renderUI();

    // Shared by start-up and the screen.
    // A detector for the device, or null (Error line) when its creation throws.
    std::unique_ptr<detection::INoiseDetector> makeDetector(std::uint32_t sampleRate, std::size_t fftSize);
    // Installs the audio callback once a detector exists and none is installed yet.
    void installAudioCallbackIfMissing();
    // Saves the trained profile, creating the configuration folder first when missing.
    void saveTrainingProfile();

    // Members, in the order they are destroyed in reverse.
    std::unique_ptr<audio::IAudioCapture> audioCapture;
    std::unique_ptr<detection::INoiseDetector> detector;
    std::unique_ptr<steamvr::IVRInput> vrInput;
    std::unique_ptr<core::IStateMachine> stateMachine;
    std::unique_ptr<core::IConfigManager> configManager;
    std::unique_ptr<steamvr::IDriverClient> driverClient;
    std::vector<audio::AudioDeviceInfo> devices;
    std::int32_t selectedDeviceIndex = 0;
    std::atomic<bool> running{true};
    std::atomic<float> inputLevel{0.0f};
    std::atomic<float> inputLevelDb{-60.0f};
    std::atomic<float> confidence{0.0f};
    std::atomic<float> spectralFlatness{0.0f};
    std::atomic<float> energyDb{-60.0f};
    std::atomic<bool> detected{false};
    std::atomic<bool> training{false};
    std::atomic<std::int32_t> trainingSamples{0};
    std::atomic<bool> profileTrained{false};
    common::IClock::TimePoint detectStart{};
    std::atomic<bool> detecting{false};
    std::atomic<bool> triggered{false};
    std::atomic<std::int32_t> detectElapsedMs{0};
    common::IClock::TimePoint lastTriggerTime{};
    std::atomic<bool> triggerLatched{false};
    common::IClock::TimePoint lastAudioTime{};
    std::atomic<std::int32_t> detectionTimeMs{300};
    DesktopHooks hooks;
    // UI thread only: the window is hidden and no frame is drawn.
    bool hiddenToTray = false;
    std::mutex audioMutex;
    std::unique_ptr<steamvr::IManifestRegistrar> manifestRegistrar;
    std::thread manifestThread;
    std::atomic<bool> stopManifestThread{false};
    std::future<void> driverConnectFuture;
    std::future<void> vrConnectFuture;

private:
    void chooseDevice();
    // One registration attempt; true when the thread is done.
    bool manifestAttempt();
    // Sleeps `times` × `step`, leaving early on a stop request; true when stopped.
    bool pauseOrStop(int times, std::chrono::milliseconds step);
    void analyseBuffer(const float* samples, std::size_t count);
    void resetDetectionValues();

    AppComponents components;
    // UI thread only.
    bool audioCallbackInstalled = false;
    std::shared_future<void> startupAttempt;
    std::atomic<bool> shutdownDone{false};
};

}  // namespace ravelt::apps
