#pragma once
// Where the program's own files are: the folder of its executable, read with
// GetModuleFileNameW and PathCchRemoveFileSpec behind a seam.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ravelt::steamvr {

class IModulePathSeam {
public:
    virtual ~IModulePathSeam() = default;
    // GetModuleFileNameW for the running executable: characters written, 0 on failure,
    // `size` when the path was cut.
    virtual std::uint32_t getModuleFileName(wchar_t* buffer, std::uint32_t size) = 0;
    // PathCchRemoveFileSpec: an HRESULT, negative on failure.
    virtual std::int32_t removeFileSpec(wchar_t* buffer, std::size_t size) = 0;
};

struct ExecutableFolder {
    std::wstring folder;
    // Empty on success.
    std::string failure;
};

ExecutableFolder executableFolder(IModulePathSeam& seam);

// The folder's "\app.vrmanifest"; empty, with the failure logged, when the folder cannot be read.
std::wstring resolveManifestPath(IModulePathSeam& seam);

}  // namespace ravelt::steamvr
