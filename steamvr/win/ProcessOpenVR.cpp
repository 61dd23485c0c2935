/*
 * Builds the process-wide OpenVRClient on first use, over the library found next to the
 * executable. It routes the SDK-style free functions through that client, each under the client
 * lock. If the executable's folder cannot be found, the path is empty, and the resulting client
 * reports no runtime on every call.
 */
#include "steamvr/win/ProcessOpenVR.h"

#include "common/Log.h"
#include "steamvr/win/OpenVRLibrary.h"
#include "steamvr/win/WindowsModulePath.h"

namespace ravelt::steamvr {
namespace {

std::wstring libraryBesideExecutable() {
    const ExecutableFolder found = executableFolder(windowsModulePath());
    // On failure the reason is logged as an error and an empty path is returned, which loads
    // nothing.
    if (!found.failure.empty()) {
        common::logMessage(common::LogLevel::Error, found.failure);
        return {};
    }
    return found.folder + L"\\openvr_api.dll";
}

}  // namespace

OpenVRClient& processOpenVRClient() {
    // Never destroyed: objects torn down at exit may still shut the connection down.
    static OpenVRClient* const client = new OpenVRClient(*loadOpenVRLibrary(libraryBesideExecutable()).release());
    return *client;
}

}  // namespace ravelt::steamvr

namespace vr {

IVRSystem* VR_Init(EVRInitError* error, EVRApplicationType type) {
    ravelt::steamvr::OpenVRClient& client = ravelt::steamvr::processOpenVRClient();
    const ravelt::steamvr::OpenVRClient::Lock held = client.lock();
    return client.init(held, error, type);
}

void VR_Shutdown() {
    ravelt::steamvr::OpenVRClient& client = ravelt::steamvr::processOpenVRClient();
    const ravelt::steamvr::OpenVRClient::Lock held = client.lock();
    client.shutdown(held);
}

std::string VR_GetVRInitErrorAsEnglishDescription(EVRInitError error) {
    ravelt::steamvr::OpenVRClient& client = ravelt::steamvr::processOpenVRClient();
    const ravelt::steamvr::OpenVRClient::Lock held = client.lock();
    return client.initErrorDescription(held, error);
}

}  // namespace vr
