#pragma once
// The folder of the running test program, found without the code under test.

#include <windows.h>

#include <filesystem>
#include <string>

namespace ravelt::tests {

inline std::wstring testProgramFolder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::filesystem::path(path).parent_path().wstring();
}

}  // namespace ravelt::tests
