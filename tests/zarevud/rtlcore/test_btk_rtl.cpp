/*
 * Tests how the runtime library starts, counts its references and stops, and how several modules
 * of one process share it. The first module to start becomes the owner and publishes its context
 * in an environment variable; a later module finds that context, takes a free slot in its table
 * and uses its lock and thread key. The shared-object tests show which variables are believed, and
 * the rest covers start-up flags, the main thread, the lock handles and the job that runs once per
 * process. Tests that stop the runtime do so in a child process, because the test program itself
 * depends on it.
 */
#include "zarevud/rtlcore/btk_rtl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/plat_env.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_thread.h"
#include "platform/plat_vmem.h"
#include "platform/plat_winfile.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_thread_data.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "tests/zarevud/rtlcore/rtl_test_support.h"

namespace {

// The process id in the name ties a variable to one process: for process 42 the key LIBS_CTX gives
// BTK_LIBS_CTX:42. A child that inherits the environment looks under another name.
std::string variable_of(const char* key)
{
    char name[128];
    std::snprintf(name, sizeof name, "BTK_%s:%d", key, static_cast<int>(plat_process_id()));
    return name;
}

// Gives the form in which addresses are published: lower-case hex with no prefix. A 64-bit address
// takes at most 16 digits, so 24 characters are enough.
std::string hex_of(const void* pointer)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

} // namespace

TEST(BtkRtl, EnsureStartedTakesOneReferencePerCall)
{
    // The count at this point depends on what ran earlier, so the test compares with it instead of
    // a fixed number. The two references taken below are not given back.
    const int32_t before = btk_rtl_ref_count();
    ASSERT_GT(before, 0) << "the first allocation of the test program starts the library";
    EXPECT_EQ(btk_rtl_ensure_started(), E_OK);
    EXPECT_EQ(btk_rtl_ensure_started(), E_OK);
    EXPECT_EQ(btk_rtl_ref_count(), before + 2);
    EXPECT_EQ(btk_rtl_status(), E_OK);
}

TEST(BtkRtl, OwnerContextIsPublishedInTheEnvironment)
{
    btkLibsCtx* ctx = btk_get_libs_ctx();
    ASSERT_NE(ctx, nullptr);
    // An owner refers to itself and sits in slot 0; a secondary context points to another context
    // and has a higher slot.
    EXPECT_EQ(ctx->owner, ctx);
    EXPECT_EQ(ctx->slot_index, 0);
    EXPECT_EQ(ctx->flags & (BTK_CTX_OWNER | BTK_CTX_CONSTRUCTED), BTK_CTX_OWNER | BTK_CTX_CONSTRUCTED);
    const char* value = plat_env_get(variable_of("LIBS_CTX").c_str());
    ASSERT_NE(value, nullptr);
    // hex_of returns a std::string, so this compares the text of the variable and not two
    // pointers.
    EXPECT_EQ(value, hex_of(ctx));
    EXPECT_EQ(btk_shared_object_get("LIBS_CTX"), ctx);
}

TEST(BtkRtl, OwnerKeepsTheStartUpDirectory)
{
    char16_t directory[261];
    const uint32_t length = plat_get_current_directory_w(261, directory);
    // The length must be above zero and below the buffer size before it is used to build the
    // expected string.
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, 261u);
    const char16_t* kept = btk_get_libs_ctx()->startup_directory;
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::u16string(kept), std::u16string(directory, length));
}

TEST(BtkRtl, LastTermStopsAndANewReferenceStartsAgain)
{
    // Starts from a stopped runtime, where status, context and variable are all gone. Two starts
    // then need two releases: after the first the status is still E_OK, after the second it is
    // E_NOT_INITIALIZED. The extra release at zero must not push the count to -1, or the next
    // start would be counted wrongly.
    IN_CHILD({
        stop_runtime();
        CHILD_CHECK(btk_rtl_status() == E_NOT_INITIALIZED);
        CHILD_CHECK(btk_get_libs_ctx() == nullptr);
        CHILD_CHECK(plat_env_get(variable_of("LIBS_CTX").c_str()) == nullptr);
        btk_rtl_term(); // a release without a reference changes nothing
        CHILD_CHECK(btk_rtl_ref_count() == 0);

        CHILD_CHECK(btk_rtl_init() == E_OK);
        CHILD_CHECK(btk_rtl_init() == E_OK);
        btkLibsCtx* ctx = btk_get_libs_ctx();
        CHILD_CHECK(ctx != nullptr && ctx->owner == ctx);
        const char* value = plat_env_get(variable_of("LIBS_CTX").c_str());
        CHILD_CHECK(value != nullptr && value == hex_of(ctx));
        btk_rtl_term();
        CHILD_CHECK(btk_rtl_status() == E_OK);
        btk_rtl_term();
        CHILD_CHECK(btk_rtl_status() == E_NOT_INITIALIZED);
    });
}

