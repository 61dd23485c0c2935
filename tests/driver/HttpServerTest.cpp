/*
 * Drives HttpServer over real loopback sockets. SetUp finds a free range of kPortCount ports, and
 * each test starts a server on it with a ManualClock. Requests are sent through httplib, as
 * hand-written raw requests, or over held connections that never finish. Results are read three
 * ways: from status and body, from the TapQueue the server fills, and from the log lines captured
 * off standard error. Tables cover the /button body rules, the GET routes, refusals by Origin,
 * Sec-Fetch-Site, Host and media type, bodies without a declared length, slow or silent
 * connections, and the bind, stop and restart sequence.
 */
#include "driver/http/HttpServer.h"

#include "common/DriverProtocol.h"
#include "tests/driver/LogLines.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/steamvr_server/LoopbackPorts.h"
#include "tests/fakes/steamvr_server/TapClient.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace ravelt::driver {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// The server scans its first port and the kPortSpan after it. The failure line's range
// base..base+10 shows a span of 10, so a base of 40000 covers 40000 through 40010.
constexpr std::int32_t kPortCount = protocol::kPortSpan + 1;

// The prefix the log fallback puts before each line it writes to standard error.
std::string line(const std::string& text) { return "[Ravelt Driver] " + text; }

// Replaces "{port}" and "{otherPort}" in a header value of a table row.
std::string withPorts(std::string text, std::int32_t port) {
    for (const auto& [placeholder, value] : {std::pair<std::string, std::int32_t>{"{port}", port},
                                            std::pair<std::string, std::int32_t>{"{otherPort}", port + 1}}) {
        for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;) {
            text.replace(at, placeholder.size(), std::to_string(value));
        }
    }
    return text;
}

class HttpServerTest : public testing::Test {
protected:
    void SetUp() override {
        base = tests::sim::findFreePortRange(kPortCount);
        // findFreePortRange returns 0 when it finds no free range, and every test needs one.
        ASSERT_NE(base, 0) << "no free port range";
    }

    bool startServer() {
        // A new server replaces any earlier one, which is destroyed here. Passing the ManualClock
        // means no time passes on the server's clock unless a test advances it.
        server = std::make_unique<HttpServer>(&queue, base, "127.0.0.1", clock);
        return server->start();
    }

    // Far more patient than our client's 2 s, for a busy machine.
    httplib::Client client() const {
        httplib::Client result("127.0.0.1", server->getPort());
        // Both timeouts are given in seconds.
        result.set_connection_timeout(10);
        result.set_read_timeout(10);
        return result;
    }

    // The defaults send exactly the protocol's tap request and JSON content type.
    httplib::Result postTap(const std::string& body = std::string(protocol::kButtonRequest),
                            const std::string& contentType = protocol::kJsonContentType) const {
        return client().Post(protocol::kButtonPath, body, contentType.c_str());
    }

    // server is declared last, so it is destroyed first. At that point the queue it points at, the
    // clock it reads and the stderr capture still exist, and log lines written at destruction are
    // still captured.
    tests::StderrCapture log;
    TapQueue queue;
    tests::ManualClock clock;
    std::int32_t base = 0;
    std::unique_ptr<HttpServer> server;
};

struct ButtonCase {
    std::string name;
    std::string body;
    std::string contentType;
    int status;
    std::string reply;
    // The queue size expected after the request, 1 for an accepted tap and 0 otherwise.
    std::size_t queued;
};

class HttpServerButtonTest : public HttpServerTest, public testing::WithParamInterface<ButtonCase> {};

TEST_P(HttpServerButtonTest, AnswersTheBodyAndQueuesOnlyATap) {
    ASSERT_TRUE(startServer());
    const ButtonCase& row = GetParam();
    const httplib::Result result = postTap(row.body, row.contentType);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, row.status);
    EXPECT_EQ(result->body, row.reply);
    // Refusals carry the JSON content type as well, not only the 200 answers.
    EXPECT_EQ(result->get_header_value("Content-Type"), protocol::kJsonContentType);
    EXPECT_EQ(queue.size(), row.queued);
}

const std::string kOk(protocol::kButtonReply);
const std::string kMalformed(protocol::kMalformedBodyReply);
const std::string kMissingKind(protocol::kMissingKindReply);
const std::string kWrongKind(protocol::kWrongKindReply);
const std::string kJson(protocol::kJsonContentType);

