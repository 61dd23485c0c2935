/*
 * Checks that localDateTime splits a count of Unix seconds into calendar date and wall-clock
 * fields in whatever time zone is current. Each case sets its zone through a scoped override that
 * lasts for one test.
 */
#include "common/LocalTime.h"

#include "tests/support/CaseName.h"
#include "tests/support/TimeZone.h"

#include <gtest/gtest.h>

namespace ravelt::common {
namespace {

struct DateCase {
    const char* name;
    std::int64_t unixSeconds;
    const char* zone;
    int year, month, day, hour, minute, second;
};

class LocalDateTimeOf : public testing::TestWithParam<DateCase> {};

TEST_P(LocalDateTimeOf, GivesTheCalendarFieldsInTheZone) {
    const DateCase& c = GetParam();
    tests::ScopedTimeZone zone(c.zone);
    const LocalDateTime local = localDateTime(c.unixSeconds);
    EXPECT_EQ(local.year, c.year);
    EXPECT_EQ(local.month, c.month);
    EXPECT_EQ(local.day, c.day);
    EXPECT_EQ(local.time.hour, c.hour);
    EXPECT_EQ(local.time.minute, c.minute);
    EXPECT_EQ(local.time.second, c.second);
}

// EST5 is five hours behind UTC, so second 0 lands at 19:00 on 31 December 1969. 1709251199 is the
// last second of 29 February 2024.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalDateTimeOf,
    testing::Values(DateCase{"Epoch", 0, "UTC0", 1970, 1, 1, 0, 0, 0},
                    DateCase{"EpochWestOfUtcIsTheDayBefore", 0, "EST5", 1969, 12, 31, 19, 0, 0},
                    DateCase{"SpringAfternoon", 1741183629, "UTC0", 2025, 3, 5, 14, 7, 9},
                    DateCase{"LeapDayEnd", 1709251199, "UTC0", 2024, 2, 29, 23, 59, 59}),
    tests::CaseName());

}  // namespace
}  // namespace ravelt::common
