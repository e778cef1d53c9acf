/*
 * Exercises the base library's counted start and end, its time hook and its table of case
 * functions. The use count, the status and btkBaselibOps belong to the whole process, so they can
 * carry over from one test to the next. For that reason counts are compared with the value found
 * on entry, and a replaced hook is put back afterwards.
 */
#include "zarevud/baselib/srcsys/btkbaselib.h"

#include "zarevud/baselib/srcsys/btkbasecase.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Touches no text and reports 42, a count that a real call on one letter would not give, so the
// caller can tell that this function ran.
int32_t fake_lower(char*, size_t, size_t* count, const char*, size_t)
{
    if (count)
        *count = 42;
    return E_OK;
}

// Registered before the starts, so it runs after the exit list's ends.
void check_ended_once()
{
    // This runs while the process is already exiting, so it ends it at once with _exit and passes
    // its verdict as the code: 7 if the library has ended, 8 if not.
    _exit(btkBaselib_Status() == E_NOT_INITIALIZED && btkBaselib_UseCount() == 0 ? 7 : 8);
}

}  // namespace

TEST(BtkBaselib, CountedStartEndsAtTheLastEnd)
{
    const int32_t before = btkBaselib_UseCount();
    btkBaselib_Term();      // nothing to end: changes nothing
    EXPECT_EQ(btkBaselib_UseCount(), before);
    EXPECT_EQ(btkBaselib_Acquire(), E_OK);
    EXPECT_EQ(btkBaselib_Acquire(), E_OK);
    EXPECT_EQ(btkBaselib_UseCount(), before + 2);
    // The first of the two ends only lowers the count, so the status must still be E_OK.
    btkBaselib_Term();
    EXPECT_EQ(btkBaselib_Status(), E_OK);
    btkBaselib_Term();
    EXPECT_EQ(btkBaselib_UseCount(), before);
    // If something else held the library on entry, the last end here does not stop it, and the
    // status says nothing about this test.
    if (before == 0) {
        EXPECT_EQ(btkBaselib_Status(), E_NOT_INITIALIZED);
    }
}

TEST(BtkBaselib, TwoStartsEndOnceAtExit)
{
    // The block runs in a child process, so its exit leaves the test program alive. Two Init calls
    // without a Term must still have come down to a use count of zero when check_ended_once looks.
    EXPECT_EXIT(
        {
            std::atexit(check_ended_once);
            (void)btkBaselib_Init();
            (void)btkBaselib_Init();
            std::exit(0);
        },
        testing::ExitedWithCode(7), "");
}

TEST(BtkBaselib, SystemTimeHooks)
{
    ASSERT_EQ(btkBaselib_Acquire(), E_OK);
    EXPECT_EQ(btkBaselibOps.system_time, btkPreciseSystemTime);
    const btkTimeValue now = btk_gettimeofday();
    const int64_t seconds = btk_time(nullptr);
    // The clocks are read one after the other and a second may turn in between, so a small
    // difference is allowed.
    EXPECT_LE(std::llabs(now.seconds - seconds), 2);
    EXPECT_GE(now.microseconds, 0);
    EXPECT_LT(now.microseconds, 1000000);
    // Both values become signed before the subtraction, so a slightly negative difference does not
    // wrap. Dividing by 10000000 turns units of 100 ns into seconds.
    const int64_t difference = int64_t(btkDefaultSystemTime()) - int64_t(btk_get_system_filetime());
    EXPECT_LE(std::llabs(difference / 10000000), 2);
    btkBaselib_Term();
}

// The hook is a plain function pointer, and a lambda converts to one only if it captures nothing,
// so the value travels through this variable.
uint64_t s_fixed_filetime = 0;

// The time of day comes from the time hook: file time (100 ns since 1601)
// less the start of 1970, split into seconds and whole microseconds.
TEST(BtkBaselib, TimeOfDayFromTheHook)
{
    btkSystemTimeFn* const saved = btkBaselibOps.system_time;
    btkBaselibOps.system_time = [] { return s_fixed_filetime; };
    const uint64_t start_of_1970 = 116444736000000000ULL;
    struct Case {
        uint64_t filetime;
        int32_t seconds;
        int32_t microseconds;
    };
    // Fractions are cut, not rounded: 10000009 units are one second and 0.9 microseconds, which
    // gives 0, and 19999999 units give 999999.
    const Case cases[] = {
        { start_of_1970, 0, 0 },
        { start_of_1970 + 15000000, 1, 500000 },
        { start_of_1970 + 10000009, 1, 0 },
        { start_of_1970 + 19999999, 1, 999999 },
    };
    for (const Case& c : cases) {
        s_fixed_filetime = c.filetime;
        EXPECT_EQ(btk_get_system_filetime(), c.filetime);
        const btkTimeValue now = btk_gettimeofday();
        EXPECT_EQ(now.seconds, c.seconds) << c.filetime;
        EXPECT_EQ(now.microseconds, c.microseconds) << c.filetime;
    }
    // The checks above are EXPECTs, which do not leave the test on failure, so the hook is put
    // back either way.
    btkBaselibOps.system_time = saved;
}

TEST(BtkBaselib, CaseSlotsFollowTheTextLayerModule)
{
    // A slot used before the start starts the library.
    size_t count = 0;
    const int32_t before = btkBaselib_UseCount();
    (void)btkBaselibOps.mbs_lower_buf(nullptr, 0, &count, "A", 1);
    EXPECT_EQ(btkBaselib_UseCount(), before + 1);
    EXPECT_EQ(btkBaselib_Status(), E_OK);

    // The text layer's module may have attached already; else a stand-in does.
    void* attached = nullptr;
    (void)btk_dlm_on_attach(
        "i18n", [](const char*, void*, void* services, void* seen) { *static_cast<void**>(seen) = services; },
        &attached, nullptr, nullptr);
    // A filled pointer means the callback ran during the call above, so a module is there already
    // and its functions must be in the slots.
    if (attached) {
        const auto* real = static_cast<const BtkI18nServices*>(attached);
        EXPECT_EQ(btkBaselibOps.mbs_lower_buf, real->utf8_lower_buf);
        EXPECT_EQ(btkBaselibOps.wide_upper_alloc, real->wide_upper_alloc);
        return;
    }
    BtkI18nServices services{};
    services.version = 1;
    services.utf8_lower_buf = fake_lower;
    // Static, so the address that identifies the module stays valid beyond this call.
    static int identity;
    int32_t status = E_OK;
    const int32_t module = btk_dlm_register_module("i18n", &identity, &services, nullptr, &status);
    ASSERT_GE(module, 0) << status;
    EXPECT_EQ(btkBaselibOps.mbs_lower_buf, fake_lower);
    EXPECT_EQ(btkBaselibOps.mbs_lower_buf(nullptr, 0, &count, "A", 1), E_OK);
    EXPECT_EQ(count, 42u);
    // services lives in this stack frame, so the module has to be unregistered before the test
    // returns.
    EXPECT_EQ(btk_dlm_unregister_module(module), E_OK);
    EXPECT_EQ(btkBaselibOps.mbs_lower_buf, btk_case_mbs_lower_buf) << "the defaults are back";
}
