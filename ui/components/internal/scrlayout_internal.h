// What the files of the ScrolledLayout kind share: its attribute and
// operation ids, the instance list, the two scroll bars, the re-layout and
// scrolling steps of the view file and the platform row. Main thread only;
// the platform record belongs to the layout whose _ClassParts holds it.
#pragma once

#include <cstdint>

#include "ui/components/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"

struct ui_view;

namespace scrlayout {

// Attribute ids the kind reads and writes.
enum : int32_t {
    ATTR_VISIBLE = 3,
    ATTR_SENSITIVE = 5,
    ATTR_ORIENTATION = 20,
    ATTR_HELP_TEXT = 25,
    ATTR_VISIBLE_ROWS = 32,
    ATTR_DECORATED = 34,
    ATTR_MODAL_OVERRIDE = 42,
    ATTR_MAPPED = 43,
    ATTR_HORZ_OFFSET = 57,
    ATTR_VERT_OFFSET = 58,
    ATTR_ATTACH_LEFT = 59,
    ATTR_ATTACH_RIGHT = 60,
    ATTR_ATTACH_TOP = 61,
    ATTR_ATTACH_BOTTOM = 62,
    ATTR_NAMES = 67,
    ATTR_WIDTH = 70,
    ATTR_HEIGHT = 71,
    ATTR_STYLE_AWARE = 76,
    ATTR_INIT_WIDTH = 82,
    ATTR_INIT_HEIGHT = 83,
    ATTR_INTEGER = 115,
    ATTR_MIN_INTEGER = 116,
    ATTR_MAX_INTEGER = 117,
    ATTR_LENGTH = 125,
    ATTR_INTERVALS = 127,
    ATTR_TRACKING = 128,
    ATTR_REDRAW = 137,
    ATTR_TOP_DECOR = 149,
    ATTR_BOTTOM_DECOR = 150,
    ATTR_LEFT_DECOR = 151,
    ATTR_RIGHT_DECOR = 152,
    ATTR_PARENT = 157,
    ATTR_RESIZEABLE = 160,
    ATTR_MIN_WIDTH = 192,
    ATTR_MIN_HEIGHT = 193,
    ATTR_HORZ_SCROLL = 199,
    ATTR_VERT_SCROLL = 200,
    ATTR_KEYBOARD_INPUT = 201,
    ATTR_ALWAYS_AVAILABLE = 204,
    ATTR_MENU_NAMES = 208,
    ATTR_BACKGROUND = 211,
    ATTR_TOP_OFFSET = 214,
    ATTR_BOTTOM_OFFSET = 215,
    ATTR_LEFT_OFFSET = 216,
    ATTR_RIGHT_OFFSET = 217,
    ATTR_SIZING_TEMPLATE = 238,
    ATTR_CURSOR = 242,
    ATTR_PAGE_INTERVALS = 248,
    ATTR_USER_DATA = 260,
    ATTR_SCROLL_BAR_POSITION = 270,
    ATTR_SELECTED_ITEMS = 289,
    ATTR_MANAGED = 313,
    ATTR_FIXED_WIDTH = 330,
    ATTR_INSTANCE_POS = 334,
    ATTR_USE_OFFSETS = 337,
    ATTR_SCROLL_BARS_WHEN_NEEDED = 365,
    ATTR_LINE_INTERVALS = 368,
    ATTR_VALID_DROP_TYPES = 404,
    ATTR_VALID_DROP_SITE = 405,
    ATTR_BUTTON_ASPECT = 422,
    ATTR_ALLOW_MOUSE_WHEEL = 428,
    ATTR_STYLE = 519,
    ATTR_STYLE_ID = 520,
    ATTR_USE_TEMPLATES = 571,
    ATTR_MOUSE_INPUT = 576,
    ATTR_RESIZED = 784,
    ATTR_CLASS_PARTS = 787,
    ATTR_X = 789,
    ATTR_Y = 790,
    ATTR_LAYOUT = 792,
    // The kind's own (ids from 600, named by the class).
    ATTR_REUSE = 600,
    ATTR_TEMPLATE_COUNT = 616,
    ATTR_TEMPLATE_MENU_COUNT = 617,
    ATTR_DRAG_X = 618,
    ATTR_DRAG_Y = 619,
    ATTR_DRAG_TIMER = 680,
};

// Operations the kind answers or sends.
enum : int32_t {
    OP_REFUSED = 2004,
    OP_INCREMENT_INTEGER = 2006,
    OP_SCROLL_TO_COMPONENT = 2007,
    OP_ADD_COMPONENT = 2053,
    OP_FILL_RECTS = 2064,
    OP_DELETE_COMPONENT = 2085,
    OP_ADD_INSTANCE = 2106,
    OP_ADD_INSTANCES = 2107,
    OP_DEL_INSTANCE = 2108,
    OP_DEL_INSTANCE_RANGE = 2109,
    OP_NUM_INSTANCES = 2110,
    OP_SHOW_INSTANCE = 2111,
    OP_GET_INST_COMP_NAME = 2150,
    OP_REPLAY_ACTION = 2182,
    OP_SHOW_CHILD = 2183,
    OP_SCROLLING_CONTAINER = 2387,
    OP_DRAG_ENTERED = 2388,
    OP_DRAG_MOVED = 2389,
    OP_DRAG_LEFT = 2390,
};

// Key numbers the bars are stepped with (bits 16 to 23 of a key code).
enum : int32_t {
    KEY_LEFT = 4,
    KEY_RIGHT = 5,
    KEY_UP = 6,
    KEY_DOWN = 7,
    KEY_PAGE_UP = 10,
    KEY_PAGE_DOWN = 11,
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

inline constexpr int32_t NO_COLOR = 255;
inline constexpr int32_t WINDOW_BACKGROUND = 20;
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
[[nodiscard]] db_handle scroll_bar(db_handle layout, int32_t which);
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
[[nodiscard]] frame_margins frame_of(db_handle layout);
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
int relayout(db_handle layout, int32_t from);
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
int scroll_callback(intptr_t layout, intptr_t extra);
// Shows the content at the offsets (platform scroll), when realised.
void show_content_at(db_handle layout, int32_t x, int32_t y);

// The platform row: seven slots per display row.
using PlatRealizeFn = int(db_handle parent, db_handle layout);
using PlatInstFn = int(db_handle layout);
using PlatAttrFn = int(db_handle layout, int32_t attribute);
using PlatGeometryFn = int(db_handle layout, const ui_rect* frame, const ui_rect* content);
using PlatScrollFn = int(db_handle layout, int32_t x, int32_t y, int32_t width, int32_t height);
struct platform_row {
    PlatRealizeFn* realize;
    PlatInstFn* hide;
    PlatInstFn* unrealize;
    PlatAttrFn* modify_notify;
    PlatGeometryFn* set_geometry;
    PlatScrollFn* scroll;
    PlatScrollFn* viewport;
};
[[nodiscard]] const platform_row& platform();
// Realises the layout when it is not: 0, or -1.
int realize(db_handle layout);
// The platform modify notification as the generic modify's hook.
int platform_modify_notify(db_handle layout, int32_t attribute);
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
struct saved_methods {
    KrnOperationFn* do_operation;
    KrnDrawBackgroundFn* parent_draw_background;
};
[[nodiscard]] saved_methods& superclass();

} // namespace scrlayout
