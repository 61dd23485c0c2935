// The capture thread runs the road with the real detector while the UI thread
// trains, replaces the detector and shuts down; ThreadSanitizer watches.
#include "tests/apps/AppRig.h"
#include "tests/detection/Signals.h"

#include <gtest/gtest.h>

#include <thread>

namespace ravelt::tests {
namespace {

using namespace detection::signals;

TEST(AppConcurrencyTest, RoadRunsWhileTheUIThreadTrainsClearsAndShutsDown) {
    AppRig rig;
    rig.realDetectors = true;
    rig.oneMicrophone(kSampleRate);
    apps::RaveltApp app;
    ASSERT_TRUE(app.initialize(rig.components()));
    rig.driver->connected = true;

    std::atomic<bool> done{false};
    std::atomic<int> delivered{0};
    std::thread captureThread([&] {
        const std::vector<float> cover = coverSound(kPacket * 400, 0, 0.05f, 7);
        std::size_t offset = 0;
        while (!done) {
            const std::vector<float> packet(cover.begin() + static_cast<std::ptrdiff_t>(offset),
                                            cover.begin() + static_cast<std::ptrdiff_t>(offset + kPacket));
            offset = (offset + kPacket) % (cover.size() - kPacket);
            rig.clock.advance(std::chrono::milliseconds(10));
            if (rig.capture->deliver(packet)) {
                ++delivered;
            } else {
                std::this_thread::yield();
            }
        }
    });

    for (int round = 0; round < 3; ++round) {
        // Train Pattern, then the finish a drawn frame makes.
        app.detector->startTraining();
        app.trainingSamples = 0;
        app.training = true;
        while (app.trainingSamples < 30) {
            std::this_thread::yield();
        }
        app.training = false;
        if (app.detector->finishTraining()) {
            app.profileTrained = true;
        }
        const int seen = delivered;
        while (delivered < seen + 20) {
            std::this_thread::yield();
        }
        // Clear: a fresh detector under the audio lock.
        std::unique_ptr<detection::INoiseDetector> fresh = app.makeDetector(kSampleRate, 2048);
        {
            std::lock_guard guard(app.audioMutex);
            app.detector = std::move(fresh);
        }
        app.profileTrained = false;
    }
    app.shutdown();
    done = true;
    captureThread.join();
    EXPECT_EQ(app.detector, nullptr);
    EXPECT_GT(delivered, 150);
}

}  // namespace
}  // namespace ravelt::tests
