/*
 * Captures from one selected endpoint through Windows Core Audio in shared, event-driven mode. It
 * hands mono floats to a store of recent samples and to an optional callback. Selecting a device
 * reads its details into a DeviceSelection. start activates a client on the device's mix format
 * and launches a thread that waits on the client's event and drains every ready packet. A
 * notification or an invalidated-device error sets the lost flag, which ends that loop; start then
 * refuses the device until it is selected again. stop wakes and joins the thread before the client
 * is stopped and released.
 */
#include "audio/WASAPIAudioCapture.h"

#include "audio/MonoDownmix.h"
#include "audio/SevenBitText.h"
#include "audio/WaveFormatView.h"
#include "common/Log.h"

#include <avrt.h>
#include <propidl.h>

#include <atomic>
#include <memory>
#include <utility>

namespace ravelt::audio {
namespace {

using common::LogLevel;
using common::logConcat;
using common::logMessage;

// {a45c254e-df1c-4efd-8020-67d146a850e0}, 14: the endpoint's friendly name.
const PROPERTYKEY PKEY_Device_FriendlyName = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// This is the engine buffer requested from Initialize: one second of audio, however many frames
// that is at the mix rate.
constexpr REFERENCE_TIME kEngineBufferDuration = 10'000'000;  // 1 s in 100 ns units
constexpr DWORD kWakeTimeoutMs = 100;

// GetMixFormat returns memory from the COM task allocator, so MixFormat frees it with
// CoTaskMemFree on every path out of a function.
struct CoTaskMemDeleter {
    void operator()(void* memory) const { CoTaskMemFree(memory); }
};
using MixFormat = std::unique_ptr<WAVEFORMATEX, CoTaskMemDeleter>;

// Audio programs run their capture above the desktop's other work, as the
// multimedia class scheduler's "Audio" task: a capture thread that wakes late
// holds every packet back, and on a busy machine every wake is late. Each
// failure is logged once per process, not at every restart of the stream.
HANDLE raiseCaptureThreadPriority() {
    // These flags are static, so the once-only logging holds across every stream start in the
    // process. exchange tests and sets in one step.
    static std::atomic<bool> taskFailureLogged{false};
    static std::atomic<bool> priorityFailureLogged{false};
    DWORD taskIndex = 0;
    HANDLE task = AvSetMmThreadCharacteristicsW(L"Audio", &taskIndex);
    if (!task && !taskFailureLogged.exchange(true)) {
        logConcat(LogLevel::Warn, "Capture thread not in the Audio task: error ", GetLastError());
    }
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) &&
        !priorityFailureLogged.exchange(true)) {
        logConcat(LogLevel::Warn, "Capture thread priority not raised: error ", GetLastError());
    }
    // The handle is kept so AvRevertMmThreadCharacteristics can undo the task when the thread
    // ends; null means there is nothing to revert.
    return task;
}

// The endpoint's id, or an empty text when it cannot be read.
std::wstring endpointId(IMMDevice* endpoint) {
    LPWSTR text = nullptr;
    // A failed call or a null text gives an empty id. enumerateDevices and DeviceSelection both
    // treat an empty id as matching nothing.
    if (FAILED(endpoint->GetId(&text)) || !text) return {};
    std::wstring id(text);
    CoTaskMemFree(text);
    return id;
}

}  // namespace

WASAPIAudioCapture::SystemSeams WASAPIAudioCapture::windowsSeams() {
    // The event is auto-reset and starts unsignalled, so each wait consumes one signal, whether
    // from the engine or from stop.
    return {
        [](IMMDeviceEnumerator** out) {
            return CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                    reinterpret_cast<void**>(out));
        },
        [] { return CreateEventA(nullptr, FALSE, FALSE, nullptr); },
    };
}

