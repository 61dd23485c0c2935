// The driver library's one export, through which SteamVR's server gets the
// library's single device provider.
#include "driver/DeviceProvider.h"

#include <cstring>

#if defined(_WIN32)
#define RAVELT_DRIVER_EXPORT extern "C" __declspec(dllexport)
#else
#define RAVELT_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
ravelt::driver::DeviceProvider provider;
}

RAVELT_DRIVER_EXPORT void* HmdDriverFactory(const char* interfaceName, int* returnCode) {
    if (interfaceName != nullptr && std::strcmp(interfaceName, vr::IServerTrackedDeviceProvider_Version) == 0) {
        return static_cast<vr::IServerTrackedDeviceProvider*>(&provider);
    }
    if (returnCode != nullptr) {
        *returnCode = vr::VRInitError_Init_InterfaceNotFound;
    }
    return nullptr;
}
