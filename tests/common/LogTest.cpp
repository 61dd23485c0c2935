/*
 * Exercises the console logger. Each line carries a local-time stamp from an injectable clock, the
 * level name and the message. Lines below the logger's level are dropped, and logMessage and
 * logConcat route through one global logger. Output is caught from stderr for the life of one
 * test, and the zone is pinned per case so stamps are predictable. The last tests check that
 * concurrent writers produce whole lines, and that messages sent after the global logger is
 * destroyed at exit print nothing.
 */
#include "common/Log.h"

#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

namespace ravelt::common {
namespace {

using namespace std::chrono;
using tests::ScopedTimeZone;
using tests::StderrCapture;

// Turns a millisecond count into an exact clock reading, so the logger's stamp depends only on the
// case's number and zone.
system_clock::time_point at(std::int64_t millisSinceEpoch) {
    return system_clock::time_point(milliseconds(millisSinceEpoch));
}

struct LineCase {
    const char* name;
    std::int64_t millis;
    const char* zone;
    LogLevel level;
    const char* message;
    const char* expected;
};

class ConsoleLoggerLine : public testing::TestWithParam<LineCase> {};

TEST_P(ConsoleLoggerLine, WritesOneFormattedLine) {
    const LineCase& c = GetParam();
    ScopedTimeZone zone(c.zone);
    StderrCapture capture;
    ConsoleLogger logger([&] { return at(c.millis); });
    logger.log(c.level, c.message);
    EXPECT_EQ(capture.text(), c.expected);
}

constexpr std::int64_t kDay = 86'400'000;

// Stamps are local time, so 7 ms in EST5 prints 19:00:00.007 of the previous day. 3'723'045 ms is
// 1 h 2 min 3 s 45 ms, giving 01:02:03.045. A level value with no name prints as UNKNOWN.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleLoggerLine,
    testing::Values(
        LineCase{"Midnight", 7, "UTC0", LogLevel::Info, "hello", "[00:00:00.007] [INFO] hello\n"},
        LineCase{"EndOfDay", kDay - 1, "UTC0", LogLevel::Warn, "w", "[23:59:59.999] [WARN] w\n"},
        LineCase{"LocalZone", 7, "EST5", LogLevel::Info, "x", "[19:00:00.007] [INFO] x\n"},
        LineCase{"ErrorAndFatal", 3'723'045, "UTC0", LogLevel::Fatal, "f", "[01:02:03.045] [FATAL] f\n"},
        LineCase{"LevelSixUnknown", 0, "UTC0", static_cast<LogLevel>(6), "odd", "[00:00:00.000] [UNKNOWN] odd\n"},
        LineCase{"EmptyMessage", 0, "UTC0", LogLevel::Info, "", "[00:00:00.000] [INFO] \n"},
        LineCase{"LineBreaksKept", 0, "UTC0", LogLevel::Error, "a\nb", "[00:00:00.000] [ERROR] a\nb\n"}),
    tests::CaseName());

TEST(ConsoleLogger, DropsLevelsBelowInfo) {
    StderrCapture capture;
    ConsoleLogger logger;
    EXPECT_EQ(logger.getLevel(), LogLevel::Info);
    for (LogLevel level : {LogLevel::Trace, LogLevel::Debug, static_cast<LogLevel>(-1)}) {
        logger.log(level, "hidden");
    }
    EXPECT_EQ(capture.text(), "");
}

TEST(ConsoleLogger, SetLevelMovesTheFilter) {
    StderrCapture capture;
    ConsoleLogger logger([] { return at(0); });
    // Raising the filter to Error puts Warn below it, so only the second line is printed.
    logger.setLevel(LogLevel::Error);
    logger.log(LogLevel::Warn, "dropped");
    logger.log(LogLevel::Error, "kept");
    EXPECT_EQ(logger.getLevel(), LogLevel::Error);
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"[ERROR] kept"}));
}

TEST(LogMessage, ReachesTheGlobalConsoleLogger) {
    StderrCapture capture;
    logMessage(LogLevel::Info, "through the sink");
    logMessage(LogLevel::Debug, "never printed");
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"[INFO] through the sink"}));
}

struct ConcatCase {
    const char* name;
    std::string (*build)();
    const char* expected;
};

