#pragma once
// Microphone capture: lists the capture devices, opens one and delivers its
// audio as mono float samples on a thread of its own.

#include "audio/AudioDeviceInfo.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ravelt::audio {

// Called on the capture thread for every packet; the pointer is valid only during the call.
using AudioCallback = std::function<void(const float* samples, std::size_t count)>;

class IAudioCapture {
public:
    virtual ~IAudioCapture() = default;

    // The active capture devices, in the system's order.
    virtual std::vector<AudioDeviceInfo> enumerateDevices() = 0;
    // Selects the first listed device whose name contains the pattern (case-sensitive).
    virtual bool selectDeviceByName(const std::wstring& pattern) = 0;
    // Stops any running stream, then selects the device; the caller starts the stream again.
    virtual bool selectDevice(const std::wstring& deviceId) = 0;

    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isCapturing() const = 0;
    // Moves the newest second of mono samples out; false (output untouched) when there are none.
    virtual bool getAudioData(std::vector<float>& samples) = 0;

    virtual AudioDeviceInfo getCurrentDevice() const = 0;
    // The callback must not call setAudioCallback or stop.
    virtual void setAudioCallback(AudioCallback callback) = 0;
    virtual std::uint32_t getSampleRate() const = 0;
    virtual std::uint16_t getChannels() const = 0;
};

// Capture through Windows Core Audio (Windows build only). Never fails: without
// the audio system every device operation fails quietly.
std::unique_ptr<IAudioCapture> createAudioCapture();

}  // namespace ravelt::audio
