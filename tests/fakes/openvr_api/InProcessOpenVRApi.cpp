/*
 * Serves the library's exports in-process by forwarding each one to an owned FakeOpenVRRuntime,
 * and supplies that runtime's interface maker. When getGenericInterface succeeds, the runtime
 * calls makeInterface with the current connection id. makeInterface builds a FakeVRSystem or
 * FakeVRApplications that holds the id and passes it back on each implemented method, so calls
 * through an interface of an ended connection are recorded as violations. Every other slot of the
 * two interfaces ends the process through unusedEntry. The built objects stay in vectors until
 * this object is destroyed.
 */
#include "tests/fakes/openvr_api/InProcessOpenVRApi.h"

#include "steamvr/openvr/IVRApplications.h"
#include "steamvr/openvr/IVRSystem.h"

// Stringizes both names into one literal such as "IVRSystem::GetProjectionMatrix", so the abort
// message names the exact slot.
#define RAVELT_FAKE_UNUSED_SLOT(interface, method) \
    void method() override { FakeOpenVRRuntime::unusedEntry(#interface "::" #method); }

namespace ravelt::tests {

// Stands for the IVRSystem of one connection. The owner id is fixed at construction, so the object
// never follows a later init.
class FakeVRSystem final : public vr::IVRSystem {
public:
    FakeVRSystem(FakeOpenVRRuntime& runtime, std::uint64_t connection) : model(runtime), owner(connection) {}

    // The runtime checks owner and size: after a shutdown this returns false and records a
    // violation.
    bool PollNextEvent(vr::VREvent_t* event, std::uint32_t eventSize) override {
        return model.pollNextEvent(owner, event, eventSize);
    }
    void AcknowledgeQuit_Exiting() override { model.acknowledgeQuitExiting(owner); }

    // Each remaining IVRSystem slot aborts when called, so a client that reaches any of them ends
    // the test at once.
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetRecommendedRenderTargetSize)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetProjectionMatrix)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetProjectionRaw)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, ComputeDistortion)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetEyeToHeadTransform)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetTimeSinceLastVsync)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetD3D9AdapterIndex)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetDXGIOutputInfo)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetOutputDevice)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, IsDisplayOnDesktop)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, SetDisplayVisibility)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetDeviceToAbsoluteTrackingPose)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetSeatedZeroPoseToStandingAbsoluteTrackingPose)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetRawZeroPoseToStandingAbsoluteTrackingPose)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetSortedTrackedDeviceIndicesOfClass)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetTrackedDeviceActivityLevel)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, ApplyTransform)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetTrackedDeviceIndexForControllerRole)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetControllerRoleForTrackedDeviceIndex)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetTrackedDeviceClass)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, IsTrackedDeviceConnected)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetBoolTrackedDeviceProperty)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetFloatTrackedDeviceProperty)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetInt32TrackedDeviceProperty)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetUint64TrackedDeviceProperty)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetMatrix34TrackedDeviceProperty)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetArrayTrackedDeviceProperty)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetStringTrackedDeviceProperty)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetPropErrorNameFromEnum)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, PollNextEventWithPose)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetEventTypeNameFromEnum)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetHiddenAreaMesh)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetControllerState)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetControllerStateWithPose)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, TriggerHapticPulse)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetButtonIdNameFromEnum)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetControllerAxisTypeNameFromEnum)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, IsInputAvailable)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, IsSteamVRDrawingControllers)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, ShouldApplicationPause)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, ShouldApplicationReduceRenderingWork)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, PerformFirmwareUpdate)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetAppContainerFilePaths)
    RAVELT_FAKE_UNUSED_SLOT(IVRSystem, GetRuntimeVersion)

private:
    FakeOpenVRRuntime& model;
    std::uint64_t owner;
};

// Stands for the IVRApplications of one connection and is bound to its id in the same way as
// FakeVRSystem.
class FakeVRApplications final : public vr::IVRApplications {
public:
    FakeVRApplications(FakeOpenVRRuntime& runtime, std::uint64_t connection) : model(runtime), owner(connection) {}

