/*
 * Keeps one process-wide ConsoleLogger and writes filtered, time-stamped lines to standard error.
 * logMessage reaches the logger through an atomic pointer that globalLogger sets when it is
 * constructed and clears when it is destroyed.
 */
#include "common/Log.h"

#include "common/LocalTime.h"

#include <atomic>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>

namespace ravelt::common {
namespace {

// Shared by every ConsoleLogger, so lines from different threads never interleave on standard
// error.
std::mutex logOutputMutex;

// The shared pointer owns the logger; the atomic raw pointer is what logMessage
// reads. The atomic is trivially destructible, so it stays readable (and null)
// after the owner is torn down at exit, when late destructors may still log.
std::atomic<ILogger*> activeLogger{nullptr};

struct GlobalLogger {
    std::shared_ptr<ILogger> owner = std::make_shared<ConsoleLogger>();
    // Until this constructor runs during static initialisation, the atomic is already null, so any
    // earlier log calls are dropped.
    GlobalLogger() { activeLogger.store(owner.get()); }
    // The destructor body runs before the owner member is released, so the pointer is cleared
    // before the logger goes away.
    ~GlobalLogger() { activeLogger.store(nullptr); }
};

GlobalLogger globalLogger;

}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Trace: return "TRACE";
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Info: return "INFO";
        case LogLevel::Warn: return "WARN";
        case LogLevel::Error: return "ERROR";
        case LogLevel::Fatal: return "FATAL";
    }
    return "UNKNOWN";
}

ConsoleLogger::ConsoleLogger(WallClock clock) : wallClock(std::move(clock)) {}

void ConsoleLogger::log(LogLevel level, std::string_view message) {
    // The level check comes before the lock, so dropped lines cause no contention.
    if (static_cast<int>(level) < static_cast<int>(minLevel.load())) {
        return;
    }
    std::lock_guard lock(logOutputMutex);
    const auto sinceEpoch = wallClock().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    // For example, 5.042 s since the epoch gives seconds 5 and millis 42, which prints as .042.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
    const TimeOfDay time = localTimeOfDay(seconds);
    std::cerr << "[" << std::setfill('0') << std::setw(2) << time.hour << ":" << std::setfill('0')
              << std::setw(2) << time.minute << ":" << std::setfill('0') << std::setw(2) << time.second
              << "." << std::setfill('0') << std::setw(3) << millis << "] [" << logLevelName(level) << "] "
              << message << std::endl;
}

void ConsoleLogger::setLevel(LogLevel level) { minLevel = level; }

LogLevel ConsoleLogger::getLevel() const { return minLevel; }

ILogger* processLogger() { return activeLogger.load(); }

void logMessage(LogLevel level, std::string_view message) {
    if (ILogger* logger = activeLogger.load()) {
        logger->log(level, message);
    }
}

}  // namespace ravelt::common
