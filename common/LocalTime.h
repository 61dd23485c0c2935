#pragma once

#include <cstdint>

namespace ravelt::common {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Local time of day for whole Unix seconds, in the process's time zone.
TimeOfDay localTimeOfDay(std::int64_t unixSeconds);

}  // namespace ravelt::common
