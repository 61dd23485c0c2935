/*
 * Converts whole Unix seconds into local calendar fields through the platform's reentrant
 * localtime call.
 */
#include "common/LocalTime.h"

#include <ctime>

namespace ravelt::common {

LocalDateTime localDateTime(std::int64_t unixSeconds) {
    std::tm parts{};
#ifdef _WIN32
    const __time64_t seconds = unixSeconds;
    _localtime64_s(&parts, &seconds);
#else
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    localtime_r(&seconds, &parts);
#endif
    // tm_year counts from 1900 and tm_mon from 0, hence the two shifts.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, {parts.tm_hour, parts.tm_min, parts.tm_sec}};
}

TimeOfDay localTimeOfDay(std::int64_t unixSeconds) { return localDateTime(unixSeconds).time; }

}  // namespace ravelt::common
