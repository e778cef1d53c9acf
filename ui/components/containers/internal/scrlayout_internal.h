// What the files of the ScrolledLayout kind share: its attribute and
// operation ids, the instance list, the two scroll bars, the re-layout and
// scrolling steps of the view file and the platform row. Main thread only;
// the platform record belongs to the layout whose _ClassParts holds it.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"

struct ui_view;

namespace scrlayout {

// Attribute ids the kind reads and writes.
enum : int32_t {
    ATTR_VISIBLE_ROWS = 32,
    ATTR_HORZ_SCROLL = 199,
    ATTR_VERT_SCROLL = 200,
    ATTR_SIZING_TEMPLATE = 238,
    ATTR_SCROLL_BAR_POSITION = 270,
    ATTR_INSTANCE_POS = 334,
    ATTR_SCROLL_BARS_WHEN_NEEDED = 365,
    ATTR_USE_TEMPLATES = 571,
    // The kind's own (ids from 600, named by the class).
    ATTR_TEMPLATE_COUNT = 616,
    ATTR_TEMPLATE_MENU_COUNT = 617,
    ATTR_DRAG_X = 618,
    ATTR_DRAG_Y = 619,
    ATTR_DRAG_TIMER = 680,
};

// Operations the kind answers or sends.
enum : int32_t {
    OP_REFUSED = 2004,
    OP_SCROLL_TO_COMPONENT = 2007,
    OP_ADD_INSTANCE = 2106,
    OP_ADD_INSTANCES = 2107,
    OP_DEL_INSTANCE = 2108,
    OP_DEL_INSTANCE_RANGE = 2109,
    OP_NUM_INSTANCES = 2110,
    OP_SHOW_INSTANCE = 2111,
    OP_GET_INST_COMP_NAME = 2150,
    OP_SHOW_CHILD = 2183,
    OP_SCROLLING_CONTAINER = 2387,
    OP_DRAG_ENTERED = 2388,
    OP_DRAG_MOVED = 2389,
    OP_DRAG_LEFT = 2390,
};

// Indexes of the two bars among the private sub-components.
enum : int32_t {
    BAR_VERTICAL = 0,
    BAR_HORIZONTAL = 1,
};

// Which bar a step goes to.
enum : int32_t {
    STEP_HORIZONTAL = 0,
    STEP_VERTICAL = 1,
    STEP_EITHER = 2,
};

inline constexpr int32_t DRAG_SCROLL_MS = 50;
inline constexpr int32_t DRAG_MARGIN = 32;
inline constexpr int32_t LINE_STEP = 16;
// Sizes are 16-bit attributes: a taller content saturates.
inline constexpr int32_t SIZE_LIMIT = 32767;

// The components' shared attribute access, operation arguments and
// one-view record (the fallback, or null, where a key lacks an attribute).
using namespace comp;

[[nodiscard]] bool is_menu_class(db_handle component);

// ---- Instances and templates (scrlayout_model.cpp) --------------------------------------------
// The instance list: Names and _SelectedItems, parallel.
[[nodiscard]] int32_t instance_count(db_handle layout);
[[nodiscard]] db_handle instance_at(db_handle layout, int32_t index);
// The child that entered a layout: a template, a template menu or, without
// templates, an instance. 0, or -1 when refused.
int add_child(db_handle layout, db_handle child);
// Enters the children that are no instances yet (templates off).
void enter_pending_children(db_handle layout);
// Makes the two bars when missing; with manage, manages existing ones again.
int make_scroll_bars(db_handle layout, bool manage);
// The bar at BAR_VERTICAL or BAR_HORIZONTAL, DB_HANDLE_ERROR without one.
[[nodiscard]] db_handle scrolled_scroll_bar(db_handle layout, int32_t which);
// Where ScrollBarPosition puts the bars.
[[nodiscard]] bool provides_vertical(db_handle layout);
[[nodiscard]] bool provides_horizontal(db_handle layout);
[[nodiscard]] bool bar_on_left(db_handle layout);
[[nodiscard]] bool bar_on_top(db_handle layout);
// A bar that exists and is Visible; its thickness (_Width of the vertical,
// _Height of the horizontal bar) where shown, else 0.
[[nodiscard]] bool bar_shown(db_handle bar);
[[nodiscard]] int32_t shown_thickness(db_handle layout, int32_t which);

// ---- Sizes, scrolling and drawing (scrlayout_view.cpp) ----------------------------------------
struct frame_margins {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
[[nodiscard]] frame_margins scrolled_frame_of(db_handle layout);
// The four offsets of an instance for stacking (scaled, never negative).
struct instance_offsets {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
[[nodiscard]] instance_offsets offsets_of(db_handle layout, db_handle instance);
int scrlayout_manage(db_handle layout);
int scrlayout_resize(db_handle layout, const ui_rect* rectangle);
int scrlayout_get_nursery(db_handle layout, db_handle child, void** nursery);
int scrlayout_child_resized(db_handle layout, db_handle child);
int scrlayout_mousewheel(db_handle layout, int32_t x, int32_t y, int32_t key_code, int32_t count);
int scrlayout_unrealize(db_handle layout);
int scrlayout_parent_draw_background(db_handle layout, db_handle child, const ui_rect* area,
                                     const ui_rect* leave_out, const ui_point* offset, ui_gfx* gfx);
int scrlayout_draw_foreground(db_handle layout, ui_gfx* gfx, const ui_rect* area);
// Re-lays the content out, stacking from the instance index on.
int scrolled_relayout(db_handle layout, int32_t from);
// Stacks the instances from index in the content width.
void stack_instances(db_handle layout, int32_t from, int32_t content_width);
// The content width the instances are stacked in.
[[nodiscard]] int32_t content_width(db_handle layout);
// Steps a bar by a key code and count (bar choice STEP_*); true when a bar
// moved.
bool step_bar(db_handle layout, int32_t which, int32_t key_code, int32_t count);
// The drag-scroll timer's tick.
int drag_scroll_tick(intptr_t layout, intptr_t unused);
// The bars' Update callback (data: the layout; extra: 0 vertical, 1
// horizontal).
int scrolled_scroll_callback(intptr_t layout, intptr_t extra);
// Shows the content at the offsets (platform scroll), when realised.
void show_content_at(db_handle layout, int32_t x, int32_t y);

// The platform row: seven slots per display row.
using PlatRealizeFn = int(db_handle parent, db_handle layout);
using PlatInstFn = int(db_handle layout);
using PlatAttrFn = int(db_handle layout, int32_t attribute);
using PlatGeometryFn = int(db_handle layout, const ui_rect* frame, const ui_rect* content);
using PlatScrollFn = int(db_handle layout, int32_t x, int32_t y, int32_t width, int32_t height);
struct scrolled_platform_row {
    PlatRealizeFn* realize;
    PlatInstFn* hide;
    PlatInstFn* unrealize;
    PlatAttrFn* modify_notify;
    PlatGeometryFn* set_geometry;
    PlatScrollFn* scroll;
    PlatScrollFn* viewport;
};
[[nodiscard]] const scrolled_platform_row& scrolled_platform();
// Realises the layout when it is not: 0, or -1.
int scrolled_realize(db_handle layout);
// The platform modify notification as the generic modify's hook.
int scrolled_platform_modify_notify(db_handle layout, int32_t attribute);
// Redraws the frame view, when realised.
void redraw_frame(db_handle layout);

// ---- Operations (scrlayout_ops.cpp) -----------------------------------------------------------
int scrlayout_do_operation(db_handle layout, int32_t operation, void* arguments);
// Reconciles the instances with a new Names value (the validation step):
// 0, or -1 after a report.
int modify_names(db_handle layout, const char* const* names, int32_t count);
// Makes count instances, each of the named template: 0, or -1 after a
// report (nothing entered; the copies made are destroyed).
int add_instances(const char* caller, db_handle layout, int32_t count, const char* const* names,
                  const char* const* templates);
// The layout laid out again after its instances changed.
int relayout_after_change(db_handle layout);

// The superclass methods the kind still calls, saved at registration.
struct scrolled_saved_methods {
    KrnOperationFn* do_operation;
    KrnDrawBackgroundFn* parent_draw_background;
};
[[nodiscard]] scrolled_saved_methods& scrolled_superclass();

} // namespace scrlayout
