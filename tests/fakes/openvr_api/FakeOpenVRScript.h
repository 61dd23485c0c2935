#pragma once
// What the scripted OpenVR runtime of the tests does, and its JSON form for the
// control file that the fake openvr_api.dll reads.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace ravelt::tests {

struct FakeOpenVRScript {
    bool runtimeInstalled = true;
    bool hmdPresent = true;
    // VR_InitInternal2 fails with this error when it is not 0.
    std::int32_t initError = 0;
    // Whether an init hands out an IVRSystem at all.
    bool provideSystem = true;
    bool systemVersionValid = true;
    // Queued for PollNextEvent, in order.
    std::vector<std::uint32_t> events;
    // IsApplicationInstalled answers true from this call on; 0: never.
    int installedFromCall = 1;
    std::int32_t addManifestError = 0;
    std::int32_t removeManifestError = 0;
    std::int32_t autoLaunchError = 0;
    // Time spent inside each init and shutdown, to widen the window in which
    // two unserialised threads would meet there.
    int holdInsideInitMs = 0;
    // Where the fake DLL appends one line per call; empty: nowhere.
    std::string recordFile;
};

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FakeOpenVRScript, runtimeInstalled, hmdPresent, initError,
                                                provideSystem, systemVersionValid, events, installedFromCall,
                                                addManifestError, removeManifestError, autoLaunchError,
                                                holdInsideInitMs, recordFile)

}  // namespace ravelt::tests
