// What the files of the DrawingArea kind share: its attribute ids, the
// platform parts record, the platform row of the canvas file and the steps
// the component file calls there (buffer, drawing step, input, repaint);
// and the steps of a host's life and keys that NakedWindow takes over
// (its class's cursors, the parts record's release, a key pressed or left
// by the callbacks, a wheel turn as a key). Main thread only; every record
// belongs to the area whose _ClassParts holds it.
#pragma once

#include <cstdint>

#include "ui/components/containers/internal/layout_internal.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_class_parts.h"

struct ui_view;
struct ui_view_handler_table;

namespace drawarea {

// Attribute ids the kind reads and writes.
enum : int32_t {
    ATTR_IMAGES = 39,
    ATTR_DRAWING_WIDTH = 131,
    ATTR_DRAWING_HEIGHT = 132,
    ATTR_FG_COLOR = 133,
    ATTR_BG_COLOR = 134,
    ATTR_LINE_STYLE = 135,
    ATTR_DRAWING_MODE = 136,
    ATTR_USE_ATTACHMENTS = 145,
    ATTR_NAKED_WINDOW = 161,
    ATTR_FILL_MODE = 322,
    ATTR_SHADOW_STYLE = 378,
    ATTR_ITEM_STATES = 403,
    ATTR_ALWAYS_ABOVE = 467,
    ATTR_ARC_DIRECTION = 473,
    ATTR_ARC_FILL_MODE = 474,
    ATTR_POLYGON_FILL_MODE = 475,
    ATTR_ALWAYS_ON_TOP = 476,
    ATTR_DOUBLE_BUFFERED = 481,
    ATTR_CLIP_CHILDREN = 482,
    ATTR_HIGH_DPI_ENABLED = 490,
    ATTR_LINE_WIDTH = 511,
    ATTR_DRAWING_MIN_WIDTH = 512,
    ATTR_DRAWING_MIN_HEIGHT = 513,
    // The area's own (ids from 600, named by the class).
    ATTR_EMPTY = 600,
    ATTR_CANVAS_WIDTH = 616,
    ATTR_CANVAS_HEIGHT = 617,
    ATTR_CONTEXT = 680,
    ATTR_BUFFER = 681,
    ATTR_BUFFER_CONTEXT = 682,
};

// The components' shared attribute access, operation arguments and
// one-view record (the fallback, or null, where a key lacks an attribute).
using namespace comp;
// A colour that draws nothing: 255, or bits 24 and 25 both set.
[[nodiscard]] bool is_no_color(int32_t color);

// Design units to device pixels, unless the component's HighDPIEnabled is on:
// positions with the scale, sizes with the scaled-size difference.
[[nodiscard]] int32_t scale_position(db_handle component, int32_t value);
[[nodiscard]] int32_t scale_size(db_handle component, int32_t value);
// Device pixels back to design units (the inverse of the scale).
[[nodiscard]] int32_t unscale(db_handle component, int32_t value);

// The platform parts of a realised host (DrawingArea and NakedWindow): the
// kernel reads the first three views; the child view array is indexed by
// the child's subkey position and holds its nursery view or null.
// The stacking order of the children lives here too, top-most first: it
// matters only while views exist.
struct host_parts {
    ui_class_parts base; // main_view the outer view, second_view and nursery the inner view
    ui_view** children;  // getmem array, child_capacity long
    int32_t child_capacity;
    db_handle* stack;    // getmem array of stack_count children
    int32_t stack_count;
    int32_t stack_capacity;
    // The colour depth of the context the off-screen buffer was made like;
    // a repaint in another depth makes it anew.
    uint32_t buffer_depth;
};
[[nodiscard]] host_parts* area_parts_of(db_handle host);
// A new parts record (children empty), or null when memory fails.
[[nodiscard]] host_parts* new_parts(ui_view* outer, ui_view* inner);
void free_parts(host_parts* parts);
// Frees the host's parts record, if it has one, and clears _ClassParts.
void drop_parts(db_handle host);

// ---- A host's class cursors (drawarea_model.cpp) ------------------------------------------------
// The class_init of the hosts: loads the cursor images the class names
// (Cursor, DragCursor, IllegalDragCursor): 0.
int load_class_cursors(db_handle class_key, int32_t);
// Destroys the host's cursor images by name.
void destroy_cursors(db_handle host);

// The margins of the Border part when Decorated, else zero.
using comp::margins;
[[nodiscard]] margins area_margins_of(db_handle area);

// ---- The platform row (drawarea_canvas.cpp) ------------------------------------------------------
using PlatInstFn = int(db_handle area);
using PlatAttrFn = int(db_handle area, int32_t attribute);
using PlatRefreshFn = int(db_handle area, int32_t kind);
using PlatGeometryFn = int(db_handle area, const ui_rect* outer, const ui_rect* canvas);
using PlatNurseryFn = ui_view*(db_handle area, const char* name);
using PlatDropNurseryFn = int(db_handle area, ui_view* view);
using PlatPlaceFn = int(db_handle area, ui_view* view, ui_view* sibling, const ui_rect* rectangle);
struct area_platform_row {
    PlatInstFn* realize;            // 0
    PlatAttrFn* attribute_changed;  // 1
    PlatInstFn* unrealize;          // 2
    PlatRefreshFn* refresh;         // 3
    PlatGeometryFn* set_geometry;   // 4
    PlatInstFn* set_focus;          // 5
    PlatNurseryFn* create_nursery;  // 6
    PlatDropNurseryFn* drop_nursery; // 7
    PlatPlaceFn* place_view;        // 8
};
// The row of the current display kind (row 0 has no slots).
[[nodiscard]] const area_platform_row& area_platform();

// Realises the area when it is not yet realised: its views and, when
// double-buffered, its buffer (redrawn by Update when asked): 0, or -1.
int realize_on_demand(db_handle area, bool run_update_callbacks);
// The buffer (created when asked to and missing or of another size, then
// redrawn by Update when run_update), or dropped. It is made like the
// given context (null: a context of the canvas opened for the purpose).
int create_buffer(db_handle area, bool run_update, ui_gfx* like = nullptr);
void drop_buffer(db_handle area);
[[nodiscard]] bool has_buffer(db_handle area);
// Copies the buffer's part under rect (canvas coordinates, clipped to the
// canvas) into gfx at the offset: 0, or -1 without a buffer.
int copy_buffer(db_handle area, const ui_rect* rect, const ui_point* offset, ui_gfx* gfx);
// Draws the border into gfx over the outer rectangle.
void draw_border(db_handle area, ui_gfx* gfx, const ui_rect* outer);
// Runs the Update callbacks with gfx as the repaint context.
void run_update(db_handle area, ui_gfx* gfx);
// Lets the parent draw the background under the canvas rectangle into gfx.
void area_parent_background(db_handle area, const ui_rect* rect, ui_gfx* gfx);

// The drawing operations: the step for operation id with its argument
// slots; 0 (also when the area is not managed).
int draw_operation(db_handle area, int32_t operation, const ui_attr_slot* arguments);
[[nodiscard]] bool is_drawing_operation(int32_t operation);

// Input translation: one event of the canvas (action, time, key code,
// canvas position).
void translate_input(db_handle area, int32_t action, uint32_t time, int32_t key_code, int32_t x, int32_t y);
int drawarea_mousewheel(db_handle area, int32_t x, int32_t y, int32_t key_code, int32_t count);
// A key pressed in a host's view: to the KEY callbacks (KeyPressed and
// LastKeyPressed set) while KeyboardInput is on and they are set, else on
// as pass_key_on.
void host_key_input(db_handle host, int32_t key_code);
// A key no callback took: Tab moves the focus, telling popup help of a
// press first; any other key goes to the component's key input.
void pass_key_on(db_handle host, int32_t key_code);
// A wheel turn's key code: a single step up or down carries Ctrl.
[[nodiscard]] int32_t wheel_key_code(int32_t key_code, int32_t count);
// Forgets the process-wide press record (tests).
void reset_input_state();

// The drag service the press and motion handlers call: arms a drag of the
// component at the position with the rectangle to leave (null: the
// component), tests whether the pointer left it, disarms.
void drag_arm(db_handle component, int32_t x, int32_t y, const ui_rect* rectangle);
int drag_check_start(db_handle component, int32_t x, int32_t y);
void drag_disarm();
// After a left press: with ValidDragSite on and no trail playing, a drag
// of the component is armed at _CursorPos's point, to start once the
// pointer leaves _Rectangle or, without one, the platform's drag
// threshold around the point.
void arm_drag_at_cursor(db_handle component);

} // namespace drawarea