// The kind must be exactly the string "tap": case and blanks count. Extra members and a charset
// parameter are accepted. A kind that is not a string, or text that is not one JSON value, is
// malformed, while valid JSON that is not an object with kind is missing-kind. Media types other
// than JSON get 415.
INSTANTIATE_TEST_SUITE_P(
    Bodies, HttpServerButtonTest,
    testing::Values(
        ButtonCase{"Tap", R"({"kind":"tap"})", kJson, 200, kOk, 1},
        ButtonCase{"TapWithFurtherMember", R"({"kind":"tap","source":"mic"})", kJson, 200, kOk, 1},
        ButtonCase{"TapWithCharset", R"({"kind":"tap"})", "application/json; charset=utf-8", 200, kOk, 1},
        ButtonCase{"UpperCaseKind", R"({"kind":"TAP"})", kJson, 400, kWrongKind, 0},
        ButtonCase{"KindWithTrailingBlank", R"({"kind":"tap "})", kJson, 400, kWrongKind, 0},
        ButtonCase{"NumberKind", R"({"kind":1})", kJson, 400, kMalformed, 0},
        ButtonCase{"NullKind", R"({"kind":null})", kJson, 400, kMalformed, 0},
        ButtonCase{"EmptyObject", "{}", kJson, 400, kMissingKind, 0},
        ButtonCase{"Array", R"([{"kind":"tap"}])", kJson, 400, kMissingKind, 0},
        ButtonCase{"JsonString", R"("tap")", kJson, 400, kMissingKind, 0},
        ButtonCase{"JsonNumber", "7", kJson, 400, kMissingKind, 0},
        ButtonCase{"EmptyBody", "", kJson, 400, kMalformed, 0},
        ButtonCase{"UnquotedMemberName", R"({kind:"tap"})", kJson, 400, kMalformed, 0},
        ButtonCase{"TextAfterTheValue", R"({"kind":"tap"} {"kind":"tap"})", kJson, 400, kMalformed, 0},
        ButtonCase{"Comment", R"({"kind":"tap" /* twice */})", kJson, 400, kMalformed, 0},
        ButtonCase{"TextPlain", R"({"kind":"tap"})", "text/plain", 415, std::string(protocol::kNotJsonReply), 0},
        ButtonCase{"Form", "kind=tap", "application/x-www-form-urlencoded", 415,
                   std::string(protocol::kNotJsonReply), 0}),
    tests::CaseName());

// All nine taps are answered 200 while nothing consumes the queue. The overflowing tap is answered
// too, but the queue stops at kCapacity.
TEST_F(HttpServerTest, NineTapsBeforeTheConsumerRunsLeaveEight) {
    ASSERT_TRUE(startServer());
    for (int tap = 0; tap < 9; ++tap) {
        const httplib::Result result = postTap();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
    }
    EXPECT_EQ(queue.size(), TapQueue::kCapacity);
}

struct RouteCase {
    std::string name;
    std::string path;
    int status;
    std::string reply;
    std::string contentType;
};

class HttpServerRouteTest : public HttpServerTest, public testing::WithParamInterface<RouteCase> {};

