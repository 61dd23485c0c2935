#pragma once
// What the input does with one runtime event, seen through two small seams so
// that it runs without a runtime.

#include "steamvr/VRInput.h"

#include <cstdint>

namespace ravelt::steamvr {

class IVRSystemSeam {
public:
    virtual ~IVRSystemSeam() = default;
    virtual void acknowledgeQuitExiting() = 0;
};

class IEventSink {
public:
    virtual ~IEventSink() = default;
    virtual void onEvent(VREventType type) = 0;
};

// The runtime's quit event (700) is logged, acknowledged, then reported as
// Quit, in that order; every other event is ignored.
void handleVREvent(IVRSystemSeam& system, IEventSink& sink, std::uint32_t eventType);

}  // namespace ravelt::steamvr
