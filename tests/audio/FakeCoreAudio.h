/*
 * Lets a test build a whole Core Audio stack in memory: FakeAudioSystem owns a FakeEnumerator
 * whose FakeEndpoints come from EndpointScripts, and seams() hands that enumerator to
 * WASAPIAudioCapture in place of the Windows one. Each endpoint activates FakeAudioClients that
 * share one StreamState, which records the Initialize arguments, the event handle, the start and
 * stop counts and how many clients are still alive. The same StreamState hands out a single
 * FakeCaptureClient whose packet queue the test fills. Every HRESULT field in the scripts picks
 * what the matching call returns, so one call can fail while the rest succeed.
 */
#pragma once
// Stand-ins for the Core Audio COM objects, so that the capture's device
// handling and stream can be driven through failures Wine never produces.
// Each endpoint follows a script the test may change between calls.

#include "audio/ComRef.h"
#include "audio/WASAPIAudioCapture.h"
#include "tests/support/EventWait.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <propidl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ravelt::audio::fakes {

// IUnknown for one interface: reference counted, deleted when the count reaches 0.
template <typename Interface>
class FakeUnknown : public Interface {
public:
    // Answers only for IUnknown and the one Interface, both with the same pointer and an added
    // reference; anything else gets nullptr and E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(Interface))) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count is atomic because the capture's threads and the test may add and drop references
    // at the same time.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs;
        // The destructor is virtual, so deleting here also runs the derived destructors, such as
        // FakeAudioClient's liveClients decrement.
        if (left == 0) delete this;
        return left;
    }
    // Lets a test check how many references are still held.
    ULONG references() const { return refs; }

protected:
    // Protected, so these objects cannot live on the stack or be deleted from outside; they end
    // only through Release.
    virtual ~FakeUnknown() = default;

private:
    // Starts at 1: whoever calls new owns the first reference and passes it on to a ComRef or an
    // out parameter.
    std::atomic<ULONG> refs{1};
};

template <typename T>
ComRef<T> shared(T* object) {
    object->AddRef();
    return ComRef<T>(object);
}

// Builds the mix format as raw bytes, which GetMixFormat later copies. For example, 2 channels of
// 32 bits at 48000 give nBlockAlign 8 and nAvgBytesPerSec 384000.
inline std::vector<std::uint8_t> plainMix(WORD tag, WORD channels, WORD bits, DWORD rate = 48000) {
    WAVEFORMATEX format{};
    format.wFormatTag = tag;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    std::vector<std::uint8_t> bytes(sizeof format);
    std::memcpy(bytes.data(), &format, sizeof format);
    return bytes;
}

inline std::vector<std::uint8_t> extensibleMix(const GUID& subFormat, WORD channels, WORD container, WORD valid,
                                               DWORD rate = 48000) {
    WAVEFORMATEXTENSIBLE format{};
    // The head takes the container size as wBitsPerSample, and cbSize then counts the bytes of the
    // extension that follows it.
    std::vector<std::uint8_t> head = plainMix(WAVE_FORMAT_EXTENSIBLE, channels, container, rate);
    std::memcpy(&format.Format, head.data(), head.size());
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    // The valid bits may be fewer than the container's, for example 24 valid bits in a 32-bit
    // container.
    format.Samples.wValidBitsPerSample = valid;
    format.SubFormat = subFormat;
    std::vector<std::uint8_t> bytes(sizeof format);
    std::memcpy(bytes.data(), &format, sizeof format);
    return bytes;
}

// What Wine offers for a stereo PulseAudio source.
inline std::vector<std::uint8_t> floatMix(WORD channels = 2, DWORD rate = 48000) {
    // A 32-bit container in which all 32 bits are valid.
    return extensibleMix(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, channels, 32, 32, rate);
}

// One scripted GetBuffer answer; a failing getBufferResult makes GetBuffer use up this packet and
// return that error instead of the data.
struct Packet {
    std::vector<std::uint8_t> bytes;
    UINT32 frames = 0;
    DWORD flags = 0;
    HRESULT getBufferResult = S_OK;
};

