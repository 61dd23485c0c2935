#include "apps/win/Window.h"

#include "apps/RaveltApp.h"
#include "apps/win/Direct3D.h"
#include "apps/win/Frame.h"
#include "apps/win/TrayIcon.h"
#include "common/Log.h"

#include <imgui.h>
#include <imgui_impl_win32.h>

#include <string>

// The backend leaves its declaration to the user so that its header needs no <windows.h>.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace ravelt::apps {
namespace {

// What the window procedure works on; set before the window's first message.
RaveltApp* windowApp = nullptr;
DesktopWindow* windowDesktop = nullptr;
// Sent to every top-level window when the shell (Explorer) starts again, which
// has forgotten every icon then. 0 when it could not be registered.
UINT taskbarCreatedMessage = 0;

LRESULT onSize(WPARAM wParam, LPARAM lParam, HWND hwnd) {
    if (wParam == SIZE_MINIMIZED) {
        hideMainWindow(hwnd);
    } else if (d3dDevice) {
        resizeRenderTarget(LOWORD(lParam), HIWORD(lParam));
    }
    return 0;
}

LRESULT onCommand(WPARAM wParam, HWND hwnd) {
    switch (LOWORD(wParam)) {
    case ID_TRAY_SHOW:
        showMainWindow(hwnd);
        break;
    case ID_TRAY_EXIT:
        windowApp->running = false;
        break;
    default:
        break;
    }
    return 0;
}

// The mouse message is the low word: a shell that speaks the newer icon
// protocol (and Wine always) puts the icon's id into the high word.
LRESULT onTrayIcon(LPARAM lParam, HWND hwnd) {
    switch (LOWORD(lParam)) {
    case WM_LBUTTONDBLCLK:
        showMainWindow(hwnd);
        break;
    case WM_RBUTTONUP:
        showTrayMenu(hwnd);
        break;
    default:
        break;
    }
    return 0;
}

// Windows is ending the session: the process may be ended as soon as this
// returns, so everything is saved and shut down first. The main loop then
// ends by itself, and its shutdown does nothing a second time.
LRESULT onEndSession(WPARAM sessionEnds) {
    if (sessionEnds) {
        windowApp->shutdown();
    }
    return 0;
}

}  // namespace

void connectDesktopHooks(RaveltApp& app, DesktopWindow& desktop) {
    app.hooks.postVRQuit = [&desktop] { PostMessageW(desktop.hwnd, WM_VRQUIT, 0, 0); };
    app.hooks.removeTrayIcon = [&desktop] { removeTrayIcon(desktop); };
}

void registerWindowClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.style = CS_CLASSDC;
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kWindowClassName;
    windowClass.hIconSm = nullptr;
    RegisterClassExW(&windowClass);
}

bool createMainWindow(HINSTANCE instance, RaveltApp& app, DesktopWindow& desktop) {
    windowApp = &app;
    windowDesktop = &desktop;
    taskbarCreatedMessage = RegisterWindowMessageW(L"TaskbarCreated");
    desktop.hwnd = CreateWindowExW(0, kWindowClassName, L"Ravelt", WS_OVERLAPPEDWINDOW, 100, 100, 500, 620, nullptr,
                                   nullptr, instance, nullptr);
    if (!desktop.hwnd) {
        common::logConcat(common::LogLevel::Error, "CreateWindowW failed: ",
                          std::to_string(static_cast<unsigned long>(GetLastError())));
        return false;
    }
    return true;
}

void setUpImGui(HWND hwnd) {
    // The linked library's own version and layout: Debian ships 1.86.
    IMGUI_CHECKVERSION();
    ImGui::CreateContext(nullptr);
    ImGui::StyleColorsDark();
    ImGui_ImplWin32_Init(hwnd);
    startImGuiRenderer();
}

void tearDownImGui() {
    stopImGuiRenderer();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
}

void destroyMainWindow(DesktopWindow& desktop) {
    if (desktop.hwnd) {
        DestroyWindow(desktop.hwnd);
        desktop.hwnd = nullptr;
    }
}

void unregisterWindowClass(HINSTANCE instance) { UnregisterClassW(kWindowClassName, instance); }

void hideMainWindow(HWND hwnd) {
    ShowWindow(hwnd, SW_HIDE);
    windowApp->hiddenToTray = true;
}

void showMainWindow(HWND hwnd) {
    // A minimise that came as WM_SIZE hid a window that is still iconic:
    // shown as it is, it would only be a task-bar button.
    ShowWindow(hwnd, IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(hwnd);
    windowApp->hiddenToTray = false;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (ImGui_ImplWin32_WndProcHandler(hwnd, message, wParam, lParam)) {
        return 1;
    }
    if (taskbarCreatedMessage != 0 && message == taskbarCreatedMessage) {
        addTrayIconAgain(*windowDesktop);
        return 0;
    }
    switch (message) {
    case WM_SIZE:
        return onSize(wParam, lParam, hwnd);
    case WM_CLOSE:
        hideMainWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            hideMainWindow(hwnd);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_COMMAND:
        return onCommand(wParam, hwnd);
    case WM_TRAYICON:
        return onTrayIcon(lParam, hwnd);
    case WM_VRQUIT:
        windowApp->running = false;
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        return onEndSession(wParam);
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void pumpWindowMessages(RaveltApp& app) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        if (message.message == WM_QUIT) {
            app.running = false;
        }
    }
}

}  // namespace ravelt::apps
