// main_scene: conducts the whole program's run under Wine. It hosts the
// simulated SteamVR server with the installed driver_ravelt.dll, starts
// ravelt_app.exe from its demo folder, plays the training sound and the scene
// into the "Ostrel" microphone, and says on standard output (one flushed line
// each) when the script that follows it is to act on the window:
//
//   window X Y W H   the client area on the screen; answer "drawn" once it shows
//   train            click "Train Pattern" now (the cover sound is playing)
//   shoot NAME       take the screenshot NAME; "trained" is answered with "shot"
//
// At the end it prints the timeline, each cover's onset to click with where the
// time went, and the closing line; exit code 0 only when every cover gave a
// click and no click came outside a cover.
//
//   main_scene <driver_ravelt.dll> <ravelt_app.exe> <folder for its records>
#include "audio/AudioCapture.h"
#include "tests/apps/ProgramUnderTest.h"
#include "tests/apps/RoadProbes.h"
#include "tests/apps/ScopedRoamingAppData.h"
#include "tests/apps/TimingFigures.h"
#include "tests/fakes/microphone/ScenePlayer.h"
#include "tests/fakes/openvr_api/FakeOpenVRScript.h"
#include "tests/fakes/steamvr_server/DriverInServer.h"
#include "tests/fakes/steamvr_server/RealTimeWait.h"
#include "tests/fakes/steamvr_server/SimSteamVRInstall.h"
#include "tests/support/ScratchDirectory.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ravelt;
using namespace ravelt::tests;
using namespace std::chrono_literals;
using scene::SoundKind;

constexpr UINT kTrayExitCommand = 203;  // ID_TRAY_EXIT
constexpr std::int32_t kCooldownMs = 300;
constexpr std::int32_t kDetectionMs = 300;
// A click belongs to the sound before it while it comes no later than this after the sound's end.
constexpr auto kClickWindow = 1000ms;
constexpr int kTrainingClicks = 3;
// A cover this long is held past the cooldown: it fires again, and shows the trigger on the screen.
constexpr auto kHeldCover = 1500ms;

void event(const std::string& line) {
    std::cout << line << std::endl;
}

// The script's next answer is the expected one.
bool answered(const std::string& expected) {
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line == expected;
}

// The hand comes 200 ms in, before the click lands; the run it starts outlasts the hand.
scene::Scene trainingSound() {
    return scene::SceneBuilder().quiet(200ms).cover(1500ms).quiet(800ms).build();
}

// Short covers, a speech-like sound, music-like tones and one held cover.
scene::Scene mainScene() {
    scene::SceneBuilder builder;
    builder.quiet(800ms);
    const auto covers = [&](int count) {
        for (int index = 0; index < count; ++index) builder.cover(500ms).quiet(1500ms);
    };
    covers(3);
    builder.speech(2500ms).quiet(1000ms);
    covers(3);
    for (const double note : {440.0, 554.37, 659.25, 880.0, 659.25}) builder.tone(500ms, note);
    builder.quiet(1000ms);
    builder.cover(kHeldCover).quiet(1500ms);
    covers(4);
    return builder.build();
}

std::int64_t ns(std::chrono::nanoseconds duration) {
    return duration.count();
}

double ms(std::int64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
}

struct Played {
    scene::Scene scene;
    std::vector<std::int64_t> onsetNs;
};

// The packet of the stream heard alongside that decides a sound, by the detector's own verdict.
struct HeardDecision {
    std::int64_t playedNs;   // when the sink played the packet's last sample
    std::int64_t arrivalNs;  // when the packet reached the stream
};

struct CoverTiming {
    double totalMs, detectorMs, appMs, tapToClickMs;
    double sinkLateMs;  // the onset at the sink after the player's writes alone would put it
    double addedMs() const { return totalMs - detectorMs; }
};

