#include "detection/NoiseDetector.h"

#include "tests/detection/Signals.h"
#include "tests/fakes/ManualClock.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace ravelt::detection {
namespace {

using signals::kPacket;
using signals::kSampleRate;
using std::chrono::milliseconds;

constexpr std::size_t kOneSecond = kSampleRate;

// The training run the control screen makes: 150 packets, the hand arriving after 300 ms.
std::unique_ptr<INoiseDetector> detectorTrainedOnACover(tests::ManualClock& clock) {
    auto detector = createNoiseDetector(kSampleRate, 2048, clock);
    const std::vector<float> training = signals::coverSound(150 * kPacket, 30 * kPacket, 0.3f, 11);
    detector->startTraining();
    for (std::size_t at = 0; at < training.size(); at += kPacket) detector->addTrainingSample(&training[at], kPacket);
    EXPECT_TRUE(detector->finishTraining());
    return detector;
}

// Milliseconds from the start of the signal to the first packet reported as detected.
std::optional<int> firstDetection(INoiseDetector& detector, tests::ManualClock& clock, const std::vector<float>& live) {
    std::optional<int> first;
    for (std::size_t at = 0; at + kPacket <= live.size(); at += kPacket) {
        if (detector.analyze(&live[at], kPacket).detected && !first) first = static_cast<int>(at / (kSampleRate / 1000));
        clock.advance(milliseconds(10));
    }
    return first;
}

TEST(CoverGesture, AnotherCoverOfTheSameKindIsDetectedOnceItHasLastedTheMinimum) {
    tests::ManualClock clock;
    auto detector = detectorTrainedOnACover(clock);
    detector->setMinDetectionDuration(300);
    // Another hand (other noise) on the microphone one second into the recording.
    const std::vector<float> live = signals::coverSound(3 * kOneSecond, kOneSecond, 0.3f, 99);
    const std::optional<int> first = firstDetection(*detector, clock, live);
    ASSERT_TRUE(first.has_value());
    EXPECT_GE(*first, 1000 + 300);
    EXPECT_LE(*first, 1000 + 800);
}

struct OtherSoundCase {
    const char* name;
    std::function<std::vector<float>()> make;
};

class NotACover : public testing::TestWithParam<OtherSoundCase> {};

TEST_P(NotACover, IsNeverDetected) {
    tests::ManualClock clock;
    auto detector = detectorTrainedOnACover(clock);
    detector->setMinDetectionDuration(300);
    EXPECT_EQ(firstDetection(*detector, clock, GetParam().make()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotACover,
    testing::Values(
        // As loud as the trained rumble, and steady, but without the thump of a hand.
        OtherSoundCase{"SteadyTone", [] { return signals::sine(3 * kOneSecond, 1000.0, 0.42f); }},
        OtherSoundCase{"QuietTone", [] { return signals::sine(3 * kOneSecond, 440.0, 0.1f); }},
        // Syllables whose peaks rise above -10 dB, so the spike gate opens again and again.
        OtherSoundCase{"SpeechLike", [] { return signals::speechLike(3 * kOneSecond, 2.0f); }},
        OtherSoundCase{"RoomSilence", [] { return signals::whiteNoise(3 * kOneSecond, 0.001f, 2); }}),
    tests::CaseName{});

}  // namespace
}  // namespace ravelt::detection
