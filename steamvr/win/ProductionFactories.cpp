// The factories the desktop program calls: everything over the process's own
// OpenVR client, executable path and steady clock.
#include "steamvr/ManifestRegistrarFactory.h"
#include "steamvr/OpenVRInput.h"
#include "steamvr/VRApplicationsAdapter.h"
#include "steamvr/win/ProcessOpenVR.h"
#include "steamvr/win/WindowsModulePath.h"

namespace ravelt::steamvr {

std::unique_ptr<IVRInput> createVRInput() { return createVRInput(processOpenVRClient(), common::steadyClock()); }

std::unique_ptr<IManifestRegistrar> createManifestRegistrar() {
    static const std::unique_ptr<IVRApplicationsSurface> applications =
        createVRApplicationsSurface(processOpenVRClient());
    return createManifestRegistrar(*applications, windowsModulePath(), common::steadyClock());
}

}  // namespace ravelt::steamvr
