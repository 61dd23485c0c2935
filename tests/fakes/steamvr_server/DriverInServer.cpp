/*
 * Brings up a driver library inside a SimServer and reports the first failure as text, leaving
 * driver and server set for the caller.
 */
#include "tests/fakes/steamvr_server/DriverInServer.h"

#include "tests/fakes/steamvr_server/RealTimeWait.h"

namespace ravelt::tests::sim {

std::string startDriverInServer(const std::filesystem::path& driverPath, std::unique_ptr<DriverLibrary>& driver,
                                std::unique_ptr<SimServer>& server) {
    using namespace std::chrono_literals;
    std::string error;
    driver = DriverLibrary::load(driverPath, error);
    // A null provider is reported with the file name and whatever load put in error, which is
    // empty when the library itself loaded.
    if (!driver || driver->getProvider() == nullptr) return driverPath.filename().string() + ": " + error;
    server = std::make_unique<SimServer>(*driver->getProvider(), SimScript{}, common::steadyClock());
    if (server->init() != vr::VRInitError_None) {
        // The server is dropped before its frames start, so a failed Init leaves it empty.
        server.reset();
        return "the driver's Init failed";
    }
    server->startFrameThread(kSteamVRFramePeriod);
    // The first recorded create is taken as the click input. If it never comes, the frame thread
    // keeps running.
    if (!waitUntil([&] { return !server->getRecord().creates().empty(); }, kEventWaitLimit)) {
        return "the driver made no click input";
    }
    return {};
}

}  // namespace ravelt::tests::sim