// The offline decision on the played samples, in the capture's 10 ms packets:
// the time from each sound's onset to the end of the packet that decides.
std::vector<std::optional<double>> detectorDecisions(const scene::Scene& played, const std::filesystem::path& profile) {
    std::vector<float> samples;
    for (const std::int16_t value : played.samples) samples.push_back(static_cast<float>(value) / 32768.0f);
    std::vector<DeliveredPacket> packets;
    constexpr std::size_t kPacket = scene::kSampleRate / 100;
    for (std::size_t at = 0; at + kPacket <= samples.size(); at += kPacket) packets.push_back({at, kPacket, 0});
    const std::vector<bool> verdicts = offlineVerdicts(profile, kDetectionMs, samples, packets, 0);
    std::vector<std::optional<double>> decisions;
    for (const scene::SceneSound& sound : played.sounds) {
        std::optional<double> decided;
        for (std::size_t index = sound.onsetSample / kPacket; index < packets.size() && !decided; ++index) {
            if (verdicts[index]) {
                decided = ms(ns(scene::sampleTime(packets[index].firstSample + kPacket - sound.onsetSample)));
            }
        }
        decisions.push_back(decided);
    }
    return decisions;
}

class Conductor {
public:
    Conductor(std::filesystem::path driverLibrary, std::filesystem::path program, std::filesystem::path recordsFolder)
        : driverPath(std::move(driverLibrary)), appPath(std::move(program)), records(std::move(recordsFolder)),
          app([](const ProgramLine& line) { std::cerr << "app| " << line.text << std::endl; }) {}

    int run();

private:
    std::string startAll();
    std::string train();
    std::string playScene();
    std::string endProgram();
    int report();
    std::vector<std::optional<HeardDecision>> heardDecisions() const;
    void printWhereTheTimeGoes(const std::vector<std::optional<HeardDecision>>& heard,
                               const std::vector<std::int64_t>& tapsNs,
                               const std::vector<std::vector<std::int64_t>>& clicksOf);
    void addTimeline(std::int64_t atNs, std::string text) { timeline.emplace_back(atNs, std::move(text)); }
    void addSounds(const Played& played, const char* what);

    std::filesystem::path driverPath, appPath, records;
    const std::int64_t startNs = steadyNowNs();
    // Declared first so that they go last: the server and the program use them.
    sim::SimSteamVRInstall install;
    ScratchDirectory appData;
    ScopedRoamingAppData roaming{appData.path()};
    std::unique_ptr<sim::DriverLibrary> driver;
    std::unique_ptr<sim::SimServer> server;
    ProgramUnderTest app;
    HWND window = nullptr;
    std::size_t clicksBeforeScene = 0;
    Played scene;
    std::vector<std::int64_t> sceneWrittenNs;
    std::vector<std::int64_t> writtenOnsetNs;
    RoadRecord alongside;  // what a second stream of the microphone heard, in this process
    std::optional<StreamMap> heardMap;  // the scene in that stream, when all of it was found
    SinkClock heardSink;
    std::vector<std::pair<std::int64_t, std::string>> timeline;
};

int Conductor::run() {
    std::string failed = startAll();
    if (failed.empty()) failed = train();
    if (failed.empty()) failed = playScene();
    const std::string ended = endProgram();
    if (failed.empty()) failed = ended;
    if (server) {
        server->stopFrameThread();
        server->cleanup();
    }
    if (!failed.empty()) {
        std::cout << "main scene: " << failed << std::endl;
        return 1;
    }
    return report();
}

