// Start-up, device choice, VR events and the shutdown order of the application object.
#include "tests/apps/AppRig.h"
#include "common/PathText.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace ravelt::tests {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// listed is what the capture enumerates, and selectableIds are the ids that selecting accepts.
// storedId and namePattern are written into the saved configuration. selections is the expected
// sequence of select calls, index the expected selectedDeviceIndex and detectorRate the expected
// rate of the single detector.
struct DeviceChoiceCase {
    std::string name;
    std::vector<audio::AudioDeviceInfo> listed;
    std::vector<std::wstring> selectableIds;
    std::wstring storedId;
    std::wstring namePattern;
    std::vector<std::string> selections;
    std::int32_t index;
    std::uint32_t detectorRate;  // 0: no detector
};

// Each device has its own rate, so the detector's rate shows which device was finally chosen;
// lowerCase has the word Ostrel only in lower case.
const audio::AudioDeviceInfo desk = microphone(L"desk", L"Desk Microphone", 44100);
const audio::AudioDeviceInfo ostrelA = microphone(L"ostrel-a", L"Ostrel Headset A", 48000);
const audio::AudioDeviceInfo ostrelB = microphone(L"ostrel-b", L"Ostrel Headset B", 16000);
const audio::AudioDeviceInfo lowerCase = microphone(L"lower", L"ostrel lowercase", 32000);

std::vector<DeviceChoiceCase> deviceChoiceCases() {
    // Example: in SecondOstrelWhenTheFirstFails nothing is stored, ostrel-a is tried first but is
    // not selectable, then ostrel-b succeeds, giving index 2 and a 16000 Hz detector. In
    // StoredIdNotSelectableFallsBackToFirst the stored id fails, so the first listed device,
    // lower, is selected at index 0 with 32000 Hz. NamePatternChangesNothing expects ostrel-a
    // although the stored pattern is Desk.
    return {
        {"SecondOstrelWhenTheFirstFails", {desk, ostrelA, ostrelB}, {L"desk", L"ostrel-b"}, L"", L"Ostrel",
         {"select ostrel-a", "select ostrel-b"}, 2, 16000},
        {"StoredIdNotListedButSelectable", {desk, lowerCase}, {L"desk", L"hidden"}, L"hidden", L"Ostrel",
         {"select hidden"}, 0, 24000},
        {"StoredIdNotSelectableFallsBackToFirst", {lowerCase, desk}, {L"lower", L"desk"}, L"gone", L"Ostrel",
         {"select gone", "select lower"}, 0, 32000},
        {"StoredIdListedAndSelectable", {desk, lowerCase}, {L"desk", L"lower"}, L"lower", L"Ostrel",
         {"select lower"}, 1, 32000},
        {"NamePatternChangesNothing", {desk, ostrelA}, {L"desk", L"ostrel-a"}, L"", L"Desk",
         {"select ostrel-a"}, 1, 48000},
        {"NoDevices", {}, {}, L"", L"Ostrel", {}, 0, 0},
    };
}

class DeviceChoiceTest : public testing::TestWithParam<DeviceChoiceCase> {};

TEST_P(DeviceChoiceTest, ChoosesTheDeviceAndBuildsItsDetector) {
    const DeviceChoiceCase& param = GetParam();
    AppRig rig;
    rig.capture->listed = param.listed;
    for (const std::wstring& id : param.selectableIds) {
        // Ids absent from the listed devices get an Unlisted description at 24000 Hz; listed ids
        // take the listed description, so their rate carries over.
        audio::AudioDeviceInfo selectable = microphone(id, L"Unlisted", 24000);
        for (const audio::AudioDeviceInfo& device : param.listed) {
            if (device.id == id) {
                selectable = device;
            }
        }
        rig.capture->selectable.push_back(selectable);
    }
    {
        // Saved before the app starts, so initialize reads this device id and pattern from
        // config.json.
        auto config = core::createConfigManager(rig.folders);
        config->getConfig().audio.deviceId = param.storedId;
        config->getConfig().audio.deviceNamePattern = param.namePattern;
        ASSERT_TRUE(config->save());
    }

    apps::RaveltApp app;
    ASSERT_TRUE(app.initialize(rig.components()));

    std::vector<std::string> selections;
    for (const std::string& call : rig.capture->recordedCalls()) {
        // rfind at position 0 is a starts-with test; only select calls are compared, in the order
        // made.
        if (call.rfind("select ", 0) == 0) {
            selections.push_back(call);
        }
    }
    EXPECT_THAT(selections, ElementsAreArray(param.selections));
    EXPECT_EQ(app.selectedDeviceIndex, param.index);
    EXPECT_EQ(app.devices, param.listed);
    // Rate 0 marks the case where no device was usable: no detector, no audio callback and no
    // start call.
    if (param.detectorRate == 0) {
        EXPECT_EQ(app.detector, nullptr);
        EXPECT_FALSE(rig.capture->hasCallback());
        EXPECT_THAT(rig.capture->recordedCalls(), testing::Not(Contains("start")));
    } else {
        ASSERT_EQ(rig.detectors.size(), 1u);
        EXPECT_EQ(rig.lastDetector().sampleRate, param.detectorRate);
        EXPECT_TRUE(rig.capture->hasCallback());
        // start must be the last capture call, after the callback has been installed.
        EXPECT_EQ(rig.capture->recordedCalls().back(), "start");
    }
    app.shutdown();
}

