/*
 * Computes scalar features from raw samples and from a magnitude spectrum without needing any
 * transform settings. Both functions accumulate in double precision and round to float once at the
 * end.
 */
#include "detection/SpectralFeatures.h"

#include <algorithm>
#include <cmath>

namespace ravelt::detection {

namespace {
constexpr float kSilentMagnitude = 1e-10f;
}

float meanSquareEnergy(const float* samples, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double sample = samples[i];
        sum += sample * sample;
    }
    return static_cast<float>(sum / static_cast<double>(count));
}

float spectralFlatness(const std::vector<float>& magnitudes) {
    std::size_t taking = 0;
    double sum = 0.0;
    double logSum = 0.0;
    for (std::size_t k = 1; k < magnitudes.size(); ++k) {
        const float magnitude = magnitudes[k];
        // Bins at or below 1e-10 are skipped so that log never sees zero; for example, magnitudes
        // 1 and 4 give a geometric mean of 2 over an arithmetic mean of 2.5, which is 0.8.
        if (magnitude > kSilentMagnitude) {
            ++taking;
            sum += static_cast<double>(magnitude);
            logSum += std::log(static_cast<double>(magnitude));
        }
    }
    if (taking == 0 || sum < static_cast<double>(kSilentMagnitude)) {
        return 0.0f;
    }
    const double bins = static_cast<double>(taking);
    const auto flatness = static_cast<float>(std::exp(logSum / bins) / (sum / bins));
    // Rounding can push a perfectly flat spectrum's ratio just past 1, and the clamp keeps it
    // within 0 to 1.
    return std::clamp(flatness, 0.0f, 1.0f);
}

}  // namespace ravelt::detection
