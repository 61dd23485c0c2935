// The road of one buffer: levels, training, the screen's indicator, the state
// machine and the tap it fires, with stepped time and a scripted detector.
#include "common/Log.h"
#include "tests/apps/AppRig.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace ravelt::tests {
namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::FloatNear;

// Default packet length in samples, used by deliver, by withRms and by the level cases.
constexpr std::size_t kPacket = 480;

detection::DetectionResult detection(bool detected, float confidence = 0.9f) {
    detection::DetectionResult result;
    result.confidence = confidence;
    result.energy = 0.01f;  // -20 dB
    result.spectralFlatness = 0.25f;
    result.correlation = 0.8f;
    result.detected = detected;
    return result;
}

class AudioRoadTest : public testing::Test {
protected:
    // Order matters: the detector only exists after initialize, so its trained flag is set
    // afterwards. A failed ASSERT here leaves only this helper, not the test, so TearDown still
    // runs.
    void start(bool trained = true) {
        rig.oneMicrophone();
        // OpenVR already up: the manifest thread registers at once and never
        // steps the clock that times the road.
        rig.vrInput->initialized = true;
        ASSERT_TRUE(app.initialize(rig.components()));
        // The detector returned here is the one the app created during initialize; setting trained
        // before initialize would reach no detector.
        detector().trained = trained;
        rig.driver->connected = true;
    }
    FakeNoiseDetector& detector() { return rig.lastDetector(); }
    // One packet `step` after the previous one.
    void deliver(bool detected, std::chrono::milliseconds step = 10ms, std::size_t count = kPacket) {
        // The clock moves before the buffer arrives, so the app sees `step` as the time since the
        // previous buffer.
        rig.clock.advance(step);
        // Scripted before delivery so that this buffer's analysis returns this result; the
        // samples' values play no part in detection.
        detector().setNextResult(detection(detected));
        ASSERT_TRUE(rig.capture->deliver(std::vector<float>(count, 0.01f)));
    }
    // Delivers detections `step` apart for `span`; counts how often the indicator switched on.
    int detectedRun(std::chrono::milliseconds span, std::chrono::milliseconds step = 10ms) {
        // Only rising edges are counted: a run that keeps the indicator on gives 1. For example,
        // detectedRun(480ms) delivers 48 buffers 10 ms apart.
        int switchedOn = 0;
        for (auto elapsed = 0ms; elapsed < span; elapsed += step) {
            const bool before = app.triggered;
            deliver(true, step);
            switchedOn += !before && app.triggered ? 1 : 0;
        }
        return switchedOn;
    }

    // Runs after every test, including one whose start failed partway.
    void TearDown() override { app.shutdown(); }

    AppRig rig;
    apps::RaveltApp app;
};

// level and levelDb are the values the app is expected to store for the buffer in samples.
struct LevelCase {
    std::string name;
    std::vector<float> samples;
    float level;
    float levelDb;
};

// Alternating +rms and -rms gives every sample a square of exactly rms², so the RMS is rms with no
// rounding from a waveform.
std::vector<float> withRms(float rms) {
    // Alternating signs keep the mean square exact.
    std::vector<float> samples(kPacket);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = (i % 2 == 0 ? 1.0f : -1.0f) * rms;
    }
    return samples;
}

class InputLevelTest : public AudioRoadTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(InputLevelTest, LevelAndDecibelsOfABuffer) {
    start(false);
    // Nonzero starting values prove that the buffer overwrites them, including the empty buffer,
    // which must reset them to 0 and -60.
    app.inputLevel = 0.5f;
    app.inputLevelDb = -6.0f;
    ASSERT_TRUE(rig.capture->deliver(GetParam().samples));
    EXPECT_THAT(app.inputLevel.load(), FloatNear(GetParam().level, 1e-4f));
    EXPECT_THAT(app.inputLevelDb.load(), FloatNear(GetParam().levelDb, 1e-2f));
}

