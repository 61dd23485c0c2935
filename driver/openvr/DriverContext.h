#pragma once
// The module-wide driver context: the runtime's context pointer and the
// interfaces obtained from it. Init fills it, Cleanup empties it; the accessors
// fetch an interface the cache does not hold yet and keep what they get.

#include "driver/openvr/DriverInterfaces.h"

namespace ravelt::driver {

// Stores the context and fetches, in this order, the server driver host,
// settings, properties, driver log, driver manager and resources. The first
// one missing gives VRInitError_Init_InterfaceNotFound, and the context is
// emptied again; a null context gives the same.
vr::EVRInitError initServerDriverContext(vr::IVRDriverContext* context);

// Forgets the context and every cached interface; calls nothing.
void cleanupDriverContext();

vr::IVRDriverContext* getDriverContext();

// Null without a context, or when the context has no such interface; a null
// result is not remembered, so the next call asks again.
vr::IVRServerDriverHost* getServerDriverHost();
vr::IVRProperties* getProperties();
vr::IVRDriverLog* getDriverLog();
vr::IVRDriverInput* getDriverInput();

}  // namespace ravelt::driver
