/*
 * Drives the fatal-error report and the traceback hook through functions published as shared
 * objects of the process. The abort hook is asked first and can take the report over by returning
 * zero; otherwise the message goes on to the crash hook, and with no hook to answer the process
 * ends. The hooks here write their arguments to globals, which the tests read and a guard object
 * clears. Cases that end the process or restart the runtime run in a child process, so the state
 * of the test program stays as it was.
 */
#include "zarevud/rtlcore/btk_fatal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/plat_env.h"
#include "platform/plat_sysinfo.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "tests/zarevud/rtlcore/rtl_test_support.h"

namespace {

// Holds copies of the strings, so a test can compare them after btk_fatal has returned, whatever
// became of the pointers the hook got.
struct AbortCall {
    std::string message;
    std::string source;
    int32_t line;
    std::string function;
};

std::vector<AbortCall> g_abort_calls;
std::vector<std::string> g_crash_messages;
// What abort_hook answers: 0 takes the report over, 1 declines it and lets btk_fatal go on. Each
// test that publishes the hook sets this first.
int32_t g_abort_result = 0;

int32_t abort_hook(const char* message, const char* source, int32_t line, const char* function)
{
    g_abort_calls.push_back({message, source, line, function});
    return g_abort_result;
}

int32_t crash_hook(const char* message)
{
    // Building a std::string from a null pointer is undefined, so null is recorded as a visible
    // text.
    g_crash_messages.push_back(message != nullptr ? message : "(null)");
    // A value that btk_fatal would hardly give by itself, so finding it as the result shows that
    // the hook's answer was passed through.
    return 7;
}

void publish(const char* key, const void* hook)
{
    btk_shared_object_publish(key, hook);
}

// The hooks are the process's: a test that publishes one takes it back, so
// that the reports of the tests after it reach no hook of a test.
struct HooksWithdrawnAtEnd {
    ~HooksWithdrawnAtEnd()
    {
        btk_shared_object_remove("ABORT_HOOK");
        btk_shared_object_remove("CRASH_HOOK");
        g_abort_calls.clear();
        g_crash_messages.clear();
    }
};

} // namespace

TEST(BtkFatal, AbortHookReturningZeroTakesTheReportOver)
{
    // Declared before the hook is published, so the destructor withdraws it even when an ASSERT
    // leaves the test early.
    const HooksWithdrawnAtEnd withdraw;
    g_abort_result = 0;
    publish("ABORT_HOOK", reinterpret_cast<const void*>(&abort_hook));
    ASSERT_EQ(btk_abort_hook(), &abort_hook);
    testing::internal::CaptureStdout();
    EXPECT_EQ(btk_fatal("bad state", "thrAbortMsg", "zarevud/baselib/threadlibsrc/threadlib", 77), 0);
    // The captured output stays empty: a report that the abort hook takes over is not printed as
    // well. The crash hook test below sees the message and a newline.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(g_abort_calls.size(), 1u);
    EXPECT_EQ(g_abort_calls[0].message, "bad state");
    EXPECT_EQ(g_abort_calls[0].source, "zarevud/baselib/threadlibsrc/threadlib");
    EXPECT_EQ(g_abort_calls[0].line, 77);
    EXPECT_EQ(g_abort_calls[0].function, "thrAbortMsg");
}

