/*
 * Shows a one-time tray balloon on a launch that starts minimised, then records and saves that it
 * was shown. This happens whether or not the shell accepted it, so a suppressed balloon is never
 * retried.
 */
#include "apps/ShellNotifySeam.h"

#include "common/Log.h"

namespace ravelt::apps {

void showFirstLaunchBalloon(IShellNotifySeam& seam, core::IConfigManager* configManager, bool minimized) {
    if (!minimized || configManager->getConfig().shownTrayNotification) {
        return;
    }
    const bool accepted = seam.showBalloon(L"Ravelt", L"Running in the system tray. Click the icon to open.");
    configManager->getConfig().shownTrayNotification = true;
    configManager->save();
    if (accepted) {
        common::logConcat(common::LogLevel::Info, "tray balloon fired (first silent launch)");
    } else {
        common::logConcat(common::LogLevel::Warn, "tray balloon suppressed by Shell (Focus Assist?)");
    }
}

}  // namespace ravelt::apps
