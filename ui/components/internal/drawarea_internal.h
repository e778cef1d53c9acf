// What the files of the DrawingArea kind share: its attribute ids, the
// platform parts record, the platform row of the canvas file and the steps
// the component file calls there (buffer, drawing step, input, repaint).
// Main thread only; every record belongs to the area whose _ClassParts
// holds it.
#pragma once

#include <cstdint>

#include "ui/components/internal/layout_internal.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_class_parts.h"

struct ui_view;
struct ui_view_handler_table;

namespace drawarea {

// Attribute ids the kind reads and writes.
enum : int32_t {
    ATTR_VISIBLE = 3,
    ATTR_SENSITIVE = 5,
    ATTR_HELP_TEXT = 25,
    ATTR_DECORATED = 34,
    ATTR_IMAGES = 39,
    ATTR_MODAL_OVERRIDE = 42,
    ATTR_MAPPED = 43,
    ATTR_HORZ_OFFSET = 57,
    ATTR_VERT_OFFSET = 58,
    ATTR_ATTACH_LEFT = 59,
    ATTR_ATTACH_RIGHT = 60,
    ATTR_ATTACH_TOP = 61,
    ATTR_ATTACH_BOTTOM = 62,
    ATTR_WIDTH = 70,
    ATTR_HEIGHT = 71,
    ATTR_STYLE_AWARE = 76,
    ATTR_INIT_WIDTH = 82,
    ATTR_INIT_HEIGHT = 83,
    ATTR_TRACKING = 128,
    ATTR_DRAWING_WIDTH = 131,
    ATTR_DRAWING_HEIGHT = 132,
    ATTR_FG_COLOR = 133,
    ATTR_BG_COLOR = 134,
    ATTR_LINE_STYLE = 135,
    ATTR_DRAWING_MODE = 136,
    ATTR_REDRAW = 137,
    ATTR_CURSOR_POS = 138,
    ATTR_RECTANGLE = 144,
    ATTR_USE_ATTACHMENTS = 145,
    ATTR_NAKED_WINDOW = 161,
    ATTR_MENU_SELECTION = 180,
    ATTR_TOKEN_START = 182,
    ATTR_TOKEN_END = 183,
    ATTR_HIGHLIGHT = 187,
    ATTR_WIDTH_GROUP = 188,
    ATTR_HEIGHT_GROUP = 189,
    ATTR_MIN_WIDTH = 192,
    ATTR_MIN_HEIGHT = 193,
    ATTR_KEYBOARD_INPUT = 201,
    ATTR_KEY_PRESSED = 202,
    ATTR_FOREGROUND = 210,
    ATTR_BACKGROUND = 211,
    ATTR_TOP_OFFSET = 214,
    ATTR_BOTTOM_OFFSET = 215,
    ATTR_LEFT_OFFSET = 216,
    ATTR_RIGHT_OFFSET = 217,
    ATTR_CURSOR = 242,
    ATTR_USER_DATA = 260,
    ATTR_SYMBOL_NAMES = 277,
    ATTR_SYMBOL_IMAGES = 278,
    ATTR_FONT_NAME = 307,
    ATTR_FONT_STYLE = 308,
    ATTR_FONT_SIZE = 309,
    ATTR_MANAGED = 313,
    ATTR_DRAG_CURSOR = 321,
    ATTR_FILL_MODE = 322,
    ATTR_SIZE_BY_CONTENTS = 324,
    ATTR_ILLEGAL_DRAG_CURSOR = 328,
    ATTR_USE_OFFSETS = 337,
    ATTR_LAST_ENTERED_ITEM = 346,
    ATTR_FONT_CLASS = 360,
    ATTR_SHADOW_STYLE = 378,
    ATTR_ITEM_STATES = 403,
    ATTR_VALID_DROP_TYPES = 404,
    ATTR_VALID_DROP_SITE = 405,
    ATTR_VALID_DRAG_SITE = 423,
    ATTR_DRAG_ITEM = 424,
    ATTR_ALLOW_MOUSE_WHEEL = 428,
    ATTR_ALWAYS_ABOVE = 467,
    ATTR_ARC_DIRECTION = 473,
    ATTR_ARC_FILL_MODE = 474,
    ATTR_POLYGON_FILL_MODE = 475,
    ATTR_ALWAYS_ON_TOP = 476,
    ATTR_LAST_KEY_PRESSED = 478,
    ATTR_DOUBLE_BUFFERED = 481,
    ATTR_CLIP_CHILDREN = 482,
    ATTR_HIGH_DPI_ENABLED = 490,
    ATTR_RICH_TEXT = 505,
    ATTR_LINE_WIDTH = 511,
    ATTR_DRAWING_MIN_WIDTH = 512,
    ATTR_DRAWING_MIN_HEIGHT = 513,
    ATTR_STYLE = 519,
    ATTR_STYLE_ID = 520,
    ATTR_MOUSE_INPUT = 576,
    ATTR_RESIZED = 784,
    ATTR_CLASS_PARTS = 787,
    ATTR_X = 789,
    ATTR_Y = 790,
    ATTR_FONT = 791,
    // The area's own (ids from 600, named by the class).
    ATTR_EMPTY = 600,
    ATTR_CANVAS_WIDTH = 616,
    ATTR_CANVAS_HEIGHT = 617,
    ATTR_CONTEXT = 680,
    ATTR_BUFFER = 681,
    ATTR_BUFFER_CONTEXT = 682,
};

inline constexpr int32_t NO_POSITION = -32768;
inline constexpr int32_t NO_COLOR = 255;

// Style part of the area's border.
inline constexpr int32_t PART_BORDER = 192;

// The components' shared attribute access, operation arguments and
// one-view record (the fallback, or null, where a key lacks an attribute).
using namespace comp;
// Sensitive (a component without it counts as sensitive).
[[nodiscard]] bool sensitive(db_handle component);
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
};
[[nodiscard]] host_parts* parts_of(db_handle host);
// A new parts record (children empty), or null when memory fails.
[[nodiscard]] host_parts* new_parts(ui_view* outer, ui_view* inner);
void free_parts(host_parts* parts);