TEST(BtkFatal, CrashHookGetsTheMessageAndItsResultComesBack)
{
    const HooksWithdrawnAtEnd withdraw;
    publish("CRASH_HOOK", reinterpret_cast<const void*>(&crash_hook));
    testing::internal::CaptureStdout();
    EXPECT_EQ(btk_fatal("unrecoverable", "fn", "src", 1), 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unrecoverable\n");
    EXPECT_EQ(g_crash_messages, (std::vector<std::string>{"unrecoverable"}));
}

TEST(BtkFatal, NonInteractiveModeWarnsTheCrashHookFirst)
{
    // The runtime is stopped and started again because NOINTERACT is read at start-up. The crash
    // hook is published after the restart and then gets two calls for one report: the warning,
    // then the message itself.
    IN_CHILD({
        stop_runtime();
        plat_env_set("NOINTERACT", "1");
        CHILD_CHECK(btk_rtl_init() == 0);
        publish("CRASH_HOOK", reinterpret_cast<const void*>(&crash_hook));
        CHILD_CHECK(btk_fatal("the message", "fn", "src", 3) == 7);
        CHILD_CHECK(g_crash_messages.size() == 2);
        CHILD_CHECK(g_crash_messages[0] == "Non-interactive mode - aborting");
        CHILD_CHECK(g_crash_messages[1] == "the message");
    });
}

TEST(BtkFatalDeathTest, WithoutHooksTheProcessEnds)
{
    // EXPECT_DEATH runs the statement in a child process, so the test goes on afterwards. The
    // empty pattern accepts whatever the child prints.
    EXPECT_DEATH(btk_fatal("no way on", "fn", "src", 5), "");
    EXPECT_DEATH(btk_fatal(nullptr, "fn", "src", 6), "");
}

TEST(BtkFatalDeathTest, AbortHookThatDeclinesLetsTheProcessEnd)
{
    const HooksWithdrawnAtEnd withdraw;
    g_abort_result = 1;
    publish("ABORT_HOOK", reinterpret_cast<const void*>(&abort_hook));
    // The hook runs in the dying child, so its record never reaches g_abort_calls here; only the
    // end of the process can be checked.
    EXPECT_DEATH(btk_fatal("declined", "fn", "src", 5), "");
}

TEST(BtkFatalDeathTest, InheritedHookVariablesAreNotCalled)
{
    char name[128];
    // Builds by hand the variable that publishing would set, with this process's id and the
    // address in hex. Name and value are well formed; what is absent is the publishing itself, and
    // so the lookup gives null and the hook is not called.
    std::snprintf(name, sizeof name, "BTK_CRASH_HOOK:%d", static_cast<int>(plat_process_id()));
    char value[24];
    std::snprintf(value, sizeof value, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&crash_hook)));
    plat_env_set(name, value);
    EXPECT_EQ(btk_shared_object_get("CRASH_HOOK"), nullptr);
    EXPECT_DEATH(btk_fatal("forged hook", "fn", "src", 9), "");
}

namespace {

std::vector<void*> g_tracebacks;

void traceback_hook(void* pointers)
{
    g_tracebacks.push_back(pointers);
}

void other_traceback_hook(void*)
{
}

} // namespace

TEST(BtkTraceback, OwnerHookIsStoredPublishedAndCalled)
{
    // Takes back both places the hook is kept in, the context's field and the published object, so
    // later tests find neither.
    struct HookWithdrawnAtEnd {
        ~HookWithdrawnAtEnd()
        {
            btk_set_traceback_hook(nullptr, 0);
            btk_shared_object_remove("WIN_TRACEBACK");
            g_tracebacks.clear();
        }
    } withdraw;
    btk_call_traceback_hook(nullptr); // none yet: nothing happens
    btk_set_traceback_hook(traceback_hook, 0);
    EXPECT_EQ(btk_get_libs_ctx()->traceback_hook, &traceback_hook);
    EXPECT_EQ(btk_shared_object_get("WIN_TRACEBACK"), reinterpret_cast<void*>(&traceback_hook));
    int pointers = 0;
    btk_call_traceback_hook(&pointers);
    EXPECT_EQ(g_tracebacks, (std::vector<void*>{&pointers}));
}

TEST(BtkTraceback, SecondaryModuleStoresOnlyWhenForcedAndPublishesNothing)
{
    // The owner's hook is set before the restart, so the new context starts beside an owner that
    // has one. Setting with 0 leaves the secondary context's field null, and calls reach the
    // owner's hook; setting with 1 fills the secondary field only, while the owner's field and the
    // published object keep the first hook.
    IN_CHILD({
        btk_set_traceback_hook(traceback_hook, 0);
        btkLibsCtx* owner = restart_as_secondary_module();
        btkLibsCtx* ctx = btk_get_libs_ctx();
        CHILD_CHECK(ctx != owner);
        btk_set_traceback_hook(other_traceback_hook, 0);
        CHILD_CHECK(ctx->traceback_hook == nullptr);
        int pointers = 0;
        btk_call_traceback_hook(&pointers); // falls back to the owner's hook
        CHILD_CHECK(g_tracebacks.size() == 1 && g_tracebacks[0] == &pointers);
        btk_set_traceback_hook(other_traceback_hook, 1);
        CHILD_CHECK(ctx->traceback_hook == &other_traceback_hook);
        CHILD_CHECK(owner->traceback_hook == &traceback_hook);
        CHILD_CHECK(btk_shared_object_get("WIN_TRACEBACK") == reinterpret_cast<void*>(&traceback_hook));
    });
}
