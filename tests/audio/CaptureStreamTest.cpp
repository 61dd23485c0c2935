/*
 * Checks the stream side of WASAPIAudioCapture on FakeAudioSystem: how start opens the audio
 * client, how stop and failed starts release it, which mix formats it refuses, and how packets
 * reach the callback and the buffer read by getAudioData. Tests push scripted packets into the
 * fake capture client and signal the stream's event to wake the capture thread, then wait,
 * bounded, on a CallbackRecorder or on the fake's count of released packets before checking. Every
 * packet comes out as mono float, one value per frame, and the expected log lines must match
 * exactly.
 */
#include "audio/WASAPIAudioCapture.h"

#include "tests/audio/CallbackRecorder.h"
#include "tests/audio/FakeCoreAudio.h"
#include "tests/audio/SampleBytes.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>

namespace ravelt::audio {
namespace {

using fakes::FakeAudioSystem;
using fakes::Packet;
using fakes::StreamScript;
using tests::CallbackRecorder;
using tests::StderrCapture;
using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;
using tests::bytesOf;

constexpr const wchar_t* kMicId = L"{0.0.1}.{mic}";

std::vector<fakes::EndpointScript> oneMicrophone() { return {{kMicId, L"Mic"}}; }

// Interleaved stereo float frames, as the fixture's device delivers them.
Packet stereoPacket(const std::vector<float>& interleaved) {
    // Two interleaved floats make one frame, so {0.5, 0.5, 0.25, 0.25} is a packet of 2 frames.
    return {bytesOf(interleaved), static_cast<UINT32>(interleaved.size() / 2)};
}

// Only the mix format is replaced; the rest keeps the default script, under which every step of
// start succeeds.
StreamScript withMixFormat(Bytes mixFormat) {
    StreamScript script;
    script.mixFormat = std::move(mixFormat);
    return script;
}

// A capture on a fake system of one microphone, which is selected.
struct SelectedMicrophone {
    // system is declared before audio because audio's initialiser calls system.seams(); the
    // selection result is stored because a constructor cannot ASSERT on it.
    explicit SelectedMicrophone(Bytes mixFormat) : system(oneMicrophone(), withMixFormat(std::move(mixFormat))) {
        selected = audio.selectDevice(kMicId);
    }
    FakeAudioSystem system;
    WASAPIAudioCapture audio{system.seams()};
    bool selected = false;
};

// A handle that has been closed makes the wait fail instead of returning a state or timing out.
bool handleIsClosed(HANDLE handle) { return WaitForSingleObject(handle, 0) == WAIT_FAILED; }

// One selected microphone on the fake system; the log starts empty after the selection.
class CaptureStream : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(audio.selectDevice(kMicId));
        // Drops the selection's log line, so every test sees only the lines its own calls produce.
        log.clear();
    }

    fakes::StreamState& stream() { return system.stream(0); }
    fakes::FakeCaptureClient& packets() { return *stream().captureClient.get(); }
    // Signalling the stream's event wakes the capture thread, which then reads the packets pushed
    // beforehand.
    void wake() { ASSERT_TRUE(SetEvent(stream().eventHandle)); }

    // Declared before audio for the same reason as in SelectedMicrophone; log is built after the
    // capture, so construction output is never part of it.
    FakeAudioSystem system{oneMicrophone()};
    WASAPIAudioCapture audio{system.seams()};
    CallbackRecorder recorder;
    StderrCapture log;
};

TEST_F(CaptureStream, StartOpensASharedEventDrivenOneSecondStreamOnTheMixFormat) {
    // Rate and channels read 0 until start has read a mix format.
    EXPECT_EQ(audio.getSampleRate(), 0u);
    EXPECT_EQ(audio.getChannels(), 0u);
    ASSERT_TRUE(audio.start());
    EXPECT_TRUE(audio.isCapturing());
    EXPECT_EQ(log.messages(), (Lines{"[INFO] Audio format: 48000 Hz, 2 channels, 32 bits",
                                     "[INFO] Audio capture started (output: mono float32)"}));
    ASSERT_TRUE(stream().initialized.has_value());
    const fakes::InitializeCall& call = *stream().initialized;
    EXPECT_EQ(call.mode, AUDCLNT_SHAREMODE_SHARED);
    EXPECT_EQ(call.flags, static_cast<DWORD>(AUDCLNT_STREAMFLAGS_EVENTCALLBACK));
    // 10,000,000 units of 100 ns is the one-second buffer, and the periodicity is 0 as shared mode
    // requires.
    EXPECT_EQ(call.bufferDuration, 10'000'000);
    EXPECT_EQ(call.periodicity, 0);
    EXPECT_EQ(call.format, stream().script.mixFormat);
    EXPECT_FALSE(call.withSession);
    EXPECT_NE(stream().eventHandle, nullptr);
    EXPECT_EQ(stream().starts, 1);
    EXPECT_EQ(audio.getSampleRate(), 48000u);
    // Channels reports the mono output, not the device's two channels.
    EXPECT_EQ(audio.getChannels(), 1u);
}

