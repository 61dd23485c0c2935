/*
 * Turns the wide-character argument list into five flags by exact comparison against a fixed
 * switch table, then picks one job from those flags by a fixed priority. Several switches may be
 * set at once; only chooseJob decides which of them counts, and minimized is never a job.
 */
#include "apps/CommandLine.h"

#include <string_view>

namespace ravelt::apps {

CommandLineOptions parseCommandLine(int argc, const wchar_t* const* argv) {
    CommandLineOptions options;
    if (argv == nullptr || argc <= 1) {
        return options;
    }
    // Each row pairs a switch's text with a pointer to the bool it sets, so a new flag needs one
    // row here and one field in CommandLineOptions.
    const struct {
        std::wstring_view text;
        bool CommandLineOptions::*field;
    } switches[] = {
        {L"--register-vrmanifest", &CommandLineOptions::registerManifest},
        {L"--unregister-vrmanifest", &CommandLineOptions::unregisterManifest},
        {L"--minimized", &CommandLineOptions::minimized},
        {L"--patch-bindings", &CommandLineOptions::patchBindings},
        {L"--unpatch-bindings", &CommandLineOptions::unpatchBindings},
    };
    for (int index = 1; index < argc; ++index) {
        if (argv[index] == nullptr) {
            continue;
        }
        for (const auto& option : switches) {
            // The whole argument must equal the text, so "--minimized=1" or "--Minimized" matches
            // nothing; a repeated switch just sets its flag again.
            if (option.text == argv[index]) {
                options.*option.field = true;
            }
        }
    }
    return options;
}

CommandLineJob chooseJob(const CommandLineOptions& options) {
    if (options.registerManifest) {
        return CommandLineJob::RegisterManifest;
    }
    if (options.unregisterManifest) {
        return CommandLineJob::UnregisterManifest;
    }
    if (options.patchBindings) {
        return CommandLineJob::PatchBindings;
    }
    if (options.unpatchBindings) {
        return CommandLineJob::UnpatchBindings;
    }
    return CommandLineJob::None;
}

}  // namespace ravelt::apps
