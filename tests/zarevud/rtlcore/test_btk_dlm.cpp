/*
 * Tests a registry that pairs named modules with callbacks, and the per-module exit callbacks that
 * go with it. Whichever side registers first, a matching callback hears of the module's attach,
 * and later of its detach. Callbacks append to the shared event list, which the tests compare
 * whole to check order as well as content. The registry and the globals outlive a single test, so
 * the tests clear the recorders they read and remove most of what they register.
 */
#include "zarevud/rtlcore/btk_dlm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <gnu/libc-version.h>
#include <string>
#include <vector>

#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "tests/zarevud/rtlcore/rtl_test_support.h"

namespace {

// A class of its own for each test keeps them apart from the runtime's own
// registrations of class 1023.
constexpr int32_t TEST_CLASS = 0x2345;

// One delivered notification. The defaulted equality lets whole vectors of events be compared, so
// a missing, extra or misplaced call fails the same check.
struct Event {
    std::string who;
    std::string module;
    int32_t kind;
    bool operator==(const Event&) const = default;
};

std::vector<Event> g_events;

// The user data holds the label of the registered callback, which tells apart several callbacks
// that share this function. A null name is stored as an empty string, since a std::string can't be
// built from a null pointer.
void record_event(int32_t, int32_t, const char* name, void*, void*, void* user_data, int32_t kind)
{
    g_events.push_back({static_cast<const char*>(user_data), name != nullptr ? name : "", kind});
}

// Only the address matters: it serves as the non-null identity that registration demands.
int g_identity = 0;

// Registers with a final flag of 0, which makes the registration local to its module. The status
// starts at -1 so that a call that never writes it can't pass for success.
int32_t register_module(int32_t class_id, const char* name)
{
    int32_t status = -1;
    const int32_t id = btk_dlm_register_module_class(class_id, &g_identity, name, nullptr, nullptr, 0, &status);
    EXPECT_EQ(status, E_OK) << name;
    return id;
}

// Also registers locally. A null filter is allowed and places no restriction on the module name.
// The cast is needed because user data is a plain void pointer; record_event only reads through
// it.
int32_t register_callback(int32_t class_id, const char* filter, const char* who)
{
    int32_t status = -1;
    const int32_t id = btk_dlm_register_callback(class_id, filter, record_event, const_cast<char*>(who), nullptr, 0,
                                                 &status);
    EXPECT_EQ(status, E_OK) << who;
    return id;
}

} // namespace

TEST(BtkDlm, CallbackMeetsModulesWhicheverRegistersFirst)
{
    g_events.clear();
    const int32_t early = register_callback(BTK_DLM_MODULE_CLASS, "i18n", "early");
    EXPECT_TRUE(g_events.empty());
    const int32_t module = register_module(BTK_DLM_MODULE_CLASS, "i18n");
    EXPECT_EQ(g_events, (std::vector<Event>{{"early", "i18n", BTK_DLM_ATTACH}}));
    g_events.clear();
    // The module is already there, so its attach is delivered during this registration. The
    // callback registered earlier isn't called a second time.
    const int32_t late = register_callback(BTK_DLM_MODULE_CLASS, "i18n", "late");
    EXPECT_EQ(g_events, (std::vector<Event>{{"late", "i18n", BTK_DLM_ATTACH}}));
    g_events.clear();
    const int32_t other = register_callback(BTK_DLM_MODULE_CLASS, "other", "other");
    EXPECT_TRUE(g_events.empty()) << "the name filter is exact";

    EXPECT_EQ(btk_dlm_unregister_callback(other), E_OK);
    EXPECT_TRUE(g_events.empty()) << "removing a callback calls nothing";
    EXPECT_EQ(btk_dlm_unregister_module(module), E_OK);
    // Detach runs through the callbacks from newest to oldest, so "late" hears it before "early".
    // The "other" callback is gone by now and its filter never matched.
    EXPECT_EQ(g_events, (std::vector<Event>{{"late", "i18n", BTK_DLM_DETACH}, {"early", "i18n", BTK_DLM_DETACH}}));
    EXPECT_EQ(btk_dlm_unregister_callback(early), E_OK);
    EXPECT_EQ(btk_dlm_unregister_callback(late), E_OK);
}

TEST(BtkDlm, ModuleClassOfTheRuntimeCarriesRtlcore)
{
    g_events.clear();
    // The test registers no such module itself, so the event must come from a registration made
    // elsewhere in the process. The size is asserted first because the next check indexes the
    // list.
    const int32_t id = register_callback(BTK_DLM_MODULE_CLASS, "rtlcore", "watcher");
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0], (Event{"watcher", "rtlcore", BTK_DLM_ATTACH}));
    EXPECT_EQ(btk_dlm_unregister_callback(id), E_OK);
}

