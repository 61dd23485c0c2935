/*
 * Tests the manifest registrar made by createManifestRegistrar against a strict mock of the
 * applications surface, a FakeModulePath and a manual clock. Every surface call must be expected,
 * and time advances without real sleeping. registerManifest must add the manifest permanently,
 * poll isApplicationInstalled with 100 ms pauses for at most twenty polls, then enable
 * auto-launch. unregisterManifest only removes, and ensureRegistered asks once, registering only
 * an unknown key. Refusals are named through getApplicationsErrorNameFromEnum, and an unresolvable
 * path yields a stub answering Unavailable.
 */
#include "steamvr/ManifestRegistrarFactory.h"

#include "tests/fakes/ManualClock.h"
#include "tests/steamvr/FakeModulePath.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ravelt::steamvr {
namespace {

using testing::_;
using testing::ElementsAre;
using testing::InSequence;
using testing::IsEmpty;
using testing::Return;
using testing::StrEq;
using testing::StrictMock;

// The key the registrar polls for; it matches the app_key the app manifest declares.
constexpr const char* kKey = "quorvanta.ravelt";
// What the registrar derives from the default folder: that folder followed by app.vrmanifest.
constexpr const char* kManifest = "C:\\Program Files\\Ravelt\\app.vrmanifest";

class MockApplicationsSurface : public IVRApplicationsSurface {
public:
    MOCK_METHOD(int, addApplicationManifest, (const char* fullPath, bool temporary), (override));
    MOCK_METHOD(bool, isApplicationInstalled, (const char* appKey), (override));
    MOCK_METHOD(int, setApplicationAutoLaunch, (const char* appKey, bool autoLaunch), (override));
    MOCK_METHOD(int, removeApplicationManifest, (const char* fullPath), (override));
    MOCK_METHOD(const char*, getApplicationsErrorNameFromEnum, (int error), (override));
};

class ManifestRegistrarTest : public testing::Test {
protected:
    // The fake is destroyed when this returns, so only the factory call itself may use it.
    std::unique_ptr<IManifestRegistrar> createRegistrar(const std::wstring& folder = L"C:\\Program Files\\Ravelt") {
        tests::FakeModulePath modulePath(folder);
        return createManifestRegistrar(surface, modulePath, clock);
    }
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
    }

    tests::StderrCapture log;
    StrictMock<MockApplicationsSurface> surface;
    tests::ManualClock clock;
    // Read after clock is built, since members initialise in declaration order; elapsed() measures
    // from this instant.
    const tests::ManualClock::TimePoint start = clock.now();
};

struct InstallDelayCase {
    std::string name;
    int installedOnPoll;
    std::string readyLine;
};

class ManifestRegistrarInstallTest : public ManifestRegistrarTest,
                                     public testing::WithParamInterface<InstallDelayCase> {};

TEST_P(ManifestRegistrarInstallTest, RegistersPermanentlyWaitsForTheKeyAndEnablesAutoLaunch) {
    const int installedOnPoll = GetParam().installedOnPoll;
    int polls = 0;
    auto registrar = createRegistrar();
    {
        InSequence order;
        EXPECT_CALL(surface, addApplicationManifest(StrEq(kManifest), false)).WillOnce(Return(0));
        EXPECT_CALL(surface, isApplicationInstalled(StrEq(kKey)))
            .Times(installedOnPoll)
            .WillRepeatedly([&polls, installedOnPoll](const char*) { return ++polls == installedOnPoll; });
        EXPECT_CALL(surface, setApplicationAutoLaunch(StrEq(kKey), true)).WillOnce(Return(0));
    }

    EXPECT_EQ(registrar->registerManifest(), ManifestResult::Ok);

    EXPECT_EQ(registrar->getLastError(), "");
    // A pause follows each false answer only: with installedOnPoll 3, two pauses pass, giving 200
    // ms, while the ready line reports 300 ms.
    EXPECT_EQ(elapsed(), std::chrono::milliseconds(100 * (installedOnPoll - 1)));
    EXPECT_THAT(log.messages(), ElementsAre("[INFO] polling for manifest install", "[INFO] " + GetParam().readyLine,
                                            "[INFO] manifest registered + auto-launch enabled: quorvanta.ravelt"));
}

INSTANTIATE_TEST_SUITE_P(Polls, ManifestRegistrarInstallTest,
                         testing::Values(InstallDelayCase{"AtOnce", 1, "manifest ready after 100ms"},
                                         InstallDelayCase{"OnThirdPoll", 3, "manifest ready after 300ms"},
                                         InstallDelayCase{"OnLastPoll", 20, "manifest ready after 2000ms"}),
                         tests::CaseName());

