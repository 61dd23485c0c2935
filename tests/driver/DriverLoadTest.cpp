// 10 000 taps from 16 clients at once against a provider whose frames run at
// SteamVR's 90 Hz: every request is answered, the queue never holds more than
// eight taps, and memory stays flat. A header far beyond its cap is refused
// with memory flat as well.
#include "driver/DeviceProvider.h"
#include "driver/http/HttpServer.h"
#include "tests/driver/ResidentMemory.h"
#include "tests/fakes/steamvr_server/LoopbackPorts.h"
#include "tests/fakes/steamvr_server/SimServer.h"
#include "tests/fakes/steamvr_server/SimSteamVRInstall.h"
#include "tests/fakes/steamvr_server/TapClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace ravelt::driver {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryIsMeasurable = false;  // the sanitizers keep freed memory aside
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

// 16 clients × 625 taps each gives the 10 000 taps of the test.
constexpr int kClients = 16;
constexpr int kTapsPerClient = 625;
// 16u << 20 is 16 MiB of allowed growth in resident memory.
constexpr std::size_t kAllowedGrowthBytes = 16u << 20;

TEST(DriverLoadTest, TenThousandConcurrentTapsAreAllAnsweredWithABoundedQueueAndFlatMemory) {
    const tests::sim::SimSteamVRInstall install;
    DeviceProvider provider(common::steadyClock(), tests::sim::findFreePortRange(protocol::kPortSpan + 1));
    tests::sim::SimServer server(provider, tests::sim::SimScript{}, common::steadyClock());
    ASSERT_EQ(server.init(), vr::VRInitError_None);
    const std::int32_t port = provider.getHttpServer()->getPort();
    server.startFrameThread(std::chrono::nanoseconds(1'000'000'000 / 90));

    // The sampler busy-polls the queue size with a yield between reads and keeps the largest value
    // seen. The load-max-store sequence is not one atomic step, but the sampler is the only thread
    // that writes largestQueue.
    std::atomic<bool> sampling{true};
    std::atomic<std::size_t> largestQueue{0};
    std::thread sampler([&] {
        while (sampling.load()) {
            largestQueue.store(std::max(largestQueue.load(), provider.getTapQueue()->size()));
            std::this_thread::yield();
        }
    });

    std::atomic<int> answered{0};
    std::mutex failuresMutex;
    std::map<std::string, int> failures;
    std::atomic<std::size_t> memoryAfterWarmUp{0};
    // Starts kClients threads that each send tapsPerClient taps, then joins them all. Failures are
    // counted per reason text under a mutex, so each distinct reason is reported once with its
    // count.
    const auto tapFromClients = [&](int tapsPerClient) {
        std::vector<std::thread> clients;
        for (int client = 0; client < kClients; ++client) {
            clients.emplace_back([&, tapsPerClient] {
                for (int tap = 0; tap < tapsPerClient; ++tap) {
                    std::string failure;
                    if (tests::sim::sendTap(port, &failure)) {
                        answered.fetch_add(1);
                    } else {
                        std::lock_guard lock(failuresMutex);
                        ++failures[failure];
                    }
                }
            });
        }
        for (std::thread& client : clients) client.join();
    };
    // 625 / 10 = 62 warm-up taps per client, 992 in all. The memory baseline is taken after them,
    // not from a cold start. The second round sends the remaining 563 per client, so the total is
    // exactly 625 per client.
    const int warmUpTaps = kTapsPerClient / 10;
    tapFromClients(warmUpTaps);
    memoryAfterWarmUp.store(testsupport::residentBytes());
    tapFromClients(kTapsPerClient - warmUpTaps);
    const std::size_t memoryAtEnd = testsupport::residentBytes();

    // The sampler stops before the frame thread and cleanup, so it never reads the queue of a
    // provider being torn down.
    sampling.store(false);
    sampler.join();
    server.stopFrameThread();
    server.cleanup();

    EXPECT_EQ(answered.load(), kClients * kTapsPerClient);
    for (const auto& [failure, count] : failures) {
        ADD_FAILURE() << count << " taps failed: " << failure;
    }
    EXPECT_LE(largestQueue.load(), TapQueue::kCapacity);
    // At least one click shows that taps reached the frame loop, not only the queue.
    EXPECT_FALSE(server.clicks().empty());
    if (kMemoryIsMeasurable) {
        EXPECT_LT(memoryAtEnd, memoryAfterWarmUp.load() + kAllowedGrowthBytes)
            << "after warm-up " << memoryAfterWarmUp.load() << " bytes, at the end " << memoryAtEnd;
    }
}

// GET /health never queues a tap, so a queue size of 0 shows that the oversized header was not
// taken as a tap.
TEST(DriverLoadTest, AHeaderLineFarBeyondItsCapIsRefusedWithoutGrowingMemory) {
    TapQueue queue;
    HttpServer server(&queue, tests::sim::findFreePortRange(protocol::kPortSpan + 1), "127.0.0.1");
    ASSERT_TRUE(server.start());
    const std::size_t memoryBefore = testsupport::residentBytes();
    tests::sim::HeldConnection connection(server.getPort());
    ASSERT_TRUE(connection.isConnected());
    // 256 MiB of one header line, sent while the answer is read; the server
    // reads only its cap before it answers, then closes.
    std::jthread sender([&](std::stop_token stop) {
        const std::string chunk(64 * 1024, 'x');
        bool open = connection.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.getPort()) +
                                    "\r\nX-Padding: ");
        // 4096 chunks × 64 KiB is 256 MiB. The loop also ends as soon as a send fails after the
        // server has closed.
        for (int index = 0; open && index < 4096 && !stop.stop_requested(); ++index) {
            open = connection.send(chunk);
        }
    });
    // The answer is read on this thread while the sender keeps writing on its own. This way the
    // 400 is received even while the sender is blocked in a send.
    const tests::sim::Received answer = connection.receiveUntilClose();
    // request_stop ends the sender's loop once its current send returns. join then waits for it,
    // so memory is measured with the sender finished.
    sender.request_stop();
    sender.join();
    const std::size_t memoryAfter = testsupport::residentBytes();
    EXPECT_TRUE(answer.closed);
    EXPECT_EQ(answer.bytes.rfind("HTTP/1.1 400", 0), 0u) << answer.bytes.substr(0, 200);
    EXPECT_EQ(queue.size(), 0u);
    if (kMemoryIsMeasurable) {
        EXPECT_LT(memoryAfter, memoryBefore + kAllowedGrowthBytes)
            << "before " << memoryBefore << " bytes, after " << memoryAfter;
    }
}

}  // namespace
}  // namespace ravelt::driver
