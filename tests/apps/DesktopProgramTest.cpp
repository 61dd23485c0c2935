// The real desktop program under Wine, started as a user starts it: the one
// instance, hiding to the notification area with its first-launch balloon,
// the ways its main loop ends, each followed by the teardown's traces, and the
// end of the user's session.
#include "tests/apps/InstalledProgram.h"

#include "apps/win/Window.h"
#include "tests/apps/ScopedRoamingAppData.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace ravelt::tests {
namespace {

using testing::AnyOf;
using testing::Contains;
using testing::IsEmpty;
using testing::Not;

namespace fs = std::filesystem;

constexpr const char* kBalloonFired = "[INFO] tray balloon fired (first silent launch)";
constexpr const char* kBalloonSuppressed = "[WARN] tray balloon suppressed by Shell (Focus Assist?)";
// What Windows returns for a background application while SteamVR is not running.
constexpr std::int32_t kNoServerForBackgroundApp = 121;
constexpr std::uint32_t kVREventQuit = 700;

bool hasBalloonLine(const std::string& output) {
    for (const std::string& line : logMessages(output)) {
        if (line == kBalloonFired || line == kBalloonSuppressed) return true;
    }
    return false;
}

// Whether the shell knows the program's icon; the tip is rewritten unchanged.
bool iconPresent(HWND window) {
    NOTIFYICONDATAW probe{};
    probe.cbSize = sizeof probe;
    probe.hWnd = window;
    probe.uID = 1;
    probe.uFlags = NIF_TIP;
    wcscpy_s(probe.szTip, L"Ravelt");
    return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

// Until the window has handled everything posted to it before the call: the
// first sent message may overtake posted ones, the second cannot.
bool settle(HWND window) {
    for (int roundTrip = 0; roundTrip < 2; ++roundTrip) {
        DWORD_PTR ignored = 0;
        if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kProgramWaitMs, &ignored) == 0) return false;
    }
    return true;
}

class DesktopProgramTest : public InstalledProgram {
protected:
    DesktopProgramTest() { withFakeRuntime(steamVRNotRunning()); }
    // Every configuration of these tests is a fresh one.
    void SetUp() override { ASSERT_TRUE(roaming.isSet()); }

    static FakeOpenVRScript steamVRNotRunning() {
        FakeOpenVRScript script;
        script.initError = kNoServerForBackgroundApp;
        return script;
    }

    // A desktop program with its window made; null (test failed) when it ended first.
    std::unique_ptr<RunningProgram> start(const std::wstring& arguments) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto started = std::make_unique<RunningProgram>(program(), arguments);
            if (waitUntil([&] { return mainWindow(*started) != nullptr || started->hasExited(); }) &&
                !started->hasExited()) {
                return started;
            }
            const ProgramRun ended = started->finish();
            if (!endedBeforeRunning(ended)) {
                ADD_FAILURE() << "ended with " << ended.exitCode << " before its window:\n" << ended.standardError;
                return nullptr;
            }
        }
        ADD_FAILURE() << "never started";
        return nullptr;
    }

    // The first --minimized start on this configuration, waited for until the
    // balloon was tried, the last step before the main loop.
    std::unique_ptr<RunningProgram> startHiddenFirstTime() {
        auto first = start(L"--minimized");
        if (first && !first->waitForOutput(hasBalloonLine)) {
            ADD_FAILURE() << "no balloon line:\n" << first->standardError();
        }
        return first;
    }

    // Started visibly, waited for until its icon is in the shell.
    std::unique_ptr<RunningProgram> startVisible() {
        auto shown = start(L"");
        if (shown && !waitUntil([&] { return iconPresent(mainWindow(*shown)); })) {
            ADD_FAILURE() << "no icon:\n" << shown->standardError();
        }
        return shown;
    }

    static HWND mainWindow(const RunningProgram& desktop) { return desktop.window(apps::kWindowClassName); }

    static ProgramRun exitThroughTheTrayMenu(RunningProgram& desktop) {
        PostMessageW(mainWindow(desktop), WM_COMMAND, apps::ID_TRAY_EXIT, 0);
        return desktop.finish();
    }

    fs::path configFile() const { return appData / "Ravelt" / "config.json"; }
    // False also when nothing readable was saved.
    bool savedTrayNotificationShown() const {
        const nlohmann::json saved = nlohmann::json::parse(readFile(configFile()), nullptr, false);
        return saved.is_object() && saved.value("shownTrayNotification", false);
    }

    // The teardown's traces once the main loop ended by itself.
    void expectCleanEnd(const ProgramRun& run, HWND window) {
        EXPECT_EQ(run.exitCode, 0u) << run.standardError;
        EXPECT_TRUE(fs::exists(configFile())) << run.standardError;
        // No stale icon is left; Wine also drops a destroyed window's icons, so
        // this holds whoever removed it.
        EXPECT_FALSE(iconPresent(window));
        EXPECT_THAT(runtimeCalls(), Not(Contains(testing::StartsWith("VIOLATION"))));
    }

    ScratchDirectory appData;
    ScopedRoamingAppData roaming{appData.path()};
};

