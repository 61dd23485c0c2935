#pragma once
// The desktop program's links to SteamVR as tests script them: the driver
// client, the OpenVR input, the manifest registrar and the manifest thread's
// own OpenVR initialisation. Each counts its calls.

#include "apps/UtilityVRSession.h"
#include "steamvr/DriverClient.h"
#include "steamvr/ManifestRegistrar.h"
#include "steamvr/VRInput.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ravelt::tests {

class FakeDriverClient final : public steamvr::IDriverClient {
public:
    // Read by isConnected, checkStatus and getPort; connect overwrites it and disconnect clears
    // it.
    std::atomic<bool> connected{false};
    // What connect() makes of `connected`.
    std::atomic<bool> connectSucceeds{true};
    // The value tap returns; taps counts every call, whatever it returns.
    std::atomic<bool> tapSucceeds{true};
    std::atomic<int> connects{0};
    std::atomic<int> taps{0};
    std::atomic<int> disconnects{0};
    // Runs inside connect(), e.g. to hold an attempt open.
    std::function<void()> duringConnect;

    // Counts first, then runs the hook, then applies the outcome. A hook therefore sees connects
    // already raised while connected still holds its old value, and a hook that blocks keeps the
    // attempt open.
    bool connect() override {
        ++connects;
        if (duringConnect) {
            duringConnect();
        }
        // connectSucceeds is read after the hook, so the hook can change the outcome of this very
        // attempt.
        connected = connectSucceeds.load();
        return connected;
    }
    void disconnect() override {
        ++disconnects;
        connected = false;
    }
    bool isConnected() const override { return connected; }
    bool tap() override {
        ++taps;
        return tapSucceeds;
    }
    bool checkStatus() override { return connected; }
    // Zero while disconnected, otherwise a fixed port.
    int getPort() const override { return connected ? 27015 : 0; }
    // Always the same message, whatever the last call did.
    std::string getLastError() const override { return "Tap request failed: Connection timed out"; }
};

class FakeVRInput final : public steamvr::IVRInput {
public:
    std::atomic<bool> initialized{false};
    // False by default, so initialize fails unless the test opts in; isAvailable reports this flag
    // and not whether initialize has run.
    std::atomic<bool> initializeSucceeds{false};
    std::atomic<int> initializes{0};
    std::atomic<int> shutdowns{0};
    std::atomic<int> polls{0};
    std::function<void()> duringInitialize;

    // Same order as connect: count, hook, then state.
    bool initialize() override {
        ++initializes;
        if (duringInitialize) {
            duringInitialize();
        }
        initialized = initializeSucceeds.load();
        return initialized;
    }
    void shutdown() override {
        ++shutdowns;
        initialized = false;
    }
    bool isInitialized() const override { return initialized; }
    bool isAvailable() const override { return initializeSucceeds; }
    void pollEvents() override { ++polls; }
    // Takes the mutex that emit holds while it calls, so swapping the callback waits for a
    // delivery that is in flight.
    void setEventCallback(steamvr::VREventCallback newCallback) override {
        std::lock_guard guard(mutex);
        callback = std::move(newCallback);
    }
    std::string getName() const override { return "fake OpenVR"; }
    std::string getLastError() const override { return ""; }

    // Delivers on the caller's thread with a data value of 0, and does nothing while no callback
    // is installed.
    void emit(steamvr::VREventType type) {
        std::lock_guard guard(mutex);
        if (callback) {
            callback(steamvr::VREvent{type, 0});
        }
    }

private:
    std::mutex mutex;
    steamvr::VREventCallback callback;
};

class FakeManifestRegistrar final : public steamvr::IManifestRegistrar {
public:
    // Results of ensureRegistered, in order; the last one repeats.
    explicit FakeManifestRegistrar(std::vector<steamvr::ManifestResult> results = {steamvr::ManifestResult::Ok})
        : script(std::move(results)) {}

    std::atomic<int> ensures{0};
    std::function<void()> duringEnsure;

    steamvr::ManifestResult registerManifest() override { return steamvr::ManifestResult::Ok; }
    steamvr::ManifestResult unregisterManifest() override { return steamvr::ManifestResult::Ok; }
    steamvr::ManifestResult ensureRegistered() override {
        // The post-increment gives a zero-based call index. With a two-entry script, the first
        // call gets entry 0 and every later call gets entry 1, because the index is clamped to the
        // last entry.
        const int call = ensures++;
        if (duringEnsure) {
            duringEnsure();
        }
        return script[std::min<std::size_t>(static_cast<std::size_t>(call), script.size() - 1)];
    }
    std::string getLastError() const override { return ""; }

private:
    std::vector<steamvr::ManifestResult> script;
};

class FakeUtilityVRSession final : public apps::IUtilityVRSession {
public:
    // Errors of init, in order; the last one repeats.
    std::vector<vr::EVRInitError> errors{vr::VRInitError_None};
    std::atomic<int> inits{0};
    std::atomic<int> shutdowns{0};
    std::function<void()> duringInit;

    // The lock is built over this fake's own mutex.
    steamvr::OpenVRClient::SessionLock holdSession() override { return steamvr::OpenVRClient::SessionLock(session); }
    vr::EVRInitError init() override {
        const int call = inits++;
        if (duringInit) {
            duringInit();
        }
        // Indexed the same way as ensureRegistered: call n gets errors[n], or the last entry once
        // n runs past the end.
        return errors[std::min<std::size_t>(static_cast<std::size_t>(call), errors.size() - 1)];
    }
    void shutdown() override { ++shutdowns; }
    // The text is built from the error's numeric value.
    std::string describe(vr::EVRInitError error) override { return "runtime error " + std::to_string(error); }

private:
    std::mutex session;
};

}  // namespace ravelt::tests
