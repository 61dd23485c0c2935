// Capture from the PulseAudio microphones of scripts/windows-test-env.sh, through
// Wine's Core Audio: "Ostrel_Headset_Microphone" (the monitor of a null sink,
// always delivering silence) and "Desk_Microphone" (a pipe source fed here).

#include "audio/AudioCapture.h"

#include "tests/audio/CallbackRecorder.h"
#include "tests/audio/PulsePipe.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>

namespace ravelt::audio {
namespace {

using tests::CallbackRecorder;
using tests::PulsePipe;
using tests::StderrCapture;
using Lines = std::vector<std::string>;

// These are the friendly names the capture reports for the two PulseAudio sources, and findByName
// matches them exactly.
constexpr const wchar_t* kHeadsetName = L"Ostrel_Headset_Microphone";
constexpr const wchar_t* kDeskName = L"Desk_Microphone";

// A sine of the given frequency at half of full scale.
std::vector<std::int16_t> sine(double frequency, std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The phase advances by frequency/48000 cycles per sample. The 0.3 rad offset makes the
        // first sample lround(16384 · sin 0.3) ≈ 4842 rather than 0.
        const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / 48000.0 + 0.3;
        // An amplitude of 16384 out of int16's 32768 is half of full scale, and lround rounds to
        // the nearest integer.
        samples[i] = static_cast<std::int16_t>(std::lround(16384.0 * std::sin(phase)));
    }
    return samples;
}

const AudioDeviceInfo* findByName(const std::vector<AudioDeviceInfo>& devices, const wchar_t* name) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const AudioDeviceInfo& device) { return device.friendlyName == name; });
    // Returns the first device whose friendly name equals the name, or nullptr when there is none.
    return found == devices.end() ? nullptr : &*found;
}

// Writes the samples in 0.1 s chunks, never more than 0.3 s ahead of what the
// capture has delivered: a burst longer than Wine's one-second engine buffer
// would be cut short.
bool feed(PulsePipe& pipe, CallbackRecorder& recorder, const std::vector<std::int16_t>& samples) {
    constexpr std::size_t chunk = 4800;
    constexpr std::size_t ahead = 14400;
    // Counting from what was already delivered keeps earlier packets out of the lead.
    const std::size_t before = recorder.samples().size();
    for (std::size_t sent = 0; sent < samples.size(); sent += chunk) {
        // The chunks at 0, 4800, 9600 and 14400 go out without waiting. The chunk at 19200 first
        // waits for before + 4800 samples. A wait that times out or a failed write ends the feed
        // with false.
        if (sent > ahead && !recorder.waitForSamples(before + sent - ahead)) return false;
        if (!pipe.write(samples.data() + sent, std::min(chunk, samples.size() - sent))) return false;
    }
    return true;
}

class RealCapture : public testing::Test {
protected:
    void SetUp() override {
        // The pipe's variable must be set, and the capture object must exist, before any test
        // runs.
        ASSERT_NE(PulsePipe::path(), nullptr) << "run under scripts/windows-test-env.sh";
        ASSERT_TRUE(audio);
    }

    // Captures "Desk_Microphone" into the recorder, with the pipe open to feed it.
    void startDeskCapture() {
        // The device is selected and the callback set before start, so the recorder sees every
        // packet.
        ASSERT_TRUE(audio->selectDeviceByName(kDeskName));
        audio->setAudioCallback(recorder.callback());
        ASSERT_TRUE(audio->start());
        ASSERT_TRUE(pipe.isOpen());
    }

    // Members are built in declaration order: the capture object, then the recorder, then the
    // pipe, which opens its FIFO at construction.
    std::unique_ptr<IAudioCapture> audio = createAudioCapture();
    CallbackRecorder recorder;
    PulsePipe pipe;
};

