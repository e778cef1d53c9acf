// This module implements the event pump over the platform layer's wait on
// descriptors: wait sets with their item lists, the plain and the
// input-aware waits, polling, and the slice wait. Input is noticed, never
// read: once seen, the input descriptor is left out of the rest of the wait,
// so that unread input does not end every slice at once.
#include "zarevud/asyncore/srcaevents/btkevpump.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/plat_sync.h"
#include "platform/plat_waitset.h"
#include "zarevud/asyncore/btk_asyncore.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

// Each wait ends in a call through this pointer, and its result is either the index of a signalled
// handle, the handle count itself for input, or a time-out or failure. Wait hands out what Poll
// stored first, and only when nothing was stored does it wait, with or without the message source.
// A signalled item leaves the set's parallel arrays as its result is recorded, so the next
// zero-time test can find another handle. Re-arm items return once a Wait has results to give. The
// set carries the caller's result buffer during a Wait, which is how a dispatch can add results
// too.
btk_ev_wait_fn btkEvPumpWait = plat_wait_handles;

namespace {

constexpr int32_t SLICE_MILLISECONDS = 100;

// The comparison is strict because a result equal to count means input, not a handle. With count 0
// no result passes.
bool is_handle_result(uint32_t result, int32_t count)
{
    return result < PLAT_WAIT_OBJECT_0 + static_cast<uint32_t>(count);
}

// Takes the item at index out: the arrays close up, later indexes drop by
// one; a re-arm item goes to the re-arm list, others to the free list.
void take_out(btkEvWaitSet* set, int32_t index)
{
    // Handles and items must shift together, since a wait result indexes both. Taking index 1 out
    // of 4 moves entries 2 and 3 to 1 and 2.
    btkEvWaitItem* item = set->items[index];
    for (int32_t i = index; i + 1 < set->length; ++i) {
        set->handles[i] = set->handles[i + 1];
        set->items[i] = set->items[i + 1];
        set->items[i]->index = static_cast<int16_t>(i);
    }
    --set->length;
    // With -1 here, RemoveHandle refuses an item that is already out.
    item->index = -1;
    btkEvWaitItem** list = (item->flags & BTK_EV_ITEM_REARM) != 0 ? &set->rearm_items : &set->free_items;
    item->link = *list;
    *list = item;
}

void put_back_rearmed(btkEvWaitSet* set)
{
    // The list is newest first: reverse it to add in the order taken out.
    btkEvWaitItem* reversed = nullptr;
    while (set->rearm_items != nullptr) {
        btkEvWaitItem* item = set->rearm_items;
        set->rearm_items = item->link;
        item->link = reversed;
        reversed = item;
    }
    // If A, B and C were taken out in that order, the list reads C, B, A and the reversed one A,
    // B, C. With one slot free, A goes in here.
    while (reversed != nullptr && set->length < BTK_EV_MAX_HANDLES) {
        btkEvWaitItem* item = reversed;
        reversed = item->link;
        item->link = nullptr;
        item->index = set->length;
        set->handles[set->length] = item->handle;
        set->items[set->length] = item;
        ++set->length;
    }
    // A set that filled up meanwhile: the rest waits on the list for room.
    while (reversed != nullptr) {
        // Pushing the rest one by one restores newest-first order: B and C end up as C, B, so a
        // later call still adds B before C.
        btkEvWaitItem* item = reversed;
        reversed = item->link;
        item->link = set->rearm_items;
        set->rearm_items = item;
    }
}

bool add_result(btkEvWaitSet* set, int64_t handle, void* user_data)
{
    if (set->result_count >= set->result_capacity)
        return false;
    set->results[set->result_count++] = btkEvWaitResult{handle, user_data, BTK_EV_RESULT_HANDLE};
    return true;
}

// Collects the signalled handles, starting with the one the wait reported,
// until the results are full or the set is empty.
void collect(btkEvWaitSet* set, uint32_t first)
{
    uint32_t result = first;
    while (is_handle_result(result, set->length)) {
        const int32_t index = static_cast<int32_t>(result - PLAT_WAIT_OBJECT_0);
        btkEvWaitItem* item = set->items[index];
        // The result is stored before the item leaves the set, so a handle that finds no room
        // stays in for a later wait.
        if (!add_result(set, item->handle, item->user_data))
            break;
        take_out(set, index);
        if (set->result_count >= set->result_capacity || set->length == 0)
            break;
        // A zero time limit only gathers handles that are signalled already; the first one that is
        // not a handle result ends the loop.
        result = btkEvPumpWait(set->handles, set->length, 0, -1);
    }
}

uint32_t to_platform(int32_t milliseconds)
{
    return milliseconds < 0 ? PLAT_INFINITE : static_cast<uint32_t>(milliseconds);
}

void wait_plain(btkEvWaitSet* set, int32_t milliseconds)
{
    const uint32_t result = btkEvPumpWait(set->handles, set->length, to_platform(milliseconds), -1);
    collect(set, result);
}

void wait_with_messages(btkEvWaitSet* set, int32_t milliseconds)
{
    btkEvMessageSource* source = set->source;
    // Times from btk_ev_now count 10000 units to the millisecond, so 250 ms adds 2,500,000. -1
    // stands for no deadline.
    const int64_t deadline = milliseconds < 0 ? -1 : btk_ev_now() + static_cast<int64_t>(milliseconds) * 10000;
    for (;;) {
        int32_t wait_time = -1;
        // Input that is already pending must not be slept on: the handles get one quick test, then
        // the input is dispatched.
        if (source->MessagesPending()) {
            wait_time = 0;
        } else if (deadline != -1) {
            const int64_t left = (deadline - btk_ev_now()) / 10000;
            wait_time = left > 0 ? static_cast<int32_t>(left) : 0;
        }
        uint32_t result = PLAT_WAIT_TIMEOUT;
        if (set->messages_seen != 0 || wait_time == 0) {
            result = btk_ev_slice_wait(set->handles, set->length, wait_time, &set->messages_seen, -1);
        } else {
            // Input ends this wait; the handles are then tested once more.
            result = btkEvPumpWait(set->handles, set->length, to_platform(wait_time), source->Descriptor());
            if (result == PLAT_WAIT_OBJECT_0 + static_cast<uint32_t>(set->length)) {
                set->messages_seen = 1;
                // A handle signalled by now takes precedence over dispatching the input.
                result = btk_ev_slice_wait(set->handles, set->length, 0, &set->messages_seen, -1);
            }
        }
        collect(set, result);
        if (set->result_count > 0)
            return;
        // Without a handle result or any sign of input there is nothing to dispatch, so the wait
        // ends with no results.
        if (set->messages_seen == 0 && !source->MessagesPending())
            return;
        // Cleared before the dispatch, so that a mark set while it runs is still there for the
        // next round.
        set->messages_seen = 0;
        const int32_t dispatched = source->Dispatch(btk_asyncore_this_module(), set, deadline);
        // Handlers may have put results into the set themselves. Otherwise the loop goes on only
        // if something was dispatched and time remains.
        if (set->result_count > 0 || dispatched < 1 || (deadline != -1 && btk_ev_now() >= deadline))
            return;
    }
}

} // namespace

