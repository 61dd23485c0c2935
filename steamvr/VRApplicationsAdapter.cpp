/*
 * Implements the application-list surface over the OpenVR client's IVRApplications. Every call
 * goes through ask, which holds the client lock, fetches the interface and runs the call, or
 * returns a fixed unreachable answer when the client gives no interface. Error names come from the
 * runtime when it can answer, and otherwise from a built-in table of the known codes.
 */
#include "steamvr/VRApplicationsAdapter.h"

#include <string>

namespace ravelt::steamvr {
namespace {

// Covers 0, 100 to 115 and 200 to 203. Any other code, 116 for one, gives
// VRApplicationError_Unknown.
const char* builtInApplicationsErrorName(int error) {
    switch (error) {
        case 0: return "VRApplicationError_None";
        case 100: return "VRApplicationError_AppKeyAlreadyExists";
        case 101: return "VRApplicationError_NoManifest";
        case 102: return "VRApplicationError_NoApplication";
        case 103: return "VRApplicationError_InvalidIndex";
        case 104: return "VRApplicationError_UnknownApplication";
        case 105: return "VRApplicationError_IPCFailed";
        case 106: return "VRApplicationError_ApplicationAlreadyRunning";
        case 107: return "VRApplicationError_InvalidManifest";
        case 108: return "VRApplicationError_InvalidApplication";
        case 109: return "VRApplicationError_LaunchFailed";
        case 110: return "VRApplicationError_ApplicationAlreadyStarting";
        case 111: return "VRApplicationError_LaunchInProgress";
        case 112: return "VRApplicationError_OldApplicationQuitting";
        case 113: return "VRApplicationError_TransitionAborted";
        case 114: return "VRApplicationError_IsTemplate";
        case 115: return "VRApplicationError_SteamVRIsExiting";
        case 200: return "VRApplicationError_BufferTooSmall";
        case 201: return "VRApplicationError_PropertyNotSet";
        case 202: return "VRApplicationError_UnknownProperty";
        case 203: return "VRApplicationError_InvalidParameter";
        default: return "VRApplicationError_Unknown";
    }
}

// Each call holds the client lock, so no shutdown can end the connection while
// SteamVR is being asked.
class VRApplicationsAdapter final : public IVRApplicationsSurface {
public:
    explicit VRApplicationsAdapter(OpenVRClient& openVRClient) : client(openVRClient) {}

    int addApplicationManifest(const char* fullPath, bool temporary) override {
        // Without an interface this reports IPCFailed, so the registrar logs a warning and returns
        // RegisterFailed.
        return ask<int>(vr::VRApplicationError_IPCFailed, [&](vr::IVRApplications& applications) {
            return applications.AddApplicationManifest(fullPath, temporary);
        });
    }

    bool isApplicationInstalled(const char* appKey) override {
        // Without an interface the key reads as not installed, so ensureRegistered goes on to
        // registerManifest, whose add step then fails with IPCFailed.
        return ask<bool>(false, [&](vr::IVRApplications& applications) {
            return applications.IsApplicationInstalled(appKey);
        });
    }

    int setApplicationAutoLaunch(const char* appKey, bool autoLaunch) override {
        return ask<int>(vr::VRApplicationError_IPCFailed, [&](vr::IVRApplications& applications) {
            return applications.SetApplicationAutoLaunch(appKey, autoLaunch);
        });
    }

    int removeApplicationManifest(const char* fullPath) override {
        return ask<int>(vr::VRApplicationError_IPCFailed, [&](vr::IVRApplications& applications) {
            return applications.RemoveApplicationManifest(fullPath);
        });
    }

    // The runtime's text is copied while the connection cannot end: once the
    // lock is released, its library may be unloaded.
    const char* getApplicationsErrorNameFromEnum(int error) override {
        // One copy per thread: the returned pointer stays valid until the same thread asks for
        // another name, as the surface's contract promises.
        thread_local std::string copy;
        const char* name = ask<const char*>(nullptr, [&](vr::IVRApplications& applications) -> const char* {
            const char* text = applications.GetApplicationsErrorNameFromEnum(static_cast<vr::EVRApplicationError>(error));
            if (text == nullptr) {
                return nullptr;
            }
            copy = text;
            return copy.c_str();
        });
        // A null answer, either from the runtime or because no interface exists, falls back to the
        // table; for example, 105 gives VRApplicationError_IPCFailed either way.
        return name != nullptr ? name : builtInApplicationsErrorName(error);
    }

private:
    // The call's answer, or `unreachable` without an initialised client.
    template <typename Result, typename Call>
    Result ask(Result unreachable, Call call) {
        const OpenVRClient::Lock held = client.lock();
        vr::IVRApplications* applications = client.applications(held);
        // The lock is held until the call returns, so the interface cannot be released while
        // SteamVR is being asked.
        return applications != nullptr ? call(*applications) : unreachable;
    }

    OpenVRClient& client;
};

}  // namespace

std::unique_ptr<IVRApplicationsSurface> createVRApplicationsSurface(OpenVRClient& client) {
    return std::make_unique<VRApplicationsAdapter>(client);
}

}  // namespace ravelt::steamvr
