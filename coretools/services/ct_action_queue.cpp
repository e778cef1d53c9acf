// The action queue: the ring with its growth in place, the type registry and
// the listeners.
#include "coretools/services/ct_action_queue.h"

#include "coretools/services/ct_diag.h"
#include "coretools/services/qor_registry.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>

namespace {

constexpr int32_t START_CAPACITY = 256;
constexpr int32_t RING_GROWTH = 16;
constexpr int32_t TYPE_GROWTH = 3;
constexpr int32_t LISTENER_EVENT = 1;

struct ActionType {
    AqProcessFn* process;
    AqFreeFn* free_fn;
    char* name;
};

aq_action* s_ring; // xar; null until the first push
int32_t s_capacity = START_CAPACITY;
// The queue is the s_count records from s_head onward, wrapping at s_capacity.
int32_t s_head;
int32_t s_count;
ActionType* s_types; // xar; null until the first registration
int32_t s_listener_key = -1;

// Listeners travel through the notification registry under its callback
// type and are called back with their own.
template <typename To, typename From>
To* function_cast(From* function)
{
    return reinterpret_cast<To*>(reinterpret_cast<void (*)()>(function));
}

void ensure_listener_key()
{
    if (s_listener_key == -1)
        s_listener_key = qor_notification_add_application("action_queue");
}

bool type_is_valid(int32_t type, const char* operation)
{
    if (type >= 0 && s_types != nullptr && type < xar_count(&s_types))
        return true;
    dbg_err_crash(operation, "Invalid action type, %d", type);
    return false;
}

// offset counts from the next action to run: with s_head 254 and a capacity of 256, offset 3 is
// slot 1.
aq_action& at(int32_t offset)
{
    return s_ring[(s_head + offset) % s_capacity];
}

// Makes the ring, or grows a full one by 16 positions inserted at position;
// positions from there move up. False when the ring cannot be had.
bool make_room(int32_t position, const char* operation)
{
    if (s_ring == nullptr) {
        s_ring = static_cast<aq_action*>(xar_alloc(s_capacity, sizeof(aq_action), 1));
        return s_ring != nullptr;
    }
    if (s_count < s_capacity)
        return true;
    dbg_err_crash(operation, "Too many actions (%d) on queue!!", s_count);
    if (xar_insert(&s_ring, position, RING_GROWTH, nullptr) == nullptr)
        return false;
    s_capacity += RING_GROWTH;
    // Both callers pass the head's own slot when the ring is full, so the head's record moves up
    // with the rest. With head 10 of 256, slots 10 to 255 go to 26 to 271, slots 0 to 9 stay, and
    // the free slots 10 to 25 lie between the last action and the first.
    s_head += RING_GROWTH;
    return true;
}

} // namespace

// Returns the new type number, which is the entry's index in s_types, or -1 when the table cannot
// grow. The name is copied, and either function may be null.
int32_t aq_register_action_type(const char* name, AqProcessFn* process, AqFreeFn* free_fn)
{
    ensure_listener_key();
    ActionType* entry = static_cast<ActionType*>(xar_alloc_or_extend(&s_types, 1, sizeof(ActionType), TYPE_GROWTH));
    if (entry == nullptr)
        return -1;
    entry->process = process;
    entry->free_fn = free_fn;
    if (name != nullptr) {
        const size_t length = std::strlen(name);
        entry->name = static_cast<char*>(getmem(length + 1));
        if (entry->name != nullptr)
            std::memcpy(entry->name, name, length + 1);
    }
    return xar_count(&s_types) - 1;
}

int aq_enqueue_action(int32_t type, void* data)
{
    if (!type_is_valid(type, "aq_enqueue_action"))
        return 0;
    // The tail is taken before growth: when the ring is full it equals the
    // head, where the new positions go, so queue order stays intact.
    const int32_t tail = (s_head + s_count) % s_capacity;
    if (!make_room(tail, "aq_enqueue_action"))
        return 0;
    s_ring[tail] = aq_action{type, data};
    ++s_count;
    return 1;
}

int aq_insert_action(int32_t type, void* data)
{
    if (!type_is_valid(type, "aq_insert_action"))
        return 0;
    if (!make_room(s_head, "aq_insert_action"))
        return 0;
    // An empty queue uses the head slot as it is; otherwise the head steps back, from 0 to the
    // last slot. Just after growth, the slot below the head is the top of the new gap.
    if (s_count > 0)
        s_head = s_head == 0 ? s_capacity - 1 : s_head - 1;
    s_ring[s_head] = aq_action{type, data};
    ++s_count;
    return 1;
}

