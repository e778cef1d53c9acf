// The directory cache: kept listings by location string, a red-black tree of
// slots by name, least-recently-used recycling beyond 256 slots, the
// eligible list and the cache-all switch. A kept listing is shared by
// handle: the cache's own copy of the directory object holds the listing
// and is flagged lent while a reader borrows the handle.
#include "coretools/files/dka_dir.h"

#include "coretools/services/ct_btree.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_time.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_events.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/internal/dka_internal.h"
#include "platform/plat_thread.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {


// The name is the first field, so a tree key (the name's address) leads
// back to its slot.
struct CacheSlot {
    // The text is the tree key, so it may change only while the slot has no node in the tree. It
    // holds fewer than DKA_NAME_MAX characters, because dka_add_dir_to_cache turns longer
    // locations away.
    char16_t name[DKA_NAME_MAX];
    int32_t last_use; // seconds
    uint64_t use_order; // orders the uses within one second of last_use
    dka* object; // the cache's copy; its stream shares the listing handle
    DataSlot* slots;
    int32_t state; // DKA_DIR_*
    int32_t value; // the location kind's per-slot value, -1 when free
};

// Every field is read and written under cache_lock(). The slots are allocated one by one, so
// growing the vector moves pointers and not the slots, and the tree keys inside them stay valid.
struct DirCache {
    std::vector<CacheSlot*> slots;
    btree* tree = nullptr;
    // Counts the slots in state DKA_DIR_FREE that wait for reuse: clean_slot raises it and
    // place_slot lowers it. The two must stay paired, or place_slot scans for nothing or overlooks
    // a free slot.
    int32_t free_count = 0;
    int32_t cache_all = 0;
    std::vector<std::u16string> eligible;
    uint64_t uses = 0; // the last slot use handed out
};

DirCache s_cache;

// Created on first use. It has to be recursive because dropping a slot calls dka_close with the
// lock held, and dka_close can come back through dka_dir_cache_hand_back.
thrMutex* cache_lock()
{
    static thrMutex* const s_lock = dka_make_mutex(1);
    return s_lock;
}

// Adding, finding and deleting must all use this same order, or nodes become unreachable.
int compare_names(const void* first, const void* second)
{
    return ct_wcscmp(static_cast<const char16_t*>(first), static_cast<const char16_t*>(second));
}

void print_slot_name(const void* key)
{
    ct_printf("%ws", static_cast<const char16_t*>(key));
}

int32_t now_seconds()
{
    ct_timeval now{};
    ct_gettimeofday(&now);
    return now.tv_sec;
}

int thread_number()
{
    return static_cast<int>(plat_current_thread_id());
}

bool is_eligible(const char16_t* name)
{
    for (const std::u16string& entry : s_cache.eligible)
        if (ct_wcscmp(entry.c_str(), name) == 0)
            return true;
    return false;
}

// A linear search. Slots are never taken out of the vector, so a slot keeps its number for the
// life of the process, even when it is recycled for another location.
int32_t slot_number(const CacheSlot* slot)
{
    for (size_t i = 0; i < s_cache.slots.size(); ++i)
        if (s_cache.slots[i] == slot)
            return static_cast<int32_t>(i);
    return -1;
}

// Call with the lock held. The slot's memory outlives the lock, but after unlocking the slot may
// be recycled for another location.
CacheSlot* find_slot(const char16_t* name)
{
    btree_node* node = find_in_btree(s_cache.tree, name, compare_names);
    return node != nullptr ? static_cast<CacheSlot*>(node->key) : nullptr;
}

// The clock counts whole seconds, and a cache filled within one second
// holds many slots of the same last use: the order of the uses tells which
// came first, so that a listing just placed is not the next one recycled.
void mark_use(CacheSlot* slot)
{
    slot->last_use = now_seconds();
    slot->use_order = ++s_cache.uses;
}

// Seconds decide first, then the order. With (100, 7) and (100, 8) the first is older; (99, 9) is
// older than both, although its order number is higher.
bool used_before(const CacheSlot* slot, const CacheSlot* other)
{
    return slot->last_use != other->last_use ? slot->last_use < other->last_use : slot->use_order < other->use_order;
}

// The flag sits on the cache's copy, not on the reader's object. It is set when a listing is added
// or handed out, and cleared by dka_dir_cache_hand_back.
bool is_lent(const CacheSlot* slot)
{
    return slot->object != nullptr && (slot->object->flags & DKA_F_LENT_LISTING) != 0;
}

