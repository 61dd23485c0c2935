// The first-launch balloon: once per configuration file, only under --minimized,
// recorded and saved whether or not the shell shows it.
#include "apps/ShellNotifySeam.h"
#include "tests/apps/AppRig.h"
#include "tests/fakes/app/FakeShellNotifySeam.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ravelt::tests {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Fields in order: case name, the --minimized flag, whether the stored configuration already has
// the balloon marked shown, whether the fake shell accepts it, then the expected balloon, saved
// flag and "tray balloon" log lines.
struct BalloonCase {
    std::string name;
    bool minimized;
    bool alreadyShown;
    bool shellAccepts;
    bool balloonShown;
    bool flagSaved;
    std::vector<std::string> log;
};

class FirstLaunchBalloonTest : public testing::TestWithParam<BalloonCase> {};

TEST_P(FirstLaunchBalloonTest, ShowsOnceAndRecordsTheAttempt) {
    const BalloonCase& param = GetParam();
    AppRig rig;
    {
        // The starting flag is saved by its own manager in an inner scope, so the manager under
        // test reads it from disk as a real start would.
        auto stored = core::createConfigManager(rig.folders);
        stored->getConfig().shownTrayNotification = param.alreadyShown;
        ASSERT_TRUE(stored->save());
    }
    auto config = core::createConfigManager(rig.folders);
    config->load();
    FakeShellNotifySeam shell;
    shell.accepts = param.shellAccepts;
    // The capture starts before the call so the call's log lines are caught.
    StderrCapture log;

    apps::showFirstLaunchBalloon(shell, config.get(), param.minimized);

    if (param.balloonShown) {
        EXPECT_THAT(shell.balloons,
                    ElementsAre(std::pair<std::wstring, std::wstring>(
                        L"Ravelt", L"Running in the system tray. Click the icon to open.")));
    } else {
        EXPECT_THAT(shell.balloons, IsEmpty());
    }
    // Only lines naming the tray balloon are compared, so other output cannot fail a case.
    std::vector<std::string> balloonLines;
    for (const std::string& line : log.messages()) {
        if (line.find("tray balloon") != std::string::npos) {
            balloonLines.push_back(line);
        }
    }
    EXPECT_EQ(balloonLines, param.log);
    // A third manager reads the file again, which shows the flag was saved and not only set in
    // memory.
    auto reloaded = core::createConfigManager(rig.folders);
    reloaded->load();
    EXPECT_EQ(reloaded->getConfig().shownTrayNotification, param.flagSaved);
}

// In SuppressedByTheShell the refused balloon still appears in the fake's list and the flag is
// still saved. In SecondMinimizedStart the saved flag is the one stored beforehand.
INSTANTIATE_TEST_SUITE_P(
    Starts, FirstLaunchBalloonTest,
    testing::Values(BalloonCase{"FirstMinimizedStart", true, false, true, true, true,
                                {"[INFO] tray balloon fired (first silent launch)"}},
                    BalloonCase{"SuppressedByTheShell", true, false, false, true, true,
                                {"[WARN] tray balloon suppressed by Shell (Focus Assist?)"}},
                    BalloonCase{"SecondMinimizedStart", true, true, true, false, true, {}},
                    BalloonCase{"ShownStart", false, false, true, false, false, {}}),
    CaseName());

}  // namespace
}  // namespace ravelt::tests