template <typename... Pieces>
std::string concat(const Pieces&... pieces) {
    StderrCapture capture;
    logConcat(LogLevel::Info, pieces...);
    auto messages = capture.messages();
    // Strips the "[INFO] " prefix from the single expected line. Any other line count gives a
    // sentinel that no expected text can equal.
    return messages.size() == 1 ? messages[0].substr(std::string("[INFO] ").size()) : "<not one line>";
}

class LogConcatFormatting : public testing::TestWithParam<ConcatCase> {};

TEST_P(LogConcatFormatting, StreamsPiecesWithDefaultFormatting) {
    EXPECT_EQ(GetParam().build(), GetParam().expected);
}

// Floats use default stream formatting with six significant digits, so 1234567 prints as
// 1.23457e+06 and 0.00001 as 1e-05. The 32-bit signed cast makes the value print as a negative
// decimal.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogConcatFormatting,
    testing::Values(
        ConcatCase{"ClampMessage",
                   [] {
                       return concat("Config ", "detection.sensitivity", "=", 1.5f,
                                     " out of range; clamping to ", 1.0f);
                   },
                   "Config detection.sensitivity=1.5 out of range; clamping to 1"},
        ConcatCase{"SmallFloat", [] { return concat(0.00001f); }, "1e-05"},
        ConcatCase{"LargeFloat", [] { return concat(1234567.0f); }, "1.23457e+06"},
        ConcatCase{"SevenTenths", [] { return concat(0.7f); }, "0.7"},
        ConcatCase{"HresultSigned", [] { return concat("hr=", static_cast<std::int32_t>(0x88890004u)); },
                   "hr=-2004287484"},
        ConcatCase{"Unsigned", [] { return concat(48000u, " Hz, ", std::size_t{2048}, " bins"); },
                   "48000 Hz, 2048 bins"},
        ConcatCase{"Int64", [] { return concat(std::int64_t{-5}, "ms"); }, "-5ms"},
        ConcatCase{"StdString", [] { return concat(std::string("a b"), "|"); }, "a b|"}),
    tests::CaseName());

TEST(LogConcat, DebugLinePrintsNothing) {
    StderrCapture capture;
    logConcat(LogLevel::Debug, "value ", 3);
    EXPECT_EQ(capture.text(), "");
}

TEST(ConsoleLogger, ConcurrentLinesNeverInterleave) {
    StderrCapture capture;
    constexpr int kLines = 300;
    const std::string a(200, 'a');
    const std::string b(200, 'b');
    // Two writers of 300 lines each, with 200-character messages, give many chances for parts of
    // different lines to mix.
    std::thread first([&] { for (int i = 0; i < kLines; ++i) logMessage(LogLevel::Info, a); });
    std::thread second([&] { for (int i = 0; i < kLines; ++i) logMessage(LogLevel::Warn, b); });
    first.join();
    second.join();
    const auto lines = capture.messages();
    ASSERT_EQ(lines.size(), 2u * kLines);
    for (const auto& line : lines) {
        EXPECT_TRUE(line == "[INFO] " + a || line == "[WARN] " + b) << line;
    }
}

// Constructed before the global logger (lower init priority runs first), so
// destroyed after it: what it logs at exit must be dropped.
struct LogsAfterRelease {
    // Stays false in the normal test run, so ordinary process exit logs nothing. Only the
    // death-test child arms it.
    bool armed = false;
    ~LogsAfterRelease() {
        if (!armed) return;
        logMessage(LogLevel::Error, "late message");
        std::fputs("teardown done\n", stderr);
    }
};
__attribute__((init_priority(101))) LogsAfterRelease logsAfterRelease;

TEST(LogMessageDeathTest, DropsMessagesAfterTheLoggerIsReleased) {
    // The threadsafe style runs the statement in a freshly started copy of the test binary, so the
    // child goes through its own static construction and destruction.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs static destructors. The expected stderr is only the teardown line, optionally
    // with a carriage return before the newline, which shows that the late Error message printed
    // nothing.
    EXPECT_EXIT(
        {
            logsAfterRelease.armed = true;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^teardown done\r?\n$");
}

}  // namespace
}  // namespace ravelt::common
