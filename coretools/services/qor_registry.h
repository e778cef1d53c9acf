// Two process-wide registries through which modules reach each other
// without linking to each other: functions bound to names (a name nobody
// bound yields a stub returning 0), and notifications that modules publish
// under an application and event numbers for callbacks to subscribe to.
// Entries live until the process ends. No locks: main thread only.
#pragma once

#include <cstdint>

struct btree;
struct memmgr_area;

// ---- Function registry ---------------------------------------------------------
// A bound function. Callers cast it to the function's real type, or call it
// as it is (any arguments, an integer result) as they do the stub.
using qor_func = intptr_t (*)(...);

inline constexpr int32_t QOR_NAME_LENGTH = 40;
inline constexpr int32_t QOR_SLOTS = 2;

struct qor_func_slot {
    int32_t bound;
    qor_func function;
};

// An entry: the name (at most 40 characters) and two slots.
struct qor_func_entry {
    char name[QOR_NAME_LENGTH + 1];
    qor_func_slot slots[QOR_SLOTS];
};

// What a table holds once it has its first entry.
struct qor_func_holder {
    btree* tree; // entries ordered by name, case-insensitively
    memmgr_area* area; // where the entries live
};

// A named function table: a cell holding its holder, null until the first
// entry.
using func_table = qor_func_holder*;

// 1 when the name is now bound to function; 0 when it was bound already
// (the earlier binding stays; in a non-zero run mode a warning is printed).
int32_t qor_bind(const char* name, qor_func function);
// The function bound to name, or the stub.
[[nodiscard]] qor_func qor_call(const char* name);
// 1 when the name is bound in slot 0.
[[nodiscard]] int32_t qor_is_bound(const char* name);
// The stub: takes any arguments, returns 0.
[[nodiscard]] qor_func qor_default_func();
// Sets slot (0 or 1) of name's entry in table: 1 when set, 0 when the slot
// was bound and replace is 0, when there is no entry and create is 0, or
// for a null table. *was_bound (may be null) receives the slot's earlier
// bound flag, *previous (may be null) its earlier function or null.
int32_t qor_bind_tool(func_table* table, const char* name, int32_t slot, qor_func function, int32_t replace,
                      int32_t create, int32_t* was_bound, qor_func* previous);
// A new entry of name with both slots unbound (no look-up for an existing
// one), or null for a null table.
qor_func_entry* add_func_def_entry(func_table* table, const char* name);
// The entry of name in table, or null.
[[nodiscard]] qor_func_entry* find_func_def_entry(func_table* table, const char* name);

// ---- Notification registry ---------------------------------------------------------
using qor_notify_fn = void(int32_t id, void* data);
// Called with the address of the callback's data word when it is removed.
using qor_notify_release_fn = void(void** data);

// A caller's position in a loop over one event's callbacks.
struct Qor_notify_pos {
    int32_t key;
    int32_t event_id;
    int32_t generation; // the event's generation seen, -1 before the first
    int32_t index; // -1 before the first
    int32_t last_id; // id of the callback last handed out, -1 before the first
};

// The new application's key (0, 1, 2, ... in order), or -1 for a null or
// blank name or one registered already.
int32_t qor_notification_add_application(const char* name);
// The callback's id (rising per event), or -1 for a null function, an
// unknown key or a negative event id.
int32_t qor_notification_add(int32_t key, int32_t event_id, qor_notify_fn* function, void* data,
                             qor_notify_release_fn* release);
// Removes the most recently added callback of function with data (any data
// for null), calling its release function first.
void qor_notification_remove(int32_t key, int32_t event_id, qor_notify_fn* function, void* data);
void qor_notifications_init_loop(int32_t key, int32_t event_id, Qor_notify_pos* position);
// 1 and the next callback (outputs may be null), 0 at the end. Callbacks
// added or removed during a loop never make it repeat or skip one that
// stays: it resumes after the last one handed out.
int32_t qor_notifications_get_next(int32_t key, int32_t event_id, Qor_notify_pos* position, qor_notify_fn** function,
                                   int32_t* id, void** data);
// Calls every callback of the event as function(id, data).
void qor_notifications_call_all(int32_t key, int32_t event_id);
