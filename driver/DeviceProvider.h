#pragma once
// The driver's one device provider. It adds no device of its own: it patches
// SteamVR's bindings, serves the loopback HTTP interface, and on every server
// frame turns queued taps into presses of /input/system/click on the headset.

#include "common/Clock.h"
#include "common/DriverProtocol.h"
#include "common/Version.h"
#include "driver/TapQueue.h"
#include "driver/http/HttpServer.h"
#include "driver/openvr/DriverInterfaces.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace ravelt::driver {

enum class ClickComponentState : std::int32_t { NotCreated = 0, Created = 1, Invalid = 2 };

inline constexpr const char* kDriverVersion = common::kVersion;
inline constexpr const char* kClickInputPath = "/input/system/click";
inline constexpr std::int64_t kReleaseDelayNs = 150'000'000;
inline constexpr std::int64_t kMaxHoldNs = 5'000'000'000;

// SteamVR's server thread calls every operation, one at a time. No exception
// leaves an operation: a failed Init returns VRInitError_Driver_Failed.
class DeviceProvider final : public vr::IServerTrackedDeviceProvider {
public:
    // The clock gives the steady time of taps and releases; the first port is
    // where the HTTP server's scan begins.
    explicit DeviceProvider(common::IClock& clock = common::steadyClock(),
                            std::int32_t firstPort = protocol::kFirstPort);
    ~DeviceProvider();
    DeviceProvider(const DeviceProvider&) = delete;
    DeviceProvider& operator=(const DeviceProvider&) = delete;

    vr::EVRInitError Init(vr::IVRDriverContext* driverContext) override;
    void Cleanup() override;
    const char* const* GetInterfaceVersions() override;
    void RunFrame() override;
    bool ShouldBlockStandbyMode() override;
    void EnterStandby() override;
    void LeaveStandby() override;

    // For tests and the simulated server: null outside a successful Init.
    const HttpServer* getHttpServer() const { return httpServer.get(); }
    const TapQueue* getTapQueue() const { return tapQueue.get(); }

private:
    vr::EVRInitError initialize(vr::IVRDriverContext* driverContext);
    // Cleanup's steps from the server's stop on; an unloading library
    // abandons the server instead of waiting for its threads.
    void tearDown(bool unloading);
    void resetClickFields();

    void frame();
    void handleEvents();
    void createClickComponent();
    void drainTaps();
    void press();
    void releaseClick();
    // Sets the component, with its line; false when the update failed and the
    // component now counts as lost.
    bool updateClick(bool value);
    void markComponentLost();
    std::int64_t nowNs() const;

    std::unique_ptr<TapQueue> tapQueue;
    std::unique_ptr<HttpServer> httpServer;
    std::atomic<bool> initialized{false};

    vr::VRInputComponentHandle_t clickHandle = vr::k_ulInvalidInputComponentHandle;
    ClickComponentState clickState = ClickComponentState::NotCreated;
    std::int64_t lastTapTime = 0;
    std::int64_t releaseAt = 0;
    bool releasePending = false;
    bool held = false;
    bool down = false;
    bool bannerLogged = false;
    bool awaitingContainerLogged = false;

    common::IClock& clock;
    std::int32_t firstPort;
};

}  // namespace ravelt::driver
