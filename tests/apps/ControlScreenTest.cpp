// The control screen driven with the mouse over the fakes: training, Clear,
// the device list, the detection-time slider, the status lines and the indicator.
#include "tests/apps/AppRig.h"
#include "tests/apps/ScreenDriver.h"
#include "tests/support/CaseName.h"
#include "tests/support/FileBytes.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace ravelt::tests {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

// Every delivery in these tests sends this same 480-sample buffer, with each sample at 0.1.
const std::vector<float> kBuffer(480, 0.1f);

// Each test gets its own rig of fakes and an uninitialized app. Teardown shuts the app down after
// every test, including SliderAtItsEndSetsDetectorAndConfiguration, which has already called
// shutdown itself, so there the call here is a second one.
class ControlScreenTest : public testing::Test {
protected:
    void TearDown() override { app.shutdown(); }

    // ASSERT_TRUE in a void helper only returns from the helper, so a failed initialize marks the
    // test failed but the test body goes on.
    void start() { ASSERT_TRUE(app.initialize(rig.components())); }

    // Writes a configuration with the given FFT size into the rig's folders before start. With
    // withProfile it also writes a training-data file whose content is "stored", so start finds a
    // profile and reports it trained.
    void storeConfig(int fftSize, bool withProfile) {
        auto config = core::createConfigManager(rig.folders);
        config->getConfig().detection.fftSize = fftSize;
        ASSERT_TRUE(config->save());
        if (withProfile) {
            // The unnamed stream writes, then closes at the end of the statement, before start
            // reads the file.
            std::ofstream(config->getTrainingDataPath()) << "stored";
        }
    }

    // Each buffer goes through the fake capture device's callback, and the assert fails on the
    // first delivery the fake reports as refused.
    void deliver(int buffers) {
        for (int i = 0; i < buffers; ++i) {
            ASSERT_TRUE(rig.capture->deliver(kBuffer));
        }
    }

    // Returns the calls recorded from index from onward. from must not exceed the current count,
    // and it is taken right after start so that start's own calls are left out.
    std::vector<std::string> callsSince(std::size_t from) const {
        const std::vector<std::string> all = rig.capture->recordedCalls();
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }

    // The Clear test reads back "stored" here after storeConfig wrote it through
    // getTrainingDataPath, so both paths must name the same file.
    std::filesystem::path profilePath() const { return rig.configFolder() / "training_data.bin"; }

    AppRig rig;
    apps::RaveltApp app;
};

TEST_F(ControlScreenTest, TrainPatternStartsARunFromZero) {
    rig.oneMicrophone();
    start();
    ScreenDriver screen(app);
    // A nonzero count shows that the click resets it to 0 rather than leaving it at 0.
    app.trainingSamples = 7;

    ASSERT_TRUE(screen.click("Train Pattern"));

    EXPECT_TRUE(rig.lastDetector().isTraining());
    EXPECT_TRUE(app.training);
    EXPECT_EQ(app.trainingSamples, 0);
    EXPECT_TRUE(screen.shows("Stop Training"));
    EXPECT_TRUE(screen.shows("Cover mic now! (0 samples)"));
    EXPECT_FALSE(screen.shows("Train Pattern"));
}

// buffersNeeded is how many training buffers the fake detector needs before its profile counts as
// built. With three delivered, 3 builds it and 4 does not.
struct StopCase {
    std::string name;
    int buffersNeeded;
    bool trained;
};

class StopTrainingTest : public ControlScreenTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopTrainingTest, FinishesTheRunAndSavesOnlyABuiltProfile) {
    rig.oneMicrophone();
    start();
    ScreenDriver screen(app);
    ASSERT_TRUE(screen.click("Train Pattern"));
    // Set after the click, on the detector that is training, before any buffer arrives.
    rig.lastDetector().buffersNeeded = GetParam().buffersNeeded;
    deliver(3);
    // The save must create the configuration folder itself.
    std::filesystem::remove_all(rig.configFolder());

    ASSERT_TRUE(screen.click("Stop Training"));

    EXPECT_FALSE(app.training);
    EXPECT_EQ(app.profileTrained, GetParam().trained);
    // The file exists only in the trained case, so stopping a run that has too little material
    // writes no profile.
    EXPECT_EQ(std::filesystem::exists(profilePath()), GetParam().trained);
    EXPECT_TRUE(screen.shows("Train Pattern"));
    EXPECT_EQ(screen.shows("Status: Profile trained and ready"), GetParam().trained);
}

