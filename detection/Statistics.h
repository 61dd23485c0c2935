#pragma once
// Means and spreads of spectra and energies, in single precision.

#include <vector>

namespace ravelt::detection {

// The bin-wise mean of the spectra, as long as the first one, scaled to unit Euclidean length
// (left unscaled when its length is 1e-10 or less). The spectra must not be empty.
std::vector<float> unitMeanProfile(const std::vector<std::vector<float>>& spectra);

// The square root of the sum of squares, summed in bin order.
float euclideanLength(const std::vector<float>& values);

struct EnergyStatistics {
    float mean = 0.0f;
    // Population standard deviation.
    float deviation = 0.0f;
    float smallest = 0.0f;
};

// The values must not be empty.
EnergyStatistics energyStatistics(const std::vector<float>& energies);

// Plain single-precision mean; the values must not be empty.
float meanOf(const std::vector<float>& values);

}  // namespace ravelt::detection
