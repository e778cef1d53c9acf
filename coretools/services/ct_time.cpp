// This module implements the clock and the calendar conversions. Time values
// are 64-bit throughout. Local conversions of a date are cached by the
// date's zone offset, except on days whose offset changes (a daylight-saving
// transition), which always go to the runtime so that their hours come out
// as its mktime gives them.
#include "coretools/services/ct_time.h"

#include "platform/plat_time.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstdlib>
#include <ctime>

namespace {

// FILETIME counts from the start of 1601; this is the distance from there to 1970 in milliseconds,
// 11,644,473,600 seconds times 1000.
constexpr int64_t FILETIME_MS_TO_1970 = 11644473600000LL;
constexpr int64_t SECONDS_PER_DAY = 86400;
// Offsets are compared this far outside the day, so that a change at or
// near midnight still marks the day.
constexpr int64_t TRANSITION_MARGIN = 7200;

// Each entry is the length of the preceding month, not a running total: the days before month m
// are the sum of entries 0 to m. Row 1 is for leap years.
const int32_t s_days_before_month[2][13] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

// The flag is stored one higher so that the zero-initialized cache reads as empty, while a
// standard-time day (flag 0) is stored as 1.
struct DateCache {
    int32_t day, month, year;
    int64_t offset; // seconds to add to the fields read as UTC
    int32_t dst_plus_one; // 0: no valid entry
};

DateCache s_local_cache;
ct_timeval s_elapsed_origin;
bool s_random_seeded = false;

bool is_leap(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64_t floor_div(int64_t a, int64_t b)
{
    // C++ division truncates toward zero, so -1 / 4 is 0; the correction makes it -1, which keeps
    // the leap-year count right for year 0 and earlier.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days from 1970-01-01 to the first of January of year (negative before).
int64_t days_before_year(int64_t year)
{
    const auto leaps_through = [](int64_t y) { return floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400); };
    // For 1973 this is 365 * 3 plus one leap day (1972), or 1096.
    return 365 * (year - 1970) + leaps_through(year - 1) - leaps_through(1969);
}

// The fields read as UTC, for any year.
int64_t utc_seconds(const ct_tm& t)
{
    const int64_t year = static_cast<int64_t>(t.tm_year) + 1900;
    const int64_t days = days_before_year(year) + ct_day_of_year(static_cast<int32_t>(year), t.tm_mon, t.tm_mday);
    // Hours, minutes and seconds are simply added, so values outside their usual range carry over:
    // hour 25 lands at 01:00 of the next day.
    return days * SECONDS_PER_DAY + static_cast<int64_t>(t.tm_hour) * 3600 + static_cast<int64_t>(t.tm_min) * 60
           + t.tm_sec;
}

struct tm runtime_record(const ct_tm& t, int32_t isdst)
{
    struct tm record = {};
    record.tm_sec = t.tm_sec;
    record.tm_min = t.tm_min;
    record.tm_hour = t.tm_hour;
    record.tm_mday = t.tm_mday;
    record.tm_mon = t.tm_mon;
    record.tm_year = t.tm_year;
    record.tm_isdst = isdst;
    return record;
}

// The local zone's offset east of UTC at value, in seconds.
int64_t local_offset_at(int64_t value)
{
    struct tm local = {};
    // A failed breakdown counts as offset 0, as if the zone were UTC.
    if (!plat_time_breakdown(value, false, &local))
        return 0;
    ct_tm fields{local.tm_sec, local.tm_min, local.tm_hour, local.tm_mday, local.tm_mon, local.tm_year, 1, 0, 0};
    return utc_seconds(fields) - value;
}

int64_t local_conversion(ct_tm* fields)
{
    const DateCache& cache = s_local_cache;
    // A hit skips mktime: only the time of day can differ from the cached call, and the whole day
    // shares one offset.
    if (cache.dst_plus_one != 0 && cache.day == fields->tm_mday && cache.month == fields->tm_mon
        && cache.year == fields->tm_year) {
        fields->tm_isdst = cache.dst_plus_one - 1;
        return utc_seconds(*fields) + cache.offset;
    }
    // mktime normalizes the record it is given, so it works on a copy and only the flag goes back
    // to the caller. The -1 asks it to find out daylight saving itself.
    struct tm record = runtime_record(*fields, -1);
    const int64_t value = std::mktime(&record);
    fields->tm_isdst = record.tm_isdst;
    // -1 is mktime's failure value but also the true value of the last second before 1970; either
    // way nothing is cached.
    if (value == -1)
        return -1;
    ct_tm day_start = *fields;
    day_start.tm_hour = day_start.tm_min = day_start.tm_sec = 0;
    const int64_t start = utc_seconds(day_start);
    // start is midnight read as UTC, so subtracting the offset gives local midnight. In a zone at
    // UTC+1 that is start - 3600; the probes then fall at 22:00 the evening before and 02:00 the
    // morning after. Equal offsets let the day be cached, with -3600 as the amount to add.
    const int64_t before = local_offset_at(start - local_offset_at(start) - TRANSITION_MARGIN);
    const int64_t after = local_offset_at(start - local_offset_at(start) + SECONDS_PER_DAY + TRANSITION_MARGIN);
    if (before == after)
        s_local_cache = DateCache{fields->tm_mday, fields->tm_mon, fields->tm_year, -before, record.tm_isdst + 1};
    return value;
}

} // namespace

int32_t ct_gettimeofday(ct_timeval* now)
{
    PlatFileTime file_time;
    btk_GetSystemTimeAsFileTime(&file_time);
    // The two halves form one count of 100-nanosecond units, 10,000 to the millisecond.
    const int64_t units = static_cast<int64_t>(static_cast<uint64_t>(file_time.high) << 32 | file_time.low);
    const int64_t ms = units / 10000 - FILETIME_MS_TO_1970;
    now->tv_sec = static_cast<int32_t>(ms / 1000);
    now->tv_usec = static_cast<int32_t>(ms % 1000) * 1000;
    return 0;
}

int32_t ct_gettimeofday2(ct_timeval* now)
{
    return ct_gettimeofday(now);
}

double ct_time_seconds()
{
    ct_timeval now;
    ct_gettimeofday(&now);
    return now.tv_sec + now.tv_usec * 1e-6;
}

int32_t ct_time_since(ct_timeval* value)
{
    ct_timeval now;
    ct_gettimeofday(&now);
    int32_t seconds = now.tv_sec - value->tv_sec;
    int32_t microseconds = now.tv_usec - value->tv_usec;
    // Borrows a second to keep the microseconds in range: 10 s 200000 minus 8 s 700000 first gives
    // 2 s -500000, then 1 s 500000.
    if (microseconds < 0) {
        microseconds += 1000000;
        seconds--;
    }
    *value = ct_timeval{seconds, microseconds};
    return 0;
}

int64_t ct_elapsed_msec()
{
    ct_timeval now;
    ct_gettimeofday(&now);
    // A zero tv_sec marks the origin as not yet taken, so the first call sets it and returns 0.
    if (s_elapsed_origin.tv_sec == 0)
        s_elapsed_origin = now;
    int64_t seconds = static_cast<int64_t>(now.tv_sec) - s_elapsed_origin.tv_sec;
    int64_t microseconds = static_cast<int64_t>(now.tv_usec) - s_elapsed_origin.tv_usec;
    if (microseconds < 0) {
        microseconds += 1000000;
        seconds--;
    }
    return seconds * 1000 + microseconds / 1000;
}

int32_t ct_time_seed()
{
    ct_timeval now;
    ct_gettimeofday(&now);
    // Both remainders keep the sum below 2^31: at most 99999 * 4096 + 99999, about 410 million.
    return now.tv_usec % 100000 + (now.tv_sec % 100000) * 4096;
}

uint32_t ct_random32()
{
    // srand seeds the runtime's shared generator, so this also resets the sequence for other users
    // of std::rand on the first call.
    if (!s_random_seeded) {
        std::srand(static_cast<unsigned>(ct_time_seed()));
        s_random_seeded = true;
    }
    const auto high = static_cast<uint32_t>(std::rand());
    const auto low = static_cast<uint32_t>(std::rand());
    return high << 16 | low;
}

int32_t ct_day_of_year(int32_t year, int32_t month, int32_t day)
{
    const int32_t* row = s_days_before_month[is_leap(year) ? 1 : 0];
    // Keeps the loop inside the 13 entries. For 1 March 2024 (month 2) it adds 0 + 31 + 29, and
    // day 1 gives 60.
    if (month > 12)
        month = 12;
    int32_t days = 0;
    for (int32_t i = 0; i <= month; i++)
        days += row[i];
    return days + day - 1;
}

int64_t ct_timegm(const ct_tm* fields)
{
    // Widened before adding so that a huge tm_year can't overflow. ct_mktime_kind has no such
    // cutoff and gives negative values for UTC dates before 1970.
    if (static_cast<int64_t>(fields->tm_year) + 1900 < 1970)
        return 0;
    return utc_seconds(*fields);
}

void ct_gmtime(ct_tm* fields, int64_t value)
{
    if (!fields)
        return;
    struct tm utc = {};
    // On failure the record, its kind included, stays as it was.
    if (!plat_time_breakdown(value, true, &utc))
        return;
    fields->tm_sec = utc.tm_sec;
    fields->tm_min = utc.tm_min;
    fields->tm_hour = utc.tm_hour;
    fields->tm_mday = utc.tm_mday;
    fields->tm_mon = utc.tm_mon;
    fields->tm_year = utc.tm_year;
    fields->tm_kind = CT_TIME_UTC;
}

int64_t ct_mktime_kind(ct_tm* fields)
{
    if (!fields)
        return -1;
    if (fields->tm_kind != CT_TIME_UTC)
        return local_conversion(fields);
    return utc_seconds(*fields);
}
