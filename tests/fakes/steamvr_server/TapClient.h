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

// The first port of the driver's range that answers GET /port.
std::optional<std::int32_t> findDriverPort();

}  // namespace ravelt::tests::sim
