// What the files of the ToolBar kind share: its attribute and operation
// ids, the item table and measures of the layout file, the chevron and
// flyout steps, and the platform row of the view file. Main thread only;
// the platform record belongs to the tool bar whose _ClassParts holds it.
#pragma once

#include <cstdint>

#include "ui/components/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"

struct ui_view;

namespace toolbar {

// Attribute ids the kind reads and writes.
enum : int32_t {
    ATTR_LABEL = 2,
    ATTR_VISIBLE = 3,
    ATTR_SENSITIVE = 5,
    ATTR_ROWS = 11,
    ATTR_COLUMNS = 12,
    ATTR_ORIENTATION = 20,
    ATTR_HELP_TEXT = 25,
    ATTR_ITEM_VISIBLE = 33,
    ATTR_DECORATED = 34,
    ATTR_BUTTON_STYLE = 36,
    ATTR_MODAL_OVERRIDE = 42,
    ATTR_MAPPED = 43,
    ATTR_SELECTED_IMAGE = 44,
    ATTR_UNSELECTED_IMAGE = 45,
    ATTR_HORZ_OFFSET = 57,
    ATTR_VERT_OFFSET = 58,
    ATTR_ATTACH_LEFT = 59,
    ATTR_ATTACH_RIGHT = 60,
    ATTR_ATTACH_TOP = 61,
    ATTR_ATTACH_BOTTOM = 62,
    ATTR_POPUP_TYPE = 65,
    ATTR_LABELS = 68,
    ATTR_WIDTH = 70,
    ATTR_HEIGHT = 71,
    ATTR_STYLE_AWARE = 76,
    ATTR_RESIZE_HORZ = 78,
    ATTR_INIT_WIDTH = 82,
    ATTR_INIT_HEIGHT = 83,
    ATTR_WRAP = 123,
    ATTR_REDRAW = 137,
    ATTR_TOP_DECOR = 149,
    ATTR_LEFT_DECOR = 151,
    ATTR_PARENT = 157,
    ATTR_RESIZEABLE = 160,
    ATTR_MENU_SELECTION = 180,
    ATTR_MIN_WIDTH = 192,
    ATTR_MIN_HEIGHT = 193,
    ATTR_FOREGROUND = 210,
    ATTR_BACKGROUND = 211,
    ATTR_COLLAPSABLE = 212,
    ATTR_TOP_OFFSET = 214,
    ATTR_BOTTOM_OFFSET = 215,
    ATTR_LEFT_OFFSET = 216,
    ATTR_RIGHT_OFFSET = 217,
    ATTR_CURSOR = 242,
    ATTR_IN_CHILD_RESIZE = 249,
    ATTR_USER_DATA = 260,
    ATTR_ACTIVATE_COMMAND = 261,
    ATTR_ACTIVATE_COMMAND_ID = 262,
    ATTR_CHILD_NAMES = 284,
    ATTR_MENU_SENSITIVE = 288,
    ATTR_MAX_WIDTH = 291,
    ATTR_MAX_HEIGHT = 292,
    ATTR_MANAGED = 313,
    ATTR_DRAG_CURSOR = 321,
    ATTR_ILLEGAL_DRAG_CURSOR = 328,
    ATTR_FIXED_WIDTH = 330,
    ATTR_FIXED_HEIGHT = 331,
    ATTR_LAST_ENTERED_ITEM = 346,
    ATTR_LAST_ENTERED_ITEM_ID = 347,
    ATTR_COPY_ACTIONS = 353,
    ATTR_FIRST_OBSCURED_CHILD = 384,
    ATTR_POPUP_CB_REGARDLESS = 387,
    ATTR_VALID_DROP_TYPES = 404,
    ATTR_VALID_DROP_SITE = 405,
    ATTR_AUTO_COPY = 415,
    ATTR_VALID_DRAG_SITE = 423,
    ATTR_CHILD_MENU_ID = 432,
    ATTR_HELP_TEXT_MSG_ID = 456,
    ATTR_STYLE = 519,
    ATTR_STYLE_ID = 520,
    ATTR_STYLE_PART = 537,
    ATTR_STYLE_PART_ID = 538,
    ATTR_MIN_VISIBLE_ITEMS = 548,
    ATTR_CMD_UPDATE_MODE = 549,
    ATTR_MOUSE_INPUT = 576,
    ATTR_RESIZED = 784,
    ATTR_CLASS_PARTS = 787,
    ATTR_X = 789,
    ATTR_Y = 790,
    // The kind's own (ids from 600, named by the class).
    ATTR_CASCADED = 600,
    ATTR_DRAW_SHADOW = 601,
    ATTR_TOOLBAR_BACKGROUND = 616,
    ATTR_TOOLBAR_WIDTH = 617,
    ATTR_TOOLBAR_HEIGHT = 618,
};

// Operations the kind answers or sends.
enum : int32_t {
    OP_GET_COMPONENT_SIZE = 2003,
    OP_GET_COMP_SCREEN_POS = 2005,
    OP_SELECT_ITEM = 2014,
    OP_ACTIVATE_HIGHLIGHTED = 2015,
    OP_KEY = 2016,
    OP_HIT_TEST = 2023,
    OP_MENU_POPUP = 2024,
    OP_MENU_CLOSE = 2025,
    OP_ADD_COMPONENT = 2053,
    OP_INSERT_COMPONENT = 2054,
    OP_DELETE_COMPONENT = 2085,
    OP_MOVE_COMPONENT = 2086,
    OP_COPY_COMPONENT = 2087,
    OP_SHOW_DRAG_MENU = 2122,
    OP_TRACK_POINTER = 2151,
    OP_TOOLBAR_SELECTION = 2152,
    OP_ACTIVATE_ENTERED = 2153,
    OP_GET_COMPONENT_POS = 2155,
    OP_REPLAY_ACTION = 2182,
    OP_OWNER_LOOKUP = 2192,
    OP_FIND_MNEMONIC = 2196,
    OP_ITEM_MODIFY = 2201,
    OP_UPDATE_COMPONENTS = 2206,
    OP_VADD_WITH_NODE = 2240,
    OP_VINSERT_WITH_NODE = 2241,
    OP_GET_NOMINAL_SIZE = 2274,
    OP_SHOWN_COPY = 2278,
    OP_ITEM_DO_OPERATION = 2287,
    OP_GET_COMPONENT_RECT = 2296,
    OP_ORIENTATION_FROM_SASH = 2340,
    OP_GET_COMP_SCREEN_RECT = 2348,
};

// The private sub-components, by index.
enum : int32_t {
    SUB_MENU = 1,
    SUB_CASCADE = 2,
    SUB_FLYOUT_MENU = 3,
    SUB_FLYOUT_CASCADE = 4,
};

// Style parts of the style manager's part map.
enum : int32_t {
    PART_HORZ = 177,
    PART_HORZ_BUTTON = 178,
    PART_VERT = 181,
    PART_VERT_BUTTON = 182,
};

inline constexpr int32_t NO_COLOR = 255;
inline constexpr int32_t WINDOW_BACKGROUND = 20;
inline constexpr int32_t UNPLACED = -32768;
inline constexpr int32_t NO_ITEM = static_cast<int32_t>(0x80000001u);

// The components' shared attribute access, operation arguments and
// one-view record (the fallback, or null, where a key lacks an attribute).
using namespace comp;

[[nodiscard]] bool vertical(db_handle tool_bar);
[[nodiscard]] bool is_private(db_handle component);
// A component that takes a place among the items: not a private class,
// and Visible (a child without Visible counts as visible).
[[nodiscard]] bool takes_place(db_handle component);
// The child named name, DB_HANDLE_ERROR without one.
[[nodiscard]] db_handle child_named(db_handle tool_bar, const char* name);
// The tool bar's style part: _StylePartID, else by orientation.
[[nodiscard]] int32_t style_part(db_handle tool_bar);

// ---- Model (toolbar_model.cpp) ------------------------------------------------------------
// Recomputes the effective BackgroundColor from _ToolBarBackgroundColor.
void update_background(db_handle tool_bar);
// The grip room of create_instance for the orientation.
void reserve_grip(db_handle tool_bar);
// The saved superclass methods.
struct saved_methods {
    KrnOperationFn* do_operation;
    KrnActionFn* write_trail_data;
    KrnReadTrailFn* read_trail_data;
    KrnDrawBackgroundFn* parent_draw_background;
};
[[nodiscard]] saved_methods& superclass();

// ---- Sizes and the flow layout (toolbar_layout.cpp) -------------------------------------------
struct margins {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
[[nodiscard]] margins margins_of(db_handle tool_bar);
int toolbar_get_size(db_handle tool_bar, ui_size* natural, ui_size* minimum);
int toolbar_resize(db_handle tool_bar, const ui_rect* geometry);
int toolbar_allow_resize(db_handle tool_bar, ui_size* request);
int toolbar_child_resized(db_handle tool_bar, db_handle child);
int toolbar_child_min_resized(db_handle tool_bar, db_handle child);
// The re-layout after ItemVisible or _Redraw changed.
int relayout(db_handle tool_bar);
// The flow layout for a size: the needed size; with place the items are
// placed.
ui_size flow_layout(db_handle tool_bar, ui_size proposal, bool place);
// The minimum size of the layout mode.
ui_size minimum_size(db_handle tool_bar);

// ---- Chevron and flyout (toolbar_chevron.cpp) -------------------------------------------------
// Makes the chevron menu and button (single-line mode): false when they
// could not be made (reported).
bool make_chevron(db_handle tool_bar);
int toolbar_chevron_action_CB(intptr_t tool_bar, intptr_t code);
// The single-line placement for the tool bar's size.
int place_single_line(db_handle tool_bar);
// The items the chevron holds, appended to out (count returned; out may be null).
int32_t chevron_items(db_handle tool_bar, db_handle* out, int32_t room);
// Moves the hidden items into the chevron container (the popup step).
void move_hidden_into_chevron(db_handle tool_bar);
// Brings items held by a menu back under the tool bar.
void bring_back_items(db_handle tool_bar, db_handle menu);
// Flyout mode: true when the tool bar is in a menu under a FlyOutButton.
[[nodiscard]] bool in_flyout_position(db_handle tool_bar);
void enter_flyout(db_handle tool_bar);
void leave_flyout(db_handle tool_bar);
// _MenuSensitive over all items (FlyOutButton parents only): 1 otherwise.
int32_t menu_sensitivity(db_handle tool_bar);
int toolbar_child_modified(db_handle tool_bar, db_handle child);
int toolbar_post_callback(db_handle tool_bar, int32_t action, int32_t value);
// Pointer tracking inside a FlyOutButton.
db_handle item_at(db_handle tool_bar, int32_t x, int32_t y, int32_t* inside_x, int32_t* inside_y);
void enter_item(db_handle tool_bar, db_handle item, int32_t x, int32_t y);
int activate_entered(db_handle tool_bar);
// Registers (or removes) the mnemonics of an item's Label or Labels with
// the tool bar's device.
void item_mnemonics(db_handle item, bool on);

// ---- Operations (toolbar_ops.cpp) --------------------------------------------------------------
int toolbar_do_operation(db_handle tool_bar, int32_t operation, void* arguments);

// ---- Views and drawing (toolbar_view.cpp) ----------------------------------------------------
using PlatRealizeFn = int(db_handle tool_bar);
using PlatAttrFn = int(db_handle tool_bar, int32_t attribute);
using PlatInstFn = int(db_handle tool_bar);
using PlatGeometryFn = int(db_handle tool_bar, const ui_rect* rectangle, const ui_rect* grip);
struct platform_row {
    PlatRealizeFn* realize;
    PlatAttrFn* modify_notify;
    PlatInstFn* unrealize;
    PlatGeometryFn* set_geometry;
};
[[nodiscard]] const platform_row& platform();
int platform_modify_notify(db_handle tool_bar, int32_t attribute);
// Realises the tool bar when its parts are missing: 0, or -1.
int realize(db_handle tool_bar);
// Moves the views to the tool bar's _X, _Y, _Width, _Height.
void move_views(db_handle tool_bar);
// Invalidates the main view (and what overlaps it).
void redraw_main(db_handle tool_bar);
// 1 when the tool bar has a grip view of its own.
[[nodiscard]] bool has_grip(db_handle tool_bar);
int toolbar_reposition(db_handle tool_bar, const ui_point* position);
int toolbar_get_nursery(db_handle tool_bar, void** nursery);
int toolbar_unrealize(db_handle tool_bar);
int toolbar_parent_draw_background(db_handle tool_bar, db_handle child, const ui_rect* area,
                                   const ui_rect* leave_out, const ui_point* offset, ui_gfx* gfx);
int toolbar_draw_foreground(db_handle tool_bar, ui_gfx* gfx, const ui_rect* area);

} // namespace toolbar