std::string Conductor::startAll() {
    if (!roaming.isSet()) return "could not point the roaming application data at a fresh folder";
    if (!scene::ScenePlayer::isAvailable()) return "no RAVELT_PULSE_SINK_PIPE: run under scripts/windows-test-env.sh";
    // The fake openvr_api.dll beside the program: a runtime with a headset, its calls noted.
    FakeOpenVRScript script;
    script.recordFile = (records / "openvr-calls.txt").string();
    const std::filesystem::path control = records / "fake-openvr.json";
    std::ofstream(control, std::ios::binary) << nlohmann::json(script).dump();
    SetEnvironmentVariableW(L"RAVELT_FAKE_OPENVR_CONTROL", control.wstring().c_str());

    if (std::string failed = sim::startDriverInServer(driverPath, driver, server); !failed.empty()) return failed;
    const std::int64_t launchNs = steadyNowNs();
    if (!app.start(appPath)) return "ravelt_app.exe could not be started";
    addTimeline(launchNs, "ravelt_app.exe started");
    if (!app.awaitLine("Connected to Ravelt driver on port", launchNs, 20s)) return "the program never reached the driver";
    const bool shown = sim::waitUntil([&] {
        window = FindWindowW(L"RaveltMain", L"Ravelt");
        return window != nullptr && IsWindowVisible(window);
    }, 20s);
    if (!shown) return "no window";
    RECT client{};
    POINT origin{0, 0};
    GetClientRect(window, &client);
    ClientToScreen(window, &origin);
    event("window " + std::to_string(origin.x) + " " + std::to_string(origin.y) + " " + std::to_string(client.right) +
          " " + std::to_string(client.bottom));
    if (!answered("drawn")) return "the window was never drawn";
    return {};
}

std::string Conductor::train() {
    Played training{trainingSound(), {}};
    std::int64_t fromNs = 0;
    ProgramLine started, saved;
    // A window that draws no frame between the button's press and release (a
    // busy machine) never sees the click: the hand and the click come again.
    for (int attempt = 1;; ++attempt) {
        fromNs = steadyNowNs();
        auto playing = std::async(std::launch::async, [&] { return scene::ScenePlayer().play(training.scene); });
        event("train");
        training.onsetNs = playing.get();
        if (training.onsetNs.empty()) return "the training sound could not be played";
        if (app.awaitLine("Started noise detection training", fromNs, 10s, &started)) break;
        if (attempt == kTrainingClicks) return "the click started no training";
        std::cerr << "main scene: the click on \"Train Pattern\" started no training; clicking again" << std::endl;
    }
    addSounds(training, "training ");
    addTimeline(started.arrivalNs, "app: " + started.text);
    if (!app.awaitLine("Saved training data to", fromNs, 10s, &saved)) return "training gave no profile";
    addTimeline(saved.arrivalNs, "app: " + saved.text);
    std::this_thread::sleep_for(300ms);  // a frame or two with the profile on the screen
    event("shoot trained");
    if (!answered("shot")) return "no screenshot of the trained screen";
    clicksBeforeScene = server->clicks().size();
    return {};
}

// When the sink played each sound's onset by the player's writes alone: no
// chunk before it is written, and a chunk as soon as it has it after the one
// before, so a late write leaves it playing silence and pushes the rest later.
// On a busy machine the sink falls further behind than that (Pulse's player
// starved, its buffer run dry), which only the stream heard alongside shows.
std::vector<std::int64_t> writtenOnsets(const scene::Scene& played, const std::vector<std::int64_t>& writtenNs) {
    constexpr std::size_t kChunk = scene::ScenePlayer::kChunk;
    std::vector<std::int64_t> playedNs;
    for (const std::int64_t written : writtenNs) {
        playedNs.push_back(playedNs.empty() ? written : std::max(written, playedNs.back() + ns(scene::sampleTime(kChunk))));
    }
    std::vector<std::int64_t> onsetNs;
    for (const scene::SceneSound& sound : played.sounds) {
        onsetNs.push_back(playedNs[sound.onsetSample / kChunk] + ns(scene::sampleTime(sound.onsetSample % kChunk)));
    }
    return onsetNs;
}

// A second stream of the microphone in this process, which draws no window:
// what the sink, Pulse and Wine's capture take without the program, under the
// same load. Null when it cannot be opened (the scene runs without it).
std::unique_ptr<audio::IAudioCapture> listenAlongside(RoadRecord& record) {
    auto capture = std::make_unique<RecordingCapture>(audio::createAudioCapture(), record);
    capture->setAudioCallback({});
    if (!capture->selectDeviceByName(L"Ostrel") || !capture->start()) return nullptr;
    return capture;
}

