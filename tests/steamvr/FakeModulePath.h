#pragma once
// An executable path of the test's choosing, with the two Windows calls' results scripted.

#include "steamvr/ManifestPath.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace ravelt::tests {

class FakeModulePath final : public steamvr::IModulePathSeam {
public:
    explicit FakeModulePath(std::wstring executableFolder) : folder(std::move(executableFolder)) {}

    // Characters GetModuleFileNameW reports; by default the length of the path written.
    std::int64_t reportedLength = -1;
    std::int32_t removeResult = 0;

    std::uint32_t getModuleFileName(wchar_t* buffer, std::uint32_t size) override {
        const std::wstring path = folder + L"\\ravelt_app.exe";
        const std::size_t written = std::min<std::size_t>(path.size(), size - 1);
        std::copy_n(path.begin(), written, buffer);
        buffer[written] = L'\0';
        return reportedLength >= 0 ? static_cast<std::uint32_t>(reportedLength) : static_cast<std::uint32_t>(written);
    }

    std::int32_t removeFileSpec(wchar_t* buffer, std::size_t) override {
        if (removeResult >= 0) {
            std::copy(folder.begin(), folder.end(), buffer);
            buffer[folder.size()] = L'\0';
        }
        return removeResult;
    }

private:
    std::wstring folder;
};

}  // namespace ravelt::tests