INSTANTIATE_TEST_SUITE_P(Choices, DeviceChoiceTest, testing::ValuesIn(deviceChoiceCases()), CaseName());

TEST(AppStartupTest, WithoutCaptureNothingElseIsCreated) {
    AppRig rig;
    rig.captureMissing = true;
    apps::RaveltApp app;
    EXPECT_FALSE(app.initialize(rig.components()));
    // The configuration manager is created before capture, so it exists while the driver, VR input
    // and manifest thread never started.
    EXPECT_NE(app.configManager, nullptr);
    EXPECT_EQ(app.driverClient, nullptr);
    EXPECT_EQ(app.vrInput, nullptr);
    EXPECT_FALSE(app.manifestThread.joinable());
}

// Any content in training_data.bin is enough: the app passes that path to the detector's load and
// then counts the profile as trained.
TEST(AppStartupTest, DetectorGetsTheConfiguredSizeDurationAndStoredProfile) {
    AppRig rig;
    rig.oneMicrophone();
    {
        auto config = core::createConfigManager(rig.folders);
        config->getConfig().detection.minDurationMs = 450;
        config->getConfig().detection.fftSize = 4096;
        ASSERT_TRUE(config->save());
        std::ofstream(config->getTrainingDataPath()) << "profile";
    }
    apps::RaveltApp app;
    ASSERT_TRUE(app.initialize(rig.components()));

    FakeNoiseDetector& detector = rig.lastDetector();
    EXPECT_EQ(detector.fftSize, 4096u);
    EXPECT_EQ(detector.minDurationMs, 450);
    EXPECT_EQ(app.detectionTimeMs, 450);
    EXPECT_THAT(detector.loadedFrom(), ElementsAre(rig.configFolder() / "training_data.bin"));
    EXPECT_TRUE(app.profileTrained);
    app.shutdown();
}

// Initialization still succeeds; the exception ends up only as an error line with this prefix, and
// capture gets no callback.
TEST(AppStartupTest, ThrowingDetectorCreationLeavesNoDetectorAndNoCapture) {
    StderrCapture log;
    AppRig rig;
    rig.oneMicrophone();
    rig.detectorCreationThrows = true;
    apps::RaveltApp app;
    ASSERT_TRUE(app.initialize(rig.components()));
    EXPECT_EQ(app.detector, nullptr);
    EXPECT_FALSE(rig.capture->hasCallback());
    EXPECT_THAT(log.messages(), Contains(testing::StartsWith("[ERROR] Could not create the noise detector: ")));
    app.shutdown();
}

TEST(AppStartupTest, DetectorMadeLaterGetsTheCallbackOnce) {
    AppRig rig;
    // The first listed device has rate 0, and with it no detector and no callback exist after
    // start-up.
    rig.capture->listed = {microphone(L"silent", L"No Rate", 0), microphone(L"mic", L"Works", 48000)};
    rig.capture->selectable = rig.capture->listed;
    apps::RaveltApp app;
    ASSERT_TRUE(app.initialize(rig.components()));
    ASSERT_FALSE(rig.capture->hasCallback());

    // What a later device change does: a working device, its detector, then start.
    rig.capture->selectDevice(L"mic");
    app.detector = app.makeDetector(48000, 2048);
    // Called twice: the callback is installed only while missing, so the count below must be 1.
    app.installAudioCallbackIfMissing();
    app.installAudioCallbackIfMissing();
    rig.capture->start();

    const std::vector<std::string> calls = rig.capture->recordedCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setAudioCallback"), 1);
    ASSERT_TRUE(rig.capture->deliver(std::vector<float>(480, 0.0f)));
    EXPECT_EQ(rig.lastDetector().analysedBuffers, 0);  // no profile: counted as untrained
    // With training on, the next buffer goes to training and counts as one sample.
    app.training = true;
    ASSERT_TRUE(rig.capture->deliver(std::vector<float>(480, 0.0f)));
    EXPECT_EQ(app.trainingSamples, 1);
    app.shutdown();
}

