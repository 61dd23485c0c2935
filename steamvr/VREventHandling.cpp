/*
 * Handles one runtime event: only the quit event is acted on, by logging it, acknowledging the
 * quit, and then passing Quit to the sink.
 */
#include "steamvr/VREventHandling.h"

#include "common/Log.h"
#include "common/openvr/VRTypes.h"

namespace ravelt::steamvr {

void handleVREvent(IVRSystemSeam& system, IEventSink& sink, std::uint32_t eventType) {
    if (eventType != vr::VREvent_Quit) {
        return;
    }
    common::logMessage(common::LogLevel::Info, "SteamVR quit event received");
    system.acknowledgeQuitExiting();
    sink.onEvent(VREventType::Quit);
}

}  // namespace ravelt::steamvr