WASAPIAudioCapture::WASAPIAudioCapture(SystemSeams seams) : system(std::move(seams)) {
    // S_FALSE (COM already initialised on this thread) still counts as success and sets
    // comInitialized, so the destructor's CoUninitialize balances it. On failure there is no
    // enumerator, and every device operation then returns empty or false.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
    comInitialized = true;
    const HRESULT hr = system.createEnumerator(enumerator.put());
    if (FAILED(hr)) {
        enumerator.reset();
        logConcat(LogLevel::Error, "Failed to create device enumerator: ", hr);
        return;
    }
    // The sink begins with its one reference held by notificationClient. Its callback captures
    // this, so it has to be unregistered before this object is destroyed.
    notificationClient = ComRef<DeviceNotificationClient>(
        new DeviceNotificationClient([this](const std::wstring& id) { onDeviceLost(id); }));
    enumerator->RegisterEndpointNotificationCallback(notificationClient.get());
}

WASAPIAudioCapture::~WASAPIAudioCapture() {
    // The thread is joined first. The sink is then unregistered while the enumerator still exists,
    // and only after that are the stream, device and enumerator released.
    stop();
    if (enumerator && notificationClient) {
        enumerator->UnregisterEndpointNotificationCallback(notificationClient.get());
        notificationClient.reset();
    }
    releaseStream();
    device.reset();
    enumerator.reset();
    if (comInitialized) CoUninitialize();
}

AudioDeviceInfo WASAPIAudioCapture::readDeviceInfo(IMMDevice* endpoint) {
    // Each field is read on its own. An id, name or mix format that cannot be read leaves that
    // field empty or 0, and the other fields are still filled.
    AudioDeviceInfo info;
    if (!endpoint) return info;
    info.id = endpointId(endpoint);

    ComRef<IPropertyStore> properties;
    if (SUCCEEDED(endpoint->OpenPropertyStore(STGM_READ, properties.put()))) {
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(properties->GetValue(PKEY_Device_FriendlyName, &value)) && value.vt == VT_LPWSTR &&
            value.pwszVal) {
            info.friendlyName = value.pwszVal;
        }
        PropVariantClear(&value);
    }

    ComRef<IAudioClient> client;
    // This client is activated only to read the mix format. It is never initialised and is
    // released at the end of the block.
    if (SUCCEEDED(endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.putVoid()))) {
        WAVEFORMATEX* raw = nullptr;
        if (SUCCEEDED(client->GetMixFormat(&raw)) && raw) {
            const MixFormat format(raw);
            info.sampleRate = format->nSamplesPerSec;
            info.channels = format->nChannels;
            info.bitsPerSample = format->wBitsPerSample;
        }
    }
    return info;
}

std::vector<AudioDeviceInfo> WASAPIAudioCapture::enumerateDevices() {
    std::vector<AudioDeviceInfo> devices;
    if (!enumerator) return devices;
    ComRef<IMMDeviceCollection> collection;
    if (FAILED(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, collection.put()))) return devices;
    UINT count = 0;
    // If GetCount fails, count stays 0 and the list is empty.
    collection->GetCount(&count);

    std::wstring defaultId;
    ComRef<IMMDevice> defaultEndpoint;
    if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, defaultEndpoint.put()))) {
        defaultId = endpointId(defaultEndpoint.get());
    }

    for (UINT index = 0; index < count; ++index) {
        ComRef<IMMDevice> endpoint;
        // An item that cannot be fetched is skipped, so the list can be shorter than count.
        if (FAILED(collection->Item(index, endpoint.put()))) continue;
        AudioDeviceInfo info = readDeviceInfo(endpoint.get());
        // Without a default id no device is the default, not even one whose id could not be read.
        info.isDefault = !defaultId.empty() && info.id == defaultId;
        devices.push_back(std::move(info));
    }
    return devices;
}

bool WASAPIAudioCapture::selectDeviceByName(const std::wstring& pattern) {
    for (const AudioDeviceInfo& info : enumerateDevices()) {
        // The first match in listing order wins. An empty pattern is found at position 0 of any
        // name, so it selects the first device.
        if (info.friendlyName.find(pattern) != std::wstring::npos) return selectDevice(info.id);
    }
    logMessage(LogLevel::Warn, "No device found matching pattern");
    return false;
}