TEST(AppStartupTest, QuitEventStopsTheLoopAndPostsTheQuitMessage) {
    AppRig rig;
    rig.oneMicrophone();
    apps::RaveltApp app;
    int posted = 0;
    app.hooks.postVRQuit = [&] { ++posted; };
    ASSERT_TRUE(app.initialize(rig.components()));

    // Initialized and Shutdown events leave the app running; only Quit clears running and posts
    // the quit message, once.
    rig.vrInput->emit(steamvr::VREventType::Initialized);
    rig.vrInput->emit(steamvr::VREventType::Shutdown);
    EXPECT_TRUE(app.running);
    EXPECT_EQ(posted, 0);

    rig.vrInput->emit(steamvr::VREventType::Quit);
    EXPECT_FALSE(app.running);
    EXPECT_EQ(posted, 1);
    app.shutdown();
}

TEST(AppShutdownTest, SecondShutdownDoesNothing) {
    AppRig rig;
    rig.oneMicrophone();
    apps::RaveltApp app;
    int iconRemovals = 0;
    app.hooks.removeTrayIcon = [&] { ++iconRemovals; };
    ASSERT_TRUE(app.initialize(rig.components()));
    // The second call must repeat none of the teardown: one driver disconnect, one VR input
    // shutdown and one tray icon removal.
    app.shutdown();
    app.shutdown();
    EXPECT_EQ(rig.driver->disconnects, 1);
    EXPECT_EQ(rig.vrInput->shutdowns, 1);
    EXPECT_EQ(iconRemovals, 1);
    EXPECT_FALSE(app.running);
}

TEST(AppShutdownTest, WaitsForEveryConnectionAttemptBeforeDisconnecting) {
    AppRig rig;
    rig.oneMicrophone();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> attemptsEnded{0};
    // Both attempts block on one shared future, so shutdown can only go on once the test releases
    // it.
    rig.driver->duringConnect = [&] {
        released.wait();
        ++attemptsEnded;
    };
    rig.vrInput->duringInitialize = [&] {
        released.wait();
        ++attemptsEnded;
    };
    apps::RaveltApp app;
    ASSERT_TRUE(app.initialize(rig.components()));
    app.startStartupConnectThread();
    EXPECT_TRUE(app.isStartupAttemptRunning());
    EXPECT_TRUE(app.isDriverConnectAttemptRunning());
    EXPECT_TRUE(app.isVRConnectAttemptRunning());

    std::atomic<int> endedAtDisconnect{-1};
    std::thread shutdownThread([&] { app.shutdown(); });
    // The startup thread holds both attempts; the release lets shutdown go on.
    while (rig.driver->connects == 0) {
        std::this_thread::yield();
    }
    // Shutdown is still waiting for the blocked attempts, so the driver has not been disconnected
    // yet.
    EXPECT_EQ(rig.driver->disconnects, 0);
    release.set_value();
    shutdownThread.join();
    endedAtDisconnect = attemptsEnded.load();
    // Both attempts ended before shutdown returned, and the driver was disconnected exactly once
    // after them.
    EXPECT_EQ(endedAtDisconnect, 2);
    EXPECT_EQ(rig.driver->disconnects, 1);
    EXPECT_FALSE(app.isStartupAttemptRunning());
}

