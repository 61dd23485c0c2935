/*
 * Drives a device provider the way the runtime does: Init with the simulated context, then frames
 * that each bracket RunFrame with the context's frame number, then Cleanup. Frames run either
 * stepped on the caller's thread or on a background thread, and both paths go through runOneFrame
 * and the atomic frame counter. Results come from the context's record: clicks pairs successful
 * updates into presses, and printTimeline merges log lines and updates by time.
 */
#include "tests/fakes/steamvr_server/SimServer.h"

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace ravelt::tests::sim {

SimServer::SimServer(vr::IServerTrackedDeviceProvider& serverProvider, SimScript script, common::IClock& serverClock)
    : provider(serverProvider), clock(serverClock), context(std::move(script), serverClock), startNs(context.nowNs()) {}

// Joins any running frame thread before the members are destroyed, so the thread never runs
// against a destroyed context.
SimServer::~SimServer() { stopFrameThread(); }

vr::EVRInitError SimServer::init() { return provider.Init(&context); }

void SimServer::cleanup() { provider.Cleanup(); }

void SimServer::runOneFrame() {
    // The frame number is set before RunFrame and reset to -1 after it, so calls from the driver's
    // own threads between frames are stamped -1. The counter advances only after the frame ends.
    context.beginFrame(frames.load());
    provider.RunFrame();
    context.endFrame();
    frames.fetch_add(1);
}

void SimServer::runFrames(int count, std::chrono::nanoseconds frameTime) {
    for (int frame = 0; frame < count; ++frame) {
        runOneFrame();
        clock.sleepFor(frameTime);
    }
}

void SimServer::startFrameThread(std::chrono::nanoseconds period) {
    frameThreadRunning.store(true);
    // Sleeps to absolute deadlines, so a slow frame shortens the next sleep instead of shifting
    // every later frame. After an overrun of several periods, frames run back to back until caught
    // up.
    frameThread = std::thread([this, period] {
        auto next = std::chrono::steady_clock::now();
        while (frameThreadRunning.load()) {
            runOneFrame();
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
}

void SimServer::stopFrameThread() {
    frameThreadRunning.store(false);
    if (frameThread.joinable()) {
        frameThread.join();
    }
}

std::vector<Click> SimServer::clicks() const {
    std::vector<Click> result;
    for (const UpdateCall& update : context.getRecord().updates()) {
        // Refused updates count as neither presses nor releases.
        if (update.result != vr::VRInputError_None) {
            continue;
        }
        if (update.value) {
            result.push_back(Click{update.frame, update.steadyNs});
        } else if (!result.empty() && result.back().upFrame < 0) {
            result.back().upFrame = update.frame;
            result.back().upNs = update.steadyNs;
        }
    }
    return result;
}

void SimServer::printTimeline(std::ostream& out) const {
    struct Entry {
        std::int64_t steadyNs;
        int frame;
        std::string text;
    };
    std::vector<Entry> entries;
    for (const LogLine& line : context.getRecord().logLines()) {
        std::string text = line.text;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        entries.push_back({line.steadyNs, line.frame, "driver log  " + text});
    }
    for (const UpdateCall& update : context.getRecord().updates()) {
        std::ostringstream text;
        text << "click " << (update.value ? "DOWN" : "UP  ") << "  handle=" << update.handle
             << (update.result == vr::VRInputError_None ? "" : "  (refused)");
        entries.push_back({update.steadyNs, update.frame, text.str()});
    }
    // The stable sort keeps log lines ahead of updates with the same timestamp, and each source in
    // its recorded order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.steadyNs < b.steadyNs; });
    for (const Entry& entry : entries) {
        out << "[" << std::fixed << std::setprecision(3) << std::setw(10)
            << static_cast<double>(entry.steadyNs - startNs) / 1e6 << " ms] ";
        if (entry.frame >= 0) {
            out << "frame " << std::setw(5) << entry.frame << "  ";
        } else {
            out << "            ";
        }
        out << entry.text << "\n";
    }
}

}  // namespace ravelt::tests::sim