TEST_F(CaptureStream, SecondStartDoesNothing) {
    ASSERT_TRUE(audio.start());
    const int activations = stream().activations;
    log.clear();
    EXPECT_TRUE(audio.start());
    EXPECT_TRUE(log.messages().empty());
    // A second start activates nothing and logs nothing, so the first stream is kept.
    EXPECT_EQ(stream().activations, activations);
}

TEST_F(CaptureStream, StopEndsTheStreamOnceAndKeepsTheFormat) {
    // Stopping a capture that never started is silent.
    audio.stop();
    EXPECT_TRUE(log.messages().empty());
    ASSERT_TRUE(audio.start());
    const HANDLE event = stream().eventHandle;
    log.clear();
    audio.stop();
    audio.stop();
    EXPECT_EQ(log.messages(), Lines{"[INFO] Audio capture stopped"});
    EXPECT_FALSE(audio.isCapturing());
    // Two stops still give one stop on the fake and one log line.
    EXPECT_EQ(stream().stops, 1);
    EXPECT_EQ(stream().liveClients, 0);
    EXPECT_TRUE(handleIsClosed(event));
    // The format read by start survives stop.
    EXPECT_EQ(audio.getSampleRate(), 48000u);
    EXPECT_EQ(audio.getChannels(), 1u);
    EXPECT_TRUE(audio.start());
}

TEST(CaptureStart, WithoutSelectionFails) {
    FakeAudioSystem system(oneMicrophone());
    WASAPIAudioCapture audio(system.seams());
    StderrCapture log;
    EXPECT_FALSE(audio.start());
    EXPECT_EQ(log.messages(), Lines{"[ERROR] No device selected"});
}

enum class Step { Activate, MixFormat, Initialize, CreateEvent, SetEventHandle, GetService, Start };

struct StartFailureCase {
    const char* name;
    Step step;
    Lines log;
};

class CaptureStartFailure : public testing::TestWithParam<StartFailureCase> {};

TEST_P(CaptureStartFailure, NamesTheStepLeavesNothingOpenAndCanBeRetried) {
    const StartFailureCase& c = GetParam();
    FakeAudioSystem system(oneMicrophone());
    StreamScript& script = system.stream(0).script;
    // The createEvent seam reads this flag through its reference at each call, so clearing it
    // before the retry lets the second start create its event.
    bool eventFails = false;
    switch (c.step) {
        case Step::Activate: script.activateResult = E_ACCESSDENIED; break;
        case Step::MixFormat: script.mixFormatResult = E_OUTOFMEMORY; break;
        case Step::Initialize: script.initializeResult = AUDCLNT_E_DEVICE_IN_USE; break;
        case Step::CreateEvent: eventFails = true; break;
        case Step::SetEventHandle: script.setEventHandleResult = E_INVALIDARG; break;
        case Step::GetService: script.getServiceResult = E_NOINTERFACE; break;
        case Step::Start: script.startResult = AUDCLNT_E_NOT_INITIALIZED; break;
    }
    WASAPIAudioCapture::SystemSeams seams = system.seams();
    // Otherwise a real auto-reset, unsignalled event.
    seams.createEvent = [&eventFails]() -> HANDLE { return eventFails ? nullptr : CreateEventA(nullptr, FALSE, FALSE, nullptr); };
    WASAPIAudioCapture audio(seams);
    ASSERT_TRUE(audio.selectDevice(kMicId));

    StderrCapture log;
    EXPECT_FALSE(audio.start());
    EXPECT_FALSE(audio.isCapturing());
    EXPECT_EQ(log.messages(), c.log);
    EXPECT_EQ(system.stream(0).liveClients, 0);
    // An event exists only if start got as far as creating it, and in that case it must already be
    // closed.
    if (const HANDLE event = system.stream(0).eventHandle) {
        EXPECT_TRUE(handleIsClosed(event));
    }

    // script refers to the fake's own script, so assigning a default one removes the injected
    // failure before the retry.
    script = StreamScript{};
    eventFails = false;
    EXPECT_TRUE(audio.start());
    EXPECT_TRUE(audio.isCapturing());
}

