#pragma once
// The desktop program's command line: five switches, no values, no usage text.

namespace ravelt::apps {

struct CommandLineOptions {
    bool registerManifest = false;
    bool unregisterManifest = false;
    bool minimized = false;
    bool patchBindings = false;
    bool unpatchBindings = false;
};

// Index 0 is the program; null entries and anything not matched exactly are ignored.
CommandLineOptions parseCommandLine(int argc, const wchar_t* const* argv);

// The one job a command line asks for; None starts the desktop program.
enum class CommandLineJob { None, RegisterManifest, UnregisterManifest, PatchBindings, UnpatchBindings };

// Manifest jobs win over bindings jobs, registering over unregistering, patching over unpatching.
CommandLineJob chooseJob(const CommandLineOptions& options);

}  // namespace ravelt::apps
