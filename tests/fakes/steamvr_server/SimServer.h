#pragma once
// Plays SteamVR's server for one device provider: hands Init a simulated
// driver context, runs the frames on one server thread and calls Cleanup.

#include "common/Clock.h"
#include "driver/openvr/DriverInterfaces.h"
#include "tests/fakes/steamvr_server/SimDriverContext.h"

#include <atomic>
#include <chrono>
#include <iosfwd>
#include <thread>
#include <vector>

namespace ravelt::tests::sim {

// One press of the click input as the runtime saw it: from a successful
// update to true to the next successful update to false.
struct Click {
    int downFrame;
    std::int64_t downNs;
    int upFrame = -1;  // -1 while the press lasts
    std::int64_t upNs = 0;
};

class SimServer {
public:
    // The clock is the one the provider reads, so that stepped frames move both.
    SimServer(vr::IServerTrackedDeviceProvider& provider, SimScript script, common::IClock& clock);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    vr::EVRInitError init();
    void cleanup();

    // Runs frames on the calling thread, the clock's sleep between them: a
    // stepped clock moves by frameTime after every frame.
    void runFrames(int count, std::chrono::nanoseconds frameTime);
    // Runs frames on a thread of its own at the real period (90 Hz for SteamVR) until stopped.
    void startFrameThread(std::chrono::nanoseconds period);
    void stopFrameThread();

    int getFrameCount() const { return frames.load(); }
    SimDriverContext& getContext() { return context; }
    SimRecord& getRecord() { return context.getRecord(); }
    std::vector<Click> clicks() const;

    // The driver's log lines and the click's downs and ups, in time order, in
    // milliseconds since the server was made.
    void printTimeline(std::ostream& out) const;

private:
    void runOneFrame();

    vr::IServerTrackedDeviceProvider& provider;
    common::IClock& clock;
    SimDriverContext context;
    std::int64_t startNs;
    std::atomic<int> frames{0};
    std::atomic<bool> frameThreadRunning{false};
    std::thread frameThread;
};

}  // namespace ravelt::tests::sim
