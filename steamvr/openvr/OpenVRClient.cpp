/*
 * Implements the client over IOpenVRApi. Each init and shutdown bumps a generation counter, and
 * interface pointers are cached per init token so they are fetched again once the token changes.
 * Callers pass a Lock from lock() or tryLock() to show they hold the client mutex. holdSession()
 * serialises whole init-to-shutdown brackets on a second mutex, which is taken before the client
 * lock.
 */
#include "steamvr/openvr/OpenVRClient.h"

#include "common/Log.h"

namespace ravelt::steamvr {

OpenVRClient::OpenVRClient(IOpenVRApi& openVRApi) : api(openVRApi) {}

OpenVRClient::Lock OpenVRClient::lock() { return Lock(mutex); }

OpenVRClient::Lock OpenVRClient::tryLock() { return Lock(mutex, std::try_to_lock); }

// Tries the lock first so the Debug line appears only when another session really holds it, then
// blocks. The unique_lock is moved out, so the session stays held until the caller's SessionLock
// is destroyed.
OpenVRClient::SessionLock OpenVRClient::holdSession() {
    SessionLock held(sessionMutex, std::try_to_lock);
    if (!held.owns_lock()) {
        common::logMessage(common::LogLevel::Debug, "Waiting for another OpenVR session of this process to end");
        held.lock();
    }
    return held;
}

bool OpenVRClient::isRuntimeInstalled(const Lock&) { return api.isRuntimeInstalled(); }

bool OpenVRClient::isHmdPresent(const Lock&) { return api.isHmdPresent(); }

vr::IVRSystem* OpenVRClient::init(const Lock&, vr::EVRInitError* error, vr::EVRApplicationType type) {
    vr::EVRInitError result = vr::VRInitError_None;
    // Bumped before the call because even a failed init ends every other init of the process, so
    // holders of older pointers must see a change either way.
    ++generation;
    moduleToken = api.initInternal2(&result, type, nullptr);
    // The new token makes every cached pointer stale. moduleToken was just set to that token, so
    // the token comparison in cachedInterface would not clear them by itself.
    clearInterfaceCache();
    vr::IVRSystem* system = nullptr;
    if (result == vr::VRInitError_None) {
        if (api.isInterfaceVersionValid(vr::IVRSystem_Version)) {
            system = static_cast<vr::IVRSystem*>(cachedInterface(systemInterface, vr::IVRSystem_Version));
        } else {
            // A runtime without this interface version counts as a failed init: the connection
            // just made is ended, the generation moves again and no system pointer is returned.
            api.shutdownInternal();
            ++generation;
            result = vr::VRInitError_Init_InterfaceNotFound;
        }
    }
    if (error != nullptr) {
        *error = result;
    }
    return system;
}

void OpenVRClient::shutdown(const Lock&) {
    api.shutdownInternal();
    ++generation;
}

std::string OpenVRClient::initErrorDescription(const Lock&, vr::EVRInitError error) {
    const char* text = api.getVRInitErrorAsEnglishDescription(error);
    // A null description becomes an empty string, and the text is copied into the std::string
    // before the caller's lock is released.
    return text != nullptr ? text : "";
}

vr::IVRApplications* OpenVRClient::applications(const Lock&) {
    return static_cast<vr::IVRApplications*>(cachedInterface(applicationsInterface, vr::IVRApplications_Version));
}

std::uint64_t OpenVRClient::connectionGeneration(const Lock&) const { return generation; }

// Pointers fetched under an older init token belong to a connection that has
// ended since. A null answer leaves the slot empty, so the next call asks again.
void* OpenVRClient::cachedInterface(void*& slot, const char* version) {
    // Example: a slot was filled under token 5, then a shutdown and re-init make the library
    // report 6, so both slots are cleared and this one is fetched anew.
    const std::uint32_t token = api.getInitToken();
    if (token != moduleToken) {
        clearInterfaceCache();
        moduleToken = token;
    }
    if (slot == nullptr) {
        vr::EVRInitError ignored = vr::VRInitError_None;
        slot = api.getGenericInterface(version, &ignored);
    }
    return slot;
}

void OpenVRClient::clearInterfaceCache() {
    systemInterface = nullptr;
    applicationsInterface = nullptr;
}

}  // namespace ravelt::steamvr
