// What the desktop's modules share: its attribute and operation ids, its
// platform record, and the entry points of the drawing and platform
// modules. Main thread.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

struct ui_rect;

// Attribute ids the desktop reads and writes besides the Dialog's.
enum : int32_t {
    DESK_ATTR_LINE_STYLE = 135,
    DESK_ATTR_LINE_WIDTH = 511,
    DESK_ATTR_FILL_MODE = 322,
    DESK_ATTR_ARC_DIRECTION = 473,
    DESK_ATTR_ARC_FILL_MODE = 474,
    DESK_ATTR_POLYGON_FILL_MODE = 475,
    DESK_ATTR_POWER_STATE = 460,
    DESK_ATTR_DELAY = 122,
    DESK_ATTR_KEY_PRESSED = 202,
    DESK_ATTR_CURSOR_POS = 138,
    DESK_ATTR_FOCUS_FOLLOWS_POINTER = 129,
    // Class-private: the id range gives the type.
    DESK_ATTR_TARGET_DEFINED = 600,
    DESK_ATTR_TARGET = 616,
    DESK_ATTR_TARGET_X = 617,
    DESK_ATTR_TARGET_Y = 618,
    DESK_ATTR_RECTANGLE_CACHE = 680,
};

// The desktop's operations.
enum : int32_t {
    DESK_OP_GET_COMPONENT_SIZE = 2003,
    DESK_OP_GET_COMP_SCREEN_POS = 2005,
    DESK_OP_ACTIVATE_DIALOG = 2010,
    DESK_OP_ADD_COMPONENT = 2053,
    DESK_OP_CLEAR_AREA = 2055,
    DESK_OP_DRAW_POINT = 2057,
    DESK_OP_DRAW_POINTS = 2058,
    DESK_OP_DRAW_LINE = 2059,
    DESK_OP_DRAW_LINES = 2060,
    DESK_OP_DRAW_RECT = 2061,
    DESK_OP_DRAW_RECTS = 2062,
    DESK_OP_FILL_RECT = 2063,
    DESK_OP_FILL_RECTS = 2064,
    DESK_OP_DRAW_ELLIPSE = 2065,
    DESK_OP_DRAW_ELLIPSES = 2066,
    DESK_OP_FILL_ELLIPSE = 2067,
    DESK_OP_FILL_ELLIPSES = 2068,
    DESK_OP_GET_CURSOR_POS = 2075,
    DESK_OP_DELETE_COMPONENT = 2085,
    DESK_OP_TAKE_FOCUS_ON_ACTION = 2137,
    DESK_OP_REDRAW_COMPONENT = 2142,
    DESK_OP_DRAW_POLYLINE = 2144,
    DESK_OP_GET_TARGET_INFO = 2147,
    DESK_OP_GET_COMPONENT_POS = 2155,
    DESK_OP_DRAW_DRAG_DROP_INDICATOR = 2171,
    DESK_OP_REPLAY_ACTION = 2182,
    DESK_OP_SET_CURSOR_POS = 2184,
    DESK_OP_MOVE_CURSOR = 2185,
    DESK_OP_DRAW_RUBBER_BAND = 2194,
    DESK_OP_GET_CURSOR_PATH = 2197,
    DESK_OP_DRAW_ARC = 2207,
    DESK_OP_DRAW_ARCS = 2208,
    DESK_OP_FILL_ARC = 2209,
    DESK_OP_FILL_ARCS = 2210,
    DESK_OP_DRAW_POLYGON = 2211,
    DESK_OP_FILL_POLYGON = 2212,
    DESK_OP_GET_SCREEN_RECT = 2268,
    DESK_OP_GET_COMPONENT_RECT = 2296,
    DESK_OP_GET_COMP_SCREEN_RECT = 2348,
    DESK_OP_GET_SCREEN_RECTS = 2349,
};

// The platform record of a realised desktop (`_ClassParts`): the system's
// desktop window, 0, and the desktop window again.
struct desk_platform_record {
    void* window;
    void* reserved;
    void* window_again;
};

// The drawing operations (dlg_desktop_draw.cpp): true when the operation is
// one of them, its result in *result.
bool desk_draw_operation(db_handle desktop, int32_t operation, const int64_t* arguments, int* result);
// Inverts every cached rectangle once more, leaving the cache as it is.
void desk_repaint_cache(db_handle desktop);
// Frees the rectangle cache.
void desk_free_cache(db_handle desktop);
// The rectangle cache (not copied) and its count.
[[nodiscard]] int32_t desk_cache(db_handle desktop, const ui_rect** rectangles);
