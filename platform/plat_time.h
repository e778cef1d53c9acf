// The system clock in the shapes of the Windows time calls and of the C
// runtime's _ftime, and the time-of-day query of the network management
// calls, answered for the local machine. Thread-safe.
#pragma once

#include "platform/plat_winfile.h"

#include <cstdint>
#include <ctime>

// A calendar time in UTC; day_of_week 0 is Sunday.
struct PlatSystemTime {
    uint16_t year;
    uint16_t month;
    uint16_t day_of_week;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

// _ftime64: seconds since 1970, milliseconds, the local zone in minutes
// west of UTC and whether daylight saving time is in force.
struct PlatTimeb64 {
    int64_t time;
    uint16_t millitm;
    int16_t timezone;
    int16_t dstflag;
};

// The time of day as the network management calls report it.
struct PlatTimeOfDayInfo {
    uint32_t elapsed_seconds;  // since 1970-01-01 UTC
    uint32_t milliseconds;     // since an arbitrary start (the host's boot)
    uint32_t hours;            // UTC
    uint32_t minutes;
    uint32_t seconds;
    uint32_t hundredths;
    int32_t timezone;          // minutes west of UTC
    uint32_t tick_interval;    // clock resolution in units of 0.1 ms
    uint32_t day;
    uint32_t month;
    uint32_t year;
    uint32_t weekday;          // 0 is Sunday
};

void plat_get_system_time(PlatSystemTime* time);
// Breaks seconds since 1970 down into calendar fields in UTC or in the local
// zone (the C library's struct tm); false when the time cannot be broken down.
bool plat_time_breakdown(int64_t seconds, bool utc, struct tm* fields);
void plat_get_system_time_as_file_time(PlatFileTime* time);
void plat_ftime64(PlatTimeb64* time);

// NetRemoteTOD: for the local machine (a null or empty server name, or the
// host name, with or without a leading "\\"), a new PlatTimeOfDayInfo in
// *buffer, freed with plat_net_api_buffer_free; result 0. Other servers
// give PLAT_ERROR_NOT_SUPPORTED and leave *buffer alone.
uint32_t plat_net_remote_tod(const char16_t* server, uint8_t** buffer);
// NetApiBufferFree; accepts null; result 0.
uint32_t plat_net_api_buffer_free(void* buffer);

// wcsftime over UTF-16 text: formats time by format (the C runtime's
// conversions, in its current time locale) into buffer of size units with a
// terminator. Returns the units written without the terminator; 0 when the
// result is empty or does not fit (the buffer then holds an empty string),
// and for a format that is not well-formed UTF-16 (errno EILSEQ).
size_t plat_wcsftime(char16_t* buffer, size_t size, const char16_t* format, const struct tm* time);
