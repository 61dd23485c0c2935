#pragma once
// The process's one OpenVR client, over the openvr_api.dll in the folder of the
// program's own executable, and the SDK-style calls over it for the program's
// other users of OpenVR (the manifest registration).

#include "steamvr/openvr/OpenVRClient.h"

#include <string>

namespace ravelt::steamvr {

// Loaded on first use and kept until the process ends.
OpenVRClient& processOpenVRClient();

}  // namespace ravelt::steamvr

namespace vr {

// Each takes the process's client lock for its run. A VR_Shutdown ends every
// init of the process, the OpenVR input's included (it notices and reconnects).
IVRSystem* VR_Init(EVRInitError* error, EVRApplicationType type);
void VR_Shutdown();
std::string VR_GetVRInitErrorAsEnglishDescription(EVRInitError error);

}  // namespace vr
