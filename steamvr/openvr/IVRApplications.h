/*
 * Declares the runtime's application-list interface so the program can call it through a pointer
 * the runtime hands out. The order of the virtual functions alone decides which table slot each
 * call reaches, so every entry keeps its place, the placeholders included. The trailing numbers
 * count slots from zero, and the four real calls must stay at 0, 1, 2, 13 and 17.
 */
#pragma once
// Our own declaration of the runtime's application-list interface at version
// "IVRApplications_007": 30 slots in the runtime's order, no virtual destructor.
// Slots this program never calls are placeholders without parameters.

#include "common/openvr/VRTypes.h"

namespace vr {

// The version string names the layout requested from the runtime; a different version may order
// its slots differently from this declaration.
inline constexpr const char* IVRApplications_Version = "IVRApplications_007";

class IVRApplications {
public:
    // `temporary` manifests are not loaded again at the runtime's next start.
    virtual EVRApplicationError AddApplicationManifest(const char* fullPath, bool temporary) = 0;  // 0
    virtual EVRApplicationError RemoveApplicationManifest(const char* fullPath) = 0;  // 1
    virtual bool IsApplicationInstalled(const char* appKey) = 0;  // 2
    // The placeholders only hold slot positions. Their parameter lists do not match the runtime's,
    // so calling one through this declaration would pass the wrong arguments.
    virtual void GetApplicationCount() = 0;
    virtual void GetApplicationKeyByIndex() = 0;
    virtual void GetApplicationKeyByProcessId() = 0;  // 5
    virtual void LaunchApplication() = 0;
    virtual void LaunchTemplateApplication() = 0;
    virtual void LaunchApplicationFromMimeType() = 0;
    virtual void LaunchDashboardOverlay() = 0;
    virtual void CancelApplicationLaunch() = 0;  // 10
    virtual void IdentifyApplication() = 0;
    virtual void GetApplicationProcessId() = 0;
    virtual const char* GetApplicationsErrorNameFromEnum(EVRApplicationError error) = 0;  // 13
    virtual void GetApplicationPropertyString() = 0;
    virtual void GetApplicationPropertyBool() = 0;  // 15
    virtual void GetApplicationPropertyUint64() = 0;
    virtual EVRApplicationError SetApplicationAutoLaunch(const char* appKey, bool autoLaunch) = 0;  // 17
    virtual void GetApplicationAutoLaunch() = 0;
    virtual void SetDefaultApplicationForMimeType() = 0;
    virtual void GetDefaultApplicationForMimeType() = 0;  // 20
    virtual void GetApplicationSupportedMimeTypes() = 0;
    virtual void GetApplicationsThatSupportMimeType() = 0;
    virtual void GetApplicationLaunchArguments() = 0;
    virtual void GetStartingApplication() = 0;
    virtual void GetSceneApplicationState() = 0;  // 25
    virtual void PerformApplicationPrelaunchCheck() = 0;
    virtual void GetSceneApplicationStateNameFromEnum() = 0;
    virtual void LaunchInternalProcess() = 0;
    virtual void GetCurrentSceneProcessId() = 0;  // 29

protected:
    // Protected and non-virtual: it adds no slot that would shift the entries above, and code
    // holding this pointer cannot delete the runtime's object through it.
    ~IVRApplications() = default;
};

}  // namespace vr
