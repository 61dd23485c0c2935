/*
 * Plays the runtime's side of the OpenVR driver interfaces for tests. A SimDriverContext owns an
 * Interfaces bundle of seven fakes, each holding a reference back to the context.
 * GetGenericInterface records every request and hands out a fake by version string, unless the
 * script marks that version missing or throwing. The fakes read the SimScript and the current
 * frame from the context to decide what to return, and write calls into the shared SimRecord.
 * Slots the driver should not use only record an unexpected call.
 */
#include "tests/fakes/steamvr_server/SimDriverContext.h"

#include <chrono>
#include <mutex>
#include <stdexcept>

namespace ravelt::tests::sim {
namespace {

// These fixed handles are what the fakes return. Component handles start at kFirstComponentHandle
// and grow by one per successful creation.
constexpr vr::DriverHandle_t kDriverHandle = 0x4400000001ULL;
constexpr vr::VRInputComponentHandle_t kFirstComponentHandle = 0x4300000001ULL;

// The slots the driver must never call record themselves as unexpected.
#define RAVELT_SIM_UNEXPECTED(name) \
    void placeholder##name() override { owner.getRecord().addUnexpectedCall(#name); }

class SimServerDriverHost final : public vr::IVRServerDriverHost {
public:
    explicit SimServerDriverHost(SimDriverContext& context) : owner(context) {}

    // Each name expands to an override of placeholder plus that name, which records the name as an
    // unexpected call and does nothing else.
    RAVELT_SIM_UNEXPECTED(TrackedDeviceAdded)
    RAVELT_SIM_UNEXPECTED(TrackedDevicePoseUpdated)
    RAVELT_SIM_UNEXPECTED(VsyncEvent)
    RAVELT_SIM_UNEXPECTED(VendorSpecificEvent)
    RAVELT_SIM_UNEXPECTED(IsExiting)
    RAVELT_SIM_UNEXPECTED(GetRawTrackedDevicePoses)
    RAVELT_SIM_UNEXPECTED(RequestRestart)
    RAVELT_SIM_UNEXPECTED(GetFrameTimings)
    RAVELT_SIM_UNEXPECTED(SetDisplayEyeToHead)
    RAVELT_SIM_UNEXPECTED(SetDisplayProjectionRaw)
    RAVELT_SIM_UNEXPECTED(SetRecommendedRenderTargetSize)

    // Hands out, once each, the scripted events whose frame has come.
    bool PollNextEvent(vr::VREvent_t* event, std::uint32_t eventSize) override {
        // A caller using a different event struct size gets false and an unexpected-call entry,
        // and nothing is written to event.
        if (eventSize != sizeof(vr::VREvent_t)) {
            owner.getRecord().addUnexpectedCall("PollNextEvent with size " + std::to_string(eventSize));
            return false;
        }
        const auto& events = owner.getScript().events;
        // The cursor is shared by every thread that polls, so reading and advancing it happen
        // under the lock.
        std::lock_guard lock(mutex);
        // The cursor assumes events in frame order and never moves back. In frame 5, events for
        // frames 3 and 5 are both consumed, but only the frame 5 one is returned. Between frames
        // the frame is -1, so no event is handed out then.
        while (next < events.size() && events[next].frame <= owner.getFrame()) {
            const ScriptedEvent& scripted = events[next++];
            if (scripted.frame < owner.getFrame()) {
                continue;  // its frame was never run
            }
            *event = vr::VREvent_t{};
            event->eventType = scripted.eventType;
            event->trackedDeviceIndex = scripted.device;
            owner.getRecord().addPolledEvent();
            return true;
        }
        return false;
    }

private:
    SimDriverContext& owner;
    std::mutex mutex;
    std::size_t next = 0;
};

class SimSettings final : public vr::IVRSettings {
public:
    explicit SimSettings(SimDriverContext& context) : owner(context) {}
    RAVELT_SIM_UNEXPECTED(GetSettingsErrorNameFromEnum)
    RAVELT_SIM_UNEXPECTED(SetBool)
    RAVELT_SIM_UNEXPECTED(SetInt32)
    RAVELT_SIM_UNEXPECTED(SetFloat)
    RAVELT_SIM_UNEXPECTED(SetString)
    RAVELT_SIM_UNEXPECTED(GetBool)
    RAVELT_SIM_UNEXPECTED(GetInt32)
    RAVELT_SIM_UNEXPECTED(GetFloat)
    RAVELT_SIM_UNEXPECTED(GetString)
    RAVELT_SIM_UNEXPECTED(RemoveSection)
    RAVELT_SIM_UNEXPECTED(RemoveKeyInSection)

private:
    SimDriverContext& owner;
};

class SimProperties final : public vr::IVRProperties {
public:
    explicit SimProperties(SimDriverContext& context) : owner(context) {}
    RAVELT_SIM_UNEXPECTED(ReadPropertyBatch)
    RAVELT_SIM_UNEXPECTED(WritePropertyBatch)
    RAVELT_SIM_UNEXPECTED(GetPropErrorNameFromEnum)

