/*
 * The layer's clock readings are compared with each other and with gmtime_r, then the remote
 * time-of-day call and the UTF-16 strftime are checked for results and refusals. Tests on the live
 * clock use ranges and reading order instead of exact values, while the formatting test uses a
 * fixed date.
 */
#include "platform/plat_time.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_sysinfo.h"

#include <cerrno>
#include <ctime>
#include <string>
#include <gtest/gtest.h>

TEST(PlatTime, ClockShapesAgree)
{
    PlatFileTime file_time;
    plat_get_system_time_as_file_time(&file_time);
    PlatSystemTime system;
    plat_get_system_time(&system);
    PlatTimeb64 timeb;
    plat_ftime64(&timeb);
    const int64_t seconds = plat_file_time_to_unix(file_time);
    // The file time is read first, so its seconds cannot be later than timeb's as long as the
    // clock is not set back; 2 seconds are allowed for a slow run.
    EXPECT_LE(seconds, timeb.time);
    EXPECT_LE(timeb.time - seconds, 2);
    EXPECT_LT(timeb.millitm, 1000);
    const time_t now = static_cast<time_t>(timeb.time);
    tm utc{};
    gmtime_r(&now, &utc);
    EXPECT_EQ(system.year, utc.tm_year + 1900);
    EXPECT_GE(system.month, 1);
    EXPECT_LE(system.month, 12);
    EXPECT_LE(system.day_of_week, 6);
    EXPECT_LT(system.milliseconds, 1000);
}

TEST(PlatTime, TimeOfDayOfTheLocalMachineOnly)
{
    char host[256];
    size_t size = sizeof host;
    ASSERT_TRUE(plat_computer_name(host, &size));
    std::u16string local = u"\\\\";
    for (const char* p = host; *p != 0; ++p)
        local += static_cast<char16_t>(*p);
    // Null, an empty name and the host's own name after two backslashes all mean the local
    // machine.
    for (const char16_t* server : {static_cast<const char16_t*>(nullptr), u"", local.c_str()}) {
        uint8_t* buffer = nullptr;
        ASSERT_EQ(plat_net_remote_tod(server, &buffer), 0u);
        ASSERT_NE(buffer, nullptr);
        const auto* info = reinterpret_cast<const PlatTimeOfDayInfo*>(buffer);
        EXPECT_GT(info->year, 2000u);
        EXPECT_LT(info->hours, 24u);
        EXPECT_GT(info->elapsed_seconds, 1600000000u);
        EXPECT_GE(info->tick_interval, 1u);
        EXPECT_EQ(plat_net_api_buffer_free(buffer), 0u);
    }
    // The address 1 is only a marker and is never dereferenced; it shows that a refused call
    // leaves the pointer alone.
    uint8_t* untouched = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(plat_net_remote_tod(u"\\\\elsewhere.invalid", &untouched), PLAT_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(untouched, reinterpret_cast<uint8_t*>(1));
    EXPECT_EQ(plat_net_api_buffer_free(nullptr), 0u);
}

TEST(PlatTime, WideStrftimeOverUtf16)
{
    struct tm time{};
    time.tm_year = 126;
    time.tm_mon = 0;
    time.tm_mday = 2;
    char16_t buffer[16];
    // The emoji takes two units as a surrogate pair, the space one and the date ten, which makes
    // 13.
    EXPECT_EQ(plat_wcsftime(buffer, 16, u"\U0001F600 %Y-%m-%d", &time), 13u);
    EXPECT_EQ(std::u16string(buffer), u"\U0001F600 2026-01-02");
    // 13 units and the terminator do not fit in 13.
    EXPECT_EQ(plat_wcsftime(buffer, 13, u"\U0001F600 %Y-%m-%d", &time), 0u);
    EXPECT_EQ(buffer[0], 0);
    // errno is cleared so that EILSEQ can only come from the unpaired surrogate in the next
    // format.
    errno = 0;
    EXPECT_EQ(plat_wcsftime(buffer, 16, u"\xD800 %Y", &time), 0u);
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(plat_wcsftime(nullptr, 16, u"%Y", &time), 0u);
}