INSTANTIATE_TEST_SUITE_P(Levels, InputLevelTest,
                         testing::Values(LevelCase{"Silence", std::vector<float>(kPacket, 0.0f), 0.0f, -60.0f},
                                         LevelCase{"Constant005", std::vector<float>(kPacket, 0.05f), 0.5f, -26.0206f},
                                         LevelCase{"FullScale", withRms(1.0f), 1.0f, 0.0f},
                                         LevelCase{"Rms01", withRms(0.1f), 1.0f, -20.0f},
                                         LevelCase{"Rms00001", withRms(0.0001f), 0.001f, -60.0f},
                                         LevelCase{"NoSamples", {}, 0.0f, -60.0f}),
                         CaseName());

TEST_F(AudioRoadTest, AnalysedBufferSetsTheScreensValues) {
    start();
    deliver(false);
    EXPECT_THAT(app.confidence.load(), FloatNear(0.9f, 1e-6f));
    EXPECT_THAT(app.spectralFlatness.load(), FloatNear(0.25f, 1e-6f));
    EXPECT_THAT(app.energyDb.load(), FloatNear(-40.0f, 1e-3f));
    EXPECT_FALSE(app.detected);
    EXPECT_TRUE(app.profileTrained);
}

// Without a trained profile, no buffer reaches analysis. Each buffer clears the screen's values
// and the run timer, and it leaves the state machine's time at zero.
TEST_F(AudioRoadTest, WithoutAProfileEveryBufferResetsTheValues) {
    start(false);
    app.confidence = 0.7f;
    app.energyDb = -10.0f;
    app.detected = true;
    app.triggered = true;
    app.detectElapsedMs = 50;
    deliver(true);
    EXPECT_EQ(app.confidence, 0.0f);
    EXPECT_EQ(app.energyDb, -60.0f);
    EXPECT_FALSE(app.detected);
    EXPECT_FALSE(app.triggered);
    EXPECT_EQ(app.detectElapsedMs, 0);
    EXPECT_EQ(detector().analysedBuffers, 0);
    EXPECT_EQ(app.stateMachine->getTimeInState(), 0ms);
    EXPECT_FALSE(app.profileTrained);
}

// While training, buffers feed the detector's training and are not analysed. The state machine
// stays at 25 ms. The 2010 ms that pass meanwhile are handed over whole with the next analysed
// buffer.
TEST_F(AudioRoadTest, TrainingFreezesDetectionAndPassesTheWholeGapAfterwards) {
    start();
    deliver(false, 25ms);
    ASSERT_EQ(app.stateMachine->getTimeInState(), 25ms);
    const float confidenceBefore = app.confidence;

    app.training = true;
    deliver(true, 1000ms, 100);
    deliver(true, 1000ms, 4000);
    // Two buffers of 100 and 4000 samples count as two.
    EXPECT_EQ(app.trainingSamples, 2);  // one per buffer, whatever its length
    EXPECT_EQ(detector().trainingBuffers, 2);
    EXPECT_EQ(detector().analysedBuffers, 1);
    EXPECT_EQ(app.confidence, confidenceBefore);
    EXPECT_FALSE(app.detected);
    EXPECT_EQ(app.stateMachine->getState(), core::State::Idle);
    EXPECT_EQ(app.stateMachine->getTimeInState(), 25ms);

    app.training = false;
    deliver(false, 10ms);
    // 25 ms before training, plus 1000 + 1000 ms during it, plus the final 10 ms, gives 2035 ms.
    EXPECT_EQ(app.stateMachine->getTimeInState(), 2035ms);
}

// The first analysed buffer's elapsed time is measured from start-up, not from a previous buffer:
// 1234 ms in, 1234 ms in state.
TEST_F(AudioRoadTest, FirstAnalysedBufferGetsTheTimeSinceStartUp) {
    start();
    deliver(false, 1234ms);
    EXPECT_EQ(app.stateMachine->getTimeInState(), 1234ms);
}

// trainingSamples counts all 400 buffers. The detector keeps only kTrainingRunBuffers of them, so
// this test needs that constant to be below 400.
TEST_F(AudioRoadTest, ARunLeftTrainingKeepsOnlyItsFirstBuffers) {
    start(false);
    app.training = true;
    for (int i = 0; i < 400; ++i) {
        deliver(false);
    }
    EXPECT_EQ(app.trainingSamples, 400);
    EXPECT_EQ(detector().trainingBuffers, apps::RaveltApp::kTrainingRunBuffers);
}