namespace {

// An identifier of -1 means the inner module hasn't been registered yet; register_inside uses that
// as its guard against running twice.
int32_t g_inner_id = -1;
int32_t g_inner_status = -1;

// Registers a second module while the attach of the first is still being delivered. The events
// before and after the nested call bracket it, so the list shows whether the new module was
// announced inside the call or later. The detach of "first" comes here too and is dropped by the
// check on kind.
void register_inside(int32_t, int32_t class_id, const char*, void*, void*, void*, int32_t kind)
{
    if (kind != BTK_DLM_ATTACH || g_inner_id != -1)
        return;
    g_events.push_back({"outer", "", kind});
    g_inner_id = btk_dlm_register_module_class(class_id, &g_identity, "inner", nullptr, nullptr, 0, &g_inner_status);
    g_events.push_back({"outer-done", "", kind});
}

} // namespace

TEST(BtkDlm, ModuleRegisteredInsideACallbackIsDeliveredAfterIt)
{
    g_events.clear();
    int32_t status = -1;
    const int32_t outer = btk_dlm_register_callback(TEST_CLASS, "first", register_inside, nullptr, nullptr, 0, &status);
    const int32_t watcher = register_callback(TEST_CLASS, "inner", "watcher");
    const int32_t first = register_module(TEST_CLASS, "first");
    EXPECT_NE(g_inner_id, -1);
    EXPECT_EQ(g_inner_status, E_OK);
    // The watcher's event stands after "outer-done": the nested registration returned a valid
    // identifier at once, but its notification waited until the running callback had finished.
    EXPECT_EQ(g_events, (std::vector<Event>{{"outer", "", BTK_DLM_ATTACH},
                                            {"outer-done", "", BTK_DLM_ATTACH},
                                            {"watcher", "inner", BTK_DLM_ATTACH}}));
    EXPECT_EQ(btk_dlm_unregister_module(g_inner_id), E_OK);
    EXPECT_EQ(btk_dlm_unregister_module(first), E_OK);
    EXPECT_EQ(btk_dlm_unregister_callback(outer), E_OK);
    EXPECT_EQ(btk_dlm_unregister_callback(watcher), E_OK);
}

TEST(BtkDlm, RemovalsReportEachFailure)
{
    const int32_t module = register_module(TEST_CLASS, "twice");
    // The null filter matches the module registered just above, so this adds an attach event to
    // the shared list. The test doesn't look at it, and tests that do clear the list first.
    const int32_t callback = register_callback(TEST_CLASS, nullptr, "twice");
    EXPECT_EQ(btk_dlm_unregister_module(module), E_OK);
    EXPECT_EQ(btk_dlm_unregister_module(module), E_NOT_FOUND);
    EXPECT_EQ(btk_dlm_unregister_callback(callback), E_OK);
    EXPECT_EQ(btk_dlm_unregister_callback(callback), E_NOT_FOUND);
    // The module's identifier is well formed, so the answer is "not found" and not "invalid
    // argument".
    EXPECT_EQ(btk_dlm_unregister_callback(module), E_NOT_FOUND) << "a module's identifier names no callback";

    // Malformed identifiers are refused before any lookup. The low 14 bits hold the class: 0 and
    // 0x8000 carry class 0, and 0x3FFF has all class bits set, neither of which registration
    // accepts. The last value has a usable class of 1 but every counter bit set.
    const struct {
        int32_t id;
    } invalid[] = {{-1}, {0}, {0x3FFF}, {0x8000}, {static_cast<int32_t>(0xFFFFC001u)}};
    for (const auto& c : invalid) {
        EXPECT_EQ(btk_dlm_unregister_module(c.id), E_INVALID_ARG) << c.id;
        EXPECT_EQ(btk_dlm_unregister_callback(c.id), E_INVALID_ARG) << c.id;
    }
}

TEST(BtkDlm, RegistrationsCheckTheirArguments)
{
    int32_t status = 0;
    const struct {
        int32_t class_id;
        btk_dlm_callback_fn callback;
    } cases[] = {{0, record_event}, {0x3FFF, record_event}, {-5, record_event}, {TEST_CLASS, nullptr}};
    // Zero, 0x3FFF and negative classes are refused, as is a null callback in a good class. The
    // status is reset each round so that an error left by the previous case can't satisfy the
    // check.
    for (const auto& c : cases) {
        status = 0;
        EXPECT_EQ(btk_dlm_register_callback(c.class_id, nullptr, c.callback, nullptr, nullptr, 0, &status), -1);
        EXPECT_EQ(status, E_INVALID_ARG) << c.class_id;
    }
    EXPECT_EQ(btk_dlm_register_module_class(0, &g_identity, "x", nullptr, nullptr, 0, &status), -1);
    EXPECT_EQ(status, E_INVALID_ARG);
    // The form without a class refuses an empty name here and a null identity below.
    EXPECT_EQ(btk_dlm_register_module("", &g_identity, nullptr, nullptr, &status), -1);
    EXPECT_EQ(status, E_INVALID_ARG);
    EXPECT_EQ(btk_dlm_register_module("named", nullptr, nullptr, nullptr, &status), -1);
    EXPECT_EQ(status, E_INVALID_ARG);
}

