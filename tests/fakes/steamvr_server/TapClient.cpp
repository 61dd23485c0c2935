#include "tests/fakes/steamvr_server/TapClient.h"

#include "common/DriverProtocol.h"

#include <httplib.h>

namespace ravelt::tests::sim {
namespace {

httplib::Client clientFor(std::int32_t port) {
    httplib::Client client(driver::protocol::kLoopbackHost, port);
    client.set_connection_timeout(2);
    client.set_read_timeout(2);
    return client;
}

}  // namespace

bool sendTap(std::int32_t port, std::string* failure) {
    const httplib::Result result = clientFor(port).Post(
        driver::protocol::kButtonPath, std::string(driver::protocol::kButtonRequest), driver::protocol::kJsonContentType);
    if (result && result->status == 200 && result->body == driver::protocol::kButtonReply) {
        return true;
    }
    if (failure != nullptr) {
        *failure = result ? std::to_string(result->status) + " " + result->body : httplib::to_string(result.error());
    }
    return false;
}

std::optional<std::int32_t> findDriverPort() {
    using driver::protocol::kFirstPort;
    for (std::int32_t port = kFirstPort; port <= kFirstPort + driver::protocol::kPortSpan; ++port) {
        httplib::Client client = clientFor(port);
        client.set_connection_timeout(0, 200'000);
        const httplib::Result result = client.Get(driver::protocol::kPortPath);
        if (result && result->status == 200 && result->body == std::to_string(port)) {
            return port;
        }
    }
    return std::nullopt;
}

}  // namespace ravelt::tests::sim
