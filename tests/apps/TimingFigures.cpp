#include "tests/apps/TimingFigures.h"

#include "detection/NoiseDetector.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/microphone/Scene.h"

#include <algorithm>

namespace ravelt::tests {

std::vector<bool> offlineVerdicts(const std::filesystem::path& profile, std::int32_t minDurationMs,
                                  const std::vector<float>& samples, const std::vector<DeliveredPacket>& packets,
                                  std::size_t first) {
    ManualClock clock;
    auto detector = detection::createNoiseDetector(scene::kSampleRate, 2048, clock);
    detector->loadTrainingData(profile);
    detector->setMinDetectionDuration(minDurationMs);
    std::vector<bool> detected(packets.size(), false);
    for (std::size_t index = first; index < packets.size(); ++index) {
        detected[index] = detector->analyze(&samples[packets[index].firstSample], packets[index].count).detected;
        clock.advance(scene::sampleTime(packets[index].count));
    }
    return detected;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double maximum(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

}  // namespace ravelt::tests
