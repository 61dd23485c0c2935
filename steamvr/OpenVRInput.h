#pragma once
// The OpenVR input over a given client, for the program's own factory and for
// tests that drive it with a scripted runtime and a stepped clock.

#include "common/Clock.h"
#include "steamvr/VRInput.h"
#include "steamvr/openvr/OpenVRClient.h"

#include <memory>

namespace ravelt::steamvr {

// The clock stamps the emitted events.
std::unique_ptr<IVRInput> createVRInput(OpenVRClient& client, common::IClock& clock);

}  // namespace ravelt::steamvr