bool WASAPIAudioCapture::selectDevice(const std::wstring& deviceId) {
    if (!enumerator) return false;
    // The stream is stopped even when the lookup below fails, so a failed selection leaves capture
    // stopped on the old device.
    stop();
    ComRef<IMMDevice> next;
    const HRESULT hr = enumerator->GetDevice(deviceId.c_str(), next.put());
    if (FAILED(hr)) {
        logConcat(LogLevel::Error, "Failed to get device: ", hr);
        return false;
    }
    AudioDeviceInfo info = readDeviceInfo(next.get());
    const std::string loggedName = sevenBitText(info.friendlyName);
    device = std::move(next);
    currentDevice.select(std::move(info));
    logConcat(LogLevel::Info, "Selected audio device: ", loggedName);
    return true;
}

AudioDeviceInfo WASAPIAudioCapture::getCurrentDevice() const { return currentDevice.current(); }

void WASAPIAudioCapture::onDeviceLost(const std::wstring& deviceId) { currentDevice.reportLost(deviceId); }

bool WASAPIAudioCapture::start() {
    if (capturing) return true;
    if (!device) {
        logMessage(LogLevel::Error, "No device selected");
        return false;
    }
    if (currentDevice.isLost()) {
        logMessage(LogLevel::Error, "Device has been disconnected");
        return false;
    }
    HRESULT hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, audioClient.putVoid());
    if (FAILED(hr)) return failStart("Failed to activate audio client: ", hr);

    WAVEFORMATEX* raw = nullptr;
    hr = audioClient->GetMixFormat(&raw);
    if (FAILED(hr) || !raw) return failStart("Failed to get mix format: ", hr);
    MixFormat mixFormat(raw);

    const WaveFormat format = describeWaveFormat(*mixFormat);
    sampleRate = format.samplesPerSec;
    sourceChannels = format.channels;
    // channels is 1 because every packet is downmixed. The device's own count is kept in
    // sourceChannels for the layout the thread reads.
    channels = 1;
    blockAlign = format.blockAlign;
    sampleFormat = classifySampleFormat(format);
    logConcat(LogLevel::Info, "Audio format: ", format.samplesPerSec, " Hz, ", format.channels, " channels, ",
              format.bitsPerSample, " bits");
    // The format is classified before Initialize, so a format that cannot be read never starts the
    // engine.
    if (sampleFormat == SampleFormat::Unsupported) {
        logMessage(LogLevel::Error, "Unsupported audio format");
        releaseStream();
        return false;
    }

    // Shared mode uses the engine's own mix format. The event flag makes the engine signal
    // captureEvent when a packet is ready.
    hr = audioClient->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kEngineBufferDuration,
                                 0, mixFormat.get(), nullptr);
    // Only the copied fields are used from here on, so the format block is freed before the
    // remaining steps.
    mixFormat.reset();
    if (FAILED(hr)) return failStart("Failed to initialize audio client: ", hr);

    captureEvent = system.createEvent();
    if (!captureEvent) {
        logMessage(LogLevel::Error, "Failed to create capture event");
        releaseStream();
        return false;
    }
    hr = audioClient->SetEventHandle(captureEvent);
    if (FAILED(hr)) return failStart("Failed to set event handle: ", hr);
    hr = audioClient->GetService(__uuidof(IAudioCaptureClient), captureClient.putVoid());
    if (FAILED(hr)) return failStart("Failed to get capture client: ", hr);
    hr = audioClient->Start();
    if (FAILED(hr)) return failStart("Failed to start audio client: ", hr);

    // Both flags are set before the thread starts, because its loop exits at once if capturing is
    // false or the device is lost.
    capturing = true;
    currentDevice.clearLost();
    captureThread = std::thread(captureThreadProc, this);
    logMessage(LogLevel::Info, "Audio capture started (output: mono float32)");
    return true;
}

// Lets each failing step log its HRESULT, release what was set up and return false in one
// statement.
bool WASAPIAudioCapture::failStart(const char* step, HRESULT hr) {
    logConcat(LogLevel::Error, step, hr);
    releaseStream();
    return false;
}

