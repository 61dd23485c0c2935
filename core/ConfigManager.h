#pragma once
// The one owner of the settings record: its folder, its file and its training-data path.

#include "core/AppConfig.h"
#include "core/KnownFolders.h"

#include <filesystem>
#include <memory>

namespace ravelt::core {

class IConfigManager {
public:
    virtual ~IConfigManager() = default;
    // Always true: what happened is told by the log. A missing file leaves the
    // record as it is; a damaged or unreadable one is set aside and the defaults apply.
    virtual bool loadFrom(const std::filesystem::path& path) = 0;
    // True when the file now holds the record; the record itself never changes here.
    virtual bool saveTo(const std::filesystem::path& path) = 0;
    virtual bool load() = 0;
    virtual bool save() = 0;
    virtual AppConfig& getConfig() = 0;
    virtual const AppConfig& getConfig() const = 0;
    virtual void resetToDefaults() = 0;
    virtual std::filesystem::path getConfigDirectory() const = 0;
    virtual std::filesystem::path getConfigFilePath() const = 0;
    virtual std::filesystem::path getTrainingDataPath() const = 0;
};

// Reads no file: the record holds the defaults until load() is called. Not thread-safe:
// the program uses it from the UI thread only.
std::unique_ptr<IConfigManager> createConfigManager(IKnownFolders& folders = systemKnownFolders());

}  // namespace ravelt::core
