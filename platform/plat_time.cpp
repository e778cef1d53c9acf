// This module implements the clock calls over clock_gettime and the C
// library's calendar functions.
#include "platform/plat_time.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_utf16.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <ctime>
#include <cwchar>

namespace {

timespec now_utc()
{
    // The wall clock can be stepped, so two readings may disagree; callers take one and derive all
    // their wall-clock fields from it.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// Minutes west of UTC of the local zone at t, and whether it is summer time.
int16_t zone_minutes_west(time_t t, bool* summer)
{
    // Zero-filled, so a time localtime_r cannot break down gives offset 0 and no summer time.
    tm local{};
    localtime_r(&t, &local);
    *summer = local.tm_isdst > 0;
    // tm_gmtoff counts seconds east of UTC, hence the sign change: 3600 becomes -60, and -18000
    // becomes 300.
    return static_cast<int16_t>(-local.tm_gmtoff / 60);
}

bool is_local_server(const char16_t* server)
{
    if (server == nullptr || server[0] == 0)
        return true;
    // Drops however many backslashes lead the name, so "\\HOST" and "HOST" compare alike.
    while (*server == u'\\')
        ++server;
    char* name = plat_u16_to_utf8_dup(server);
    // A name that cannot be converted counts as remote, which the caller reports as not supported.
    if (name == nullptr)
        return false;
    char host[256];
    size_t size = sizeof host;
    // The host name is compared without regard to ASCII case; failing to obtain it also means not
    // local.
    const bool local = plat_computer_name(host, &size) && strcasecmp(name, host) == 0;
    std::free(name);
    return local;
}

}  // namespace

void plat_get_system_time(PlatSystemTime* time)
{
    const timespec now = now_utc();
    tm utc{};
    // struct tm counts years from 1900 and months from 0, so the fields below add 1900 and 1.
    gmtime_r(&now.tv_sec, &utc);
    *time = PlatSystemTime{
        .year = static_cast<uint16_t>(utc.tm_year + 1900),
        .month = static_cast<uint16_t>(utc.tm_mon + 1),
        .day_of_week = static_cast<uint16_t>(utc.tm_wday),
        .day = static_cast<uint16_t>(utc.tm_mday),
        .hour = static_cast<uint16_t>(utc.tm_hour),
        .minute = static_cast<uint16_t>(utc.tm_min),
        .second = static_cast<uint16_t>(utc.tm_sec),
        .milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000),
    };
}

void plat_get_system_time_as_file_time(PlatFileTime* time)
{
    const timespec now = now_utc();
    *time = plat_file_time_from_unix(now.tv_sec, now.tv_nsec);
}

void plat_ftime64(PlatTimeb64* time)
{
    const timespec now = now_utc();
    bool summer = false;
    // Seconds, milliseconds and zone all come from the same reading, so they describe one instant.
    time->time = now.tv_sec;
    time->millitm = static_cast<uint16_t>(now.tv_nsec / 1000000);
    time->timezone = zone_minutes_west(now.tv_sec, &summer);
    time->dstflag = summer ? 1 : 0;
}

uint32_t plat_net_remote_tod(const char16_t* server, uint8_t** buffer)
{
    if (buffer == nullptr) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    // The argument checks come before the allocation, so a refused call leaves *buffer untouched
    // and has nothing to free.
    if (!is_local_server(server)) {
        plat_set_last_error(PLAT_ERROR_NOT_SUPPORTED);
        return PLAT_ERROR_NOT_SUPPORTED;
    }
    auto info = static_cast<PlatTimeOfDayInfo*>(std::malloc(sizeof(PlatTimeOfDayInfo)));
    if (info == nullptr) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
    const timespec now = now_utc();
    timespec boot{};
    timespec resolution{};
    // The monotonic clock feeds only the milliseconds field, which setting the wall clock does not
    // disturb; cut to 32 bits, it wraps after about 49.7 days.
    clock_gettime(CLOCK_MONOTONIC, &boot);
    clock_getres(CLOCK_REALTIME, &resolution);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    bool summer = false;
    // One second is 10000 units of 0.1 ms and one unit is 100000 ns: a 4 ms resolution gives 40,
    // while 1 ns gives 0, which is raised to 1 below.
    const uint64_t tick = static_cast<uint64_t>(resolution.tv_sec) * 10000 + resolution.tv_nsec / 100000;
    *info = PlatTimeOfDayInfo{
        .elapsed_seconds = static_cast<uint32_t>(now.tv_sec),
        .milliseconds = static_cast<uint32_t>(boot.tv_sec * 1000 + boot.tv_nsec / 1000000),
        .hours = static_cast<uint32_t>(utc.tm_hour),
        .minutes = static_cast<uint32_t>(utc.tm_min),
        .seconds = static_cast<uint32_t>(utc.tm_sec),
        .hundredths = static_cast<uint32_t>(now.tv_nsec / 10000000),
        .timezone = zone_minutes_west(now.tv_sec, &summer),
        .tick_interval = static_cast<uint32_t>(tick > 0 ? tick : 1),
        .day = static_cast<uint32_t>(utc.tm_mday),
        .month = static_cast<uint32_t>(utc.tm_mon + 1),
        .year = static_cast<uint32_t>(utc.tm_year + 1900),
        .weekday = static_cast<uint32_t>(utc.tm_wday),
    };
    *buffer = reinterpret_cast<uint8_t*>(info);
    return 0;
}

