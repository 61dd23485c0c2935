/*
 * Shares one trained detector between a capture thread that keeps analysing and the main thread,
 * which saves, reloads and changes settings twenty times. It then checks that every save and load
 * succeeded, that settings read back as set during the overlap, and that training data is still
 * present.
 */
#include "detection/NoiseDetector.h"

#include "tests/detection/DetectorTesting.h"
#include "tests/fakes/ManualClock.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ravelt::detection {
namespace {

using testing_support::copies;
using testing_support::train;

// The capture thread analyses while the UI thread saves, loads and changes settings.
TEST(NoiseDetectorThreads, CaptureAndUiThreadsShareOneDetector) {
    tests::ScratchDirectory dir;
    tests::StderrCapture quiet;
    tests::ManualClock clock;
    auto detector = createNoiseDetector(signals::kSampleRate, 2048, clock);
    const auto sound = signals::randomSigns(signals::kPacket, 0.25f, 5);
    ASSERT_TRUE(train(*detector, copies(sound, 5)));

    std::atomic<bool> uiDone{false};
    std::thread capture([&] {
        const auto loud = signals::scaled(sound, 1.6f);
        // The loop runs at least 200 times and goes on until the UI loop is done, so the threads
        // overlap even when one side finishes early; every 50th buffer is the 1.6× louder one.
        for (int i = 0; !uiDone.load() || i < 200; ++i) {
            const auto& buffer = i % 50 == 0 ? loud : sound;
            // analyze is only called while the detector reports training data.
            if (detector->hasTrainingData()) detector->analyze(buffer.data(), buffer.size());
            clock.advance(std::chrono::milliseconds(10));
        }
    });
    bool allSaved = true;
    bool allLoaded = true;
    for (int i = 0; i < 20; ++i) {
        // The call stands left of &&, so saving and loading go on after a failure, and the flag
        // stays false once cleared.
        allSaved = detector->saveTrainingData(dir / "training_data.bin") && allSaved;
        allLoaded = detector->loadTrainingData(dir / "training_data.bin") && allLoaded;
        detector->setMinDetectionDuration(100 + i);
        detector->setSensitivity(0.5f);
        EXPECT_FALSE(detector->isTraining());
        EXPECT_EQ(detector->getMinDetectionDuration(), 100 + i);
        EXPECT_EQ(detector->getSensitivity(), 0.5f);
    }
    uiDone.store(true);
    capture.join();
    EXPECT_TRUE(allSaved);
    EXPECT_TRUE(allLoaded);
    EXPECT_TRUE(detector->hasTrainingData());
}

}  // namespace
}  // namespace ravelt::detection
