/*
 * Connects the program to the OpenVR runtime as a background application over a shared
 * OpenVRClient, and turns runtime events into timestamped callbacks. initialize and shutdown hold
 * the client's session and its lock. pollEvents only tries the lock and gives up the pass while
 * the lock is held elsewhere. Each connection is tagged with the client's generation number; once
 * that number has moved on, the connection has been ended elsewhere in the process, so the object
 * drops its pointer and reports Shutdown without calling the runtime. The error text and the
 * callback are each guarded by their own mutex.
 */
#include "steamvr/OpenVRInput.h"

#include "common/Log.h"
#include "steamvr/VREventHandling.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace ravelt::steamvr {
namespace {

using common::LogLevel;
using common::logMessage;

class OpenVRInput final : public IVRInput {
public:
    OpenVRInput(OpenVRClient& openVRClient, common::IClock& eventClock)
        : client(openVRClient), clock(eventClock) {
        logMessage(LogLevel::Debug, "Created OpenVR input handler");
    }

    ~OpenVRInput() override { shutdown(); }

    OpenVRInput(const OpenVRInput&) = delete;
    OpenVRInput& operator=(const OpenVRInput&) = delete;

    bool initialize() override {
        const OpenVRClient::SessionLock session = client.holdSession();
        const OpenVRClient::Lock held = client.lock();
        // When a connection is already open and still current, this returns true at once. A lost
        // connection is forgotten first and then replaced by a fresh init.
        if (initialized.load(std::memory_order_acquire)) {
            if (!connectionLost(held)) {
                return true;
            }
            forgetLostConnection();
        }
        logMessage(LogLevel::Info, "Initializing OpenVR input");
        if (!client.isRuntimeInstalled(held)) {
            fail(LogLevel::Error, "OpenVR runtime is not installed");
            return false;
        }
        // A missing headset only records and logs a warning; init still goes ahead.
        if (!client.isHmdPresent(held)) {
            fail(LogLevel::Warn, "No HMD detected");
        }
        vr::EVRInitError error = vr::VRInitError_None;
        // Background mode connects without acting as the scene application.
        vr::IVRSystem* runtimeSystem = client.init(held, &error, vr::VRApplication_Background);
        if (error != vr::VRInitError_None) {
            fail(LogLevel::Error, "Failed to initialize OpenVR: " + client.initErrorDescription(held, error));
            system = nullptr;
            return false;
        }
        system = runtimeSystem;
        // The generation is read after this init, so connectionLost compares later numbers against
        // the connection this call opened.
        generation = client.connectionGeneration(held);
        // The release store pairs with the acquire loads, so a thread that sees true also sees the
        // system pointer and generation set before it.
        initialized.store(true, std::memory_order_release);
        logMessage(LogLevel::Info, "OpenVR initialized successfully");
        // Emitted while the client lock is still held, so the callback runs under that lock.
        emitEvent(VREventType::Initialized);
        return true;
    }

    void shutdown() override {
        const OpenVRClient::SessionLock session = client.holdSession();
        const OpenVRClient::Lock held = client.lock();
        if (!initialized.load(std::memory_order_acquire)) {
            return;
        }
        // A lost connection is not shut down, because the client's current connection belongs to
        // whoever ended this one.
        if (connectionLost(held)) {
            forgetLostConnection();
            return;
        }
        logMessage(LogLevel::Info, "Shutting down OpenVR input");
        system = nullptr;
        client.shutdown(held);
        initialized.store(false, std::memory_order_release);
        emitEvent(VREventType::Shutdown);
    }

    bool isInitialized() const override { return initialized.load(std::memory_order_acquire); }

    bool isAvailable() const override {
        const OpenVRClient::Lock held = client.lock();
        return client.isRuntimeInstalled(held) && client.isHmdPresent(held);
    }

    void pollEvents() override {
        // Returns without blocking when another thread holds the client lock, so polling never
        // waits for an init or shutdown to finish.
        const OpenVRClient::Lock held = client.tryLock();
        if (!held.owns_lock() || !initialized.load(std::memory_order_acquire)) {
            return;
        }
        if (connectionLost(held)) {
            forgetLostConnection();
            return;
        }
        if (system == nullptr) {
            return;
        }
        vr::VREvent_t event{};
        // Each event reaches handleVREvent only through its type. The adapters are rebuilt per
        // event and hold only the pointer and this object.
        while (system->PollNextEvent(&event, sizeof(event))) {
            VRSystemAdapter systemSeam(system);
            EventSinkAdapter sink(*this);
            handleVREvent(systemSeam, sink, event.eventType);
        }
    }

    void setEventCallback(VREventCallback newCallback) override {
        std::lock_guard guard(callbackMutex);
        callback = std::move(newCallback);
    }

    std::string getName() const override { return "OpenVR (SteamVR)"; }

    std::string getLastError() const override {
        std::lock_guard guard(lastErrorMutex);
        return lastError;
    }

private:
    class VRSystemAdapter final : public IVRSystemSeam {
    public:
        explicit VRSystemAdapter(vr::IVRSystem* runtimeSystem) : system(runtimeSystem) {}
        void acknowledgeQuitExiting() override {
            if (system != nullptr) {
                system->AcknowledgeQuit_Exiting();
            }
        }

    private:
        vr::IVRSystem* system;
    };

    class EventSinkAdapter final : public IEventSink {
    public:
        explicit EventSinkAdapter(OpenVRInput& owner) : input(owner) {}
        void onEvent(VREventType type) override { input.emitEvent(type); }

    private:
        OpenVRInput& input;
    };

    // The error is stored under its own mutex and logged after releasing it, so logging never
    // holds that mutex.
    void fail(LogLevel level, const std::string& text) {
        {
            std::lock_guard guard(lastErrorMutex);
            lastError = text;
        }
        logMessage(level, text);
    }

    // Any later init or shutdown in the process (the manifest registration's,
    // for one) ends the runtime connection this object opened.
    bool connectionLost(const OpenVRClient::Lock& held) const {
        return client.connectionGeneration(held) != generation;
    }

    // The runtime has already dropped the connection: its interface pointer is
    // dead, and a shutdown now would end the newer connection of another user.
    void forgetLostConnection() {
        logMessage(LogLevel::Info, "OpenVR connection was ended by another init or shutdown in this process");
        system = nullptr;
        initialized.store(false, std::memory_order_release);
        emitEvent(VREventType::Shutdown);
    }

    void emitEvent(VREventType type) {
        std::lock_guard guard(callbackMutex);
        if (!callback) {
            return;
        }
        // Truncates to whole milliseconds, so a steady time of 1,234,567 microseconds gives a
        // timestamp of 1234.
        const auto sinceEpoch = clock.now().time_since_epoch();
        callback(VREvent{type, std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count()});
    }

    OpenVRClient& client;
    common::IClock& clock;
    // Atomic so that isInitialized and the first check in pollEvents can read it without taking
    // the client lock.
    std::atomic<bool> initialized{false};
    // Guarded by the client lock, like `generation`.
    vr::IVRSystem* system = nullptr;
    std::uint64_t generation = 0;
    std::string lastError;
    mutable std::mutex lastErrorMutex;
    // Invoked while callbackMutex is held, so a callback that calls setEventCallback on this
    // object would wait on itself.
    VREventCallback callback;
    std::mutex callbackMutex;
};

}  // namespace

std::unique_ptr<IVRInput> createVRInput(OpenVRClient& client, common::IClock& clock) {
    return std::make_unique<OpenVRInput>(client, clock);
}

}  // namespace ravelt::steamvr
