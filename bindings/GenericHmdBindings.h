#pragma once
// Reading SteamVR's generic-headset bindings for an edit that writes them back.

#include "bindings/BindingsLog.h"
#include "bindings/OperationLock.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>

namespace ravelt::bindings {

// Writing a document back recurses once per level of nesting, on the stack of
// SteamVR's server thread; no bindings file comes anywhere near this deep.
inline constexpr std::size_t kMaxNestingDepth = 256;

// The parsed document, or nothing after one "failed to parse" line with the
// side's prefix: for a file that cannot be read or parsed, and for one nested
// deeper than kMaxNestingDepth.
std::optional<nlohmann::json> readBindingsForEdit(const std::filesystem::path& target, PatcherSide side,
                                                  const BindingsLogCallback& log);

}  // namespace ravelt::bindings
