#pragma once
// Test signals made on the spot: noise, a cover-like rumble, tones and speech-like sound.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace ravelt::detection::signals {

inline constexpr std::uint32_t kSampleRate = 48000;
// One capture packet: 10 ms at 48 kHz.
inline constexpr std::size_t kPacket = 480;
inline constexpr double kPi = 3.14159265358979323846;

// Gaussian white noise with the given standard deviation.
inline std::vector<float> whiteNoise(std::size_t count, float deviation, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, deviation);
    std::vector<float> samples(count);
    for (float& sample : samples) sample = gauss(random);
    return samples;
}

// Samples of exactly +amplitude or -amplitude in a random order: a noise-like spectrum whose
// energy is exactly amplitude squared.
inline std::vector<float> randomSigns(std::size_t count, float amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<float> samples(count);
    for (float& sample : samples) sample = (random() & 1u) != 0 ? amplitude : -amplitude;
    return samples;
}

inline std::vector<float> scaled(std::vector<float> samples, float factor) {
    for (float& sample : samples) sample *= factor;
    return samples;
}

inline std::vector<float> sine(std::size_t count, double frequencyHz, float amplitude) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * kPi * frequencyHz * static_cast<double>(i) /
                                                             kSampleRate));
    }
    return samples;
}

// White noise through two one-pole low-pass stages at about 800 Hz, scaled to unit RMS.
inline std::vector<float> rumble(std::size_t count, unsigned seed) {
    std::vector<float> samples = whiteNoise(count, 1.0f, seed);
    const auto pole = static_cast<float>(std::exp(-2.0 * kPi * 800.0 / kSampleRate));
    float first = 0.0f;
    float second = 0.0f;
    double squares = 0.0;
    for (float& sample : samples) {
        first = pole * first + (1.0f - pole) * sample;
        second = pole * second + (1.0f - pole) * first;
        sample = second;
        squares += static_cast<double>(second) * second;
    }
    return scaled(std::move(samples), static_cast<float>(1.0 / std::sqrt(squares / static_cast<double>(count))));
}

// A palm on the microphone: a quiet room, then from onsetSample a 40 ms thump at twice the
// rumble's level and the rumble itself.
inline std::vector<float> coverSound(std::size_t count, std::size_t onsetSample, float rumbleRms, unsigned seed) {
    std::vector<float> samples = whiteNoise(count, 0.001f, seed + 1);
    const std::vector<float> palm = rumble(count, seed);
    const std::size_t thumpEnd = onsetSample + kSampleRate / 25;
    for (std::size_t i = onsetSample; i < count; ++i) {
        samples[i] += (i < thumpEnd ? 2.0f : 1.0f) * rumbleRms * palm[i];
    }
    return samples;
}

// Voiced syllables four times a second: harmonics of a voice gliding around 140 Hz under a
// raised-sine envelope, with short pauses between them.
inline std::vector<float> speechLike(std::size_t count, float peak) {
    std::vector<float> samples(count);
    double phase = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        phase += 2.0 * kPi * 140.0 * (1.0 + 0.05 * std::sin(2.0 * kPi * 3.0 * t)) / kSampleRate;
        const double syllable = std::fmod(t * 4.0, 1.0);
        const double envelope = syllable < 0.7 ? std::sin(kPi * syllable / 0.7) : 0.0;
        double voice = 0.0;
        for (int harmonic = 1; harmonic <= 12; ++harmonic) {
            const double formant = harmonic == 4 || harmonic == 8 ? 1.0 : 0.35;
            voice += formant / harmonic * std::sin(harmonic * phase);
        }
        samples[i] = static_cast<float>(peak * envelope * voice / 2.0);
    }
    return samples;
}

}  // namespace ravelt::detection::signals
