#pragma once
// The scalar features of one buffer that need no transform settings.

#include <cstddef>
#include <vector>

namespace ravelt::detection {

// Mean square of all samples, summed in double precision and rounded to float.
float meanSquareEnergy(const float* samples, std::size_t count);

// Geometric over arithmetic mean of the magnitudes above 1e-10, leaving out the 0 Hz bin;
// 0 when no bin takes part. Clamped to 0 ... 1.
float spectralFlatness(const std::vector<float>& magnitudes);

}  // namespace ravelt::detection