std::string Conductor::playScene() {
    scene.scene = mainScene();
    const auto held = std::find_if(scene.scene.sounds.begin(), scene.scene.sounds.end(), [](const scene::SceneSound& s) {
        return s.kind == SoundKind::Cover && s.endSample - s.onsetSample >= scene::kSampleRate;
    });
    const std::unique_ptr<audio::IAudioCapture> listener = listenAlongside(alongside);
    scene::ScenePlayer player;
    const std::int64_t beganNs = steadyNowNs();
    auto playing = std::async(std::launch::async, [&] { return player.play(scene.scene); });
    // While the held cover is detected (its first tap just fired), and once it has triggered the indicator.
    const std::int64_t heldNs = beganNs + ns(scene::sampleTime(held->onsetSample));
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(heldNs)));
    if (app.awaitLine("Tap fired", heldNs, 1500ms)) event("shoot detecting");
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(heldNs + ns(1000ms))));
    event("shoot triggered");
    if (playing.get().size() != scene.scene.sounds.size()) return "the scene could not be played";
    sceneWrittenNs = player.writtenNs();
    std::this_thread::sleep_for(500ms);  // the last quiet stretch reaches the program
    writtenOnsetNs = writtenOnsets(scene.scene, sceneWrittenNs);
    scene.onsetNs = writtenOnsetNs;
    if (listener) {
        listener->stop();
        // The onsets as the sink played them, found in the stream and timed by its pace.
        StreamMap map = mapStream(alongside.samples(), scene.scene, 0);
        if (map.complete(scene.scene)) {
            heardSink = sinkClock(map, sceneWrittenNs);
            for (std::size_t index = 0; index < scene.scene.sounds.size(); ++index) {
                scene.onsetNs[index] = heardSink.playedNs(map.captureIndex(scene.scene.sounds[index].onsetSample));
            }
            heardMap = std::move(map);
        }
    }
    addSounds(scene, "");
    return {};
}

std::string Conductor::endProgram() {
    if (window != nullptr) PostMessageW(window, WM_COMMAND, kTrayExitCommand, 0);
    const std::int64_t postedNs = steadyNowNs();
    DWORD code = 0;
    if (!app.waitForEnd(15s, code)) {
        app.terminate();
        return "the program did not end on the tray's Exit";
    }
    addTimeline(postedNs, "Exit posted to the window");
    addTimeline(steadyNowNs(), "ravelt_app.exe ended, exit code " + std::to_string(code));
    const std::filesystem::path folder = appData / "Ravelt";
    for (const char* name : {"config.json", "training_data.bin"}) {
        if (!std::filesystem::is_regular_file(folder / name)) return std::string("no ") + name + " after the end";
    }
    return code == 0 ? std::string() : "exit code " + std::to_string(code);
}

void Conductor::addSounds(const Played& played, const char* what) {
    for (std::size_t index = 0; index < played.scene.sounds.size(); ++index) {
        const scene::SceneSound& sound = played.scene.sounds[index];
        const std::int64_t length = ns(scene::sampleTime(sound.endSample - sound.onsetSample));
        addTimeline(played.onsetNs[index], std::string("sound played: ") + what + scene::soundName(sound.kind) + " (" +
                                               std::to_string(length / 1'000'000) + " ms)");
        addTimeline(played.onsetNs[index] + length, std::string("sound ends:   ") + what + scene::soundName(sound.kind));
    }
}

template <typename Field>
std::vector<double> column(const std::vector<CoverTiming>& rows, Field field) {
    std::vector<double> values;
    for (const CoverTiming& row : rows) values.push_back(field(row));
    return values;
}

