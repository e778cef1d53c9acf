// What the files of the InputPanel kind share: its attribute ids and input
// types, the typed value's steps (inputpanel_value.cpp: formatting into
// Value, parsing Value back, the resource check, validation, post-modify
// and inquire) and the component's steps (inputpanel_model.cpp: the class
// record, the private TextArea and the routing of its actions). Main
// thread only; the TextArea belongs to the panel that owns it.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

namespace inputpanel {

using namespace comp;

enum : int32_t {
    ATTR_MAX_LEN = 13,
    ATTR_VALUE = 15,
    ATTR_USER_INPUT = 30,
    ATTR_CHANGED = 69,
    ATTR_MIXED_VALUE = 177,
    ATTR_AUTO_FOCUS = 181,
    ATTR_MIN_ROWS = 195,
    ATTR_STRING = 250,
    ATTR_WIDE_STRING = 251,
    ATTR_ORDINAL = 255,
    ATTR_NUMERATOR = 256,
    ATTR_DENOMINATOR = 257,
    ATTR_RELATION = 258,
    ATTR_ALWAYS_HAS_FOCUS = 268,
    ATTR_PASSWORD = 269,
    ATTR_SCROLL_BAR_POSITION = 270,
    ATTR_VALUE_CHANGED = 356,
    ATTR_PASSWORD_CHAR = 363,
    ATTR_TEXT_CHANGED = 364,
    ATTR_RICH_VALUE = 508,
};

// Values of InputType.
enum : int32_t {
    TYPE_STRING = 0,
    TYPE_WIDE_STRING = 1,
    TYPE_INTEGER = 2,
    TYPE_DOUBLE = 3,
    TYPE_FRACTION = 4,
    TYPE_RELATION = 5,
};

// The default ends of the double range: a quarter of the largest
// single-precision value.
inline constexpr double DOUBLE_LIMIT = 8.5070586659632215e+37;

[[nodiscard]] inline int32_t int_of(db_handle panel, int32_t attribute)
{
    return int_or(panel, attribute, 0);
}
[[nodiscard]] int32_t input_type(db_handle panel);
[[nodiscard]] double double_of(db_handle panel, int32_t attribute);
// The private TextArea, DB_HANDLE_ERROR before it is made.
[[nodiscard]] db_handle field_of(db_handle panel);

// ---- Typed value (inputpanel_value.cpp) -------------------------------------------------------
// Formats the typed value into Value (string, wide-string and relation
// types keep their text) and tells the field; without redraw the field
// does not draw meanwhile.
void format_value(db_handle panel, bool redraw);
// Parses text (null: the field's text, pulled first) into the typed value,
// cutting it at its first line break; _ValueChanged ends at 0.
void update_value(db_handle panel, char16_t* text);
// Whether the text is a value of the input type.
[[nodiscard]] bool valid_for_type(int32_t type, const char16_t* text);
// Pending typed text of the input type parsed, or a beep when it is no
// value of the type.
void parse_pending(db_handle panel);
// With AlwaysHasFocus (outside pop-ups): the device's Focus names the panel
// and AutoFocus is on; TAKE also gives the panel the focus when realised.
enum class AlwaysFocus { TAKE, MARK };
void keep_always_focus(db_handle panel, AlwaysFocus how);
int input_init_resource(db_handle panel, db_handle resource);
int input_validate(db_handle panel, int32_t attribute, const void* value, int32_t count);
int input_post_modify(db_handle panel, int32_t attribute);
int input_modify(db_handle panel, int32_t attribute, const void* value, int32_t count);
int input_inquire(db_handle panel, int32_t attribute, void* out, int32_t* count);
// 1 when the attribute belongs to the shared keyclass of the field.
[[nodiscard]] bool is_shared(int32_t attribute);

// ---- Component (inputpanel_model.cpp) -------------------------------------------------------
int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods);

} // namespace inputpanel
