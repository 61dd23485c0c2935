/*
 * Tests the desktop side's driver client against two kinds of loopback server. RealDriver is the
 * driver's own HttpServer feeding a TapQueue; ScriptedHttpServer answers with set statuses and
 * bodies. Each test takes a fresh three-port range and places a server on one of its ports. It
 * then checks how the client scans the range, what it logs, its last error and port, and how tap,
 * connect, checkStatus and disconnect change its connected state. clientLog drops the driver's own
 * stderr lines so only the client's remain.
 */
#include "steamvr/DriverClient.h"

#include "driver/TapQueue.h"
#include "driver/http/HttpServer.h"
#include "tests/fakes/steamvr_server/LoopbackPorts.h"
#include "tests/steamvr/ScriptedHttpServer.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace ravelt::steamvr {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The driver's real server, started on a port of the test's range.
class RealDriver {
public:
    // start() runs in the constructor and its result is kept, not asserted, so each test decides
    // whether a failed start matters.
    explicit RealDriver(int port) : server(&queue, port, "127.0.0.1") { started = server.start(); }
    bool isListening() const { return started; }
    void stop() { server.stop(); }
    std::size_t queuedTaps() const { return queue.size(); }

private:
    // Declared before server, which is given its address, so the queue is built first and
    // destroyed last.
    driver::TapQueue queue;
    driver::HttpServer server;
    bool started = false;
};

class DriverClientTest : public testing::Test {
protected:
    // The console log lines, without the driver's own lines on standard error.
    std::vector<std::string> clientLog() const {
        std::vector<std::string> lines;
        for (const std::string& line : log.messages()) {
            // rfind at position 0 tests for the prefix without searching the rest of the line.
            if (line.rfind("[Ravelt Driver]", 0) != 0) lines.push_back(line);
        }
        return lines;
    }
    std::unique_ptr<IDriverClient> createClient() { return createDriverClient("127.0.0.1", firstPort, lastPort); }

    // A range of its own, so that tests running at the same time never meet.
    const int firstPort = tests::sim::findFreePortRange(3);
    const int lastPort = firstPort + 2;
    tests::StderrCapture log;
};

TEST_F(DriverClientTest, FindsTheDriverBehindAClosedFirstPort) {
    RealDriver driver(firstPort + 1);
    ASSERT_TRUE(driver.isListening());
    auto client = createClient();
    // Drops whatever the driver logged while starting, leaving only connect's own lines.
    log.clear();

    EXPECT_TRUE(client->connect());

    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(client->getPort(), firstPort + 1);
    EXPECT_THAT(clientLog(), ElementsAre("[INFO] Connecting to Ravelt driver...",
                                         "[INFO] Connected to Ravelt driver on port " + std::to_string(firstPort + 1)));
}

TEST_F(DriverClientTest, TapIsQueuedByTheDriver) {
    RealDriver driver(firstPort);
    auto client = createClient();
    ASSERT_TRUE(client->connect());
    log.clear();

    EXPECT_TRUE(client->tap());
    EXPECT_TRUE(client->tap());

    // Two accepted taps leave two queued entries, and success logs nothing.
    EXPECT_EQ(driver.queuedTaps(), 2u);
    EXPECT_THAT(clientLog(), IsEmpty());
}

TEST_F(DriverClientTest, TapWhileDisconnectedConnectsFirst) {
    RealDriver driver(firstPort + 2);
    auto client = createClient();

    // tap connects by itself when no connection exists yet, here finding the driver on the range's
    // last port.
    EXPECT_TRUE(client->tap());

    EXPECT_EQ(client->getPort(), firstPort + 2);
    EXPECT_EQ(driver.queuedTaps(), 1u);
}

TEST_F(DriverClientTest, SecondConnectSendsAndLogsNothing) {
    tests::ScriptedHttpServer program(firstPort, {});
    ASSERT_TRUE(program.isListening());
    auto client = createClient();
    ASSERT_TRUE(client->connect());
    log.clear();

    EXPECT_TRUE(client->connect());

    // One health request in total: a second connect on an already connected client asks the server
    // nothing.
    EXPECT_EQ(program.healthRequestCount(), 1);
    EXPECT_THAT(clientLog(), IsEmpty());
}

TEST_F(DriverClientTest, RefusedTapFailsWithTheStatusAndStaysConnected) {
    tests::ScriptedHttpServer program(firstPort, {.buttonStatus = 400});
    auto client = createClient();
    ASSERT_TRUE(client->connect());
    log.clear();

    EXPECT_FALSE(client->tap());

    EXPECT_EQ(client->getLastError(), "Server returned status 400");
    // A refusal by status keeps the connection; only a failed request drops it, as the next test
    // shows.
    EXPECT_TRUE(client->isConnected());
    EXPECT_THAT(clientLog(), ElementsAre("[ERROR] DriverClient::tap() failed: Server returned status 400"));
}

TEST_F(DriverClientTest, TapAfterTheDriverIsGoneDisconnectsAndKeepsTheOldPort) {
    RealDriver driver(firstPort + 1);
    auto client = createClient();
    ASSERT_TRUE(client->connect());
    driver.stop();
    log.clear();

    EXPECT_FALSE(client->tap());

    EXPECT_EQ(client->getLastError(), "HTTP request failed");
    EXPECT_FALSE(client->isConnected());
    // A failed tap disconnects but keeps the last found port, unlike disconnect(), which resets it
    // to 0.
    EXPECT_EQ(client->getPort(), firstPort + 1);
    EXPECT_THAT(clientLog(), ElementsAre("[ERROR] DriverClient::tap() failed: HTTP request failed"));
}

