/*
 * Manages the notification-area icon through its record in DesktopWindow. addTrayIcon fills and
 * adds the record, addTrayIconAgain re-adds the same record, removeTrayIcon deletes it, and a zero
 * cbSize marks that no icon is present. The popup menu sends ID_TRAY_SHOW or ID_TRAY_EXIT to the
 * window as commands. The balloon borrows the record for one NIM_MODIFY and then restores it.
 */
#include "apps/win/TrayIcon.h"

#include "apps/win/Window.h"
#include "common/Log.h"

#include <cwchar>
#include <string>

namespace ravelt::apps {
namespace {

void addToShell(NOTIFYICONDATAW& icon) {
    // A failed add is only logged. The record keeps its nonzero cbSize, so later calls still treat
    // the icon as added.
    if (!Shell_NotifyIconW(NIM_ADD, &icon)) {
        common::logConcat(common::LogLevel::Warn,
                          "Shell_NotifyIconW(NIM_ADD) failed; tray icon may be missing (GetLastError=",
                          std::to_string(static_cast<unsigned long>(GetLastError())), ")");
    }
}

}  // namespace

void addTrayIcon(DesktopWindow& desktop) {
    NOTIFYICONDATAW& icon = desktop.trayIcon;
    icon.cbSize = sizeof(NOTIFYICONDATAW);
    icon.hWnd = desktop.hwnd;
    // uID 1 together with hWnd identifies this icon in every later NIM_MODIFY and NIM_DELETE.
    icon.uID = 1;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = WM_TRAYICON;
    icon.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wcscpy_s(icon.szTip, sizeof icon.szTip / sizeof icon.szTip[0], L"Ravelt");
    addToShell(icon);
}

// Re-adding needs a record that was added once; an icon that was removed stays removed.
void addTrayIconAgain(DesktopWindow& desktop) {
    if (desktop.trayIcon.cbSize != 0) {
        addToShell(desktop.trayIcon);
    }
}

void showTrayMenu(HWND hwnd) {
    POINT cursor{};
    GetCursorPos(&cursor);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, ID_TRAY_SHOW, L"Show");
    AppendMenuW(menu, MF_STRING, ID_TRAY_EXIT, L"Exit");
    // Without the window in front the menu would not close on a click elsewhere.
    SetForegroundWindow(hwnd);
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, hwnd, nullptr);
    // TrackPopupMenu returns only once the menu has closed, so the menu can be destroyed here.
    DestroyMenu(menu);
}

void removeTrayIcon(DesktopWindow& desktop) {
    if (desktop.trayIcon.cbSize == 0) {
        return;
    }
    Shell_NotifyIconW(NIM_DELETE, &desktop.trayIcon);
    desktop.trayIcon.cbSize = 0;
}

bool ProductionShellNotifySeam::showBalloon(const wchar_t* title, const wchar_t* text) {
    // The flags are saved so that NIF_INFO applies to this one modify; later calls with the record
    // do not show the balloon again.
    const UINT flags = record->uFlags;
    record->uFlags |= NIF_INFO;
    wcsncpy_s(record->szInfoTitle, sizeof record->szInfoTitle / sizeof record->szInfoTitle[0], title ? title : L"",
              _TRUNCATE);
    wcsncpy_s(record->szInfo, sizeof record->szInfo / sizeof record->szInfo[0], text ? text : L"", _TRUNCATE);
    record->dwInfoFlags = NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
    const bool accepted = Shell_NotifyIconW(NIM_MODIFY, record) == TRUE;
    // The flags and both texts are restored whether or not the shell accepted the balloon.
    record->uFlags = flags;
    record->szInfo[0] = L'\0';
    record->szInfoTitle[0] = L'\0';
    return accepted;
}

}  // namespace ravelt::apps
