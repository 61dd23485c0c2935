// The manifest registration thread with stepped time: its 3 s wait for OpenVR,
// one attempt every 30 s, its messages, and how fast it honours a stop.
#include "common/Log.h"
#include "steamvr/ManifestRegistrarFactory.h"
#include "steamvr/OpenVRInput.h"
#include "steamvr/VRApplicationsAdapter.h"
#include "tests/apps/AppRig.h"
#include "tests/fakes/openvr_api/InProcessOpenVRApi.h"
#include "tests/steamvr/FakeModulePath.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace ravelt::tests {
namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

// Keeps, in recorded order, the calls whose text begins with prefix; rfind(prefix, 0) can only
// match at position 0, so a call that merely contains the prefix later on is dropped.
std::vector<std::string> callsStartingWith(const std::vector<std::string>& calls, const std::string& prefix) {
    std::vector<std::string> kept;
    for (const std::string& call : calls) {
        if (call.rfind(prefix, 0) == 0) {
            kept.push_back(call);
        }
    }
    return kept;
}

// A stepped clock that lets the test act inside the n-th sleep.
class HookedClock final : public common::IClock {
public:
    // Called after the inner clock has advanced, on whichever thread slept, with the zero-based
    // number of that sleep; it lets a test act from inside the manifest thread's wait.
    std::function<void(int sleepIndex)> onSleep;

    TimePoint now() const override { return inner.now(); }
    void sleepFor(std::chrono::nanoseconds duration) override {
        // Taken before the increment, so the first sleep reports 0 and the fifth reports 4; atomic
        // because the manifest thread sleeps while the test thread reads sleepCount.
        const int index = sleeps++;
        inner.sleepFor(duration);
        if (onSleep) {
            onSleep(index);
        }
    }
    int sleepCount() const { return sleeps; }

private:
    ManualClock inner;
    std::atomic<int> sleeps{0};
};

// The real OpenVR input, client, application-list adapter, registrar and utility
// session over the scripted runtime.
struct ScriptedOpenVR {
    explicit ScriptedOpenVR(const FakeOpenVRScript& script) { api.runtime().reset(script); }

    // The factories capture this and clock by reference, so both must outlive the returned
    // components; every component built here runs on the test clock.
    apps::AppComponents wire(apps::AppComponents components, common::IClock& clock) {
        components.clock = &clock;
        components.createVRInput = [this, &clock] { return steamvr::createVRInput(client, clock); };
        components.createManifestRegistrar = [this, &clock] {
            return steamvr::createManifestRegistrar(*surface, modulePath, clock);
        };
        components.utilityVRSession = session.get();
        return components;
    }

    // Declared first: client, surface and session are built from it in declaration order and are
    // destroyed before it.
    InProcessOpenVRApi api;
    steamvr::OpenVRClient client{api};
    const std::unique_ptr<steamvr::IVRApplicationsSurface> surface = steamvr::createVRApplicationsSurface(client);
    FakeModulePath modulePath{L"C:\\Ravelt"};
    const std::unique_ptr<apps::IUtilityVRSession> session = apps::createUtilityVRSession(client);
};

class ManifestLoopTest : public testing::Test {
protected:
    ManifestLoopTest() { rig.oneMicrophone(); }