TEST(AppShutdownTest, ConnectionTasksNeverOverlapAnAttemptStillRunning) {
    AppRig rig;
    rig.oneMicrophone();
    // One gate per driver attempt, opened by the test.
    std::promise<void> gates[2];
    std::shared_future<void> opened[2] = {gates[0].get_future().share(), gates[1].get_future().share()};
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    // Failing connects keep the driver unconnected, so later connect tasks still try; mostInside
    // records the most concurrent attempts inside connect.
    rig.driver->connectSucceeds = false;
    rig.driver->duringConnect = [&] {
        // connects already counts this call, so the startup attempt is 0 and waits on gate 0;
        // every later attempt waits on gate 1.
        const int attempt = rig.driver->connects - 1;
        mostInside = std::max(mostInside.load(), ++inside);
        opened[std::min(attempt, 1)].wait();
        --inside;
    };
    apps::RaveltApp app;
    ASSERT_TRUE(app.initialize(rig.components()));
    app.startStartupConnectThread();
    while (rig.driver->connects == 0) {
        std::this_thread::yield();
    }
    // The startup thread's attempt is still inside connect, so both launches are refused and leave
    // their futures empty.
    app.launchDriverConnectTask();
    app.launchVRConnectTask();
    EXPECT_FALSE(app.driverConnectFuture.valid());
    EXPECT_FALSE(app.vrConnectFuture.valid());

    gates[0].set_value();
    while (app.isStartupAttemptRunning()) {
        std::this_thread::yield();
    }
    // The startup attempt has ended, so this task is allowed and becomes the second connect.
    app.launchDriverConnectTask();
    while (rig.driver->connects < 2) {
        std::this_thread::yield();
    }
    app.launchDriverConnectTask();  // the task still runs: no second one
    gates[1].set_value();
    app.driverConnectFuture.wait();
    EXPECT_EQ(rig.driver->connects, 2);
    EXPECT_EQ(mostInside, 1);

    app.launchVRConnectTask();
    app.vrConnectFuture.wait();
    // The startup thread made the first VR initialize and this task the second.
    EXPECT_EQ(rig.vrInput->initializes, 2);
    app.shutdown();
}

// trained sets the fake's trained flag just before shutdown, and fileBefore writes "old" to the
// profile path first. fileAfter and contentAfter give the expected file state after shutdown.
struct ProfileSaveCase {
    std::string name;
    bool trained;
    bool fileBefore;
    bool fileAfter;
    std::string contentAfter;
};

class ShutdownProfileTest : public testing::TestWithParam<ProfileSaveCase> {};

TEST_P(ShutdownProfileTest, SavesOnlyATrainedProfileAndTheConfiguration) {
    const ProfileSaveCase& param = GetParam();
    AppRig rig;
    rig.oneMicrophone();
    const std::filesystem::path profile = rig.configFolder() / "training_data.bin";
    if (param.fileBefore) {
        std::filesystem::create_directories(rig.configFolder());
        std::ofstream(profile) << "old";
    }
    apps::RaveltApp app;
    ASSERT_TRUE(app.initialize(rig.components()));
    // Set after initialize, so only the flag at shutdown decides whether the profile is written.
    rig.lastDetector().trained = param.trained;

    app.shutdown();

    EXPECT_EQ(app.detector, nullptr);
    EXPECT_EQ(std::filesystem::exists(profile), param.fileAfter);
    // A trained fake saves the text "profile", replacing any older file; an untrained one leaves
    // whatever was there.
    if (param.fileAfter) {
        std::ifstream in(profile);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, param.contentAfter);
    }
    // config.json is written on every shutdown, trained or not.
    EXPECT_TRUE(std::filesystem::exists(rig.configFolder() / "config.json"));
}

// "FirstRun": the configuration folder does not exist yet; the profile must still be kept.
INSTANTIATE_TEST_SUITE_P(Profiles, ShutdownProfileTest,
                         testing::Values(ProfileSaveCase{"FirstRunTrained", true, false, true, "profile"},
                                         ProfileSaveCase{"TrainedOverOld", true, true, true, "profile"},
                                         ProfileSaveCase{"UntrainedKeepsOld", false, true, true, "old"},
                                         ProfileSaveCase{"UntrainedWritesNone", false, false, false, ""}),
                         CaseName());

TEST(AppShutdownTest, ProfileFolderThatCannotBeCreatedIsReported) {
    StderrCapture log;
    AppRig rig;
    rig.oneMicrophone();
    // A file where the application-data folder should be.
    std::ofstream(rig.scratch / "Roaming") << "not a folder";
    apps::RaveltApp app;
    ASSERT_TRUE(app.initialize(rig.components()));
    rig.lastDetector().trained = true;
    app.shutdown();
    EXPECT_THAT(log.messages(),
                Contains("[ERROR] Could not create config directory: " +
                         common::pathText(rig.configFolder())));
}

}  // namespace
}  // namespace ravelt::tests