INSTANTIATE_TEST_SUITE_P(Runs, StopTrainingTest,
                         testing::Values(StopCase{"EnoughMaterial", 3, true}, StopCase{"TooLittle", 4, false}),
                         CaseName());

// The limit is reached on the capture side with the last buffer, but the run stays open and
// nothing is saved until the next drawn frame. That frame finishes the run and saves exactly once.
TEST_F(ControlScreenTest, RunFinishesAtTheBufferLimitOnlyInADrawnFrame) {
    rig.oneMicrophone();
    start();
    ScreenDriver screen(app);
    ASSERT_TRUE(screen.click("Train Pattern"));
    deliver(apps::RaveltApp::kTrainingRunBuffers - 1);
    screen.frame();
    EXPECT_TRUE(app.training);

    deliver(1);
    EXPECT_TRUE(app.training);
    EXPECT_FALSE(std::filesystem::exists(profilePath()));

    screen.frame();
    EXPECT_FALSE(app.training);
    EXPECT_TRUE(app.profileTrained);
    EXPECT_EQ(rig.lastDetector().saves, 1);
    EXPECT_TRUE(std::filesystem::exists(profilePath()));
}

// The stored size is 4096, yet the new detector gets 2048, and 420 ms comes from
// app.detectionTimeMs rather than from the configuration. Detector 1 is start's and detector 2 is
// Clear's. It loads nothing, and the file on disk keeps its "stored" bytes.
TEST_F(ControlScreenTest, ClearMakesAnUntrainedDetectorAndLeavesTheFile) {
    rig.oneMicrophone(44100);
    storeConfig(4096, true);
    start();
    app.detectionTimeMs = 420;
    ASSERT_TRUE(app.profileTrained);
    ScreenDriver screen(app);

    ASSERT_TRUE(screen.click("Clear"));

    ASSERT_EQ(rig.detectors.size(), 2u);
    const FakeNoiseDetector& made = rig.lastDetector();
    EXPECT_EQ(made.sampleRate, 44100u);
    EXPECT_EQ(made.fftSize, 2048u);
    EXPECT_EQ(made.minDurationMs, 420);
    EXPECT_THAT(made.loadedFrom(), IsEmpty());
    EXPECT_FALSE(app.profileTrained);
    EXPECT_EQ(readFile(profilePath()), "stored");
    EXPECT_TRUE(screen.shows("Status: No profile loaded"));
}

// Under the sanitizers: the capture thread never sees the replaced detector.
TEST_F(ControlScreenTest, ClearWhileBuffersFlowReplacesTheDetectorUnderTheLock) {
    // Deliveries run in a loop on a second thread while the UI replaces the detector. Their
    // results are ignored; only data races matter here.
    rig.oneMicrophone();
    start();
    ScreenDriver screen(app);
    std::atomic<bool> stop{false};
    std::thread capture([&] {
        while (!stop) {
            rig.capture->deliver(kBuffer);
        }
    });
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(screen.click("Clear"));
    }
    stop = true;
    capture.join();
    // One detector from start plus one for each of the three clicks.
    EXPECT_EQ(rig.detectors.size(), 4u);
}

// A failing creation adds no detector and leaves the old one installed. The delivery afterwards
// asserts that capture still works with it, and the log names the exception.
TEST_F(ControlScreenTest, ThrowingCreationOnClearKeepsTheDetector) {
    StderrCapture log;
    rig.oneMicrophone();
    start();
    ScreenDriver screen(app);
    rig.detectorCreationThrows = true;

    ASSERT_TRUE(screen.click("Clear"));

    EXPECT_EQ(rig.detectors.size(), 1u);
    ASSERT_NE(app.detector, nullptr);
    deliver(1);
    EXPECT_THAT(log.messages(), Contains("[ERROR] Could not create the noise detector: std::bad_alloc"));
}

// fftSize is the configured value. secondSelectable says whether the fake lets mic-2 be selected,
// and creationThrows makes the next detector creation fail.
struct DeviceChangeCase {
    std::string name;
    int fftSize;
    bool secondSelectable;
    bool creationThrows;
    // 0: the old detector stays. A refused selection leaves the old device current.
    std::uint32_t newDetectorRate;
};

class DeviceChangeTest : public ControlScreenTest, public testing::WithParamInterface<DeviceChangeCase> {};

