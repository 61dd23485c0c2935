#pragma once

#include <filesystem>

namespace ravelt::bindings {

// Whose a file in SteamVR's config folder is, judged by the patch markers.
// A file that cannot be opened or parsed is not ours.
enum class Ownership { Missing, Current, Legacy, NotOurs };

Ownership ownershipOf(const std::filesystem::path& path);

inline bool isOurs(Ownership ownership) { return ownership == Ownership::Current || ownership == Ownership::Legacy; }

}  // namespace ravelt::bindings
