// The main loop's connection retries: their cadence, the count carried over a
// show or hide, and no second attempt beside one still running.
#include "apps/ConnectionRetries.h"

#include "tests/apps/AppRig.h"
#include "tests/support/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace ravelt::tests {
namespace {

using testing::ElementsAreArray;

struct Passes {
    bool hidden;
    int count;
};

struct Launches {
    std::vector<int> driver;
    std::vector<int> vr;
};

// Takes a finished task out of the way so the next launch shows; true when there was one.
bool collect(std::future<void>& task) {
    if (!task.valid()) {
        return false;
    }
    task.get();
    return true;
}

// Runs the passes in order; the numbers (from 1) of the passes that launched a task.
Launches runPasses(apps::RaveltApp& app, apps::ConnectionRetries& retries, const std::vector<Passes>& script) {
    Launches launches;
    int pass = 0;
    for (const Passes& passes : script) {
        app.hiddenToTray = passes.hidden;
        for (int index = 0; index < passes.count; ++index) {
            retries.onMainLoopPass(app);
            ++pass;
            if (collect(app.driverConnectFuture)) launches.driver.push_back(pass);
            if (collect(app.vrConnectFuture)) launches.vr.push_back(pass);
        }
    }
    return launches;
}

struct CadenceCase {
    std::string name;
    std::vector<Passes> script;
    bool driverUp;
    bool vrUp;
    std::vector<int> driverLaunches;
    std::vector<int> vrLaunches;
};

constexpr bool kShown = false;
constexpr bool kHidden = true;

std::vector<CadenceCase> cadenceCases() {
    return {
        {"ShownEvery40", {{kShown, 120}}, false, false, {40, 80, 120}, {40, 80, 120}},
        {"HiddenEvery100", {{kHidden, 250}}, false, false, {100, 200}, {100, 200}},
        {"CountCarriesIntoHidden", {{kShown, 30}, {kHidden, 75}}, false, false, {100}, {100}},
        {"CountReachedHiddenActsAtFirstShownPass", {{kHidden, 50}, {kShown, 2}}, false, false, {51}, {51}},
        {"FortiethPassHiddenWaitsForTheNextShown", {{kShown, 39}, {kHidden, 1}, {kShown, 1}}, false, false, {41},
         {41}},
        {"ConnectedDriverIsLeftAlone", {{kShown, 80}}, true, false, {}, {40, 80}},
        {"InitializedOpenVRIsLeftAlone", {{kShown, 80}}, false, true, {40, 80}, {}},
    };
}

class RetryCadenceTest : public testing::TestWithParam<CadenceCase> {};

TEST_P(RetryCadenceTest, LaunchesWhatIsDownOnTheDuePasses) {
    const CadenceCase& param = GetParam();
    AppRig rig;
    rig.oneMicrophone();
    rig.driver->connectSucceeds = false;
    rig.driver->connected = param.driverUp;
    rig.vrInput->initialized = param.vrUp;
    rig.vrInput->initializeSucceeds = param.vrUp;
    apps::RaveltApp app;
    ASSERT_TRUE(app.initialize(rig.components()));
    apps::ConnectionRetries retries;

    const Launches launches = runPasses(app, retries, param.script);

    EXPECT_THAT(launches.driver, ElementsAreArray(param.driverLaunches));
    EXPECT_THAT(launches.vr, ElementsAreArray(param.vrLaunches));
    EXPECT_EQ(rig.driver->connects, static_cast<int>(param.driverLaunches.size()));
    EXPECT_EQ(rig.vrInput->initializes, static_cast<int>(param.vrLaunches.size()));
    app.shutdown();
}

INSTANTIATE_TEST_SUITE_P(Cases, RetryCadenceTest, testing::ValuesIn(cadenceCases()), CaseName());

TEST(ConnectionRetriesTest, NoAttemptBesideOneStillRunning) {
    AppRig rig;
    rig.oneMicrophone();
    rig.driver->connectSucceeds = false;
    // Driver attempts 1 (the start-up thread's) and 2 (the first retry) wait for their gate.
    std::promise<void> gates[2];
    std::shared_future<void> opened[2] = {gates[0].get_future().share(), gates[1].get_future().share()};
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    rig.driver->duringConnect = [&] {
        const int attempt = rig.driver->connects - 1;
        mostInside = std::max(mostInside.load(), ++inside);
        if (attempt < 2) opened[attempt].wait();
        --inside;
    };
    apps::RaveltApp app;
    ASSERT_TRUE(app.initialize(rig.components()));
    apps::ConnectionRetries retries;
    app.startStartupConnectThread();
    while (rig.driver->connects == 0) {
        std::this_thread::yield();
    }

    // Due while the start-up attempt runs: neither component gets a task.
    for (int pass = 0; pass < 40; ++pass) retries.onMainLoopPass(app);
    EXPECT_FALSE(app.driverConnectFuture.valid());
    EXPECT_FALSE(app.vrConnectFuture.valid());

    gates[0].set_value();
    while (app.isStartupAttemptRunning()) {
        std::this_thread::yield();
    }
    for (int pass = 0; pass < 40; ++pass) retries.onMainLoopPass(app);
    ASSERT_TRUE(app.driverConnectFuture.valid());
    ASSERT_TRUE(app.vrConnectFuture.valid());
    app.vrConnectFuture.wait();
    while (rig.driver->connects < 2) {
        std::this_thread::yield();
    }

    // Due again while the first retry still runs: only OpenVR, which is idle, is tried.
    for (int pass = 0; pass < 40; ++pass) retries.onMainLoopPass(app);
    gates[1].set_value();
    app.driverConnectFuture.wait();
    app.vrConnectFuture.wait();
    EXPECT_EQ(rig.driver->connects, 2);
    EXPECT_EQ(mostInside, 1);
    EXPECT_EQ(rig.vrInput->initializes, 3);
    app.shutdown();
}

}  // namespace
}  // namespace ravelt::tests
