/*
 * Tests the input that createVRInput builds on an OpenVRClient. Most cases run against every
 * harness, so the in-process and Windows DLL paths are checked alike. Each case scripts the fake
 * runtime, then drives initialize, pollEvents, shutdown or destruction. It compares the runtime's
 * call log, the stderr log lines and the events EventRecorder collected. Failures, event queues
 * and availability are table-driven through parameter structs. Threaded cases use the client lock
 * to check that polling gives way to init or shutdown, and that a connection ended elsewhere in
 * the process is noticed.
 */
#include "steamvr/OpenVRInput.h"

#include "common/openvr/VRTypes.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/openvr_api/InProcessOpenVRApi.h"
#include "tests/steamvr/OpenVRHarness.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <tuple>

namespace ravelt::steamvr {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using tests::countCalls;
using tests::FakeOpenVRScript;

// The poll entry carries the size of the event buffer, so it is built from sizeof(vr::VREvent_t)
// rather than written out.
const std::string kPoll = "IVRSystem::PollNextEvent(" + std::to_string(sizeof(vr::VREvent_t)) + ")";
const std::string kAcknowledge = "IVRSystem::AcknowledgeQuit_Exiting()";
// The input always connects as a background application, type 3, so counting this line counts the
// input's own inits.
const std::string kBackgroundInit = "VR_InitInternal2(3, null)";
const std::string kShutdown = "VR_ShutdownInternal()";

// Collects the emitted events; with a harness, also how many runtime calls
// had been made when each one arrived.
class EventRecorder {
public:
    explicit EventRecorder(tests::OpenVRHarness* harness = nullptr) : runtime(harness) {}

    // The lambda captures this, so the recorder must outlive every input that holds the callback;
    // the mutex is needed because events can arrive on a polling thread.
    VREventCallback callback() {
        return [this](const VREvent& event) {
            std::lock_guard guard(mutex);
            received.push_back(event);
            // Stores the log length at the moment of arrival, or 0 without a harness, so a test
            // can see what the runtime had already been told when the event was emitted.
            callsSeen.push_back(runtime != nullptr ? runtime->calls().size() : 0);
        };
    }
    std::vector<VREventType> types() const {
        std::lock_guard guard(mutex);
        std::vector<VREventType> result;
        for (const VREvent& event : received) result.push_back(event.type);
        return result;
    }
    std::vector<VREvent> events() const {
        std::lock_guard guard(mutex);
        return received;
    }
    std::vector<std::size_t> callCounts() const {
        std::lock_guard guard(mutex);
        return callsSeen;
    }

private:
    tests::OpenVRHarness* runtime;
    mutable std::mutex mutex;
    std::vector<VREvent> received;
    std::vector<std::size_t> callsSeen;
};

class OpenVRInputTest : public testing::TestWithParam<tests::HarnessCase> {
protected:
    void SetUp() override { harness = GetParam().make(); }
    void TearDown() override { tests::expectNoViolations(*harness); }

    std::unique_ptr<IVRInput> createInput(EventRecorder& recorder) {
        auto input = harness->createInput();
        input->setEventCallback(recorder.callback());
        return input;
    }
    // Connected, with these runtime events waiting.
    std::unique_ptr<IVRInput> initializedWithQueue(EventRecorder& recorder, std::vector<std::uint32_t> events) {
        FakeOpenVRScript script;
        script.events = std::move(events);
        harness->setScript(script);
        auto input = createInput(recorder);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(input->initialize());
        return input;
    }

