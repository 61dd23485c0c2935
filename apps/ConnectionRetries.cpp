#include "apps/ConnectionRetries.h"

namespace ravelt::apps {

void ConnectionRetries::onMainLoopPass(RaveltApp& app) {
    ++connectRetryPasses;
    if (connectRetryPasses < (app.hiddenToTray ? kHiddenPasses : kVisiblePasses)) {
        return;
    }
    connectRetryPasses = 0;
    // The launches themselves refuse while an attempt, the start-up thread's included, still runs.
    if (app.driverClient && !app.driverClient->isConnected()) {
        app.launchDriverConnectTask();
    }
    if (app.vrInput && !app.vrInput->isInitialized()) {
        app.launchVRConnectTask();
    }
}

}  // namespace ravelt::apps
