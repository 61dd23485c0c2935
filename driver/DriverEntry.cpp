// The driver library's one export. Until the device provider exists it offers
// no interface, as SteamVR expects of a driver that has none to give.
#if defined(_WIN32)
#define RAVELT_DRIVER_EXPORT extern "C" __declspec(dllexport)
#else
#define RAVELT_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
constexpr int kInitErrorInterfaceNotFound = 105;
}

RAVELT_DRIVER_EXPORT void* HmdDriverFactory(const char* /*interfaceName*/, int* returnCode) {
    if (returnCode != nullptr) {
        *returnCode = kInitErrorInterfaceNotFound;
    }
    return nullptr;
}
