#pragma once
// The desktop program after the command line and the single-instance check:
// window, application object, icon, main loop and teardown.

#include "apps/CommandLine.h"

#include <windows.h>

namespace ravelt::apps {

// Owns the single-instance mutex from here on and closes it last. Returns the exit code.
int runDesktopProgram(HINSTANCE instance, int showCommand, const CommandLineOptions& options,
                      HANDLE singleInstanceMutex);

}  // namespace ravelt::apps