    vr::PropertyContainerHandle_t TrackedDeviceToPropertyContainer(vr::TrackedDeviceIndex_t device) override {
        const SimScript& script = owner.getScript();
        const int frame = owner.getFrame();
        // Only the headset index gets a container, and only from containerFromFrame on. Between
        // frames the frame is -1, so even a container from frame 0 is absent then.
        bool present = device == vr::k_unTrackedDeviceIndex_Hmd && frame >= script.containerFromFrame;
        // Any gap holding the current frame hides the container: a gap from 10 to 12 makes frames
        // 10 and 11 return the invalid container.
        for (const FrameRange& gap : script.containerGaps) {
            present = present && !gap.contains(frame);
        }
        return present ? script.headsetContainer : vr::k_ulInvalidPropertyContainer;
    }

private:
    SimDriverContext& owner;
};

class SimDriverLog final : public vr::IVRDriverLog {
public:
    explicit SimDriverLog(SimDriverContext& context) : owner(context) {}
    void Log(const char* message) override {
        // Stamps each line with the current frame (-1 between frames) and the context clock. A
        // null message is stored as the text (null).
        owner.getRecord().addLog({owner.getFrame(), owner.nowNs(), message != nullptr ? message : "(null)"});
    }

private:
    SimDriverContext& owner;
};

class SimDriverManager final : public vr::IVRDriverManager {
public:
    explicit SimDriverManager(SimDriverContext& context) : owner(context) {}
    RAVELT_SIM_UNEXPECTED(GetDriverCount)
    RAVELT_SIM_UNEXPECTED(GetDriverName)
    RAVELT_SIM_UNEXPECTED(GetDriverHandle)
    RAVELT_SIM_UNEXPECTED(IsEnabled)

private:
    SimDriverContext& owner;
};

class SimResources final : public vr::IVRResources {
public:
    explicit SimResources(SimDriverContext& context) : owner(context) {}
    RAVELT_SIM_UNEXPECTED(LoadSharedResource)
    RAVELT_SIM_UNEXPECTED(GetResourceFullPath)

private:
    SimDriverContext& owner;
};

class SimDriverInput final : public vr::IVRDriverInput {
public:
    explicit SimDriverInput(SimDriverContext& context) : owner(context) {}
    RAVELT_SIM_UNEXPECTED(CreateScalarComponent)
    RAVELT_SIM_UNEXPECTED(UpdateScalarComponent)
    RAVELT_SIM_UNEXPECTED(CreateHapticComponent)
    RAVELT_SIM_UNEXPECTED(CreateSkeletonComponent)
    RAVELT_SIM_UNEXPECTED(UpdateSkeletonComponent)

    vr::EVRInputError CreateBooleanComponent(vr::PropertyContainerHandle_t container, const char* name,
                                             vr::VRInputComponentHandle_t* handle) override {
        // One lock per fake covers the creation and update counters and nextHandle together.
        std::lock_guard lock(mutex);
        // The counter rises on every call, failed or not, so failedCreations key 2 fails the
        // second call whatever happened to the first.
        const auto failure = owner.getScript().failedCreations.find(++creations);
        vr::EVRInputError result = vr::VRInputError_None;
        if (failure != owner.getScript().failedCreations.end()) {
            result = failure->second;
        } else if (container != owner.getScript().headsetContainer) {
            result = vr::VRInputError_InvalidHandle;
        } else {
            *handle = nextHandle++;
        }
        // *handle is read only on success, so on a failed call the caller's handle is neither
        // written nor read.
        owner.getRecord().addCreate({owner.getFrame(), container, name != nullptr ? name : "",
                                     result, result == vr::VRInputError_None ? *handle : 0});
        return result;
    }