const char* const kFormatLine = "[INFO] Audio format: 48000 Hz, 2 channels, 32 bits";

// Errors print as signed decimal HRESULTs; the format line precedes the error only from Initialize
// on, so it is logged after the mix format is read and before the client is initialised.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureStartFailure,
    testing::Values(
        StartFailureCase{"Activate", Step::Activate, {"[ERROR] Failed to activate audio client: -2147024891"}},
        StartFailureCase{"MixFormat", Step::MixFormat, {"[ERROR] Failed to get mix format: -2147024882"}},
        StartFailureCase{"Initialize", Step::Initialize,
                         {kFormatLine, "[ERROR] Failed to initialize audio client: -2004287478"}},
        StartFailureCase{"CreateEvent", Step::CreateEvent, {kFormatLine, "[ERROR] Failed to create capture event"}},
        StartFailureCase{"SetEventHandle", Step::SetEventHandle,
                         {kFormatLine, "[ERROR] Failed to set event handle: -2147024809"}},
        StartFailureCase{"GetService", Step::GetService,
                         {kFormatLine, "[ERROR] Failed to get capture client: -2147467262"}},
        StartFailureCase{"Start", Step::Start, {kFormatLine, "[ERROR] Failed to start audio client: -2004287487"}}),
    tests::CaseName());

struct UnsupportedCase {
    const char* name;
    Bytes mixFormat;
    std::string formatLine;
};

class CaptureUnsupportedFormat : public testing::TestWithParam<UnsupportedCase> {};

TEST_P(CaptureUnsupportedFormat, RefusesAfterReportingTheFormat) {
    const UnsupportedCase& c = GetParam();
    // SelectedMicrophone is used because the mix format has to be scripted before the fake system
    // is built.
    SelectedMicrophone mic(c.mixFormat);
    ASSERT_TRUE(mic.selected);
    WASAPIAudioCapture& audio = mic.audio;
    FakeAudioSystem& system = mic.system;
    StderrCapture log;
    EXPECT_FALSE(audio.start());
    EXPECT_EQ(log.messages(), (Lines{c.formatLine, "[ERROR] Unsupported audio format"}));
    // The format is refused before Initialize, so no client stays open.
    EXPECT_FALSE(system.stream(0).initialized.has_value());
    EXPECT_EQ(system.stream(0).liveClients, 0);
    // Rate and mono channel count are recorded from the format even though it is refused.
    EXPECT_EQ(audio.getSampleRate(), 44100u);
    EXPECT_EQ(audio.getChannels(), 1u);
}

// Refused formats are 8-bit PCM and a 24-bit container carrying only 20 valid bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureUnsupportedFormat,
    testing::Values(UnsupportedCase{"Pcm8", fakes::plainMix(WAVE_FORMAT_PCM, 2, 8, 44100),
                                    "[INFO] Audio format: 44100 Hz, 2 channels, 8 bits"},
                    UnsupportedCase{"ExtensiblePcm20Valid",
                                    fakes::extensibleMix(KSDATAFORMAT_SUBTYPE_PCM, 2, 24, 20, 44100),
                                    "[INFO] Audio format: 44100 Hz, 2 channels, 24 bits"},
                    // An extensible tag whose extension is missing is not read past its end.
                    UnsupportedCase{"TruncatedExtensible", fakes::plainMix(WAVE_FORMAT_EXTENSIBLE, 1, 32, 44100),
                                    "[INFO] Audio format: 44100 Hz, 1 channels, 32 bits"}),
    tests::CaseName());

// flags are the buffer flags the fake returns with the packet; expected is the mono output, one
// value per frame.
struct PacketCase {
    const char* name;
    Bytes mixFormat;
    Bytes data;
    UINT32 frames;
    DWORD flags;
    std::vector<float> expected;
};

class CapturePackets : public testing::TestWithParam<PacketCase> {};

TEST_P(CapturePackets, ReachTheBufferAndTheCallbackAsMonoFloat) {
    const PacketCase& c = GetParam();
    SelectedMicrophone mic(c.mixFormat);
    ASSERT_TRUE(mic.selected);
    WASAPIAudioCapture& audio = mic.audio;
    FakeAudioSystem& system = mic.system;
    CallbackRecorder recorder;
    audio.setAudioCallback(recorder.callback());
    ASSERT_TRUE(audio.start());
    system.stream(0).captureClient->push({c.data, c.frames, c.flags});
    SetEvent(system.stream(0).eventHandle);
    ASSERT_TRUE(recorder.waitForPackets(1));
    // Stopping first means the capture thread no longer writes while both copies of the samples
    // are compared.
    audio.stop();
    EXPECT_EQ(recorder.receivedPackets(), std::vector<std::vector<float>>{c.expected});
    std::vector<float> buffered;
    ASSERT_TRUE(audio.getAudioData(buffered));
    EXPECT_EQ(buffered, c.expected);
    // The packet is released exactly once, and the fake was never asked for its positions.
    EXPECT_EQ(system.stream(0).captureClient->releasedPackets(), 1);
    EXPECT_FALSE(system.stream(0).captureClient->positionsAsked);
}