    // An ASSERT failure here returns only from start, not from the test that called it.
    void start() {
        apps::AppComponents components = rig.components();
        components.clock = &clock;
        ASSERT_TRUE(app.initialize(std::move(components)));
    }
    // Components whose OpenVR side is real, over a runtime that follows the script.
    apps::AppComponents withScriptedOpenVR(const FakeOpenVRScript& script) {
        openVR = std::make_unique<ScriptedOpenVR>(script);
        return openVR->wire(rig.components(), clock);
    }
    // Ends the thread after `attempts` inits, and returns the time of each.
    std::vector<common::IClock::TimePoint> runAttempts(int attempts) {
        // Runs inside each utility session init; the stop is raised during the attempts-th init,
        // so that attempt still completes before the thread sees the flag and ends.
        rig.utilitySession.duringInit = [this, attempts] {
            initTimes.push_back(clock.now());
            if (static_cast<int>(initTimes.size()) == attempts) {
                app.stopManifestThread = true;
            }
        };
        start();
        // initTimes is filled only on the manifest thread, so it is read only after this join.
        app.manifestThread.join();
        return initTimes;
    }
    std::vector<std::string> warnings() const {
        std::vector<std::string> found;
        for (const std::string& line : log.messages()) {
            if (line.rfind("[WARN] manifest", 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

    StderrCapture log;
    AppRig rig;
    HookedClock clock;
    // Declared after clock, so it is read from a constructed clock before any sleep has moved it.
    const common::IClock::TimePoint origin = clock.now();
    std::vector<common::IClock::TimePoint> initTimes;
    // Outlives the application object, whose OpenVR input uses its client.
    std::unique_ptr<ScriptedOpenVR> openVR;
    // Declared last so it is destroyed first, while openVR, clock and rig are still alive.
    apps::RaveltApp app;
};

TEST_F(ManifestLoopTest, SteamVRNotRunningIsRetriedSilentlyEvery30Seconds) {
    rig.utilitySession.errors = {vr::VRInitError_Init_HmdNotFound, vr::VRInitError_Init_NoServerForBackgroundApp};
    const std::vector<common::IClock::TimePoint> times = runAttempts(3);
    ASSERT_EQ(times.size(), 3u);
    // 3 s from start to the first init, then 30 s between attempts; the not-running errors cause
    // neither warnings, shutdowns nor registration.
    EXPECT_EQ(times[0] - origin, 3s);
    EXPECT_EQ(times[1] - times[0], 30s);
    EXPECT_EQ(times[2] - times[1], 30s);
    EXPECT_EQ(rig.utilitySession.shutdowns, 0);
    EXPECT_EQ(rig.registrar->ensures, 0);
    EXPECT_THAT(warnings(), IsEmpty());
    app.shutdown();
}

TEST_F(ManifestLoopTest, AnotherInitErrorIsWarnedAtEveryAttempt) {
    rig.utilitySession.errors = {vr::VRInitError_Init_HmdNotFound, static_cast<vr::EVRInitError>(110)};
    runAttempts(3);
    // Only the unexpected code is warned; the HmdNotFound attempt stays silent as in the test
    // above.
    EXPECT_THAT(warnings(), ElementsAre("[WARN] manifest retry VR_Init unexpected error: runtime error 110",
                                        "[WARN] manifest retry VR_Init unexpected error: runtime error 110"));
    EXPECT_EQ(rig.utilitySession.shutdowns, 0);
    app.shutdown();
}

TEST_F(ManifestLoopTest, StubRegistrarIsRetriedWithAnInitAndShutdownEachTime) {
    // A registrar whose only scripted result is Unavailable, so registration never succeeds and
    // every attempt is retried.
    rig.ownedRegistrar = std::make_unique<FakeManifestRegistrar>(
        std::vector<steamvr::ManifestResult>{steamvr::ManifestResult::Unavailable});
    rig.registrar = rig.ownedRegistrar.get();
    const std::vector<common::IClock::TimePoint> times = runAttempts(4);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[3] - times[2], 30s);
    // The fourth init is the stopped one's: it still registers and shuts down.
    EXPECT_EQ(rig.registrar->ensures, 4);
    EXPECT_EQ(rig.utilitySession.shutdowns, 4);
    app.shutdown();
}

TEST_F(ManifestLoopTest, RegistrationOkEndsTheThread) {
    rig.ownedRegistrar = std::make_unique<FakeManifestRegistrar>(std::vector<steamvr::ManifestResult>{
        steamvr::ManifestResult::InstallTimeout, steamvr::ManifestResult::Ok});
    rig.registrar = rig.ownedRegistrar.get();
    start();
    app.manifestThread.join();  // ends by itself
    EXPECT_EQ(rig.utilitySession.inits, 2);
    EXPECT_EQ(rig.utilitySession.shutdowns, 2);
    EXPECT_EQ(rig.registrar->ensures, 2);
    // 3 s first wait plus one 30 s pause before the second attempt, which returns Ok and ends the
    // thread without a stop.
    EXPECT_EQ(clock.now() - origin, 33s);
    app.shutdown();
}

TEST_F(ManifestLoopTest, StopDuringTheFirstWaitNeverInitialises) {
    clock.onSleep = [this](int index) {
        // Index 4 is the fifth 100 ms wait, 500 ms in; five sleeps in total show the thread slept
        // no more once stopped.
        if (index == 4) {
            app.stopManifestThread = true;
        }
    };
    start();
    app.manifestThread.join();
    EXPECT_EQ(rig.utilitySession.inits, 0);
    EXPECT_EQ(clock.sleepCount(), 5);
    app.shutdown();
}

TEST_F(ManifestLoopTest, StopDuringAPauseEndsTheThreadWithinASecond) {
    rig.utilitySession.errors = {vr::VRInitError_Init_HmdNotFound};
    common::IClock::TimePoint stoppedAt{};
    // 30 waits of 100 ms, one attempt, then 12 of its 30 pauses.
    clock.onSleep = [&](int index) {
        // Indices 0 to 29 are the 100 ms waits, so 42 falls among the 1 s pauses after the single
        // attempt.
        if (index == 30 + 12) {
            stoppedAt = clock.now() - 400ms;  // as if the stop came inside that second
            app.stopManifestThread = true;
        }
    };
    start();
    app.manifestThread.join();
    EXPECT_EQ(rig.utilitySession.inits, 1);
    // One more full pause after the stop would make this 1.4 s and fail.
    EXPECT_LE(clock.now() - stoppedAt, 1s);
    app.shutdown();
}

TEST_F(ManifestLoopTest, LiveOpenVRInputConnectionIsUsedWithoutAnInitOrShutdownOfItsOwn) {
    FakeOpenVRScript script;
    script.installedFromCall = 2;  // unknown at first: the manifest is added
    apps::AppComponents components = withScriptedOpenVR(script);
    std::vector<steamvr::VREventType> events;
    // The start-up connection comes up during the thread's wait for it.
    clock.onSleep = [&](int index) {
        // Index 2 is the third 100 ms wait: the input connects from inside the manifest thread's
        // wait, so the connection is live when registration starts.
        if (index == 2) {
            app.vrInput->initialize();
        }
    };
    ASSERT_TRUE(app.initialize(std::move(components)));
    app.vrInput->setEventCallback([&](const steamvr::VREvent& event) { events.push_back(event.type); });
    app.manifestThread.join();

    const std::vector<std::string> calls = openVR->api.runtime().calls();
    // One init and no shutdown: registration used the input's live connection instead of opening a
    // utility session.
    EXPECT_THAT(callsStartingWith(calls, "VR_InitInternal2"), ElementsAre("VR_InitInternal2(3, null)"));
    EXPECT_THAT(callsStartingWith(calls, "VR_ShutdownInternal"), IsEmpty());
    EXPECT_EQ(callsStartingWith(calls, "IVRApplications::AddApplicationManifest").size(), 1u);
    EXPECT_EQ(callsStartingWith(calls, "IVRApplications::SetApplicationAutoLaunch").size(), 1u);
    EXPECT_THAT(callsStartingWith(calls, "VIOLATION"), IsEmpty());
    EXPECT_TRUE(app.vrInput->isInitialized());
    EXPECT_THAT(events, testing::Not(Contains(steamvr::VREventType::Shutdown)));
    app.shutdown();
}

// The init and shutdown calls of the recorded ones, in order.
std::vector<std::string> initsAndShutdowns(const std::vector<std::string>& calls) {
    // Keeps every VR_ call, then drops all but inits and shutdowns, keeping their order.
    std::vector<std::string> kept = callsStartingWith(calls, "VR_");
    std::erase_if(kept, [](const std::string& call) {
        return call.rfind("VR_InitInternal2", 0) != 0 && call.rfind("VR_ShutdownInternal", 0) != 0;
    });
    return kept;
}

TEST_F(ManifestLoopTest, AConnectionAttemptDuringTheUtilitySessionWaitsForItsEnd) {
    common::ILogger& logger = *common::processLogger();
    const common::LogLevel level = logger.getLevel();
    // The waiting message is logged at debug level; the previous level is restored after the
    // thread ends.
    logger.setLevel(common::LogLevel::Debug);
    FakeOpenVRScript script;
    script.installedFromCall = 3;  // the registration polls once: the session pauses inside
    apps::AppComponents components = withScriptedOpenVR(script);
    std::future<bool> attempt;
    bool attemptWaited = false;
    // 30 waits for the OpenVR input, then the session's init, the manifest added and its first poll.
    clock.onSleep = [&](int index) {
        if (index != 30) {
            return;
        }
        // While the manifest thread is held in this hook with its session open, the input's init
        // runs on another thread; the hook polls for up to 10 s of real time, breaking once the
        // log shows the attempt waiting, and leaves attemptWaited false if the attempt ends first.
        attempt = std::async(std::launch::async, [&] { return app.vrInput->initialize(); });
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < giveUp &&
               attempt.wait_for(1ms) != std::future_status::ready) {
            if (log.text().find("Waiting for another OpenVR session of this process to end") != std::string::npos) {
                attemptWaited = true;
                break;
            }
        }
    };
    ASSERT_TRUE(app.initialize(std::move(components)));
    app.manifestThread.join();
    // The future is valid only if the hook reached sleep 30.
    ASSERT_TRUE(attempt.valid());
    EXPECT_TRUE(attempt.get());
    logger.setLevel(level);

    EXPECT_TRUE(attemptWaited);
    const std::vector<std::string> calls = openVR->api.runtime().calls();
    EXPECT_THAT(initsAndShutdowns(calls),
                ElementsAre("VR_InitInternal2(4, null)", "VR_ShutdownInternal()", "VR_InitInternal2(3, null)"));
    EXPECT_EQ(callsStartingWith(calls, "IVRApplications::SetApplicationAutoLaunch").size(), 1u);
    EXPECT_THAT(callsStartingWith(calls, "VIOLATION"), IsEmpty());
    EXPECT_TRUE(app.vrInput->isInitialized());
    app.shutdown();
}

}  // namespace
}  // namespace ravelt::tests
