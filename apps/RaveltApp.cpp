/*
 * Builds every component from the given factories, picks a microphone, creates the detector and
 * starts capture. Three kinds of background work follow: a manifest thread that waits for OpenVR
 * and retries registration, a detached one-shot start-up connection, and std::async retries
 * launched from the main loop. A future tracks each attempt, so no second attempt for the same
 * component starts while one runs. These threads use the component pointers, so shutdown and the
 * destructor wait for them before anything is released.
 */
#include "apps/RaveltApp.h"

#include "common/DriverProtocol.h"
#include "common/Log.h"
#include "common/PathText.h"

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ravelt::apps {
namespace {

using common::LogLevel;
using common::logConcat;
using namespace std::chrono_literals;

constexpr const wchar_t* kPreferredDeviceName = L"Ostrel";

// An invalid future means nothing was launched, so it counts as finished; wait_for(0s) polls
// without blocking.
bool isFinished(const std::future<void>& task) {
    return !task.valid() || task.wait_for(0s) == std::future_status::ready;
}

bool isFinished(const std::shared_future<void>& task) {
    return !task.valid() || task.wait_for(0s) == std::future_status::ready;
}

}  // namespace

// The manifest thread and the start-up attempt both use members, so they must end before
// destruction; the async retry futures, declared after the components, are destroyed first and
// block until their tasks end.
RaveltApp::~RaveltApp() {
    stopManifestThread = true;
    if (manifestThread.joinable()) {
        manifestThread.join();
    }
    if (startupAttempt.valid()) {
        startupAttempt.wait();
    }
}

bool RaveltApp::initialize(AppComponents given) {
    components = std::move(given);

    // The configuration loads first because the detection time, FFT size, cooldown and stored
    // device all come from it.
    configManager = components.createConfigManager();
    configManager->load();
    const core::AppConfig& config = configManager->getConfig();
    detectionTimeMs = config.detection.minDurationMs;

    audioCapture = components.createAudioCapture();
    if (!audioCapture) {
        return false;
    }
    devices = audioCapture->enumerateDevices();
    chooseDevice();

    const audio::AudioDeviceInfo current = audioCapture->getCurrentDevice();
    // With rate 0 the detector stays null, so no callback is installed and capture does not start
    // until a device change on the screen makes a detector.
    if (current.sampleRate != 0) {
        detector = makeDetector(current.sampleRate, static_cast<std::size_t>(config.detection.fftSize));
        if (detector) {
            detector->setMinDetectionDuration(config.detection.minDurationMs);
            detector->loadTrainingData(configManager->getTrainingDataPath());
        }
    }

    namespace protocol = driver::protocol;
    driverClient = components.createDriverClient(protocol::kLoopbackHost, protocol::kFirstPort,
                                                 protocol::kFirstPort + protocol::kPortSpan);

    vrInput = components.createVRInput();
    vrInput->setEventCallback([this](const steamvr::VREvent& event) { onVREvent(event); });

    manifestRegistrar = components.createManifestRegistrar();
    // Started only after vrInput and manifestRegistrar are assigned, because the loop reads both.
    manifestThread = std::thread([this] { manifestRegistrationLoop(); });

    core::StateMachineConfig machineConfig;
    // analyseBuffer feeds the machine only 1 or 0 per buffer, so the 0.5 threshold splits the two;
    // the cooldown comes from the configuration.
    machineConfig.minDuration = 0ms;
    machineConfig.cooldown = std::chrono::milliseconds(config.detection.cooldownMs);
    machineConfig.threshold = 0.5f;
    stateMachine = components.createStateMachine(machineConfig);
    stateMachine->setTriggerCallback([this] { onTrigger(); });

    profileTrained = detector && detector->hasTrainingData();
    // Starting here makes the first buffer's delta cover only the time since start-up.
    lastAudioTime = components.clock->now();

    if (detector) {
        installAudioCallbackIfMissing();
        audioCapture->start();
    }
    return true;
}

void RaveltApp::chooseDevice() {
    // Order of choice: the first selectable device whose name contains the preferred text, then
    // the stored id, then the first enumerated device.
    for (std::size_t index = 0; index < devices.size(); ++index) {
        if (devices[index].friendlyName.find(kPreferredDeviceName) == std::wstring::npos) {
            continue;
        }
        if (audioCapture->selectDevice(devices[index].id)) {
            selectedDeviceIndex = static_cast<std::int32_t>(index);
            return;
        }
    }
    const std::wstring& storedId = configManager->getConfig().audio.deviceId;
    if (!storedId.empty()) {
        const bool selected = audioCapture->selectDevice(storedId);
        // The index follows the stored id even if selecting it failed; the fallback below then
        // resets it to 0 when any device exists.
        for (std::size_t index = 0; index < devices.size(); ++index) {
            if (devices[index].id == storedId) {
                selectedDeviceIndex = static_cast<std::int32_t>(index);
                break;
            }
        }
        if (selected) {
            return;
        }
    }
    if (!devices.empty()) {
        audioCapture->selectDevice(devices.front().id);
        selectedDeviceIndex = 0;
    }
}

std::unique_ptr<detection::INoiseDetector> RaveltApp::makeDetector(std::uint32_t sampleRate, std::size_t fftSize) {
    // Construction errors become null plus an Error line, so callers only test for null.
    try {
        return components.createNoiseDetector(sampleRate, fftSize);
    } catch (const std::exception& error) {
        logConcat(LogLevel::Error, "Could not create the noise detector: ", error.what());
    } catch (...) {
        logConcat(LogLevel::Error, "Could not create the noise detector: unknown error");
    }
    return nullptr;
}

void RaveltApp::installAudioCallbackIfMissing() {
    if (!audioCapture || !detector || audioCallbackInstalled) {
        return;
    }
    audioCapture->setAudioCallback([this](const float* samples, std::size_t count) { onAudioData(samples, count); });
    audioCallbackInstalled = true;
}

void RaveltApp::saveTrainingProfile() {
    if (!detector || !configManager) {
        return;
    }
    const std::filesystem::path path = configManager->getTrainingDataPath();
    const std::filesystem::path folder = path.parent_path();
    std::error_code error;
    // The error_code overloads keep filesystem failures from throwing; a failed folder creation is
    // logged and the save is still attempted.
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (!std::filesystem::is_directory(folder, error)) {
            logConcat(LogLevel::Error, "Could not create config directory: ", common::pathText(folder));
        }
    }
    detector->saveTrainingData(path);
}

