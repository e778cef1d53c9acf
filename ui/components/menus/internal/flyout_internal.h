// What the files of the FlyOutButton kind share: its attribute and
// operation ids, the child and pop-up tool bars, the style parts of the
// arrow and the pop-up, the platform row of the view file, and the pop-up
// steps (layout, opening and closing, input) of the pop-up file. Main
// thread only; the armed pop-up item is process-wide.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

struct ui_view;
struct ui_gfx;

namespace flyout {

using namespace comp;

// Attribute ids the kind reads and writes beyond the shared ones.
enum : int32_t {
    ATTR_SELECTED_IMAGE = 44,
    ATTR_UNSELECTED_IMAGE = 45,
    ATTR_SHOWN = 286,
    ATTR_MENU_SENSITIVE = 288,
    ATTR_LAST_ENTERED_ITEM_ID = 347,
    ATTR_BOLD_SHADOW = 389,
    ATTR_CONTAINER = 786,
    // The kind's own.
    ATTR_DEPENDENT_DATA = 680,
};

// Operations the kind answers or sends.
enum : int32_t {
    OP_SELECT_ITEM = 2014,
    OP_ENTER_ITEM = 2015,
    OP_KEY = 2016,
    OP_HIT_TEST = 2023,
    OP_MENU_POPUP = 2024,
    OP_MENU_CLOSE = 2025,
    OP_GET_POPUP_SCREEN_RECT = 2088,
    OP_DRAG_ENTERED = 2122,
    OP_TRACK_POINTER = 2151,
    OP_ACTIVATE_ENTERED = 2153,
    OP_POPUP = 2154,
    OP_MAY_POPUP = 2172,
    OP_SHOW_CHILD = 2183,
    OP_DROP_TARGET = 2192,
    OP_POPUP_TARGET = 2193,
    OP_FIND_MNEMONIC = 2196,
    OP_SHOWN_COPY = 2278,
    OP_GET_COMP_SCREEN_RECT = 2348,
};

// Style parts.
enum : int32_t {
    PART_SPLIT_HORZ = 11,
    PART_SPLIT_VERT = 12,
    PART_SPLIT_TOOL_HORZ = 25,
    PART_SPLIT_TOOL_VERT = 26,
    PART_POPUP_HORZ = 180,
    PART_POPUP_VERT = 184,
};

// Style states of the arrow part beyond the shared ones.
inline constexpr int32_t STATE_CHECKED = 5;
inline constexpr int32_t STATE_CHECKED_DISABLED = 8;

inline constexpr int32_t ARROW_WIDTH = 13;      // without a size from the style
inline constexpr int32_t STATE_OVERLAY = 7;      // the pop-up's state on the overlay plane
inline constexpr int32_t STYLE_STATE_COUNT = 5;  // the drawn-state record's length
inline constexpr int32_t NO_ITEM = static_cast<int32_t>(0x80000001u);
inline constexpr const char* POPUP_NAME = ".FlyOutButtonPopupToolBar";
inline constexpr int32_t POPUP_INDEX = 0;

// Events of the kind's event routine.
enum : int32_t {
    FLY_ENTER = 1,
    FLY_LEAVE,
    FLY_MOTION,
    FLY_PRESS,
    FLY_RELEASE,
    FLY_MIDDLE_PRESS,
    FLY_RIGHT_PRESS,
    FLY_POPUP_CLOSED,
    FLY_KEY,
    FLY_CANCEL,
};

// ---- Model (flyout_model.cpp) -----------------------------------------------------------------
// The child tool bar (the first child that is not a private
// sub-component), DB_HANDLE_ERROR without one.
[[nodiscard]] db_handle child_tool_bar(db_handle button);
// The pop-up tool bar, DB_HANDLE_ERROR before it is made.
[[nodiscard]] db_handle popup_tool_bar(db_handle button);
// Names the child tool bar's first visible item the face when it names
// none.
void pick_face(db_handle button);
// 0 without a child tool bar or when it is insensitive, else the button's
// _MenuSensitive.
[[nodiscard]] int32_t derived_sensitivity(db_handle button);
[[nodiscard]] bool in_menu(db_handle button);

// ---- Views and drawing (flyout_view.cpp) -----------------------------------------------------
using PlatRealizeFn = int(db_handle parent, db_handle button);
using PlatAttrFn = int(db_handle button, int32_t attribute);
using PlatInstFn = int(db_handle button);
using PlatGeometryFn = int(db_handle button, const ui_rect* rectangle, const ui_rect* arrow);
using PlatShowPopupFn = int(db_handle button, int32_t style, int32_t part, int32_t animate, const ui_rect* screen);
using PlatGrabFn = int(db_handle button, int32_t on);
struct flyout_platform_row {
    PlatRealizeFn* realize;
    PlatAttrFn* modify_notify;
    PlatInstFn* unrealize;
    PlatGeometryFn* set_geometry;
    PlatInstFn* refresh_colors;
    PlatShowPopupFn* show_popup;
    PlatInstFn* hide_popup;
    PlatGrabFn* popup_grab;
};
[[nodiscard]] const flyout_platform_row& flyout_platform();
// The views: the outer view (holding the face), the arrow view and the
// pop-up view; null while the button is not realized.
[[nodiscard]] ui_view* outer_view(db_handle button);
[[nodiscard]] ui_view* arrow_view(db_handle button);
[[nodiscard]] ui_view* popup_view(db_handle button);
// Realizes the button when it has no parts and its row can: 0, or -1.
int realize(db_handle button);
// Places the views for the button's rectangle (its face and arrow part).
void place_views(db_handle button);
void redraw_arrow(db_handle button);
int flyout_parent_draw_background(db_handle button, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                                  const ui_point* offset, ui_gfx* gfx);
int flyout_draw_foreground(db_handle button, ui_gfx* gfx, const ui_rect* area);
// The arrow part's state as the drawn-state record gives it.
[[nodiscard]] int32_t arrow_state(db_handle button, bool pointer_over_arrow);

// ---- The pop-up (flyout_popup.cpp) --------------------------------------------------------------
[[nodiscard]] int32_t arrow_part(db_handle button);
[[nodiscard]] int32_t arrow_width(db_handle button);
[[nodiscard]] int32_t popup_part(db_handle button);
// The pop-up part's content margins (zero when Decorated is off).
[[nodiscard]] margins popup_margins(db_handle button);
// Face, arrow part and pop-up screen rectangle of the button's rectangle
// (each may be null): 0, or -1 for a negative width or height.
int layout(db_handle button, const ui_rect* rectangle, ui_rect* face, ui_rect* arrow, ui_rect* popup);
// Opens (1), closes (0) or toggles (-1) the pop-up: 0, or the platform's
// result.
int flyout_popup(db_handle button, int32_t open, int32_t animate);
// The kind's events; x and y in the sending view's coordinates.
int event(db_handle button, int32_t kind, int32_t x, int32_t y, int32_t value);
// Forgets the armed pop-up item when it is the button or one of its tools.
void forget_armed(db_handle button);

} // namespace flyout