TEST_F(ManifestRegistrarTest, KeyNeverInstalledTimesOutAfterTwentyPollsWithoutAutoLaunch) {
    auto registrar = createRegistrar();
    EXPECT_CALL(surface, addApplicationManifest(StrEq(kManifest), false)).WillOnce(Return(0));
    // Twenty false answers with a 100 ms pause after each give the 2000 ms checked below, and no
    // auto-launch call may follow.
    EXPECT_CALL(surface, isApplicationInstalled(StrEq(kKey))).Times(20).WillRepeatedly(Return(false));

    EXPECT_EQ(registrar->registerManifest(), ManifestResult::InstallTimeout);

    EXPECT_EQ(registrar->getLastError(), "IsApplicationInstalled timeout after 2000ms");
    EXPECT_EQ(elapsed(), std::chrono::milliseconds(2000));
    EXPECT_THAT(log.messages(), ElementsAre("[INFO] polling for manifest install", "[WARN] timeout after 2000ms"));
}

// A sleep that wakes early is slept again for the rest of the pause.
class EarlyWakingClock final : public common::IClock {
public:
    TimePoint now() const override { return clock.now(); }
    // Each sleep advances half the request plus 1 ns, so a 100 ms pause takes several sleeps of
    // about 50, then 25 ms and so on. The extra nanosecond makes the remainder reach zero instead
    // of halving forever.
    void sleepFor(std::chrono::nanoseconds duration) override { clock.sleepFor(duration / 2 + std::chrono::nanoseconds(1)); }
    tests::ManualClock clock;
};

TEST_F(ManifestRegistrarTest, PauseLastsTheWholeIntervalWhenSleepsEndEarly) {
    EarlyWakingClock earlyClock;
    tests::FakeModulePath modulePath(L"C:\\Ravelt");
    auto registrar = createManifestRegistrar(surface, modulePath, earlyClock);
    const auto begin = earlyClock.now();
    EXPECT_CALL(surface, addApplicationManifest(_, false)).WillOnce(Return(0));
    EXPECT_CALL(surface, isApplicationInstalled(_)).WillOnce(Return(false)).WillOnce(Return(true));
    EXPECT_CALL(surface, setApplicationAutoLaunch(_, true)).WillOnce(Return(0));

    EXPECT_EQ(registrar->registerManifest(), ManifestResult::Ok);

    // At least the whole 100 ms passed, and more than one sleep shows the registrar slept again
    // for the remainder.
    EXPECT_GE(earlyClock.now() - begin, std::chrono::milliseconds(100));
    EXPECT_GT(earlyClock.clock.sleepCount(), 1);
}

TEST_F(ManifestRegistrarTest, RefusedManifestFailsWithTheSurfacesErrorNameAndNoPoll) {
    auto registrar = createRegistrar();
    // Any non-zero result counts as refusal; the strict mock fails the test if a poll follows.
    EXPECT_CALL(surface, addApplicationManifest(StrEq(kManifest), false)).WillOnce(Return(100));
    EXPECT_CALL(surface, getApplicationsErrorNameFromEnum(100)).WillOnce(Return("NameOfError100"));

    EXPECT_EQ(registrar->registerManifest(), ManifestResult::RegisterFailed);

    EXPECT_EQ(registrar->getLastError(), "AddApplicationManifest: NameOfError100");
    EXPECT_THAT(log.messages(), ElementsAre("[WARN] AddApplicationManifest: NameOfError100"));
}

TEST_F(ManifestRegistrarTest, RefusedAutoLaunchFailsAfterTheManifestIsInstalled) {
    auto registrar = createRegistrar();
    EXPECT_CALL(surface, addApplicationManifest(StrEq(kManifest), false)).WillOnce(Return(0));
    EXPECT_CALL(surface, isApplicationInstalled(StrEq(kKey))).WillOnce(Return(true));
    EXPECT_CALL(surface, setApplicationAutoLaunch(StrEq(kKey), true)).WillOnce(Return(108));
    EXPECT_CALL(surface, getApplicationsErrorNameFromEnum(108)).WillOnce(Return("NameOfError108"));

    EXPECT_EQ(registrar->registerManifest(), ManifestResult::AutoLaunchFailed);

    EXPECT_EQ(registrar->getLastError(), "SetApplicationAutoLaunch: NameOfError108");
    // Only the last line is checked, because the polling lines come before it.
    EXPECT_THAT(log.messages().back(), "[WARN] SetApplicationAutoLaunch: NameOfError108");
}

TEST_F(ManifestRegistrarTest, PathWithForwardSlashIsNeverRegisteredButCanBeRemoved) {
    // A folder with a forward slash; registering fails before any surface call, since the strict
    // mock expects none yet.
    auto registrar = createRegistrar(L"C:/Ravelt");
    const std::string path = "C:/Ravelt\\app.vrmanifest";

    EXPECT_EQ(registrar->registerManifest(), ManifestResult::RegisterFailed);

    const std::string refusal = "manifest path contains forward slash; SteamVR will silently skip. Path: " + path;
    EXPECT_EQ(registrar->getLastError(), refusal);
    EXPECT_THAT(log.messages(), ElementsAre("[ERROR] " + refusal));

    // Removal still uses the same path, and its success clears the refusal from getLastError.
    EXPECT_CALL(surface, removeApplicationManifest(StrEq(path))).WillOnce(Return(0));
    EXPECT_EQ(registrar->unregisterManifest(), ManifestResult::Ok);
    EXPECT_EQ(registrar->getLastError(), "");
}

