/*
 * Turns one buffer of mono samples into a one-sided magnitude spectrum with KissFFT's real forward
 * transform, plus energy, flatness and centroid. The constructor checks the size, fills the Hann
 * window and allocates the transform once. Each analyze reuses fftInput and fftOutput: it takes
 * the raw samples' mean-square energy, windows the newest fftSize samples into fftInput,
 * transforms them, scales the magnitudes, and derives flatness and centroid from those scaled
 * magnitudes.
 */
#include "detection/KissFFTAnalyzer.h"

#include "common/Log.h"
#include "detection/SpectralFeatures.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace ravelt::detection {

namespace {

using common::LogLevel;
using common::logConcat;

constexpr float kTwoPi = 6.2831855f;
constexpr float kSilentSum = 1e-10f;

// A power of two has exactly one set bit, so value & (value - 1) clears it and leaves 0; for
// example 8 & 7 = 0, but 12 & 11 = 8.
bool isPowerOfTwo(std::size_t value) { return value != 0 && (value & (value - 1)) == 0; }

kiss_fftr_cfg allocateForwardTransform(std::size_t fftSize) {
    // The transform counts its points in an int.
    if (fftSize > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return nullptr;
    }
    // The second argument 0 selects the forward transform; with null memory arguments the library
    // allocates the configuration, and the destructor releases it.
    return kiss_fftr_alloc(static_cast<int>(fftSize), 0, nullptr, nullptr);
}

}  // namespace

KissFFTAnalyzer::KissFFTAnalyzer(std::uint32_t rate, std::size_t size)
    : sampleRate(rate),
      fftSize(size),
      frequencyResolution(static_cast<float>(rate) / static_cast<float>(size)),
      binCount(size / 2 + 1) {
    if (!isPowerOfTwo(fftSize)) {
        throw std::invalid_argument("FFT size must be a power of 2");
    }
    fftInput.assign(fftSize, 0.0f);
    fftOutput.assign(binCount, kiss_fft_cpx{0.0f, 0.0f});
    window.resize(fftSize);
    // Symmetric Hann window: both ends are 0.
    const auto span = static_cast<float>(fftSize - 1);
    // Dividing by N - 1 rather than N puts i = N - 1 at a full turn, where cos is 1; for N = 4 the
    // coefficients are 0, 0.75, 0.75, 0.
    for (std::size_t i = 0; i < fftSize; ++i) {
        const float c = std::cos(static_cast<float>(i) * kTwoPi / span);
        window[i] = (1.0f - c) * 0.5f;
    }
    fftConfig = allocateForwardTransform(fftSize);
    if (fftConfig == nullptr) {
        throw std::runtime_error("Failed to allocate KissFFT configuration");
    }
    logConcat(LogLevel::Debug, "Created KissFFT spectral analyzer: ", fftSize, " point FFT at ", sampleRate, " Hz");
    logConcat(LogLevel::Debug, "Frequency resolution: ", frequencyResolution, " Hz/bin, ", binCount, " bins");
}

KissFFTAnalyzer::~KissFFTAnalyzer() { std::free(fftConfig); }

SpectrumResult KissFFTAnalyzer::analyze(const float* samples, std::size_t count) {
    SpectrumResult result;
    // The result is sized to binCount even for a null or empty buffer, so callers get a
    // full-length spectrum of zeros with zeroed features.
    result.magnitudes.assign(binCount, 0.0f);
    if (samples == nullptr || count == 0) {
        return result;
    }
    // Energy is taken over every raw sample, before windowing and truncation, so when count
    // exceeds fftSize it covers more samples than the spectrum does.
    result.energy = meanSquareEnergy(samples, count);
    fillFrame(samples, count);
    kiss_fftr(fftConfig, fftInput.data(), fftOutput.data());
    computeMagnitudes(result.magnitudes);
    result.spectralFlatness = spectralFlatness(result.magnitudes);
    result.spectralCentroid = centroidOf(result.magnitudes);
    return result;
}

// The newest N samples; a shorter buffer sits right-aligned on the window's tail.
void KissFFTAnalyzer::fillFrame(const float* samples, std::size_t count) {
    // Zeroing first leaves the head of the frame empty when the buffer is short.
    std::fill(fftInput.begin(), fftInput.end(), 0.0f);
    if (count >= fftSize) {
        // Only the last fftSize samples are kept; for example count 1500 with N = 1024 starts at
        // sample 476.
        const float* newest = samples + (count - fftSize);
        for (std::size_t i = 0; i < fftSize; ++i) {
            fftInput[i] = window[i] * newest[i];
        }
        return;
    }
    // For example, 300 samples in a 1024-point frame land at indices 724 to 1023, under the
    // window's falling half, and the indices before them stay zero.
    const std::size_t offset = fftSize - count;
    for (std::size_t i = 0; i < count; ++i) {
        fftInput[offset + i] = samples[i] * window[offset + i];
    }
}

// Unnormalised transform scaled by 2 / N, with the 0 Hz and Nyquist bins halved.
void KissFFTAnalyzer::computeMagnitudes(std::vector<float>& magnitudes) const {
    // With this scale, a sine of amplitude A centred on a bin gives a magnitude of about A times
    // the window's mean coefficient, which is roughly A/2 for Hann. The 0 Hz and Nyquist bins have
    // no mirrored negative-frequency partner, so they are halved to 1/N.
    const float scale = 2.0f / static_cast<float>(fftSize);
    for (std::size_t k = 0; k < binCount; ++k) {
        const float re = fftOutput[k].r;
        const float im = fftOutput[k].i;
        magnitudes[k] = std::sqrt(re * re + im * im) * scale;
    }
    magnitudes[0] *= 0.5f;
    // This guard keeps a single-bin spectrum from being halved twice.
    if (binCount > 1) {
        magnitudes[binCount - 1] *= 0.5f;
    }
}

float KissFFTAnalyzer::centroidOf(const std::vector<float>& magnitudes) const {
    float weighted = 0.0f;
    float total = 0.0f;
    for (std::size_t k = 0; k < binCount; ++k) {
        weighted += magnitudes[k] * binToFrequency(k);
        total += magnitudes[k];
    }
    // When the magnitudes sum below 1e-10, the centroid is reported as 0 Hz instead of dividing by
    // almost nothing.
    return total < kSilentSum ? 0.0f : weighted / total;
}

std::size_t KissFFTAnalyzer::frequencyToBin(float frequencyHz) const {
    // Negative and NaN frequencies are bin 0; the clamp comes before the conversion, which
    // is undefined for values an unsigned 64-bit integer cannot hold.
    if (!(frequencyHz >= 0.0f)) {
        return 0;
    }
    // Adding 0.5 before truncating rounds to the nearest bin; with 46.875 Hz bins, 1000 Hz gives
    // 21.83, which becomes bin 21.
    const float bin = frequencyHz / frequencyResolution + 0.5f;
    const std::size_t last = binCount - 1;
    // The test is written as !(bin < last) so that +infinity and anything at or past the last bin
    // map to the last bin before any cast.
    if (!(bin < static_cast<float>(last))) {
        return last;
    }
    // At this point 0.5 <= bin < last, so the conversion through 64 bits stays in range.
    return static_cast<std::size_t>(static_cast<std::uint64_t>(bin));
}

std::unique_ptr<ISpectralAnalyzer> createSpectralAnalyzer(std::uint32_t sampleRate, std::size_t fftSize) {
    return std::make_unique<KissFFTAnalyzer>(sampleRate, fftSize);
}

}  // namespace ravelt::detection
