#pragma once
// Where the configuration folder lives: the shell's roaming application-data
// folder, or the current directory when the shell cannot say.

#include <filesystem>
#include <optional>

namespace ravelt::core {

class IKnownFolders {
public:
    virtual ~IKnownFolders() = default;
    // Windows: SHGetFolderPathW(CSIDL_APPDATA, SHGFP_TYPE_CURRENT); no value when it fails.
    virtual std::optional<std::filesystem::path> getRoamingAppData() = 0;
    // No value when the current directory cannot be read.
    virtual std::optional<std::filesystem::path> getCurrentDirectory() = 0;
};

// The real folders. Outside Windows there is no shell folder, so the fallback applies.
IKnownFolders& systemKnownFolders();

// <roaming app data>\Ravelt, else <current directory>\.ravelt, else .ravelt relative
// to wherever the process runs. Creates nothing: the first save does.
std::filesystem::path resolveConfigDirectory(IKnownFolders& folders);

}  // namespace ravelt::core
