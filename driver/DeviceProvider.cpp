#include "driver/DeviceProvider.h"

#include "driver/BindingsPatch.h"
#include "driver/DriverLog.h"
#include "driver/EntryGuard.h"
#include "driver/ModulePin.h"
#include "driver/openvr/DriverContext.h"

#include <vector>

namespace ravelt::driver {
namespace {

const char* const kInterfaceVersions[] = {vr::IServerTrackedDeviceProvider_Version, nullptr};

// What an unloading library leaves to the server's threads, which may still
// use it: kept, reachable, until the process ends.
struct AbandonedServer {
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<TapQueue> queue;
};

std::vector<AbandonedServer>& abandonedServers() {
    static auto* kept = new std::vector<AbandonedServer>();
    return *kept;
}

}  // namespace

DeviceProvider::DeviceProvider(common::IClock& providerClock, std::int32_t httpFirstPort)
    : clock(providerClock), firstPort(httpFirstPort) {}

DeviceProvider::~DeviceProvider() {
    runGuarded("unload", [this] {
        if (initialized.load()) {
            // A successful Init pinned the library, so this runs only as the
            // process ends, when the runtime behind the context may be gone:
            // the closing lines go to standard error.
            cleanupDriverContext();
            driverLog("Ravelt driver cleaning up...\n");
            tearDown(true);
        }
        httpServer.reset();
        tapQueue.reset();
    });
}

vr::EVRInitError DeviceProvider::Init(vr::IVRDriverContext* driverContext) {
    vr::EVRInitError result = vr::VRInitError_Driver_Failed;
    if (!runGuarded("Init", [&] { result = initialize(driverContext); })) {
        // A runtime that threw at us is not one to keep calling.
        cleanupDriverContext();
    }
    return result;
}

vr::EVRInitError DeviceProvider::initialize(vr::IVRDriverContext* driverContext) {
    const vr::EVRInitError contextError = initServerDriverContext(driverContext);
    if (contextError != vr::VRInitError_None) {
        return contextError;
    }
    driverLog("Ravelt driver initializing (sidecar mode)\n");
    patchAllBindings(driverBindingsLogCallback);

    httpServer.reset();
    tapQueue.reset();
    tapQueue = std::make_unique<TapQueue>(clock);
    httpServer = std::make_unique<HttpServer>(tapQueue.get(), firstPort, protocol::kLoopbackHost, clock);
    if (!httpServer->start()) {
        driverLog("Ravelt: failed to start HTTP server\n");
        return vr::VRInitError_Driver_Failed;
    }
    pinThisModule();
    driverLog("Ravelt: HTTP server listening on port %d\n", httpServer->getPort());
    initialized.store(true);
    return vr::VRInitError_None;
}

void DeviceProvider::Cleanup() {
    runGuarded("Cleanup", [this] {
        if (!initialized.load()) {
            return;
        }
        driverLog("Ravelt driver cleaning up...\n");
        tearDown(false);
    });
}

void DeviceProvider::tearDown(bool unloading) {
    if (unloading) {
        httpServer->abandon();
        abandonedServers().push_back({std::move(httpServer), std::move(tapQueue)});
    } else {
        // The stop returns once the listening thread and every worker have
        // ended, so no request can reach the queue destroyed after it.
        httpServer->stop();
        httpServer.reset();
        tapQueue.reset();
    }
    resetClickFields();
    initialized.store(false);
    cleanupDriverContext();
    driverLog("Ravelt driver cleanup complete\n");
}

void DeviceProvider::resetClickFields() {
    clickHandle = vr::k_ulInvalidInputComponentHandle;
    clickState = ClickComponentState::NotCreated;
    releasePending = false;
    held = false;
    down = false;
    bannerLogged = false;
    awaitingContainerLogged = false;
}

const char* const* DeviceProvider::GetInterfaceVersions() { return kInterfaceVersions; }

bool DeviceProvider::ShouldBlockStandbyMode() { return false; }

void DeviceProvider::EnterStandby() { driverLog("Ravelt driver entering standby\n"); }

void DeviceProvider::LeaveStandby() { driverLog("Ravelt driver leaving standby\n"); }

}  // namespace ravelt::driver
