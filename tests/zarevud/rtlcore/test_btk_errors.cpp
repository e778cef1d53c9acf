/*
 * Checks two translations of the error codes: from a code to its printable name, and from a
 * Windows error number to a code. The names are first compared for chosen codes and then counted
 * over the whole range up to BTK_ERROR_MAX_CODE. The last test sets the thread's last error and
 * reads it back through the same number translation.
 */
#include "zarevud/rtlcore/btk_errors.h"

#include "platform/plat_lasterror.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(BtkErrors, NamesOfListedAndUnlistedCodes)
{
    struct Case {
        int32_t code;
        const char* want;
    };
    const Case cases[] = {
        {-1, "E_UNKNOWN"},           {507, "E_UNKNOWN"},
        {100000, "E_UNKNOWN"},       {4, "E_UNKNOWN"},
        {31, "E_UNKNOWN"},           {229, "E_UNKNOWN"},
        {0, "E_OK"},                 {194, "E_AUTORIZATION_REQUIRED"},
        {248, "E_QUOTA_EXHOSTED"},   {506, "E_CANT_DELETE_REG_VALUE"},
        {INT32_MIN, "E_UNKNOWN"},    {INT32_MAX, "E_UNKNOWN"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(btk_error_name(c.code), c.want) << c.code;
}

TEST(BtkErrors, DumpOfTheRangeGivesEveryNameOnce)
{
    // The runtime has started (the test program allocates before main), so
    // the names come from the lookup; building it again keeps it.
    ASSERT_EQ(btk_error_names_build(), E_OK);
    const char* before = btk_error_name(E_NO_MEMORY);
    ASSERT_EQ(btk_error_names_build(), E_OK);
    // Both sides are plain char pointers, so this compares addresses, not text: a rebuild must
    // leave names that were handed out earlier in place.
    EXPECT_EQ(btk_error_name(E_NO_MEMORY), before);
    int named = 0;
    for (int32_t code = 0; code <= BTK_ERROR_MAX_CODE; code++) {
        const char* name = btk_error_name(code);
        ASSERT_NE(name, nullptr);
        if (std::strcmp(name, "E_UNKNOWN") != 0) {
            named++;
            EXPECT_EQ(std::strncmp(name, "E_", 2), 0) << code;
        }
    }
    // Code 0 counts too, since E_OK is a name. Adding or dropping a named code in the range
    // changes this total.
    EXPECT_EQ(named, 172);
}

TEST(BtkErrors, WindowsErrorNumbersToCodes)
{
    struct Case {
        uint32_t os_error;
        int32_t want;
    };
    // Zero gives E_ERROR and not E_OK, so asking without a recorded error still reads as a
    // failure. Numbers without an entry, such as 200, give E_ERROR as well.
    const Case cases[] = {
        {0, E_ERROR},           {3, E_PATH_NOT_FOUND},     {183, E_ALREADY_EXISTS}, {258, E_TIMEDOUT},
        {200, E_ERROR},         {2, E_FILE_NOT_FOUND},     {122, E_BUFFER_OVERFLOW}, {126, E_MODULE_NOT_FOUND},
        {1816, E_QUOTA_EXHOSTED}, {0xFFFFFFFF, E_FILE_TOO_BIG}, {0xFFFFFFFE, E_ERROR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(btk_os_error_to_btk(c.os_error), c.want) << c.os_error;
}

TEST(BtkErrors, LastOsErrorReadsTheThreadsLastError)
{
    plat_set_last_error(PLAT_ERROR_ACCESS_DENIED);
    EXPECT_EQ(btk_last_os_error(), E_ACCESS_DENIED);
    plat_set_last_error(PLAT_ERROR_SUCCESS);
    EXPECT_EQ(btk_last_os_error(), E_ERROR);
}