// Closes the slot's object and frees the slot; false (slot unchanged) when
// the object cannot be closed.
bool clean_slot(CacheSlot* slot, const char* reason)
{
    // Closing comes before any other change, so that a failure leaves the slot, its tree node and
    // the counter as they were.
    if (slot->object != nullptr && dka_is_open(slot->object) && dka_close(slot->object) != DKA_OK)
        return false;
    if (dka_dir_cache_debug())
        ct_printf("dir_cache> t%d cleaned %ws (slot %d - %s)\n", thread_number(), slot->name, slot_number(slot),
                  reason);
    // The node must go while the name is still intact: the lookup compares the text and the key
    // points at it. Clearing the name first would leave a node in the tree that can no longer be
    // found.
    btree_node* node = find_in_btree(s_cache.tree, slot->name, compare_names);
    if (node != nullptr)
        delete_from_btree(s_cache.tree, node);
    if (slot->object != nullptr)
        dka_free_qor_file(&slot->object);
    slot->object = nullptr;
    dataslot_free_all(&slot->slots);
    // The memory is kept; the slot waits here for place_slot to hand it out again.
    ++s_cache.free_count;
    slot->name[0] = 0;
    slot->last_use = 0;
    slot->use_order = 0;
    slot->state = DKA_DIR_FREE;
    slot->value = -1;
    return true;
}

// Drops a slot: a lent one is only marked. 1 when the slot stays (lent, or
// its object could not be closed), 0 when it was cleaned.
int32_t drop_slot(CacheSlot* slot, const char* reason)
{
    // A reader is still using the shared handle, so it must not be closed here. The mark makes the
    // next validating lookup try the drop again.
    if (is_lent(slot)) {
        slot->state = DKA_DIR_DROPPED;
        return 1;
    }
    // Closed here rather than left to clean_slot, so that a failure can be logged and reported as
    // 1.
    if (slot->object != nullptr && dka_is_open(slot->object) && dka_close(slot->object) != DKA_OK) {
        dbg_info_msg("dka_dir_from_cache", "couldn't close cache dir %ws", slot->name);
        return 1;
    }
    clean_slot(slot, reason);
    return 0;
}

// The slot a new listing goes into.
CacheSlot* place_slot()
{
    if (s_cache.free_count > 0) {
        for (CacheSlot* slot : s_cache.slots)
            if (slot->state == DKA_DIR_FREE) {
                // The slot leaves with its state still DKA_DIR_FREE; the caller fills it before
                // releasing the lock.
                --s_cache.free_count;
                return slot;
            }
    }
    // The limit is soft. When every slot is lent, or the oldest one cannot be closed, the code
    // falls through and appends a further slot.
    if (static_cast<int32_t>(s_cache.slots.size()) >= DKA_DIR_CACHE_SLOTS) {
        CacheSlot* oldest = nullptr;
        for (CacheSlot* slot : s_cache.slots)
            if (!is_lent(slot) && (oldest == nullptr || used_before(slot, oldest)))
                oldest = slot;
        if (oldest != nullptr && clean_slot(oldest, "slot recycled")) {
            // Takes back the increment clean_slot just made, since the slot is used again at once.
            --s_cache.free_count;
            return oldest;
        }
    }
    auto* slot = static_cast<CacheSlot*>(getmem_null(sizeof(CacheSlot)));
    if (slot == nullptr)
        return nullptr;
    // A new slot is not added to free_count, because the caller occupies it immediately.
    slot->state = DKA_DIR_FREE;
    slot->value = -1;
    s_cache.slots.push_back(slot);
    if (dka_dir_cache_debug())
        ct_printf("dir_cache> t%d appended %ws (slot %d)\n", thread_number(), u"", slot_number(slot));
    return slot;
}

// The location string of a directory named by a wide text (made absolute);
// false when it cannot be had.
bool location_of_wname(const char16_t* name, char16_t* out)
{
    out[0] = 0;
    // Null, an empty text, ".\" and "./" all mean the current directory. A bare "." does not match
    // and is parsed as a path.
    const bool current = name == nullptr || name[0] == 0 ||
                         (name[0] == u'.' && (name[1] == u'\\' || name[1] == u'/') && name[2] == 0);
    // The current directory is cloned because the object is made absolute and freed below, which
    // must not touch the shared one.
    dka* directory = current ? dka_clone(dka_get_cur_dir()) : dka_new_dir_from_wpath(name);
    bool ok = directory != nullptr;
    if (ok && !dka_is_full_path(directory))
        ok = dka_make_full(directory) == DKA_OK;
    if (ok)
        ok = dka_get_location_string(directory, out, nullptr) == DKA_OK;
    dka_free_qor_file(&directory);
    return ok;
}