TEST_F(RealCapture, ListsThePulseSourcesWithTheirMixFormats) {
    const std::vector<AudioDeviceInfo> devices = audio->enumerateDevices();
    const AudioDeviceInfo* headset = findByName(devices, kHeadsetName);
    const AudioDeviceInfo* desk = findByName(devices, kDeskName);
    ASSERT_NE(headset, nullptr);
    ASSERT_NE(desk, nullptr);
    // Both sources report 48 kHz with 32-bit samples. The headset has two channels and the desk
    // one, even though the pipe is fed 16-bit samples.
    EXPECT_EQ((std::tuple{headset->sampleRate, headset->channels, headset->bitsPerSample}),
              (std::tuple{48000u, std::uint16_t{2}, std::uint16_t{32}}));
    EXPECT_EQ((std::tuple{desk->sampleRate, desk->channels, desk->bitsPerSample}),
              (std::tuple{48000u, std::uint16_t{1}, std::uint16_t{32}}));

    std::set<std::wstring> ids;
    for (const AudioDeviceInfo& device : devices) {
        EXPECT_FALSE(device.id.empty());
        ids.insert(device.id);
    }
    // A set of ids as large as the list means no two devices share an id. No id may be empty
    // either.
    EXPECT_EQ(ids.size(), devices.size());
    // Exactly one device is flagged as the default.
    EXPECT_EQ(std::count_if(devices.begin(), devices.end(), [](const AudioDeviceInfo& d) { return d.isDefault; }), 1);
}

TEST_F(RealCapture, SelectsByNameCaseSensitivelyAndTheFirstDeviceForAnEmptyPattern) {
    StderrCapture log;
    // The pattern "Ostrel" selects the headset, which is not the default device.
    ASSERT_TRUE(audio->selectDeviceByName(L"Ostrel"));
    EXPECT_EQ(audio->getCurrentDevice().friendlyName, kHeadsetName);
    EXPECT_FALSE(audio->getCurrentDevice().isDefault);

    // Matching is case sensitive, and a failed match leaves the previous selection in place.
    EXPECT_FALSE(audio->selectDeviceByName(L"ostrel"));
    EXPECT_EQ(audio->getCurrentDevice().friendlyName, kHeadsetName);

    const std::wstring firstId = audio->enumerateDevices().at(0).id;
    // An empty pattern selects whichever device is enumerated first.
    ASSERT_TRUE(audio->selectDeviceByName(L""));
    EXPECT_EQ(audio->getCurrentDevice().id, firstId);
    const Lines messages = log.messages();
    // The first line comes from the successful selection and the second from the failed lowercase
    // one. Only these two lines are checked.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], "[INFO] Selected audio device: Ostrel_Headset_Microphone");
    EXPECT_EQ(messages[1], "[WARN] No device found matching pattern");
}

TEST_F(RealCapture, StartsStopsAndStartsAgain) {
    audio->setAudioCallback(recorder.callback());
    ASSERT_TRUE(audio->selectDeviceByName(kHeadsetName));
    // The log starts after selection, so only the start and stop messages are compared.
    StderrCapture log;
    ASSERT_TRUE(audio->start());
    EXPECT_TRUE(audio->isCapturing());
    ASSERT_TRUE(recorder.waitForPackets(3));
    audio->stop();
    EXPECT_FALSE(audio->isCapturing());
    // The packet count after the first run is the baseline the second run must add three packets
    // to.
    const std::size_t afterFirstRun = recorder.receivedPackets().size();

    ASSERT_TRUE(audio->start());
    ASSERT_TRUE(recorder.waitForPackets(afterFirstRun + 3));
    audio->stop();
    const std::vector<float> samples = recorder.samples();
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; }))
        << "the null sink's monitor is silent";
    // Each run logs the device format, the start and one stop, so two runs give exactly these
    // three lines twice and nothing else.
    const Lines started{"[INFO] Audio format: 48000 Hz, 2 channels, 32 bits",
                        "[INFO] Audio capture started (output: mono float32)", "[INFO] Audio capture stopped"};
    Lines twice = started;
    twice.insert(twice.end(), started.begin(), started.end());
    EXPECT_EQ(log.messages(), twice);
    // After capture the reported rate is the device's 48000 Hz, but the channel count is the
    // single mono output channel, not the device's two.
    EXPECT_EQ(audio->getSampleRate(), 48000u);
    EXPECT_EQ(audio->getChannels(), 1u);
}

TEST_F(RealCapture, UnknownIdWhileCapturingStopsAndKeepsThePreviousDevice) {
    ASSERT_TRUE(audio->selectDeviceByName(kHeadsetName));
    const AudioDeviceInfo previous = audio->getCurrentDevice();
    ASSERT_TRUE(audio->start());
    // The log starts after start, so it holds only the lines caused by the failing selection.
    StderrCapture log;
    EXPECT_FALSE(audio->selectDevice(L"{0.0.1.00000000}.{00000000-0000-0000-0000-000000000000}"));
    EXPECT_FALSE(audio->isCapturing());
    EXPECT_EQ(audio->getCurrentDevice(), previous);
    const Lines messages = log.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "[INFO] Audio capture stopped");
    // rfind with position 0 checks only the prefix, so the error code after the minus sign may be
    // any value.
    EXPECT_EQ(messages[1].rfind("[ERROR] Failed to get device: -", 0), 0u) << messages[1];
}

