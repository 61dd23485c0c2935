/*
 * Renames a damaged config file in its own folder to a name carrying the local time of the move,
 * then lists that folder and deletes the older backups. Names are compared on the native path
 * string and sorted descending; because the stamp has fixed-width fields, the newest backups come
 * first. Every filesystem call reports through an error_code, and failures are logged rather than
 * passed back.
 */
#include "core/CorruptConfigBackup.h"

#include "common/LocalTime.h"
#include "common/Log.h"
#include "common/PathText.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace ravelt::core {
namespace {

namespace fs = std::filesystem;
using common::LogLevel;
using common::logConcat;
using common::pathText;

constexpr std::size_t kBackupsKept = 5;

// Compared on the native string, so that names the code page cannot represent are judged alike.
const fs::path::string_type& backupPrefix() {
    static const fs::path::string_type prefix = fs::path("config.json.corrupted.").native();
    return prefix;
}

bool isBackupName(const fs::path& fileName) {
    const fs::path::string_type& name = fileName.native();
    // A plain prefix test: a name that is exactly the prefix, with no stamp, also counts as a
    // backup.
    return name.size() >= backupPrefix().size() && name.compare(0, backupPrefix().size(), backupPrefix()) == 0;
}

std::string timeStamp(std::chrono::system_clock::time_point now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const common::LocalDateTime local = common::localDateTime(seconds);
    std::ostringstream stamp;
    // setw applies only to the next insertion, so it is repeated for each field; the zero fill
    // keeps every field at full width so the names sort in time order.
    stamp << std::setfill('0') << std::setw(4) << local.year << std::setw(2) << local.month << std::setw(2)
          << local.day << '-' << std::setw(2) << local.time.hour << std::setw(2) << local.time.minute
          << std::setw(2) << local.time.second;
    return stamp.str();
}

// A listing error after the folder was opened ends the collection; what was
// collected is still pruned, which never removes one of the five newest.
std::vector<fs::path> collectBackups(const fs::path& folder) {
    std::vector<fs::path> backups;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (const fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
        if (isBackupName(entries->path().filename())) {
            backups.push_back(entries->path());
        }
    }
    return backups;
}

void pruneBackups(const fs::path& folder) {
    // A bare file name has an empty parent_path, which would not open as a directory, so the
    // current directory, where such a name resolves, is listed instead.
    std::vector<fs::path> backups = collectBackups(folder.empty() ? fs::path(".") : folder);
    std::sort(backups.begin(), backups.end(), std::greater<>());
    // After the descending sort the first five are kept and every later entry is removed; with
    // five or fewer, nothing happens.
    for (std::size_t i = kBackupsKept; i < backups.size(); ++i) {
        std::error_code error;
        fs::remove(backups[i], error);
        if (error) {
            logConcat(LogLevel::Warn, "Could not prune old backup ", pathText(backups[i]), ": ", error.message());
        }
    }
}

}  // namespace

void backupCorruptConfig(const fs::path& damaged, const WallClock& wallClock) {
    std::error_code error;
    // A missing file, or one whose status cannot be read, leaves nothing to back up and is not
    // logged.
    if (!fs::exists(fs::status(damaged, error))) {
        return;
    }
    const fs::path folder = damaged.parent_path();
    const fs::path backup = folder / ("config.json.corrupted." + timeStamp(wallClock()));
    fs::rename(damaged, backup, error);
    if (error) {
        logConcat(LogLevel::Error, "Could not rename corrupt config to ", pathText(backup), ": ", error.message());
        return;
    }
    logConcat(LogLevel::Warn, "Backed up corrupt config to: ", pathText(backup));
    // Pruning runs only after a successful rename, so the new backup is among the names counted.
    pruneBackups(folder);
}

}  // namespace ravelt::core