TEST_F(ManifestRegistrarTest, UnregisterRemovesTheManifestOnly) {
    auto registrar = createRegistrar();
    EXPECT_CALL(surface, removeApplicationManifest(StrEq(kManifest))).WillOnce(Return(0));

    EXPECT_EQ(registrar->unregisterManifest(), ManifestResult::Ok);

    // Removal makes no other surface call; the strict mock would fail an auto-launch or install
    // check here.
    EXPECT_THAT(log.messages(), ElementsAre("[INFO] manifest removed: quorvanta.ravelt"));
}

TEST_F(ManifestRegistrarTest, RefusedRemovalFailsWithTheSurfacesErrorName) {
    auto registrar = createRegistrar();
    EXPECT_CALL(surface, removeApplicationManifest(StrEq(kManifest))).WillOnce(Return(104));
    EXPECT_CALL(surface, getApplicationsErrorNameFromEnum(104)).WillOnce(Return("NameOfError104"));

    EXPECT_EQ(registrar->unregisterManifest(), ManifestResult::UnregisterFailed);

    EXPECT_EQ(registrar->getLastError(), "RemoveApplicationManifest: NameOfError104");
    EXPECT_THAT(log.messages(), ElementsAre("[WARN] RemoveApplicationManifest: NameOfError104"));
}

TEST_F(ManifestRegistrarTest, EnsureRegisteredOnAnInstalledKeyAsksOnceAndClearsTheLastError) {
    auto registrar = createRegistrar();
    // A failed removal first sets a last error, so the test can see ensureRegistered clear it.
    EXPECT_CALL(surface, removeApplicationManifest(_)).WillOnce(Return(104));
    EXPECT_CALL(surface, getApplicationsErrorNameFromEnum(104)).WillOnce(Return("NameOfError104"));
    registrar->unregisterManifest();
    log.clear();
    // A single installed check and nothing else: an installed key is neither added again nor
    // re-enabled.
    EXPECT_CALL(surface, isApplicationInstalled(StrEq(kKey))).WillOnce(Return(true));

    EXPECT_EQ(registrar->ensureRegistered(), ManifestResult::Ok);

    EXPECT_EQ(registrar->getLastError(), "");
    EXPECT_THAT(log.messages(), IsEmpty());
}

TEST_F(ManifestRegistrarTest, EnsureRegisteredRegistersAnUnknownKey) {
    auto registrar = createRegistrar();
    {
        InSequence order;
        // The check comes first, and when it is false the full registration follows in order, with
        // its own install poll.
        EXPECT_CALL(surface, isApplicationInstalled(StrEq(kKey))).WillOnce(Return(false));
        EXPECT_CALL(surface, addApplicationManifest(StrEq(kManifest), false)).WillOnce(Return(0));
        EXPECT_CALL(surface, isApplicationInstalled(StrEq(kKey))).WillOnce(Return(true));
        EXPECT_CALL(surface, setApplicationAutoLaunch(StrEq(kKey), true)).WillOnce(Return(0));
    }

    EXPECT_EQ(registrar->ensureRegistered(), ManifestResult::Ok);
}

TEST_F(ManifestRegistrarTest, UnreadableExecutablePathGivesTheStubThatAnswersUnavailable) {
    tests::FakeModulePath modulePath(L"C:\\Ravelt");
    // A reported length of 0 makes path resolution fail inside the factory, which then returns the
    // stub.
    modulePath.reportedLength = 0;

    auto registrar = createManifestRegistrar(surface, modulePath, clock);

    ASSERT_NE(registrar, nullptr);
    EXPECT_THAT(log.messages(),
                ElementsAre("[ERROR] GetModuleFileNameW failed or truncated",
                            "[ERROR] createManifestRegistrar: manifest path resolution failed; returning stub"));
    log.clear();
    EXPECT_EQ(registrar->registerManifest(), ManifestResult::Unavailable);
    EXPECT_EQ(registrar->unregisterManifest(), ManifestResult::Unavailable);
    EXPECT_EQ(registrar->ensureRegistered(), ManifestResult::Unavailable);
    // The stub answers every call with Unavailable and this fixed error text, and logs nothing on
    // those calls.
    EXPECT_EQ(registrar->getLastError(), "OpenVR not available at build time");
    EXPECT_THAT(log.messages(), IsEmpty());
}

}  // namespace
}  // namespace ravelt::steamvr
