#pragma once
// The spectral analyser on KissFFT's real transform, over a Hann-windowed frame of the newest samples.

#include "detection/SpectralAnalyzer.h"

#include <kiss_fftr.h>

#include <vector>

namespace ravelt::detection {

class KissFFTAnalyzer final : public ISpectralAnalyzer {
public:
    KissFFTAnalyzer(std::uint32_t sampleRate, std::size_t fftSize);
    ~KissFFTAnalyzer() override;
    KissFFTAnalyzer(const KissFFTAnalyzer&) = delete;
    KissFFTAnalyzer& operator=(const KissFFTAnalyzer&) = delete;

    SpectrumResult analyze(const float* samples, std::size_t count) override;
    std::size_t getFFTSize() const override { return fftSize; }
    std::uint32_t getSampleRate() const override { return sampleRate; }
    float getFrequencyResolution() const override { return frequencyResolution; }
    float binToFrequency(std::size_t bin) const override { return static_cast<float>(bin) * frequencyResolution; }
    std::size_t frequencyToBin(float frequencyHz) const override;

    // The Hann coefficients, and the windowed frame that the last analyze handed to the transform.
    const std::vector<float>& windowCoefficients() const { return window; }
    const std::vector<float>& frame() const { return fftInput; }

private:
    void fillFrame(const float* samples, std::size_t count);
    void computeMagnitudes(std::vector<float>& magnitudes) const;
    float centroidOf(const std::vector<float>& magnitudes) const;

    std::uint32_t sampleRate;
    std::size_t fftSize;
    float frequencyResolution;
    std::size_t binCount;
    std::vector<float> fftInput;
    std::vector<kiss_fft_cpx> fftOutput;
    std::vector<float> window;
    kiss_fftr_cfg fftConfig = nullptr;
};

}  // namespace ravelt::detection