TEST(BtkDlm, IdentifiersCarryClassLocalBitAndCounter)
{
    const int32_t a = register_module(TEST_CLASS, "a");
    const int32_t b = register_module(TEST_CLASS, "b");
    int32_t status = -1;
    // The last flag of 1 makes this registration global, which leaves bit 0x4000 clear; the local
    // ones above have it set.
    const int32_t global = btk_dlm_register_module_class(TEST_CLASS, &g_identity, "g", nullptr, nullptr, 1, &status);
    EXPECT_EQ(a & 0x3FFF, TEST_CLASS);
    EXPECT_NE(a & 0x4000, 0);
    EXPECT_EQ(global & 0x4000, 0);
    // Both share the class and the local bit, so the difference is the counter alone, which starts
    // at bit 15 and thus steps by 0x8000. Subtracting as unsigned keeps the result defined if the
    // counter reaches the sign bit.
    EXPECT_EQ(static_cast<uint32_t>(b) - static_cast<uint32_t>(a), 0x8000u);
    for (int32_t id : {a, b, global})
        EXPECT_EQ(btk_dlm_unregister_module(id), E_OK);
}

TEST(BtkDlm, LocalRegistrationsStayInsideTheirModule)
{
    // Two modules are registered before the switch to a secondary module, one local and one
    // global. Afterwards a local callback sees neither, and a global one sees only "owner-global".
    // "second-local" is then registered in the same module as both callbacks and reaches both, in
    // the order they were registered.
    IN_CHILD({
        int32_t status = -1;
        const int32_t local = btk_dlm_register_module_class(TEST_CLASS, &g_identity, "owner-local", nullptr, nullptr, 0,
                                                            &status);
        const int32_t global = btk_dlm_register_module_class(TEST_CLASS, &g_identity, "owner-global", nullptr,
                                                             nullptr, 1, &status);
        CHILD_CHECK(local != -1 && global != -1);
        restart_as_secondary_module();
        g_events.clear();
        // Across modules only global registrations meet.
        CHILD_CHECK(btk_dlm_register_callback(TEST_CLASS, nullptr, record_event, const_cast<char*>("local"), nullptr,
                                              0, &status) != -1);
        CHILD_CHECK(g_events.empty());
        CHILD_CHECK(btk_dlm_register_callback(TEST_CLASS, nullptr, record_event, const_cast<char*>("global"),
                                              nullptr, 1, &status) != -1);
        CHILD_CHECK(g_events.size() == 1);
        CHILD_CHECK((g_events[0] == Event{"global", "owner-global", BTK_DLM_ATTACH}));
        g_events.clear();
        // Inside one module local ones do too.
        CHILD_CHECK(btk_dlm_register_module_class(TEST_CLASS, &g_identity, "second-local", nullptr, nullptr, 0,
                                                  &status) != -1);
        CHILD_CHECK(g_events.size() == 2);
        CHILD_CHECK((g_events[0] == Event{"local", "second-local", BTK_DLM_ATTACH}));
        CHILD_CHECK((g_events[1] == Event{"global", "second-local", BTK_DLM_ATTACH}));
    });
}

namespace {

int g_once_runs = 0;
int g_cleanups = 0;
std::string g_once_module;

// Shared by the attach and detach cases. It counts its runs, keeps the module's name, and checks
// that the data pointer arrives unchanged in content.
void once_function(const char* name, void*, void*, void* data)
{
    ++g_once_runs;
    g_once_module = name;
    EXPECT_STREQ(static_cast<const char*>(data), "payload");
}

void once_cleanup(void*)
{
    ++g_cleanups;
}

} // namespace

