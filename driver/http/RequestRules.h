#pragma once
// Which requests the loopback server serves at all. A web page in a browser on
// the same machine can reach 127.0.0.1 too, so requests must show that they
// come from a local program addressing the server by a loopback name.

#include <cstdint>
#include <string_view>

namespace ravelt::driver {

// "127.0.0.1:<port>" or "localhost:<port>" for the bound port, exactly. A page
// that rebinds its own domain name to 127.0.0.1 sends that name instead.
bool isLoopbackHost(std::string_view host, std::int32_t port);

// The media type application/json in any letter case, with or without
// parameters such as charset.
bool isJsonMediaType(std::string_view contentType);

// The methods whose body the server reads before it routes a request.
bool isBodyMethod(std::string_view method);

// Header names and media types compare in any letter case.
bool equalsIgnoringCase(std::string_view left, std::string_view right);

}  // namespace ravelt::driver
