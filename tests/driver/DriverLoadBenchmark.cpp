// How long our own tap waits while hostile local clients load the driver's
// server, and how long stop() then takes with them still connected. Prints
// figures; run one load per process (peak memory is the process's):
//   driver_load_benchmark <drip8|drip64|burst2000|header1g|none> [seconds]
// "none" brings no load of its own, for one from outside (a browser): the
// server's port is the first line printed.
#include "common/DriverProtocol.h"
#include "driver/TapQueue.h"
#include "driver/http/HttpServer.h"
#include "tests/fakes/steamvr_server/LoopbackPorts.h"
#include "tests/fakes/steamvr_server/TapClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ravelt;
using Clock = std::chrono::steady_clock;
using Held = tests::sim::HeldConnection;

constexpr auto kTapPeriod = std::chrono::milliseconds(1000);
// Our client gives up after 2 s; the benchmark waits longer to see how late
// the answer is (tests::sim::kCloseWaitLimit), and counts the answers within 2 s.
constexpr double kTapGiveUpMillis = static_cast<double>(tests::sim::kCloseWaitLimit.count());
constexpr auto kStopWaitLimit = std::chrono::seconds(15);

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::size_t peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            std::size_t kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

void pause(std::stop_token stop, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, stop, duration, [] { return false; });
}

// Each dripper sends one header byte every 0.9 s and connects again once the
// server has closed it.
std::jthread drip(std::int32_t port, int count) {
    return std::jthread([port, count](std::stop_token stop) {
        const std::string start = "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Drip: ";
        std::vector<std::unique_ptr<Held>> connections(static_cast<std::size_t>(count));
        std::vector<std::size_t> sent(connections.size(), 0);
        while (!stop.stop_requested()) {
            for (std::size_t index = 0; index < connections.size(); ++index) {
                if (!connections[index]) {
                    connections[index] = std::make_unique<Held>(port);
                    sent[index] = 0;
                }
                const char byte = sent[index] < start.size() ? start[sent[index]] : 'a';
                if (connections[index]->send(std::string_view(&byte, 1))) {
                    ++sent[index];
                } else {
                    connections[index].reset();
                }
            }
            pause(stop, std::chrono::milliseconds(900));
        }
    });
}

// Opens `count` connections at once and holds them, silent, until stopped.
std::jthread burst(std::int32_t port, int count) {
    return std::jthread([port, count](std::stop_token stop) {
        std::vector<std::unique_ptr<Held>> connections;
        for (int index = 0; index < count && !stop.stop_requested(); ++index) {
            connections.push_back(std::make_unique<Held>(port));
        }
        std::printf("burst: %zu connections opened\n", connections.size());
        std::fflush(stdout);
        while (!stop.stop_requested()) pause(stop, std::chrono::milliseconds(100));
    });
}

// One header line of 1 GiB, sent as fast as the server takes it.
std::jthread hugeHeader(std::int32_t port) {
    return std::jthread([port](std::stop_token stop) {
        Held connection(port);
        const std::string start = "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Big: ";
        const std::string chunk(64 * 1024, 'a');
        std::size_t sent = 0;
        bool open = connection.send(start);
        const auto began = Clock::now();
        while (open && sent < (std::size_t{1} << 30) && !stop.stop_requested()) {
            open = connection.send(chunk);
            sent += open ? chunk.size() : 0;
        }
        if (open) open = connection.send("\r\n\r\n");
        std::printf("header: %zu MiB sent in %.0f ms, connection %s\n", sent >> 20, millisSince(began),
                    open ? "still open" : "closed by the server");
        std::fflush(stdout);
        while (!stop.stop_requested()) pause(stop, std::chrono::milliseconds(100));
    });
}

// On a plain socket: the client library cannot wait on the high descriptor
// numbers a process holding thousands of connections hands out.
double tapMillis(std::int32_t port, bool* answered) {
    const auto start = Clock::now();
    *answered = tests::sim::sendTapOnPlainSocket(port);
    const double taken = millisSince(start);
    if (!*answered) {
        std::printf("a tap got no answer (%.1f ms)\n", taken);
    }
    return taken;
}

// Runs stop() on a thread of its own; the time it took, or a negative value
// when it had not returned within the limit (it is then joined after the load ends).
double timedStop(driver::HttpServer& server, std::thread& stopper) {
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    const auto start = Clock::now();
    stopper = std::thread([&] {
        server.stop();
        std::lock_guard lock(mutex);
        done = true;
        returned.notify_all();
    });
    std::unique_lock lock(mutex);
    const bool inTime = returned.wait_for(lock, kStopWaitLimit, [&] { return done; });
    return inTime ? millisSince(start) : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string load = argc > 1 ? argv[1] : "drip8";
    const int seconds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 600) : 20;
    std::function<std::jthread(std::int32_t)> startLoad;
    if (load == "drip8" || load == "drip64") {
        const int count = load == "drip8" ? 8 : 64;
        startLoad = [count](std::int32_t port) { return drip(port, count); };
    } else if (load == "burst2000") {
        startLoad = [](std::int32_t port) { return burst(port, 2000); };
    } else if (load == "header1g") {
        startLoad = [](std::int32_t port) { return hugeHeader(port); };
    } else if (load == "none") {
        startLoad = [](std::int32_t) { return std::jthread(); };
    } else {
        std::fprintf(stderr, "usage: %s <drip8|drip64|burst2000|header1g|none> [seconds]\n", argv[0]);
        return 2;
    }

    tests::sim::raiseSocketLimit();
    driver::TapQueue queue;
    driver::HttpServer server(&queue, tests::sim::findFreePortRange(driver::protocol::kPortSpan + 1), "127.0.0.1");
    if (!server.start()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    std::printf("port: %d\n", server.getPort());
    std::fflush(stdout);
    const std::size_t residentBefore = peakResidentKiB();
    std::jthread loadThread = startLoad(server.getPort());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::vector<double> millis;
    int answered = 0;
    int withinTwoSeconds = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const auto start = Clock::now();
        bool ok = false;
        const double taken = tapMillis(server.getPort(), &ok);
        millis.push_back(taken);
        answered += ok ? 1 : 0;
        withinTwoSeconds += ok && taken <= 2000.0 ? 1 : 0;
        while (queue.tryPop()) {
        }
        std::this_thread::sleep_until(start + kTapPeriod);
    }
    std::thread stopper;
    const double stopMillis = timedStop(server, stopper);
    if (loadThread.joinable()) {
        loadThread.request_stop();
        loadThread.join();
    }
    stopper.join();

    std::sort(millis.begin(), millis.end());
    std::printf("%s: %zu taps, %d answered, %d within 2 s; answer time median %.1f ms, max %.1f ms%s\n", load.c_str(),
                millis.size(), answered, withinTwoSeconds, millis[millis.size() / 2], millis.back(),
                millis.back() >= kTapGiveUpMillis ? " (gave up)" : "");
    if (stopMillis < 0) {
        std::printf("%s: stop() had not returned %lld s after it was asked, with the clients connected\n",
                    load.c_str(), static_cast<long long>(kStopWaitLimit.count()));
    } else {
        std::printf("%s: stop() with the clients connected took %.1f ms\n", load.c_str(), stopMillis);
    }
    std::printf("%s: peak resident memory %zu KiB before the load, %zu KiB at the end\n", load.c_str(),
                residentBefore, peakResidentKiB());
    return 0;
}
