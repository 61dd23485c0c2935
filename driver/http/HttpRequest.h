#pragma once
// A request as the server's rules and routes see it, and the answer they give,
// free of the HTTP library's own types.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravelt::driver {

struct HttpRequest {
    std::string method;
    // The target without its query.
    std::string path;
    // In the order received; names compare in any letter case.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    bool has(std::string_view name) const { return count(name) > 0; }
    std::size_t count(std::string_view name) const;
    // The first value of the header; empty when there is none.
    std::string value(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    std::string body;
    // No Content-Type header when empty.
    std::string contentType;
};

}  // namespace ravelt::driver
