// What the files of the SpinBox kind share: its attribute ids, the value
// model (spinbox_model.cpp: text forms, reading typed text, clamping,
// snapping, stepping, validation and reactions), the text field, views,
// layout and drawing (spinbox_view.cpp) and the event machine with its four
// timers (spinbox_input.cpp). Main thread only; the views and timers belong
// to the spin box whose attributes hold them.
#pragma once

#include <cstdint>
#include <string>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

struct ui_gfx;
struct ui_view;
struct ui_view_handler_table;

namespace spinbox {

using namespace comp;

enum : int32_t {
    ATTR_EDITABLE = 14,
    ATTR_VALUE = 15,
    ATTR_USER_INPUT = 30,
    ATTR_INCREMENT = 119,
    ATTR_FAST_INCREMENT = 120,
    ATTR_RATE = 121,
    ATTR_DELAY = 122,
    ATTR_MIXED_VALUE = 177,
    ATTR_MIN_COLUMNS = 194,
    ATTR_MAX_LEN = 13,
    ATTR_READ_ONLY = 314,
    ATTR_CARET_VISIBLE = 320,
    ATTR_POPUP_WHEN_INSEN = 388,
    ATTR_INHERIT_POPUP_MENU = 529,
    ATTR_DOUBLE_INCREMENT = 410,
    ATTR_FAST_DOUBLE_INCREMENT = 411,
    // The spin box's own, named by the class (600 on flags, 680 on pointers).
    ATTR_SPIN_BOX_ARMED = 600,
    ATTR_OUTER_SHADOW = 601,
    ATTR_UPDATE_TIMER = 680,
    ATTR_WHEEL_TIMER = 681,
    ATTR_DELAY_TIMER = 682,
    ATTR_REPEAT_TIMER = 683,
};

// Values of InputType.
enum : int32_t {
    TYPE_INTEGER = 2,
    TYPE_DOUBLE = 3,
};

// The integer that says no value was set yet.
inline constexpr int32_t UNSET_VALUE = 65535;
inline constexpr int32_t INTEGER_LOW = -32768;
inline constexpr int32_t INTEGER_HIGH = 32767;
inline constexpr double DOUBLE_LIMIT = 8.5070586659632215e+37;

// Events of spinbox_event beside the action ids (Arm, Disarm, Activate,
// Update, FocusIn, FocusOut, Enter, Exit).
enum : int32_t {
    EVENT_DELAY = 1000,
    EVENT_REPEAT = 1001,
};
// Codes of spinbox_timer_expired.
enum : int32_t {
    TIMER_WHEEL = 72,
    TIMER_UPDATE = 128,
};

// Style parts.
enum : int32_t {
    PART_SPIN_BOX = 132,
    PART_UP_BUTTON = 133,
    PART_DOWN_BUTTON = 134,
    STATE_FOCUSED = 3,
};

[[nodiscard]] inline int32_t int_of(db_handle spin, int32_t attribute)
{
    return int_or(spin, attribute, 0);
}
[[nodiscard]] double double_of(db_handle spin, int32_t attribute);
[[nodiscard]] inline bool is_double(db_handle spin)
{
    return int_of(spin, ATTR_INPUT_TYPE) == TYPE_DOUBLE;
}
// The text field, DB_HANDLE_ERROR before the first size request.
[[nodiscard]] db_handle field_of(db_handle spin);

// ---- Value model (spinbox_model.cpp) ----------------------------------------------------------
// The value's text; empty in the mixed state unless forced.
[[nodiscard]] std::string spinbox_format_integer(db_handle spin, int32_t value, bool force);
[[nodiscard]] std::string spinbox_format_double(db_handle spin, double value, bool force);
// The text of the current value by InputType.
[[nodiscard]] std::string value_text(db_handle spin, bool force);
// Reads the field's text into the value; with notify through the modify
// notification (the field then shows the value's text).
void spinbox_commit_text(db_handle spin, bool notify);
[[nodiscard]] int32_t spinbox_clamp_integer(db_handle spin, int32_t value);
[[nodiscard]] int32_t spinbox_snap_integer(db_handle spin, int32_t value, bool round);
[[nodiscard]] double spinbox_snap_double(db_handle spin, double value, bool round);
// Steps the value (wrap, clamp, the mixed state) and stores it with the
// notification: whether it changed.
bool spinbox_step_integer(db_handle spin, int32_t step);
bool spinbox_step_double(db_handle spin, double step);
// The value stored and the platform level and the reactions told.
void store_integer(db_handle spin, int32_t value);
void store_double(db_handle spin, double value);
// The platform level's notification and the reactions of an attribute.
int notify(db_handle spin, int32_t attribute);

int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods);

// ---- Field, views, layout and drawing (spinbox_view.cpp) -------------------------------------
struct layout {
    ui_rect text;
    ui_rect up;
    ui_rect down;
};
// The three rectangles for a component of the size: -1 for a negative size.
int spinbox_layout(db_handle spin, const ui_rect& rectangle, layout* out);
int draw_frame_view(ui_view* view, void* argument);
int draw_arrow_view(ui_view* view, void* argument);
// The arrow an arrow view stands for: 0 up, 1 down.
[[nodiscard]] int32_t arrow_of(const ui_view* view);
// The field's keyclass is made again after a new start of the toolkit.
void forget_field_keyclass();
// Makes the text field when missing: it, or DB_HANDLE_ERROR.
db_handle ensure_field(db_handle spin);
// The decoration sizes and _ListOuterShadow from the style: whether they
// changed.
bool compute_decoration(db_handle spin);
int spinbox_get_size(db_handle spin, ui_size* natural, ui_size* minimum);
int spinbox_resize(db_handle spin, const ui_rect* rectangle);
int spinbox_unrealize(db_handle spin);
int spinbox_refresh_colors(db_handle spin, int32_t flags);
int spinbox_draw_foreground(db_handle spin, ui_gfx* gfx, const ui_rect* area);
int spinbox_get_nursery(db_handle spin, void** nursery);
int platform_attribute_changed(db_handle spin, int32_t attribute);
[[nodiscard]] ui_view* frame_view(db_handle spin);
[[nodiscard]] ui_view* arrow_view(db_handle spin, int32_t arrow);
void redraw_frame(db_handle spin);
void invalidate_arrows(db_handle spin);
// The arrow's state drawn next: Disabled, Pressed, Hot or Normal.
[[nodiscard]] int32_t arrow_state(db_handle spin, int32_t view_state);

// ---- Input (spinbox_input.cpp) --------------------------------------------------------------------
int spinbox_event(db_handle spin, int32_t event, int32_t arrow);
void spinbox_fire(db_handle spin, int32_t code);
void spinbox_timer_expired(db_handle spin, int32_t code);
void kill_timers(db_handle spin);
int spinbox_mousewheel(db_handle spin, int32_t x, int32_t y, int32_t key_code, int32_t count);
int spinbox_action_notify(db_handle spin);
// The field's actions and keys routed to the spin box.
void route_field_actions(db_handle spin, db_handle field);
[[nodiscard]] const ui_view_handler_table& frame_handlers();
[[nodiscard]] const ui_view_handler_table& arrow_handlers();
// Input is taken while sensitive and _UserInput is 0.
[[nodiscard]] bool input_allowed(db_handle spin);

} // namespace spinbox
