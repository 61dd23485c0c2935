#pragma once
// The desktop program's one window, drawn entirely by Dear ImGui through
// Direct3D 11: its class, creation, ImGui set-up and teardown, the window
// procedure and hiding to the notification area; the frames are Frame.h. The
// program entry calls these steps in its start-up and teardown order.

#include "apps/win/DesktopWindow.h"

#include <windows.h>

namespace ravelt::apps {

constexpr UINT WM_TRAYICON = WM_USER + 1;
constexpr UINT WM_VRQUIT = WM_USER + 2;
constexpr UINT ID_TRAY_SHOW = 201;
constexpr UINT ID_TRAY_EXIT = 203;

inline constexpr const wchar_t* kWindowClassName = L"RaveltMain";

void registerWindowClass(HINSTANCE instance);
// Created hidden; the window procedure works on `app` and `desktop` from its
// first message. False (Error line) when the window cannot be made.
bool createMainWindow(HINSTANCE instance, RaveltApp& app, DesktopWindow& desktop);
// Version check, context, dark style, Win32 and Direct3D 11 backends.
void setUpImGui(HWND hwnd);
void tearDownImGui();
void destroyMainWindow(DesktopWindow& desktop);
void unregisterWindowClass(HINSTANCE instance);

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

void hideMainWindow(HWND hwnd);
// Visible, not minimised, in front.
void showMainWindow(HWND hwnd);

// Empties the thread's message queue; WM_QUIT ends the main loop.
void pumpWindowMessages(RaveltApp& app);

}  // namespace ravelt::apps
