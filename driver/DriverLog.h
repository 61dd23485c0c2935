#pragma once
// The driver's one log sink: SteamVR's driver log when the runtime offers it,
// standard error ("[Ravelt Driver] ...") when it does not.

#include "common/openvr/VRTypes.h"

#if defined(__MINGW32__)
#define RAVELT_DRIVER_PRINTF(formatIndex, firstArg) __attribute__((format(gnu_printf, formatIndex, firstArg)))
#else
#define RAVELT_DRIVER_PRINTF(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))
#endif

namespace ravelt::driver {

// Formats printf-style into at most 1023 characters and writes them as they are:
// callers end their lines with "\n" themselves. Safe on any thread; never throws.
void driverLog(const char* format, ...) noexcept RAVELT_DRIVER_PRINTF(1, 2);

// The error's name without its common prefix ("None" .. "InvalidRenderModel"),
// "Unknown" for any other value. Never null.
const char* inputErrorName(vr::EVRInputError error);

// Where the bindings patcher's finished lines go: written literally, so a
// percent sign in a line reads no arguments.
void driverBindingsLogCallback(const char* line);

}  // namespace ravelt::driver
