/*
 * Drives WASAPIAudioCapture against the FakeAudioSystem fakes, or against the Windows seams with
 * one function replaced, to check construction, COM handling, device listing, selection and the
 * reaction to device notifications. Each test builds scripted endpoints, hands system.seams() to
 * the capture, calls its public methods and then compares exact stderr lines and the fake's
 * counters. COM tests run the body on a thread made by onFreshThread, so the test sets that
 * thread's apartment before the capture exists and inspects it after the capture is gone. Logged
 * HRESULTs appear as signed decimals, so any change to a message's wording breaks these tests.
 */
#include "audio/WASAPIAudioCapture.h"

#include "tests/audio/CallbackRecorder.h"
#include "tests/audio/FakeCoreAudio.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace ravelt::audio {
namespace {

using fakes::EndpointScript;
using fakes::FakeAudioSystem;
using tests::StderrCapture;
using Lines = std::vector<std::string>;

constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);  // -2147023728

// Builds the record the capture should report; the defaults of 48000 Hz, two channels and 32 bits
// are the mix format the fake endpoints give unless a test scripts another.
AudioDeviceInfo listed(const wchar_t* id, const wchar_t* name, std::uint32_t rate = 48000, std::uint16_t channels = 2,
                       std::uint16_t bits = 32, bool isDefault = false) {
    return AudioDeviceInfo{id, name, rate, channels, bits, isDefault};
}

// The headset is endpoint and stream 0 and the desk is 1; tests index system.endpoint(i) and
// system.stream(i) by this order.
std::vector<EndpointScript> twoMicrophones() {
    return {{L"{0.0.1}.{headset}", L"Ostrel Headset Microphone"}, {L"{0.0.1}.{desk}", L"Desk Microphone"}};
}

// Runs the body on a fresh thread, so that the test controls its COM state.
template <typename Body>
void onFreshThread(Body body) {
    // Joining before returning means every expectation in the body has run before the test ends;
    // an ASSERT inside the body only returns from the lambda.
    std::thread thread(body);
    thread.join();
}

TEST(CaptureConstruction, EnumeratorFailureIsLoggedAndLeavesEveryDeviceOperationFailing) {
    StderrCapture capture;
    // Starts from the real Windows seams and replaces only enumerator creation, so the failure
    // comes from that one call.
    WASAPIAudioCapture::SystemSeams seams = WASAPIAudioCapture::windowsSeams();
    seams.createEnumerator = [](IMMDeviceEnumerator**) { return REGDB_E_CLASSNOTREG; };
    WASAPIAudioCapture audio(seams);
    EXPECT_TRUE(audio.enumerateDevices().empty());
    EXPECT_FALSE(audio.selectDevice(L"{0.0.1}.{headset}"));
    // Even the empty pattern, which otherwise takes the first device, matches nothing when there
    // is no enumerator.
    EXPECT_FALSE(audio.selectDeviceByName(L""));
    EXPECT_FALSE(audio.start());
    // enumerateDevices and selectDevice fail silently here; the three lines come from
    // construction, selectDeviceByName and start, and -2147221164 is REGDB_E_CLASSNOTREG printed
    // as a signed decimal.
    EXPECT_EQ(capture.messages(), (Lines{"[ERROR] Failed to create device enumerator: -2147221164",
                                         "[WARN] No device found matching pattern", "[ERROR] No device selected"}));
}