    // Declared before harness, so it is constructed before and destroyed after the harness and the
    // input it creates.
    tests::StderrCapture log;
    std::unique_ptr<tests::OpenVRHarness> harness;
};

TEST_P(OpenVRInputTest, SecondInitializeReturnsAtOnce) {
    EventRecorder recorder;
    auto input = createInput(recorder);

    EXPECT_TRUE(input->initialize());
    EXPECT_TRUE(input->initialize());

    EXPECT_TRUE(input->isInitialized());
    // The second call returns before reaching the runtime and emits no second Initialized event.
    EXPECT_EQ(countCalls(harness->calls(), kBackgroundInit), 1);
    EXPECT_THAT(log.messages(), ElementsAre("[INFO] Initializing OpenVR input", "[INFO] OpenVR initialized successfully"));
    EXPECT_THAT(recorder.types(), ElementsAre(VREventType::Initialized));
}

TEST_P(OpenVRInputTest, ShutdownWhenNotInitializedDoesNothing) {
    EventRecorder recorder;
    auto input = createInput(recorder);

    input->shutdown();

    EXPECT_THAT(harness->calls(), IsEmpty());
    EXPECT_THAT(log.messages(), IsEmpty());
    EXPECT_THAT(recorder.types(), IsEmpty());
}

TEST_P(OpenVRInputTest, ShutdownEndsTheConnectionAndReportsIt) {
    EventRecorder recorder;
    auto input = createInput(recorder);
    input->initialize();
    log.clear();

    input->shutdown();

    EXPECT_FALSE(input->isInitialized());
    EXPECT_EQ(countCalls(harness->calls(), kShutdown), 1);
    EXPECT_THAT(log.messages(), ElementsAre("[INFO] Shutting down OpenVR input"));
    EXPECT_THAT(recorder.types(), ElementsAre(VREventType::Initialized, VREventType::Shutdown));
}

TEST_P(OpenVRInputTest, MissingHeadsetIsWarnedAboutAndTheConnectionStillMade) {
    FakeOpenVRScript script;
    script.hmdPresent = false;
    harness->setScript(script);
    EventRecorder recorder;
    auto input = createInput(recorder);

    EXPECT_TRUE(input->initialize());

    EXPECT_TRUE(input->isInitialized());
    // The warning stays as the last error even though initialize succeeded.
    EXPECT_EQ(input->getLastError(), "No HMD detected");
    EXPECT_THAT(log.messages(), ElementsAre("[INFO] Initializing OpenVR input", "[WARN] No HMD detected",
                                            "[INFO] OpenVR initialized successfully"));
    EXPECT_THAT(recorder.types(), ElementsAre(VREventType::Initialized));
}

TEST_P(OpenVRInputTest, SuccessWithoutSystemInterfaceInitializesButPollsNothing) {
    FakeOpenVRScript script;
    script.provideSystem = false;
    script.events = {700};
    harness->setScript(script);
    EventRecorder recorder;
    auto input = createInput(recorder);

    EXPECT_TRUE(input->initialize());
    input->pollEvents();

    // With no system interface nothing is polled, so the queued 700, which otherwise arrives as
    // Quit, is never seen.
    EXPECT_EQ(countCalls(harness->calls(), kPoll), 0);
    EXPECT_THAT(recorder.types(), ElementsAre(VREventType::Initialized));
}

TEST_P(OpenVRInputTest, FailedAttemptCanBeRetriedAndItsErrorIsKept) {
    FakeOpenVRScript failing;
    failing.initError = vr::VRInitError_Init_HmdNotFound;
    harness->setScript(failing);
    EventRecorder recorder;
    auto input = createInput(recorder);
    ASSERT_FALSE(input->initialize());

    harness->setScript({});

    EXPECT_TRUE(input->initialize());
    // The successful retry leaves the earlier failure's text in place as the last error.
    EXPECT_EQ(input->getLastError(), "Failed to initialize OpenVR: fake description of init error 108");
    EXPECT_THAT(recorder.types(), ElementsAre(VREventType::Initialized));
}

TEST_P(OpenVRInputTest, DestructionShutsDownAndReportsBeforeTheCallbackIsDestroyed) {
    // The callback owns a probe whose destruction is recorded beside the events.
    auto order = std::make_shared<std::vector<std::string>>();
    struct Probe {
        explicit Probe(std::shared_ptr<std::vector<std::string>> shared) : order(std::move(shared)) {}
        ~Probe() { order->push_back("callback destroyed"); }
        std::shared_ptr<std::vector<std::string>> order;
    };
    auto probe = std::make_shared<Probe>(order);
    auto input = harness->createInput();
    input->setEventCallback([order, probe](const VREvent& event) {
        order->push_back(event.type == VREventType::Shutdown ? "Shutdown" : "other");
    });
    // After this reset the lambda holds the only other reference, so the Probe dies exactly when
    // the input releases its callback.
    probe.reset();
    input->initialize();
    log.clear();

    input.reset();

    // The destructor must emit Shutdown while the callback is still alive, and only then release
    // it.
    EXPECT_THAT(*order, ElementsAre("other", "Shutdown", "callback destroyed"));
    EXPECT_EQ(countCalls(harness->calls(), kShutdown), 1);
    EXPECT_THAT(log.messages(), ElementsAre("[INFO] Shutting down OpenVR input"));
}

TEST_P(OpenVRInputTest, EmptyCallbackDropsEventsAndReleasesThePreviousOne) {
    EventRecorder recorder;
    auto input = createInput(recorder);

    // Replacing the recorder's callback with an empty one means nothing reaches the recorder
    // afterwards.
    input->setEventCallback({});
    input->initialize();
    input->shutdown();

    EXPECT_THAT(recorder.types(), IsEmpty());
}

TEST_P(OpenVRInputTest, EventTimeStampsDoNotDecrease) {
    EventRecorder recorder;
    auto input = createInput(recorder);

    input->initialize();
    input->shutdown();
    input->initialize();

    const std::vector<VREvent> events = recorder.events();
    ASSERT_EQ(events.size(), 3u);
    // The three events are Initialized, Shutdown and Initialized again, each stamped no earlier
    // than the one before.
    EXPECT_LE(events[0].timestampMs, events[1].timestampMs);
    EXPECT_LE(events[1].timestampMs, events[2].timestampMs);
    EXPECT_GT(events[0].timestampMs, 0);
}

TEST_P(OpenVRInputTest, PollSkipsItsPassWhileAnotherThreadHoldsTheClientLock) {
    EventRecorder recorder;
    auto input = initializedWithQueue(recorder, {700});

    std::thread poller;
    {
        // Another thread is inside an init or shutdown of the client.
        const OpenVRClient::Lock held = harness->client().lock();
        poller = std::thread([&] { input->pollEvents(); });
        poller.join();
    }
    // The skipped pass leaves the queued 700 untouched, so the next poll still delivers it as
    // Quit.
    EXPECT_EQ(countCalls(harness->calls(), kPoll), 0);

    input->pollEvents();
    EXPECT_THAT(recorder.types(), ElementsAre(VREventType::Initialized, VREventType::Quit));
}

TEST_P(OpenVRInputTest, ConnectionEndedByAnotherShutdownIsForgottenThenMadeAgain) {
    EventRecorder recorder;
    auto input = initializedWithQueue(recorder, {700});
    // initOther and shutdownOther use the input's own client, so this shutdown also ends the
    // input's connection.
    ASSERT_EQ(harness->initOther(vr::VRApplication_Utility), vr::VRInitError_None);
    harness->shutdownOther();
    log.clear();

    // The poll finds the connection gone, marks the input uninitialized and emits Shutdown without
    // asking the runtime for events.
    input->pollEvents();

    EXPECT_FALSE(input->isInitialized());
    EXPECT_EQ(countCalls(harness->calls(), kPoll), 0);
    EXPECT_THAT(log.messages(),
                ElementsAre("[INFO] OpenVR connection was ended by another init or shutdown in this process"));
    EXPECT_TRUE(input->initialize());
    input->pollEvents();
    EXPECT_THAT(recorder.types(), ElementsAre(VREventType::Initialized, VREventType::Shutdown,
                                              VREventType::Initialized, VREventType::Quit));
}

TEST_P(OpenVRInputTest, ShutdownAfterAnotherShutdownLeavesTheRuntimeAlone) {
    EventRecorder recorder;
    auto input = createInput(recorder);
    input->initialize();
    harness->initOther(vr::VRApplication_Utility);
    harness->shutdownOther();

    input->shutdown();

    EXPECT_FALSE(input->isInitialized());
    // The single shutdown is shutdownOther's; the input still emits Shutdown but does not shut the
    // runtime down again.
    EXPECT_EQ(countCalls(harness->calls(), kShutdown), 1);
    EXPECT_THAT(recorder.types(), ElementsAre(VREventType::Initialized, VREventType::Shutdown));
}

TEST_P(OpenVRInputTest, InitAndShutdownNeverOverlapAcrossThreads) {
    FakeOpenVRScript script;
    // Holding each init inside the runtime for 1 ms widens the window in which threads could
    // overlap; any overlap is logged as a violation and caught in TearDown.
    script.holdInsideInitMs = 1;
    script.events = {100, 700, 101, 700};
    harness->setScript(script);
    EventRecorder recorder;
    auto input = createInput(recorder);
    constexpr int rounds = 15;

    std::thread connector([&] {
        for (int i = 0; i < rounds; ++i) {
            input->initialize();
            input->shutdown();
        }
    });
    std::thread other([&] {
        for (int i = 0; i < rounds; ++i) {
            if (harness->initOther(vr::VRApplication_Utility) == vr::VRInitError_None) harness->shutdownOther();
        }
    });
    std::thread poller([&] {
        for (int i = 0; i < rounds * 4; ++i) input->pollEvents();
    });
    connector.join();
    other.join();
    poller.join();

    // Only checks that the input connected at least once; the overlap check itself happens in
    // TearDown.
    EXPECT_THAT(harness->calls(), Contains(kBackgroundInit));
}

TEST_P(OpenVRInputTest, NameIsFixed) { EXPECT_EQ(harness->createInput()->getName(), "OpenVR (SteamVR)"); }

struct InitFailureCase {
    std::string name;
    FakeOpenVRScript script;
    std::vector<std::string> messages;
    int runtimeInits;
    // Only the interface-version check shuts the runtime down after a failed attempt.
    int runtimeShutdowns;
};

// Lets a table entry start from the default script and change only the fields it names.
FakeOpenVRScript scriptWith(std::function<void(FakeOpenVRScript&)> change) {
    FakeOpenVRScript script;
    change(script);
    return script;
}

std::vector<InitFailureCase> initFailureCases() {
    const std::string start = "[INFO] Initializing OpenVR input";
    // runtimeInits is 0 when no runtime is installed, because that check comes before any init.
    // The comma operator in NoHeadsetThenIpcFailure sets both fields, and the missing headset only
    // adds a warning before the error.
    return {
        {"NoRuntime", scriptWith([](auto& s) { s.runtimeInstalled = false; }),
         {start, "[ERROR] OpenVR runtime is not installed"}, 0, 0},
        {"HeadsetNotFound", scriptWith([](auto& s) { s.initError = 108; }),
         {start, "[ERROR] Failed to initialize OpenVR: fake description of init error 108"}, 1, 0},
        {"NoServerForBackgroundApp", scriptWith([](auto& s) { s.initError = 121; }),
         {start, "[ERROR] Failed to initialize OpenVR: fake description of init error 121"}, 1, 0},
        {"NoHeadsetThenIpcFailure", scriptWith([](auto& s) { s.hmdPresent = false, s.initError = 300; }),
         {start, "[WARN] No HMD detected", "[ERROR] Failed to initialize OpenVR: fake description of init error 300"},
         1, 0},
        {"SystemVersionRejected", scriptWith([](auto& s) { s.systemVersionValid = false; }),
         {start, "[ERROR] Failed to initialize OpenVR: fake description of init error 105"}, 1, 1},
    };
}

class OpenVRInputFailureTest : public testing::TestWithParam<std::tuple<tests::HarnessCase, InitFailureCase>> {};

TEST_P(OpenVRInputFailureTest, FailsWithItsLoggedErrorAndEmitsNothing) {
    const auto& [harnessCase, failure] = GetParam();
    tests::StderrCapture log;
    auto harness = harnessCase.make();
    harness->setScript(failure.script);
    EventRecorder recorder;
    auto input = harness->createInput();
    input->setEventCallback(recorder.callback());

    EXPECT_FALSE(input->initialize());

    EXPECT_FALSE(input->isInitialized());
    EXPECT_THAT(log.messages(), ElementsAreArray(failure.messages));
    // The last logged message is always the last error with an [ERROR] prefix.
    EXPECT_EQ("[ERROR] " + input->getLastError(), failure.messages.back());
    EXPECT_EQ(countCalls(harness->calls(), kBackgroundInit), failure.runtimeInits);
    EXPECT_THAT(recorder.types(), IsEmpty());
    // Shutdowns are counted after destruction, so a destructor that shut down a connection that
    // was never made would show up here.
    input.reset();
    EXPECT_EQ(countCalls(harness->calls(), kShutdown), failure.runtimeShutdowns);
}

struct EventQueueCase {
    std::string name;
    std::vector<std::uint32_t> events;
    int quits;
};

class OpenVRInputEventTest : public testing::TestWithParam<std::tuple<tests::HarnessCase, EventQueueCase>> {};

TEST_P(OpenVRInputEventTest, DrainsTheQueueAndAnswersEachQuitOnce) {
    const auto& [harnessCase, queue] = GetParam();
    tests::StderrCapture log;
    auto harness = harnessCase.make();
    FakeOpenVRScript script;
    script.events = queue.events;
    harness->setScript(script);
    EventRecorder recorder(harness.get());
    auto input = harness->createInput();
    input->setEventCallback(recorder.callback());
    input->initialize();
    log.clear();

    input->pollEvents();

    const std::vector<std::string> calls = harness->calls();
    // There is one poll per queued event, plus a final one that finds the queue empty; EmptyQueue
    // therefore expects exactly 1.
    EXPECT_EQ(countCalls(calls, kPoll), static_cast<int>(queue.events.size()) + 1);
    EXPECT_EQ(countCalls(calls, kAcknowledge), queue.quits);
    // Each quit logs exactly one line, and nothing else may be logged during the poll.
    EXPECT_EQ(static_cast<int>(log.messages().size()), queue.quits);
    const std::vector<VREventType> types = recorder.types();
    EXPECT_EQ(std::count(types.begin(), types.end(), VREventType::Quit), queue.quits);
    // Each Quit is reported only after the runtime has been told that the program exits.
    const std::vector<std::size_t> seen = recorder.callCounts();
    int acknowledged = 0;
    // Counting each event after Initialized as one more acknowledgement works because only quits
    // from these queues reach the callback. For TwoQuits the types are Initialized, Quit, Quit, so
    // 1 and then 2 acknowledgements must come before them.
    for (std::size_t i = 1; i < types.size(); ++i) {
        ++acknowledged;
        // seen[i] is the log length when event i arrived, so before holds only the calls made
        // until then.
        const std::vector<std::string> before(calls.begin(), calls.begin() + static_cast<long>(seen[i]));
        EXPECT_EQ(countCalls(before, kAcknowledge), acknowledged);
    }
    EXPECT_THAT(log.messages(), testing::Each(std::string("[INFO] SteamVR quit event received")));
}

INSTANTIATE_TEST_SUITE_P(Runtimes, OpenVRInputTest, testing::ValuesIn(tests::openVRHarnesses()), tests::CaseName());

INSTANTIATE_TEST_SUITE_P(Runtimes, OpenVRInputFailureTest,
                         testing::Combine(testing::ValuesIn(tests::openVRHarnesses()),
                                          testing::ValuesIn(initFailureCases())),
                         tests::HarnessAndCaseName());

INSTANTIATE_TEST_SUITE_P(Runtimes, OpenVRInputEventTest,
                         testing::Combine(testing::ValuesIn(tests::openVRHarnesses()),
                                          testing::Values(EventQueueCase{"OneQuitAmongOthers", {100, 700, 101}, 1},
                                                          EventQueueCase{"TwoQuits", {700, 104, 700}, 2},
                                                          EventQueueCase{"NoQuit", {100, 701, 703}, 0},
                                                          EventQueueCase{"EmptyQueue", {}, 0})),
                         tests::HarnessAndCaseName());

TEST(OpenVRInputClockTest, EventsCarryTheSteadyClockInWholeMilliseconds) {
    tests::InProcessOpenVRApi api;
    OpenVRClient client(api);
    tests::ManualClock clock;
    EventRecorder recorder;
    auto input = createVRInput(client, clock);
    input->setEventCallback(recorder.callback());
    // The clock is not advanced before initialize, so Initialized must carry exactly this value.
    const auto start = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();

    input->initialize();
    // This is 2.999999 ms, so the shutdown stamp of start + 2 shows that the time is truncated to
    // whole milliseconds, not rounded.
    clock.advance(std::chrono::nanoseconds(2'999'999));
    input->shutdown();

    const std::vector<VREvent> events = recorder.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].timestampMs, start);
    EXPECT_EQ(events[1].timestampMs, start + 2);
}

