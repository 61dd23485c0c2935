// The road for real under Wine: trained on a cover played into the "Ostrel"
// microphone, the application taps the simulated SteamVR server's click for
// covers only, and its shutdown writes the profile and the configuration into a
// configuration folder that did not exist before.
#include "tests/apps/RealRoad.h"
#include "tests/fakes/microphone/ScenePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

namespace ravelt::tests {
namespace {

using namespace std::chrono_literals;
using scene::SoundKind;

// A click belongs to the sound before it while it comes no later than this after the sound's end.
constexpr auto kClickWindow = 1500ms;
constexpr std::int64_t kReleaseDelayNs = 150'000'000;

// When the road heard each sound's onset: the arrival of the packet that held
// it. The scene is found in what the capture delivered after `fromSample` by a
// stretch of its first sound, so a click is laid beside what the road heard
// and a capture that lags on a loaded machine cannot move it out of its sound.
// Empty when the scene was not delivered whole.
std::vector<std::int64_t> heardOnsetsNs(const RoadRecord& record, std::size_t fromSample, const scene::Scene& played) {
    const std::vector<float> heard = record.samples();
    const std::size_t stretchAt = played.sounds.front().onsetSample + scene::kSampleRate / 10;
    std::vector<float> stretch;
    for (std::size_t index = stretchAt; index < std::min(stretchAt + 512, played.samples.size()); ++index) {
        stretch.push_back(static_cast<float>(played.samples[index]) / 32768.0f);
    }
    const auto found = std::search(heard.begin() + static_cast<std::ptrdiff_t>(std::min(fromSample, heard.size())),
                                   heard.end(), stretch.begin(), stretch.end(),
                                   [](float got, float sent) { return std::abs(got - sent) <= 1.5f / 32768.0f; });
    const auto foundAt = static_cast<std::size_t>(found - heard.begin());
    if (found == heard.end() || foundAt < stretchAt) return {};
    const std::size_t sceneStart = foundAt - stretchAt;
    const std::vector<DeliveredPacket> packets = record.packets();
    std::vector<std::int64_t> onsetsNs;
    for (const scene::SceneSound& sound : played.sounds) {
        const std::size_t at = sceneStart + sound.onsetSample;
        const auto packet = std::find_if(packets.begin(), packets.end(), [at](const DeliveredPacket& delivered) {
            return at < delivered.firstSample + delivered.count;
        });
        if (packet == packets.end()) return {};
        onsetsNs.push_back(packet->arrivalNs);
    }
    return onsetsNs;
}

TEST(RealRoad, OnlyCoversTapAndShutdownKeepsTheProfileInANewConfigFolder) {
    RealRoad road;
    ASSERT_FALSE(std::filesystem::exists(road.configFolder()));
    const std::string started = road.start();
    ASSERT_EQ(started, "");
    ASSERT_EQ(road.train(), "");
    EXPECT_TRUE(road.app.profileTrained);

    const std::size_t clicksOfTraining = road.server->clicks().size();
    const scene::Scene played = scene::mixedScene(3);
    const std::size_t heardBefore = road.record.sampleCount();
    ASSERT_FALSE(scene::ScenePlayer().play(played).empty());
    // Until the last quiet stretch has reached the road, however late the capture runs.
    ASSERT_TRUE(road.awaitHeard(heardBefore, played)) << road.record.sampleCount() << " samples captured";
    const std::vector<std::int64_t> onsetNs = heardOnsetsNs(road.record, heardBefore, played);
    ASSERT_EQ(onsetNs.size(), played.sounds.size());
    road.shutdown();
    const std::vector<sim::Click> all = road.server->clicks();
    const std::vector<sim::Click> clicks(all.begin() + static_cast<std::ptrdiff_t>(clicksOfTraining), all.end());
    const std::vector<TapCall> taps = road.record.taps();
    EXPECT_EQ(clicksOfTraining, 0u) << "the training scene ends before a detection could start";
    road.server->printTimeline(std::cout);

    std::vector<int> clicksPerSound(played.sounds.size(), 0);
    for (const sim::Click& click : clicks) {
        const auto sound = scene::soundOfClick(played, onsetNs, click.downNs, kClickWindow);
        ASSERT_TRUE(sound.has_value()) << "a click outside every sound, " << click.downNs;
        ++clicksPerSound[*sound];
        // Released 150 ms after its tap: the last tap request begun before it went down.
        const auto tap = std::find_if(taps.rbegin(), taps.rend(), [&](const TapCall& call) {
            return call.startNs <= click.downNs;
        });
        ASSERT_NE(tap, taps.rend());
        EXPECT_GE(click.upFrame, 0) << "never released";
        EXPECT_GE(click.upNs - tap->startNs, kReleaseDelayNs);
    }
    for (std::size_t index = 0; index < played.sounds.size(); ++index) {
        const SoundKind kind = played.sounds[index].kind;
        if (kind == SoundKind::Cover) {
            EXPECT_GE(clicksPerSound[index], 1) << "sound " << index << " (cover) gave no click";
        } else {
            EXPECT_EQ(clicksPerSound[index], 0) << "sound " << index << " (" << scene::soundName(kind) << ")";
        }
    }
    EXPECT_EQ(taps.size(), all.size());
    EXPECT_TRUE(std::all_of(taps.begin(), taps.end(), [](const TapCall& call) { return call.accepted; }));

    EXPECT_TRUE(std::filesystem::is_regular_file(road.configFolder() / "training_data.bin"));
    EXPECT_TRUE(std::filesystem::is_regular_file(road.configFolder() / "config.json"));
}

}  // namespace
}  // namespace ravelt::tests
