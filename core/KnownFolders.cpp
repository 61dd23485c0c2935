/*
 * Finds the configuration folder through a replaceable folder source. The system source asks the
 * Windows shell for roaming application data and the filesystem for the current directory;
 * resolveConfigDirectory tries these in that order and appends the folder name. One function-local
 * static instance serves every caller.
 */
#include "core/KnownFolders.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#endif

#include <system_error>

namespace ravelt::core {
namespace {

namespace fs = std::filesystem;

class SystemKnownFolders final : public IKnownFolders {
public:
    std::optional<fs::path> getRoamingAppData() override {
#ifdef _WIN32
        // SHGetFolderPathW expects a buffer of at least MAX_PATH characters.
        wchar_t buffer[MAX_PATH] = {};
        // S_FALSE (folder id valid, folder missing) still gives a usable path.
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
            return fs::path(buffer);
        }
#endif
        return std::nullopt;
    }

    std::optional<fs::path> getCurrentDirectory() override {
        std::error_code error;
        fs::path current = fs::current_path(error);
        if (error) {
            return std::nullopt;
        }
        return current;
    }
};

}  // namespace

IKnownFolders& systemKnownFolders() {
    static SystemKnownFolders folders;
    return folders;
}

fs::path resolveConfigDirectory(IKnownFolders& folders) {
    if (const std::optional<fs::path> appData = folders.getRoamingAppData()) {
        return *appData / "Ravelt";
    }
    if (const std::optional<fs::path> current = folders.getCurrentDirectory()) {
        return *current / ".ravelt";
    }
    return fs::path(".ravelt");
}

}  // namespace ravelt::core