TEST(BtkRtl, StatusReadsInProgressWhileASecondModuleStarts)
{
    // The extra reference keeps the owner's context alive when the runtime stops, and publishing
    // it again makes the next start a secondary one. While this thread holds slot 1 the starter
    // cannot finish, so the loop surely gets to see E_IN_PROGRESS, and a second start returns that
    // code instead of waiting. After the slot is let go the starter ends with slot 1, and the
    // owner's count goes from 1 to 2.
    IN_CHILD({
        btkLibsCtx* owner = btk_get_libs_ctx();
        btk_libs_ctx_addref(owner);
        stop_runtime();
        btk_shared_object_publish("LIBS_CTX", owner); // under this child's process id
        CHILD_CHECK(owner->ref_count == 1);
        // Holding slot 1 stops the second module's start-up where it takes
        // its slot.
        PlatCriticalSection* slot_one = &owner->slot_table->slots[1].section;
        plat_critical_section_enter(slot_one);
        int32_t started = -1;
        std::thread starter([&started] { started = btk_rtl_init(); });
        while (btk_rtl_status() != E_IN_PROGRESS)
            plat_yield();
        CHILD_CHECK(btk_rtl_init() == E_IN_PROGRESS);
        plat_critical_section_leave(slot_one);
        starter.join();
        CHILD_CHECK(started == E_OK);
        CHILD_CHECK(btk_rtl_status() == E_OK);
        btkLibsCtx* ctx = btk_get_libs_ctx();
        CHILD_CHECK(ctx != nullptr && ctx != owner && ctx->owner == owner);
        CHILD_CHECK(ctx->slot_index == 1 && owner->slot_table->slots[1].ctx == ctx);
        CHILD_CHECK(owner->ref_count == 2);
        CHILD_CHECK((ctx->flags & BTK_CTX_OWNER) == 0);
        CHILD_CHECK(ctx->key_index == owner->key_index && ctx->lock_object == owner->lock_object);
    });
}

TEST(BtkLibsCtx, SecondContextTakesSlotOneAndReleasingItFreesOnlyThat)
{
    btkLibsCtx* owner = btk_get_libs_ctx();
    ASSERT_NE(owner, nullptr);
    // Kept because constructing a second context raises the owner's count and releasing it does
    // not lower it again.
    const int32_t owner_count = owner->ref_count;
    auto* second = static_cast<btkLibsCtx*>(btk_pvt_alloc(sizeof(btkLibsCtx)));
    ASSERT_EQ(btk_libs_ctx_construct(second, owner), E_OK);
    EXPECT_EQ(second->slot_index, 1);
    EXPECT_EQ(owner->ref_count, owner_count + 1);
    // Only the low eight flag bits are taken over from the owner. Its higher bits are left out,
    // and the constructed bit is set for the new context itself.
    EXPECT_EQ(second->flags, (owner->flags & 0xFFu) | BTK_CTX_CONSTRUCTED);
    EXPECT_EQ(second->main_thread_id, owner->main_thread_id);
    EXPECT_EQ(owner->slot_table->slots[1].ctx, second);

    btk_libs_ctx_release(second);
    EXPECT_EQ(owner->slot_table->slots[1].ctx, nullptr);
    EXPECT_EQ(owner->slot_table->slots[0].ctx, owner);
    EXPECT_EQ(owner->ref_count, owner_count + 1) << "the owner's count stays with the module's shutdown";
    // Puts back by hand the reference that a module's shutdown would return, so later tests see
    // the count they expect.
    owner->ref_count = owner_count;
}

