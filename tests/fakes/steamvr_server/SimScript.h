#pragma once
// What the simulated SteamVR server does to the driver, frame by frame.

#include "common/openvr/VRTypes.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ravelt::tests::sim {

struct FrameRange {
    int from;  // first frame of the range
    int to;    // first frame after it
    bool contains(int frame) const { return frame >= from && frame < to; }
};

struct ScriptedEvent {
    int frame;
    std::uint32_t eventType;
    vr::TrackedDeviceIndex_t device;
};

struct SimScript {
    // Interface versions the driver context does not give.
    std::set<std::string> missingInterfaces;
    // Interface versions whose request throws, as a broken runtime might.
    std::set<std::string> throwingInterfaces;
    // The headset's property container exists from this frame on, apart from the gaps.
    int containerFromFrame = 0;
    std::vector<FrameRange> containerGaps;
    vr::PropertyContainerHandle_t headsetContainer = 0x4D00000001ULL;
    // Events handed out by PollNextEvent in their frame.
    std::vector<ScriptedEvent> events;
    // Calls that fail, by their number counted from 1: the n-th creation or update.
    std::map<int, vr::EVRInputError> failedCreations;
    std::map<int, vr::EVRInputError> failedUpdates;
};

}  // namespace ravelt::tests::sim