struct SecondStartCase {
    std::string name;
    std::wstring arguments;
    bool showsTheFirst;
};

class SecondStartTest : public DesktopProgramTest, public testing::WithParamInterface<SecondStartCase> {};

TEST_P(SecondStartTest, LeavesTheFirstRunningAndExits) {
    const std::unique_ptr<RunningProgram> first = startHiddenFirstTime();
    ASSERT_TRUE(first);
    const HWND window = mainWindow(*first);
    ASSERT_FALSE(IsWindowVisible(window));

    const ProgramRun second = run(GetParam().arguments);

    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_THAT(second.standardError, IsEmpty());
    ASSERT_TRUE(settle(window));
    if (GetParam().showsTheFirst) {
        // Also waited for: under Wine a sent message can still overtake the posted show.
        EXPECT_TRUE(waitUntil([&] { return IsWindowVisible(window) && GetForegroundWindow() == window; }))
            << "visible " << IsWindowVisible(window) << ", in the foreground " << (GetForegroundWindow() == window);
    } else {
        EXPECT_FALSE(IsWindowVisible(window));
    }
    EXPECT_FALSE(first->hasExited());
    EXPECT_EQ(exitThroughTheTrayMenu(*first).exitCode, 0u);
}

INSTANTIATE_TEST_SUITE_P(Starts, SecondStartTest,
                         testing::Values(SecondStartCase{"Plain", L"", true},
                                         SecondStartCase{"UnknownArgument", L"--Minimized", true},
                                         SecondStartCase{"Minimized", L"--minimized", false}),
                         CaseName());

TEST_F(DesktopProgramTest, FirstHiddenStartShowsTheBalloonOnceAndStaysHidden) {
    const std::unique_ptr<RunningProgram> first = startHiddenFirstTime();
    ASSERT_TRUE(first);
    const HWND window = mainWindow(*first);
    ASSERT_TRUE(settle(window));
    EXPECT_FALSE(IsWindowVisible(window));
    // Saved at once, not only at the end.
    EXPECT_TRUE(savedTrayNotificationShown()) << readFile(configFile());
    // Wine's shell accepts the balloon; a refusing one gives the warning instead.
    EXPECT_THAT(logMessages(first->standardError()), AnyOf(Contains(kBalloonFired), Contains(kBalloonSuppressed)));
    ASSERT_EQ(exitThroughTheTrayMenu(*first).exitCode, 0u);

    const std::unique_ptr<RunningProgram> again = start(L"--minimized");
    ASSERT_TRUE(again);
    const HWND secondWindow = mainWindow(*again);
    ASSERT_TRUE(waitUntil([&] { return iconPresent(secondWindow); }));
    ASSERT_TRUE(settle(secondWindow));
    EXPECT_FALSE(IsWindowVisible(secondWindow));
    const ProgramRun secondRun = exitThroughTheTrayMenu(*again);

    EXPECT_EQ(secondRun.exitCode, 0u) << secondRun.standardError;
    EXPECT_FALSE(hasBalloonLine(secondRun.standardError)) << secondRun.standardError;
    EXPECT_TRUE(savedTrayNotificationShown());
}

TEST_F(DesktopProgramTest, SteamVRsQuitEndsTheProgramCleanly) {
    const std::unique_ptr<RunningProgram> desktop = startVisible();
    ASSERT_TRUE(desktop);
    const HWND window = mainWindow(*desktop);
    ASSERT_FALSE(fs::exists(configFile()));

    // SteamVR comes up after the program and quits at once.
    FakeOpenVRScript quitting;
    quitting.events = {kVREventQuit};
    replaceScript(quitting);
    const ProgramRun ended = desktop->finish();

    expectCleanEnd(ended, window);
    EXPECT_THAT(logMessages(ended.standardError), Contains("[INFO] SteamVR quit event received"));
    const std::vector<std::string> calls = runtimeCalls();
    EXPECT_THAT(calls, Contains("IVRSystem::AcknowledgeQuit_Exiting()"));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "VR_ShutdownInternal()");
}

struct PostedEndCase {
    std::string name;
    UINT message;
    WPARAM wParam;
};

class PostedEndTest : public DesktopProgramTest, public testing::WithParamInterface<PostedEndCase> {};

