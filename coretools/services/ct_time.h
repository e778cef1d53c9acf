// The core services' clock: the time of day in seconds and microseconds
// since 1970 (millisecond resolution), elapsed milliseconds, a seeded
// pseudo-random number, and conversions between time values and broken-down
// calendar times in UTC or local time, with a one-day cache for local times.
// Time values are 64-bit; the time-of-day record keeps two int32 fields. The
// caches, the elapsed-time origin and the seed flag are process-wide and
// unlocked: main thread.
#pragma once

#include <cstdint>

struct ct_timeval {
    int32_t tv_sec; // seconds since 1970-01-01 00:00 UTC
    int32_t tv_usec; // 0..999999, a multiple of 1000
};

// Broken-down time in the order of the runtime's calendar record; the kind
// (in the weekday's place) is 0 for UTC fields, anything else for local.
struct ct_tm {
    int32_t tm_sec;
    int32_t tm_min;
    int32_t tm_hour;
    int32_t tm_mday; // 1..31
    int32_t tm_mon; // 0..11
    int32_t tm_year; // minus 1900
    int32_t tm_kind;
    int32_t tm_yday;
    int32_t tm_isdst; // -1 unknown
};

enum : int32_t {
    CT_TIME_UTC = 0,
    CT_TIME_LOCAL = 1,
};

// Fills *now; 0.
int32_t ct_gettimeofday(ct_timeval* now);
int32_t ct_gettimeofday2(ct_timeval* now);
// Seconds + microseconds x 1e-6 of now.
[[nodiscard]] double ct_time_seconds();
// Replaces *value by now minus *value; 0.
int32_t ct_time_since(ct_timeval* value);
// Milliseconds since the first call (0 on the first call).
[[nodiscard]] int64_t ct_elapsed_msec();
// (microseconds mod 100000) + (seconds mod 100000) x 4096 of now.
[[nodiscard]] int32_t ct_time_seed();
// A 32-bit pseudo-random number; the generator is seeded on the first call.
[[nodiscard]] uint32_t ct_random32();

// The 0-based day of the year of (full year, month 0..11, day of month); a
// month above 12 counts as 12, a negative one adds nothing.
[[nodiscard]] int32_t ct_day_of_year(int32_t year, int32_t month, int32_t day);
// Seconds since 1970 of the fields read as UTC; 0 for years before 1970.
[[nodiscard]] int64_t ct_timegm(const ct_tm* fields);
// The first six fields of value in UTC and kind 0; a null record is ignored.
void ct_gmtime(ct_tm* fields, int64_t value);
// The time value of the record read as UTC (kind 0) or local time (other
// kinds; the daylight-saving flag is set from the conversion); -1 for null.
[[nodiscard]] int64_t ct_mktime_kind(ct_tm* fields);
