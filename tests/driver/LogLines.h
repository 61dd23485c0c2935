#pragma once

#include <string>
#include <vector>

namespace ravelt::driver::testsupport {

// The lines that contain the text, in their order.
inline std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
}

}  // namespace ravelt::driver::testsupport