// The margins of the Border part when Decorated, else zero.
struct margins {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
[[nodiscard]] margins margins_of(db_handle area);

// ---- The platform row (drawarea_canvas.cpp) ------------------------------------------------------
using PlatInstFn = int(db_handle area);
using PlatAttrFn = int(db_handle area, int32_t attribute);
using PlatRefreshFn = int(db_handle area, int32_t kind);
using PlatGeometryFn = int(db_handle area, const ui_rect* outer, const ui_rect* canvas);
using PlatNurseryFn = ui_view*(db_handle area, const char* name);
using PlatDropNurseryFn = int(db_handle area, ui_view* view);
using PlatPlaceFn = int(db_handle area, ui_view* view, ui_view* sibling, const ui_rect* rectangle);
struct platform_row {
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
[[nodiscard]] const platform_row& platform();

// Realises the area when it is not yet realised: its views and, when
// double-buffered, its buffer (redrawn by Update when asked): 0, or -1.
int realize_on_demand(db_handle area, bool run_update_callbacks);
// The buffer (created when asked to and missing or of another size, then
// redrawn by Update when run_update), or dropped.
int create_buffer(db_handle area, bool run_update);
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
void parent_background(db_handle area, const ui_rect* rect, ui_gfx* gfx);

// The drawing operations: the step for operation id with its argument
// slots; 0 (also when the area is not managed).
int draw_operation(db_handle area, int32_t operation, const ui_attr_slot* arguments);
[[nodiscard]] bool is_drawing_operation(int32_t operation);

// Input translation: one event of the canvas (action, time, key code,
// canvas position).
void translate_input(db_handle area, int32_t action, uint32_t time, int32_t key_code, int32_t x, int32_t y);
int drawarea_mousewheel(db_handle area, int32_t x, int32_t y, int32_t key_code, int32_t count);
// Forgets the process-wide press record (tests).
void reset_input_state();

// The drag service the press and motion handlers call: arms a drag of the
// component at the position with the rectangle to leave (null: the
// component), tests whether the pointer left it, disarms.
void drag_arm(db_handle component, int32_t x, int32_t y, const ui_rect* rectangle);
int drag_check_start(db_handle component, int32_t x, int32_t y);
void drag_disarm();

} // namespace drawarea