TEST(BtkLibsCtx, EveryTakenSlotFailsTheNextModule)
{
    btkLibsCtx* owner = btk_get_libs_ctx();
    const int32_t owner_count = owner->ref_count;
    btkLibsCtx* seconds[BTK_LIBS_SLOTS] = {};
    // Starts at 1 because the owner holds slot 0. Each new context gets the lowest free slot, so
    // index and slot agree.
    for (int32_t i = 1; i < BTK_LIBS_SLOTS; ++i) {
        seconds[i] = static_cast<btkLibsCtx*>(btk_pvt_alloc(sizeof(btkLibsCtx)));
        ASSERT_EQ(btk_libs_ctx_construct(seconds[i], owner), E_OK) << i;
        ASSERT_EQ(seconds[i]->slot_index, i);
    }
    // A local object, so it is ended with btk_libs_ctx_destruct below and not with the release
    // used for the allocated contexts. Its null slot_section shows that it holds no slot.
    btkLibsCtx extra;
    EXPECT_EQ(btk_libs_ctx_construct(&extra, owner), E_TOO_MANY_MODULES);
    EXPECT_EQ(extra.slot_section, nullptr);
    // One reference for each context that got a slot; the failed one adds none.
    EXPECT_EQ(owner->ref_count, owner_count + BTK_LIBS_SLOTS - 1);
    btk_libs_ctx_destruct(&extra);
    for (int32_t i = 1; i < BTK_LIBS_SLOTS; ++i)
        btk_libs_ctx_release(seconds[i]);
    owner->ref_count = owner_count;
}

TEST(BtkRtl, StartUpFailsWhenEverySecondarySlotIsTaken)
{
    // Fills slots 1 and up, then restarts this process as one more module, for which no slot is
    // left. The failed start must leave no context behind and the owner's count unchanged, and its
    // code stays readable as the status. Registering a module then fails with -1 and
    // E_INTERNAL_ERROR, while allocation still works.
    IN_CHILD({
        btkLibsCtx* owner = btk_get_libs_ctx();
        for (int32_t i = 1; i < BTK_LIBS_SLOTS; ++i) {
            auto* other = static_cast<btkLibsCtx*>(btk_pvt_alloc(sizeof(btkLibsCtx)));
            CHILD_CHECK(btk_libs_ctx_construct(other, owner) == E_OK);
        }
        btk_libs_ctx_addref(owner);
        stop_runtime();
        btk_shared_object_publish("LIBS_CTX", owner);
        const int32_t owner_count = owner->ref_count;
        CHILD_CHECK(btk_rtl_init() == E_TOO_MANY_MODULES);
        CHILD_CHECK(btk_rtl_status() == E_TOO_MANY_MODULES);
        CHILD_CHECK(btk_get_libs_ctx() == nullptr);
        CHILD_CHECK(owner->ref_count == owner_count);
        int32_t status = 0;
        static int identity = 0;
        CHILD_CHECK(btk_dlm_register_module("late", &identity, nullptr, nullptr, &status) == -1);
        CHILD_CHECK(status == E_INTERNAL_ERROR);
        void* block = btk_malloc(16); // the allocators work without a context
        CHILD_CHECK(block != nullptr);
        btk_free(block);
    });
}

TEST(BtkSharedObject, OnlyWhatThisProcessPublishedIsFound)
{
    int object = 0;
    const std::string name = variable_of("TEST_OBJECT");
    // Inherited or forged variables are never taken as addresses.
    const struct {
        const char* value;
    } forged[] = {{"zz12"}, {""}, {"0"}, {"  1f"}};
    for (const auto& c : forged) {
        plat_env_set(name.c_str(), c.value);
        EXPECT_EQ(btk_shared_object_get("TEST_OBJECT"), nullptr) << c.value;
    }
    // This value is well formed and names a real object, yet it is refused because nothing was
    // published under the key.
    plat_env_set(name.c_str(), hex_of(&object).c_str());
    EXPECT_EQ(btk_shared_object_get("TEST_OBJECT"), nullptr);

    btk_shared_object_publish("TEST_OBJECT", &object);
    EXPECT_EQ(plat_env_get(name.c_str()), hex_of(&object));
    EXPECT_EQ(btk_shared_object_get("TEST_OBJECT"), &object);

    int other = 0;
    // The key is published now, but the variable no longer matches what was published. The lookup
    // gives null, neither the old address nor the new one.
    plat_env_set(name.c_str(), hex_of(&other).c_str());
    EXPECT_EQ(btk_shared_object_get("TEST_OBJECT"), nullptr);

    btk_shared_object_remove("TEST_OBJECT");
    // Removing clears the variable too, although its value had been changed since publishing.
    EXPECT_EQ(plat_env_get(name.c_str()), nullptr);
    EXPECT_EQ(btk_shared_object_get("TEST_OBJECT"), nullptr);
}

