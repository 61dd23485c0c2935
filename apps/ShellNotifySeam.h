#pragma once
// The balloon of the notification-area icon, behind a seam so that the
// first-launch logic runs without a shell.

#include "core/ConfigManager.h"

namespace ravelt::apps {

class IShellNotifySeam {
public:
    virtual ~IShellNotifySeam() = default;
    // Title and text may be null; true when the shell accepted the balloon.
    virtual bool showBalloon(const wchar_t* title, const wchar_t* text) = 0;
};

// Under --minimized, tells the user once per configuration file where the
// program went; the attempt is recorded and saved whatever the shell does.
void showFirstLaunchBalloon(IShellNotifySeam& seam, core::IConfigManager* configManager, bool minimized);

}  // namespace ravelt::apps
