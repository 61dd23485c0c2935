#pragma once
// The one log facility of ravelt_app: time-stamped lines on standard error.

#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace ravelt::common {

enum class LogLevel : int { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Fatal = 5 };

// "TRACE" ... "FATAL"; any other value is "UNKNOWN".
const char* logLevelName(LogLevel level);

class ILogger {
public:
    virtual ~ILogger() = default;
    virtual void log(LogLevel level, std::string_view message) = 0;
    virtual void setLevel(LogLevel level) = 0;
    virtual LogLevel getLevel() const = 0;
};

class ConsoleLogger final : public ILogger {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // The wall clock is a seam for tests; the program always reads system_clock.
    explicit ConsoleLogger(WallClock wallClock = &std::chrono::system_clock::now);

    void log(LogLevel level, std::string_view message) override;
    void setLevel(LogLevel level) override;
    LogLevel getLevel() const override;

private:
    // Read by every thread that logs.
    std::atomic<LogLevel> minLevel{LogLevel::Info};
    WallClock wallClock;
};

// The process-wide logger; null once it has been released during exit-time
// teardown. Tests lower its level to see Debug lines.
ILogger* processLogger();

// Hands the message to the process-wide logger; does nothing once it has been
// released during exit-time teardown.
void logMessage(LogLevel level, std::string_view message);

template <typename... Pieces>
void logConcat(LogLevel level, const Pieces&... pieces) {
    // A line the logger drops is not built: the capture thread's Debug lines would allocate per buffer.
    const ILogger* logger = processLogger();
    if (logger == nullptr || level < logger->getLevel()) return;
    std::ostringstream stream;
    (stream << ... << pieces);
    logMessage(level, stream.str());
}

}  // namespace ravelt::common