    vr::EVRInputError UpdateBooleanComponent(vr::VRInputComponentHandle_t component, bool newValue,
                                             double timeOffset) override {
        std::lock_guard lock(mutex);
        // Counted from 1 per update call, like creations, whatever the outcome.
        const auto failure = owner.getScript().failedUpdates.find(++updates);
        vr::EVRInputError result = vr::VRInputError_None;
        if (failure != owner.getScript().failedUpdates.end()) {
            result = failure->second;
        } else if (component == 0 || component >= nextHandle) {
            result = vr::VRInputError_InvalidHandle;
        }
        owner.getRecord().addUpdate({owner.getFrame(), owner.nowNs(), component, newValue, timeOffset, result});
        return result;
    }

private:
    SimDriverContext& owner;
    std::mutex mutex;
    int creations = 0;
    int updates = 0;
    vr::VRInputComponentHandle_t nextHandle = kFirstComponentHandle;
};

#undef RAVELT_SIM_UNEXPECTED

}  // namespace

// The bundle is built after the context's other members, so every fake's reference points to a
// context whose script, clock and record already exist.
struct SimDriverContext::Interfaces {
    explicit Interfaces(SimDriverContext& context)
        : host(context), settings(context), properties(context), log(context), manager(context),
          resources(context), input(context) {}

    SimServerDriverHost host;
    SimSettings settings;
    SimProperties properties;
    SimDriverLog log;
    SimDriverManager manager;
    SimResources resources;
    SimDriverInput input;
};

SimDriverContext::SimDriverContext(SimScript simScript, common::IClock& simClock)
    : script(std::move(simScript)), clock(simClock), interfaces(std::make_unique<Interfaces>(*this)) {}

SimDriverContext::~SimDriverContext() = default;

void* SimDriverContext::GetGenericInterface(const char* interfaceVersion, vr::EVRInitError* error) {
    const std::string version = interfaceVersion != nullptr ? interfaceVersion : "";
    record.addInterfaceRequest(version);
    // The request is recorded first. A throwing version then throws before any lookup, even if it
    // is also listed as missing.
    if (script.throwingInterfaces.count(version) != 0) {
        throw std::runtime_error("simulated runtime failure for " + version);
    }
    void* found = nullptr;
    // An unknown or missing version leaves found null and reports InterfaceNotFound when error is
    // given.
    if (script.missingInterfaces.count(version) == 0) {
        // Each fake is cast to its interface type, so the void pointer matches what the caller
        // casts it back to.
        if (version == vr::IVRServerDriverHost_Version) found = static_cast<vr::IVRServerDriverHost*>(&interfaces->host);
        if (version == vr::IVRSettings_Version) found = static_cast<vr::IVRSettings*>(&interfaces->settings);
        if (version == vr::IVRProperties_Version) found = static_cast<vr::IVRProperties*>(&interfaces->properties);
        if (version == vr::IVRDriverLog_Version) found = static_cast<vr::IVRDriverLog*>(&interfaces->log);
        if (version == vr::IVRDriverManager_Version) found = static_cast<vr::IVRDriverManager*>(&interfaces->manager);
        if (version == vr::IVRResources_Version) found = static_cast<vr::IVRResources*>(&interfaces->resources);
        if (version == vr::IVRDriverInput_Version) found = static_cast<vr::IVRDriverInput*>(&interfaces->input);
    }
    if (error != nullptr) {
        *error = found != nullptr ? vr::VRInitError_None : vr::VRInitError_Init_InterfaceNotFound;
    }
    return found;
}

vr::DriverHandle_t SimDriverContext::GetDriverHandle() { return kDriverHandle; }

std::int64_t SimDriverContext::nowNs() const {
    // Reads the injected clock, so a stepped test clock moves these stamps too.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now().time_since_epoch()).count();
}

}  // namespace ravelt::tests::sim
