#pragma once
// Loads the driver library the way SteamVR's server does and finds its export.

#include "driver/openvr/DriverInterfaces.h"

#include <filesystem>
#include <memory>
#include <string>

namespace ravelt::tests::sim {

using DriverFactory = void* (*)(const char* interfaceName, int* returnCode);

class DriverLibrary {
public:
    // Null, with the reason in `error`, when the library or its export cannot be had.
    static std::unique_ptr<DriverLibrary> load(const std::filesystem::path& path, std::string& error);
    // Unloads the library (what the system does with a pinned one is up to it).
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    DriverFactory getFactory() const { return factory; }
    // The factory's answer for "IServerTrackedDeviceProvider_004".
    vr::IServerTrackedDeviceProvider* getProvider() const;

private:
    DriverLibrary(void* handle, DriverFactory factory);

    void* handle;
    DriverFactory factory;
};

}  // namespace ravelt::tests::sim