// A road that falls behind shows as added latency growing through the scene.
void printDrift(const std::vector<double>& added) {
    const auto third = static_cast<std::ptrdiff_t>(std::lround(static_cast<double>(added.size()) / 3.0));
    if (third == 0) return;
    const double first = median(std::vector<double>(added.begin(), added.begin() + third));
    const double last = median(std::vector<double>(added.end() - third, added.end()));
    std::printf("  added, first third of the timed covers: median %.1f ms; last third: median %.1f ms "
                "(%+.1f ms; target: within 20 ms)\n",
                first, last, last - first);
}

// Each timed cover against the stream heard alongside: how long after the sink
// played it the deciding packet reached this process, and how much later the
// program's tap line came. A program that falls behind shows in the second.
// Each sound's deciding packet in the stream heard alongside: the detector's
// own decision on what the microphone heard. None when the sink broke the
// sound up so that it decides nothing within it, or no stream was heard.
std::vector<std::optional<HeardDecision>> Conductor::heardDecisions() const {
    const scene::Scene& played = scene.scene;
    std::vector<std::optional<HeardDecision>> decisions(played.sounds.size());
    if (!heardMap) return decisions;
    const std::vector<float> heard = alongside.samples();
    const std::vector<DeliveredPacket> packets = alongside.packets();
    const std::vector<bool> verdicts =
        offlineVerdicts(appData / "Ravelt" / "training_data.bin", kDetectionMs, heard, packets, 0);
    for (std::size_t index = 0; index < played.sounds.size(); ++index) {
        const std::size_t onset = heardMap->captureIndex(played.sounds[index].onsetSample);
        const std::size_t end = heardMap->captureIndex(played.sounds[index].endSample - 1);
        const auto deciding = std::find_if(packets.begin(), packets.end(), [&](const DeliveredPacket& p) {
            return p.firstSample + p.count > onset && verdicts[static_cast<std::size_t>(&p - packets.data())];
        });
        if (deciding == packets.end() || deciding->firstSample > end) continue;
        decisions[index] = HeardDecision{heardSink.playedNs(deciding->firstSample + deciding->count), deciding->arrivalNs};
    }
    return decisions;
}

// Each timed cover against the stream heard alongside: how long after the sink
// played it the deciding packet reached this process, and how much later the
// program's tap line came. A program that falls behind shows in the second.
void Conductor::printWhereTheTimeGoes(const std::vector<std::optional<HeardDecision>>& heard,
                                      const std::vector<std::int64_t>& tapsNs,
                                      const std::vector<std::vector<std::int64_t>>& clicksOf) {
    const scene::Scene& played = scene.scene;
    if (!heardMap) {
        std::printf("\nthe scene was not found whole in a second stream of the microphone (%zu packets heard)\n",
                    alongside.packets().size());
        return;
    }
    std::printf("\nWhere the added time goes, against a second stream of the microphone in the conductor (no window):\n"
                "the deciding packet there behind the sink, and the program's tap line after that packet\n");
    std::printf("cover  alongside ms  program beyond ms\n");
    std::vector<double> alone, beyond;
    int covers = 0;
    for (std::size_t index = 0; index < played.sounds.size(); ++index) {
        if (played.sounds[index].kind != SoundKind::Cover) continue;
        ++covers;
        if (clicksOf[index].empty()) {
            // A cover the sink broke up (silence added within it) is not one the detector can take.
            std::printf("%5d  no click; as the sink played it, the detector %s\n", covers,
                        heard[index] ? "decides (the program missed it)" : "never decides (the sink broke it up)");
            continue;
        }
        const std::int64_t downNs = clicksOf[index].front();
        const auto tap = std::find_if(tapsNs.rbegin(), tapsNs.rend(), [&](std::int64_t t) { return t <= downNs; });
        if (!heard[index] || tap == tapsNs.rend() || *tap < scene.onsetNs[index]) continue;
        alone.push_back(ms(heard[index]->arrivalNs - heard[index]->playedNs));
        beyond.push_back(ms(*tap - heard[index]->arrivalNs));
        std::printf("%5d  %12.1f  %17.1f\n", covers, alone.back(), beyond.back());
    }
    const StreamMap& map = *heardMap;
    std::printf("the stream alongside held %zu samples the scene has not, in %zu gaps (%zu of them silence), "
                "and lost %zu (%zu blocks whole)\n", map.added, map.gaps, map.silent, map.lost, map.missingBlocks);
    printCaptureLag("capture alongside behind the sink", alongside.packets(), heardSink,
                    map.captureIndex(played.samples.size() - 1) + 1);
    if (alone.empty()) return;
    std::printf("deciding packet alongside behind the sink: median %.1f ms, max %.1f ms; "
                "the program's tap line after it: median %.1f ms, max %.1f ms\n",
                median(alone), maximum(alone), median(beyond), maximum(beyond));
}

