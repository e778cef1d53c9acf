// Command values: the 24-byte record a command's value travels in (a type
// and its payload), its operations, a command's value kinds, and the ways a
// command's value is obtained: its value function, the values it keeps per
// palette and its default, and the value taken from the component that
// triggers it.
// A value owns its text, wide text and array. A string array owns its
// texts too, and frees them with itself, unless it was taken from a
// component's selection, whose texts stay the database's. The one shallow
// copy, _uicmd_command_stored_value's, is never freed by its callers.
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/queries/cmd_queries.h"

namespace uicmd {

struct uicmd_command;
// A palette handle: index and generation in a pointer-sized value
// (cmd_palette.h); null for none.
using uicmd_palette_handle = void*;

// Value types.
enum : int32_t {
    UI_CMD_VAL_NONE = 0,
    UI_CMD_VAL_INT = 1,
    UI_CMD_VAL_BOOL = 2,
    UI_CMD_VAL_DOUBLE = 3,
    UI_CMD_VAL_STRING = 4,
    UI_CMD_VAL_WSTRING = 5,
    UI_CMD_VAL_STRING_ARRAY = 6,
};

// Value kinds of a command: what value it carries.
enum : int32_t {
    UICMD_KIND_NONE = 0,
    UICMD_KIND_TOGGLE = 1,        // bool, the component's Set
    UICMD_KIND_BROWSE_SELECT = 2, // string, the first of _SelectedNames
    UICMD_KIND_INTEGER = 3,       // int, Integer
    UICMD_KIND_DOUBLE = 4,        // double, Double
    UICMD_KIND_MULTI_SELECT = 5,  // string array, all of _SelectedNames
    UICMD_KIND_STRING = 6,        // string, String
    UICMD_KIND_WSTRING = 7,       // wide string, WideString (Value without it)
};

struct uicmd_value {
    int32_t type;
    int32_t owns_texts; // a string array: 1 when its texts are its own
    union {
        int32_t integer; // int and bool
        double real;
        char* text;
        char16_t* wide;
        char** texts; // a growable array
    };
    int32_t words[2]; // -1 for none and double; nothing reads them
};
static_assert(sizeof(uicmd_value) == UI_COMMAND_VALUE_SIZE, "the record travels as the tables' 24 bytes");

// A command's value for one palette.
struct uicmd_value_and_pal {
    uicmd_palette_handle palette;
    uicmd_value value;
};

// A command's value function: its result, the value in *value.
using UicmdValueFn = int32_t(uicmd_command* command, uicmd_value* value);
// The toolkit's value caller bound by name: (application id, function id,
// command, value out) -> its result.
using UicmdTkValueFn = int32_t(int32_t application, int32_t function, uicmd_command* command, uicmd_value* value);

// The value type of a kind; 0 outside 1 to 7.
[[nodiscard]] int32_t _uicmd_kind_value_type(int32_t kind);

// ---- The record ------------------------------------------------------------------
// Sets the type with an empty payload (the integer 0, the double 0.0 with
// both words -1); an unknown type keeps its payload.
void uicmd_value_init(uicmd_value* value, int32_t type);
// Frees the payload (a string array's texts when they are its own); the
// type stays. Null does nothing.
void uicmd_value_free(uicmd_value* value);
// Frees the destination's payload and makes it a deep copy of the source;
// without a source the destination keeps its type with an empty payload.
void uicmd_value_copy(uicmd_value* destination, const uicmd_value* source);
// The order of two values of one type (integers: their difference; texts
// and doubles: -1, 0 or 1; arrays: the count difference, then the first
// differing element); -2 for values of different or unknown types
// (reported).
[[nodiscard]] int32_t uicmd_value_compare(const uicmd_value* first, const uicmd_value* second);
// Replace the payload by a copy (none for null) when the value has the
// setter's type; otherwise report and change nothing. The array setter
// takes a growable array of texts.
void uicmd_set_char_value(uicmd_value* value, const char* text);
void uicmd_set_wchar_value(uicmd_value* value, const char16_t* text);
void uicmd_set_char_array_value(uicmd_value* value, char* const* texts);
// Fills an entry: its palette and, with a value, a deep copy of it
// (reports a missing entry).
void _uicmd_value_and_pal_init(uicmd_value_and_pal* entry, const uicmd_value* value, uicmd_palette_handle palette);

// ---- A command's value -------------------------------------------------------------
// The value function's result for the output (which the caller initialised
// with the kind's type), the toolkit value function's, or 0 with the
// stored value (a shallow copy).
int32_t _uicmd_command_get_value(uicmd_command* command, uicmd_palette_handle palette, uicmd_value* value);
// A shallow copy of the palette's entry, or of the default (seeding an
// entry for a given palette when the command keeps values per palette). 0.
int _uicmd_command_stored_value(uicmd_command* command, uicmd_palette_handle palette, uicmd_value* value);
// The address of the command's default value in *value.
void _uicmd_command_default_value(uicmd_command* command, uicmd_value** value);
// The index of the palette's entry (its address in *entry when given), -1
// when there is none.
int32_t _uicmd_command_find_palette_value(uicmd_command* command, uicmd_palette_handle palette,
                                          uicmd_value_and_pal** entry);
// Appends an entry holding a copy of the value when the value has the
// kind's type and the palette has none yet. 0.
int _uicmd_command_add_palette_value(uicmd_command* command, uicmd_palette_handle palette, const uicmd_value* value);
// After an execution: copies the value into the entry of every palette of
// the palette's context (and super-contexts) that holds the command, when
// the command keeps values per palette. 0.
int _uicmd_command_store_palette_values(uicmd_command* command, uicmd_palette_handle palette, const uicmd_value* value);
// The value the component holds for the command's kind into *value (type 0
// for a command without one): 0, or -1 after a report.
int _uicmd_command_get_component_value(uicmd_command* command, db_handle component, uicmd_value* value);

} // namespace uicmd