TEST(BtkRtl, ForgedContextVariableStartsTheModuleAsOwner)
{
    // The second value is replaced by the address of a local int before the loop, so one round has
    // unreadable text and the other a real address that is no context. In both the module must
    // ignore the variable and become owner in slot 0.
    IN_CHILD({
        stop_runtime();
        int stranger = 0;
        const char* values[] = {"not-hex", "12345678"};
        std::string forged = hex_of(&stranger);
        values[1] = forged.c_str();
        for (const char* value : values) {
            // Has to come after the runtime has stopped, since stopping removes this variable.
            plat_env_set(variable_of("LIBS_CTX").c_str(), value);
            CHILD_CHECK(btk_rtl_init() == E_OK);
            btkLibsCtx* ctx = btk_get_libs_ctx();
            CHILD_CHECK(ctx != nullptr && ctx->owner == ctx && ctx->slot_index == 0);
            // Ends the round with no runtime, so that the next btk_rtl_init is a true start and
            // reads the next value.
            stop_runtime();
        }
    });
}

TEST(BtkRtl, EnvironmentAtTheOwnersStartDecidesItsFlags)
{
    // What counts is whether a variable exists, not its value: an empty NOINTERACT sets the flag,
    // and BTK_UNICODE_DISABLED=0 still disables. Each change needs a stop and a start, as the
    // flags are settled when the owner starts.
    IN_CHILD({
        CHILD_CHECK(btk_unicode_enabled() == (plat_env_get("BTK_UNICODE_DISABLED") == nullptr ? 1 : 0));
        stop_runtime();
        plat_env_set("NOINTERACT", "");
        plat_env_set("BTK_UNICODE_DISABLED", "0");
        CHILD_CHECK(btk_rtl_init() == E_OK);
        CHILD_CHECK((btk_get_libs_ctx()->flags & BTK_CTX_NONINTERACTIVE) != 0);
        CHILD_CHECK(btk_unicode_enabled() == 0);
        stop_runtime();
        plat_env_unset("NOINTERACT");
        plat_env_unset("BTK_UNICODE_DISABLED");
        CHILD_CHECK(btk_rtl_init() == E_OK);
        CHILD_CHECK((btk_get_libs_ctx()->flags & BTK_CTX_NONINTERACTIVE) == 0);
        CHILD_CHECK(btk_unicode_enabled() == 1);
    });
}

TEST(BtkRtl, LowMemoryGobblingLeavesLaterMemoryAboveFourGigabytes)
{
    // Runs in a child because the start-up takes up address space below 4 GB, which the other
    // tests should not lose. The limit is 1 << 32, and both a direct reservation and a malloc
    // block must lie at or above it.
    IN_CHILD({
        stop_runtime();
        plat_env_set("KVX_MEMMGR_GOBBLE_LOWMEM", "");
        CHILD_CHECK(btk_rtl_init() == E_OK);
        constexpr uintptr_t line = uintptr_t{1} << 32;
        void* region = plat_vmem_reserve(65536);
        CHILD_CHECK(region != nullptr && reinterpret_cast<uintptr_t>(region) >= line);
        plat_vmem_release(region);
        void* block = std::malloc(64);
        CHILD_CHECK(reinterpret_cast<uintptr_t>(block) >= line);
        std::free(block);
    });
}

TEST(BtkRtl, MainThreadIsTheOneThatCreatedTheOwner)
{
    EXPECT_EQ(btk_is_main_thread(), 1);
    // Begins at -1, which is neither answer, so a thread that never wrote its result would show.
    int32_t other = -1;
    std::thread([&other] { other = btk_is_main_thread(); }).join();
    EXPECT_EQ(other, 0);
    // With the runtime stopped there is no recorded main thread to compare with, and even a new
    // thread is told 1.
    IN_CHILD({
        stop_runtime();
        int32_t without_context = -1;
        std::thread([&without_context] { without_context = btk_is_main_thread(); }).join();
        CHILD_CHECK(without_context == 1);
    });
}

