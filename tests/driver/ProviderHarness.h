#pragma once
// A device provider in process, served by the simulated SteamVR server on a
// stepped clock, with its own free port range and SteamVR installation.

#include "driver/DeviceProvider.h"
#include "tests/driver/LogLines.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/steamvr_server/LoopbackPorts.h"
#include "tests/fakes/steamvr_server/SimServer.h"
#include "tests/fakes/steamvr_server/SimSteamVRInstall.h"
#include "tests/fakes/steamvr_server/TapClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace ravelt::driver::testsupport {

inline constexpr std::chrono::milliseconds kFrameTime{10};

class ProviderHarness {
public:
    explicit ProviderHarness(tests::sim::SimSteamVRInstall::Layout layout = tests::sim::SimSteamVRInstall::Layout::Complete)
        : install(layout), firstPort(tests::sim::findFreePortRange(protocol::kPortSpan + 1)), provider(clock, firstPort) {}

    // Cleanup before the simulated runtime goes: the provider must not outlive its context.
    ~ProviderHarness() { provider.Cleanup(); }

    tests::sim::SimServer& start(tests::sim::SimScript script = {}) {
        server = std::make_unique<tests::sim::SimServer>(provider, std::move(script), clock);
        return *server;
    }

    vr::EVRInitError startAndInit(tests::sim::SimScript script = {}) { return start(std::move(script)).init(); }

    void frames(int count) { server->runFrames(count, kFrameTime); }

    // One tap the way the desktop program sends it.
    void tap() { ASSERT_TRUE(tests::sim::sendTap(getPort())) << "tap refused on port " << getPort(); }

    std::int32_t getPort() const { return provider.getHttpServer() ? provider.getHttpServer()->getPort() : 0; }
    tests::sim::SimRecord& record() { return server->getRecord(); }

    tests::sim::SimSteamVRInstall install;
    tests::ManualClock clock;
    std::int32_t firstPort;
    DeviceProvider provider;
    std::unique_ptr<tests::sim::SimServer> server;
};

}  // namespace ravelt::driver::testsupport