// FloatStereo frames (0.5, -0.5) and (0.25, 0.25) average to 0.0 and 0.25; in Pcm16, -32768 over
// 32768 is -1.0 and (16384 + 0) / 2 / 32768 is 0.25; the 24-in-32 bytes are little-endian
// 0x80000000 and 0x40000000, which over 2^31 give -1.0 and 0.5; the silent flag zeroes three
// frames whatever they hold, and a discontinuity flag passes the data through.
INSTANTIATE_TEST_SUITE_P(
    Cases, CapturePackets,
    testing::Values(
        PacketCase{"FloatStereo", fakes::floatMix(2), bytesOf<float>({0.5f, -0.5f, 0.25f, 0.25f}), 2, 0,
                   {0.0f, 0.25f}},
        PacketCase{"Pcm16Stereo", fakes::plainMix(WAVE_FORMAT_PCM, 2, 16),
                   bytesOf<std::int16_t>({-32768, -32768, 16384, 0}), 2, 0, {-1.0f, 0.25f}},
        PacketCase{"Pcm24ValidIn32Mono", fakes::extensibleMix(KSDATAFORMAT_SUBTYPE_PCM, 1, 32, 24),
                   Bytes{0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}, 2, 0, {-1.0f, 0.5f}},
        PacketCase{"SilentFlagGivesZeros", fakes::floatMix(2), bytesOf<float>({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}),
                   3, AUDCLNT_BUFFERFLAGS_SILENT, {0.0f, 0.0f, 0.0f}},
        PacketCase{"OtherFlagsIgnored", fakes::floatMix(1), bytesOf<float>({0.75f}), 1,
                   AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY, {0.75f}}),
    tests::CaseName());

TEST_F(CaptureStream, DrainsEveryReadyPacketOnOneWake) {
    audio.setAudioCallback(recorder.callback());
    ASSERT_TRUE(audio.start());
    // Three packets are queued before a single wake, so the thread must keep reading until the
    // fake has none left, each becoming its own callback.
    for (float value : {0.1f, 0.2f, 0.3f}) packets().push({bytesOf<float>({value, value}), 1});
    wake();
    ASSERT_TRUE(recorder.waitForPackets(3));
    EXPECT_EQ(recorder.receivedPackets(), (std::vector<std::vector<float>>{{0.1f}, {0.2f}, {0.3f}}));
}

TEST_F(CaptureStream, KeepsTheNewestSecondForGetAudioData) {
    ASSERT_TRUE(audio.start());
    // 1.5 s of distinct mono samples (the stereo frames repeat each value).
    std::vector<float> sent(72000);
    std::iota(sent.begin(), sent.end(), 0.0f);
    // 150 packets of 480 frames are 72000 frames, 1.5 s at 48000 Hz.
    for (std::size_t packet = 0; packet < 150; ++packet) {
        std::vector<float> frames;
        for (std::size_t i = 0; i < 480; ++i) frames.insert(frames.end(), 2, sent[packet * 480 + i]);
        packets().push({bytesOf(frames), 480});
    }
    wake();
    // No callback is set, so the released count is the only sign that the thread has read every
    // packet.
    ASSERT_TRUE(packets().waitForReleased(150));
    audio.stop();

    // Starts non-empty to show that getAudioData replaces the contents rather than appending to
    // them.
    std::vector<float> newest{-1.0f};
    ASSERT_TRUE(audio.getAudioData(newest));
    // Only the last 48000 samples, one second, are kept; the older 24000 are gone.
    EXPECT_EQ(newest, std::vector<float>(sent.end() - 48000, sent.end()));
    std::vector<float> untouched{7.0f};
    // The first read drained the buffer, so the second returns false and leaves the vector as it
    // was.
    EXPECT_FALSE(audio.getAudioData(untouched));
    EXPECT_EQ(untouched, std::vector<float>{7.0f});
}