void RaveltApp::manifestRegistrationLoop() {
    // Waits up to 30 × 100 ms, about 3 s, for the OpenVR input to connect, so that manifestAttempt
    // can reuse its connection instead of running its own init.
    for (int wait = 0; wait < 30; ++wait) {
        if (stopManifestThread || (vrInput && vrInput->isInitialized())) {
            break;
        }
        components.clock->sleepFor(100ms);
    }
    if (stopManifestThread) {
        return;
    }
    // Retries every 30 × 1000 ms until an attempt succeeds; the flag is checked each second, so a
    // stop waits about one second at most.
    while (!manifestAttempt()) {
        if (pauseOrStop(30, 1000ms)) {
            return;
        }
    }
}

bool RaveltApp::manifestAttempt() {
    IUtilityVRSession& session = *components.utilityVRSession;
    // The OpenVR input's connection attempts wait for the end of this one: their
    // init, failing or not, would end our connection halfway through registering.
    const auto held = session.holdSession();
    // The OpenVR input's connection already reaches SteamVR; an init and
    // shutdown of our own would end it, since a shutdown is process-wide.
    if (vrInput && vrInput->isInitialized()) {
        return manifestRegistrar->ensureRegistered() == steamvr::ManifestResult::Ok;
    }
    const vr::EVRInitError error = session.init();
    if (error == vr::VRInitError_None) {
        const steamvr::ManifestResult result = manifestRegistrar->ensureRegistered();
        // The session is shut down at once, so it is held only for the registration itself.
        session.shutdown();
        return result == steamvr::ManifestResult::Ok;
    }
    // These two errors mean SteamVR is not there yet and are retried without a log line; any other
    // error is logged on every attempt.
    if (error != vr::VRInitError_Init_HmdNotFound && error != vr::VRInitError_Init_NoServerForBackgroundApp) {
        logConcat(LogLevel::Warn, "manifest retry VR_Init unexpected error: ", session.describe(error));
    }
    return false;
}

