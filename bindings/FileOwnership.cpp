#include "bindings/FileOwnership.h"

#include "bindings/BindingDocuments.h"
#include "bindings/JsonFile.h"

namespace ravelt::bindings {

Ownership ownershipOf(const std::filesystem::path& path) {
    if (!pathExists(path)) {
        return Ownership::Missing;
    }
    try {
        const nlohmann::json document = readJsonFile(path);
        if (hasCurrentMarker(document)) {
            return Ownership::Current;
        }
        if (hasLegacyMarker(document)) {
            return Ownership::Legacy;
        }
    } catch (...) {
        // Unreadable or not JSON: not a file this patcher wrote.
    }
    return Ownership::NotOurs;
}

}  // namespace ravelt::bindings
