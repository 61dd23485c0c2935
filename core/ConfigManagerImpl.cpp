/*
 * Holds one settings record and the folder fixed at construction, and moves the record to and from
 * config.json in that folder. Loading reads the whole file, parses it without exceptions and
 * merges the object over the current record. An unreadable or damaged file goes to the backup
 * step, and the record is reset. Saving serialises the record and hands the text to the atomic
 * writer, leaving the record untouched.
 */
#include "core/ConfigManager.h"

#include "common/Log.h"
#include "common/PathText.h"
#include "core/AtomicTextFile.h"
#include "core/CodePagePath.h"
#include "core/ConfigJson.h"
#include "core/CorruptConfigBackup.h"

#include <fstream>
#include <system_error>

namespace ravelt::core {
namespace {

namespace fs = std::filesystem;
using common::LogLevel;
using common::logConcat;
using common::pathText;

bool isMissing(const fs::path& path) {
    std::error_code error;
    // Only a definite not_found counts as missing. Other status errors report file_type::none, so
    // such a file is set aside rather than ignored.
    return fs::status(path, error).type() == fs::file_type::not_found;
}

// The whole file, or no value when it cannot be opened or read to its end.
std::optional<std::string> readWholeFile(const fs::path& path) {
    std::ifstream in(path);
    if (!in.is_open()) {
        return std::nullopt;
    }
    std::string text;
    char chunk[4096];
    do {
        // Reads 4096-byte chunks until a read falls short. A 5000-byte file takes 4096 then 904,
        // and gcount keeps the short tail. Reaching the end sets eofbit and failbit but not
        // badbit, so only a real read error gives no value.
        in.read(chunk, sizeof chunk);
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    } while (in);
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

class ConfigManagerImpl final : public IConfigManager {
public:
    // config is declared first, so it is built before configDirectory; the constructor body then
    // resets it and logs.
    explicit ConfigManagerImpl(IKnownFolders& folders) : configDirectory(resolveConfigDirectory(folders)) {
        resetToDefaults();
    }

    bool loadFrom(const fs::path& path) override {
        const std::optional<std::string> text = readWholeFile(path);
        if (!text && isMissing(path)) {
            logConcat(LogLevel::Info, "No config file at ", pathText(path), "; using defaults");
            return true;
        }
        if (!text) {
            // Locked or not readable: set it aside so that the next save cannot overwrite the user's settings.
            logConcat(LogLevel::Warn, "Config file cannot be read; backing up and using defaults: ", pathText(path));
            return setAside(path);
        }
        // The third argument turns off exceptions, so a syntax error gives a discarded value; the
        // fourth keeps comments invalid.
        const nlohmann::json root = nlohmann::json::parse(*text, nullptr, false, false);
        if (root.is_discarded() || !root.is_object()) {
            logConcat(LogLevel::Warn, "Config file corrupted; backing up and using defaults: ", pathText(path));
            return setAside(path);
        }
        // Keys present in the file overwrite the record; nothing resets it first, so fields the
        // file lacks keep what the record held.
        readConfig(root, config);
        logConcat(LogLevel::Info, "Loaded config from: ", pathText(path));
        return true;
    }

    bool saveTo(const fs::path& path) override {
        const std::optional<std::string> text = toConfigText(config);
        if (!text) {
            logConcat(LogLevel::Error, "Config holds text that is not valid UTF-8; not saved to: ", pathText(path));
            return false;
        }
        if (!writeTextAtomically(path, *text)) {
            return false;
        }
        logConcat(LogLevel::Info, "Saved config to: ", pathText(path));
        return true;
    }

    bool load() override { return loadFrom(getConfigFilePath()); }
    bool save() override { return saveTo(getConfigFilePath()); }

    AppConfig& getConfig() override { return config; }
    const AppConfig& getConfig() const override { return config; }

    void resetToDefaults() override {
        config = AppConfig{};
        logConcat(LogLevel::Debug, "Configuration reset to defaults");
    }

    fs::path getConfigDirectory() const override { return configDirectory; }
    fs::path getConfigFilePath() const override { return configDirectory / "config.json"; }

    fs::path getTrainingDataPath() const override {
        if (const std::optional<fs::path> dataFile = pathFromCodePageText(config.training.dataFile)) {
            return configDirectory / *dataFile;
        }
        const std::string fallback = TrainingConfig{}.dataFile;
        logConcat(LogLevel::Warn, "Config training.dataFile is not a valid file name; using ", fallback);
        return configDirectory / fallback;
    }

private:
    bool setAside(const fs::path& path) {
        backupCorruptConfig(path);
        resetToDefaults();
        return true;
    }

    AppConfig config;
    fs::path configDirectory;
};

}  // namespace

std::unique_ptr<IConfigManager> createConfigManager(IKnownFolders& folders) {
    return std::make_unique<ConfigManagerImpl>(folders);
}

}  // namespace ravelt::core
