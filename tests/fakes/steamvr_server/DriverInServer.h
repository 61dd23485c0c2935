#pragma once
// A driver library loaded into a simulated server whose frames run at
// SteamVR's 90 Hz on a thread of their own, the driver's loopback server on
// SteamVR's own ports: what the road's test, its timing and the whole program's
// run start the same way.

#include "tests/fakes/steamvr_server/DriverLibrary.h"
#include "tests/fakes/steamvr_server/SimServer.h"

#include <filesystem>
#include <memory>
#include <string>

namespace ravelt::tests::sim {

inline constexpr auto kSteamVRFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 90);

// Loads the library, runs Init and the frames, and waits until the driver has
// made its click input. Empty on success, else what failed. Whenever `server`
// is left set, its frames run: the caller stops them and calls Cleanup.
std::string startDriverInServer(const std::filesystem::path& driverPath, std::unique_ptr<DriverLibrary>& driver,
                                std::unique_ptr<SimServer>& server);

}  // namespace ravelt::tests::sim