// In every case the capture is stopped, mic-2 is requested and capture is restarted, and index 1
// and id mic-2 are stored. A new detector loads the saved profile at 2048 with the app's 640 ms,
// whatever FFT size was configured.
TEST_P(DeviceChangeTest, RestartsCaptureOnTheChosenDeviceAndStoresItsId) {
    const DeviceChangeCase& param = GetParam();
    StderrCapture log;
    rig.capture->listed = {microphone(L"mic-1", L"Desk Microphone", 48000),
                           microphone(L"mic-2", L"USB Microphone", 44100)};
    rig.capture->selectable = {rig.capture->listed[0]};
    if (param.secondSelectable) {
        rig.capture->selectable.push_back(rig.capture->listed[1]);
    }
    storeConfig(param.fftSize, true);
    start();
    app.detectionTimeMs = 640;
    rig.detectorCreationThrows = param.creationThrows;
    // Calls made during start are counted here so that only the change's calls are compared.
    const std::size_t before = rig.capture->recordedCalls().size();
    ScreenDriver screen(app);

    ASSERT_TRUE(screen.chooseDevice(1));

    EXPECT_THAT(callsSince(before), ElementsAre("stop", "select mic-2", "start"));
    EXPECT_EQ(app.selectedDeviceIndex, 1);
    EXPECT_EQ(app.configManager->getConfig().audio.deviceId, L"mic-2");
    // Two detectors when a new one was made, otherwise only start's.
    ASSERT_EQ(rig.detectors.size(), param.newDetectorRate != 0 ? 2u : 1u);
    if (param.newDetectorRate != 0) {
        const FakeNoiseDetector& made = rig.lastDetector();
        EXPECT_EQ(made.sampleRate, param.newDetectorRate);
        EXPECT_EQ(made.fftSize, 2048u);
        EXPECT_EQ(made.minDurationMs, 640);
        EXPECT_THAT(made.loadedFrom(), ElementsAre(profilePath()));
    }
    ASSERT_NE(app.detector, nullptr);
    deliver(1);
    // The creation error is logged only in the throwing case, and the delivery before it shows the
    // remaining detector still receives buffers.
    EXPECT_EQ(log.text().find("Could not create the noise detector") != std::string::npos, param.creationThrows);
}

// With 4096 and with 1024 configured, the new detector uses 2048 either way. NotSelectable expects
// a detector at mic-1's 48000.
INSTANTIATE_TEST_SUITE_P(Changes, DeviceChangeTest,
                         testing::Values(DeviceChangeCase{"LargeConfiguredFft", 4096, true, false, 44100},
                                         DeviceChangeCase{"SmallConfiguredFft", 1024, true, false, 44100},
                                         DeviceChangeCase{"NotSelectable", 2048, false, false, 48000},
                                         DeviceChangeCase{"CreationThrows", 2048, true, true, 0}),
                         CaseName());

// The first device reports rate 0, so start makes no detector and installs no callback. Choosing
// mic-2 must install the callback between the select and the start, and the delivery asserts that
// it now arrives.
TEST_F(ControlScreenTest, DeviceChangeInstallsTheCallbackWhenNoneWas) {
    rig.capture->listed = {microphone(L"silent", L"No Format", 0), microphone(L"mic-2", L"USB Microphone", 44100)};
    rig.capture->selectable = rig.capture->listed;
    start();
    ASSERT_EQ(app.detector, nullptr);
    ASSERT_FALSE(rig.capture->hasCallback());
    const std::size_t before = rig.capture->recordedCalls().size();
    ScreenDriver screen(app);

    ASSERT_TRUE(screen.chooseDevice(1));

    EXPECT_THAT(callsSince(before), ElementsAre("stop", "select mic-2", "setAudioCallback", "start"));
    deliver(1);
}

struct RunDeviceChangeCase {
    std::string name;
    bool creationThrows;
};

class DeviceChangeDuringARunTest : public ControlScreenTest,
                                   public testing::WithParamInterface<RunDeviceChangeCase> {};

