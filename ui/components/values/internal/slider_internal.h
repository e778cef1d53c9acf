// What the files of the Slider kind share: its attribute ids, the value
// model (clamping, snapping, stepping, the point-to-value mapping), the
// geometry and platform row of the view file and the event machine of the
// input file. Main thread only; the views belong to the slider whose
// _ClassParts holds them.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

struct ui_gfx;
struct ui_view;
struct ui_view_handler_table;

namespace slider {

using namespace comp;

enum : int32_t {
    ATTR_USER_INPUT = 30,
    // The slider's own, named by the class; the id's group gives the type
    // (600 on flags, 680 on pointers).
    ATTR_SLIDER_ARMED = 600,
    ATTR_UPDATE_TIMER = 682,
    ATTR_WHEEL_TIMER = 683,
};

// The value that says the slider has none yet; it passes the clamping and
// the snapping.
inline constexpr int32_t UNSET_VALUE = 65535;

// Events of slider_event.
enum : int32_t {
    EVENT_ARM = 1,
    EVENT_DISARM = 2,
    EVENT_JUMP = 3,
    EVENT_DRAG = 7,
    EVENT_FOCUS_IN = 31,
    EVENT_FOCUS_OUT = 32,
    EVENT_STEP_UP = 128,
    EVENT_STEP_DOWN = 129,
};

// Style parts: the bars and the thumbs (plain, pointing up or left,
// pointing down or right).
enum : int32_t {
    PART_HORZ_THUMB = 124,
    PART_HORZ_TOP_THUMB = 125,
    PART_HORZ_BOTTOM_THUMB = 126,
    PART_HORZ_BAR = 127,
    PART_VERT_THUMB = 128,
    PART_VERT_LEFT_THUMB = 129,
    PART_VERT_RIGHT_THUMB = 130,
    PART_VERT_BAR = 131,
    STATE_FOCUSED = 3,
};

[[nodiscard]] inline int32_t int_of(db_handle slider, int32_t attribute)
{
    return int_or(slider, attribute, 0);
}
[[nodiscard]] inline bool is_vertical(db_handle slider)
{
    return int_of(slider, ATTR_ORIENTATION) == 1;
}

// ---- Value model (slider_model.cpp) ---------------------------------------------------------
// The value clamped into the range (either order); the unset value passes.
[[nodiscard]] int32_t clamp_value(db_handle slider, int32_t value);
// The value snapped to the intervals: the offset from Min (plus half an
// interval when rounding) cut down to a multiple of the interval length.
// An Intervals of 0 counts as one interval.
[[nodiscard]] int32_t slider_snap(db_handle slider, int32_t value, bool round);
// Steps the value by n (unless unset): clamped, snapped down, stored with
// notification. True when the value changed.
bool slider_step(db_handle slider, int32_t n);
// The intervals as the steps divide by them: at least 1.
[[nodiscard]] int32_t divisor_intervals(db_handle slider);
// Stores the value through the full modify (validation skipped) and
// notifies the platform level.
void store_value(db_handle slider, int32_t value);
// The value a point of the track maps to (snapped with rounding), for the
// travel rectangle given: Min when the travel has no length.
[[nodiscard]] int32_t value_at_point(db_handle slider, const ui_rect& travel, int32_t x, int32_t y);
// The superclass's do-operation, saved at registration.
[[nodiscard]] KrnOperationFn*& superclass_do_operation();

// ---- Views, geometry and drawing (slider_view.cpp) ---------------------------------------------
struct geometry {
    ui_rect bar;    // the bar part's rectangle
    ui_rect travel; // the range of the thumb's centre
    ui_rect thumb;  // the thumb view's rectangle
};
// The rectangles of a slider of the size, from its style parts and value.
[[nodiscard]] geometry slider_geometry(db_handle slider, const ui_size& size);
// The thumb's style part by Orientation and Alignment.
[[nodiscard]] int32_t thumb_part(db_handle slider);

using PlatCreateFn = int(db_handle parent, db_handle slider);
using PlatAttrFn = int(db_handle slider, int32_t attribute);
using PlatInstFn = int(db_handle slider);
using PlatGeometryFn = int(db_handle slider, const ui_rect* whole);
struct slider_platform_row {
    PlatCreateFn* create;
    PlatAttrFn* attribute_changed;
    PlatInstFn* destroy;
    PlatGeometryFn* set_geometry;
};
[[nodiscard]] const slider_platform_row& slider_platform();

[[nodiscard]] ui_view* track_view(db_handle slider);
[[nodiscard]] ui_view* thumb_view(db_handle slider);
// Moves the thumb view onto the rectangle its value gives.
void place_thumb(db_handle slider);
int slider_draw_foreground(db_handle slider, ui_gfx* gfx, const ui_rect* area);
int draw_track_view(ui_view* view, void* argument);
int draw_thumb_view(ui_view* view, void* argument);

int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods);

// ---- Input and firing (slider_input.cpp) ----------------------------------------------------------
int slider_event(db_handle slider, int32_t event, int32_t x, int32_t y);
// Fires by code: 0 releases a held-back Update, 7 fires Update now, 128 and
// 129 hold one back by UpdateDelay, any other action releases and fires.
void slider_fire(db_handle slider, int32_t code);
// Kills both timers without firing.
void kill_timers(db_handle slider);
[[nodiscard]] const ui_view_handler_table& track_handlers();
[[nodiscard]] const ui_view_handler_table& thumb_handlers();
int slider_mousewheel(db_handle slider, int32_t x, int32_t y, int32_t key_code, int32_t count);
int slider_action_notify(db_handle slider);

} // namespace slider
