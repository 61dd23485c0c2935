#pragma once
// How training makes each value of a model, shared by training itself and by the
// training-data file, which refuses every value that no training makes.

#include <vector>

namespace ravelt::detection {

// The energy threshold is the run's mean energy, never less than this floor.
inline constexpr float kMinEnergyThreshold = 1e-6f;
// Energies are mean squares of samples nominally within -1 .. 1, so at most 1; float
// capture can deliver overs, which this bound allows 20 dB of.
inline constexpr float kMaxEnergyThreshold = 100.0f;

// A finished run's correlation threshold, and the one a later sensitivity change sets;
// sensitivity is kept within 0 .. 1 and both fall as it rises.
constexpr float trainedCorrelationThreshold(float sensitivity) { return (1.0f - sensitivity) * 0.3f + 0.4f; }
constexpr float adjustedCorrelationThreshold(float sensitivity) { return (1.0f - sensitivity) * 0.5f + 0.3f; }
inline constexpr float kMinCorrelationThreshold = adjustedCorrelationThreshold(1.0f);
inline constexpr float kMaxCorrelationThreshold = adjustedCorrelationThreshold(0.0f);
static_assert(trainedCorrelationThreshold(1.0f) >= kMinCorrelationThreshold &&
              trainedCorrelationThreshold(0.0f) <= kMaxCorrelationThreshold);

// The flatness threshold is a mean of flatness values, each within 0 .. 1.
inline constexpr float kMinFlatnessThreshold = 0.0f;
inline constexpr float kMaxFlatnessThreshold = 1.0f;

// A profile of this Euclidean length or less is left unscaled by training.
inline constexpr float kUnscaledProfileLength = 1e-10f;

// Whether training can have made this profile: a mean of magnitude spectra, so no bin is
// negative, scaled by its own length, so no bin exceeds 1 and the length is 1 up to the
// rounding of the two single-precision sums of squares (training's and this check's), or
// left unscaled at a length of kUnscaledProfileLength or less.
bool isTrainableProfile(const std::vector<float>& profile);

}  // namespace ravelt::detection
