#include "zarevud/asyncore/btk_asyncore.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "zarevud/asyncore/srcaevents/btkevhandler.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

namespace {

bool owns_its_section(const btk_sync_handle* handle)
{
    return (handle->flags & BTK_SYNC_OWNED) != 0;
}

// A secondary library context of this process; the owner's count is put
// back when it goes, as a module's shutdown would.
struct SecondaryContext {
    btkLibsCtx* owner = btk_get_libs_ctx();
    int32_t owner_count = owner->ref_count;
    btkLibsCtx* ctx = static_cast<btkLibsCtx*>(btk_pvt_alloc(sizeof(btkLibsCtx)));
    SecondaryContext() { EXPECT_EQ(btk_libs_ctx_construct(ctx, owner), E_OK); }
    ~SecondaryContext()
    {
        btk_libs_ctx_release(ctx);
        owner->ref_count = owner_count;
    }
};

btk_realloc_fn s_real_realloc = nullptr;

void* failing_realloc(void*, size_t)
{
    return nullptr;
}

} // namespace

TEST(BtkEvArray, ReserveGrowsToEvenCapacities)
{
    btk_ev_array array{};
    EXPECT_TRUE(btk_ev_array_reserve(&array, 1));
    EXPECT_EQ(array.capacity, 2);
    EXPECT_TRUE(btk_ev_array_reserve(&array, 5));
    EXPECT_EQ(array.capacity, 6);
    EXPECT_EQ(array.items[5], nullptr);
    void** items = array.items;
    EXPECT_TRUE(btk_ev_array_reserve(&array, 6));
    EXPECT_TRUE(btk_ev_array_reserve(&array, 0));
    EXPECT_EQ(array.capacity, 6);
    EXPECT_EQ(array.items, items);

    // A failed reallocation leaves count, capacity and block as they were.
    s_real_realloc = btk_pvt_alloc_table.reallocate;
    btk_pvt_alloc_table.reallocate = failing_realloc;
    EXPECT_FALSE(btk_ev_array_reserve(&array, 7));
    btk_pvt_alloc_table.reallocate = s_real_realloc;
    EXPECT_EQ(array.capacity, 6);
    EXPECT_EQ(array.items, items);
    btk_ev_array_release(&array);

    // One item at a time: two slots at a time, never doubling.
    int capacities[4] = {};
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(btk_ev_array_append(&array, &values[i]));
        capacities[i] = array.capacity;
    }
    EXPECT_EQ(capacities[0], 2);
    EXPECT_EQ(capacities[2], 4);
    EXPECT_EQ(capacities[3], 4);
    EXPECT_EQ(array.items[3], &values[3]);
    btk_ev_array_release(&array);
}

TEST(BtkAsyncore, OwnerModuleAloneMakesAndDestroysTheRoot)
{
    unsetenv("KVXSRC");
    btkLibsCtx* owner = btk_get_libs_ctx();
    btkAsyncoreModule* module = btk_asyncore_this_module();
    EXPECT_EQ(module->status, E_NOT_INITIALIZED);
    EXPECT_EQ(btk_asyncore_start(), 0);
    EXPECT_EQ(module->status, 0);

    btkEvCtx* root = module->event_ctx;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->root, root);
    EXPECT_EQ(root->ref_count, 1);
    EXPECT_EQ(root->flags, 0u);
    EXPECT_EQ(root->libs_ctx, owner);
    EXPECT_EQ(owner->event_ctx, root);
    ASSERT_NE(root->shared, nullptr);
    EXPECT_EQ(root->shared->ref_count, 1);
    EXPECT_EQ(root->shared->arrays[0].count, 1);
    EXPECT_EQ(root->shared->arrays[0].items[0], nullptr);
    EXPECT_EQ(root->shared->arrays[1].items[0], root->shared->arrays[2].items[0]);
    // Two sections, each behind a handle that does not own it.
    ASSERT_NE(root->event_lock, nullptr);
    ASSERT_NE(root->shared->shared_lock, nullptr);
    EXPECT_NE(root->event_lock, root->shared->shared_lock);
    EXPECT_EQ(btk_mutex_native(module->event_lock), root->event_lock);
    EXPECT_EQ(btk_mutex_native(module->shared_lock), root->shared->shared_lock);
    EXPECT_FALSE(owns_its_section(module->event_lock));
    EXPECT_FALSE(owns_its_section(module->shared_lock));
    EXPECT_GE(module->attach_id, 0);
    EXPECT_GE(module->detach_id, 0);
    EXPECT_GE(btk_asyncore_job_cores(), 2);
    ASSERT_NE(owner->asyncore_ctx, nullptr);
    EXPECT_EQ(static_cast<btkAsyncoreCtx*>(owner->asyncore_ctx)->ref_count, 1);

    // A second start only counts.
    EXPECT_EQ(btk_asyncore_start(), 0);
    btk_asyncore_end();
    EXPECT_EQ(module->event_ctx, root);

    btk_asyncore_end();
    EXPECT_EQ(module->status, E_NOT_INITIALIZED);
    EXPECT_EQ(module->event_ctx, nullptr);
    EXPECT_EQ(module->event_lock, nullptr);
    EXPECT_EQ(module->shared_lock, nullptr);
    EXPECT_EQ(module->attach_id, -1);
    EXPECT_EQ(module->detach_id, -1);
    EXPECT_EQ(owner->event_ctx, nullptr);
    EXPECT_EQ(owner->asyncore_ctx, nullptr);
    EXPECT_EQ(module->ctx_status, E_NOT_INITIALIZED);
}