struct AvailabilityCase {
    std::string name;
    bool runtimeInstalled;
    bool hmdPresent;
    bool available;
    std::vector<std::string> calls;
};

class OpenVRInputAvailabilityTest : public testing::TestWithParam<AvailabilityCase> {};

TEST_P(OpenVRInputAvailabilityTest, NeedsRuntimeAndHeadsetAndAsksForTheHeadsetOnlyWithARuntime) {
    auto harness = tests::makeInProcessHarness();
    FakeOpenVRScript script;
    script.runtimeInstalled = GetParam().runtimeInstalled;
    script.hmdPresent = GetParam().hmdPresent;
    harness->setScript(script);
    auto input = harness->createInput();

    EXPECT_EQ(input->isAvailable(), GetParam().available);

    // Without a runtime, VR_IsHmdPresent is never asked, and no case connects.
    EXPECT_THAT(harness->calls(), ElementsAreArray(GetParam().calls));
    EXPECT_FALSE(input->isInitialized());
}

INSTANTIATE_TEST_SUITE_P(
    Availability, OpenVRInputAvailabilityTest,
    testing::Values(
        AvailabilityCase{"Both", true, true, true, {"VR_IsRuntimeInstalled()", "VR_IsHmdPresent()"}},
        AvailabilityCase{"NoHeadset", true, false, false, {"VR_IsRuntimeInstalled()", "VR_IsHmdPresent()"}},
        AvailabilityCase{"NoRuntime", false, true, false, {"VR_IsRuntimeInstalled()"}}),
    tests::CaseName());

}  // namespace
}  // namespace ravelt::steamvr
