#pragma once

#include <filesystem>
#include <string>

namespace ravelt::common {

// A path's narrow text for log lines, in the process's active code page.
// Never throws: characters the code page cannot represent become '?'.
std::string pathText(const std::filesystem::path& path);

}  // namespace ravelt::common
