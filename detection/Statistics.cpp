/*
 * Builds a training profile from collected spectra and summarises collected energies.
 * unitMeanProfile normalises with euclideanLength, and energyStatistics takes meanOf before
 * measuring spread; every sum is in float.
 */
#include "detection/Statistics.h"

#include "detection/TrainedModelRanges.h"

#include <algorithm>
#include <cmath>

namespace ravelt::detection {

std::vector<float> unitMeanProfile(const std::vector<std::vector<float>>& spectra) {
    std::vector<float> profile(spectra.front().size(), 0.0f);
    for (const auto& spectrum : spectra) {
        // Spectra longer than the first contribute only their leading bins, and shorter ones add
        // nothing past their end, yet each still counts in the divisor.
        const std::size_t common = std::min(profile.size(), spectrum.size());
        for (std::size_t i = 0; i < common; ++i) profile[i] += spectrum[i];
    }
    const auto count = static_cast<float>(spectra.size());
    for (float& bin : profile) bin /= count;
    const float norm = euclideanLength(profile);
    // For example, a mean of {3, 4} has length 5 and becomes {0.6, 0.8}, while an all-zero mean
    // stays zero instead of being divided by 0.
    if (norm > kUnscaledProfileLength) {
        for (float& bin : profile) bin /= norm;
    }
    return profile;
}

float euclideanLength(const std::vector<float>& values) {
    float squares = 0.0f;
    for (const float value : values) squares += value * value;
    return std::sqrt(squares);
}

float meanOf(const std::vector<float>& values) {
    float sum = 0.0f;
    for (const float value : values) sum += value;
    return sum / static_cast<float>(values.size());
}

EnergyStatistics energyStatistics(const std::vector<float>& energies) {
    EnergyStatistics statistics;
    statistics.mean = meanOf(energies);
    float squares = 0.0f;
    // Dividing by the count rather than count - 1 gives the population deviation: energies {1, 3}
    // have mean 2 and deviation 1.
    for (const float energy : energies) squares += (energy - statistics.mean) * (energy - statistics.mean);
    statistics.deviation = std::sqrt(squares / static_cast<float>(energies.size()));
    statistics.smallest = *std::min_element(energies.begin(), energies.end());
    return statistics;
}

}  // namespace ravelt::detection