TEST_P(PostedEndTest, EndsTheProgramCleanly) {
    const std::unique_ptr<RunningProgram> desktop = startVisible();
    ASSERT_TRUE(desktop);
    const HWND window = mainWindow(*desktop);
    ASSERT_FALSE(fs::exists(configFile()));

    PostMessageW(window, GetParam().message, GetParam().wParam, 0);

    expectCleanEnd(desktop->finish(), window);
}

INSTANTIATE_TEST_SUITE_P(Messages, PostedEndTest,
                         testing::Values(PostedEndCase{"TrayMenuExit", WM_COMMAND, apps::ID_TRAY_EXIT},
                                         PostedEndCase{"VRQuit", apps::WM_VRQUIT, 0}),
                         CaseName());

std::size_t countOf(const std::string& text, std::string_view line) {
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) {
        ++count;
    }
    return count;
}

// With no driver to answer, the main loop tries to connect once every 40
// passes and says so: the next such line means dozens of drawn frames have
// passed. Round trips of sent messages do not: several can be answered
// within one pass on a busy machine.
bool afterManyFrames(RunningProgram& program) {
    static constexpr std::string_view kAttempt = "Connecting to Ravelt driver...";
    const std::size_t before = countOf(program.standardError(), kAttempt);
    return program.waitForOutput([&](const std::string& text) { return countOf(text, kAttempt) > before; });
}

// The detection-time slider pressed at its right end with the real mouse
// cursor over the program's window, each step held for many frames (ImGui
// hovers only what the frame before drew, and sees a press only in a frame).
// Its place in the default style: rows of 17 px (text) and 23 px (frames)
// from the top, the slider's from y 153 to 172, 8 px in from each side.
bool pressDetectionTimeSliderAtItsRightEnd(RunningProgram& program, HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    const POINT spot{client.right - 12, 162};
    POINT onScreen = spot;
    ClientToScreen(window, &onScreen);
    SetForegroundWindow(window);
    SetCursorPos(onScreen.x, onScreen.y);
    const LPARAM at = MAKELPARAM(spot.x, spot.y);
    PostMessageW(window, WM_MOUSEMOVE, 0, at);
    if (!afterManyFrames(program)) return false;
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    if (!afterManyFrames(program)) return false;
    PostMessageW(window, WM_LBUTTONUP, 0, at);
    return afterManyFrames(program);
}

struct SessionEndCase {
    std::string name;
    BOOL sessionEnds;
};

class SessionEndTest : public DesktopProgramTest, public testing::WithParamInterface<SessionEndCase> {};

// Windows may end the process as soon as WM_ENDSESSION is answered: what the
// session changed is saved, OpenVR shut down and the icon removed before.
TEST_P(SessionEndTest, SavesTheSessionBeforeItAnswers) {
    replaceScript(FakeOpenVRScript{});
    const std::unique_ptr<RunningProgram> desktop = startVisible();
    ASSERT_TRUE(desktop);
    const HWND window = mainWindow(*desktop);
    ASSERT_TRUE(desktop->waitForOutput(
        [](const std::string& text) { return text.find("OpenVR initialized successfully") != std::string::npos; }));
    ASSERT_TRUE(pressDetectionTimeSliderAtItsRightEnd(*desktop, window));
    ASSERT_FALSE(fs::exists(configFile()));

    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, kProgramWaitMs,
                                  &answer),
              0);
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    ASSERT_NE(SendMessageTimeoutW(window, WM_ENDSESSION, GetParam().sessionEnds, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                  kProgramWaitMs, &answer),
              0);

    if (!GetParam().sessionEnds) {
        // A cancelled end changes nothing; the settings are saved at the program's own end.
        EXPECT_FALSE(fs::exists(configFile()));
        EXPECT_TRUE(iconPresent(window));
        EXPECT_FALSE(desktop->hasExited());
        expectCleanEnd(exitThroughTheTrayMenu(*desktop), window);
    }
    const nlohmann::json saved = nlohmann::json::parse(readFile(configFile()), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << readFile(configFile());
    EXPECT_GE(saved["detection"].value("minDurationMs", 0), 900) << saved.dump();
    const std::vector<std::string> calls = runtimeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "VR_ShutdownInternal()");
    if (GetParam().sessionEnds) {
        EXPECT_FALSE(iconPresent(window));
        // It ends by itself afterwards, and nothing reaches the runtime a second time.
        expectCleanEnd(desktop->finish(), window);
        EXPECT_EQ(runtimeCalls(), calls);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SessionEndTest,
                         testing::Values(SessionEndCase{"SessionEnds", TRUE},
                                         SessionEndCase{"EndCancelledThenExit", FALSE}),
                         CaseName());

}  // namespace
}  // namespace ravelt::tests
