#pragma once
// The command-line jobs: each runs before any window or single-instance check,
// logs to standard error and gives the program's exit code, 0 or 1.

#include "apps/CommandLine.h"

namespace ravelt::apps {

// Registers (when asked, else unregisters) app.vrmanifest through a utility connection to SteamVR.
int runManifestJob(const CommandLineOptions& options);

// Patches (when asked, else unpatches) SteamVR's binding files.
int runBindingsJob(const CommandLineOptions& options);

// Where the bindings jobs send the patcher's lines: logged unchanged at Info.
void appBindingsLogCallback(const char* line);

}  // namespace ravelt::apps
