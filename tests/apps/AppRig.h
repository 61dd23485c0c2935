/*
 * AppRig owns each fake in a unique_ptr and hands it over through the matching factory in
 * components(). It keeps a raw pointer so tests can script and inspect the fake after RaveltApp
 * owns it. Tests set the public flags and device lists, then pass components() to
 * RaveltApp::initialize. Each owned fake can be moved out only once, so a repeated factory call
 * yields a null pointer. Scripted detectors differ: every factory call makes a new one, shared
 * between the app's wrapper and the detectors list.
 */
#pragma once
// The application object wired to fakes: a scripted microphone list, detector,
// driver client, OpenVR input and registrar, the real configuration manager
// over a scratch application-data folder, the real state machine, and a
// stepped clock. Each factory hands over its fake once and keeps a view of it.

#include "apps/RaveltApp.h"
#include "core/ConfigManager.h"
#include "tests/fakes/FakeKnownFolders.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/app/FakeAudioCapture.h"
#include "tests/fakes/app/FakeNoiseDetector.h"
#include "tests/fakes/app/FakeSteamVRLink.h"
#include "tests/support/ScratchDirectory.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ravelt::tests {

// A mono 16-bit device description with the given id, name and rate.
inline audio::AudioDeviceInfo microphone(const std::wstring& id, const std::wstring& name,
                                         std::uint32_t sampleRate = 48000) {
    audio::AudioDeviceInfo device;
    device.id = id;
    device.friendlyName = name;
    device.sampleRate = sampleRate;
    device.channels = 1;
    device.bitsPerSample = 16;
    return device;
}

class AppRig {
public:
    // Both folder arguments are the scratch Roaming folder, which configFolder() extends with
    // Ravelt.
    AppRig() : folders(scratch / "Roaming", scratch / "Roaming") {}

    ScratchDirectory scratch;
    FakeKnownFolders folders;
    ManualClock clock;
    std::unique_ptr<FakeAudioCapture> ownedCapture = std::make_unique<FakeAudioCapture>();
    std::unique_ptr<FakeDriverClient> ownedDriver = std::make_unique<FakeDriverClient>();
    std::unique_ptr<FakeVRInput> ownedVRInput = std::make_unique<FakeVRInput>();
    std::unique_ptr<FakeManifestRegistrar> ownedRegistrar = std::make_unique<FakeManifestRegistrar>();
    FakeUtilityVRSession utilitySession;
    // Views taken at construction, before any factory runs, so they still point at the fakes after
    // the unique_ptrs have been moved into the app.
    FakeAudioCapture* capture = ownedCapture.get();
    FakeDriverClient* driver = ownedDriver.get();
    FakeVRInput* vrInput = ownedVRInput.get();
    FakeManifestRegistrar* registrar = ownedRegistrar.get();
    // Every detector made, in order; each stays readable after the app drops it.
    std::vector<std::shared_ptr<FakeNoiseDetector>> detectors;
    // Makes createNoiseDetector throw std::bad_alloc, for the test of a failed detector build.
    bool detectorCreationThrows = false;
    // The real detector instead of the scripted one.
    bool realDetectors = false;
    // Makes createAudioCapture return null, for the start-up test that expects nothing after
    // capture to be created.
    bool captureMissing = false;

    std::filesystem::path configFolder() const { return scratch / "Roaming" / "Ravelt"; }

    // One usable microphone, as most tests need.
    void oneMicrophone(std::uint32_t sampleRate = 48000) {
        capture->listed = {microphone(L"mic-1", L"Desk Microphone", sampleRate)};
        // The selectable list is copied from the listed one here; device-choice tests set the two
        // lists apart.
        capture->selectable = capture->listed;
    }

    apps::AppComponents components() {
        apps::AppComponents made;
        // A fresh real configuration manager on every call over the scratch folders, unlike the
        // fakes, which move out once.
        made.createConfigManager = [this] { return core::createConfigManager(folders); };
        made.createAudioCapture = [this]() -> std::unique_ptr<audio::IAudioCapture> {
            if (captureMissing) {
                return nullptr;
            }
            // Moves the rig's capture out; a later call returns null.
            return std::move(ownedCapture);
        };
        made.createNoiseDetector = [this](std::uint32_t sampleRate,
                                          std::size_t fftSize) -> std::unique_ptr<detection::INoiseDetector> {
            if (detectorCreationThrows) {
                throw std::bad_alloc();
            }
            // A real detector reads the rig's stepped clock and is not added to detectors, so
            // lastDetector() only covers scripted detectors.
            if (realDetectors) {
                return detection::createNoiseDetector(sampleRate, fftSize, clock);
            }
            auto created = std::make_shared<FakeNoiseDetector>(sampleRate, fftSize);
            detectors.push_back(created);
            return std::make_unique<SharedDetector>(created);
        };
        // The connection arguments are ignored.
        made.createDriverClient = [this](const std::string&, int, int) { return std::move(ownedDriver); };
        made.createVRInput = [this] { return std::move(ownedVRInput); };
        made.createManifestRegistrar = [this] { return std::move(ownedRegistrar); };
        made.createStateMachine = [](const core::StateMachineConfig& config) {
            return core::createStateMachine(config);
        };
        // Non-owning: the utility session and clock live in the rig and must outlive the app.
        made.utilityVRSession = &utilitySession;
        made.clock = &clock;
        return made;
    }

    // The most recently made scripted detector; at least one must have been made.
    FakeNoiseDetector& lastDetector() { return *detectors.back(); }

private:
    // Hands the app an owner of its own while the rig keeps the fake readable.
    class SharedDetector final : public detection::INoiseDetector {
    public:
        // Every method forwards unchanged, so the app's unique_ptr can destroy this wrapper while
        // the rig's shared_ptr keeps the fake readable for assertions.
        explicit SharedDetector(std::shared_ptr<FakeNoiseDetector> shared) : fake(std::move(shared)) {}
        void startTraining() override { fake->startTraining(); }
        void addTrainingSample(const float* samples, std::size_t count) override {
            fake->addTrainingSample(samples, count);
        }
        bool finishTraining() override { return fake->finishTraining(); }
        bool isTraining() const override { return fake->isTraining(); }
        detection::DetectionResult analyze(const float* samples, std::size_t count) override {
            return fake->analyze(samples, count);
        }
        bool saveTrainingData(const std::filesystem::path& path) override { return fake->saveTrainingData(path); }
        bool loadTrainingData(const std::filesystem::path& path) override { return fake->loadTrainingData(path); }
        bool hasTrainingData() const override { return fake->hasTrainingData(); }
        void setSensitivity(float sensitivity) override { fake->setSensitivity(sensitivity); }
        float getSensitivity() const override { return fake->getSensitivity(); }
        void setMinDetectionDuration(int ms) override { fake->setMinDetectionDuration(ms); }
        int getMinDetectionDuration() const override { return fake->getMinDetectionDuration(); }
        const std::vector<float>& getProfile() const override { return fake->getProfile(); }

    private:
        std::shared_ptr<FakeNoiseDetector> fake;
    };
};

}  // namespace ravelt::tests