class FakeCaptureClient final : public FakeUnknown<IAudioCaptureClient> {
public:
    // Locked, because the capture thread may be draining the queue while the test pushes.
    void push(Packet packet) {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(packet));
    }
    int releasedPackets() const {
        std::lock_guard lock(mutex);
        return released;
    }
    // Until the capture has handed back this many packets, at most the generous event wait.
    bool waitForReleased(int count) {
        std::unique_lock lock(mutex);
        return releasedChanged.wait_for(lock, tests::kEventWait, [&] { return released >= count; });
    }

    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* devicePosition,
                                        UINT64* counterPosition) override {
        std::lock_guard lock(mutex);
        // AUDCLNT_S_BUFFER_EMPTY is a success code; the out parameters are left untouched.
        if (queue.empty()) return AUDCLNT_S_BUFFER_EMPTY;
        // Set only when a packet is queued and either position pointer is non-null; the positions
        // themselves are never written.
        if (devicePosition || counterPosition) positionsAsked = true;
        Packet packet = std::move(queue.front());
        queue.pop_front();
        // The failed packet is already dequeued, so the next call moves on to the following
        // packet.
        if (FAILED(packet.getBufferResult)) return packet.getBufferResult;
        // Kept until ReleaseBuffer because *data points into these bytes.
        current = std::move(packet);
        *data = current.bytes.data();
        *frames = current.frames;
        *flags = current.flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames) override {
        std::lock_guard lock(mutex);
        // A release counts only when its frame count equals that of the packet last handed out;
        // the packet is dropped either way.
        if (frames == current.frames) ++released;
        current = {};
        // Wakes waitForReleased to recheck its count.
        releasedChanged.notify_all();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
        std::lock_guard lock(mutex);
        *frames = queue.empty() ? 0 : queue.front().frames;
        return S_OK;
    }

    bool positionsAsked = false;

private:
    mutable std::mutex mutex;
    std::condition_variable releasedChanged;
    std::deque<Packet> queue;
    // The packet between GetBuffer and its ReleaseBuffer.
    Packet current;
    int released = 0;
};

// How an endpoint's audio clients answer, and what they were asked.
struct StreamScript {
    // By default, stereo float at 48000, and every call succeeds.
    std::vector<std::uint8_t> mixFormat = floatMix();
    HRESULT activateResult = S_OK;
    HRESULT mixFormatResult = S_OK;
    HRESULT initializeResult = S_OK;
    HRESULT setEventHandleResult = S_OK;
    HRESULT getServiceResult = S_OK;
    HRESULT startResult = S_OK;
};

// Copy of the last Initialize call; withSession records only whether a session GUID was passed,
// not its value.
struct InitializeCall {
    AUDCLNT_SHAREMODE mode;
    DWORD flags;
    REFERENCE_TIME bufferDuration;
    REFERENCE_TIME periodicity;
    std::vector<std::uint8_t> format;
    bool withSession;
};

// Shared by an endpoint and all of its audio clients, so the test can still read it after the
// capture has released them.
struct StreamState {
    StreamScript script;
    int activations = 0;
    // Raised by each FakeAudioClient constructor and lowered by its destructor, so 0 means every
    // client was released.
    int liveClients = 0;
    // Empty until the first Initialize; each later call overwrites it.
    std::optional<InitializeCall> initialized;
    HANDLE eventHandle = nullptr;
    int starts = 0;
    int stops = 0;
    // One capture client for the whole endpoint, so packets pushed before activation reach
    // whichever audio client asks for the service.
    ComRef<FakeCaptureClient> captureClient{new FakeCaptureClient};
};

class FakeAudioClient final : public FakeUnknown<IAudioClient> {
public:
    explicit FakeAudioClient(std::shared_ptr<StreamState> streamState) : state(std::move(streamState)) {
        ++state->liveClients;
    }

    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME duration,
                                         REFERENCE_TIME periodicity, const WAVEFORMATEX* format,
                                         LPCGUID session) override {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(format);
        // The format is copied for sizeof(WAVEFORMATEX) plus cbSize bytes, so the whole extensible
        // format is kept; it is recorded even when initializeResult is a failure.
        state->initialized = InitializeCall{mode,        flags, duration, periodicity,
                                            {bytes, bytes + sizeof(WAVEFORMATEX) + format->cbSize},
                                            session != nullptr};
        return state->script.initializeResult;
    }
    // Calls that the capture is not expected to make answer E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX*, WAVEFORMATEX**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override {
        if (FAILED(state->script.mixFormatResult)) return state->script.mixFormatResult;
        const std::vector<std::uint8_t>& bytes = state->script.mixFormat;
        // The caller owns this CoTaskMemAlloc block and frees it with CoTaskMemFree, as with the
        // real GetMixFormat.
        void* memory = CoTaskMemAlloc(bytes.size());
        std::memcpy(memory, bytes.data(), bytes.size());
        *format = static_cast<WAVEFORMATEX*>(memory);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Start() override {
        // Counted even when startResult is a failure.
        ++state->starts;
        return state->script.startResult;
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        ++state->stops;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE handle) override {
        // Recorded before the scripted result, so a failing SetEventHandle still leaves the handle
        // visible to the test.
        state->eventHandle = handle;
        return state->script.setEventHandleResult;
    }
    HRESULT STDMETHODCALLTYPE GetService(REFIID iid, void** service) override {
        *service = nullptr;
        // A scripted failure wins over the iid check; only IAudioCaptureClient is served, and
        // QueryInterface adds the caller's reference to the shared capture client.
        if (FAILED(state->script.getServiceResult)) return state->script.getServiceResult;
        if (!IsEqualIID(iid, __uuidof(IAudioCaptureClient))) return E_NOINTERFACE;
        return state->captureClient->QueryInterface(iid, service);
    }

