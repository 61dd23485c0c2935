// Entry point of the desktop program: the command line, its jobs, the
// single-instance rule, then the desktop program itself.
#include "apps/CommandLine.h"
#include "apps/win/DesktopProgram.h"
#include "apps/win/Jobs.h"
#include "apps/win/ParentConsole.h"
#include "apps/win/Window.h"

#include <windows.h>
#include <shellapi.h>

namespace {

using ravelt::apps::CommandLineJob;
using ravelt::apps::CommandLineOptions;

CommandLineOptions readProcessCommandLine() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const CommandLineOptions options = ravelt::apps::parseCommandLine(count, arguments);
    if (arguments != nullptr) {
        LocalFree(arguments);
    }
    return options;
}

// Shows the first instance unless this start asked to stay hidden.
void handOverToFirstInstance(const CommandLineOptions& options) {
    if (options.minimized) {
        return;
    }
    // Not found while the first instance is still starting: nothing to show yet.
    if (const HWND first = FindWindowW(ravelt::apps::kWindowClassName, nullptr)) {
        PostMessageW(first, WM_COMMAND, ravelt::apps::ID_TRAY_SHOW, 0);
        SetForegroundWindow(first);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    const CommandLineOptions options = readProcessCommandLine();
    const CommandLineJob job = ravelt::apps::chooseJob(options);
    // Only a job writes to the terminal it was started from. The desktop
    // program never joins one: closing that terminal would end it at once,
    // without its shutdown.
    if (job != CommandLineJob::None) {
        ravelt::apps::useParentConsoleForMissingStandardError();
    }
    switch (job) {
        case CommandLineJob::RegisterManifest:
        case CommandLineJob::UnregisterManifest:
            return ravelt::apps::runManifestJob(options);
        case CommandLineJob::PatchBindings:
        case CommandLineJob::UnpatchBindings:
            return ravelt::apps::runBindingsJob(options);
        case CommandLineJob::None:
            break;
    }
    const HANDLE singleInstance = CreateMutexW(nullptr, TRUE, L"RaveltSingleInstance");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        handOverToFirstInstance(options);
        CloseHandle(singleInstance);
        return 0;
    }
    return ravelt::apps::runDesktopProgram(instance, showCommand, options, singleInstance);
}
