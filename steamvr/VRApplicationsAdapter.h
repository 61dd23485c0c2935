#pragma once
// SteamVR's application list through the OpenVR client's IVRApplications.

#include "steamvr/ManifestRegistrar.h"
#include "steamvr/openvr/OpenVRClient.h"

#include <memory>

namespace ravelt::steamvr {

// Without an initialised client every operation answers as SteamVR would when
// unreachable (IPCFailed, not installed), and error names come from a built-in table.
std::unique_ptr<IVRApplicationsSurface> createVRApplicationsSurface(OpenVRClient& client);

}  // namespace ravelt::steamvr