TEST_F(DriverClientTest, TapWithNoDriverWarnsThenFails) {
    auto client = createClient();

    EXPECT_FALSE(client->tap());

    EXPECT_EQ(client->getLastError(), "Not connected to driver");
    EXPECT_THAT(clientLog(), ElementsAre("[INFO] Connecting to Ravelt driver...",
                                         "[WARN] Could not connect to Ravelt driver on any port",
                                         "[ERROR] DriverClient::tap() failed: Not connected to driver"));
}

TEST_F(DriverClientTest, FirstPortAboveLastNeverConnects) {
    RealDriver driver(firstPort + 1);
    // The first port is one above the last, so no port is tried at all, even with a driver
    // listening on firstPort + 1.
    auto client = createDriverClient("127.0.0.1", firstPort + 1, firstPort);
    log.clear();

    EXPECT_FALSE(client->connect());

    EXPECT_EQ(client->getLastError(), "Could not connect to Ravelt driver on any port");
    EXPECT_EQ(client->getPort(), 0);
    EXPECT_THAT(clientLog(), ElementsAre("[INFO] Connecting to Ravelt driver...",
                                         "[WARN] Could not connect to Ravelt driver on any port"));
}

TEST_F(DriverClientTest, StatusCheckAsksTheDriverAndDisconnectsWhenItIsGone) {
    RealDriver driver(firstPort);
    auto client = createClient();

    EXPECT_TRUE(client->checkStatus());
    driver.stop();
    // Once the driver stops, the same call fails and leaves the client disconnected.
    EXPECT_FALSE(client->checkStatus());

    EXPECT_EQ(client->getLastError(), "Status check failed");
    EXPECT_FALSE(client->isConnected());
}

TEST_F(DriverClientTest, DisconnectForgetsThePortAndLogsOnlyWhenConnected) {
    RealDriver driver(firstPort);
    auto client = createClient();
    // A disconnect before any connect logs nothing, and the repeated disconnect below adds
    // nothing, leaving a single line.
    client->disconnect();
    ASSERT_THAT(clientLog(), IsEmpty());
    ASSERT_TRUE(client->connect());
    log.clear();

    client->disconnect();
    client->disconnect();

    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(client->getPort(), 0);
    EXPECT_THAT(clientLog(), ElementsAre("[INFO] Disconnecting from Ravelt driver"));
}

TEST_F(DriverClientTest, DestroyingAConnectedClientDisconnects) {
    RealDriver driver(firstPort);
    auto client = createClient();
    ASSERT_TRUE(client->connect());
    log.clear();

    // Destruction logs the same line that an explicit disconnect() would.
    client.reset();

    EXPECT_THAT(clientLog(), ElementsAre("[INFO] Disconnecting from Ravelt driver"));
}

TEST_F(DriverClientTest, TapsFromSeveralThreadsAllArrive) {
    RealDriver driver(firstPort + 1);
    auto client = createClient();
    std::vector<std::thread> tappers;
    std::atomic<int> accepted{0};

    for (int i = 0; i < 4; ++i) {
        // Four threads share one unconnected client, so they may reach connect together; every tap
        // must still land on the driver at firstPort + 1.
        tappers.emplace_back([&] {
            if (client->tap()) ++accepted;
            EXPECT_EQ(client->getPort(), firstPort + 1);
            EXPECT_TRUE(client->isConnected());
        });
    }
    for (std::thread& tapper : tappers) tapper.join();

    EXPECT_EQ(accepted.load(), 4);
    EXPECT_EQ(driver.queuedTaps(), 4u);
}

struct ForeignProgramCase {
    std::string name;
    tests::ScriptedAnswers answers;
};

class DriverClientForeignProgramTest : public DriverClientTest,
                                       public testing::WithParamInterface<ForeignProgramCase> {};

TEST_P(DriverClientForeignProgramTest, IsPassedOverForTheDriverFurtherUp) {
    // The scripted program on the first port answers the health check in a way that does not match
    // the driver, so the client must pass over it to the real driver one port up.
    tests::ScriptedHttpServer program(firstPort, GetParam().answers);
    RealDriver driver(firstPort + 1);
    ASSERT_TRUE(program.isListening());
    auto client = createClient();

    EXPECT_TRUE(client->connect());

    EXPECT_EQ(program.healthRequestCount(), 1);
    EXPECT_EQ(client->getPort(), firstPort + 1);
}

// The cases are a 200 with another status body, an empty body, the right body followed by extra
// text, and a non-200 status.
INSTANTIATE_TEST_SUITE_P(
    Answers, DriverClientForeignProgramTest,
    testing::Values(ForeignProgramCase{"OkWithOtherBody", {.healthBody = R"({"status":"ok"})"}},
                    ForeignProgramCase{"OkWithEmptyBody", {.healthBody = ""}},
                    ForeignProgramCase{"OkWithHealthyAndMore", {.healthBody = R"({"status":"healthy"} )"}},
                    ForeignProgramCase{"HealthyButNotOk", {.healthStatus = 503}}),
    tests::CaseName());

}  // namespace
}  // namespace ravelt::steamvr
