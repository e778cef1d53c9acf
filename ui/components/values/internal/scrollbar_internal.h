// What the files of the ScrollBar kind share: its attribute ids, the value
// model (range, intervals, snapping), the part geometry and platform row of
// the view file, and the dispatcher, timers and popup menu of the input
// file. Main thread only; every record belongs to the bar whose attributes
// hold it.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

struct ui_view;
struct ui_view_handler_table;

namespace scrollbar {

// Attribute ids the kind reads and writes.
enum : int32_t {
    ATTR_SEL_ANCHOR_POS = 186,
    ATTR_LEFT_POS = 190,
    ATTR_RIGHT_POS = 191,
    ATTR_TOP_POS = 197,
    ATTR_BOTTOM_POS = 198,
    ATTR_LIST_ITEM_HEIGHT = 290,
    ATTR_LABEL_POS = 311,
    ATTR_AUTO_SENSITIVE = 536,
    // The bar's own (ids from 600, named by the class).
    ATTR_SCROLL_BAR_ARMED = 600,
    ATTR_TIMER_TYPE = 616,
    ATTR_SCROLL_TIMER = 680,
    ATTR_DEPENDENT_DATA = 681,
    ATTR_UPDATE_TIMER = 682,
    ATTR_WHEEL_TIMER = 683,
};

// The value that says the bar has none yet; it passes every conversion.
inline constexpr int32_t UNSET_VALUE = 2147483647;

// Parts of a bar, by index.
enum : int32_t {
    PART_INCREMENT = 0,
    PART_DECREMENT = 1,
    PART_THUMB = 2,
    PART_TROUGH = 3,
};

// Key numbers (bits 16 to 23 of a key code).
enum : int32_t {
    KEY_MENU = 27,
};

[[nodiscard]] constexpr int32_t key_code_of(int32_t number)
{
    return number << 16;
}
[[nodiscard]] constexpr int32_t key_number_of(int32_t code)
{
    return (code >> 16) & 0xFF;
}

// Events of the dispatcher (action ids).
enum : int32_t {
    EVENT_ARM = 1,
    EVENT_DISARM = 2,
    EVENT_DELAY = 9,
    EVENT_MOVE = 12,
    EVENT_RBUTTON_ARM = 21,
    EVENT_DRAG = 27,
    EVENT_EXIT = 40,
};

// The code of scrollbar_fire that asks for a delayed Update.
inline constexpr int32_t FIRE_DELAYED_UPDATE = 128;

// Auto-repeat phases of _TimerType.
enum : int32_t {
    TIMER_FIRST_DELAY = 1,
    TIMER_REPEATING = 2,
};

// The components' shared attribute access, operation arguments and
// one-view record (the fallback, or null, where a key lacks an attribute).
using namespace comp;

// Style parts of the bar's five slots in screen order (start button, tracks
// and thumb, end button), across and upright.
inline constexpr int32_t HORIZONTAL_PARTS[5] = {50, 51, 52, 53, 54};
inline constexpr int32_t VERTICAL_PARTS[5] = {45, 46, 47, 48, 49};
// The value, 0 where the bar does not hold the attribute.
[[nodiscard]] int32_t int_of(db_handle bar, int32_t attribute);
[[nodiscard]] bool is_vertical(db_handle bar);

// ---- Value model (scrollbar_model.cpp) -------------------------------------------------------
struct value_model {
    int32_t minimum;
    int32_t maximum;
    int32_t intervals;
    int32_t page;
    int32_t line;
};
[[nodiscard]] value_model model_of(db_handle bar);
[[nodiscard]] int32_t clamp_value(const value_model& model, int32_t value);
// The interval index of a value snapped towards the minimum; cap < 0: none.
[[nodiscard]] int32_t value_to_index(const value_model& model, int32_t value, int32_t cap);
[[nodiscard]] int32_t index_to_value(const value_model& model, int32_t index);
// The value on the interval boundary the thumb can reach (unset stays).
[[nodiscard]] int32_t snap_value(const value_model& model, int32_t value);
[[nodiscard]] bool at_minimum(db_handle bar);
[[nodiscard]] bool at_maximum(db_handle bar);
// Moves the value by count intervals (negative: towards the minimum): true
// when the value, snapped, differs from what it was.
bool move_by_intervals(db_handle bar, int32_t count);
// The post-modify step for an attribute id (the value reaction for
// Integer).
int scrollbar_post_modify(db_handle bar, int32_t attribute);
// The superclass's do-operation, saved at registration.
[[nodiscard]] KrnOperationFn*& superclass_do_operation();

// ---- Views, geometry and drawing (scrollbar_view.cpp) --------------------------------------------
// The parts of a bar of a size, along the bar: the button lengths, the
// trough and the thumb's length and distance from the minimum end.
struct part_geometry {
    ui_rect parts[3];      // increment button, decrement button, thumb
    int32_t start_button;  // left or top
    int32_t end_button;    // right or bottom
    int32_t trough;
    int32_t before;        // trough before the thumb (screen order)
    int32_t after;         // trough after the thumb
};
void scrollbar_compute_geometry(db_handle bar, const ui_size& size, part_geometry* out);
// Writes the working attributes of the geometry.
void store_geometry(db_handle bar, const part_geometry& geometry);
// Recomputes the geometry of a realised bar from its size, stores it and
// moves the thumb's view (only while _Redraw is on).
void bar_relayout(db_handle bar);

// The platform table of the kind: rows of seven slots by display row.
using PlatCreateFn = int(db_handle parent, db_handle bar, const char* name);
using PlatAttrFn = int(db_handle bar, int32_t attribute);
using PlatInstFn = int(db_handle bar);
using PlatGeometryFn = int(db_handle bar, const ui_rect* whole, const ui_rect* increment, const ui_rect* decrement,
                           const ui_rect* thumb);
using PlatPressFn = int(db_handle bar, int32_t x, int32_t y);
struct bar_platform_row {
    PlatCreateFn* create;
    PlatAttrFn* attribute_changed;
    PlatInstFn* destroy;
    PlatGeometryFn* set_geometry;
    PlatInstFn* refresh_colors;
    PlatInstFn* set_focus;
    PlatPressFn* synthetic_press;
};
[[nodiscard]] const bar_platform_row& bar_platform();

// The root view of a realised bar and its part views (null otherwise).
[[nodiscard]] ui_view* root_view(db_handle bar);
[[nodiscard]] ui_view* part_view(db_handle bar, int32_t part);
// Invalidates the root view and the three part views.
void invalidate_views(db_handle bar);
// The part index of a part view.
[[nodiscard]] int32_t part_of_view(const ui_view* view);
// Whether the style defines the state for the part's style part (for the
// trough its tracks, only with a thumb); false for an insensitive bar.
[[nodiscard]] bool style_defines(db_handle bar, int32_t part, int32_t state);
// The draw handler of the root view and the part views.
int draw_bar_view(ui_view* view, void* argument);
int scrollbar_draw_foreground(db_handle bar, ui_gfx* gfx, const ui_rect* area);

// ---- Input, timers and the popup menu (scrollbar_input.cpp) ------------------------------------
int scrollbar_event(db_handle bar, int32_t event, int32_t key_code, int32_t x, int32_t y, int32_t part);
[[nodiscard]] int32_t scrollbar_hit_test(db_handle bar, int32_t x, int32_t y, int32_t part);
void scrollbar_fire(db_handle bar, int32_t code);
int32_t scrollbar_drag_thumb(db_handle bar, int32_t x, int32_t y, int32_t anchor);
void scrollbar_popup_menu(db_handle bar, int32_t x, int32_t y, int32_t key_code);
// Stops the auto-repeat: _TimerType 0 and the timer killed.
void stop_auto_repeat(db_handle bar);
// Kills the wheel and update timers without firing anything.
void kill_timers(db_handle bar);
// The view handler table of the root view and of the part views.
[[nodiscard]] const ui_view_handler_table& root_handlers();
[[nodiscard]] const ui_view_handler_table& part_handlers();

// Instance slots of the input file.
int scrollbar_mousewheel(db_handle bar, int32_t x, int32_t y, int32_t key_code, int32_t count);
int scrollbar_action_notify(db_handle bar);
int scrollbar_post_callback(db_handle bar, int32_t action, int32_t value);
// The synthetic press of the native row.
int scrollbar_synthetic_press(db_handle bar, int32_t x, int32_t y);

} // namespace scrollbar
