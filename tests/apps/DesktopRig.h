#pragma once
// The real window, Direct3D 11 device and ImGui backends around an
// application object on fakes, opened in the program's start-up order and
// closed in its teardown order. Windows only; needs the Xvfb display.

#include "apps/MainLoopPacing.h"
#include "apps/RaveltApp.h"
#include "apps/win/Direct3D.h"
#include "apps/win/Frame.h"
#include "apps/win/TrayIcon.h"
#include "apps/win/Window.h"
#include "tests/apps/AppRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace ravelt::tests {

class DesktopRig {
public:
    DesktopRig() : instance(GetModuleHandleW(nullptr)) {
        rig.oneMicrophone();
        apps::registerWindowClass(instance);
        apps::connectDesktopHooks(app, desktop);
    }
    ~DesktopRig() {
        app.shutdown();
        if (imguiUp) {
            apps::tearDownImGui();
        }
        apps::cleanupDeviceD3D();
        apps::destroyMainWindow(desktop);
        apps::unregisterWindowClass(instance);
    }
    DesktopRig(const DesktopRig&) = delete;
    DesktopRig& operator=(const DesktopRig&) = delete;

    bool openWindow() { return apps::createMainWindow(instance, app, desktop); }

    // Window, device, ImGui and the object, as the program entry starts them.
    bool openAll() {
        if (!openWindow() || !apps::createDeviceD3D(desktop.hwnd)) {
            return false;
        }
        apps::setUpImGui(desktop.hwnd);
        imguiUp = true;
        return app.initialize(rig.components());
    }

    void pumpMessages() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Passes of a minimal main loop, paced as the program's, until `done` holds, at most `passes`.
    bool runUntil(const std::function<bool()>& done, int passes = 200) {
        apps::MainLoopPacing pacing(common::steadyClock());
        for (int pass = 0; pass < passes; ++pass) {
            pacing.startPass();
            pumpMessages();
            if (done()) {
                return true;
            }
            pacing.endPass(app.hiddenToTray ? apps::PassEnd::Skipped : apps::drawFrame(app));
        }
        return done();
    }

    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageW(desktop.hwnd, message, wParam, lParam);
    }

    HINSTANCE instance;
    AppRig rig;
    apps::RaveltApp app;
    apps::DesktopWindow desktop;

private:
    bool imguiUp = false;
};

}  // namespace ravelt::tests
