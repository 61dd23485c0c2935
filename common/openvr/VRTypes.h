/*
 * Declares, in namespace vr, the handle types, sentinel constants, enums and event structs that
 * the driver and the client share with the runtime. Every enum has a fixed 32-bit underlying type.
 * The static_asserts at the end pin the event structs' sizes, alignments and data offset on each
 * platform. A change to a member or to the packing therefore fails to compile instead of
 * misreading events.
 */
#pragma once
// Our own ABI-compatible declarations of the OpenVR types that both the driver
// and the desktop program's client use. Layouts follow the runtime's (Win64:
// natural alignment; elsewhere VREvent_t keeps the runtime's 4-byte packing).

#include <cstddef>
#include <cstdint>

namespace vr {

using TrackedDeviceIndex_t = std::uint32_t;
using PropertyContainerHandle_t = std::uint64_t;
using DriverHandle_t = PropertyContainerHandle_t;
using VRInputComponentHandle_t = std::uint64_t;

// Zero is the invalid handle for both input components and property containers, so a
// value-initialised handle is invalid.
constexpr VRInputComponentHandle_t k_ulInvalidInputComponentHandle = 0;
constexpr PropertyContainerHandle_t k_ulInvalidPropertyContainer = 0;
constexpr TrackedDeviceIndex_t k_unTrackedDeviceIndex_Hmd = 0;
// The two top values of the 32-bit index type serve as sentinels; k_unMaxTrackedDeviceCount lies
// far below them.
constexpr TrackedDeviceIndex_t k_unTrackedDeviceIndexOther = 0xFFFFFFFE;
constexpr TrackedDeviceIndex_t k_unTrackedDeviceIndexInvalid = 0xFFFFFFFF;
constexpr std::uint32_t k_unMaxTrackedDeviceCount = 64;

// The uint32_t base matches VREvent_t::eventType, so these values compare directly with that
// field.
enum EVREventType : std::uint32_t {
    VREvent_None = 0,
    VREvent_TrackedDeviceActivated = 100,
    VREvent_TrackedDeviceDeactivated = 101,
    VREvent_Quit = 700,
    VREvent_ProcessQuit = 701,
    VREvent_QuitAcknowledged = 703,
    VREvent_DriverRequestedQuit = 704,
};

enum EVRApplicationType : std::int32_t {
    VRApplication_Other = 0,
    VRApplication_Scene = 1,
    VRApplication_Overlay = 2,
    VRApplication_Background = 3,
    VRApplication_Utility = 4,
};

// The values this system meets; the runtime has more.
enum EVRInitError : std::int32_t {
    VRInitError_None = 0,
    VRInitError_Unknown = 1,
    VRInitError_Init_InstallationNotFound = 100,
    VRInitError_Init_InstallationCorrupt = 101,
    VRInitError_Init_VRClientDLLNotFound = 102,
    VRInitError_Init_FileNotFound = 103,
    VRInitError_Init_FactoryNotFound = 104,
    VRInitError_Init_InterfaceNotFound = 105,
    VRInitError_Init_InvalidInterface = 106,
    VRInitError_Init_HmdNotFound = 108,
    VRInitError_Init_NotInitialized = 109,
    VRInitError_Init_PathRegistryNotFound = 110,
    VRInitError_Init_InitCanceledByUser = 116,
    VRInitError_Init_NoServerForBackgroundApp = 121,
    VRInitError_Driver_Failed = 200,
    VRInitError_Driver_Unknown = 201,
    VRInitError_Driver_NotLoaded = 203,
    VRInitError_IPC_ServerInitFailed = 300,
    VRInitError_IPC_ConnectFailed = 301,
};

// The fixed int32_t base keeps the enum four bytes wide, whatever values it lists.
enum EVRInputError : std::int32_t {
    VRInputError_None = 0,
    VRInputError_NameNotFound = 1,
    VRInputError_WrongType = 2,
    VRInputError_InvalidHandle = 3,
    VRInputError_InvalidParam = 4,
    VRInputError_NoSteam = 5,
    VRInputError_MaxCapacityReached = 6,
    VRInputError_IPCError = 7,
    VRInputError_NoActiveActionSet = 8,
    VRInputError_InvalidDevice = 9,
    VRInputError_InvalidSkeleton = 10,
    VRInputError_InvalidBoneCount = 11,
    VRInputError_InvalidCompressedData = 12,
    VRInputError_NoData = 13,
    VRInputError_BufferTooSmall = 14,
    VRInputError_MismatchedActionManifest = 15,
    VRInputError_MissingSkeletonData = 16,
    VRInputError_InvalidBoneIndex = 17,
    VRInputError_InvalidPriority = 18,
    VRInputError_PermissionDenied = 19,
    VRInputError_InvalidRenderModel = 20,
};

enum EVRApplicationError : std::int32_t {
    VRApplicationError_None = 0,
    VRApplicationError_AppKeyAlreadyExists = 100,
    VRApplicationError_NoManifest = 101,
    VRApplicationError_NoApplication = 102,
    VRApplicationError_InvalidIndex = 103,
    VRApplicationError_UnknownApplication = 104,
    VRApplicationError_IPCFailed = 105,
    VRApplicationError_ApplicationAlreadyRunning = 106,
    VRApplicationError_InvalidManifest = 107,
    VRApplicationError_InvalidApplication = 108,
    VRApplicationError_LaunchFailed = 109,
    VRApplicationError_ApplicationAlreadyStarting = 110,
    VRApplicationError_LaunchInProgress = 111,
    VRApplicationError_OldApplicationQuitting = 112,
    VRApplicationError_TransitionAborted = 113,
    VRApplicationError_IsTemplate = 114,
    VRApplicationError_SteamVRIsExiting = 115,
    VRApplicationError_BufferTooSmall = 200,
    VRApplicationError_PropertyNotSet = 201,
    VRApplicationError_UnknownProperty = 202,
    VRApplicationError_InvalidParameter = 203,
    VRApplicationError_NotImplemented = 300,
};

// Two 4-byte ids and two bools make 10 bytes; uint32_t alignment pads them to 12, as the first
// static_assert requires.
struct VREvent_Process_t {
    std::uint32_t pid;
    std::uint32_t oldPid;
    bool bForced;
    bool bConnectionLost;
};

// Only the member this system reads is named; `reserved` gives the union its full size.
union VREvent_Data_t {
    // Six uint64_t give the union 48 bytes and 8-byte alignment, whichever member is read.
    std::uint64_t reserved[6];
    VREvent_Process_t process;
};

#if !defined(_WIN32)
#pragma pack(push, 4)
#endif
// On Win64 the three 4-byte fields end at 12, and data, aligned to 8, starts at 16, for 64 bytes.
// Under pack(4), data starts at 12 and the total is 60.
struct VREvent_t {
    std::uint32_t eventType;
    TrackedDeviceIndex_t trackedDeviceIndex;
    float eventAgeSeconds;
    VREvent_Data_t data;
};
#if !defined(_WIN32)
#pragma pack(pop)
#endif

static_assert(sizeof(VREvent_Process_t) == 12);
static_assert(sizeof(VREvent_Data_t) == 48 && alignof(VREvent_Data_t) == 8);
#if defined(_WIN32)
static_assert(sizeof(VREvent_t) == 64 && alignof(VREvent_t) == 8 && offsetof(VREvent_t, data) == 16);
#else
static_assert(sizeof(VREvent_t) == 60 && alignof(VREvent_t) == 4 && offsetof(VREvent_t, data) == 12);
#endif

}  // namespace vr
