#pragma once
// The per-buffer scores that the detector weighs into its confidence.

#include <vector>

namespace ravelt::detection {

// 10 log10(energy), or -60 for an energy of 1e-10 or less.
float energyLevelDb(float energy);

// 1 minus the coefficient of variation of the energies, not below 0; 0.5 for fewer than 3.
float energyStability(const std::vector<float>& energies);

// How well the buffer's energy fits the trained one: 0 outside 0.3 ... 5 times it, rising to
// almost 1 below it and 0.84 ... 1 above it.
float energyRatioScore(float energy, float energyThreshold);

// Pearson correlation of the common leading bins, never negative; 0 for an empty or constant side.
float computeSpectralCorrelation(const std::vector<float>& spectrum, const std::vector<float>& profile);

// ln(magnitude + 1e-10) of every bin: the form in which the shape match compares spectra.
void shapeLogs(const std::vector<float>& magnitudes, std::vector<float>& logs);

// exp(-D / 2n) for the squared distance D of the centred log spectra (both from shapeLogs) over
// their common leading bins; 1 when either side is empty. A common scale factor cancels out.
float computeLogSpectralSimilarity(const std::vector<float>& spectrumLogs, const std::vector<float>& profileLogs);

}  // namespace ravelt::detection
