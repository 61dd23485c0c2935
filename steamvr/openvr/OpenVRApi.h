#pragma once
// The C exports of openvr_api.dll that the client needs, behind a seam: the
// desktop program loads the library at run time, tests put a scripted runtime here.

#include "common/openvr/VRTypes.h"

#include <cstdint>

namespace ravelt::steamvr {

class IOpenVRApi {
public:
    virtual ~IOpenVRApi() = default;
    // The library's new init token; 0 on failure.
    virtual std::uint32_t initInternal2(vr::EVRInitError* error, vr::EVRApplicationType type,
                                        const char* startupInfo) = 0;
    // Ends the process's connection to the runtime, every init of the process included.
    virtual void shutdownInternal() = 0;
    virtual bool isHmdPresent() = 0;
    virtual bool isRuntimeInstalled() = 0;
    virtual const char* getVRInitErrorAsEnglishDescription(vr::EVRInitError error) = 0;
    virtual void* getGenericInterface(const char* version, vr::EVRInitError* error) = 0;
    virtual bool isInterfaceVersionValid(const char* version) = 0;
    virtual std::uint32_t getInitToken() = 0;
};

}  // namespace ravelt::steamvr
