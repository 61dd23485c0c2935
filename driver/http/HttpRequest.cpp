/*
 * Looks up headers by name in any letter case, scanning the whole vector on each call, so repeated
 * headers are all counted and the first one gives the value.
 */
#include "driver/http/HttpRequest.h"

#include "driver/http/RequestRules.h"

#include <algorithm>

namespace ravelt::driver {

std::size_t HttpRequest::count(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(headers.begin(), headers.end(), [name](const auto& header) {
        return equalsIgnoringCase(header.first, name);
    }));
}

std::string HttpRequest::value(std::string_view name) const {
    const auto found = std::find_if(headers.begin(), headers.end(),
                                    [name](const auto& header) { return equalsIgnoringCase(header.first, name); });
    // A missing header and a present empty one both give an empty string; count() tells them
    // apart.
    return found == headers.end() ? std::string() : found->second;
}

}  // namespace ravelt::driver