TEST(BtkDlm, OneShotAttachRunsOnceAndAtOnceForAModuleAlreadyThere)
{
    g_once_runs = 0;
    g_cleanups = 0;
    static char payload[] = "payload";
    int32_t status = -1;
    const int32_t module = btk_dlm_register_module("oneshot", &g_identity, nullptr, nullptr, &status);
    // The module exists already, so the function and its cleanup both run before this call
    // returns. The registration is then spent, which is why its identifier can't be found below.
    const int32_t id = btk_dlm_on_attach("oneshot", once_function, payload, once_cleanup, &status);
    EXPECT_EQ(status, E_OK);
    EXPECT_EQ(g_once_runs, 1);
    EXPECT_EQ(g_cleanups, 1);
    EXPECT_EQ(g_once_module, "oneshot");
    EXPECT_EQ(btk_dlm_unregister_callback(id), E_NOT_FOUND) << "it removed itself";
    // A second module of the same name attaches, and the count stays at 1 because the one-shot
    // callback is gone.
    const int32_t again = btk_dlm_register_module("oneshot", &g_identity, nullptr, nullptr, &status);
    EXPECT_EQ(g_once_runs, 1);

    // Waiting for a detach does nothing for modules already attached. The first of the two to
    // leave triggers the call and uses up the registration, so the second leaves silently with the
    // count still at 2.
    const int32_t detach = btk_dlm_on_detach("oneshot", once_function, payload, nullptr, &status);
    EXPECT_EQ(g_once_runs, 1);
    EXPECT_EQ(btk_dlm_unregister_module(again), E_OK);
    EXPECT_EQ(g_once_runs, 2);
    EXPECT_EQ(btk_dlm_unregister_module(module), E_OK);
    EXPECT_EQ(g_once_runs, 2);
    EXPECT_EQ(btk_dlm_unregister_callback(detach), E_NOT_FOUND);

    EXPECT_EQ(btk_dlm_on_attach("", once_function, nullptr, nullptr, &status), -1);
    EXPECT_EQ(status, E_INVALID_ARG);
    EXPECT_EQ(btk_dlm_on_detach("x", nullptr, nullptr, nullptr, &status), -1);
    EXPECT_EQ(status, E_INVALID_ARG);
}

namespace {

std::string g_exit_calls;

// Appends the label, so the final string spells the order in which the exit callbacks ran.
void record_exit(void* data)
{
    g_exit_calls += static_cast<const char*>(data);
}

// An address in another image than the test program: a module no other code
// of the test registers with. A function no sanitizer intercepts, since the
// address of an intercepted one (qsort, say) is the interceptor's, inside
// the program.
const void* foreign_module_address()
{
    return reinterpret_cast<const void*>(&gnu_get_libc_version);
}

} // namespace

TEST(BtkModuleExit, FirstRegistrationTakesAReferenceAndDetachRunsNewestFirst)
{
    uint64_t own = 0;
    uint64_t foreign = 0;
    // The test needs two distinct modules: its own image and the one holding the C library
    // function. If both addresses fell in the same image, the detach below would concern the test
    // program itself.
    ASSERT_EQ(btk_module_of_address(&own, reinterpret_cast<const void*>(&foreign_module_address)), E_OK);
    ASSERT_EQ(btk_module_of_address(&foreign, foreign_module_address()), E_OK);
    ASSERT_NE(own, foreign);

    g_exit_calls.clear();
    const int32_t count = btk_rtl_ref_count();
    static char first[] = "1", second[] = "2";
    // The result is 1 for a module's first callback, 0 for a further one and -1 for a refused
    // call. Only the first raises the runtime's reference count, however many callbacks follow.
    EXPECT_EQ(btk_module_atexit(foreign_module_address(), record_exit, first), 1);
    EXPECT_EQ(btk_rtl_ref_count(), count + 1);
    EXPECT_EQ(btk_module_atexit(foreign_module_address(), record_exit, second), 0);
    EXPECT_EQ(btk_rtl_ref_count(), count + 1);
    // Runs "2" before "1" and gives back the single reference. The callbacks are consumed, so the
    // repeated detach below adds nothing to the string and leaves the count alone.
    btk_module_detach(foreign_module_address());
    EXPECT_EQ(g_exit_calls, "21");
    EXPECT_EQ(btk_rtl_ref_count(), count);
    btk_module_detach(foreign_module_address());
    EXPECT_EQ(g_exit_calls, "21");
    EXPECT_EQ(btk_rtl_ref_count(), count) << "a module without callbacks holds no reference";
}

TEST(BtkModuleExit, FailuresAreReported)
{
    uint64_t base = 0;
    EXPECT_EQ(btk_module_of_address(nullptr, foreign_module_address()), E_INVALID_ARG);
    EXPECT_EQ(btk_module_of_address(&base, nullptr), E_INVALID_ARG);
    // A local variable, whose address lies in no loaded image. The lookup therefore reports a
    // missing module, whereas a null address counts as an invalid argument.
    int on_the_heap_is_no_module = 0;
    EXPECT_EQ(btk_module_of_address(&base, &on_the_heap_is_no_module), E_MODULE_NOT_FOUND);
    EXPECT_EQ(btk_module_atexit(nullptr, record_exit, nullptr), -1);
    EXPECT_EQ(btk_module_atexit(foreign_module_address(), nullptr, nullptr), -1);
}
