// What the files of the ThumbWheel kind share: its attribute ids, the value
// steps of the model file, the drag machine and view handlers of the input
// file and the drawing and platform row of the view file. Main thread only;
// the one view belongs to the wheel whose _ClassParts holds it.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

struct ui_gfx;
struct ui_view_handler_table;

namespace thumbwheel {

using namespace comp;

enum : int32_t {
    // The wheel's own, named by the class (616 on: 32-bit integers).
    ATTR_DEGREES = 616,
    ATTR_OUTER_SHADOW = 617,
};

// Events of thumbwheel_event.
enum : int32_t {
    EVENT_PRESS = 1,
    EVENT_RELEASE = 2,
    EVENT_DRAG = 12,
    EVENT_CANCEL = 52,
    // The arrow keys' steps, which the machine takes and leaves alone.
    EVENT_STEP_UP = 128,
    EVENT_STEP_DOWN = 129,
};

// The visible face of the wheel spans this many degrees of its turn.
inline constexpr int32_t FACE_DEGREES = 150;

[[nodiscard]] inline int32_t int_of(db_handle wheel, int32_t attribute)
{
    return int_or(wheel, attribute, 0);
}
[[nodiscard]] inline bool is_vertical(db_handle wheel)
{
    return int_of(wheel, ATTR_ORIENTATION) == 1;
}
// The bevel width Decorated asks for.
[[nodiscard]] inline int32_t bevel_width(db_handle wheel)
{
    return int_of(wheel, ATTR_DECORATED) != 0 ? 2 : 0;
}

// ---- Value model (thumbwheel_model.cpp) ----------------------------------------------------------
// The value clamped into the range (either order).
[[nodiscard]] int32_t clamp_value(db_handle wheel, int32_t value);
// Steps the value by n, clamped into the range (also with InfiniteRange),
// through the full modify: true when it changed.
bool step_value(db_handle wheel, int64_t n);
// The picture's angle after a turn of delta degrees from degrees: 0 to 359.
[[nodiscard]] int32_t turned(int32_t degrees, int64_t delta);

// ---- Input (thumbwheel_input.cpp) ------------------------------------------------------------
// The drag machine: 1 when it took the event, else 0.
int thumbwheel_event(db_handle wheel, int32_t event, int32_t x, int32_t y);
int thumbwheel_mousewheel(db_handle wheel, int32_t x, int32_t y, int32_t key_code, int32_t count);
// Forgets a drag the wheel holds (its destruction).
void forget_drag(db_handle wheel);
[[nodiscard]] const ui_view_handler_table& wheel_handlers();

// ---- Views and drawing (thumbwheel_view.cpp) ----------------------------------------------------
// Draws the wheel into rect of the context; on screen the bevel is drawn
// around it and the components overlapping it are redrawn after.
void thumbwheel_draw(db_handle wheel, ui_gfx* gfx, const ui_rect& rect, bool on_screen);
int thumbwheel_draw_foreground(db_handle wheel, ui_gfx* gfx, const ui_rect* area);
int draw_wheel_view(ui_view* view, void* argument);

using PlatCreateFn = int(db_handle parent, db_handle wheel);
using PlatAttrFn = int(db_handle wheel, int32_t attribute);
using PlatInstFn = int(db_handle wheel);
using PlatGeometryFn = int(db_handle wheel, const ui_rect* whole);
struct thumbwheel_platform_row {
    PlatCreateFn* create;
    PlatAttrFn* attribute_changed;
    PlatInstFn* destroy;
    PlatGeometryFn* set_geometry;
};
[[nodiscard]] const thumbwheel_platform_row& thumbwheel_platform();
// Invalidates the wheel's view, when it has one.
void invalidate(db_handle wheel);

int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods);

} // namespace thumbwheel