uint32_t btk_ev_slice_wait(const int64_t* handles, int32_t count, int32_t milliseconds, uint8_t* messages_seen,
                           int64_t input_descriptor)
{
    // This first test lets a signalled handle win even with a limit of 0. It does not watch for
    // input, so a zero-time call never sets *messages_seen.
    uint32_t result = btkEvPumpWait(handles, count, 0, -1);
    if (is_handle_result(result, count) || result == PLAT_WAIT_FAILED || milliseconds == 0)
        return result;
    // A limit of 30 gives a slice of 30, while 250 or no limit gives 100.
    int32_t slice = milliseconds < 0 || milliseconds > SLICE_MILLISECONDS ? SLICE_MILLISECONDS : milliseconds;
    const int64_t deadline = milliseconds < 0 ? -1 : btk_ev_now() + static_cast<int64_t>(milliseconds) * 10000;
    int64_t watched = input_descriptor;
    for (;;) {
        result = btkEvPumpWait(handles, count, static_cast<uint32_t>(slice), watched);
        if (is_handle_result(result, count) || result == PLAT_WAIT_FAILED)
            return result;
        if (result == PLAT_WAIT_OBJECT_0 + static_cast<uint32_t>(count)) {
            // Input: noted, left for its reader, and not watched again.
            if (messages_seen != nullptr)
                *messages_seen = 1;
            watched = -1;
        }
        if (deadline == -1)
            continue;
        // Remaining time comes from the clock, not from counting slices, because input can end a
        // slice early.
        const int64_t left = deadline - btk_ev_now();
        if (left <= 0)
            return PLAT_WAIT_TIMEOUT;
        // For 250 ms the slices are about 100, 100 and 50. The division rounds up, so 5001 units
        // left still wait 1 ms instead of spinning with a zero slice.
        if (left < static_cast<int64_t>(slice) * 10000)
            slice = static_cast<int32_t>((left + 9999) / 10000);
    }
}

btkEvPumpAPI_Win32Wait* btk_ev_pump_api()
{
    static btkEvPumpAPI_Win32Wait s_api;
    return &s_api;
}

btkEvWaitSet* btkEvPumpAPI_Win32Wait::NewWaitSet()
{
    void* block = btk_pvt_alloc(sizeof(btkEvWaitSet));
    if (block == nullptr)
        return nullptr;
    // Zero bytes are the valid empty state: no source, no items, empty lists and nothing pending.
    std::memset(block, 0, sizeof(btkEvWaitSet));
    return static_cast<btkEvWaitSet*>(block);
}