    vr::EVRApplicationError AddApplicationManifest(const char* fullPath, bool temporary) override {
        // The runtime answers in int32, and the cast restores the enum type the interface
        // declares.
        return static_cast<vr::EVRApplicationError>(model.addApplicationManifest(owner, fullPath, temporary));
    }
    vr::EVRApplicationError RemoveApplicationManifest(const char* fullPath) override {
        return static_cast<vr::EVRApplicationError>(model.removeApplicationManifest(owner, fullPath));
    }
    bool IsApplicationInstalled(const char* appKey) override { return model.isApplicationInstalled(owner, appKey); }
    // The runtime keeps the text for its whole life, so the pointer stays readable after later
    // calls.
    const char* GetApplicationsErrorNameFromEnum(vr::EVRApplicationError error) override {
        return model.applicationsErrorName(owner, error);
    }
    vr::EVRApplicationError SetApplicationAutoLaunch(const char* appKey, bool autoLaunch) override {
        return static_cast<vr::EVRApplicationError>(model.setApplicationAutoLaunch(owner, appKey, autoLaunch));
    }

    // As with IVRSystem, every other IVRApplications slot aborts and names itself.
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetApplicationCount)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetApplicationKeyByIndex)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetApplicationKeyByProcessId)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, LaunchApplication)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, LaunchTemplateApplication)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, LaunchApplicationFromMimeType)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, LaunchDashboardOverlay)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, CancelApplicationLaunch)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, IdentifyApplication)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetApplicationProcessId)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetApplicationPropertyString)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetApplicationPropertyBool)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetApplicationPropertyUint64)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetApplicationAutoLaunch)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, SetDefaultApplicationForMimeType)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetDefaultApplicationForMimeType)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetApplicationSupportedMimeTypes)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetApplicationsThatSupportMimeType)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetApplicationLaunchArguments)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetStartingApplication)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetSceneApplicationState)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, PerformApplicationPrelaunchCheck)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetSceneApplicationStateNameFromEnum)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, LaunchInternalProcess)
    RAVELT_FAKE_UNUSED_SLOT(IVRApplications, GetCurrentSceneProcessId)

private:
    FakeOpenVRRuntime& model;
    std::uint64_t owner;
};

// The lambda captures this. Because model is declared last, the mutex and vectors that
// makeInterface uses already exist when the model is built.
InProcessOpenVRApi::InProcessOpenVRApi()
    : model([this](FakeInterfaceKind kind, std::uint64_t connection) { return makeInterface(kind, connection); }) {}

// Defined here, where both fake interface classes are complete, because destroying their
// unique_ptrs needs the full types.
InProcessOpenVRApi::~InProcessOpenVRApi() = default;

// The application type enum converts implicitly to the runtime's int32 parameter.
std::uint32_t InProcessOpenVRApi::initInternal2(vr::EVRInitError* error, vr::EVRApplicationType type,
                                                const char* startupInfo) {
    return model.initInternal2(error, type, startupInfo);
}

void InProcessOpenVRApi::shutdownInternal() { model.shutdownInternal(); }

bool InProcessOpenVRApi::isHmdPresent() { return model.isHmdPresent(); }

bool InProcessOpenVRApi::isRuntimeInstalled() { return model.isRuntimeInstalled(); }

const char* InProcessOpenVRApi::getVRInitErrorAsEnglishDescription(vr::EVRInitError error) {
    return model.initErrorDescription(error);
}

void* InProcessOpenVRApi::getGenericInterface(const char* version, vr::EVRInitError* error) {
    return model.getGenericInterface(version, error);
}

bool InProcessOpenVRApi::isInterfaceVersionValid(const char* version) { return model.isInterfaceVersionValid(version); }

std::uint32_t InProcessOpenVRApi::getInitToken() { return model.getInitToken(); }

// Objects are never freed before the fake: a client that keeps a dead pointer
// must reach the recorded violation, not freed memory.
void* InProcessOpenVRApi::makeInterface(FakeInterfaceKind kind, std::uint64_t connection) {
    // Needs its own mutex because the runtime calls the maker after releasing its lock, so two
    // threads can be here at once.
    std::lock_guard guard(objectsMutex);
    if (kind == FakeInterfaceKind::System) {
        // The object is cast to the interface type before it becomes void*, so the pointer is the
        // base address a client gets when it casts back to vr::IVRSystem*.
        return static_cast<vr::IVRSystem*>(
            systems.emplace_back(std::make_unique<FakeVRSystem>(model, connection)).get());
    }
    return static_cast<vr::IVRApplications*>(
        applications.emplace_back(std::make_unique<FakeVRApplications>(model, connection)).get());
}

}  // namespace ravelt::tests