// Call with the lock held. A lent listing stays in its slot, marked as dropped.
void nuke_locked(const char16_t* name, const char* reason)
{
    CacheSlot* slot = find_slot(name);
    if (slot == nullptr)
        return;
    if (dka_dir_cache_debug())
        ct_printf("dir_cache> t%d nuked %ws\n", thread_number(), name);
    drop_slot(slot, reason);
}

} // namespace

int32_t dka_dir_cache_debug()
{
    // Read once, so later changes to the environment have no effect. A value starting with f or F,
    // such as "false", means off; anything else that is set, even "0" or an empty value, means on.
    static const int32_t s_debug = [] {
        const char* value = std::getenv("___DIR_CACHE_DEBUG");
        return value != nullptr && value[0] != 'f' && value[0] != 'F' ? 1 : 0;
    }();
    return s_debug;
}

void dka_add_dir_to_cache(const char16_t* location, dka* directory, int32_t open_result)
{
    if (location == nullptr || !dka_valid(directory) || !dka_is_open(directory) || directory->stream == nullptr)
        return;
    thrMutexGuard guard(cache_lock());
    // A listing that its location cannot validate is kept only for an eligible folder or with
    // cache-all on, and then only if the location kind answers DkaIsVirtualFolder with non-zero.
    if (open_result == DKA_DIR_UNVALIDATED &&
        (!(is_eligible(location) || s_cache.cache_all) || dkaloc_call_F(directory, DkaIsVirtualFolder) == 0))
        return;
    if (s_cache.tree == nullptr)
        s_cache.tree = btree_create(0);
    // An existing slot wins whatever its state, even one marked as dropped; the new listing then
    // simply stays uncached.
    if (s_cache.tree == nullptr || find_slot(location) != nullptr)
        return;
    if (dka_wide_length(location) >= DKA_NAME_MAX)
        return;
    dka* copy = dka_clone(directory);
    if (copy == nullptr)
        return;
    auto* stream = static_cast<dka_stream*>(getmem_null(sizeof(dka_stream)));
    if (stream == nullptr) {
        dka_free_qor_file(&copy);
        return;
    }
    // Two stream objects now share one listing handle. dka_dir_cache_hand_back later compares this
    // handle to find the slot.
    stream->file = directory->stream->file;
    copy->stream = stream;
    // The copy starts out lent: the opener is still reading through the handle and counts as its
    // first borrower.
    copy->flags |= DKA_F_OPEN | DKA_F_LENT_LISTING;
    directory->flags |= DKA_F_BORROWED_LISTING;
    if (run_mode_is(DKA_TRACE_RUN_MODE))
        dbg_info_msg("dka_add_dir_to_cache", "Created new dka at: %x\n",
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(copy)));
    CacheSlot* slot = place_slot();
    if (slot == nullptr) {
        // Nowhere to keep it: the opener keeps its own listing after all.
        directory->flags &= ~DKA_F_BORROWED_LISTING;
        // Detaches the shared handle before the close, which would otherwise take it away from the
        // opener.
        copy->stream->file = nullptr;
        copy->flags &= ~DKA_F_LENT_LISTING;
        dka_close(copy);
        dka_free_qor_file(&copy);
        return;
    }
    // The name must be in place before btree_add, which stores its address as the key.
    ct_wcscpy(slot->name, location);
    mark_use(slot);
    slot->object = copy;
    slot->slots = nullptr;
    // The open result doubles as the state: 0 becomes DKA_DIR_CACHED and 19 DKA_DIR_UNVALIDATED.
    slot->state = open_result;
    slot->value = -1;
    btree_add(s_cache.tree, slot->name, compare_names);
    if (dka_dir_cache_debug())
        print_btree(s_cache.tree, print_slot_name);
}

