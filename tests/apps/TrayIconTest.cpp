// The notification-area icon in Wine's system tray: its record, a refused
// registration, the balloon's traces on the record, removal, the menu and a
// restarted shell.
#include "tests/apps/DesktopRig.h"
#include "tests/fakes/steamvr_server/RealTimeWait.h"
#include "tests/support/CaseName.h"
#include "tests/support/EventWait.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace ravelt::tests {
namespace {

using testing::ElementsAre;
using testing::AllOf;
using testing::EndsWith;
using testing::StartsWith;

// Every test starts from a rig opened with openAll, and icon() is a reference into the rig's own
// record, so the checks read what addTrayIcon and removeTrayIcon left there.
class TrayIconTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(desktop.openAll()); }

    NOTIFYICONDATAW& icon() { return desktop.desktop.trayIcon; }

    // Whether the shell still knows the icon.
    bool iconPresent() {
        // Probes on a copy, so the record itself is not touched. The shell refuses NIM_MODIFY for
        // an icon it does not know. cbSize is set again because removal leaves the record's cbSize
        // at 0.
        NOTIFYICONDATAW probe = icon();
        probe.cbSize = sizeof probe;
        probe.uFlags = NIF_TIP;
        return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
    }

    DesktopRig desktop;
};

TEST_F(TrayIconTest, RecordIsFilledAndTheIconAdded) {
    StderrCapture log;
    apps::addTrayIcon(desktop.desktop);

    EXPECT_EQ(icon().cbSize, sizeof(NOTIFYICONDATAW));
    EXPECT_EQ(icon().hWnd, desktop.desktop.hwnd);
    EXPECT_EQ(icon().uID, 1u);
    EXPECT_EQ(icon().uFlags, 7u);
    EXPECT_EQ(icon().uCallbackMessage, 1025u);
    EXPECT_EQ(icon().hIcon, LoadIconA(nullptr, IDI_APPLICATION));
    EXPECT_STREQ(icon().szTip, L"Ravelt");
    EXPECT_TRUE(iconPresent());
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(TrayIconTest, ShutdownRemovesTheIconOnce) {
    apps::addTrayIcon(desktop.desktop);
    // Shutdown must clear the record (cbSize 0) and the shell's icon. A second removeTrayIcon
    // afterwards must leave the record as it is.
    desktop.app.shutdown();
    EXPECT_EQ(icon().cbSize, 0u);
    EXPECT_FALSE(iconPresent());
    apps::removeTrayIcon(desktop.desktop);
    EXPECT_EQ(icon().cbSize, 0u);
}

TEST_F(TrayIconTest, RefusedAddIsLoggedAndTheRecordKept) {
    apps::addTrayIcon(desktop.desktop);
    // A second record on the same window; the log is captured only after the first add, so it
    // holds just the second add's warning.
    apps::DesktopWindow second;
    second.hwnd = desktop.desktop.hwnd;
    StderrCapture log;

    // The shell refuses a second icon with the same window and id.
    apps::addTrayIcon(second);

    EXPECT_THAT(log.messages(),
                ElementsAre(AllOf(StartsWith("[WARN] Shell_NotifyIconW(NIM_ADD) failed; tray icon may be missing "
                                             "(GetLastError="),
                                  EndsWith(")"))));
    EXPECT_EQ(second.trayIcon.cbSize, sizeof(NOTIFYICONDATAW));
}

// iconAdded false means the icon was removed and only the record's cbSize restored, so showBalloon
// works on a record the shell no longer knows and must report false.
struct BalloonCase {
    std::string name;
    const wchar_t* title;
    const wchar_t* text;
    bool iconAdded;
    bool accepted;
};

class BalloonTest : public TrayIconTest, public testing::WithParamInterface<BalloonCase> {};

TEST_P(BalloonTest, LeavesTheRecordAsItWas) {
    const BalloonCase& param = GetParam();
    if (param.iconAdded) {
        apps::addTrayIcon(desktop.desktop);
    } else {
        apps::addTrayIcon(desktop.desktop);
        apps::removeTrayIcon(desktop.desktop);
        icon().cbSize = sizeof(NOTIFYICONDATAW);
    }
    // Whether the shell accepts the balloon or not, the checks below require the record's flags,
    // tip and balloon texts to end as addTrayIcon left them.
    apps::ProductionShellNotifySeam seam(&icon());

    EXPECT_EQ(seam.showBalloon(param.title, param.text), param.accepted);

    EXPECT_EQ(icon().uFlags, 7u);
    EXPECT_STREQ(icon().szInfo, L"");
    EXPECT_STREQ(icon().szInfoTitle, L"");
    EXPECT_STREQ(icon().szTip, L"Ravelt");
}

INSTANTIATE_TEST_SUITE_P(
    Balloons, BalloonTest,
    testing::Values(BalloonCase{"FirstLaunch", L"Ravelt", L"Running in the system tray. Click the icon to open.", true,
                                true},
                    BalloonCase{"NullTexts", nullptr, nullptr, true, true},
                    BalloonCase{"NoIcon", L"Ravelt", L"text", false, false}),
    CaseName());

TEST_F(TrayIconTest, ExitFromTheRightClickMenuEndsTheMainLoop) {
    apps::addTrayIcon(desktop.desktop);
    // The menu runs its own loop inside the window procedure; another thread
    // picks its last entry with the keyboard once it is open.
    std::atomic<bool> chosen{false};
    // #32768 is the system class of popup menus. The thread polls for it for up to kEventWait, and
    // posting keys to it drives the menu's own loop.
    std::thread chooser([&] {
        HWND menu = nullptr;
        if (sim::waitUntil([&] { return (menu = FindWindowW(L"#32768", nullptr)) != nullptr; }, kEventWait)) {
            PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
            PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
            chosen = true;
        }
    });
    // The high word carries the icon's id and the low word the mouse message, as the shell sends
    // them.
    PostMessageW(desktop.desktop.hwnd, apps::WM_TRAYICON, 0, static_cast<LPARAM>((1u << 16) | WM_RBUTTONUP));

    // The join comes after the loop, so the thread ends whether or not the menu was found.
    const bool stopped = desktop.runUntil([&] { return !desktop.app.running; }, 50);
    chooser.join();
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(stopped);
}

// A restarted shell (Explorer) has forgotten every icon and says so with the
// registered "TaskbarCreated" message.
TEST_F(TrayIconTest, RestartedShellGetsTheIconAgain) {
    apps::addTrayIcon(desktop.desktop);
    const NOTIFYICONDATAW added = icon();
    NOTIFYICONDATAW forgotten = icon();
    // Deleted through the shell directly, not removeTrayIcon, so the record still says the icon is
    // wanted, as after a shell restart.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &forgotten));
    ASSERT_FALSE(iconPresent());
    StderrCapture log;

    EXPECT_EQ(desktop.send(RegisterWindowMessageW(L"TaskbarCreated")), 0);

    EXPECT_TRUE(iconPresent());
    // The icon must be added again from the very same record, byte for byte.
    EXPECT_EQ(std::memcmp(&icon(), &added, sizeof added), 0);
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(TrayIconTest, RestartedShellGetsNoIconAfterItsRemoval) {
    apps::addTrayIcon(desktop.desktop);
    apps::removeTrayIcon(desktop.desktop);

    desktop.send(RegisterWindowMessageW(L"TaskbarCreated"));

    // After removal the record's cbSize of 0 marks that no icon is wanted, so TaskbarCreated must
    // not add one.
    EXPECT_EQ(icon().cbSize, 0u);
    EXPECT_FALSE(iconPresent());
}

}  // namespace
}  // namespace ravelt::tests
