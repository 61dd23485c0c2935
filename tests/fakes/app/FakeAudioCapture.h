#pragma once
// A microphone list and capture stream that tests drive by hand: which ids can
// be selected, what the selected device reports, and buffers pushed through
// the installed callback on the test's own thread. As with the real stream,
// buffers flow only between start and stop, and stop waits for one in flight.

#include "audio/AudioCapture.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ravelt::tests {

class FakeAudioCapture final : public audio::IAudioCapture {
public:
    // What the test sets up before the object is handed over.
    std::vector<audio::AudioDeviceInfo> listed;
    // Ids that selectDevice accepts, with what getCurrentDevice then reports.
    std::vector<audio::AudioDeviceInfo> selectable;

    std::vector<audio::AudioDeviceInfo> enumerateDevices() override { return listed; }
    bool selectDeviceByName(const std::wstring&) override { return false; }

    bool selectDevice(const std::wstring& deviceId) override {
        std::lock_guard guard(mutex);
        calls.push_back("select " + narrow(deviceId));
        for (const audio::AudioDeviceInfo& device : selectable) {
            if (device.id == deviceId) {
                current = device;
                return true;
            }
        }
        return false;
    }

    bool start() override {
        std::lock_guard guard(mutex);
        calls.push_back("start");
        capturing = true;
        return true;
    }

    void stop() override {
        std::lock_guard flowGuard(callbackMutex);
        std::lock_guard guard(mutex);
        calls.push_back("stop");
        capturing = false;
    }

    bool isCapturing() const override { return capturing; }
    bool getAudioData(std::vector<float>&) override { return false; }

    audio::AudioDeviceInfo getCurrentDevice() const override {
        std::lock_guard guard(mutex);
        return current;
    }

    void setAudioCallback(audio::AudioCallback newCallback) override {
        std::lock_guard guard(mutex);
        calls.push_back("setAudioCallback");
        callback = std::move(newCallback);
    }

    std::uint32_t getSampleRate() const override { return getCurrentDevice().sampleRate; }
    std::uint16_t getChannels() const override { return getCurrentDevice().channels; }

    // One packet, as the capture thread delivers it: under the callback lock.
    // False when capture is stopped or no callback is installed.
    bool deliver(const std::vector<float>& samples) {
        std::lock_guard guard(callbackMutex);
        if (!capturing) {
            return false;
        }
        audio::AudioCallback installed;
        {
            std::lock_guard stateGuard(mutex);
            installed = callback;
        }
        if (!installed) {
            return false;
        }
        installed(samples.data(), samples.size());
        return true;
    }

    bool hasCallback() const {
        std::lock_guard guard(mutex);
        return static_cast<bool>(callback);
    }

    std::vector<std::string> recordedCalls() const {
        std::lock_guard guard(mutex);
        return calls;
    }

private:
    static std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

    mutable std::mutex mutex;
    std::mutex callbackMutex;
    audio::AudioDeviceInfo current;
    audio::AudioCallback callback;
    std::vector<std::string> calls;
    std::atomic<bool> capturing{false};
};

}  // namespace ravelt::tests