void btkEvPumpAPI_Win32Wait::FreeWaitSet(btkEvWaitSet* set)
{
    if (set == nullptr)
        return;
    // An item is either on one of these lists or in the array, so each is freed once. Item
    // pointers that callers still hold become invalid.
    for (btkEvWaitItem** list : {&set->free_items, &set->rearm_items}) {
        while (*list != nullptr) {
            btkEvWaitItem* item = *list;
            *list = item->link;
            btk_pvt_free(item);
        }
    }
    for (int32_t i = 0; i < set->length; ++i)
        btk_pvt_free(set->items[i]);
    btk_pvt_free(set);
}

int32_t btkEvPumpAPI_Win32Wait::AddHandle(btkEvWaitSet* set, int64_t handle, int16_t flags, void* user_data,
                                          btkEvWaitItem** item, int32_t* error)
{
    int32_t code = E_OK;
    if (set == nullptr || item == nullptr || handle == 0 || handle == -1)
        code = E_INVALID_ARG;
    else if ((flags & BTK_EV_ITEM_WAITABLE) == 0)
        code = E_UNSUPPORTED;
    if (code != E_OK) {
        if (error != nullptr)
            *error = code;
        return -1;
    }
    // A full set leaves *item and *error untouched. Items waiting on the re-arm list do not count
    // towards the length.
    if (set->length >= BTK_EV_MAX_HANDLES)
        return 0;
    btkEvWaitItem* entry = set->free_items;
    if (entry != nullptr) {
        set->free_items = entry->link;
    } else {
        entry = static_cast<btkEvWaitItem*>(btk_pvt_alloc(sizeof(btkEvWaitItem)));
        if (entry == nullptr) {
            if (error != nullptr)
                *error = E_NO_MEMORY;
            return -1;
        }
    }
    *entry = btkEvWaitItem{nullptr, handle, user_data, set->length, flags};
    set->handles[set->length] = handle;
    set->items[set->length] = entry;
    ++set->length;
    *item = entry;
    return 1;
}

bool btkEvPumpAPI_Win32Wait::RemoveHandle(btkEvWaitSet* set, btkEvWaitItem* item)
{
    // Checking the slot against the pointer also rejects an item that belongs to another set.
    if (set == nullptr || item == nullptr || item->index < 0 || item->index >= set->length ||
        set->items[item->index] != item)
        return false;
    const int16_t flags = item->flags;
    item->flags = static_cast<int16_t>(flags & ~BTK_EV_ITEM_REARM); // a removed item does not come back
    take_out(set, item->index);
    // The flag was masked only so that take_out would choose the free list.
    item->flags = flags;
    return true;
}

int32_t btkEvPumpAPI_Win32Wait::Wait(btkEvWaitSet* set, btkEvWaitResult* results, int32_t n, int32_t* count,
                                     int32_t milliseconds, int32_t* error)
{
    int32_t code = E_OK;
    if (set == nullptr || results == nullptr || n < 1)
        code = E_INVALID_ARG;
    else if (set->length == 0 && set->pending == 0)
        code = E_EMPTY;
    if (code != E_OK) {
        if (error != nullptr)
            *error = code;
        return -1;
    }
    set->results = results;
    set->result_count = 0;
    set->result_capacity = n;
    // Results a poll found come first.
    int32_t handed = 0;
    // At most n stored results are handed out; any others stay pending.
    while (handed < set->pending && set->result_count < n)
        results[set->result_count++] = set->pending_results[handed++];
    // Leftovers move to the front in order: with 3 pending and 2 handed out, entry 2 moves to 0.
    for (int32_t i = handed; i < set->pending; ++i)
        set->pending_results[i - handed] = set->pending_results[i];
    set->pending -= handed;
    // Stored results make the call return at once, without testing the handles.
    if (set->result_count == 0 && set->length > 0) {
        if (set->source != nullptr && set->source->HandlesMessages())
            wait_with_messages(set, milliseconds);
        else
            wait_plain(set, milliseconds);
    }
    // After a time-out the re-arm list is left as it is. This also brings back items that Poll
    // took out.
    if (set->result_count > 0)
        put_back_rearmed(set);
    if (count != nullptr)
        *count = set->result_count;
    // The buffer belongs to the caller, so the set must not keep it; capacity 0 makes add_result
    // refuse from here on.
    set->results = nullptr;
    set->result_capacity = 0;
    return 1;
}

bool btkEvPumpAPI_Win32Wait::Poll(btkEvWaitSet* set, int64_t deadline)
{
    if (set == nullptr)
        return false;
    if (set->pending > 0)
        return true;
    if (set->length == 0)
        return false;
    // True here means only that time is up; no result has been stored.
    if (deadline != -1 && btk_ev_now() >= deadline)
        return true;
    const uint32_t result = btkEvPumpWait(set->handles, set->length, 0, -1);
    if (!is_handle_result(result, set->length))
        return false;
    const int32_t index = static_cast<int32_t>(result - PLAT_WAIT_OBJECT_0);
    btkEvWaitItem* item = set->items[index];
    // Copied before take_out, which closes the gap at this index. The item then stays out, so its
    // signal is not reported twice before the next Wait.
    set->pending_results[set->pending++] = btkEvWaitResult{item->handle, item->user_data, BTK_EV_RESULT_HANDLE};
    take_out(set, index);
    return true;
}