uint32_t plat_net_api_buffer_free(void* buffer)
{
    // Pairs with the malloc in plat_net_remote_tod; free ignores null.
    std::free(buffer);
    return 0;
}

bool plat_time_breakdown(int64_t seconds, bool utc, struct tm* fields)
{
    if (!fields)
        return false;
    const time_t value = static_cast<time_t>(seconds);
    // Both calls return null when the year does not fit the int in struct tm.
    return (utc ? gmtime_r(&value, fields) : localtime_r(&value, fields)) != nullptr;
}

size_t plat_wcsftime(char16_t* buffer, size_t size, const char16_t* format, const struct tm* time)
{
    if (buffer == nullptr || size == 0 || format == nullptr || time == nullptr)
        return 0;
    // Emptied first, so every later failure leaves a terminated empty string.
    buffer[0] = 0;
    // The host's wide characters are code points: the format is decoded
    // from UTF-16 and the result encoded back.
    const size_t format_units = plat_u16_length(format);
    // A surrogate pair shrinks to one wide character, so the unit count plus a terminator is
    // always enough.
    auto* host_format = static_cast<wchar_t*>(std::malloc((format_units + 1) * sizeof(wchar_t)));
    // Each wide character needs at least one UTF-16 unit, so a result longer than size wide
    // characters could not fit the buffer either.
    auto* host_result = static_cast<wchar_t*>(std::malloc(size * sizeof(wchar_t)));
    size_t written = 0;
    // If either allocation failed, both the decoding and the formatting are skipped and 0 is
    // returned.
    bool well_formed = host_format != nullptr && host_result != nullptr;
    size_t n = 0;
    for (size_t i = 0; well_formed && i < format_units; i++) {
        const char16_t unit = format[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < format_units && format[i + 1] >= 0xDC00 &&
            format[i + 1] <= 0xDFFF) {
            // Joins a pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            host_format[n++] = static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (format[i + 1] - 0xDC00));
            i++;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // An unpaired surrogate stops the loop, and the buffer keeps its empty string.
            well_formed = false;
            errno = EILSEQ;
        } else {
            host_format[n++] = static_cast<wchar_t>(unit);
        }
    }
    if (well_formed) {
        host_format[n] = 0;
        // Returns 0 both for an empty result and for one that does not fit; the loop then does
        // nothing and the buffer stays empty.
        const size_t length = std::wcsftime(host_result, size, host_format, time);
        for (size_t i = 0; i < length; i++) {
            const uint32_t code = static_cast<uint32_t>(host_result[i]);
            const size_t need = code >= 0x10000 ? 2 : 1;
            // The comparison keeps one unit for the terminator: with size 4 and 2 units written,
            // one more unit fits, but a pair does not. Resetting the count discards the partial
            // text rather than cutting it short.
            if (written + need >= size) {
                written = 0;
                break;
            }
            if (need == 2) {
                buffer[written++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
                buffer[written++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                buffer[written++] = static_cast<char16_t>(code);
            }
        }
        buffer[written] = 0;
    }
    std::free(host_format);
    std::free(host_result);
    return written;
}
