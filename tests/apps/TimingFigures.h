#pragma once
// What the road's timing and the whole program's run compute alike: the
// detector's own verdict on a stretch of samples, and the figures printed.

#include "tests/apps/RoadProbes.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace ravelt::tests {

// The verdict of a detector with the saved profile on each packet from `first`
// on (false before it), offline, its time stepped by the packets themselves.
std::vector<bool> offlineVerdicts(const std::filesystem::path& profile, std::int32_t minDurationMs,
                                  const std::vector<float>& samples, const std::vector<DeliveredPacket>& packets,
                                  std::size_t first);

// Both of a non-empty list.
double median(std::vector<double> values);
double maximum(const std::vector<double>& values);

}  // namespace ravelt::tests