// Whether a new detector comes or the old one stays, no buffer of either device counts for the run.
TEST_P(DeviceChangeDuringARunTest, EndsTheRun) {
    StderrCapture log;
    rig.capture->listed = {microphone(L"mic-1", L"Desk Microphone"), microphone(L"mic-2", L"USB Microphone")};
    rig.capture->selectable = rig.capture->listed;
    start();
    ScreenDriver screen(app);
    ASSERT_TRUE(screen.click("Train Pattern"));
    deliver(3);
    // Kept so that, after the change, the first detector can be checked for any further training
    // buffers.
    FakeNoiseDetector& first = rig.lastDetector();
    rig.detectorCreationThrows = GetParam().creationThrows;

    ASSERT_TRUE(screen.chooseDevice(1));

    EXPECT_FALSE(app.training);
    EXPECT_EQ(app.trainingSamples, 0);
    EXPECT_TRUE(screen.shows("Train Pattern")) << screen.text();
    EXPECT_FALSE(screen.shows("Cover mic now!"));
    EXPECT_THAT(log.messages(), Contains("[INFO] Training run ended: the microphone was changed"));
    ASSERT_EQ(rig.detectors.size(), GetParam().creationThrows ? 1u : 2u);

    // A full run's worth of buffers plus a frame. The first detector stays at its 3 buffers, a new
    // one receives none, and nothing is saved.
    deliver(apps::RaveltApp::kTrainingRunBuffers);
    screen.frame();
    EXPECT_EQ(first.trainingBuffers, 3);
    EXPECT_EQ(rig.lastDetector().trainingBuffers, GetParam().creationThrows ? 3 : 0);
    EXPECT_EQ(app.trainingSamples, 0);
    EXPECT_EQ(rig.lastDetector().saves, 0);
    EXPECT_FALSE(std::filesystem::exists(profilePath()));
    EXPECT_TRUE(screen.shows("Train Pattern"));
}

INSTANTIATE_TEST_SUITE_P(Changes, DeviceChangeDuringARunTest,
                         testing::Values(RunDeviceChangeCase{"NewDetector", false},
                                         RunDeviceChangeCase{"OldDetectorStays", true}),
                         CaseName());

// Re-choosing the current entry makes no capture calls and no detector, and stores no id, so
// deviceId keeps the empty value start left.
TEST_F(ControlScreenTest, ChoosingTheSelectedEntryChangesNothing) {
    rig.capture->listed = {microphone(L"mic-1", L"Desk Microphone"), microphone(L"mic-2", L"USB Microphone")};
    rig.capture->selectable = rig.capture->listed;
    start();
    const std::size_t before = rig.capture->recordedCalls().size();
    ScreenDriver screen(app);

    ASSERT_TRUE(screen.chooseDevice(0));

    EXPECT_THAT(callsSince(before), IsEmpty());
    EXPECT_EQ(rig.detectors.size(), 1u);
    EXPECT_EQ(app.configManager->getConfig().audio.deviceId, L"");
}

// The right end of the slider is 1000 ms, which reaches both the detector and the displayed label.
// A fresh manager reading the folders after shutdown sees 1000, so the value is on disk by then.
TEST_F(ControlScreenTest, SliderAtItsEndSetsDetectorAndConfiguration) {
    rig.oneMicrophone();
    start();
    ScreenDriver screen(app);

    ASSERT_TRUE(screen.pressRightEnd("##Time"));

    EXPECT_EQ(app.detectionTimeMs, 1000);
    EXPECT_EQ(rig.lastDetector().minDurationMs, 1000);
    EXPECT_TRUE(screen.shows("Detection Time: 1000 ms"));
    app.shutdown();
    auto reloaded = core::createConfigManager(rig.folders);
    reloaded->load();
    EXPECT_EQ(reloaded->getConfig().detection.minDurationMs, 1000);
}

struct IndicatorCase {
    std::string name;
    bool triggered;
    bool detected;
    std::string label;
    ImVec4 colour;
};

// The Idle colour is grey, Detecting is orange-yellow and Triggered is green. All three have alpha
// 1, and the loop below compares only x, y and z.
const ImVec4 kTriggeredColour{0.0f, 0.78f, 0.0f, 1.0f};
const ImVec4 kDetectingColour{1.0f, 0.78f, 0.0f, 1.0f};
const ImVec4 kIdleColour{0.24f, 0.24f, 0.24f, 1.0f};
const ImVec4 kIndicatorColours[] = {kTriggeredColour, kDetectingColour, kIdleColour};

class IndicatorTest : public ControlScreenTest, public testing::WithParamInterface<IndicatorCase> {};

