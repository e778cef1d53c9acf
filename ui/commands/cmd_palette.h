// Palettes and contexts: the palette record behind its handle (an index in
// bits 0-22 and a generation in bits 23-30 of a pointer-sized value, so a
// handle outlives its palette harmlessly), the process-wide palette table
// (8 buckets by the commands' name hash) and context list, the lookups and
// properties, the commands of a palette, the walks over palettes and
// contexts, the runners of a palette's function lists, the current palette
// and the flag of global attribute 4020 (kept by the kernel). The tables
// own their records; nothing but the definition interface (cmd_define.h)
// makes or removes one. Every invalid handle is a reported failure, never
// a crash. Main thread only.
#pragma once

#include <cstdint>

#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_lists.h"
#include "ui/database/db_handle.h"

namespace uicmd {

struct uicmd_context;

// Palette flags.
enum : int32_t {
    UICMD_PALETTE_UPDATE_WHEN_ACTIVATED = 0x04, // setting the active flag marks the palette for an update
    UICMD_PALETTE_GUI_UPDATE = 0x08,            // components are updated from the palette's commands
    UICMD_PALETTE_LOW_STATES_DISALLOW = 0x10,   // non-raw states below disallow become disallow
    UICMD_PALETTE_KEEP_LOW_STATES = 0x20,       // a lower state wins over an access function's disallow
};

inline constexpr int32_t UICMD_PALETTE_BUCKETS = 8;
inline constexpr uint32_t UICMD_PALETTE_INDEX_MASK = 0x7FFFFFu; // bits 0-22
inline constexpr int UICMD_PALETTE_GENERATION_SHIFT = 23;         // bits 23-30
inline constexpr uint32_t UICMD_PALETTE_GENERATION_MASK = 0xFFu;

struct uicmd_palette {
    char* name;                 // unique among palettes
    uicmd_palette* list_next;   // list of all palettes
    uicmd_palette* hash_next;
    uicmd_list_node* commands;  // of uicmd_command, in order of addition
    int32_t command_count;
    db_handle device;           // the dialog registered with it; DB_HANDLE_ERROR for none
    uicmd_context* context;
    int32_t flags;
    uicmd_func_node bracket_functions;
    uicmd_func_node pre_functions;
    uicmd_func_node post_functions;
    uicmd_func_node access_pre_functions;
    uicmd_func_node access_post_functions;
    uicmd_func_node access_bracket_functions;
    uicmd_list_node* access_functions; // of uicmd_access_func
    int32_t active;             // 0: its commands are unavailable
    int32_t update_needed;      // 1: updated at the next interface update even when inactive
    uicmd_palette_handle handle;
};

struct uicmd_context {
    char* name;
    uicmd_context* next;             // list of all contexts
    uicmd_list_node* palettes;       // of palette handles
    uicmd_list_node* super_contexts; // of uicmd_context
    db_handle device;
};

// An entry of the handle table.
struct uicmd_palette_slot {
    uicmd_palette* record; // null while free
    int32_t next_free;     // the next free entry, -1 at the end
    int32_t generation;
};

// Runners' function types: a pre or post function (0 stops the walk) and a
// bracket function (opening 1 or closing 0; 0 at opening refuses).
using UicmdPaletteFn = int32_t(uicmd_palette_handle palette);
using UicmdPaletteBracketFn = int32_t(uicmd_palette_handle palette, int32_t opening, int64_t user_data);
// Walkers: a palette visitor and a context visitor (0 ends the walk).
using UicmdPaletteVisitFn = int(uicmd_palette_handle palette, void* datum);
using UicmdContextVisitFn = int(uicmd_context* context, UicmdPaletteVisitFn* inner, void* datum);
// A visitor of a palette's commands, handed {datum, palette}.
struct uicmd_palette_datum {
    void* datum;
    uicmd_palette_handle palette;
};

// ---- Lookup and properties ----------------------------------------------------------
// The record a handle designates, null (without a report) for any other.
[[nodiscard]] uicmd_palette* _uicmd_lookup_palatte(uicmd_palette_handle palette);
// The palette of that name, null when none (a null or empty name reported).
[[nodiscard]] uicmd_palette_handle _uicmd_palette_find(const char* name);
[[nodiscard]] uicmd_palette_handle _uicmd_palette_find_default();
// 1 when the handle designates a palette, else 0; never reports.
[[nodiscard]] int _uicmd_palette_is_valid(uicmd_palette_handle palette);
// The following report an invalid handle and give their failure.
[[nodiscard]] const char* _uicmd_palette_name(uicmd_palette_handle palette);
[[nodiscard]] uicmd_context* _uicmd_palette_get_context(uicmd_palette_handle palette);
[[nodiscard]] db_handle _uicmd_palette_get_device(uicmd_palette_handle palette);
// 0, or -1.
int _uicmd_palette_register_device(uicmd_palette_handle palette, db_handle device);
// 0 after clearing the device; -1 when none was registered.
int _uicmd_palette_unregister_device(uicmd_palette_handle palette);
// The active flag; 0 for an invalid handle (without a report).
[[nodiscard]] int _uicmd_palette_is_active(uicmd_palette_handle palette);
// Sets the active flag (and, with flag 0x04, the update-needed flag): 0, or
// -1 after a report.
int _uicmd_palette_set_active(uicmd_palette_handle palette, int on);
// Flag bits 0x10, 0x20 and 0x08 as 0 or 1; 0 for an invalid handle.
[[nodiscard]] int _uicmd_palette_low_states_disallow(uicmd_palette_handle palette);
[[nodiscard]] int _uicmd_palette_keep_low_states(uicmd_palette_handle palette);
[[nodiscard]] int _uicmd_palette_gui_update_enabled(uicmd_palette_handle palette);

// ---- Process-wide state --------------------------------------------------------------
// The palette whose access stages are open; none at start.
[[nodiscard]] uicmd_palette_handle _uicmd_get_current_palette();
void _uicmd_set_current_palette(uicmd_palette_handle palette);
// The current palette's context (reported and null without one).
[[nodiscard]] uicmd_context* uicmd_get_current_context();
// The flag of global attribute 4020, 0 or 1; the setter stores value != 0.
[[nodiscard]] int32_t _uicmd_get_app_flag();
void _uicmd_set_app_flag(int32_t value);

// ---- Commands of a palette ------------------------------------------------------------
// Adds the command once and makes its node for the palette: 0 (also when
// it was there, said at INFO level), or -1 after a report.
int _uicmd_palette_add_command(uicmd_palette_handle palette, uicmd_command* command);
// 1 when the command is in the palette, 0 when not, -1 for an invalid handle.
int _uicmd_palette_find_command(uicmd_palette_handle palette, const uicmd_command* command);
// Hands each command, in order, to the function with {datum, palette}:
// _uicmd_list_enum's result; 0 for no commands; -1 for an invalid handle.
int _uicmd_palette_enum_commands(uicmd_palette_handle palette, UicmdListFn* function, void* datum);

// ---- Walks -----------------------------------------------------------------------------
// Every palette: 0 ends the walk with 0; -1 is reported and the walk goes
// on; -1 when the last call gave -1, else 0.
int _uicmd_palette_enum(UicmdPaletteVisitFn* function, void* datum);
// The context of that name, null when none.
[[nodiscard]] uicmd_context* _uicmd_context_find(const char* name);
// Every context: 0 ends the walk with 0; -1 when the last call gave -1,
// else 0.
int _uicmd_context_enum(UicmdContextVisitFn* function, UicmdPaletteVisitFn* inner, void* datum);
// The palettes of the context and then of its super-contexts, each walked
// on its own (a 0 ends only the list it came from); every palette for no
// context. 0, or -1 after a report.
int _uicmd_context_enum_palettes(uicmd_context* context, UicmdPaletteVisitFn* function, void* datum);
[[nodiscard]] db_handle _uicmd_context_get_device(const uicmd_context* context);
// The context's name, null for none.
[[nodiscard]] const char* context_name(const uicmd_context* context);

// ---- Runners of a palette's function lists --------------------------------------------
// Call each function with the palette: 0 when all gave nonzero, -1 when one
// gave 0 (the walk stops there) or for an invalid handle.
int _uicmd_palette_do_pre_func(uicmd_palette_handle palette);
int _uicmd_palette_do_post_func(uicmd_palette_handle palette);
int _uicmd_pal_do_access_pre_func(uicmd_palette_handle palette);
int _uicmd_pal_do_access_post_func(uicmd_palette_handle palette);
// Opening (1): each bracket in order; the node of the first that refuses
// (the walk stops there), null when all ran. Closing (0): from the stop
// node (the last node without one) back to the first; null. An invalid
// handle gives null.
uicmd_func_node* _uicmd_palette_do_bracket(uicmd_palette_handle palette, int32_t opening, uicmd_func_node* stop);
uicmd_func_node* _uicmd_pal_do_access_bracket_func(uicmd_palette_handle palette, int32_t opening,
                                                   uicmd_func_node* stop);

} // namespace uicmd
