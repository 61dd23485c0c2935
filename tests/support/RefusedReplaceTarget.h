#pragma once
// A file-replace target that the system refuses: a read-only file on Windows
// (Wine's ReplaceFileW moves even a folder aside), a non-empty folder elsewhere
// (rename never puts a file over a folder). keptFile() holds "old" and must survive.

#include "tests/support/FileBytes.h"
#include "tests/support/ScratchDirectory.h"

#include <filesystem>

namespace ravelt::tests {

class RefusedReplaceTarget {
public:
    explicit RefusedReplaceTarget(std::filesystem::path targetPath) : target(std::move(targetPath)) {
#ifdef _WIN32
        kept = target;
        writeFile(kept, "old");
        std::filesystem::permissions(kept, writeBits(), std::filesystem::perm_options::remove);
#else
        std::filesystem::create_directory(target);
        kept = target / "inside";
        writeFile(kept, "old");
#endif
    }
    // Lets the scratch folder be removed again.
    ~RefusedReplaceTarget() {
        std::error_code ignored;
        std::filesystem::permissions(kept, writeBits(), std::filesystem::perm_options::add, ignored);
    }
    RefusedReplaceTarget(const RefusedReplaceTarget&) = delete;
    RefusedReplaceTarget& operator=(const RefusedReplaceTarget&) = delete;

    const std::filesystem::path& keptFile() const { return kept; }

private:
    static std::filesystem::perms writeBits() {
        using std::filesystem::perms;
        return perms::owner_write | perms::group_write | perms::others_write;
    }

    std::filesystem::path target;
    std::filesystem::path kept;
};

}  // namespace ravelt::tests
