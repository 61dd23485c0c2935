/*
 * Runs the desktop program from window creation to exit: the window class and window, the Direct3D
 * device, ImGui, the application object's hooks and initialisation, the tray icon, the start-up
 * connection thread, then the main loop until the application clears running. Each failure before
 * the loop undoes exactly what has been made so far, in reverse order, and closes the
 * single-instance mutex. The normal exit shuts the application down first and then tears down the
 * same way. The application object and the window state are file-level statics shared by every
 * step.
 */
#include "apps/win/DesktopProgram.h"

#include "apps/ConnectionRetries.h"
#include "apps/MainLoopPacing.h"
#include "apps/RaveltApp.h"
#include "apps/win/Direct3D.h"
#include "apps/win/Frame.h"
#include "apps/win/TrayIcon.h"
#include "apps/win/Window.h"
#include "common/Log.h"

namespace ravelt::apps {
namespace {

// The program's one application object and its window side.
RaveltApp raveltApp;
DesktopWindow desktopWindow;

// What start-up made before a failure or after the main loop, undone in reverse.
void tearDownWindow(HINSTANCE instance, HANDLE singleInstanceMutex) {
    tearDownImGui();
    cleanupDeviceD3D();
    destroyMainWindow(desktopWindow);
    unregisterWindowClass(instance);
    CloseHandle(singleInstanceMutex);
}

// Under --minimized the window is never shown and only the tray icon remains. The first-launch
// balloon needs the config manager, so without one it is skipped.
void showAtStart(const CommandLineOptions& options, int showCommand) {
    if (options.minimized) {
        raveltApp.hiddenToTray = true;
        if (raveltApp.configManager) {
            ProductionShellNotifySeam seam(&desktopWindow.trayIcon);
            showFirstLaunchBalloon(seam, raveltApp.configManager.get(), true);
        }
        return;
    }
    ShowWindow(desktopWindow.hwnd, showCommand);
    UpdateWindow(desktopWindow.hwnd);
}

void runMainLoop() {
    ConnectionRetries retries;
    MainLoopPacing pacing(common::steadyClock());
    while (raveltApp.running) {
        pacing.startPass();
        pumpWindowMessages(raveltApp);
        // Messages pumped in this pass may have cleared running; polling and drawing are then left
        // out.
        if (!raveltApp.running) {
            break;
        }
        if (raveltApp.vrInput && raveltApp.vrInput->isInitialized()) {
            raveltApp.vrInput->pollEvents();
        }
        retries.onMainLoopPass(raveltApp);
        // A window hidden to the tray draws nothing, and the pass is reported to the pacing as
        // skipped.
        pacing.endPass(raveltApp.hiddenToTray ? PassEnd::Skipped : drawFrame(raveltApp));
    }
}

}  // namespace

int runDesktopProgram(HINSTANCE instance, int showCommand, const CommandLineOptions& options,
                      HANDLE singleInstanceMutex) {
    registerWindowClass(instance);
    if (!createMainWindow(instance, raveltApp, desktopWindow)) {
        unregisterWindowClass(instance);
        CloseHandle(singleInstanceMutex);
        return 1;
    }
    if (!createDeviceD3D(desktopWindow.hwnd)) {
        destroyMainWindow(desktopWindow);
        unregisterWindowClass(instance);
        CloseHandle(singleInstanceMutex);
        return 1;
    }
    setUpImGui(desktopWindow.hwnd);
    connectDesktopHooks(raveltApp, desktopWindow);
    if (!raveltApp.initialize()) {
        common::logMessage(common::LogLevel::Error, "RaveltApp::initialize failed; exiting");
        tearDownWindow(instance, singleInstanceMutex);
        return 1;
    }
    // Added before showAtStart, whose balloon is shown on this same icon record.
    addTrayIcon(desktopWindow);
    raveltApp.startStartupConnectThread();
    showAtStart(options, showCommand);

    runMainLoop();

    raveltApp.shutdown();
    tearDownWindow(instance, singleInstanceMutex);
    return 0;
}

}  // namespace ravelt::apps