TEST(BtkAsyncore, KvxsrcSetsTheFirstFlagBit)
{
    struct Case {
        const char* value; // null: unset
        uint32_t flags;
    };
    const Case cases[] = {{nullptr, 0}, {"", 0}, {"1", BTK_EV_CTX_KVXSRC}, {"/src", BTK_EV_CTX_KVXSRC}};
    for (const Case& c : cases) {
        if (c.value != nullptr)
            setenv("KVXSRC", c.value, 1);
        else
            unsetenv("KVXSRC");
        ASSERT_EQ(btk_asyncore_start(), 0);
        EXPECT_EQ(btk_asyncore_this_module()->event_ctx->flags, c.flags) << (c.value ? c.value : "unset");
        btk_asyncore_end();
    }
    unsetenv("KVXSRC");
}

TEST(BtkAsyncore, SecondaryModuleBeforeTheOwnerMakesTheRoot)
{
    SecondaryContext secondary;
    btkLibsCtx* owner = secondary.owner;
    btkAsyncoreModule other = BTK_ASYNCORE_MODULE_INIT;
    ASSERT_EQ(btk_asyncore_module_init(&other, secondary.ctx), 0);

    auto* root = static_cast<btkEvCtx*>(owner->event_ctx);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ref_count, 2);
    EXPECT_EQ(root->shared->ref_count, 2);
    EXPECT_EQ(other.event_ctx->root, root);
    EXPECT_EQ(secondary.ctx->event_ctx, other.event_ctx);
    EXPECT_EQ(other.event_ctx->shared, root->shared);
    ASSERT_NE(root->event_lock, nullptr);
    ASSERT_NE(root->shared->shared_lock, nullptr);
    EXPECT_EQ(other.event_ctx->event_lock, root->event_lock);
    EXPECT_EQ(other.attach_id, -1);
    EXPECT_EQ(other.detach_id, -1);
    // Both share one record of the core's context.
    EXPECT_EQ(secondary.ctx->asyncore_ctx, owner->asyncore_ctx);

    // The owner module takes that root without a new reference and wraps the
    // sections made for it.
    btkAsyncoreModule* module = btk_asyncore_this_module();
    ASSERT_EQ(btk_asyncore_start(), 0);
    EXPECT_EQ(module->event_ctx, root);
    EXPECT_EQ(root->ref_count, 2);
    EXPECT_EQ(btk_mutex_native(module->event_lock), root->event_lock);
    EXPECT_EQ(btk_mutex_native(module->shared_lock), root->shared->shared_lock);
    EXPECT_EQ(static_cast<btkAsyncoreCtx*>(owner->asyncore_ctx)->ref_count, 2);

    // Whichever module ends last destroys the root.
    btk_asyncore_module_term(&other);
    EXPECT_EQ(root->ref_count, 1);
    EXPECT_EQ(root->shared->ref_count, 1);
    EXPECT_EQ(secondary.ctx->event_ctx, nullptr);
    btk_asyncore_end();
    EXPECT_EQ(owner->event_ctx, nullptr);
    EXPECT_EQ(owner->asyncore_ctx, nullptr);
}

TEST(BtkAsyncore, CallbacksRunWhenAModuleNamedAsyncoreComes)
{
    // Registered before the start: the attach callback runs inside its
    // registration and the identifier stays -1.
    int identity = 0;
    const int32_t id = btk_dlm_register_module("asyncore", &identity, nullptr, nullptr, nullptr);
    ASSERT_GE(id, 0);
    btkAsyncoreModule* module = btk_asyncore_this_module();
    ASSERT_EQ(btk_asyncore_start(), 0);
    EXPECT_EQ(module->attach_id, -1);
    EXPECT_GE(module->detach_id, 0);

    // The attach made the 2-second sweep timer, armed, in the shared record;
    // the departure runs the detach callback, which stops it.
    auto* timer = static_cast<btkEvTimer*>(module->event_ctx->shared->extension_timer);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->Record()->IsArmed());
    btk_dlm_unregister_module(id);
    EXPECT_FALSE(timer->Record()->IsArmed());
    EXPECT_EQ(module->detach_id, -1);
    // The end frees the timer with the shared record (the sanitizer pass
    // catches a leak).
    btk_asyncore_end();
    EXPECT_EQ(module->event_ctx, nullptr);
}
