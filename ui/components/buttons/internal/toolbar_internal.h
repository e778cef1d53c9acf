// What the files of the ToolBar kind share: its attribute and operation
// ids, the item table and measures of the layout file, the chevron and
// flyout steps, and the platform row of the view file. Main thread only;
// the platform record belongs to the tool bar whose _ClassParts holds it.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"

struct ui_view;

namespace toolbar {

// Attribute ids the kind reads and writes.
enum : int32_t {
    ATTR_SELECTED_IMAGE = 44,
    ATTR_UNSELECTED_IMAGE = 45,
    ATTR_POPUP_TYPE = 65,
    ATTR_CHILD_NAMES = 284,
    ATTR_MENU_SENSITIVE = 288,
    ATTR_MAX_HEIGHT = 292,
    ATTR_LAST_ENTERED_ITEM_ID = 347,
    ATTR_FIRST_OBSCURED_CHILD = 384,
    ATTR_POPUP_CB_REGARDLESS = 387,
    ATTR_CHILD_MENU_ID = 432,
    ATTR_MIN_VISIBLE_ITEMS = 548,
    ATTR_CMD_UPDATE_MODE = 549,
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
    OP_INSERT_COMPONENT = 2054,
    OP_SHOW_DRAG_MENU = 2122,
    OP_TRACK_POINTER = 2151,
    OP_ACTIVATE_ENTERED = 2153,
    OP_GET_COMPONENT_POS = 2155,
    OP_OWNER_LOOKUP = 2192,
    OP_FIND_MNEMONIC = 2196,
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

inline constexpr int32_t UNPLACED = -32768;
inline constexpr int32_t NO_ITEM = static_cast<int32_t>(0x80000001u);

// The components' shared attribute access, operation arguments and
// one-view record (the fallback, or null, where a key lacks an attribute).
using namespace comp;

[[nodiscard]] bool vertical(db_handle tool_bar);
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
struct toolbar_saved_methods {
    KrnOperationFn* do_operation;
    KrnActionFn* write_trail_data;
    KrnReadTrailFn* read_trail_data;
    KrnDrawBackgroundFn* parent_draw_background;
};
[[nodiscard]] toolbar_saved_methods& toolbar_superclass();

// ---- Sizes and the flow layout (toolbar_layout.cpp) -------------------------------------------
using comp::margins;
[[nodiscard]] margins toolbar_margins_of(db_handle tool_bar);
int toolbar_get_size(db_handle tool_bar, ui_size* natural, ui_size* minimum);
int toolbar_resize(db_handle tool_bar, const ui_rect* geometry);
int toolbar_allow_resize(db_handle tool_bar, ui_size* request);
int toolbar_child_resized(db_handle tool_bar, db_handle child);
int toolbar_child_min_resized(db_handle tool_bar, db_handle child);
// The re-layout after ItemVisible or _Redraw changed.
int toolbar_relayout(db_handle tool_bar);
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
struct toolbar_platform_row {
    PlatRealizeFn* realize;
    PlatAttrFn* modify_notify;
    PlatInstFn* unrealize;
    PlatGeometryFn* set_geometry;
};
[[nodiscard]] const toolbar_platform_row& toolbar_platform();
int toolbar_platform_modify_notify(db_handle tool_bar, int32_t attribute);
// Realises the tool bar when its parts are missing: 0, or -1.
int toolbar_realize(db_handle tool_bar);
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
