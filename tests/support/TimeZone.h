#pragma once
// Puts the process in a fixed time zone for the test's lifetime (POSIX TZ text, e.g. "UTC0").

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace ravelt::tests {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous = old;
        set(zone);
    }
    ~ScopedTimeZone() { set(previous ? previous->c_str() : nullptr); }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    static void set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone ? zone : "");
        _tzset();
#else
        if (zone) setenv("TZ", zone, 1); else unsetenv("TZ");
        tzset();
#endif
    }
    std::optional<std::string> previous;
};

}  // namespace ravelt::tests
