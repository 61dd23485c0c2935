/*
 * Implements the module-path seam over GetModuleFileNameW for the running executable and
 * PathCchRemoveFileSpec, with one function-static instance returned to every caller.
 */
#include "steamvr/win/WindowsModulePath.h"

#include <windows.h>

#include <pathcch.h>

namespace ravelt::steamvr {
namespace {

class WindowsModulePath final : public IModulePathSeam {
public:
    std::uint32_t getModuleFileName(wchar_t* buffer, std::uint32_t size) override {
        return GetModuleFileNameW(nullptr, buffer, size);
    }
    std::int32_t removeFileSpec(wchar_t* buffer, std::size_t size) override {
        return PathCchRemoveFileSpec(buffer, size);
    }
};

}  // namespace

IModulePathSeam& windowsModulePath() {
    static WindowsModulePath seam;
    return seam;
}

}  // namespace ravelt::steamvr
