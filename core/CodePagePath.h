#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ravelt::core {

// A path from narrow text in the process's active code page; no value when the
// text is not valid in that code page.
std::optional<std::filesystem::path> pathFromCodePageText(const std::string& text);

}  // namespace ravelt::core