// A failed start leaves nothing behind: no open event, no half-set-up client.
void WASAPIAudioCapture::releaseStream() {
    // Each part is nulled, so a second call, for example from stop and then the destructor, closes
    // nothing twice.
    if (captureEvent) {
        CloseHandle(captureEvent);
        captureEvent = nullptr;
    }
    captureClient.reset();
    audioClient.reset();
}

void WASAPIAudioCapture::stop() {
    // After a lost device ends the thread, capturing is still true, so stop still joins the thread
    // and releases the stream.
    if (!capturing) return;
    capturing = false;
    // Setting the event wakes the thread at once instead of at its next timeout. The join comes
    // before Stop and the release, so the thread never touches a released client.
    if (captureEvent) SetEvent(captureEvent);
    if (captureThread.joinable()) captureThread.join();
    if (audioClient) audioClient->Stop();
    releaseStream();
    logMessage(LogLevel::Info, "Audio capture stopped");
}

// This turns false once the device is lost, even though capturing stays set until stop.
bool WASAPIAudioCapture::isCapturing() const { return capturing && !currentDevice.isLost(); }

bool WASAPIAudioCapture::getAudioData(std::vector<float>& samples) { return audioBuffer.take(samples); }

void WASAPIAudioCapture::setAudioCallback(AudioCallback callback) {
    // The thread holds the same mutex while it calls the callback, so a replacement waits until a
    // running call returns. A call made from inside the callback would lock a mutex its own thread
    // already holds.
    std::lock_guard lock(callbackMutex);
    audioCallback = std::move(callback);
}

std::uint32_t WASAPIAudioCapture::getSampleRate() const { return sampleRate; }

std::uint16_t WASAPIAudioCapture::getChannels() const { return channels; }

void WASAPIAudioCapture::captureThreadProc(WASAPIAudioCapture* capture) {
    // The thread joins COM on its own, and calls CoUninitialize only if that succeeded.
    const bool comReady = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    const HANDLE audioTask = raiseCaptureThreadPriority();
    while (capture->capturing && !capture->currentDevice.isLost()) {
        // The timeout only bounds how long a stop or a lost device takes to be noticed.
        if (WaitForSingleObject(capture->captureEvent, kWakeTimeoutMs) == WAIT_OBJECT_0 && capture->capturing &&
            !capture->currentDevice.isLost()) {
            capture->processAudioPackets();
        }
    }
    if (audioTask) AvRevertMmThreadCharacteristics(audioTask);
    if (comReady) CoUninitialize();
}

void WASAPIAudioCapture::processAudioPackets() {
    // A snapshot of the format fields that start set before this thread began.
    const SampleLayout layout{sampleFormat, sourceChannels, blockAlign};
    UINT32 frames = 0;
    // A failed size query counts as no packets; the next wake tries again.
    if (FAILED(captureClient->GetNextPacketSize(&frames))) return;
    // Every ready packet is drained before the thread waits again.
    while (frames != 0) {
        BYTE* data = nullptr;
        UINT32 frameCount = 0;
        DWORD flags = 0;
        const HRESULT hr = captureClient->GetBuffer(&data, &frameCount, &flags, nullptr, nullptr);
        if (FAILED(hr)) {
            // Only an invalidated device is marked lost, which ends the thread's loop. Any other
            // failure abandons this round and waits for the next wake.
            if (hr == AUDCLNT_E_DEVICE_INVALIDATED) {
                currentDevice.markLost();
                logMessage(LogLevel::Warn, "Audio device invalidated during capture");
            }
            return;
        }
        const std::vector<float> mono =
            downmixToMono(layout, data, frameCount, (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0);
        // The limit is the sample rate, so one second of mono is kept. At 48000 Hz, that is the
        // newest 48000 samples.
        audioBuffer.append(mono, sampleRate);
        {
            std::lock_guard lock(callbackMutex);
            if (audioCallback) audioCallback(mono.data(), mono.size());
        }
        // The buffer goes back only after mono was built from it and the callback returned. mono
        // holds its own copy, so nothing refers to data afterwards.
        captureClient->ReleaseBuffer(frameCount);
        if (FAILED(captureClient->GetNextPacketSize(&frames))) return;
    }
}

}  // namespace ravelt::audio
