/*
 * Computes the separate scores the detector weighs: a decibel level, the steadiness of recent
 * energies, the fit of a buffer's energy to the trained energy, and two spectral matches against
 * the trained profile. The two matches are a Pearson correlation of magnitudes and a similarity of
 * mean-centred log magnitudes. Both matches use only the leading bins the two vectors share.
 */
#include "detection/DetectionScores.h"

#include "detection/Statistics.h"

#include <algorithm>
#include <cmath>

namespace ravelt::detection {

namespace {

constexpr float kTiny = 1e-10f;

// The number of leading bins both sides have, and each side's mean over them.
struct CommonBins {
    std::size_t count;
    float bins;
    float meanX;
    float meanY;
};

// Both callers return early on an empty side, so count and bins are at least 1 here.
CommonBins commonBins(const std::vector<float>& x, const std::vector<float>& y) {
    const std::size_t count = std::min(x.size(), y.size());
    const auto bins = static_cast<float>(count);
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        sumX += x[i];
        sumY += y[i];
    }
    return {count, bins, sumX / bins, sumY / bins};
}

}  // namespace

float energyLevelDb(float energy) { return energy > kTiny ? 10.0f * std::log10(energy) : -60.0f; }

float energyStability(const std::vector<float>& energies) {
    if (energies.size() < 3) {
        return 0.5f;
    }
    const EnergyStatistics statistics = energyStatistics(energies);
    if (statistics.mean < kTiny) {
        return 0.0f;
    }
    // Example: mean 2 and deviation 0.5 give 0.75; a deviation at or above the mean gives 0.
    return std::max(0.0f, 1.0f - statistics.deviation / statistics.mean);
}

float energyRatioScore(float energy, float energyThreshold) {
    // Written negated so that a NaN threshold also scores 0.
    if (!(energyThreshold > kTiny)) {
        return 0.0f;
    }
    const float ratio = energy / energyThreshold;
    if (ratio < 0.3f || ratio > 5.0f) {
        return 0.0f;
    }
    if (ratio < 1.0f) {
        return (ratio - 0.3f) / 0.7f;
    }
    // Examples: ratio 0.65 scores 0.5, ratio 1 scores 0.84 and ratio 4 scores 0.96.
    return std::min(1.0f, 0.8f + 0.04f * ratio);
}

float computeSpectralCorrelation(const std::vector<float>& spectrum, const std::vector<float>& profile) {
    if (spectrum.empty() || profile.empty()) {
        return 0.0f;
    }
    const CommonBins common = commonBins(spectrum, profile);
    float covariance = 0.0f;
    float varianceY = 0.0f;
    float varianceX = 0.0f;
    for (std::size_t i = 0; i < common.count; ++i) {
        const float dy = profile[i] - common.meanY;
        const float dx = spectrum[i] - common.meanX;
        covariance += dy * dx;
        varianceY += dy * dy;
        varianceX += dx * dx;
    }
    const float denominator = std::sqrt(varianceY * varianceX);
    if (denominator < kTiny) {
        return 0.0f;
    }
    return std::max(0.0f, covariance / denominator);
}

void shapeLogs(const std::vector<float>& magnitudes, std::vector<float>& logs) {
    logs.resize(magnitudes.size());
    // Adding 1e-10 keeps a zero bin at a finite log instead of minus infinity.
    for (std::size_t i = 0; i < magnitudes.size(); ++i) logs[i] = std::log(magnitudes[i] + kTiny);
}

float computeLogSpectralSimilarity(const std::vector<float>& spectrumLogs, const std::vector<float>& profileLogs) {
    if (spectrumLogs.empty() || profileLogs.empty()) {
        return 1.0f;
    }
    const CommonBins common = commonBins(spectrumLogs, profileLogs);
    float distance = 0.0f;
    for (std::size_t i = 0; i < common.count; ++i) {
        const float d = (spectrumLogs[i] - common.meanX) - (profileLogs[i] - common.meanY);
        distance += d * d;
    }
    // Identical centred shapes give distance 0 and a score of 1; a mean squared difference of 2
    // per bin gives exp(-1), about 0.37.
    return std::exp(-0.5f * distance / common.bins);
}

}  // namespace ravelt::detection