TEST_P(HttpServerRouteTest, GetRoutesAnswerTheirFixedBodies) {
    ASSERT_TRUE(startServer());
    const RouteCase& row = GetParam();
    const httplib::Result result = client().Get(row.path.c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    // withPorts expands "{port}" in the expected body, so the /port row expects the bound port as
    // plain text.
    EXPECT_EQ(result->body, withPorts(row.reply, server->getPort()));
    // The 404 rows leave contentType empty, which skips the header check.
    if (!row.contentType.empty()) {
        EXPECT_EQ(result->get_header_value("Content-Type"), row.contentType);
    }
    EXPECT_EQ(queue.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Routes, HttpServerRouteTest,
                         testing::Values(RouteCase{"Health", "/health", 200, R"({"status":"healthy"})", kJson},
                                         RouteCase{"Status", "/status", 200, R"({"ok":true,"endpoint":"/button"})",
                                                   kJson},
                                         RouteCase{"Port", "/port", 200, "{port}", "text/plain"},
                                         RouteCase{"GetButton", "/button", 404, "", ""},
                                         RouteCase{"UnknownPath", "/press", 404, "", ""}),
                         tests::CaseName());

TEST_F(HttpServerTest, PostToAPathWithoutRouteIsNotFoundAndQueuesNothing) {
    ASSERT_TRUE(startServer());
    // A tap body sent to an unrouted path gets 404, not a tap.
    const httplib::Result result = client().Post("/press", std::string(protocol::kButtonRequest), "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_EQ(queue.size(), 0u);
}

// Requests a web page could make, or that reach the server under a name a
// page controls, and the refusals of media types and sizes.
struct RefusalCase {
    std::string name;
    std::string method;
    std::string path;
    // Extra request headers, whose values may hold {port} or {otherPort}, expanded against the
    // bound port before sending.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType;
    int status;
    std::string reply;
    std::size_t queued;
};

class HttpServerSafetyTest : public HttpServerTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(HttpServerSafetyTest, RefusesWhatOurOwnClientNeverSendsAndNeverSpeaksCors) {
    ASSERT_TRUE(startServer());
    const RefusalCase& row = GetParam();
    httplib::Headers headers;
    for (const auto& [name, value] : row.headers) {
        headers.emplace(name, withPorts(value, server->getPort()));
    }
    const httplib::Result result =
        row.method == "GET" ? client().Get(row.path.c_str(), headers)
                            : client().Post(row.path.c_str(), headers, row.body, row.contentType.c_str());
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, row.status);
    if (!row.reply.empty()) {
        EXPECT_EQ(result->body, row.reply);
    }
    EXPECT_EQ(queue.size(), row.queued);
    // rfind(prefix, 0) is a starts-with test, so no answer, accepted or refused, may carry any
    // Access-Control- header.
    for (const auto& [name, value] : result->headers) {
        EXPECT_EQ(name.rfind("Access-Control-", 0), std::string::npos) << name << ": " << value;
    }
}

const std::string kTap(protocol::kButtonRequest);
const std::string kForbidden(protocol::kForbiddenReply);

// A Host of localhost with the bound port is accepted. Any Origin is refused, even a loopback one
// or "null", and so is any Sec-Fetch-Site, even "none". A Host naming another name, another port
// or no port is refused. BodyOverTheCap sends 27 bytes of JSON around 5 120 padding bytes, 5 147
// in all, and gets 413.
INSTANTIATE_TEST_SUITE_P(
    Requests, HttpServerSafetyTest,
    testing::Values(
        RefusalCase{"OurOwnClient", "POST", "/button", {}, kTap, kJson, 200, kOk, 1},
        RefusalCase{"LocalhostName", "POST", "/button", {{"Host", "localhost:{port}"}}, kTap, kJson, 200, kOk, 1},
        RefusalCase{"PageOrigin", "POST", "/button", {{"Origin", "https://attacker.example"}}, kTap, kJson, 403,
                    kForbidden, 0},
        RefusalCase{"OpaqueOrigin", "POST", "/button", {{"Origin", "null"}}, kTap, kJson, 403, kForbidden, 0},
        RefusalCase{"LoopbackOrigin", "POST", "/button", {{"Origin", "http://127.0.0.1:{port}"}}, kTap, kJson, 403,
                    kForbidden, 0},
        RefusalCase{"FetchMetadata", "POST", "/button", {{"Sec-Fetch-Site", "cross-site"}}, kTap, kJson, 403,
                    kForbidden, 0},
        RefusalCase{"FetchMetadataOfTypedAddress", "POST", "/button", {{"Sec-Fetch-Site", "none"}}, kTap, kJson, 403,
                    kForbidden, 0},
        RefusalCase{"RebindingHost", "POST", "/button", {{"Host", "attacker.example:{port}"}}, kTap, kJson, 403,
                    kForbidden, 0},
        RefusalCase{"HostOfAnotherPort", "POST", "/button", {{"Host", "127.0.0.1:{otherPort}"}}, kTap, kJson, 403,
                    kForbidden, 0},
        RefusalCase{"HostWithoutPort", "POST", "/button", {{"Host", "127.0.0.1"}}, kTap, kJson, 403, kForbidden, 0},
        RefusalCase{"TextPlainFormPost", "POST", "/button", {}, kTap, "text/plain", 415,
                    std::string(protocol::kNotJsonReply), 0},
        RefusalCase{"BodyOverTheCap", "POST", "/button", {},
                    R"({"kind":"tap","padding":")" + std::string(5 * 1024, 'x') + R"("})", kJson, 413, "", 0},
        RefusalCase{"HealthFromAPage", "GET", "/health", {{"Origin", "https://attacker.example"}}, "", "", 403,
                    kForbidden, 0},
        RefusalCase{"PortUnderRebindingHost", "GET", "/port", {{"Host", "attacker.example:{port}"}}, "", "", 403,
                    kForbidden, 0}),
    tests::CaseName());

// parts are written to one connection in order. statusLine is the prefix the answer must start
// with.
struct RawCase {
    std::string name;
    std::vector<std::string> parts;
    std::string statusLine;
};

class HttpServerRawRequestTest : public HttpServerTest, public testing::WithParamInterface<RawCase> {};

// What no client library sends: missing or doubled headers, bodies without a
// declared length, and a tap hidden in the body of a refused request, sent
// after its headers so that a server answering on the headers alone would
// read the body as the connection's next request.
TEST_P(HttpServerRawRequestTest, RefusesAndQueuesNothing) {
    ASSERT_TRUE(startServer());
    std::vector<std::string> parts;
    for (const std::string& part : GetParam().parts) {
        parts.push_back(withPorts(part, server->getPort()));
    }
    const std::string answer = tests::sim::sendRawRequest(server->getPort(), parts);
    EXPECT_EQ(answer.rfind(GetParam().statusLine, 0), 0u) << answer;
    // Beyond the expected status, no 200 may appear anywhere in the answer. A second request
    // smuggled in a body would show up as a second answer.
    EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
    EXPECT_EQ(queue.size(), 0u) << answer;
}

// kTapBody is 14 bytes, matching the Content-Length: 14 of the raw rows.
const std::string kTapBody = R"({"kind":"tap"})";
const std::string kHiddenTap =
    "POST /button HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
    "Content-Length: 14\r\n\r\n" + kTapBody;

// A missing Content-Type gets 415, a missing or doubled Host gets 403, and a chunked body or one
// without a length gets 411. The page row declares two bytes fewer than kHiddenTap holds and is
// refused on its Origin with 403. 262144 is 256 KiB.
INSTANTIATE_TEST_SUITE_P(
    Requests, HttpServerRawRequestTest,
    testing::Values(
        RawCase{"NoContentType",
                {"POST /button HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Length: 14\r\n\r\n" + kTapBody},
                "HTTP/1.1 415"},
        RawCase{"NoHost",
                {"POST /button HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 14\r\n\r\n" + kTapBody},
                "HTTP/1.1 403"},
        RawCase{"TwoHosts",
                {"POST /button HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nHost: attacker.example\r\n"
                 "Content-Type: application/json\r\nContent-Length: 14\r\n\r\n" + kTapBody},
                "HTTP/1.1 403"},
        RawCase{"ChunkedBody",
                {"POST /button HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
                 "Transfer-Encoding: chunked\r\n\r\n",
                 "e\r\n" + kTapBody + "\r\n0\r\n\r\n"},
                "HTTP/1.1 411"},
        RawCase{"BodyWithoutLength",
                {"POST /button HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n\r\n",
                 kTapBody},
                "HTTP/1.1 411"},
        RawCase{"TapHiddenInTheBodyOfAChunkedRequest",
                {"POST /button HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
                 "Transfer-Encoding: chunked\r\n\r\n",
                 kHiddenTap},
                "HTTP/1.1 411"},
        RawCase{"TapHiddenInTheBodyOfARequestWithoutLength",
                {"POST /button HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n\r\n",
                 kHiddenTap},
                "HTTP/1.1 411"},
        // The answer comes before the body, which the server never reads.
        RawCase{"BodyOverTheCapLeftUnread",
                {"POST /button HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
                 "Content-Length: 262144\r\n\r\n",
                 std::string(262144, 'x')},
                "HTTP/1.1 413"},
        RawCase{"TapHiddenInTheBodyOfAPageRequest",
                {"POST /button HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: https://attacker.example\r\n"
                 "Content-Type: text/plain\r\nContent-Length: " +
                     std::to_string(kHiddenTap.size() - 2) + "\r\n\r\n",
                 kHiddenTap},
                "HTTP/1.1 403"}),
    tests::CaseName());

// Connections that would each hold the server's attention: some never send a
// byte, some send a request's header one byte at a time, each byte after a
// pause that no silence limit sees.
class HoldingLoad {
public:
    // The socket limit is raised before any connection opens, since the burst row holds 1100. Each
    // dripping connection gets its first header byte at once, and the dripper thread sends the
    // rest one byte per pause. The header ends after one CRLF and never has the blank line, so
    // even when fully sent it is no complete request.
    HoldingLoad(std::int32_t port, int silentCount, int drippingCount, std::chrono::milliseconds bytePause)
        : pause(bytePause) {
        tests::sim::raiseSocketLimit();
        for (int index = 0; index < silentCount; ++index) {
            silent.push_back(std::make_unique<tests::sim::HeldConnection>(port));
        }
        for (int index = 0; index < drippingCount; ++index) {
            dripping.push_back(std::make_unique<tests::sim::HeldConnection>(port));
        }
        const std::string header = "POST /button HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        for (auto& connection : dripping) {
            connection->send(header.substr(0, 1));
        }
        // The thread starts only after both vectors are filled, because drip reads dripping
        // without a lock.
        dripper = std::jthread([this, header](std::stop_token stop) { drip(stop, header.substr(1)); });
    }

    // True when the server has closed every one of them within one shared
    // bound, so that a server that keeps them fails the test before ctest's limit.
    bool awaitAllClosed() {
        using std::chrono::milliseconds;
        // One deadline for all connections. Each waits only for the time left, but at least 1 ms,
        // so the whole check takes about kCloseWaitLimit however many connections there are.
        const auto giveUpAt = std::chrono::steady_clock::now() + tests::sim::kCloseWaitLimit;
        bool allClosed = true;
        for (auto* connections : {&silent, &dripping}) {
            for (auto& connection : *connections) {
                const auto left = std::chrono::duration_cast<milliseconds>(giveUpAt - std::chrono::steady_clock::now());
                // awaitClose is called before the &&, so every connection is still waited on after
                // one has failed.
                allClosed = connection->awaitClose(std::max(left, milliseconds(1))) && allClosed;
            }
        }
        return allClosed;
    }

private:
    void drip(std::stop_token stop, const std::string& rest) {
        std::mutex mutex;
        std::condition_variable_any paused;
        for (const char byte : rest) {
            std::unique_lock lock(mutex);
            // The predicate is always false, so wait_for returns false both on timeout and on a
            // stop request. stop_requested tells the two apart, which makes this an interruptible
            // sleep of one pause.
            if (paused.wait_for(lock, stop, pause, [] { return false; }) || stop.stop_requested()) {
                return;
            }
            bool anyOpen = false;
            for (auto& connection : dripping) {
                // send comes first, so every connection gets the byte even after one has refused
                // it. Dripping stops once no connection took a byte.
                anyOpen = connection->send(std::string_view(&byte, 1)) || anyOpen;
            }
            if (!anyOpen) {
                return;
            }
        }
    }

    std::chrono::milliseconds pause;
    std::vector<std::unique_ptr<tests::sim::HeldConnection>> silent;
    std::vector<std::unique_ptr<tests::sim::HeldConnection>> dripping;
    // Declared last, so it is destroyed first. Its destructor requests stop and joins before the
    // connections it writes to are destroyed.
    std::jthread dripper;
};

struct LoadCase {
    std::string name;
    int silent;
    int dripping;
    std::chrono::milliseconds bytePause;
};

class HttpServerLoadTest : public HttpServerTest, public testing::WithParamInterface<LoadCase> {};

// Our tap is answered and queued while the load holds its connections, and
// the server closes every one of them, whatever they keep sending.
TEST_P(HttpServerLoadTest, OurTapIsAnsweredWhileTheLoadHoldsItsConnectionsAndEveryOneIsClosed) {
    ASSERT_TRUE(startServer());
    const LoadCase& row = GetParam();
    HoldingLoad load(server->getPort(), row.silent, row.dripping, row.bytePause);
    // The tap must be answered and queued while every load connection is still held open.
    EXPECT_TRUE(tests::sim::sendTapOnPlainSocket(server->getPort()));
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_TRUE(load.awaitAllClosed());

    const httplib::Result afterwards = postTap();
    ASSERT_TRUE(afterwards);
    EXPECT_EQ(afterwards->status, 200);
    // After the load is gone, an ordinary httplib tap still gets 200 and is queued as the second
    // tap, and the server is still listening.
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_TRUE(server->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Loads, HttpServerLoadTest,
                         testing::Values(LoadCase{"EightDrippers", 0, 8, std::chrono::milliseconds(900)},
                                         LoadCase{"SixtyFourDrippers", 0, 64, std::chrono::milliseconds(900)},
                                         LoadCase{"SilentAndTrickling", 8, 8, std::chrono::milliseconds(1500)},
                                         // More than the server keeps open at once.
                                         LoadCase{"BurstHeldSilent", 1100, 0, std::chrono::milliseconds(900)}),
                         tests::CaseName());

struct HeldCase {
    std::string name;
    std::string sent;
};

class HttpServerHeldConnectionTest : public HttpServerTest, public testing::WithParamInterface<HeldCase> {};

TEST_P(HttpServerHeldConnectionTest, ServerClosesAConnectionThatNeverEnds) {
    ASSERT_TRUE(startServer());
    tests::sim::HeldConnection connection(server->getPort());
    ASSERT_TRUE(connection.isConnected());
    // The Nothing row sends no byte at all. The other rows send a request that never ends, or one
    // that is answered and then left open by the client.
    if (!GetParam().sent.empty()) {
        connection.send(withPorts(GetParam().sent, server->getPort()));
    }
    EXPECT_TRUE(connection.awaitClose());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HttpServerHeldConnectionTest,
    testing::Values(HeldCase{"Nothing", ""}, HeldCase{"UnendedRequestLine", "GET /health HTTP/1.1"},
                    HeldCase{"UnendedHeaders", "GET /health HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"},
                    HeldCase{"BodyNeverSent",
                             "POST /button HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
                             "Content-Length: 14\r\n\r\n"},
                    HeldCase{"EndlessChunkedBody",
                             "POST /button HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
                             "Transfer-Encoding: chunked\r\n\r\n1\r\n{"},
                    // Answered, and the client never closes its end.
                    HeldCase{"AnsweredAndKeptOpen", "GET /health HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n"}),
    tests::CaseName());

TEST_F(HttpServerTest, StopReturnsWithClientsConnected) {
    ASSERT_TRUE(startServer());
    // stop runs on its own thread, so a stop that never returns shows up as a timed-out wait
    // rather than blocking the test. The result is taken inside the scope, before the load's
    // connections close.
    std::promise<void> stopped;
    std::future<void> returned = stopped.get_future();
    std::thread stopper;
    bool inTime = false;
    {
        HoldingLoad load(server->getPort(), 4, 4, std::chrono::milliseconds(900));
        ASSERT_TRUE(postTap());
        stopper = std::thread([&] {
            server->stop();
            stopped.set_value();
        });
        inTime = returned.wait_for(tests::sim::kCloseWaitLimit) == std::future_status::ready;
        // The clients go here, so that a server waiting for them ends too.
    }
    // By now the load has closed its connections, so even a stop that was waiting on them has
    // returned, and join cannot hang.
    stopper.join();
    EXPECT_TRUE(inTime);
    EXPECT_FALSE(server->isRunning());
    // A false result means the connection failed, so nothing listens on the port any more.
    EXPECT_FALSE(client().Get(protocol::kHealthPath));
}

TEST_F(HttpServerTest, EveryAnswerClosesItsConnection) {
    ASSERT_TRUE(startServer());
    // Two requests are sent on one connection. The answer must start with 200 and say Connection:
    // close. The port number, the body /port would give, must not appear, so the second request
    // was never served.
    const std::string answer = tests::sim::sendRawRequest(
        server->getPort(), {withPorts("GET /health HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n", server->getPort()),
                            withPorts("GET /port HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n", server->getPort())});
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    EXPECT_EQ(answer.find(std::to_string(server->getPort())), std::string::npos) << answer;
}

TEST_F(HttpServerTest, PortScanSkipsTakenPortsAndAnswersTheBoundOne) {
    // The first two ports of the range are held. The log must show one attempt per port in order,
    // each failed attempt logging its thread start before its failure, and the bind then succeeds
    // on the third port.
    const tests::sim::OccupiedPort first(base);
    const tests::sim::OccupiedPort second(base + 1);
    ASSERT_TRUE(first.isHeld() && second.isHeld());
    ASSERT_TRUE(startServer());
    const std::string p0 = std::to_string(base), p1 = std::to_string(base + 1), p2 = std::to_string(base + 2);
    EXPECT_THAT(log.messages(),
                ElementsAreArray({
                    line("HttpServer created (host: 127.0.0.1, port: " + p0 + ")"),
                    line("Starting HttpServer..."),
                    line("Trying to bind to port " + p0 + "..."),
                    line("HttpServer thread starting on 127.0.0.1:" + p0),
                    line("HttpServer failed to bind to 127.0.0.1:" + p0 + " (port may be in use)"),
                    line("Trying to bind to port " + p1 + "..."),
                    line("HttpServer thread starting on 127.0.0.1:" + p1),
                    line("HttpServer failed to bind to 127.0.0.1:" + p1 + " (port may be in use)"),
                    line("Trying to bind to port " + p2 + "..."),
                    line("HttpServer thread starting on 127.0.0.1:" + p2),
                    line("Successfully bound to port " + p2),
                    line("HttpServer started successfully on port " + p2),
                }));
    EXPECT_EQ(server->getPort(), base + 2);
    const httplib::Result result = client().Get(protocol::kPortPath);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, p2);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain");
}

// With all 11 ports held, start logs one "Trying to bind" per port and then a last line naming the
// range. getPort is left at the last port tried, base + 10.
TEST_F(HttpServerTest, AllElevenPortsTakenFailsAfterTheRangeLine) {
    std::vector<std::unique_ptr<tests::sim::OccupiedPort>> taken;
    for (std::int32_t port = base; port < base + kPortCount; ++port) {
        taken.push_back(std::make_unique<tests::sim::OccupiedPort>(port));
        ASSERT_TRUE(taken.back()->isHeld());
    }
    EXPECT_FALSE(startServer());
    EXPECT_EQ(testsupport::linesWith(log.messages(), "Trying to bind").size(), static_cast<std::size_t>(kPortCount));
    EXPECT_EQ(log.messages().back(), line("HttpServer failed to start - no available ports in range " +
                                          std::to_string(base) + "-" + std::to_string(base + 10)));
    EXPECT_EQ(server->getPort(), base + 10);
    EXPECT_FALSE(server->isRunning());

    // Stopping and then destroying a server that never started must write no log line.
    log.clear();
    server->stop();
    server.reset();
    EXPECT_THAT(log.messages(), IsEmpty());
}

// A second start on a listening server returns true, logs a single line, keeps its port and still
// serves taps.
TEST_F(HttpServerTest, SecondStartOnAListeningServerChangesNothing) {
    ASSERT_TRUE(startServer());
    log.clear();
    EXPECT_TRUE(server->start());
    EXPECT_THAT(log.messages(), ElementsAre(line("HttpServer already running")));
    EXPECT_EQ(server->getPort(), base);
    EXPECT_TRUE(postTap());
}

// stop logs its three lines in this order. The restart binds base again because stop released it.
TEST_F(HttpServerTest, StopEndsListeningAndAStartAfterItBindsTheSamePortAgain) {
    ASSERT_TRUE(startServer());
    ASSERT_TRUE(postTap());
    log.clear();
    server->stop();
    EXPECT_THAT(log.messages(), ElementsAre(line("Stopping HttpServer..."), line("HttpServer thread exiting"),
                                            line("HttpServer stopped")));
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(client().Get(protocol::kHealthPath));

    ASSERT_TRUE(server->start());
    EXPECT_EQ(server->getPort(), base);
    EXPECT_TRUE(client().Get(protocol::kHealthPath));
}

TEST_F(HttpServerTest, StopRightAfterStartNeverHangs) {
    // Twenty rounds of start followed at once by stop. Each startServer builds a new server and
    // destroys the one from the round before.
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(startServer());
        server->stop();
        EXPECT_FALSE(server->isRunning());
    }
}

TEST_F(HttpServerTest, NoOtherSocketCanBindBesideTheListeningServer) {
    // Before start, the helper can bind the base port, which shows the port free. Once the server
    // listens there, the same bind must fail.
    ASSERT_TRUE(tests::sim::canBindSharing(base));
    ASSERT_TRUE(startServer());
    EXPECT_FALSE(tests::sim::canBindSharing(server->getPort()));
}

}  // namespace
}  // namespace ravelt::driver
