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
    // VR_Init as a utility application; VRInitError_None when initialised.
    virtual vr::EVRInitError init() = 0;
    // VR_Shutdown: ends every init of the process.
    virtual void shutdown() = 0;
    virtual std::string describe(vr::EVRInitError error) = 0;
};

// Over the process's OpenVR client; each call holds the client lock for its run.
std::unique_ptr<IUtilityVRSession> createUtilityVRSession(steamvr::OpenVRClient& client);

}  // namespace ravelt::apps