int32_t dka_dir_from_cache(const char16_t* location, dka** cached, int32_t* slot_out, int32_t find, dka* asking,
                           int32_t drop)
{
    if (cached != nullptr)
        *cached = nullptr;
    if (slot_out != nullptr)
        *slot_out = -1;
    if (location == nullptr)
        return 0;
    thrMutexGuard guard(cache_lock());
    if (s_cache.tree == nullptr)
        return 0;
    // Returns 1 with *cached null, so a caller must test *cached and not just the result before
    // using a listing.
    if (!is_eligible(location) && !s_cache.cache_all && asking != nullptr &&
        dkaloc_call_FP(asking, DkaDirCacheEligible, const_cast<char16_t*>(location)) == 0)
        return 1; // not cachable
    CacheSlot* slot = find_slot(location);
    if (slot == nullptr)
        return 0;
    bool validate = false;
    // Set when cache-all is switched on. The mark is used up here: the slot becomes an ordinary
    // cached one, or a dropped one if the asking object has another location type.
    if (slot->state == DKA_DIR_REVALIDATE) {
        slot->state = asking != nullptr && slot->object != nullptr && asking->loc_type != slot->object->loc_type
                          ? DKA_DIR_DROPPED
                          : DKA_DIR_CACHED;
        validate = true;
    }
    bool accepted = false;
    // A pure find accepts the slot in any state, without asking the location.
    if (find && !drop) {
        accepted = true;
    } else if (slot->state != DKA_DIR_DROPPED && !drop) {
        // Cache-all and eligible folders are trusted without a check, except that a slot just
        // taken out of DKA_DIR_REVALIDATE skips the cache-all shortcut once. Otherwise the
        // location decides, and 0 from DkaDirCacheInvalid keeps the slot.
        if (s_cache.cache_all && !validate)
            accepted = true;
        else if (is_eligible(location))
            accepted = true;
        else
            accepted = dkaloc_call_FLP(slot->object, DkaDirCacheInvalid, slot->name) == 0;
    }
    // 0 means the slot is gone and the caller may open and cache the folder afresh. 1 means it had
    // to stay, and *cached is still null.
    if (!accepted)
        return drop_slot(slot, "invalid");
    if (cached != nullptr && !find && is_lent(slot)) {
        dbg_info_msg("dka_dir_from_cache", "two people reading the same dir, second one the hard way");
        return 1;
    }
    // A listing of another location type is not lent, yet the result is still 1. Only lending
    // refreshes the last use; a plain query does not protect a slot from recycling.
    if (cached != nullptr && (asking == nullptr || asking->loc_type == slot->object->loc_type)) {
        mark_use(slot);
        slot->object->flags |= DKA_F_LENT_LISTING;
        *cached = slot->object;
    }
    if (slot_out != nullptr)
        *slot_out = slot_number(slot);
    return 1;
}

int32_t dka_dir_cache_hand_back(dka* borrower)
{
    if (!dka_valid(borrower) || borrower->stream == nullptr)
        return 0;
    thrMutexGuard guard(cache_lock());
    // Matches by listing handle, not by name. A slot marked as dropped while lent keeps that
    // state, so it is cleaned at a later lookup and not here.
    for (CacheSlot* slot : s_cache.slots) {
        if (slot->state == DKA_DIR_FREE || slot->object == nullptr || slot->object->stream == nullptr ||
            slot->object->stream->file != borrower->stream->file)
            continue;
        slot->object->flags &= ~DKA_F_LENT_LISTING;
        return 1;
    }
    return 0;
}

void dka_dir_cache_nuke(const char16_t* location)
{
    if (location == nullptr)
        return;
    thrMutexGuard guard(cache_lock());
    nuke_locked(location, "nuked");
}

// Does nothing when no location string can be had for the name.
void dka_dir_cache_invalidate_wname(const char16_t* directory_name)
{
    char16_t location[DKA_NAME_MAX];
    if (location_of_wname(directory_name, location))
        dka_dir_cache_nuke(location);
}

void dka_dir_cache_invalidate(dka* object, int32_t with_self)
{
    if (!dka_valid(object))
        return;
    char16_t location[DKA_NAME_MAX];
    if (dka_is_dir(object)) {
        location[0] = 0;
        // The directory's own listing goes only on request, for instance when its contents
        // changed.
        if (with_self && dka_get_location_string(object, location, nullptr) == DKA_OK)
            dka_dir_cache_nuke(location);
        dka* parent = nullptr;
        if (dka_alloc_qor_file(&parent) != DKA_OK)
            return;
        location[0] = 0;
        // The parent's listing shows this directory as an entry, so it goes in either case. A root
        // has no parent (code 14), and nothing more is dropped.
        if (dka_get_parent_dir(object, parent) == DKA_OK && dka_get_location_string(parent, location, nullptr) == DKA_OK)
            dka_dir_cache_nuke(location);
        dka_free_qor_file(&parent);
        return;
    }
    location[0] = 0;
    if (dka_get_location_string(object, location, nullptr) == DKA_OK)
        dka_dir_cache_nuke(location);
}

