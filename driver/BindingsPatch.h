#pragma once
// The driver's patch-all step at every SteamVR start: the generic-headset
// bindings, then the headset's own controller-type files.

#include "bindings/BindingsLog.h"

namespace ravelt::driver {

// True only when both the generic-headset bindings are patched and at least
// one controller-type file was written now. Never throws.
bool patchAllBindings(bindings::BindingsLogCallback log);

}  // namespace ravelt::driver