TEST(CaptureConstruction, ComFailureOnTheCreatingThreadLogsNothingAndTouchesNoCom) {
    onFreshThread([] {
        // The thread joins a single-threaded apartment before the capture is built, so the capture
        // meets a thread already in another apartment and must give up without logging or creating
        // the enumerator.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        StderrCapture capture;
        bool enumeratorAsked = false;
        {
            WASAPIAudioCapture::SystemSeams seams = WASAPIAudioCapture::windowsSeams();
            seams.createEnumerator = [&](IMMDeviceEnumerator**) {
                enumeratorAsked = true;
                return E_FAIL;
            };
            // Scoped so that the capture is destroyed before the checks below, which then also
            // cover what its destructor does to COM.
            WASAPIAudioCapture audio(seams);
            EXPECT_TRUE(capture.messages().empty());
            EXPECT_TRUE(audio.enumerateDevices().empty());
            EXPECT_FALSE(audio.selectDevice(L"{0.0.1}.{headset}"));
            EXPECT_FALSE(audio.start());
        }
        EXPECT_FALSE(enumeratorAsked);
        // The single error comes from start; construction, listing and the id lookup logged
        // nothing.
        EXPECT_EQ(capture.messages(), Lines{"[ERROR] No device selected"});
        // The thread's own apartment is still in place: the capture did not uninitialise it.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        // Both the S_OK and the S_FALSE initialisation need their own CoUninitialize, hence two
        // calls.
        CoUninitialize();
        CoUninitialize();
    });
}