private:
    // Private, reachable only through the virtual destructor that Release calls.
    ~FakeAudioClient() override { --state->liveClients; }
    std::shared_ptr<StreamState> state;
};

class FakePropertyStore final : public FakeUnknown<IPropertyStore> {
public:
    FakePropertyStore(std::optional<std::wstring> friendlyName, bool asString)
        : name(std::move(friendlyName)), nameIsString(asString) {}

    HRESULT STDMETHODCALLTYPE GetCount(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
        static const GUID friendlyNameSet = {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}};
        // Initialized first, so an unmatched key or a nameless endpoint returns S_OK with an empty
        // value.
        PropVariantInit(value);
        // Only the key with fmtid friendlyNameSet and pid 14 yields a name.
        if (!name || !IsEqualGUID(key.fmtid, friendlyNameSet) || key.pid != 14) return S_OK;
        // With nameIsString false, the property comes back as a VT_UI4 number instead of a string.
        if (!nameIsString) {
            value->vt = VT_UI4;
            value->ulVal = 7;
            return S_OK;
        }
        // Includes the terminator; CoTaskMemAlloc memory lets the caller free the value with
        // PropVariantClear.
        const std::size_t bytes = (name->size() + 1) * sizeof(wchar_t);
        value->pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        std::memcpy(value->pwszVal, name->c_str(), bytes);
        value->vt = VT_LPWSTR;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }

private:
    std::optional<std::wstring> name;
    bool nameIsString;
};

struct EndpointScript {
    std::wstring id;
    std::optional<std::wstring> name;  // none: the endpoint has no name property
    bool nameIsString = true;
    HRESULT getIdResult = S_OK;
    HRESULT openPropertyStoreResult = S_OK;
    // Checked only after the id has matched, so another endpoint's lookup is unaffected.
    HRESULT getDeviceResult = S_OK;  // when the enumerator is asked for this id
};

