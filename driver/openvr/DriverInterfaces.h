#pragma once
// Our own ABI-compatible declarations of the SteamVR driver interfaces this
// driver implements or calls. Each is a root class without a virtual destructor,
// so slot n is the n-th virtual declared. Slots the driver never calls are kept
// as placeholders of the right count and position; their signatures do not
// matter, and the runtime side of our tests implements them as unexpected calls.

#include "common/openvr/VRTypes.h"

#include <cstdint>
#include <type_traits>

namespace vr {

inline constexpr const char* IServerTrackedDeviceProvider_Version = "IServerTrackedDeviceProvider_004";
inline constexpr const char* IVRServerDriverHost_Version = "IVRServerDriverHost_006";
inline constexpr const char* IVRSettings_Version = "IVRSettings_003";
inline constexpr const char* IVRProperties_Version = "IVRProperties_001";
inline constexpr const char* IVRDriverLog_Version = "IVRDriverLog_001";
inline constexpr const char* IVRDriverManager_Version = "IVRDriverManager_001";
inline constexpr const char* IVRResources_Version = "IVRResources_001";
inline constexpr const char* IVRDriverInput_Version = "IVRDriverInput_003";

// Handed to the provider's Init; every other interface is obtained through it.
class IVRDriverContext {
public:
    virtual void* GetGenericInterface(const char* interfaceVersion, EVRInitError* error = nullptr) = 0;  // 0
    virtual DriverHandle_t GetDriverHandle() = 0;                                                      // 1

protected:
    ~IVRDriverContext() = default;
};

// Implemented by the driver; the runtime calls it.
class IServerTrackedDeviceProvider {
public:
    virtual EVRInitError Init(IVRDriverContext* driverContext) = 0;  // 0
    virtual void Cleanup() = 0;                                      // 1
    virtual const char* const* GetInterfaceVersions() = 0;           // 2
    virtual void RunFrame() = 0;                                     // 3
    virtual bool ShouldBlockStandbyMode() = 0;                       // 4
    virtual void EnterStandby() = 0;                                 // 5
    virtual void LeaveStandby() = 0;                                 // 6

protected:
    ~IServerTrackedDeviceProvider() = default;
};

class IVRServerDriverHost {
public:
    virtual void placeholderTrackedDeviceAdded() = 0;                             // 0
    virtual void placeholderTrackedDevicePoseUpdated() = 0;                       // 1
    virtual void placeholderVsyncEvent() = 0;                                     // 2
    virtual void placeholderVendorSpecificEvent() = 0;                            // 3
    virtual void placeholderIsExiting() = 0;                                      // 4
    // True when one event was taken from the queue into `event`.
    virtual bool PollNextEvent(VREvent_t* event, std::uint32_t eventSize) = 0;    // 5
    virtual void placeholderGetRawTrackedDevicePoses() = 0;                       // 6
    virtual void placeholderRequestRestart() = 0;                                 // 7
    virtual void placeholderGetFrameTimings() = 0;                                // 8
    virtual void placeholderSetDisplayEyeToHead() = 0;                            // 9
    virtual void placeholderSetDisplayProjectionRaw() = 0;                        // 10
    virtual void placeholderSetRecommendedRenderTargetSize() = 0;                 // 11

protected:
    ~IVRServerDriverHost() = default;
};

class IVRSettings {
public:
    virtual void placeholderGetSettingsErrorNameFromEnum() = 0;  // 0
    virtual void placeholderSetBool() = 0;                       // 1
    virtual void placeholderSetInt32() = 0;                      // 2
    virtual void placeholderSetFloat() = 0;                      // 3
    virtual void placeholderSetString() = 0;                     // 4
    virtual void placeholderGetBool() = 0;                       // 5
    virtual void placeholderGetInt32() = 0;                      // 6
    virtual void placeholderGetFloat() = 0;                      // 7
    virtual void placeholderGetString() = 0;                     // 8
    virtual void placeholderRemoveSection() = 0;                 // 9
    virtual void placeholderRemoveKeyInSection() = 0;            // 10

protected:
    ~IVRSettings() = default;
};

class IVRProperties {
public:
    virtual void placeholderReadPropertyBatch() = 0;         // 0
    virtual void placeholderWritePropertyBatch() = 0;        // 1
    virtual void placeholderGetPropErrorNameFromEnum() = 0;  // 2
    // 0 (k_ulInvalidPropertyContainer) while the device has none.
    virtual PropertyContainerHandle_t TrackedDeviceToPropertyContainer(TrackedDeviceIndex_t device) = 0;  // 3

protected:
    ~IVRProperties() = default;
};

class IVRDriverLog {
public:
    virtual void Log(const char* message) = 0;  // 0

protected:
    ~IVRDriverLog() = default;
};

class IVRDriverManager {
public:
    virtual void placeholderGetDriverCount() = 0;   // 0
    virtual void placeholderGetDriverName() = 0;    // 1
    virtual void placeholderGetDriverHandle() = 0;  // 2
    virtual void placeholderIsEnabled() = 0;        // 3

protected:
    ~IVRDriverManager() = default;
};

class IVRResources {
public:
    virtual void placeholderLoadSharedResource() = 0;    // 0
    virtual void placeholderGetResourceFullPath() = 0;   // 1

protected:
    ~IVRResources() = default;
};

class IVRDriverInput {
public:
    virtual EVRInputError CreateBooleanComponent(PropertyContainerHandle_t container, const char* name,
                                                 VRInputComponentHandle_t* handle) = 0;                 // 0
    // The offset is in seconds from now (negative: in the past); it must be a double.
    virtual EVRInputError UpdateBooleanComponent(VRInputComponentHandle_t component, bool newValue,
                                                 double timeOffsetSeconds) = 0;                         // 1
    virtual void placeholderCreateScalarComponent() = 0;                                                // 2
    virtual void placeholderUpdateScalarComponent() = 0;                                                // 3
    virtual void placeholderCreateHapticComponent() = 0;                                                // 4
    virtual void placeholderCreateSkeletonComponent() = 0;                                              // 5
    virtual void placeholderUpdateSkeletonComponent() = 0;                                              // 6

protected:
    ~IVRDriverInput() = default;
};

// Every interface is one vtable pointer and nothing else, with no virtual destructor.
template <typename Interface>
constexpr bool isPlainRuntimeInterface =
    std::is_polymorphic_v<Interface> && !std::has_virtual_destructor_v<Interface> && sizeof(Interface) == sizeof(void*);

static_assert(isPlainRuntimeInterface<IVRDriverContext>);
static_assert(isPlainRuntimeInterface<IServerTrackedDeviceProvider>);
static_assert(isPlainRuntimeInterface<IVRServerDriverHost>);
static_assert(isPlainRuntimeInterface<IVRSettings>);
static_assert(isPlainRuntimeInterface<IVRProperties>);
static_assert(isPlainRuntimeInterface<IVRDriverLog>);
static_assert(isPlainRuntimeInterface<IVRDriverManager>);
static_assert(isPlainRuntimeInterface<IVRResources>);
static_assert(isPlainRuntimeInterface<IVRDriverInput>);

// Scalars as the runtime passes them.
static_assert(sizeof(bool) == 1);
static_assert(sizeof(EVRInitError) == 4 && sizeof(EVRInputError) == 4);
static_assert(sizeof(TrackedDeviceIndex_t) == 4);
static_assert(sizeof(PropertyContainerHandle_t) == 8 && sizeof(VRInputComponentHandle_t) == 8);

}  // namespace vr
