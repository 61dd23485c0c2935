#pragma once
// The client-side logic that the OpenVR SDK keeps in its header, written over
// the library's exports: VR_Init with its interface-version check, VR_Shutdown,
// the init token and the module's cache of interface pointers.
//
// The runtime's connection is process-wide: a shutdown (and a failed init)
// ends every init of the process and leaves every interface pointer handed out
// before it dangling. So every init, shutdown and interface lookup happens
// under the one client lock, and users that keep an interface pointer compare
// connectionGeneration() before they use it again.
//
// A user that brackets its work with an init and a shutdown of its own (the
// manifest thread's utility session, the OpenVR input's connection attempt)
// holds the session lock over the whole of it: another init inside it, failing
// or not, would end its connection halfway. The session lock comes before the
// client lock.

#include "steamvr/openvr/IVRApplications.h"
#include "steamvr/openvr/IVRSystem.h"
#include "steamvr/openvr/OpenVRApi.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace ravelt::steamvr {

class OpenVRClient {
public:
    // Proof that the caller holds the client lock.
    using Lock = std::unique_lock<std::mutex>;
    using SessionLock = std::unique_lock<std::mutex>;

    explicit OpenVRClient(IOpenVRApi& api);
    OpenVRClient(const OpenVRClient&) = delete;
    OpenVRClient& operator=(const OpenVRClient&) = delete;

    Lock lock();
    // Does not own the lock when another thread holds it.
    Lock tryLock();
    // Waits for the end of another user's session (Debug line when it has to).
    SessionLock holdSession();

    bool isRuntimeInstalled(const Lock& held);
    bool isHmdPresent(const Lock& held);
    // VR_Init: the system interface, or null with *error set (also on success
    // without such an interface).
    vr::IVRSystem* init(const Lock& held, vr::EVRInitError* error, vr::EVRApplicationType type);
    // VR_Shutdown.
    void shutdown(const Lock& held);
    // The runtime's description, copied while the library cannot be unloaded.
    std::string initErrorDescription(const Lock& held, vr::EVRInitError error);
    // VRApplications(): null without an initialised connection.
    vr::IVRApplications* applications(const Lock& held);
    // Changes with every init and shutdown of the process.
    std::uint64_t connectionGeneration(const Lock& held) const;

private:
    void* cachedInterface(void*& slot, const char* version);
    void clearInterfaceCache();

    IOpenVRApi& api;
    std::mutex sessionMutex;
    std::mutex mutex;
    std::uint32_t moduleToken = 0;
    void* systemInterface = nullptr;
    void* applicationsInterface = nullptr;
    std::uint64_t generation = 0;
};

}  // namespace ravelt::steamvr
