// The desktop program's window steps with the real microphone capture and
// detector (fakes for SteamVR and the driver), for the GUI test on the Xvfb
// display. It tells on stdout where its client area is and what happened, and
// ends when the file named by its argument appears.
#include "apps/MainLoopPacing.h"
#include "apps/RaveltApp.h"
#include "apps/win/Direct3D.h"
#include "apps/win/Frame.h"
#include "apps/win/TrayIcon.h"
#include "apps/win/Window.h"
#include "tests/apps/AppRig.h"
#include "tests/apps/RoadProbes.h"

#include <cstdio>
#include <string>

namespace {

using namespace ravelt;

// Flushes each line so the test reading stdout sees it as it happens, not when the buffer fills or
// the program exits.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// Exits with 2 without the stop-file argument and with 1 when the window, the device or the app
// cannot be set up.
int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        return 2;
    }
    const wchar_t* stopFile = argv[1];
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    tests::AppRig rig;
    tests::RoadRecord record;
    apps::AppComponents components = rig.components();
    components.clock = &common::steadyClock();
    // The real capture is wrapped so its packets land in `record`, which the loop checks to report
    // the first buffers.
    components.createAudioCapture = [&record]() -> std::unique_ptr<audio::IAudioCapture> {
        return std::make_unique<tests::RecordingCapture>(audio::createAudioCapture(), record);
    };
    components.createNoiseDetector = [](std::uint32_t sampleRate, std::size_t fftSize) {
        return detection::createNoiseDetector(sampleRate, fftSize);
    };

    apps::RaveltApp app;
    apps::DesktopWindow desktop;
    apps::registerWindowClass(instance);
    if (!apps::createMainWindow(instance, app, desktop) || !apps::createDeviceD3D(desktop.hwnd)) {
        return 1;
    }
    apps::setUpImGui(desktop.hwnd);
    if (!app.initialize(std::move(components))) {
        return 1;
    }
    apps::connectDesktopHooks(app, desktop);
    apps::addTrayIcon(desktop);
    ShowWindow(desktop.hwnd, SW_SHOWDEFAULT);
    UpdateWindow(desktop.hwnd);

    // ClientToScreen gives the client area's top-left in screen coordinates, and GetClientRect's
    // right and bottom are its width and height, printed as "client x y width height".
    POINT origin{0, 0};
    ClientToScreen(desktop.hwnd, &origin);
    RECT client{};
    GetClientRect(desktop.hwnd, &client);
    say("client " + std::to_string(origin.x) + " " + std::to_string(origin.y) + " " + std::to_string(client.right) +
        " " + std::to_string(client.bottom));
    say("devices " + std::to_string(app.devices.size()));

    bool toldTraining = false;
    bool toldBuffers = false;
    apps::MainLoopPacing pacing(common::steadyClock());
    // The stop file is checked once per pass, so the program ends within a pass of it appearing.
    while (app.running && !exists(stopFile)) {
        pacing.startPass();
        apps::pumpWindowMessages(app);
        if (app.training && !toldTraining) {
            say("training started");
            toldTraining = true;
        }
        // Each event is said only once, however many passes see it.
        if (!toldBuffers && !record.packets().empty()) {
            say("buffers arrived");
            toldBuffers = true;
        }
        // A window hidden to the tray draws nothing, and its pass is paced as a skipped one.
        pacing.endPass(app.hiddenToTray ? apps::PassEnd::Skipped : apps::drawFrame(app));
    }

    // Teardown runs in the reverse order of setup.
    app.shutdown();
    apps::tearDownImGui();
    apps::cleanupDeviceD3D();
    apps::destroyMainWindow(desktop);
    apps::unregisterWindowClass(instance);
    say("ended");
    return 0;
}
