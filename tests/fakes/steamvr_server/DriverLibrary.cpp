/*
 * Holds a loaded library and its factory, and asks the factory for the provider interface on each
 * getProvider call.
 */
#include "tests/fakes/steamvr_server/DriverLibrary.h"

namespace ravelt::tests::sim {

DriverLibrary::DriverLibrary(void* libraryHandle, DriverFactory libraryFactory)
    : handle(libraryHandle), factory(libraryFactory) {}

vr::IServerTrackedDeviceProvider* DriverLibrary::getProvider() const {
    int returnCode = vr::VRInitError_None;
    // The return code is discarded, so a null result is the only failure callers see.
    return static_cast<vr::IServerTrackedDeviceProvider*>(factory(vr::IServerTrackedDeviceProvider_Version, &returnCode));
}

}  // namespace ravelt::tests::sim