bool RaveltApp::pauseOrStop(int times, std::chrono::milliseconds step) {
    for (int pause = 0; pause < times; ++pause) {
        if (stopManifestThread) {
            return true;
        }
        components.clock->sleepFor(step);
    }
    // Catches a stop requested during the last sleep.
    return stopManifestThread;
}

void RaveltApp::startupConnectThread() {
    if (driverClient) {
        driverClient->connect();
    }
    if (vrInput) {
        vrInput->initialize();
    }
}

void RaveltApp::startStartupConnectThread() {
    std::promise<void> done;
    // Set before the thread starts, so the retry checks see an attempt running from this point on.
    startupAttempt = done.get_future().share();
    std::thread([this, done = std::move(done)]() mutable {
        startupConnectThread();
        done.set_value();
    }).detach();
}

bool RaveltApp::isStartupAttemptRunning() const { return !isFinished(startupAttempt); }

bool RaveltApp::isDriverConnectAttemptRunning() const {
    // The start-up thread connects both components, so while it runs it blocks both kinds of
    // retry.
    return isStartupAttemptRunning() || !isFinished(driverConnectFuture);
}

bool RaveltApp::isVRConnectAttemptRunning() const {
    return isStartupAttemptRunning() || !isFinished(vrConnectFuture);
}

void RaveltApp::launchDriverConnectTask() {
    if (!driverClient || isDriverConnectAttemptRunning()) {
        return;
    }
    // The old future has finished by now, so replacing it does not block.
    driverConnectFuture = std::async(std::launch::async, [this] { driverClient->connect(); });
}

void RaveltApp::launchVRConnectTask() {
    if (!vrInput || isVRConnectAttemptRunning()) {
        return;
    }
    vrConnectFuture = std::async(std::launch::async, [this] { vrInput->initialize(); });
}

void RaveltApp::onVREvent(const steamvr::VREvent& event) {
    if (event.type != steamvr::VREventType::Quit) {
        return;
    }
    running = false;
    if (hooks.postVRQuit) {
        hooks.postVRQuit();
    }
}

void RaveltApp::shutdown() {
    // exchange makes every later call return at once.
    if (shutdownDone.exchange(true)) {
        return;
    }
    running = false;
    // Every thread and task that uses components is waited for first; only then are they stopped
    // and released.
    stopManifestThread = true;
    if (manifestThread.joinable()) {
        manifestThread.join();
    }
    if (startupAttempt.valid()) {
        startupAttempt.wait();
    }
    for (std::future<void>* task : {&driverConnectFuture, &vrConnectFuture}) {
        if (task->valid()) {
            task->wait();
        }
    }
    // Capture stops before the detector is saved and reset, so no callback can reach a released
    // detector.
    if (audioCapture) {
        audioCapture->stop();
    }
    if (detector && detector->hasTrainingData() && configManager) {
        saveTrainingProfile();
    }
    detector.reset();
    if (driverClient) {
        driverClient->disconnect();
    }
    if (vrInput) {
        vrInput->shutdown();
    }
    // Saved after everything else, so device and detection-time changes made on the screen reach
    // disk.
    if (configManager) {
        configManager->save();
    }
    if (hooks.removeTrayIcon) {
        hooks.removeTrayIcon();
    }
}

}  // namespace ravelt::apps
