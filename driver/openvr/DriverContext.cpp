/*
 * Keeps the runtime's driver context and the interface pointers taken from it in one static cache,
 * filled eagerly by initServerDriverContext and lazily by the getters. Init clears every slot
 * before fetching, so an interface from an earlier context is never handed out for a new one.
 * Cleanup drops the context and the slots without calling the runtime. The driver input interface
 * is not fetched at init; its slot fills on the first getDriverInput() call made while a context
 * is stored.
 */
#include "driver/openvr/DriverContext.h"

#include <atomic>

namespace ravelt::driver {
namespace {

// Constant-initialised and trivially destructible, so it is usable before any
// constructor of the library has run and after every destructor: lines are
// logged at load and unload. Atomic because the HTTP server's thread logs too.
struct InterfaceCache {
    std::atomic<vr::IVRDriverContext*> context{nullptr};
    std::atomic<void*> serverDriverHost{nullptr};
    std::atomic<void*> settings{nullptr};
    std::atomic<void*> properties{nullptr};
    std::atomic<void*> driverLog{nullptr};
    std::atomic<void*> driverManager{nullptr};
    std::atomic<void*> resources{nullptr};
    std::atomic<void*> driverInput{nullptr};
};

constinit InterfaceCache cache;

// The context slot is left alone; each caller sets or clears it itself.
void clearCachedInterfaces() {
    for (std::atomic<void*>* slot : {&cache.serverDriverHost, &cache.settings, &cache.properties, &cache.driverLog,
                                     &cache.driverManager, &cache.resources, &cache.driverInput}) {
        slot->store(nullptr);
    }
}

// Load and store are separate steps, so two threads missing at once both ask the runtime and the
// later store wins; a null result is stored as null, which the next call treats as a miss.
void* fetchInterface(std::atomic<void*>& slot, const char* version) {
    if (void* cached = slot.load()) {
        return cached;
    }
    vr::IVRDriverContext* context = cache.context.load();
    if (context == nullptr) {
        return nullptr;
    }
    // The error code is discarded; only a null pointer counts as failure.
    vr::EVRInitError ignored = vr::VRInitError_None;
    void* fetched = context->GetGenericInterface(version, &ignored);
    slot.store(fetched);
    return fetched;
}

}  // namespace

vr::EVRInitError initServerDriverContext(vr::IVRDriverContext* context) {
    cache.context.store(context);
    clearCachedInterfaces();
    // References to the cache's own slots, so each fetch in the loop fills the shared cache
    // directly.
    const struct {
        std::atomic<void*>& slot;
        const char* version;
    } required[] = {
        {cache.serverDriverHost, vr::IVRServerDriverHost_Version},
        {cache.settings, vr::IVRSettings_Version},
        {cache.properties, vr::IVRProperties_Version},
        {cache.driverLog, vr::IVRDriverLog_Version},
        {cache.driverManager, vr::IVRDriverManager_Version},
        {cache.resources, vr::IVRResources_Version},
    };
    for (const auto& entry : required) {
        if (fetchInterface(entry.slot, entry.version) == nullptr) {
            // Clears the interfaces this loop already fetched along with the context, so a partial
            // init leaves nothing cached.
            cleanupDriverContext();
            return vr::VRInitError_Init_InterfaceNotFound;
        }
    }
    return vr::VRInitError_None;
}

void cleanupDriverContext() {
    cache.context.store(nullptr);
    clearCachedInterfaces();
}

vr::IVRDriverContext* getDriverContext() { return cache.context.load(); }

vr::IVRServerDriverHost* getServerDriverHost() {
    return static_cast<vr::IVRServerDriverHost*>(fetchInterface(cache.serverDriverHost, vr::IVRServerDriverHost_Version));
}

vr::IVRProperties* getProperties() {
    return static_cast<vr::IVRProperties*>(fetchInterface(cache.properties, vr::IVRProperties_Version));
}

vr::IVRDriverLog* getDriverLog() {
    return static_cast<vr::IVRDriverLog*>(fetchInterface(cache.driverLog, vr::IVRDriverLog_Version));
}

vr::IVRDriverInput* getDriverInput() {
    return static_cast<vr::IVRDriverInput*>(fetchInterface(cache.driverInput, vr::IVRDriverInput_Version));
}

}  // namespace ravelt::driver
