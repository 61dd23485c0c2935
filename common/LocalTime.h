#pragma once

#include <cstdint>

namespace ravelt::common {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    TimeOfDay time;
};

// Local time of day for whole Unix seconds, in the process's time zone.
TimeOfDay localTimeOfDay(std::int64_t unixSeconds);

// Local calendar date and time of day for whole Unix seconds, in the process's time zone.
LocalDateTime localDateTime(std::int64_t unixSeconds);

}  // namespace ravelt::common