class FakeEndpoint final : public FakeUnknown<IMMDevice> {
public:
    // Each endpoint gets its own StreamState, seeded with a copy of the stream script.
    FakeEndpoint(EndpointScript endpointScript, StreamScript streamScript)
        : script(std::move(endpointScript)), stream(std::make_shared<StreamState>()) {
        stream->script = std::move(streamScript);
    }

    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, PROPVARIANT* parameters, void** object) override {
        *object = nullptr;
        // Counted before any check, so rejected activations count too.
        ++stream->activations;
        // Anything but IAudioClient with CLSCTX_ALL and no activation parameters gets
        // E_INVALIDARG.
        if (!IsEqualIID(iid, __uuidof(IAudioClient)) || context != CLSCTX_ALL || parameters) return E_INVALIDARG;
        if (FAILED(stream->script.activateResult)) return stream->script.activateResult;
        *object = static_cast<IAudioClient*>(new FakeAudioClient(stream));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, IPropertyStore** store) override {
        *store = nullptr;
        if (FAILED(script.openPropertyStoreResult)) return script.openPropertyStoreResult;
        // Checked after the scripted result, so a scripted failure wins over a wrong access mode.
        if (access != STGM_READ) return E_ACCESSDENIED;
        *store = new FakePropertyStore(script.name, script.nameIsString);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override {
        *id = nullptr;
        if (FAILED(script.getIdResult)) return script.getIdResult;
        // The id is copied with its terminator into CoTaskMemAlloc memory that the caller frees.
        const std::size_t bytes = (script.id.size() + 1) * sizeof(wchar_t);
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        std::memcpy(*id, script.id.c_str(), bytes);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override {
        *state = DEVICE_STATE_ACTIVE;
        return S_OK;
    }

    EndpointScript script;
    std::shared_ptr<StreamState> stream;
};

class FakeCollection final : public FakeUnknown<IMMDeviceCollection> {
public:
    // Takes its own reference on each listed endpoint, keeping them alive for as long as the
    // collection lives.
    FakeCollection(std::vector<FakeEndpoint*> listed, std::set<UINT> failing) : failingItems(std::move(failing)) {
        for (FakeEndpoint* endpoint : listed) endpoints.push_back(shared(endpoint));
    }
    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
        *count = static_cast<UINT>(endpoints.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** endpoint) override {
        *endpoint = nullptr;
        // An out-of-range index or one listed as failing gets E_INVALIDARG and nullptr.
        if (index >= endpoints.size() || failingItems.count(index)) return E_INVALIDARG;
        endpoints[index]->AddRef();
        *endpoint = endpoints[index].get();
        return S_OK;
    }

private:
    std::vector<ComRef<FakeEndpoint>> endpoints;
    std::set<UINT> failingItems;
};

class FakeEnumerator final : public FakeUnknown<IMMDeviceEnumerator> {
public:
    // enumResult is checked first; only eCapture with exactly DEVICE_STATE_ACTIVE is accepted.
    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD states, IMMDeviceCollection** out) override {
        *out = nullptr;
        if (FAILED(enumResult)) return enumResult;
        if (flow != eCapture || states != DEVICE_STATE_ACTIVE) return E_INVALIDARG;
        std::vector<FakeEndpoint*> listed;
        for (auto& endpoint : endpoints) listed.push_back(endpoint.get());
        *out = new FakeCollection(listed, failingItems);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** out) override {
        *out = nullptr;
        // Only the console capture role is served; an empty defaultId or an id that matches no
        // endpoint gives ERROR_NOT_FOUND.
        if (flow != eCapture || role != eConsole) return E_INVALIDARG;
        for (auto& endpoint : endpoints) {
            if (defaultId && endpoint->script.id == *defaultId) {
                endpoint->AddRef();
                *out = endpoint.get();
                return S_OK;
            }
        }
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, IMMDevice** out) override {
        *out = nullptr;
        for (auto& endpoint : endpoints) {
            // The first endpoint whose id matches decides the result, including its scripted
            // getDeviceResult.
            if (endpoint->script.id != id) continue;
            if (FAILED(endpoint->script.getDeviceResult)) return endpoint->script.getDeviceResult;
            endpoint->AddRef();
            *out = endpoint.get();
            return S_OK;
        }
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        // The enumerator holds its own reference on the registered client until it is
        // unregistered.
        client->AddRef();
        registered = client;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        // Records any client passed in, but drops the reference only for the one currently
        // registered.
        unregistered = client;
        if (client == registered) {
            registered = nullptr;
            client->Release();
        }
        return S_OK;
    }

    std::vector<ComRef<FakeEndpoint>> endpoints;
    std::optional<std::wstring> defaultId;
    std::set<UINT> failingItems;
    HRESULT enumResult = S_OK;
    // Raw pointers; only registered carries a reference, the one taken when the client was
    // registered.
    IMMNotificationClient* registered = nullptr;
    IMMNotificationClient* unregistered = nullptr;
};

// The fake audio system a test builds a capture on.
class FakeAudioSystem {
public:
    explicit FakeAudioSystem(std::vector<EndpointScript> scripts, StreamScript stream = {}) {
        // Each endpoint gets its own copy of the stream script.
        for (auto& script : scripts) enumerator->endpoints.emplace_back(new FakeEndpoint(std::move(script), stream));
    }

    WASAPIAudioCapture::SystemSeams seams() {
        // Starts from windowsSeams and replaces only createEnumerator, so every other seam keeps
        // its Windows behavior.
        WASAPIAudioCapture::SystemSeams seams = WASAPIAudioCapture::windowsSeams();
        seams.createEnumerator = [fake = enumerator.get()](IMMDeviceEnumerator** out) {
            // Gives the capture a reference of its own while the system keeps its own.
            fake->AddRef();
            *out = fake;
            return S_OK;
        };
        return seams;
    }

    // at() throws std::out_of_range for a bad index.
    FakeEndpoint& endpoint(std::size_t index) { return *enumerator->endpoints.at(index).get(); }
    StreamState& stream(std::size_t index) { return *endpoint(index).stream; }

    ComRef<FakeEnumerator> enumerator{new FakeEnumerator};
};

}  // namespace ravelt::audio::fakes
