// The frame work of the device provider: where a queued tap becomes a press of
// /input/system/click, released 150 ms after the last tap.
#include "driver/DeviceProvider.h"

#include "driver/DriverLog.h"
#include "driver/EntryGuard.h"
#include "driver/openvr/DriverContext.h"

#include <chrono>

namespace ravelt::driver {
namespace {

// SteamVR's handle type is cast to unsigned long long so that it always matches %llu.
unsigned long long printable(vr::VRInputComponentHandle_t handle) { return static_cast<unsigned long long>(handle); }

}  // namespace

void DeviceProvider::RunFrame() {
    // A throw inside the frame is logged and swallowed here. The frame's remaining steps are
    // skipped, and the next frame starts over.
    runGuarded("RunFrame", [this] { frame(); });
}

void DeviceProvider::frame() {
    // Logged once per initialization: resetClickFields clears the flag, so a later Init logs the
    // banner again.
    if (!bannerLogged) {
        driverLog("Ravelt driver v%s built %s %s - RunFrame starting\n", kDriverVersion, __DATE__, __TIME__);
        bannerLogged = true;
    }
    // Events go first, so a headset deactivated this frame has its handle invalidated before any
    // tap could be pressed through it.
    handleEvents();
    // Both NotCreated and Invalid retry creation on every frame until it succeeds.
    if (clickState != ClickComponentState::Created) {
        createClickComponent();
    }
    drainTaps();
    // Each tap moves the release 150 ms past itself. Taps at 0 and 100 ms give releaseAt 250 ms
    // and one continuous press.
    if (releasePending && nowNs() >= releaseAt) {
        releaseClick();
    }
    // A backstop that releases after 5 s without a tap, whether or not a timed release is pending.
    if (held && nowNs() - lastTapTime > kMaxHoldNs) {
        driverLog("Ravelt: max-hold watchdog fired (no UP received in %lldms)\n",
                  static_cast<long long>(kMaxHoldNs / 1'000'000));
        releaseClick();
    }
}

void DeviceProvider::handleEvents() {
    vr::IVRServerDriverHost* host = getServerDriverHost();
    if (host == nullptr) {
        return;
    }
    vr::VREvent_t event{};
    // Every queued event is read each frame, but only the headset's deactivation is acted on.
    while (host->PollNextEvent(&event, sizeof(event))) {
        if (event.eventType == vr::VREvent_TrackedDeviceDeactivated &&
            event.trackedDeviceIndex == vr::k_unTrackedDeviceIndex_Hmd) {
            // The component went with the headset: no update is sent through it.
            clickHandle = vr::k_ulInvalidInputComponentHandle;
            clickState = ClickComponentState::Invalid;
            held = false;
            down = false;
            releasePending = false;
            driverLog("Ravelt: HMD deactivated, handle invalidated\n");
        }
    }
}

void DeviceProvider::createClickComponent() {
    vr::IVRProperties* properties = getProperties();
    if (properties == nullptr) {
        return;
    }
    const vr::PropertyContainerHandle_t container =
        properties->TrackedDeviceToPropertyContainer(vr::k_unTrackedDeviceIndex_Hmd);
    // The headset has no container yet. The note is logged once, until a component is created.
    if (container == vr::k_ulInvalidPropertyContainer) {
        if (!awaitingContainerLogged) {
            driverLog("Ravelt: awaiting HMD container\n");
            awaitingContainerLogged = true;
        }
        return;
    }
    vr::IVRDriverInput* input = getDriverInput();
    if (input == nullptr) {
        driverLog("Ravelt: CreateBooleanComponent failed: no %s\n", vr::IVRDriverInput_Version);
        return;
    }
    // On failure the state is left as it was, so the next frame tries again.
    const vr::EVRInputError error = input->CreateBooleanComponent(container, kClickInputPath, &clickHandle);
    if (error == vr::VRInputError_None) {
        driverLog("Ravelt: /input/system/click created (handle=%llu)\n", printable(clickHandle));
        clickState = ClickComponentState::Created;
        awaitingContainerLogged = false;
    } else {
        driverLog("Ravelt: CreateBooleanComponent failed: %s (%d)\n", inputErrorName(error), static_cast<int>(error));
        clickHandle = vr::k_ulInvalidInputComponentHandle;
    }
}

void DeviceProvider::drainTaps() {
    if (!tapQueue) {
        return;
    }
    // One entry per lock: the lock is never held across a SteamVR call or a line.
    while (tapQueue->tryPop()) {
        // Taps that arrive while there is no component are consumed and lost, not kept for a later
        // frame.
        if (clickState != ClickComponentState::Created) {
            driverLog("Ravelt: dropped tap command (handle invalid)\n");
            continue;
        }
        lastTapTime = nowNs();
        // A tap while the button is already down only pushes the release back; no second down is
        // sent.
        if (!down) {
            press();
        }
        // Set even when the press failed. The component is then no longer Created, so releaseClick
        // sends nothing and only clears the flags.
        releaseAt = lastTapTime + kReleaseDelayNs;
        releasePending = true;
    }
}

void DeviceProvider::press() {
    if (updateClick(true)) {
        held = true;
        down = true;
    }
}

void DeviceProvider::releaseClick() {
    // An up is sent only if a down went out through a live component; the flags are cleared either
    // way.
    if (clickState == ClickComponentState::Created && down) {
        updateClick(false);
    }
    held = false;
    down = false;
    releasePending = false;
}

bool DeviceProvider::updateClick(bool value) {
    const char* direction = value ? "down" : "up";
    vr::IVRDriverInput* input = getDriverInput();
    if (input == nullptr) {
        driverLog("Ravelt: UpdateBooleanComponent(%s) failed: no %s\n", direction, vr::IVRDriverInput_Version);
        markComponentLost();
        return false;
    }
    // A zero time offset: the new value counts as of now.
    const vr::EVRInputError error = input->UpdateBooleanComponent(clickHandle, value, 0.0);
    if (error != vr::VRInputError_None) {
        driverLog("Ravelt: UpdateBooleanComponent(%s) failed: %s (%d)\n", direction, inputErrorName(error),
                  static_cast<int>(error));
        markComponentLost();
        return false;
    }
    driverLog("Ravelt: UpdateBooleanComponent(%s) OK (handle=%llu)\n", direction, printable(clickHandle));
    return true;
}

// A failed update means the component is gone: it is created again on a later
// frame, and nothing more is sent through the old handle.
void DeviceProvider::markComponentLost() {
    clickHandle = vr::k_ulInvalidInputComponentHandle;
    clickState = ClickComponentState::Invalid;
    held = false;
    down = false;
}

std::int64_t DeviceProvider::nowNs() const {
    // Only differences of these values are used, so the clock's epoch does not matter.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now().time_since_epoch()).count();
}

}  // namespace ravelt::driver