TEST_P(IndicatorTest, ShowsTheStateWithItsColour) {
    const IndicatorCase& param = GetParam();
    rig.oneMicrophone();
    start();
    app.triggered = param.triggered;
    app.detected = param.detected;
    // 120 is the elapsed figure in the Detecting label. The 300 in that label is not set by this
    // test.
    app.detectElapsedMs = 120;
    ScreenDriver screen(app);

    EXPECT_TRUE(screen.shows(param.label)) << screen.text();
    // Exactly one indicator colour may be drawn: the case's own colour must appear and the other
    // two must not.
    for (const ImVec4& colour : kIndicatorColours) {
        const bool own = colour.x == param.colour.x && colour.y == param.colour.y && colour.z == param.colour.z;
        EXPECT_EQ(screen.drewColour(colour), own);
    }
}

INSTANTIATE_TEST_SUITE_P(States, IndicatorTest,
                         testing::Values(IndicatorCase{"Triggered", true, true, "TRIGGERED", kTriggeredColour},
                                         IndicatorCase{"Detecting", false, true, "DETECTING... (120 ms / 300 ms)",
                                                       kDetectingColour},
                                         IndicatorCase{"Idle", false, false, "NOT DETECTED", kIdleColour}),
                         CaseName());

// green and orange say whether pure green {0,1,0} or orange {1,0.5,0} was drawn anywhere on the
// screen. OnlyTheDriver expects both colours at once.
struct StatusCase {
    std::string name;
    bool vrUp;
    bool driverUp;
    bool trained;
    std::vector<std::string> lines;
    bool green;
    bool orange;
};

class StatusTest : public ControlScreenTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, ShowsConnectionsAndProfileInTheirColours) {
    const StatusCase& param = GetParam();
    rig.oneMicrophone();
    start();
    // Set after start and before the screen driver is made.
    rig.vrInput->initialized = param.vrUp;
    rig.driver->connected = param.driverUp;
    app.profileTrained = param.trained;
    ScreenDriver screen(app);

    for (const std::string& line : param.lines) {
        EXPECT_TRUE(screen.shows(line)) << line;
    }
    EXPECT_EQ(screen.drewColour({0.0f, 1.0f, 0.0f, 1.0f}), param.green);
    EXPECT_EQ(screen.drewColour({1.0f, 0.5f, 0.0f, 1.0f}), param.orange);
}

INSTANTIATE_TEST_SUITE_P(
    States, StatusTest,
    testing::Values(StatusCase{"NothingYet", false, false, false,
                               {"SteamVR: Not Connected", "Driver: Not Connected", "Status: No profile loaded"}, false,
                               true},
                    StatusCase{"OnlyTheDriver", false, true, false,
                               {"SteamVR: Not Connected", "Driver: Connected", "Status: No profile loaded"}, true, true},
                    StatusCase{"AllReady", true, true, true,
                               {"SteamVR: Connected", "Driver: Connected", "Status: Profile trained and ready"}, true,
                               false}),
    CaseName());

// A wide name with characters outside ASCII must appear on screen in full, encoded as UTF-8.
TEST_F(ControlScreenTest, DeviceNameOutsideAsciiIsListedWhole) {
    rig.oneMicrophone();
    rig.capture->listed[0].friendlyName = L"Mikrofon f\u00FCr Gr\u00F6\u00DFe \u2603";
    start();
    ScreenDriver screen(app);
    // The literal is split because a hex escape takes every hex digit that follows it, so the "e"
    // would otherwise be read as part of the escape before it.
    EXPECT_TRUE(screen.shows("Mikrofon f\xC3\xBCr Gr\xC3\xB6\xC3\x9F" "e \xE2\x98\x83")) << screen.text();
}

// With no device listed, the text between the "Audio Device" heading and "Settings" must hold only
// the heading, dashes and line breaks. It must contain a "---" line, and there must be no "##Dev"
// control to click.
TEST_F(ControlScreenTest, WithoutDevicesTheSectionHasOnlyItsHeading) {
    start();
    ScreenDriver screen(app);
    const std::string& text = screen.text();
    const std::size_t heading = text.find("Audio Device");
    const std::size_t next = text.find("Settings");
    ASSERT_NE(heading, std::string::npos);
    ASSERT_NE(next, std::string::npos);
    const std::string section = text.substr(heading, next - heading);
    // find_first_not_of treats its argument as a set of characters, not a phrase. Any letter of
    // the heading passes anywhere in the section, while any other character fails.
    EXPECT_EQ(section.find_first_not_of("Audio Device-\r\n "), std::string::npos) << section;
    EXPECT_NE(section.find("---"), std::string::npos);
    EXPECT_FALSE(screen.click("##Dev"));
}

}  // namespace
}  // namespace ravelt::tests