namespace {

// Drops the entry of the folder holding a parsed path.
void invalidate_parsed(dka* object)
{
    // Takes ownership of the object and frees it at the end. A path parsed as a directory drops
    // its parent's entry but not its own.
    if (object == nullptr)
        return;
    if (!dka_is_full_path(object))
        dka_make_full(object);
    dka_dir_cache_invalidate(object, 0);
    dka_free_qor_file(&object);
}

} // namespace

void dka_dir_cache_invalidate_wpath(const char16_t* path)
{
    invalidate_parsed(path != nullptr ? dka_new_from_wpath(path) : nullptr);
}

void dka_dir_cache_invalidate_path(const char* path)
{
    invalidate_parsed(path != nullptr ? dka_new_from_path(path) : nullptr);
}

// The result is 1 even when the location cannot be determined. The absolute location string is
// stored, since that is what slot names and lookups are compared with.
int32_t dka_dir_cache_add_eligible(const char16_t* directory_name)
{
    char16_t location[DKA_NAME_MAX];
    if (!location_of_wname(directory_name, location))
        return 1;
    thrMutexGuard guard(cache_lock());
    if (!is_eligible(location))
        s_cache.eligible.emplace_back(location);
    return 1;
}

int32_t dka_dir_cache_add_eligible_str(const char* directory_name)
{
    if (directory_name == nullptr)
        return 1;
    char16_t wide[DKA_NAME_MAX];
    // The length is checked first because the conversion is not told the size of the buffer.
    if (std::strlen(directory_name) >= DKA_NAME_MAX || ct_strtows(wide, directory_name) == nullptr)
        return 1;
    return dka_dir_cache_add_eligible(wide);
}

int32_t dka_dir_cache_set_cache_all(int32_t on)
{
    // Declared outside the block because the event handlers below run after the lock is released.
    int32_t previous = 0;
    {
        thrMutexGuard guard(cache_lock());
        previous = s_cache.cache_all;
        s_cache.cache_all = on != 0 ? 1 : 0;
        for (CacheSlot* slot : s_cache.slots) {
            if (slot->state == DKA_DIR_FREE || is_eligible(slot->name))
                continue;
            // Switching on makes each kept listing prove itself once more before cache-all accepts
            // it unchecked. Switching off drops the listings that no location can validate; lent
            // ones are only marked. Eligible folders are left alone both ways.
            if (on && slot->state == DKA_DIR_CACHED)
                slot->state = DKA_DIR_REVALIDATE;
            else if (!on && slot->state == DKA_DIR_UNVALIDATED)
                drop_slot(slot, "autocache expired");
        }
    }
    DkaEventLoop loop;
    dka_ctdka_loop_start(&loop, DKA_EVENT_CACHE_ALL);
    void* function = nullptr;
    void* data = nullptr;
    // The first handler to return non-zero ends the round. Handlers get the argument as passed but
    // the old value as 0 or 1: for a call with 5 they see 5, while 1 is stored.
    while (dka_ctdka_loop_next(&loop, &function, &data))
        if (reinterpret_cast<DkaCacheAllEventFn*>(function)(on, previous, data) != 0)
            break;
    return previous;
}

int32_t dka_dir_cache_is_cache_all()
{
    thrMutexGuard guard(cache_lock());
    return s_cache.cache_all;
}

int32_t dka_dir_cache_get_value(const char16_t* location)
{
    if (location == nullptr)
        return -1;
    thrMutexGuard guard(cache_lock());
    CacheSlot* slot = find_slot(location);
    // -1 is also the value of a fresh slot, so it does not prove that the location is uncached.
    return slot != nullptr ? slot->value : -1;
}

int32_t dka_dir_cache_set_value(const char16_t* location, int32_t value)
{
    if (location == nullptr)
        return 0;
    thrMutexGuard guard(cache_lock());
    CacheSlot* slot = find_slot(location);
    if (slot == nullptr)
        return 0;
    // Lasts until the slot is cleaned; a new listing starts again at -1.
    slot->value = value;
    return 1;
}

int32_t dka_dir_cache_state(const char16_t* location)
{
    if (location == nullptr)
        return -1;
    thrMutexGuard guard(cache_lock());
    CacheSlot* slot = find_slot(location);
    // Only reports: unlike dka_dir_from_cache it leaves DKA_DIR_REVALIDATE in place. DKA_DIR_FREE
    // does not show up, because freed slots are no longer in the tree.
    return slot != nullptr ? slot->state : -1;
}