// Takes the first action off the queue and returns what its process function returns. A 0 can also
// mean an empty queue, a listener that refused, which leaves the action queued, or a type without
// a process function, whose action is dropped. The type's free function is not called here.
int aq_process_next()
{
    if (s_count == 0)
        return 0;
    if (aq_call_listeners(LISTENER_EVENT) == 0)
        return 0;
    const aq_action action = s_ring[s_head];
    s_head = (s_head + 1) % s_capacity;
    --s_count;
    // The record has left the queue: the process function may push more.
    AqProcessFn* process = s_types[action.type].process;
    return process != nullptr ? process(action.type, action.data) : 0;
}

int32_t aq_peek_type()
{
    return s_count > 0 ? s_ring[s_head].type : -1;
}

int aq_peek_action(int32_t* type, void** data)
{
    if (s_count == 0)
        return 0;
    if (type != nullptr)
        *type = s_ring[s_head].type;
    if (data != nullptr)
        *data = s_ring[s_head].data;
    return 1;
}

int32_t aq_count()
{
    return s_count;
}

// Visits the actions from the head on until the callback answers AQ_SCAN_STOP. A return of 1 says
// only that there was a callback, not that the scan reached the end.
int aq_scan_queue(AqScanFn* callback, void* user_data)
{
    if (callback == nullptr)
        return 0;
    int32_t k = 0;
    int result = 0;
    while (k < s_count && result != AQ_SCAN_STOP) {
        const aq_action action = at(k);
        result = callback(action.type, action.data, user_data);
        if (result != AQ_SCAN_REMOVE) {
            ++k;
            continue;
        }
        AqFreeFn* free_fn = s_types[action.type].free_fn;
        if (free_fn != nullptr)
            free_fn(action.type, action.data);
        // Later records move down one place while k stays: when B is removed from A, B, C at k =
        // 1, C is the next one seen at k = 1.
        for (int32_t j = k; j + 1 < s_count; ++j)
            at(j) = at(j + 1);
        at(s_count - 1) = aq_action{-1, nullptr};
        --s_count;
    }
    return 1;
}

// Hands over the queued records as a xar in queue order, for aq_restore_queue or for the caller to
// release. No free function runs, so the data pointers go with the array. The ring itself stays
// allocated.
int aq_take_queue(aq_action** out)
{
    if (out == nullptr)
        return 0;
    aq_action* taken = static_cast<aq_action*>(xar_alloc(s_count, sizeof(aq_action), 1));
    if (taken == nullptr && s_count > 0)
        return 0;
    for (int32_t k = 0; k < s_count; ++k)
        taken[k] = at(k);
    *out = taken;
    s_count = 0;
    return 1;
}

int aq_restore_queue(aq_action** saved)
{
    if (saved == nullptr)
        return 0;
    const int32_t n = xar_count(saved);
    // Restoring does not grow the ring. On this failure saved still belongs to the caller; after a
    // restore it has been freed.
    if (s_count + n > s_capacity) {
        dbg_err_crash("aq_restore_queue", "Not enough space to add restore actions!!");
        return 0;
    }
    if (s_count > 0)
        dbg_info_msg("aq_restore_queue", "Warning! queue is not empty, restored actions will be added at the start.");
    // Each insert goes to the front, so running backwards keeps the order: with A, B saved and C
    // queued, B goes in, then A, giving A, B, C.
    for (int32_t i = n - 1; i >= 0; --i)
        aq_insert_action((*saved)[i].type, (*saved)[i].data);
    xar_free(saved);
    return 1;
}

int32_t aq_add_listener(AqListenerFn* listener, void* listener_data)
{
    ensure_listener_key();
    return qor_notification_add(s_listener_key, LISTENER_EVENT, function_cast<qor_notify_fn>(listener),
                                listener_data, nullptr);
}

void aq_remove_listener(AqListenerFn* listener)
{
    qor_notification_remove(s_listener_key, LISTENER_EVENT, function_cast<qor_notify_fn>(listener), nullptr);
}

// Calls the listeners in turn and stops at the first that returns 0, which aq_process_next takes
// as a refusal. Without listeners the answer is 1.
int aq_call_listeners(int32_t event_id)
{
    if (s_listener_key == -1)
        return 1;
    Qor_notify_pos position;
    qor_notifications_init_loop(s_listener_key, event_id, &position);
    qor_notify_fn* function = nullptr;
    void* data = nullptr;
    while (qor_notifications_get_next(s_listener_key, event_id, &position, &function, nullptr, &data) != 0) {
        if (function == nullptr)
            continue;
        if (function_cast<AqListenerFn>(function)(data) == 0)
            return 0;
    }
    return 1;
}

int32_t aq_capacity()
{
    return s_capacity;
}

int32_t aq_head()
{
    return s_head;
}
