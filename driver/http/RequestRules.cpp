/*
 * Pure string checks on a request's Host, Content-Type and method, with header names and media
 * types compared in any ASCII letter case.
 */
#include "driver/http/RequestRules.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace ravelt::driver {
namespace {

// Strips only spaces and tabs at either end; an all-blank input becomes empty.
std::string_view trimmed(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool equalsIgnoringCase(std::string_view left, std::string_view right) {
    // The four-iterator std::equal returns false when the lengths differ, so a prefix never
    // matches.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool isLoopbackHost(std::string_view host, std::int32_t port) {
    // The last colon splits off the port: "localhost" with no port fails, and "[::1]:8080" keeps
    // the name "[::1]", which fails too.
    const std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos || host.substr(colon + 1) != std::to_string(port)) {
        return false;
    }
    const std::string_view name = host.substr(0, colon);
    return name == "127.0.0.1" || name == "localhost";
}

bool isJsonMediaType(std::string_view contentType) {
    // Without a ';', find() gives npos and substr keeps the whole text; "Application/JSON ;
    // charset=utf-8" trims to "Application/JSON" and matches.
    const std::string_view mediaType = trimmed(contentType.substr(0, contentType.find(';')));
    return equalsIgnoringCase(mediaType, "application/json");
}

bool isBodyMethod(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
}

}  // namespace ravelt::driver
