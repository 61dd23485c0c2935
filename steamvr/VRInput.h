#pragma once
// The desktop program's connection to the SteamVR runtime as a background
// application: whether it is up, the runtime's event queue, and its quit request.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ravelt::steamvr {

enum class VREventType : std::int32_t { Initialized = 5, Shutdown = 6, Quit = 7 };

struct VREvent {
    VREventType type = VREventType::Initialized;
    // Steady-clock time since its epoch, whole milliseconds.
    std::int64_t timestampMs = 0;
};

using VREventCallback = std::function<void(const VREvent&)>;

class IVRInput {
public:
    virtual ~IVRInput() = default;
    // True when initialised afterwards (also when it already was).
    virtual bool initialize() = 0;
    virtual void shutdown() = 0;
    virtual bool isInitialized() const = 0;
    // Runtime installed and a headset present.
    virtual bool isAvailable() const = 0;
    // Handles every queued runtime event; skips the pass while another thread
    // initialises or shuts the OpenVR client down, so the caller never blocks.
    virtual void pollEvents() = 0;
    // The callback runs on the emitting thread under a lock: it must not call
    // setEventCallback, initialize or shutdown of the same object.
    virtual void setEventCallback(VREventCallback callback) = 0;
    virtual std::string getName() const = 0;
    virtual std::string getLastError() const = 0;
};

#ifdef _WIN32
// Over the openvr_api.dll beside the program's executable.
std::unique_ptr<IVRInput> createVRInput();
#endif

}  // namespace ravelt::steamvr
