#pragma once
// One visible pass of the main loop: the control screen built, drawn and
// presented, what Present reports acted on, and ImGui's Direct3D 11 renderer,
// which a lost device takes down with it.

#include "apps/MainLoopPacing.h"
#include "apps/RaveltApp.h"

namespace ravelt::apps {

// ImGui's Direct3D 11 backend on the current device.
void startImGuiRenderer();
// Only when it is up: a lost device that could not be made again leaves it down.
void stopImGuiRenderer();

// Without a render-target view or a device the screen is still built (its
// actions run) but nothing is drawn or presented: the pass is a skipped one.
// So is a pass whose window is occluded. A lost device (Present reports it
// removed or reset, or no view can be made on a device that reports itself
// removed) is logged once, then device, swap chain, view and ImGui's objects
// are made again; while that fails, each pass tries once more.
PassEnd drawFrame(RaveltApp& app);

}  // namespace ravelt::apps
