#pragma once
// The program's Windows-only state, kept out of the portable application
// object: the main window and the notification-area icon record. Owned by the
// program entry; the object reaches it through its DesktopHooks.

#include <windows.h>
#include <shellapi.h>

namespace ravelt::apps {

class RaveltApp;

struct DesktopWindow {
    HWND hwnd = nullptr;
    // cbSize 0: no icon has been added (or it was removed).
    NOTIFYICONDATAW trayIcon{};
};

// Points the object's hooks at this window: WM_VRQUIT and the icon's removal.
void connectDesktopHooks(RaveltApp& app, DesktopWindow& desktop);

}  // namespace ravelt::apps
