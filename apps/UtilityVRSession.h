#pragma once
// The manifest thread's short OpenVR initialisation as a utility application,
// behind a seam so the thread's retry logic runs against a scripted runtime.

#include "common/openvr/VRTypes.h"
#include "steamvr/openvr/OpenVRClient.h"

#include <memory>
#include <string>

namespace ravelt::apps {

class IUtilityVRSession {
public:
    virtual ~IUtilityVRSession() = default;
    // Held over a whole session, from the choice to have one to its shutdown: no
    // connection attempt of the OpenVR input runs meanwhile.
    virtual steamvr::OpenVRClient::SessionLock holdSession() = 0;
    // VR_Init as a utility application; VRInitError_None when initialised.
    virtual vr::EVRInitError init() = 0;
    // VR_Shutdown: ends every init of the process.
    virtual void shutdown() = 0;
    virtual std::string describe(vr::EVRInitError error) = 0;
};

// Over the process's OpenVR client; each call holds the client lock for its run,
// and holdSession is the client's session lock.
std::unique_ptr<IUtilityVRSession> createUtilityVRSession(steamvr::OpenVRClient& client);

}  // namespace ravelt::apps
