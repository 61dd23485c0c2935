#include "apps/win/DesktopProgram.h"

namespace ravelt::apps {

// Window, application object, icon and main loop are wired in here next.
int runDesktopProgram(HINSTANCE, int, const CommandLineOptions&, HANDLE singleInstanceMutex) {
    CloseHandle(singleInstanceMutex);
    return 0;
}

}  // namespace ravelt::apps
