// steamvr_server: plays SteamVR's server for the built driver library.
//
//   steamvr_server [--driver PATH] --demo
//       Loads the driver into a simulated SteamVR installation, runs its frames
//       at 90 Hz, sends a single tap, a double tap and a burst of three taps
//       over loopback HTTP, calls Cleanup and prints the timeline. Exit code 0
//       when the taps gave the expected four clicks and the bindings were patched.
//   steamvr_server [--driver PATH] --skip-cleanup
//       Initialises the driver, presses once, then unloads the library and
//       ends the process without Cleanup, as a crashing or hurried SteamVR
//       would; exit code 0 when neither step blocks.
#include "tests/fakes/steamvr_server/DriverLibrary.h"
#include "tests/fakes/steamvr_server/RealTimeWait.h"
#include "tests/fakes/steamvr_server/SimServer.h"
#include "tests/fakes/steamvr_server/SimSteamVRInstall.h"
#include "tests/fakes/steamvr_server/TapClient.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace ravelt::tests::sim;
using namespace std::chrono_literals;

constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 90);

struct Options {
    std::string driverPath = RAVELT_DEFAULT_DRIVER_PATH;
    std::string mode;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--driver" && index + 1 < argc) {
            options.driverPath = argv[++index];
        } else if (argument == "--demo" || argument == "--skip-cleanup") {
            options.mode = argument;
        } else {
            return std::nullopt;
        }
    }
    if (options.mode.empty()) {
        return std::nullopt;
    }
    return options;
}

struct LoadedDriver {
    std::unique_ptr<DriverLibrary> library;
    vr::IServerTrackedDeviceProvider* provider = nullptr;
};

std::optional<LoadedDriver> loadDriver(const std::string& path) {
    std::string error;
    LoadedDriver loaded;
    loaded.library = DriverLibrary::load(path, error);
    if (!loaded.library) {
        std::cerr << "steamvr_server: cannot load " << path << ": " << error << "\n";
        return std::nullopt;
    }
    loaded.provider = loaded.library->getProvider();
    if (loaded.provider == nullptr) {
        std::cerr << "steamvr_server: the driver offers no IServerTrackedDeviceProvider_004\n";
        return std::nullopt;
    }
    return loaded;
}

bool isPatched(const SimSteamVRInstall& install) {
    std::ifstream in(install.getGenericBindingsPath());
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    return document.is_object() && document.value("ravelt_patched_v2", false);
}

int runDemo(const Options& options) {
    const SimSteamVRInstall install;
    const std::optional<LoadedDriver> driver = loadDriver(options.driverPath);
    if (!driver) {
        return 1;
    }
    SimScript script;
    script.containerFromFrame = 30;  // the headset appears a third of a second after the start
    SimServer server(*driver->provider, script, ravelt::common::steadyClock());
    const vr::EVRInitError initResult = server.init();
    std::cout << "Init returned " << initResult << "\n";
    if (initResult != vr::VRInitError_None) {
        return 1;
    }
    server.startFrameThread(kFramePeriod);
    const bool created = waitUntil([&] { return !server.getRecord().creates().empty(); }, kEventWaitLimit);
    const std::optional<std::int32_t> port = findDriverPort();
    int tapsAnswered = 0;
    if (created && port) {
        // A single tap, a double tap, and a burst that merges into one click.
        const std::chrono::milliseconds pauses[] = {600ms, 300ms, 600ms, 40ms, 40ms, 600ms};
        for (const auto pause : pauses) {
            tapsAnswered += sendTap(*port) ? 1 : 0;
            std::this_thread::sleep_for(pause);
        }
    }
    server.stopFrameThread();
    server.cleanup();

    server.printTimeline(std::cout);
    const std::size_t clicks = server.clicks().size();
    const bool patched = isPatched(install);
    std::cout << "taps answered: " << tapsAnswered << " of 6, clicks: " << clicks << " (4 expected), bindings "
              << (patched ? "patched" : "NOT patched") << "\n";
    return tapsAnswered == 6 && clicks == 4 && patched ? 0 : 1;
}

int runSkipCleanup(const Options& options) {
    const SimSteamVRInstall install;
    std::optional<LoadedDriver> driver = loadDriver(options.driverPath);
    if (!driver) {
        return 1;
    }
    SimServer server(*driver->provider, SimScript{}, ravelt::common::steadyClock());
    if (server.init() != vr::VRInitError_None) {
        return 1;
    }
    server.startFrameThread(kFramePeriod);
    const std::optional<std::int32_t> port = findDriverPort();
    const bool tapped = port && sendTap(*port) && waitUntil([&] { return server.clicks().size() == 1; }, kEventWaitLimit);
    server.stopFrameThread();

    const auto unloadStart = std::chrono::steady_clock::now();
    driver->library.reset();
    const auto unloadMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - unloadStart).count();
    std::cout << "tap " << (tapped ? "pressed" : "NOT pressed") << "; library unloaded without Cleanup in " << unloadMs
              << " ms; ending the process\n";
    std::cout.flush();
    // The library's own teardown runs at the process's end, still without Cleanup.
    std::exit(tapped ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << "usage: steamvr_server [--driver PATH] --demo | --skip-cleanup\n";
        return 2;
    }
    return options->mode == "--demo" ? runDemo(*options) : runSkipCleanup(*options);
}