TEST_F(RealCapture, AKnownSignalArrivesAsMonoFloatSampleForSample) {
    ASSERT_NO_FATAL_FAILURE(startDeskCapture());
    // One second of a 1000 Hz sine at 48 kHz.
    const std::vector<std::int16_t> played = sine(1000.0, 48000);
    std::vector<float> expected(played.size());
    // This divides by 32768, the same int16 scale the down-mix uses.
    std::transform(played.begin(), played.end(), expected.begin(),
                   [](std::int16_t s) { return static_cast<float>(s) / 32768.0f; });
    ASSERT_TRUE(feed(pipe, recorder, played));

    // Wait until the whole signal has come through (anything an earlier run left
    // in the pipe may come first).
    std::vector<float> captured;
    std::size_t offset = 0;
    // Each pass waits for wanted samples, then looks for the first 16 samples of the signal. If
    // leftovers put the match at 2000, the next wait is for 50000. If there is no match, offset
    // equals captured.size() and the target grows by a whole signal. The loop also ends when a
    // wait fails.
    for (std::size_t wanted = expected.size(); recorder.waitForSamples(wanted);) {
        captured = recorder.samples();
        offset = static_cast<std::size_t>(
            std::search(captured.begin(), captured.end(), expected.begin(), expected.begin() + 16) - captured.begin());
        if (offset < captured.size() && captured.size() - offset >= expected.size()) break;
        wanted = std::min(offset, captured.size()) + expected.size();
    }
    audio->stop();
    ASSERT_LT(offset, captured.size());
    ASSERT_GE(captured.size() - offset, expected.size());

    const std::vector<float> signal(captured.begin() + static_cast<std::ptrdiff_t>(offset),
                                    captured.begin() + static_cast<std::ptrdiff_t>(offset + expected.size()));
    // Whole-vector equality requires every one of the 48000 samples to arrive unchanged.
    EXPECT_TRUE(signal == expected) << "not sample for sample what was played";
    double sumOfSquares = 0.0;
    std::size_t crossings = 0;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        sumOfSquares += static_cast<double>(signal[i]) * signal[i];
        if (i > 0 && (signal[i] >= 0.0f) != (signal[i - 1] >= 0.0f)) ++crossings;
    }
    // The RMS of a sine of amplitude 0.5 is 0.5/√2 ≈ 0.3536.
    EXPECT_NEAR(std::sqrt(sumOfSquares / static_cast<double>(signal.size())), 0.5 / std::numbers::sqrt2, 0.001);
    // A sine crosses zero twice per cycle, so about 2000 sign changes in one second gives about
    // 1000 Hz.
    EXPECT_NEAR(static_cast<double>(crossings) / 2.0, 1000.0, 1.0) << "zero crossings in one second";
}

TEST_F(RealCapture, AfterOneAndAHalfSecondsGetAudioDataYieldsTheNewestSecond) {
    ASSERT_NO_FATAL_FAILURE(startDeskCapture());
    // Noise, so that no stretch of the signal looks like another.
    std::minstd_rand random(5);
    // 72000 samples is 1.5 s at 48 kHz.
    std::vector<std::int16_t> noise(72000);
    for (auto& sample : noise) sample = static_cast<std::int16_t>(static_cast<int>(random() % 32768) - 16384);
    ASSERT_TRUE(feed(pipe, recorder, noise));
    ASSERT_TRUE(recorder.waitForSamples(72000)) << recorder.samples().size() << " samples delivered";
    audio->stop();

    const std::vector<float> delivered = recorder.samples();
    std::vector<float> newest;
    ASSERT_TRUE(audio->getAudioData(newest));
    // Only the last 48000 delivered samples, one second, may come back, in delivery order.
    EXPECT_TRUE(newest == std::vector<float>(delivered.end() - 48000, delivered.end()))
        << "not the newest 48000 of " << delivered.size() << " delivered samples";
    std::vector<float> untouched{7.0f};
    // The first call emptied the buffer, so a second call returns false and leaves its output as
    // it was.
    EXPECT_FALSE(audio->getAudioData(untouched));
    EXPECT_EQ(untouched, std::vector<float>{7.0f});
}

}  // namespace
}  // namespace ravelt::audio