int Conductor::report() {
    const std::vector<ProgramLine> lines = app.lines();
    std::vector<std::int64_t> tapsNs;
    for (const ProgramLine& line : lines) {
        if (line.text.find("Tap fired") == std::string::npos) continue;
        tapsNs.push_back(line.arrivalNs);
        addTimeline(line.arrivalNs, "tap sent (app: " + line.text.substr(line.text.find("Tap fired")) + ")");
    }
    for (const sim::LogLine& line : server->getRecord().logLines()) {
        std::string text = line.text;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        addTimeline(line.steadyNs, "driver: " + text);
    }
    const std::vector<sim::Click> clicks = server->clicks();
    for (const sim::Click& click : clicks) {
        addTimeline(click.downNs, "click DOWN");
        if (click.upFrame >= 0) addTimeline(click.upNs, "click UP");
    }
    std::stable_sort(timeline.begin(), timeline.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::printf("Timeline (ms since the conductor started)\n");
    for (const auto& [atNs, text] : timeline) std::printf("%10.1f  %s\n", ms(atNs - startNs), text.c_str());

    // Each click to its sound; one more within a held cover is the program's own repeat after the cooldown.
    const scene::Scene& played = scene.scene;
    std::vector<std::vector<std::int64_t>> clicksOf(played.sounds.size());
    int falseClicks = static_cast<int>(clicksBeforeScene);
    int repeats = 0;
    for (std::size_t index = clicksBeforeScene; index < clicks.size(); ++index) {
        const std::int64_t downNs = clicks[index].downNs;
        const auto sound = scene::soundOfClick(played, scene.onsetNs, downNs, kClickWindow);
        if (!sound || played.sounds[*sound].kind != SoundKind::Cover) {
            ++falseClicks;
            std::printf("false click at %.1f ms (%s)\n", ms(downNs - startNs),
                        sound ? scene::soundName(played.sounds[*sound].kind) : "no sound");
            continue;
        }
        std::vector<std::int64_t>& mine = clicksOf[*sound];
        if (!mine.empty()) {
            if (downNs - mine.back() < ns(std::chrono::milliseconds(kCooldownMs))) {
                ++falseClicks;
                std::printf("false click at %.1f ms (within the cooldown)\n", ms(downNs - startNs));
                continue;
            }
            ++repeats;
        }
        mine.push_back(downNs);
    }

    // The detector's own decision on what the microphone heard, or else on the samples played.
    const std::vector<std::optional<HeardDecision>> heard = heardDecisions();
    std::vector<std::optional<double>> decided = detectorDecisions(played, appData / "Ravelt" / "training_data.bin");
    for (std::size_t index = 0; index < played.sounds.size(); ++index) {
        if (heard[index]) decided[index] = ms(heard[index]->playedNs - scene.onsetNs[index]);
    }
    std::printf("\nEach cover, from its onset at the sink: the detector's own decision (its profile, offline, on the\n"
                "played samples in 10 ms packets) and what the program adds: capture, analysis and state machine up\n"
                "to its \"Tap fired\" line, then the tap request and the server's frame up to the click\n");
    std::printf("%s\n", heardMap ? "(onsets and decisions found in a second stream of the microphone, timed by the sink's pace)"
                                  : "(the onsets timed by the player's writes alone: no stream was heard alongside)");
    std::printf("cover  onset->click ms  detector ms  added ms  (to tap line  tap->click)\n");
    std::vector<CoverTiming> rows;
    int covers = 0;
    int missed = 0;
    for (std::size_t index = 0; index < played.sounds.size(); ++index) {
        if (played.sounds[index].kind != SoundKind::Cover) continue;
        ++covers;
        if (clicksOf[index].empty()) {
            ++missed;
            std::printf("%5d  no click\n", covers);
            continue;
        }
        const std::int64_t onsetNs = scene.onsetNs[index];
        const std::int64_t downNs = clicksOf[index].front();
        const auto tap = std::find_if(tapsNs.rbegin(), tapsNs.rend(), [&](std::int64_t t) { return t <= downNs; });
        if (!decided[index] || tap == tapsNs.rend() || *tap < onsetNs) {
            std::printf("%5d  %.1f ms (%s)\n", covers, ms(downNs - onsetNs),
                        decided[index] ? "no tap line" : "the offline detector never decided");
            continue;
        }
        CoverTiming row{};
        row.totalMs = ms(downNs - onsetNs);
        row.detectorMs = *decided[index];
        row.appMs = ms(*tap - onsetNs) - row.detectorMs;
        row.tapToClickMs = ms(downNs - *tap);
        row.sinkLateMs = ms(onsetNs - writtenOnsetNs[index]);
        rows.push_back(row);
        std::printf("%5d  %15.1f  %11.1f  %8.1f  (%11.1f  %10.1f)%s\n", covers, row.totalMs, row.detectorMs,
                    row.addedMs(), row.appMs, row.tapToClickMs, clicksOf[index].size() > 1 ? "  held: fired again" : "");
    }
    const int clicked = static_cast<int>(clicks.size() - clicksBeforeScene);
    if (!rows.empty()) {
        const auto total = column(rows, [](const CoverTiming& r) { return r.totalMs; });
        const auto detector = column(rows, [](const CoverTiming& r) { return r.detectorMs; });
        const auto added = column(rows, [](const CoverTiming& r) { return r.addedMs(); });
        std::printf("\n%zu covers timed\n", rows.size());
        std::printf("detector's own decision: median %.1f ms, max %.1f ms\n", median(detector), maximum(detector));
        std::printf("added by the whole program: median %.1f ms, max %.1f ms (target: median at most 60 ms)\n",
                    median(added), maximum(added));
        std::printf("  capture, analysis and state machine up to the tap line: median %.1f ms; "
                    "tap request and server frame: median %.1f ms\n",
                    median(column(rows, [](const CoverTiming& r) { return r.appMs; })),
                    median(column(rows, [](const CoverTiming& r) { return r.tapToClickMs; })));
        printDrift(added);
        const auto late = column(rows, [](const CoverTiming& r) { return r.sinkLateMs; });
        std::printf("  the sink played the onsets after the player's writes alone: median %.1f ms, max %.1f ms\n",
                    median(late), maximum(late));
        printWhereTheTimeGoes(heard, tapsNs, clicksOf);
        std::printf("covers %d, clicks %d (%d repeats of a held cover), false clicks %d, "
                    "onset\u2192click median %.0f ms, max %.0f ms\n",
                    covers, clicked, repeats, falseClicks, median(total), maximum(total));
    } else {
        std::printf("covers %d, clicks %d, false clicks %d, no cover timed\n", covers, clicked, falseClicks);
    }
    std::fflush(stdout);
    return missed == 0 && falseClicks == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: main_scene <driver_ravelt.dll> <ravelt_app.exe> <folder for its records>\n";
        return 2;
    }
    Conductor conductor(argv[1], argv[2], argv[3]);
    return conductor.run();
}
