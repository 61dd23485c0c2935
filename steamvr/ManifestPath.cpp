/*
 * Finds the folder of the running executable through the seam and builds the manifest path inside
 * it. executableFolder reads the module path into a wide buffer, strips the file name in place,
 * and returns either the folder or a failure text. resolveManifestPath logs that text and returns
 * an empty path instead, which callers take as failure.
 */
#include "steamvr/ManifestPath.h"

#include "common/Log.h"

#include <vector>

namespace ravelt::steamvr {
namespace {

// Long-path aware: the largest path the wide file APIs accept.
constexpr std::uint32_t kPathCapacity = 32768;

}  // namespace

ExecutableFolder executableFolder(IModulePathSeam& seam) {
    std::vector<wchar_t> buffer(kPathCapacity, L'\0');
    const std::uint32_t length = seam.getModuleFileName(buffer.data(), kPathCapacity);
    // A length equal to the capacity means the path was cut, so it is rejected like a zero length
    // rather than used as a partial folder.
    if (length == 0 || length >= kPathCapacity) {
        return {{}, "GetModuleFileNameW failed or truncated"};
    }
    // S_FALSE (nothing removed) is a success too.
    if (seam.removeFileSpec(buffer.data(), kPathCapacity) < 0) {
        return {{}, "PathCchRemoveFileSpec failed"};
    }
    // Forces a terminator in the last slot, so the wstring built next always stops inside the
    // buffer.
    buffer.back() = L'\0';
    return {std::wstring(buffer.data()), {}};
}

std::wstring resolveManifestPath(IModulePathSeam& seam) {
    const ExecutableFolder found = executableFolder(seam);
    if (!found.failure.empty()) {
        common::logMessage(common::LogLevel::Error, found.failure);
        return {};
    }
    return found.folder + L"\\app.vrmanifest";
}

}  // namespace ravelt::steamvr
