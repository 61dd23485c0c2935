#pragma once
// Capture through Windows Core Audio: the device enumerator lists and opens the
// microphones, an endpoint-notification sink reports lost ones, and a shared-mode,
// event-driven stream on the device's mix format feeds a capture thread.

#include "audio/AudioCapture.h"
#include "audio/ComRef.h"
#include "audio/DeviceNotificationClient.h"
#include "audio/DeviceSelection.h"
#include "audio/RecentSamples.h"
#include "audio/SampleFormat.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace ravelt::audio {

class WASAPIAudioCapture final : public IAudioCapture {
public:
    // Where the capture gets its device enumerator and its capture event: Windows
    // itself, or a test standing in for it.
    struct SystemSeams {
        std::function<HRESULT(IMMDeviceEnumerator** enumerator)> createEnumerator;
        std::function<HANDLE()> createEvent;
    };
    static SystemSeams windowsSeams();

    // Initialises COM on the calling thread (multithreaded apartment). Never fails
    // outward: without COM or an enumerator every device operation fails quietly.
    explicit WASAPIAudioCapture(SystemSeams seams = windowsSeams());
    ~WASAPIAudioCapture() override;
    WASAPIAudioCapture(const WASAPIAudioCapture&) = delete;
    WASAPIAudioCapture& operator=(const WASAPIAudioCapture&) = delete;

    std::vector<AudioDeviceInfo> enumerateDevices() override;
    bool selectDeviceByName(const std::wstring& pattern) override;
    bool selectDevice(const std::wstring& deviceId) override;
    bool start() override;
    void stop() override;
    bool isCapturing() const override;
    bool getAudioData(std::vector<float>& samples) override;
    AudioDeviceInfo getCurrentDevice() const override;
    void setAudioCallback(AudioCallback callback) override;
    std::uint32_t getSampleRate() const override;
    std::uint16_t getChannels() const override;

    // Called through the notification sink, on a thread of the audio service's choosing.
    void onDeviceLost(const std::wstring& deviceId);

private:
    static AudioDeviceInfo readDeviceInfo(IMMDevice* endpoint);
    static void captureThreadProc(WASAPIAudioCapture* capture);
    void processAudioPackets();
    bool failStart(const char* step, HRESULT hr);
    void releaseStream();

    SystemSeams system;
    ComRef<IMMDeviceEnumerator> enumerator;
    ComRef<IMMDevice> device;
    ComRef<IAudioClient> audioClient;
    ComRef<IAudioCaptureClient> captureClient;
    ComRef<DeviceNotificationClient> notificationClient;
    DeviceSelection currentDevice;  // with the device-lost flag
    HANDLE captureEvent = nullptr;
    std::thread captureThread;
    std::atomic<bool> capturing{false};
    RecentSamples audioBuffer;
    AudioCallback audioCallback;
    std::mutex callbackMutex;
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint16_t sourceChannels = 0;
    std::uint16_t blockAlign = 0;
    SampleFormat sampleFormat = SampleFormat::Unsupported;
    bool comInitialized = false;
};

}  // namespace ravelt::audio
