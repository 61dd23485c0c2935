#pragma once
// A fresh, empty folder under the system's temporary folder, removed with everything in it at the end.

#include <filesystem>
#include <random>
#include <string>

namespace ravelt::tests {

class ScratchDirectory {
public:
    ScratchDirectory() {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        do {
            root = base / ("ravelt-test-" + std::to_string(random()) + std::to_string(random()));
        } while (!std::filesystem::create_directory(root));
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return root / name; }

private:
    std::filesystem::path root;
};
}  // namespace ravelt::tests
