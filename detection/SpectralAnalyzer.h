#pragma once
// One buffer of mono samples in, a one-sided magnitude spectrum and three scalar features out.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ravelt::detection {

struct SpectrumResult {
    // Bin k stands for k times the frequency resolution, from 0 Hz up to the Nyquist frequency.
    std::vector<float> magnitudes;
    // 1 for a flat spectrum, near 0 for a tonal one.
    float spectralFlatness = 0.0f;
    // Magnitude-weighted mean frequency in Hz.
    float spectralCentroid = 0.0f;
    // Mean square of every input sample, linear.
    float energy = 0.0f;
};

// Not thread-safe: one caller at a time, since every analyze overwrites the work buffers.
class ISpectralAnalyzer {
public:
    virtual ~ISpectralAnalyzer() = default;
    virtual SpectrumResult analyze(const float* samples, std::size_t count) = 0;
    virtual std::size_t getFFTSize() const = 0;
    virtual std::uint32_t getSampleRate() const = 0;
    virtual float getFrequencyResolution() const = 0;
    virtual float binToFrequency(std::size_t bin) const = 0;
    virtual std::size_t frequencyToBin(float frequencyHz) const = 0;
};

// Throws std::invalid_argument "FFT size must be a power of 2" for a size that is 0 or not a
// power of two, and std::runtime_error "Failed to allocate KissFFT configuration" when the real
// transform cannot be set up (size 1 among them).
std::unique_ptr<ISpectralAnalyzer> createSpectralAnalyzer(std::uint32_t sampleRate, std::size_t fftSize);

}  // namespace ravelt::detection
