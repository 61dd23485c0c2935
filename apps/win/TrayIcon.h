#pragma once
// The program's icon in the notification area: its record, registration and
// removal, the right-click menu, and the balloon over the real shell.

#include "apps/ShellNotifySeam.h"
#include "apps/win/DesktopWindow.h"

#include <windows.h>
#include <shellapi.h>

namespace ravelt::apps {

// Fills the record for the window and adds the icon; a refusal is logged
// (Warn) and the program goes on, the record's size left set.
void addTrayIcon(DesktopWindow& desktop);
// A restarted shell knows no icons: the same record is added again, unless
// none was added or it was removed.
void addTrayIconAgain(DesktopWindow& desktop);
// Show and Exit at the cursor; the choice arrives at the window as WM_COMMAND.
void showTrayMenu(HWND hwnd);
// Only when an icon was added; the record's size is 0 afterwards.
void removeTrayIcon(DesktopWindow& desktop);

class ProductionShellNotifySeam final : public IShellNotifySeam {
public:
    explicit ProductionShellNotifySeam(NOTIFYICONDATAW* iconRecord) : record(iconRecord) {}
    bool showBalloon(const wchar_t* title, const wchar_t* text) override;

private:
    NOTIFYICONDATAW* record;
};

}  // namespace ravelt::apps