TEST(CaptureConstruction, BalancesItsComInitialisation) {
    onFreshThread([] {
        // This thread never initialised COM itself, so any apartment found after the capture is
        // destroyed must be the one the capture entered.
        FakeAudioSystem system(twoMicrophones());
        { WASAPIAudioCapture audio(system.seams()); }
        // Had the capture left its multithreaded apartment behind, this would fail.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    });
}

TEST(CaptureConstruction, DestructionUnregistersTheNotificationClientAndReleasesEveryObject) {
    FakeAudioSystem system(twoMicrophones());
    {
        WASAPIAudioCapture audio(system.seams());
        // The capture registers its notification client with the enumerator during construction.
        ASSERT_NE(system.enumerator->registered, nullptr);
        audio.enumerateDevices();
        ASSERT_TRUE(audio.selectDevice(L"{0.0.1}.{desk}"));
        ASSERT_TRUE(audio.start());
        audio.stop();
        // Starting again after a stop makes the destructor tear down a second stream, not just the
        // first.
        ASSERT_TRUE(audio.start());
    }
    EXPECT_EQ(system.enumerator->registered, nullptr);
    EXPECT_NE(system.enumerator->unregistered, nullptr);
    // A count of 1 is read as the fake's own reference: the capture keeps none on the enumerator,
    // on either enumerated endpoint or on either capture client, and liveClients 0 means no audio
    // client stays open.
    EXPECT_EQ(system.enumerator->references(), 1u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(system.endpoint(i).references(), 1u) << i;
        EXPECT_EQ(system.stream(i).liveClients, 0) << i;
        EXPECT_EQ(system.stream(i).captureClient->references(), 1u) << i;
    }
}

TEST(CaptureDevices, ListsActiveDevicesInOrderWithWhatCouldBeRead) {
    // Endpoints a to h are indices 0 to 7 below; b, c and d are listed with empty names while
    // their format is still read, e and f keep their names with a zeroed format, g cannot be
    // fetched and is left out, so eight endpoints give seven records, and h is the default with
    // its own mono 44100 Hz format.
    FakeAudioSystem system({{L"{0.0.1}.{a}", L"Headset"},
                            {L"{0.0.1}.{b}", std::nullopt},
                            {L"{0.0.1}.{c}", L"Numbered", false},
                            {L"{0.0.1}.{d}", L"Closed store", true, S_OK, E_ACCESSDENIED},
                            {L"{0.0.1}.{e}", L"No mix format"},
                            {L"{0.0.1}.{f}", L"No client"},
                            {L"{0.0.1}.{g}", L"Not fetched"},
                            {L"{0.0.1}.{h}", L"Mono 44k"}});
    system.stream(4).script.mixFormatResult = E_OUTOFMEMORY;
    system.stream(5).script.activateResult = E_ACCESSDENIED;
    system.stream(7).script.mixFormat = fakes::floatMix(1, 44100);
    system.enumerator->failingItems = {6};
    system.enumerator->defaultId = L"{0.0.1}.{h}";
    WASAPIAudioCapture audio(system.seams());

    // Created after the capture, so it holds only what enumeration writes, which must be nothing
    // even though several reads fail.
    StderrCapture capture;
    EXPECT_EQ(audio.enumerateDevices(),
              (std::vector<AudioDeviceInfo>{listed(L"{0.0.1}.{a}", L"Headset"), listed(L"{0.0.1}.{b}", L""),
                                            listed(L"{0.0.1}.{c}", L""), listed(L"{0.0.1}.{d}", L""),
                                            listed(L"{0.0.1}.{e}", L"No mix format", 0, 0, 0),
                                            listed(L"{0.0.1}.{f}", L"No client", 0, 0, 0),
                                            listed(L"{0.0.1}.{h}", L"Mono 44k", 44100, 1, 32, true)}));
    EXPECT_TRUE(capture.messages().empty());
    // Reading the format opened no stream.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(system.stream(i).liveClients, 0) << i;
}

// Each case sets the first endpoint's GetId result and the enumerator's default id; expected holds
// one isDefault flag per listed device, in list order.
struct DefaultCase {
    const char* name;
    std::optional<std::wstring> defaultId;
    HRESULT firstIdResult;
    std::vector<bool> expected;
};

class CaptureDefaultDevice : public testing::TestWithParam<DefaultCase> {};

TEST_P(CaptureDefaultDevice, MarksExactlyTheDeviceWithTheDefaultId) {
    const DefaultCase& c = GetParam();
    // The ids differ only by letter case or by a trailing character, so only an exact, full-length
    // match may mark a device as default.
    FakeAudioSystem system({{L"{0.0.1}.{aa}", L"One"}, {L"{0.0.1}.{AA}", L"Two"}, {L"{0.0.1}.{aa}x", L"Three"}});
    system.endpoint(0).script.getIdResult = c.firstIdResult;
    system.enumerator->defaultId = c.defaultId;
    WASAPIAudioCapture audio(system.seams());
    std::vector<bool> marks;
    for (const AudioDeviceInfo& info : audio.enumerateDevices()) marks.push_back(info.isDefault);
    EXPECT_EQ(marks, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureDefaultDevice,
    testing::Values(DefaultCase{"ExactCaseAndLength", L"{0.0.1}.{AA}", S_OK, {false, true, false}},
                    DefaultCase{"FirstDevice", L"{0.0.1}.{aa}", S_OK, {true, false, false}},
                    DefaultCase{"NoDefault", std::nullopt, S_OK, {false, false, false}},
                    // Neither an unreadable id nor a missing default makes a device the default.
                    DefaultCase{"UnreadableIdWithoutDefault", std::nullopt, E_FAIL, {false, false, false}}),
    tests::CaseName());

TEST(CaptureDevices, FailedEnumerationGivesAnEmptyList) {
    FakeAudioSystem system(twoMicrophones());
    system.enumerator->enumResult = E_FAIL;
    WASAPIAudioCapture audio(system.seams());
    StderrCapture capture;
    EXPECT_TRUE(audio.enumerateDevices().empty());
    EXPECT_TRUE(capture.messages().empty());
}

// firstMatchOpens false makes the headset, the first name that contains the pattern, fail to open;
// selectedId is what getCurrentDevice reports afterwards.
struct ByNameCase {
    const char* name;
    std::wstring pattern;
    bool firstMatchOpens;
    bool selected;
    std::wstring selectedId;
    Lines log;
};

class CaptureSelectByName : public testing::TestWithParam<ByNameCase> {};

TEST_P(CaptureSelectByName, SelectsTheFirstDeviceWhoseNameContainsThePattern) {
    const ByNameCase& c = GetParam();
    FakeAudioSystem system({{L"{0.0.1}.{desk}", L"Desk Microphone"},
                            {L"{0.0.1}.{headset}", L"Ostrel Headset Microphone"},
                            {L"{0.0.1}.{spare}", L"Ostrel Spare"}});
    // Endpoint 1 is the headset, the first match for the pattern used in the last case.
    if (!c.firstMatchOpens) system.endpoint(1).script.getDeviceResult = E_ACCESSDENIED;
    WASAPIAudioCapture audio(system.seams());
    StderrCapture capture;
    EXPECT_EQ(audio.selectDeviceByName(c.pattern), c.selected);
    EXPECT_EQ(audio.getCurrentDevice().id, c.selectedId);
    EXPECT_EQ(capture.messages(), c.log);
}

// A lowercase pattern matches none of these names, and when the first match cannot be opened the
// later matching spare device is not tried; -2147024891 is E_ACCESSDENIED as a signed decimal.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureSelectByName,
    testing::Values(
        ByNameCase{"EmptyPatternTakesTheFirst", L"", true, true, L"{0.0.1}.{desk}",
                   {"[INFO] Selected audio device: Desk Microphone"}},
        ByNameCase{"Substring", L"Ostrel", true, true, L"{0.0.1}.{headset}",
                   {"[INFO] Selected audio device: Ostrel Headset Microphone"}},
        ByNameCase{"CaseSensitive", L"ostrel", true, false, L"", {"[WARN] No device found matching pattern"}},
        ByNameCase{"NoFallbackToALaterMatch", L"Ostrel", false, false, L"",
                   {"[ERROR] Failed to get device: -2147024891"}}),
    tests::CaseName());

TEST(CaptureSelect, UnknownIdWhileCapturingStopsTheStreamAndKeepsThePreviousDevice) {
    FakeAudioSystem system(twoMicrophones());
    system.enumerator->defaultId = L"{0.0.1}.{headset}";
    WASAPIAudioCapture audio(system.seams());
    ASSERT_TRUE(audio.selectDevice(L"{0.0.1}.{headset}"));
    ASSERT_TRUE(audio.start());
    StderrCapture capture;
    // The running stream is stopped before the lookup fails, so the stop line comes first and the
    // capture ends up idle while its device record stays the headset.
    EXPECT_FALSE(audio.selectDevice(L"{0.0.1}.{gone}"));
    EXPECT_FALSE(audio.isCapturing());
    EXPECT_EQ(capture.messages(), (Lines{"[INFO] Audio capture stopped", "[ERROR] Failed to get device: -2147023728"}));
    // The record of a selection never claims to be the default.
    EXPECT_EQ(audio.getCurrentDevice(), listed(L"{0.0.1}.{headset}", L"Ostrel Headset Microphone"));
    // The headset's stream was stopped exactly once.
    EXPECT_EQ(system.stream(0).stops, 1);
}

TEST(CaptureSelect, ReselectingTheLostDeviceReadsItAgainAndClearsTheLoss) {
    FakeAudioSystem system(twoMicrophones());
    WASAPIAudioCapture audio(system.seams());
    ASSERT_TRUE(audio.selectDevice(L"{0.0.1}.{desk}"));
    ASSERT_TRUE(audio.start());
    // Called directly, as the notification client would call it when the selected device goes
    // away.
    audio.onDeviceLost(L"{0.0.1}.{desk}");
    // Renaming the endpoint after the loss shows that reselecting reads the device again instead
    // of reusing the stored record.
    system.endpoint(1).script.name = L"Desk Microphone (renamed)";
    StderrCapture capture;
    EXPECT_TRUE(audio.selectDevice(L"{0.0.1}.{desk}"));
    // Reselecting stops the lost stream, giving the first log line, and does not restart it; only
    // the start below resumes capture.
    EXPECT_FALSE(audio.isCapturing());
    EXPECT_EQ(audio.getCurrentDevice().friendlyName, L"Desk Microphone (renamed)");
    EXPECT_TRUE(audio.start());
    EXPECT_TRUE(audio.isCapturing());
    EXPECT_EQ(capture.messages(), (Lines{"[INFO] Audio capture stopped",
                                         "[INFO] Selected audio device: Desk Microphone (renamed)",
                                         "[INFO] Audio format: 48000 Hz, 2 channels, 32 bits",
                                         "[INFO] Audio capture started (output: mono float32)"}));
}

TEST(CaptureSelect, LogsANonAsciiNameByItsLowSevenBitsButKeepsItWhole) {
    FakeAudioSystem system(std::vector<EndpointScript>{{L"{0.0.1}.{mic}", L"Mikrofon \u00C4 caf\u00E9"}});
    WASAPIAudioCapture audio(system.seams());
    StderrCapture capture;
    ASSERT_TRUE(audio.selectDevice(L"{0.0.1}.{mic}"));
    // U+00C4 keeps the low seven bits 0x44, 'D', and U+00E9 keeps 0x69, 'i', which gives "Mikrofon
    // D cafi"; the stored friendly name below is still the full wide string.
    EXPECT_EQ(capture.messages(), Lines{"[INFO] Selected audio device: Mikrofon D cafi"});
    EXPECT_EQ(audio.getCurrentDevice().friendlyName, L"Mikrofon \u00C4 caf\u00E9");
}

// notify is one of the adapters below, applied to the client the capture registered; lost says
// whether the capture should stop.
struct NotificationCase {
    const char* name;
    bool forSelectedDevice;
    void (*notify)(IMMNotificationClient* client, LPCWSTR id);
    bool lost;
};

class CaptureDeviceLoss : public testing::TestWithParam<NotificationCase> {};

TEST_P(CaptureDeviceLoss, OnlyALostSelectedDeviceEndsTheStream) {
    const NotificationCase& c = GetParam();
    FakeAudioSystem system(twoMicrophones());
    WASAPIAudioCapture audio(system.seams());
    tests::CallbackRecorder recorder;
    audio.setAudioCallback(recorder.callback());
    ASSERT_TRUE(audio.selectDevice(L"{0.0.1}.{headset}"));
    ASSERT_TRUE(audio.start());
    // One packet, so the recorder knows the capture thread.
    system.stream(0).captureClient->push({std::vector<std::uint8_t>(8 * 4), 4});
    SetEvent(system.stream(0).eventHandle);
    ASSERT_TRUE(recorder.waitForPackets(1));

    StderrCapture capture;
    // The notification is made on the test thread, directly on the client that the capture
    // registered with the fake enumerator.
    c.notify(system.enumerator->registered, c.forSelectedDevice ? L"{0.0.1}.{headset}" : L"{0.0.1}.{desk}");
    EXPECT_EQ(audio.isCapturing(), !c.lost);
    EXPECT_EQ(capture.messages(), c.lost ? Lines{"[WARN] Audio device disconnected"} : Lines{});
    if (c.lost) {
        // After a loss the capture thread must also finish, within the event wait.
        EXPECT_TRUE(recorder.callbackThreadEnds());
    }
}

// These adapters give each notification the shape of the case table's function pointer.
void removed(IMMNotificationClient* client, LPCWSTR id) { client->OnDeviceRemoved(id); }
void disabled(IMMNotificationClient* client, LPCWSTR id) { client->OnDeviceStateChanged(id, DEVICE_STATE_DISABLED); }
void unplugged(IMMNotificationClient* client, LPCWSTR id) { client->OnDeviceStateChanged(id, DEVICE_STATE_UNPLUGGED); }
void notPresent(IMMNotificationClient* client, LPCWSTR id) { client->OnDeviceStateChanged(id, DEVICE_STATE_NOTPRESENT); }
void defaultChanged(IMMNotificationClient* client, LPCWSTR id) { client->OnDefaultDeviceChanged(eCapture, eConsole, id); }

// Removed, disabled and unplugged end the stream only when they name the selected device;
// not-present, a change of default device, and any notice about the other device leave it
// capturing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureDeviceLoss,
    testing::Values(NotificationCase{"SelectedRemoved", true, removed, true},
                    NotificationCase{"SelectedDisabled", true, disabled, true},
                    NotificationCase{"SelectedUnplugged", true, unplugged, true},
                    NotificationCase{"SelectedNotPresent", true, notPresent, false},
                    NotificationCase{"SelectedNoLongerDefault", true, defaultChanged, false},
                    NotificationCase{"OtherRemoved", false, removed, false},
                    NotificationCase{"OtherDisabled", false, disabled, false}),
    tests::CaseName());

}  // namespace
}  // namespace ravelt::audio
