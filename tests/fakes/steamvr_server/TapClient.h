#pragma once
// The desktop program's side of the driver's HTTP interface, as the tests and
// the demo play it: exactly the request our client sends.

#include <cstdint>
#include <optional>
#include <string>

namespace ravelt::tests::sim {

// POST /button with the tap body over a fresh connection; true on 200 with
// the ok reply, otherwise false with what went wrong in `failure` if given.
bool sendTap(std::int32_t port, std::string* failure = nullptr);

// The same request written on a plain socket, for a process that holds more
// sockets than the client library can wait on (it selects on low descriptors
// only); true on 200 with the ok reply, once the server has closed.
bool sendTapOnPlainSocket(std::int32_t port);

// The first port of the driver's range that answers GET /port.
std::optional<std::int32_t> findDriverPort();

}  // namespace ravelt::tests::sim