TEST(BtkRtl, ProcessOnceGoesToTheFirstCallerOnly)
{
    btkLibsCtx* owner = btk_get_libs_ctx()->owner;
    // The argument true only asks whether the job is still open; false claims it. The caller that
    // claims it must later mark the job as done.
    EXPECT_TRUE(btk_process_once_begin(true));
    EXPECT_EQ(owner->flags & (BTK_CTX_ONCE_RUNNING | BTK_CTX_ONCE_DONE), 0u) << "a probe takes nothing";
    EXPECT_TRUE(btk_process_once_begin(false));
    EXPECT_NE(owner->flags & BTK_CTX_ONCE_RUNNING, 0u);
    // Ends the job as its runner would, clearing the running bit and setting the done bit in one
    // assignment. From then on both kinds of call return false.
    owner->flags = (owner->flags & ~BTK_CTX_ONCE_RUNNING) | BTK_CTX_ONCE_DONE;
    EXPECT_FALSE(btk_process_once_begin(false));
    EXPECT_FALSE(btk_process_once_begin(true));
}

TEST(BtkRtl, HandlesOverTheSharedObjectsServeOtherModules)
{
    btk_sync_handle* lock = btk_runtime_lock();
    btk_sync_handle* key = btk_runtime_key();
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(key, nullptr);
    ASSERT_NE(btk_slot_lock(), nullptr);
    // The handles wrap objects that already exist in the context, so locking through a handle and
    // locking the native object exclude each other.
    EXPECT_EQ(btk_mutex_native(lock), btk_get_libs_ctx()->lock_object);
    EXPECT_EQ(btk_mutex_native(btk_slot_lock()), btk_get_libs_ctx()->slot_section);
    EXPECT_EQ(btk_tls_key_index(key), btk_get_libs_ctx()->key_index);
    // The key gives the same record as btk_thread_data, so code that holds only the key reaches
    // the thread's data too.
    EXPECT_EQ(btk_tls_get(key), btk_thread_data());
    btk_mutex_lock(lock);
    btk_mutex_lock(lock); // re-entrant
    btk_mutex_unlock(lock);
    btk_mutex_unlock(lock);
    IN_CHILD({
        stop_runtime();
        CHILD_CHECK(btk_runtime_lock() == nullptr && btk_runtime_key() == nullptr && btk_slot_lock() == nullptr);
    });
}

TEST(BtkRtl, StartUpMakesTheMainThreadsData)
{
    btkThreadData* data = btk_thread_data();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->self, data);
    // A clear bit tells that start-up made this record, not a first request from the thread.
    EXPECT_EQ(data->flags & BTK_THREAD_DATA_ON_DEMAND, 0u);
    EXPECT_EQ(data->ctx, btk_get_libs_ctx());
}

TEST(BtkRtl, ProcessOnceWaitsWhileTheJobRuns)
{
    btkLibsCtx* owner = btk_get_libs_ctx()->owner;
    // Claims the job so the waiter finds it running. This works only while the job is still open:
    // with the done bit set, the call would return false.
    ASSERT_TRUE(btk_process_once_begin(false));
    int32_t waited = -1;
    std::thread waiter([&waited] { waited = btk_process_once_begin(false) ? 1 : 0; });
    // Whether the waiter arrives before or after the end, it gets false; when
    // it sleeps, ending the job the way the call table's end does wakes it.
    btk_mutex_lock(btk_runtime_lock());
    // The flags change under the runtime lock, so a waiter cannot check them, miss the broadcast
    // and then sleep for good.
    owner->flags = (owner->flags & ~BTK_CTX_ONCE_RUNNING) | BTK_CTX_ONCE_DONE;
    btk_cond_broadcast(owner->once_condition);
    btk_mutex_unlock(btk_runtime_lock());
    waiter.join();
    // Read after the join, so the thread's write is complete. False means the waiter must not run
    // the job itself.
    EXPECT_EQ(waited, 0);
}