// A capture thread that wakes late holds every packet back: it runs as the
// multimedia "Audio" task at time-critical priority, and logs nothing when that works.
TEST_F(CaptureStream, RunsItsThreadTimeCritical) {
    // Starts at the error value, so a callback that never ran fails the check; atomic because the
    // capture thread writes it and the test thread reads it.
    std::atomic<int> priority{THREAD_PRIORITY_ERROR_RETURN};
    audio.setAudioCallback([&](const float*, std::size_t) { priority = GetThreadPriority(GetCurrentThread()); });
    ASSERT_TRUE(audio.start());
    packets().push({bytesOf<float>({0.5f, 0.5f}), 1});
    wake();
    ASSERT_TRUE(packets().waitForReleased(1));
    audio.stop();
    EXPECT_EQ(priority.load(), THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_EQ(log.messages(),
              (Lines{"[INFO] Audio format: 48000 Hz, 2 channels, 32 bits",
                     "[INFO] Audio capture started (output: mono float32)", "[INFO] Audio capture stopped"}));
}

TEST_F(CaptureStream, ReplacingTheCallbackRedirectsLaterPackets) {
    CallbackRecorder later;
    audio.setAudioCallback(recorder.callback());
    ASSERT_TRUE(audio.start());
    packets().push(stereoPacket({0.5f, 0.5f}));
    wake();
    ASSERT_TRUE(recorder.waitForPackets(1));
    // Swapped while capturing, so the next packet must reach only the new recorder.
    audio.setAudioCallback(later.callback());
    packets().push(stereoPacket({0.25f, 0.25f}));
    wake();
    ASSERT_TRUE(later.waitForPackets(1));
    EXPECT_EQ(recorder.receivedPackets(), std::vector<std::vector<float>>{{0.5f}});
    EXPECT_EQ(later.receivedPackets(), std::vector<std::vector<float>>{{0.25f}});
}

TEST_F(CaptureStream, InvalidatedDeviceEndsTheThreadAndFollowsTheStateTable) {
    audio.setAudioCallback(recorder.callback());
    ASSERT_TRUE(audio.start());
    packets().push(stereoPacket({0.5f, 0.5f}));
    // This entry makes the fake report AUDCLNT_E_DEVICE_INVALIDATED; the packet after it is never
    // read because the thread ends.
    packets().push({{}, 1, 0, AUDCLNT_E_DEVICE_INVALIDATED});
    packets().push(stereoPacket({0.125f, 0.125f}));
    wake();
    ASSERT_TRUE(recorder.waitForPackets(1));
    EXPECT_TRUE(recorder.callbackThreadEnds());
    EXPECT_FALSE(audio.isCapturing());
    EXPECT_EQ(log.messages(), (Lines{"[INFO] Audio format: 48000 Hz, 2 channels, 32 bits",
                                     "[INFO] Audio capture started (output: mono float32)",
                                     "[WARN] Audio device invalidated during capture"}));
    EXPECT_EQ(recorder.receivedPackets().size(), 1u);

    // Lost while capturing: start reports success and does nothing.
    const int activations = stream().activations;
    log.clear();
    EXPECT_TRUE(audio.start());
    EXPECT_FALSE(audio.isCapturing());
    EXPECT_EQ(stream().activations, activations);
    EXPECT_TRUE(log.messages().empty());
    // Lost, stopped: start refuses the device until it is selected again.
    audio.stop();
    EXPECT_FALSE(audio.start());
    EXPECT_TRUE(audio.selectDevice(kMicId));
    EXPECT_TRUE(audio.start());
    EXPECT_TRUE(audio.isCapturing());
    EXPECT_EQ(log.messages(), (Lines{"[INFO] Audio capture stopped", "[ERROR] Device has been disconnected",
                                     "[INFO] Selected audio device: Mic",
                                     "[INFO] Audio format: 48000 Hz, 2 channels, 32 bits",
                                     "[INFO] Audio capture started (output: mono float32)"}));
}

TEST_F(CaptureStream, PacketsFillTheBufferWithoutACallback) {
    ASSERT_TRUE(audio.start());
    packets().push(stereoPacket({0.5f, 0.5f, 0.25f, 0.25f}));
    wake();
    // Without a callback, only the released count shows that the thread has read the packet.
    ASSERT_TRUE(packets().waitForReleased(1));
    audio.stop();
    std::vector<float> buffered;
    ASSERT_TRUE(audio.getAudioData(buffered));
    // Frames (0.5, 0.5) and (0.25, 0.25) average to 0.5 and 0.25.
    EXPECT_EQ(buffered, (std::vector<float>{0.5f, 0.25f}));
}

}  // namespace
}  // namespace ravelt::audio
