#pragma once
// A fresh, empty folder under the system's temporary folder, removed with everything in it at the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

// Whole-file helpers for tests, in binary mode so that line ends stay as written.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "could not write " << path.string();
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ravelt::tests
