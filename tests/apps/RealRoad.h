#pragma once
// The application object with the production components on the real road
// under Wine: WASAPI capture of the PulseAudio "Ostrel" microphone,
// driver_ravelt.dll in the simulated SteamVR server (in this process, on
// SteamVR's own ports), the fake openvr_api.dll beside the program, and the
// real configuration manager over a fresh roaming application-data folder.
// The capture and the driver client are wrapped so that the record shows when
// each packet arrived and each tap was requested.

#include "apps/RaveltApp.h"
#include "tests/apps/RoadProbes.h"
#include "tests/apps/ScopedRoamingAppData.h"
#include "tests/fakes/microphone/Scene.h"
#include "tests/fakes/steamvr_server/DriverLibrary.h"
#include "tests/fakes/steamvr_server/SimServer.h"
#include "tests/fakes/steamvr_server/SimSteamVRInstall.h"
#include "tests/support/ScratchDirectory.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ravelt::tests {

class RealRoad {
    // Declared first so that they go last: the server and the application use them.
    sim::SimSteamVRInstall install;
    ScratchDirectory appData;
    ScopedRoamingAppData roaming{appData.path()};
    std::unique_ptr<sim::DriverLibrary> driver;

public:
    RealRoad();
    ~RealRoad();
    RealRoad(const RealRoad&) = delete;
    RealRoad& operator=(const RealRoad&) = delete;

    // Loads the driver, runs the server's frames, starts the application and
    // waits for its driver connection; empty on success, else what failed.
    std::string start();
    // A training run as the control screen makes it while the training scene
    // plays; ends by saving the profile. Empty on success, else what failed.
    std::string train();
    // Until the capture has delivered, counted from `fromSample`, the whole scene
    // and half a second more (a sample count, not a wall-clock wait); false when
    // it does not within the event wait.
    bool awaitHeard(std::size_t fromSample, const scene::Scene& played) const;
    // The index of the first packet analysed after the training run.
    std::size_t firstAnalysedPacket() const { return analysedFrom; }
    void shutdown();

    const std::filesystem::path& roamingAppData() const { return appData.path(); }
    std::filesystem::path configFolder() const { return appData / "Ravelt"; }

    RoadRecord record;
    std::unique_ptr<sim::SimServer> server;
    apps::RaveltApp app;

private:
    std::size_t analysedFrom = 0;
    bool running = false;
};

}  // namespace ravelt::tests
