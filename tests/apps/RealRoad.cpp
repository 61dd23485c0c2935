/*
 * Runs the production application against the driver library loaded inside a fake SteamVR server,
 * with its audio capture and driver client wrapped so that both also record into record. start
 * brings up the server, the application and its connection, returning an empty string on success
 * or the reason it stopped. train plays the training scene through the fake microphone and drives
 * a training run as a user would. shutdown, also called by the destructor, stops the application
 * before the server.
 */
#include "tests/apps/RealRoad.h"

#include "tests/fakes/microphone/ScenePlayer.h"
#include "tests/fakes/steamvr_server/DriverInServer.h"
#include "tests/fakes/steamvr_server/RealTimeWait.h"
#include "tests/support/EventWait.h"

#include <chrono>
#include <future>

namespace ravelt::tests {
namespace {

// Every capture and driver client the application creates is wrapped to record into record, which
// is captured by reference and must outlive the components; a capture that cannot be made stays
// null.
apps::AppComponents probedProductionComponents(RoadRecord& record) {
    apps::AppComponents components = apps::productionComponents();
    components.createAudioCapture = [&record]() -> std::unique_ptr<audio::IAudioCapture> {
        auto capture = audio::createAudioCapture();
        if (!capture) return nullptr;
        return std::make_unique<RecordingCapture>(std::move(capture), record);
    };
    components.createDriverClient = [&record](const std::string& host, int firstPort, int lastPort) {
        return std::make_unique<RecordingDriverClient>(steamvr::createDriverClient(host, firstPort, lastPort),
                                                       record);
    };
    return components;
}

}  // namespace

RealRoad::RealRoad() = default;

RealRoad::~RealRoad() {
    shutdown();
}

std::string RealRoad::start() {
    if (!roaming.isSet()) return "could not point the roaming application data at a fresh folder";
    if (!scene::ScenePlayer::isAvailable()) return "no RAVELT_PULSE_SINK_PIPE: run under scripts/windows-test-env.sh";
    const std::string failed = sim::startDriverInServer(RAVELT_DRIVER_LIBRARY_PATH, driver, server);
    // Set from the server rather than from the result, so shutdown still stops a server that came
    // up even when a later step failed.
    running = server != nullptr;
    if (!failed.empty()) return failed;
    if (!app.initialize(probedProductionComponents(record))) return "no audio capture";
    if (!app.detector) return "no detector for the chosen microphone";
    app.startStartupConnectThread();
    // Waits for the start-up connection attempt to finish, then requires that it actually
    // connected; a timeout gives the same message.
    if (!sim::waitUntil([&] { return !app.isStartupAttemptRunning(); }, kEventWait) || !app.driverClient->isConnected()) {
        return "the driver client did not connect";
    }
    return {};
}

std::string RealRoad::train() {
    const scene::Scene training = scene::trainingScene();
    // Counted before playing, so awaitHeard measures only the samples of this scene.
    const std::size_t heardBefore = record.sampleCount();
    auto played = std::async(std::launch::async, [&] { return scene::ScenePlayer().play(training); });
    // The run starts once the room is heard, as a user starts it with a quiet microphone.
    const bool heard = sim::waitUntil([&] { return app.inputLevel.load() > 0.0f; }, kEventWait);
    if (heard) {
        app.trainingSamples = 0;
        app.detector->startTraining();
        app.training = true;
    }
    const bool filled = heard && sim::waitUntil([&] {
        return app.trainingSamples.load() >= apps::RaveltApp::kTrainingRunBuffers;
    }, kEventWait);
    // The run keeps only its first buffers; it is finished, as a late frame of
    // the control screen would finish it, once the whole scene has been heard:
    // no tail of the cover is left for a detection, however late the capture runs.
    const bool playedOut = !played.get().empty();
    const bool heardOut = playedOut && awaitHeard(heardBefore, training);
    app.training = false;
    const bool trained = filled && app.detector->finishTraining();
    app.profileTrained = app.detector->hasTrainingData();
    // The profile is saved whatever the outcome, and analysedFrom marks the first packet after
    // training for later analysis.
    app.saveTrainingProfile();
    analysedFrom = record.packets().size();
    if (!playedOut) return "the training scene could not be played";
    if (!heard) return "the microphone heard nothing";
    if (!filled) return "the training run did not fill";
    if (!heardOut) return "the capture did not deliver the whole training scene";
    return trained ? std::string() : "training failed";
}

bool RealRoad::awaitHeard(std::size_t fromSample, const scene::Scene& played) const {
    // The whole scene plus half a second: with a kSampleRate of 48000, a 96000-sample scene
    // counted from sample 1000 needs 1000 + 96000 + 24000 = 121000 samples.
    const std::size_t heardAll = fromSample + played.samples.size() + scene::kSampleRate / 2;
    return sim::waitUntil([&] { return record.sampleCount() >= heardAll; }, kEventWait);
}

void RealRoad::shutdown() {
    // Cleared first, so the destructor's call after an explicit shutdown does nothing.
    if (!running) return;
    running = false;
    app.shutdown();
    server->stopFrameThread();
    server->cleanup();
}

}  // namespace ravelt::tests
