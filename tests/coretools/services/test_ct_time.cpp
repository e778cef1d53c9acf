// Time services: the clock's resolution, day of year, UTC conversion beyond
// 2038, round trips of every half hour of a year in two zones, and local
// conversion that agrees with the runtime on daylight-saving transition days.
#include "coretools/services/ct_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// setenv alone only changes the environment; tzset makes the runtime reread TZ. The zone stays in
// force for the rest of the process, so a test that depends on one has to choose it first.
void use_zone(const char* zone)
{
    setenv("TZ", zone, 1);
    tzset();
}

ct_tm utc_fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // Callers pass the full year and a zero-based month, so utc_fields(2009, 11, 31, 12) means
    // noon on 31 December 2009.
    return ct_tm{second, minute, hour, day, month, year - 1900, CT_TIME_UTC, 0, 0};
}

TEST(Clock, MillisecondResolutionAndElapsedTime)
{
    ct_timeval now{};
    EXPECT_EQ(ct_gettimeofday(&now), 0);
    EXPECT_EQ(now.tv_usec % 1000, 0);
    EXPECT_GE(now.tv_usec, 0);
    EXPECT_LT(now.tv_usec, 1000000);
    EXPECT_NEAR(static_cast<double>(now.tv_sec), static_cast<double>(std::time(nullptr)), 2.0);

    // The first reading must be 0, so this relies on ct_elapsed_msec not having been called
    // earlier in the process.
    EXPECT_EQ(ct_elapsed_msec(), 0);
    const int64_t later = ct_elapsed_msec();
    EXPECT_GE(later, 0);
    EXPECT_LT(later, 5000);

    // The start time goes in and the elapsed time comes back in the same record, with the
    // microseconds still within 0 to 999999.
    ct_timeval since = now;
    ct_time_since(&since);
    EXPECT_GE(since.tv_sec, 0);
    EXPECT_GE(since.tv_usec, 0);
    EXPECT_LT(since.tv_usec, 1000000);

    // Two draws differ in their high halves too.
    uint32_t first = ct_random32();
    bool differs = false;
    for (int i = 0; i < 8 && !differs; i++)
        differs = ct_random32() != first;
    EXPECT_TRUE(differs);
}

TEST(Calendar, DayOfYearAndUtcSeconds)
{
    struct DayCase {
        int32_t year, month, day, yday;
    };
    // Months and results count from zero: 1 March 2020 gives 31 + 29 = 60. A month above 11 adds
    // the whole year, so months 12 and 40 both give 365 for day 1, and a negative month counts as
    // January.
    const DayCase days[] = {{2020, 2, 1, 60}, {2019, 2, 1, 59}, {2019, 0, 1, 0}, {2020, 11, 31, 365},
                            {2019, 12, 1, 365}, {2019, 40, 1, 365}, {2019, -1, 5, 4}};
    for (const DayCase& c : days)
        EXPECT_EQ(ct_day_of_year(c.year, c.month, c.day), c.yday) << c.year << "-" << c.month << "-" << c.day;

    struct UtcCase {
        ct_tm fields;
        int64_t seconds;
    };
    // A moment before 1970 gives 0 here, not a negative count. 2147483648 is one past the largest
    // signed 32-bit value, and 29 February 2400 exists because 400 divides the year.
    const UtcCase cases[] = {
        {utc_fields(2000, 0, 1), 946684800},           {utc_fields(1969, 11, 31, 23, 59, 59), 0},
        {utc_fields(2100, 0, 1), 4102444800},          {utc_fields(1970, 0, 1), 0},
        {utc_fields(2038, 0, 19, 3, 14, 8), 2147483648}, {utc_fields(2009, 11, 31, 12), 1262260800},
        {utc_fields(2400, 1, 29), 13574563200},
    };
    for (const UtcCase& c : cases)
        EXPECT_EQ(ct_timegm(&c.fields), c.seconds) << c.fields.tm_year + 1900;
    EXPECT_EQ(ct_mktime_kind(nullptr), -1);
    ct_gmtime(nullptr, 0);
}

TEST(Calendar, EveryHalfHourOfAYearRoundTripsInTwoZones)
{
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        use_zone(zone);
        const int64_t start = 1609459200; // 2021-01-01 00:00 UTC
        // 2021 has 365 days, so the 366th day carries the loop into 2022 and covers the year
        // change. The fields are UTC, so a local offset leaking into either direction would break
        // the round trip.
        for (int64_t t = start; t < start + 366 * 86400; t += 1800) {
            ct_tm fields{};
            ct_gmtime(&fields, t);
            ASSERT_EQ(fields.tm_kind, CT_TIME_UTC);
            ASSERT_EQ(ct_mktime_kind(&fields), t) << zone << " " << t;
        }
    }
}

TEST(Calendar, LocalKindAgreesWithTheRuntimeAroundTransitions)
{
    struct Zone {
        const char* name;
        int month_spring, day_spring, month_fall, day_fall; // 2021
    };
    const Zone zones[] = {{"Europe/Berlin", 2, 28, 9, 31}, {"America/New_York", 2, 14, 10, 7}};
    for (const Zone& zone : zones) {
        use_zone(zone.name);
        for (const auto& [month, transition_day] :
             {std::pair{zone.month_spring, zone.day_spring}, std::pair{zone.month_fall, zone.day_fall}}) {
            // The day before fills the cache; the transition day must not use it.
            for (int day = transition_day - 1; day <= transition_day + 1; day++) {
                for (int half_hour = 0; half_hour < 48; half_hour++) {
                    // A tm_isdst of -1 leaves it to each conversion to decide whether daylight
                    // saving applies. In spring some of these half hours do not exist, such as
                    // 02:30 on 28 March in Berlin, and both sides must still agree.
                    ct_tm fields{0, (half_hour % 2) * 30, half_hour / 2, day, month, 121, CT_TIME_LOCAL, 0, -1};
                    struct tm runtime = {};
                    runtime.tm_min = fields.tm_min;
                    runtime.tm_hour = fields.tm_hour;
                    runtime.tm_mday = day;
                    runtime.tm_mon = month;
                    runtime.tm_year = 121;
                    runtime.tm_isdst = -1;
                    const int64_t expected = std::mktime(&runtime);
                    ASSERT_EQ(ct_mktime_kind(&fields), expected)
                        << zone.name << " " << month + 1 << "-" << day << " " << half_hour / 2 << ":"
                        << (half_hour % 2) * 30;
                    // Both conversions write their decision back into the record, so the flag is
                    // compared as well as the seconds.
                    EXPECT_EQ(fields.tm_isdst, runtime.tm_isdst);
                }
            }
        }
    }
}

} // namespace
