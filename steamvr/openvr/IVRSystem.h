#pragma once
// Our own declaration of the runtime's system interface at version "IVRSystem_022".
// The runtime hands out its vtable: what matters is the count and order of the
// 46 slots (no virtual destructor, none inherited). Slots this program never
// calls are placeholders without parameters; never call them.

#include "common/openvr/VRTypes.h"

#include <cstdint>

namespace vr {

inline constexpr const char* IVRSystem_Version = "IVRSystem_022";

class IVRSystem {
public:
    virtual void GetRecommendedRenderTargetSize() = 0;  // 0
    virtual void GetProjectionMatrix() = 0;
    virtual void GetProjectionRaw() = 0;
    virtual void ComputeDistortion() = 0;
    virtual void GetEyeToHeadTransform() = 0;
    virtual void GetTimeSinceLastVsync() = 0;  // 5
    virtual void GetD3D9AdapterIndex() = 0;
    virtual void GetDXGIOutputInfo() = 0;
    virtual void GetOutputDevice() = 0;
    virtual void IsDisplayOnDesktop() = 0;
    virtual void SetDisplayVisibility() = 0;  // 10
    virtual void GetDeviceToAbsoluteTrackingPose() = 0;
    virtual void GetSeatedZeroPoseToStandingAbsoluteTrackingPose() = 0;
    virtual void GetRawZeroPoseToStandingAbsoluteTrackingPose() = 0;
    virtual void GetSortedTrackedDeviceIndicesOfClass() = 0;
    virtual void GetTrackedDeviceActivityLevel() = 0;  // 15
    virtual void ApplyTransform() = 0;
    virtual void GetTrackedDeviceIndexForControllerRole() = 0;
    virtual void GetControllerRoleForTrackedDeviceIndex() = 0;
    virtual void GetTrackedDeviceClass() = 0;
    virtual void IsTrackedDeviceConnected() = 0;  // 20
    virtual void GetBoolTrackedDeviceProperty() = 0;
    virtual void GetFloatTrackedDeviceProperty() = 0;
    virtual void GetInt32TrackedDeviceProperty() = 0;
    virtual void GetUint64TrackedDeviceProperty() = 0;
    virtual void GetMatrix34TrackedDeviceProperty() = 0;  // 25
    virtual void GetArrayTrackedDeviceProperty() = 0;
    virtual void GetStringTrackedDeviceProperty() = 0;
    virtual void GetPropErrorNameFromEnum() = 0;
    // True when one event was written to `event`; `eventSize` is sizeof(VREvent_t).
    virtual bool PollNextEvent(VREvent_t* event, std::uint32_t eventSize) = 0;  // 29
    virtual void PollNextEventWithPose() = 0;  // 30
    virtual void GetEventTypeNameFromEnum() = 0;
    virtual void GetHiddenAreaMesh() = 0;
    virtual void GetControllerState() = 0;
    virtual void GetControllerStateWithPose() = 0;
    virtual void TriggerHapticPulse() = 0;  // 35
    virtual void GetButtonIdNameFromEnum() = 0;
    virtual void GetControllerAxisTypeNameFromEnum() = 0;
    virtual void IsInputAvailable() = 0;
    virtual void IsSteamVRDrawingControllers() = 0;
    virtual void ShouldApplicationPause() = 0;  // 40
    virtual void ShouldApplicationReduceRenderingWork() = 0;
    virtual void PerformFirmwareUpdate() = 0;
    // Tells the runtime that the program is exiting after its quit event.
    virtual void AcknowledgeQuit_Exiting() = 0;  // 43
    virtual void GetAppContainerFilePaths() = 0;
    virtual void GetRuntimeVersion() = 0;  // 45

protected:
    ~IVRSystem() = default;
};

}  // namespace vr
