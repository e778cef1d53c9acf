// Access states and their evaluation: the access-function records (each
// with a per-context cache of its answers between interface updates) in
// the process-wide 32-bucket table, the attribute objects of commands, and
// the state of an access list, an attribute object, a palette, a command
// and a group, alone or inside the palette's access stages; the tracing of
// one command's checks; and the default palette lookup the event loop
// falls back on. The table owns its records and the attribute objects;
// the lists of commands, palettes and objects hold references to them.
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_palette.h"

namespace uicmd {

// Access states, ordered: a lower value is more restrictive.
enum : int32_t {
    ACCESS_REMOVE = -1,
    ACCESS_INVISIBLE = 0,
    ACCESS_UNAVAILABLE = 1,
    ACCESS_DISALLOW = 2,
    ACCESS_AVAILABLE = 3,
};

// Access-function record flags.
enum : int32_t {
    UICMD_ACCESS_STALE = 0x02, // the cache is out of date
    UICMD_ACCESS_CACHED = 0x04, // the record keeps a cache
};

// Query modes.
enum : int32_t {
    UICMD_ACCESS_QUERY = 0,
    UICMD_ACCESS_EXECUTE = 1, // the command is about to run
};

// An access function: (mode) -> state.
using UicmdAccessFn = int32_t(int32_t mode);
// The toolkit's access caller bound under "call_tk_access_command_func":
// (application id, function id, mode) -> state.
using UicmdTkAccessFn = int32_t(int32_t application, int32_t function, int32_t mode);
// A pre or post function of an attribute object: 0 stops the walk.
using UicmdAttrFn = int32_t(uicmd_command* command);

struct uicmd_access_entry {
    int32_t state;
    uicmd_context* context;
};

struct uicmd_access_func {
    uicmd_access_func* hash_next; // the table's chain
    int32_t flags;
    uicmd_access_entry* cache;    // growable; at most one entry per context
    UicmdAccessFn* function;      // none: the toolkit function below
    int32_t tk_app_id;
    int32_t tk_func_id;           // negative: none
    char* name;                   // may be absent
};

struct uicmd_attr_object {
    uicmd_func_node pre_functions;
    uicmd_func_node post_functions;
    uicmd_list_node* access_functions; // of uicmd_access_func
};

// What one list walk hands each access function.
struct uicmd_access_query {
    int32_t mode;
    int32_t state;      // the running state, ACCESS_AVAILABLE at first
    int32_t threshold;  // asking stops once the state is at or below it
    uicmd_context* context;
    int32_t use_cache;
};

inline constexpr int32_t UICMD_ACCESS_BUCKETS = 32;

// The state's name, "<ILLEGAL VALUE>" for another value.
[[nodiscard]] const char* _uicmd_access_state_name(int32_t state);

// ---- Records and the table ------------------------------------------------------------
// A new record entered in the table (its name copied; the cache kept when
// cached is nonzero): the record, or null when memory ran out.
[[nodiscard]] uicmd_access_func* uicmd_access_func_make(const char* name, UicmdAccessFn* function, int32_t cached,
                                                        int32_t tk_app_id, int32_t tk_func_id);
// A new attribute object with empty lists, owned by the table: null when
// memory ran out.
[[nodiscard]] uicmd_attr_object* uicmd_attr_object_make();
// Makes the table and looks the toolkit's access caller up, once.
void _uicmd_access_init();
// Frees every record and attribute object and forgets the toolkit caller
// and the traced command, so that the next use starts afresh.
void access_table_clear();

// ---- Evaluation --------------------------------------------------------------------------
// The lowest state the list's functions give (ACCESS_AVAILABLE when empty).
[[nodiscard]] int32_t _uicmd_access_eval(uicmd_list_node* list, int32_t mode, int32_t threshold, int32_t use_cache,
                                         uicmd_context* context);
// Asks one record into the query: 1 to go on asking, 0 to stop.
int _uicmd_access_get_state(uicmd_access_func* record, uicmd_access_query* query);
// 0 with the context's cached state, else -1.
int _uicmd_access_cache_lookup(uicmd_access_func* record, uicmd_context* context, int32_t* state);
// 0, or -1 when the record keeps no cache.
int _uicmd_access_cache_store(uicmd_access_func* record, uicmd_context* context, int32_t state);
// Marks every record's cache stale.
void _uicmd_access_invalidate_all();
[[nodiscard]] int32_t _uicmd_attr_is_accessible(uicmd_attr_object* object, int32_t mode, int32_t threshold,
                                                int32_t use_cache, uicmd_context* context);
[[nodiscard]] int32_t _uicmd_palette_is_accessible(uicmd_palette_handle palette, int32_t mode, int32_t threshold,
                                                   int32_t use_cache, uicmd_context* context);
[[nodiscard]] int32_t _uicmd_command_is_accessible(uicmd_command* command, uicmd_palette_handle palette,
                                                   uicmd_context* context, int32_t mode, int32_t use_cache,
                                                   int32_t threshold, int32_t raw);
[[nodiscard]] int32_t _uicmd_command_group_is_accessible(uicmd_command* group, uicmd_palette_handle palette,
                                                         uicmd_context* context, int32_t mode, int32_t use_cache,
                                                         int32_t raw);
void _uicmd_command_group_set_shared_source(uicmd_command* group, uicmd_command* sub_command, int32_t state);
// 1 when the sub-command's defaults hold every shared attribute of the
// group (or the command is no group), else 0.
[[nodiscard]] int _uicmd_command_group_is_shared_attrs(uicmd_command* group, uicmd_command* sub_command);
// The command's state inside the palette's access stages when with_stages
// is set; -1 when a stage failed.
[[nodiscard]] int32_t uicmd_cmd_is_accessible(uicmd_command* command, uicmd_palette_handle palette,
                                              uicmd_context* context, int32_t with_stages, int32_t raw);

// ---- Tracing -------------------------------------------------------------------------------
// 1 when the command's access checks and updates are traced (the setting
// read once, at the first question).
[[nodiscard]] int _uicmd_command_is_traced(const uicmd_command* command);
// The previous value of the access trace switch, which takes the value
// only while the diagnostic switch is on outside the normal run mode.
int _uicmd_access_set_trace(int32_t value);
// At most 511 characters to standard output.
void _uicmd_trace_printf(const char* format, ...);

// ---- The default palette lookup ------------------------------------------------------------
// The first palette of the context (then its super-contexts) that holds
// the command and through which it is available; null when none.
[[nodiscard]] uicmd_palette_handle _dui_find_palette_default(uicmd_context* context, uicmd_command* command);

} // namespace uicmd
