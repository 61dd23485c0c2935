/*
 * Plays the desktop program's side of the driver's HTTP interface. sendTap posts the button body
 * with the httplib client. sendTapOnPlainSocket builds the same HTTP/1.1 request by hand and hands
 * it to sendRawRequest. findDriverPort probes the driver's port range with GET on the port path.
 * Each call uses a fresh client from clientFor, so no connection is shared between calls.
 */
#include "tests/fakes/steamvr_server/TapClient.h"

#include "common/DriverProtocol.h"
#include "tests/fakes/steamvr_server/LoopbackPorts.h"

#include <httplib.h>

namespace ravelt::tests::sim {
namespace {

// The desktop program gives up after 2 s; a test on a busy machine waits far
// longer, so that only a server that never answers fails it.
httplib::Client clientFor(std::int32_t port) {
    httplib::Client client(driver::protocol::kLoopbackHost, port);
    // Both timeouts are in whole seconds here; findDriverPort replaces the connection timeout with
    // a much shorter one.
    client.set_connection_timeout(10);
    client.set_read_timeout(10);
    return client;
}

}  // namespace

bool sendTap(std::int32_t port, std::string* failure) {
    const httplib::Result result = clientFor(port).Post(
        driver::protocol::kButtonPath, std::string(driver::protocol::kButtonRequest), driver::protocol::kJsonContentType);
    // A tap counts only when both the status and the body match exactly; a 200 with any other body
    // is still a failure.
    if (result && result->status == 200 && result->body == driver::protocol::kButtonReply) {
        return true;
    }
    if (failure != nullptr) {
        *failure = result ? std::to_string(result->status) + " " + result->body : httplib::to_string(result.error());
    }
    return false;
}

bool sendTapOnPlainSocket(std::int32_t port) {
    using namespace driver::protocol;
    // Content-Length comes from the body's own size, so the server reads exactly that body and no
    // more.
    const std::string request = std::string("POST ") + kButtonPath + " HTTP/1.1\r\nHost: " + kLoopbackHost + ":" +
                                std::to_string(port) + "\r\nContent-Type: " + kJsonContentType +
                                "\r\nContent-Length: " + std::to_string(kButtonRequest.size()) + "\r\n\r\n" +
                                std::string(kButtonRequest);
    const std::string answer = sendRawRequest(port, {request});
    // Only an answer that starts with the 200 status line and ends with the reply body passes; the
    // size check keeps compare from starting before the answer's first byte.
    return answer.rfind("HTTP/1.1 200", 0) == 0 && answer.size() >= kButtonReply.size() &&
           answer.compare(answer.size() - kButtonReply.size(), kButtonReply.size(), kButtonReply) == 0;
}

std::optional<std::int32_t> findDriverPort() {
    using driver::protocol::kFirstPort;
    // The bound is inclusive, so kPortSpan + 1 ports are tried, lowest first, and the first match
    // wins.
    for (std::int32_t port = kFirstPort; port <= kFirstPort + driver::protocol::kPortSpan; ++port) {
        httplib::Client client = clientFor(port);
        // 200 000 microseconds, so a closed port costs at most a fifth of a second instead of the
        // ten seconds set in clientFor.
        client.set_connection_timeout(0, 200'000);
        const httplib::Result result = client.Get(driver::protocol::kPortPath);
        // A port counts only when its body echoes its own number, which passes over other programs
        // answering on that port.
        if (result && result->status == 200 && result->body == std::to_string(port)) {
            return port;
        }
    }
    return std::nullopt;
}

}  // namespace ravelt::tests::sim