// The first detection does not tap and the second sends the tap. The third and fourth fall in the
// cooldown.
TEST_F(AudioRoadTest, TwoConsecutiveDetectionsSendExactlyOneTap) {
    start();
    deliver(true);
    EXPECT_EQ(rig.driver->taps, 0);
    deliver(true);
    EXPECT_EQ(rig.driver->taps, 1);
    deliver(true);
    deliver(true);
    EXPECT_EQ(rig.driver->taps, 1);  // cooling down
}

// The level is raised to Debug so the skip line reaches stderr, and it is put back straight after
// the deliveries. The count of 1 shows one line for the one trigger. connects staying 0 shows the
// trigger does not try to reconnect.
TEST_F(AudioRoadTest, DisconnectedDriverGetsNoRequestAndOneDebugLine) {
    StderrCapture log;
    common::ILogger& logger = *common::processLogger();
    const common::LogLevel level = logger.getLevel();
    logger.setLevel(common::LogLevel::Debug);
    start();
    rig.driver->connected = false;
    deliver(true);
    deliver(true);
    logger.setLevel(level);
    EXPECT_EQ(rig.driver->taps, 0);
    EXPECT_EQ(rig.driver->connects, 0);
    const std::vector<std::string> lines = log.messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[DEBUG] onTrigger: driver not connected, skipping"), 1);
}

// A refused tap still counts as one request. The warning carries the client's error text, and the
// state machine moves on to Triggered and then Cooldown as usual.
TEST_F(AudioRoadTest, FailedTapIsWarnedWithTheClientsError) {
    StderrCapture log;
    start();
    rig.driver->tapSucceeds = false;
    deliver(true);
    deliver(true);
    EXPECT_EQ(rig.driver->taps, 1);
    EXPECT_THAT(log.messages(), Contains("[WARN] onTrigger failed: Tap request failed: Connection timed out"));
    EXPECT_EQ(app.stateMachine->getState(), core::State::Triggered);
    deliver(false);
    EXPECT_EQ(app.stateMachine->getState(), core::State::Cooldown);
}

// With a 300 ms detection time, the second buffer comes 120 ms into the run. The indicator turns
// on once the run reaches 300 ms and stays on until the run ends.
TEST_F(AudioRoadTest, IndicatorCountsTheDetectionTimeAndHoldsTriggeredUntilTheRunEnds) {
    start();
    app.detectionTimeMs = 300;
    deliver(true);
    deliver(true, 120ms);
    EXPECT_TRUE(app.detected);
    EXPECT_FALSE(app.triggered);
    EXPECT_EQ(app.detectElapsedMs, 120);

    // 120 + 480 = 600 ms, twice the detection time, with exactly one switch-on.
    EXPECT_EQ(detectedRun(480ms), 1);  // twice the detection time in all
    EXPECT_TRUE(app.triggered);
    EXPECT_EQ(app.detectElapsedMs, 600);

    // One non-detecting buffer ends the run and clears triggered, detected and the elapsed time
    // together.
    deliver(false);
    EXPECT_FALSE(app.triggered);
    EXPECT_FALSE(app.detected);
    EXPECT_EQ(app.detectElapsedMs, 0);
}

TEST_F(AudioRoadTest, SecondRunRightAfterTheFirstWaitsForTheRearm) {
    start();
    app.detectionTimeMs = 100;
    deliver(true);
    EXPECT_EQ(detectedRun(100ms), 1);  // switched on at 100 ms
    deliver(false);

    // The second run reaches its 100 ms 120 ms after the first trigger; the
    // indicator waits until 300 ms have passed since then.
    const bool before = app.triggered;
    deliver(true);
    int steps = 0;
    // The cap of 100 steps ends the loop if the indicator never turns on.
    while (!app.triggered && steps < 100) {
        deliver(true);
        ++steps;
    }
    EXPECT_FALSE(before);
    EXPECT_TRUE(app.triggered);
    // 300 ms after the first trigger: 10 (the gap) + 10 (run start) + 10·steps ≥ 300.
    EXPECT_EQ(20 + 10 * steps, 300);
}

}  // namespace
}  // namespace ravelt::tests
