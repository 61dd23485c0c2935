#pragma once
// Registers the program's app.vrmanifest with SteamVR's application list, waits
// until SteamVR knows the application key and switches auto-launch on; or
// removes the manifest again. The caller initialises the OpenVR client first.

#include <memory>
#include <string>

namespace ravelt::steamvr {

enum class ManifestResult : int {
    Ok = 0,
    RegisterFailed = 1,
    InstallTimeout = 2,
    AutoLaunchFailed = 3,
    UnregisterFailed = 4,
    Unavailable = 5,
};

// SteamVR's application list. Errors are EVRApplicationError values (0: none).
class IVRApplicationsSurface {
public:
    virtual ~IVRApplicationsSurface() = default;
    virtual int addApplicationManifest(const char* fullPath, bool temporary) = 0;
    virtual bool isApplicationInstalled(const char* appKey) = 0;
    virtual int setApplicationAutoLaunch(const char* appKey, bool autoLaunch) = 0;
    virtual int removeApplicationManifest(const char* fullPath) = 0;
    // Valid until the calling thread asks again; copy it at once.
    virtual const char* getApplicationsErrorNameFromEnum(int error) = 0;
};

// Used by one thread at a time.
class IManifestRegistrar {
public:
    virtual ~IManifestRegistrar() = default;
    // Blocks for up to about 2 s while SteamVR takes the manifest in.
    virtual ManifestResult registerManifest() = 0;
    virtual ManifestResult unregisterManifest() = 0;
    // Registers only when SteamVR does not know the application key yet.
    virtual ManifestResult ensureRegistered() = 0;
    virtual std::string getLastError() const = 0;
};

#ifdef _WIN32
// For the app.vrmanifest beside the program's executable, over the process's
// OpenVR client; a stand-in that answers Unavailable when that path cannot be read.
std::unique_ptr<IManifestRegistrar> createManifestRegistrar();
#endif

}  // namespace ravelt::steamvr
