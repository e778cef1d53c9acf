// This module implements the Dialog's class record, the set-up, creation,
// inquiry, operations and destruction of a Dialog instance.
#include <cstring>
#include <iterator>

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/dlg_stack.h"
#include "ui/dialogs/internal/dlg_children.h"
#include "ui/dialogs/internal/dlg_frame_window.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_modify.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/dialogs/internal/dlg_trail.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_keyproc.h"

namespace {

// The registration call takes this table without a length, so the UI_ATTR_LIST_END row with its
// null name must stay last. Each id here also has a row in kPrivateDefaults, in the same order; a
// new private attribute needs an entry in both tables.
const ui_krn_private_attr kPrivateAttrs[] = {
    {DLG_ATTR_INSIDE_SCREEN_HORZ, "_InsideScreenHorz"},
    {DLG_ATTR_INSIDE_SCREEN_VERT, "_InsideScreenVert"},
    {DLG_ATTR_HAVE_CHILD_RESIZED, "_HaveChildResized"},
    {DLG_ATTR_PROG_RESIZE, "_ProgResize"},
    {DLG_ATTR_FOCUSED, "_Focused"},
    {DLG_ATTR_DELAYED_SELECT, "_DelayedSelect"},
    {DLG_ATTR_ISSUED_SELECT, "_IssuedSelect"},
    {DLG_ATTR_REGISTERED_SELECT, "_RegisteredSelect"},
    {DLG_ATTR_STD_BUTTON_CNT, "_StdButtonCnt"},
    {DLG_ATTR_MENUBAR_OFFSET, "_MenubarOffset"},
    {DLG_ATTR_SCREEN_RECT_X, "_ScreenRectX"},
    {DLG_ATTR_SCREEN_RECT_Y, "_ScreenRectY"},
    {DLG_ATTR_SCREEN_RECT_WIDTH, "_ScreenRectWidth"},
    {DLG_ATTR_SCREEN_RECT_HEIGHT, "_ScreenRectHeight"},
    {DLG_ATTR_FRAME_STYLE_ID, "_FrameStyleID"},
    {DLG_ATTR_FRAME_MARGINS, "_FrameMargins"},
    {DLG_ATTR_NATURAL_WIDTH, "_NaturalWidth"},
    {DLG_ATTR_NATURAL_HEIGHT, "_NaturalHeight"},
    {DLG_ATTR_DOCKED_PARENT, "_DockedParent"},
    {DLG_ATTR_DIALOG_X_OFFSET, "_DialogXOffset"},
    {DLG_ATTR_DIALOG_Y_OFFSET, "_DialogYOffset"},
    {DLG_ATTR_STD_SEPARATOR, "_StdSeparator"},
    {DLG_ATTR_DEPENDENT_DATA, "_DependentData"},
    {DLG_ATTR_SYSTEM_FUNCTIONS, "_SystemFunctions"},
    {DLG_ATTR_DIALOG_RECT, "_DialogRect"},
    {DLG_ATTR_DIALOG_CLIENT_RECT, "_DialogClientRect"},
    {DLG_ATTR_DIALOG_GROUP_WIDTHS, "_DialogGroupWidths"},
    {DLG_ATTR_DIALOG_GROUP_HEIGHTS, "_DialogGroupHeights"},
    {UI_ATTR_LIST_END, nullptr},
};

// This table is handed over with std::size and so has no end row. A default is a single integer:
// text defaults are stored as the address of a string literal, which lives as long as the program,
// and handles use DB_HANDLE_ERROR for none. The -1 of the natural sizes means not yet known, and
// reset_size writes the same -1 back to forget a size.
const ui_attr_default kPrivateDefaults[] = {
    {DLG_ATTR_INSIDE_SCREEN_HORZ, 1},
    {DLG_ATTR_INSIDE_SCREEN_VERT, 1},
    {DLG_ATTR_HAVE_CHILD_RESIZED, 0},
    {DLG_ATTR_PROG_RESIZE, 0},
    {DLG_ATTR_FOCUSED, 0},
    {DLG_ATTR_DELAYED_SELECT, 0},
    {DLG_ATTR_ISSUED_SELECT, 1},
    {DLG_ATTR_REGISTERED_SELECT, 0},
    {DLG_ATTR_STD_BUTTON_CNT, 0},
    {DLG_ATTR_MENUBAR_OFFSET, 0},
    {DLG_ATTR_SCREEN_RECT_X, 0},
    {DLG_ATTR_SCREEN_RECT_Y, 0},
    {DLG_ATTR_SCREEN_RECT_WIDTH, -1},
    {DLG_ATTR_SCREEN_RECT_HEIGHT, -1},
    {DLG_ATTR_FRAME_STYLE_ID, 0},
    {DLG_ATTR_FRAME_MARGINS, -1},
    {DLG_ATTR_NATURAL_WIDTH, -1},
    {DLG_ATTR_NATURAL_HEIGHT, -1},
    {DLG_ATTR_DOCKED_PARENT, static_cast<int64_t>(DB_HANDLE_ERROR)},
    {DLG_ATTR_DIALOG_X_OFFSET, 0},
    {DLG_ATTR_DIALOG_Y_OFFSET, 0},
    {DLG_ATTR_STD_SEPARATOR, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_DEPENDENT_DATA, 0},
    {DLG_ATTR_SYSTEM_FUNCTIONS, 0},
    {DLG_ATTR_DIALOG_RECT, 0},
    {DLG_ATTR_DIALOG_CLIENT_RECT, 0},
    {DLG_ATTR_DIALOG_GROUP_WIDTHS, 0},
    {DLG_ATTR_DIALOG_GROUP_HEIGHTS, 0},
};

// Class defaults of the application attributes and of the attributes the
// Dialog's methods read besides them.
const ui_attr_default kClassDefaults[] = {
    {DLG_ATTR_HASH_TABLE, 0},
    // A dialog is a device: its accelerators and its components' mnemonics
    // are entered in its own table.
    {DLG_ATTR_SHORTCUT_TABLE, 0},
    {DLG_ATTR_IN_EVENTLOOP, 0},
    {DLG_ATTR_CONTAINER, 0},
    {DLG_ATTR_CLASS_PARTS, 0},
    {DLG_ATTR_MENU_NAMES, 0},
    {DLG_ATTR_ALWAYS_ABOVE, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_ALWAYS_ON_TOP, 0},
    {DLG_ATTR_LABEL, reinterpret_cast<intptr_t>(u"")},
    {DLG_ATTR_BITMAP, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_TITLE_BAR_IMAGE, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_X_POS, -32768},
    {DLG_ATTR_Y_POS, -32768},
    {DLG_ATTR_FOCUS, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_REVERT_FOCUS, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_REVERT_DIALOG_FOCUS, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_ALLOW_PARENT_FOCUS, 0},
    // Visible is stored in step with Mapped (the kernel's availability
    // checks read it).
    {DLG_ATTR_VISIBLE, 1},
    {DLG_ATTR_MAPPED, 1},
    {DLG_ATTR_GRAVITY, 1},
    {DLG_ATTR_DIALOG_STYLE, 0},
    {DLG_ATTR_ACCEPT_FIRST_MOUSE, 2},
    {DLG_ATTR_TASK_BAR_BUTTON, 2},
    {DLG_ATTR_SYSTEM_MENU_BUTTON, 1},
    {DLG_ATTR_LOWER_BUTTON, 1},
    {DLG_ATTR_CLOSE_BUTTON, 2},
    {DLG_ATTR_HELP_BUTTON, 0},
    {DLG_ATTR_MAXIMIZE_BUTTON, 0},
    {DLG_ATTR_MINIMIZE_BUTTON, 0},
    {DLG_ATTR_MAXIMIZED, 0},
    {DLG_ATTR_FULL_SCREEN, 0},
    {DLG_ATTR_MINIMIZED, 0},
    {DLG_ATTR_USER_RESIZE, 0},
    {DLG_ATTR_SYSTEM_FRAME, 1},
    {DLG_ATTR_SYSTEM_TITLE_BAR, 1},
    {DLG_ATTR_LABEL_ALIGNMENT, 0},
    {DLG_ATTR_BUTTON_ALIGNMENT, 1},
    {DLG_ATTR_TRUNCATE_LABEL, 1},
    {DLG_ATTR_START_LOCATION, 0},
    {DLG_ATTR_FORCE_ON_SCREEN, 1},
    {DLG_ATTR_OVERLAY_PLANE, 1},
    {DLG_ATTR_HORZ_POINT, 0},
    {DLG_ATTR_HORZ_METHOD, 0},
    {DLG_ATTR_HORZ_POSITION, -1},
    {DLG_ATTR_HORZ_DIALOG, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_HORZ_AT_POINT, 0},
    {DLG_ATTR_HORZ_POS_OFFSET, -1},
    {DLG_ATTR_VERT_POINT, 3},
    {DLG_ATTR_VERT_METHOD, 0},
    {DLG_ATTR_VERT_POSITION, -1},
    {DLG_ATTR_VERT_DIALOG, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_VERT_AT_POINT, 3},
    {DLG_ATTR_VERT_POS_OFFSET, -1},
    {DLG_ATTR_REMEMBER_POSITION, 1},
    {DLG_ATTR_BLOCKED_IN_CB, 1},
    {DLG_ATTR_TITLE_BAR, 1},
    {DLG_ATTR_TOOL_STYLE, 0},
    {DLG_ATTR_HELP_TYPE, 2},
    {DLG_ATTR_WIDTH, -1},
    {DLG_ATTR_HEIGHT, -1},
    {DLG_ATTR_DEFAULT_BUTTON, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_HORZ_SIZE, 0},
    {DLG_ATTR_VERT_SIZE, 0},
    {DLG_ATTR_USER_DATA, 0},
    {DLG_ATTR_USER_CLASS, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_CONTEXT_ID, 0},
    {DLG_ATTR_AUTO_FOCUS, 1},
    {DLG_ATTR_AUTO_RAISE, 1},
    {DLG_ATTR_ALLOW_BACKGROUND_RAISE, 0},
    {DLG_ATTR_PLACE_HOLDER_MENU, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_REMEMBER_SIZE, 1},
    {DLG_ATTR_CURSOR, reinterpret_cast<intptr_t>("UI arrow cursor image")},
    {DLG_ATTR_STYLE, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_STYLE_AWARE, 0},
    {DLG_ATTR_STYLE_PART, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_PALETTE, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_SELECT_COMMAND, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_SELECT_COMMAND_ID, 0},
    {DLG_ATTR_ACTIVATE_COMMAND, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_ACTIVATE_COMMAND_ID, 0},
    {DLG_ATTR_CMD_UPDATE_MODE, 1},
    {DLG_ATTR_TOP_SCREEN_OFFSET, -1},
    {DLG_ATTR_BOTTOM_SCREEN_OFFSET, -1},
    {DLG_ATTR_LEFT_SCREEN_OFFSET, -1},
    {DLG_ATTR_RIGHT_SCREEN_OFFSET, -1},
    {DLG_ATTR_DECORATED, 1},
    {DLG_ATTR_LEFT_DECOR_DIM, 0},
    {DLG_ATTR_TOP_DECOR_DIM, 0},
    {DLG_ATTR_RIGHT_DECOR_DIM, 0},
    {DLG_ATTR_BOTTOM_DECOR_DIM, 0},
    {DLG_ATTR_VALID_DROP_SITE, 1},
    {DLG_ATTR_VALID_DROP_TYPES, 0},
    {DLG_ATTR_ALWAYS_ABOVE_MENUS, 0},
    {DLG_ATTR_RESIZEABLE, 1},
    {DLG_ATTR_FIXED_WIDTH, 0},
    {DLG_ATTR_FIXED_HEIGHT, 0},
    {DLG_ATTR_CHECK_DEFAULT_BUTTON, 1},
    {DLG_ATTR_OWNER, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_REDRAW, 1},
    {DLG_ATTR_MODAL_OVERRIDE, 0},
    {DLG_ATTR_ACCELERATOR, reinterpret_cast<intptr_t>(u"")},
    {DLG_ATTR_ACCELERATOR_CODE, 0},
    {DLG_ATTR_ALPHA_VALUE, 255},
    {DLG_ATTR_DROP_SHADOW, 0},
    {DLG_ATTR_SIZING_TYPE, 0},
    {DLG_ATTR_BANDING, 0},
    {DLG_ATTR_TRACKING, 1},
    {DLG_ATTR_VIRTUAL, 0},
    {DLG_ATTR_COLUMNS, 0},
    {DLG_ATTR_MIN_COLUMNS, 0},
    {DLG_ATTR_ROWS, 0},
    {DLG_ATTR_MIN_ROWS, 0},
    {DLG_ATTR_TRAIL_TAG_LIST, 0},
    {DLG_ATTR_BACKGROUND_COLOR, 20},
    {DLG_ATTR_SIZE_BOX, 0},
    {DLG_ATTR_SIZE_TO_FIT, 0},
    {DLG_ATTR_COLLAPSABLE, 1},
    {DLG_ATTR_GRID_FIXED_ROWS, 0},
    {DLG_ATTR_GRID_FIXED_COLUMNS, 0},
    {DLG_ATTR_ACTIVATED, 0},
    {DLG_ATTR_CASCADE_DIRECTION, 0},
    {DLG_ATTR_MOUSE_INPUT, 1},
    {DLG_ATTR_CASCADE, 0},
    {DLG_ATTR_HORZ_CASCADE_OFFSET, -1},
    {DLG_ATTR_VERT_CASCADE_OFFSET, -1},
    {DLG_ATTR_HELP_TIMER, 1000},
    {DLG_ATTR_HELP_RESET, 500},
    {DLG_ATTR_ATTACH_LEFT, 0},
    {DLG_ATTR_ATTACH_TOP, 0},
    {DLG_ATTR_ATTACH_RIGHT, 0},
    {DLG_ATTR_ATTACH_BOTTOM, 0},
    {DLG_ATTR_ORIENTATION, 0},
    {DLG_ATTR_LAYOUT, 0},
    {DLG_ATTR_IN_CHILD_RESIZE, 0},
    {DLG_ATTR_BLOCKING_LEVEL, 0},
    {DLG_ATTR_BLOCKING_ID, 0},
    {DLG_ATTR_PARENT, static_cast<int64_t>(DB_HANDLE_ERROR)},
    {DLG_ATTR_OWNER_ID, static_cast<int64_t>(DB_HANDLE_ERROR)},
    {DLG_ATTR_ASSOCIATE, static_cast<int64_t>(DB_HANDLE_ERROR)},
    {DLG_ATTR_POPUP_ANCESTOR, static_cast<int64_t>(DB_HANDLE_ERROR)},
    {DLG_ATTR_OVERLAPPING_ANCESTOR, static_cast<int64_t>(DB_HANDLE_ERROR)},
    {DLG_ATTR_DISPLAY_FLAGS, 5},
    {DLG_ATTR_STYLE_PART_ID, -1},
    // The style Style names (0, the base style, for none): the set-up of
    // each instance fills it in.
    {DLG_ATTR_STYLE_ID, 0},
    {DLG_ATTR_HORZ_OFFSET, -1},
    {DLG_ATTR_VERT_OFFSET, -1},
    {DLG_ATTR_TOP_OFFSET, -1},
    {DLG_ATTR_BOTTOM_OFFSET, -1},
    {DLG_ATTR_LEFT_OFFSET, -1},
    {DLG_ATTR_RIGHT_OFFSET, -1},
    {DLG_ATTR_LIST_ITEM_HEIGHT, 0},
    // Manage and unmanage switch it (the kernel reads it as the managed state).
    {DLG_ATTR_MANAGED, 0},
    {DLG_ATTR_PROG_FOCUS_CHANGE, 0},
};

// Registered with the class by krn_add_appl_attrs. DLG_ATTR_OVERLAY_PLANE is in the list, yet
// dialog_do_operation answers 0 when asked whether it is an application or resource attribute, so
// being listed here is not the last word for that one.
const int32_t kApplicationAttrs[] = {DLG_ATTR_LABEL, DLG_ATTR_BITMAP, DLG_ATTR_TITLE_BAR_IMAGE, DLG_ATTR_X_POS, DLG_ATTR_Y_POS, DLG_ATTR_USER_INPUT, DLG_ATTR_FOCUS, DLG_ATTR_REVERT_FOCUS, DLG_ATTR_REVERT_DIALOG_FOCUS, DLG_ATTR_ALLOW_PARENT_FOCUS, DLG_ATTR_VISIBLE, DLG_ATTR_MAPPED, DLG_ATTR_GRAVITY, DLG_ATTR_DIALOG_STYLE, DLG_ATTR_ACCEPT_FIRST_MOUSE, DLG_ATTR_TASK_BAR_BUTTON, DLG_ATTR_SYSTEM_MENU_BUTTON, DLG_ATTR_LOWER_BUTTON, DLG_ATTR_CLOSE_BUTTON, DLG_ATTR_HELP_BUTTON, DLG_ATTR_MAXIMIZE_BUTTON, DLG_ATTR_MINIMIZE_BUTTON, DLG_ATTR_MAXIMIZED, DLG_ATTR_FULL_SCREEN, DLG_ATTR_MINIMIZED, DLG_ATTR_USER_RESIZE, DLG_ATTR_SYSTEM_FRAME, DLG_ATTR_SYSTEM_TITLE_BAR, DLG_ATTR_LABEL_ALIGNMENT, DLG_ATTR_BUTTON_ALIGNMENT, DLG_ATTR_TRUNCATE_LABEL, DLG_ATTR_START_LOCATION, DLG_ATTR_FORCE_ON_SCREEN, DLG_ATTR_OVERLAY_PLANE, DLG_ATTR_HORZ_POINT, DLG_ATTR_HORZ_METHOD, DLG_ATTR_HORZ_POSITION, DLG_ATTR_HORZ_DIALOG, DLG_ATTR_HORZ_AT_POINT, DLG_ATTR_HORZ_POS_OFFSET, DLG_ATTR_VERT_POINT, DLG_ATTR_VERT_METHOD, DLG_ATTR_VERT_POSITION, DLG_ATTR_VERT_DIALOG, DLG_ATTR_VERT_AT_POINT, DLG_ATTR_VERT_POS_OFFSET, DLG_ATTR_REMEMBER_POSITION, DLG_ATTR_BLOCKED_IN_CB, DLG_ATTR_TITLE_BAR, DLG_ATTR_TOOL_STYLE, DLG_ATTR_HELP_TYPE, DLG_ATTR_WIDTH, DLG_ATTR_HEIGHT, DLG_ATTR_DEFAULT_BUTTON, DLG_ATTR_HORZ_SIZE, DLG_ATTR_VERT_SIZE, DLG_ATTR_USER_DATA, DLG_ATTR_USER_CLASS, DLG_ATTR_CONTEXT_ID, DLG_ATTR_AUTO_FOCUS, DLG_ATTR_AUTO_RAISE, DLG_ATTR_ALLOW_BACKGROUND_RAISE, DLG_ATTR_PLACE_HOLDER_MENU, DLG_ATTR_REMEMBER_SIZE, DLG_ATTR_CURSOR, DLG_ATTR_STYLE, DLG_ATTR_STYLE_AWARE, DLG_ATTR_STYLE_PART, DLG_ATTR_PALETTE, DLG_ATTR_SELECT_COMMAND, DLG_ATTR_SELECT_COMMAND_ID, DLG_ATTR_ACTIVATE_COMMAND, DLG_ATTR_ACTIVATE_COMMAND_ID, DLG_ATTR_CMD_UPDATE_MODE, DLG_ATTR_TOP_SCREEN_OFFSET, DLG_ATTR_BOTTOM_SCREEN_OFFSET, DLG_ATTR_LEFT_SCREEN_OFFSET, DLG_ATTR_RIGHT_SCREEN_OFFSET, DLG_ATTR_DECORATED, DLG_ATTR_LEFT_DECOR_DIM, DLG_ATTR_TOP_DECOR_DIM, DLG_ATTR_RIGHT_DECOR_DIM, DLG_ATTR_BOTTOM_DECOR_DIM, DLG_ATTR_VALID_DROP_SITE, DLG_ATTR_VALID_DROP_TYPES, DLG_ATTR_ALWAYS_ABOVE_MENUS, DLG_ATTR_RESIZEABLE, DLG_ATTR_FIXED_WIDTH, DLG_ATTR_FIXED_HEIGHT, DLG_ATTR_CHECK_DEFAULT_BUTTON, DLG_ATTR_OWNER, DLG_ATTR_REDRAW, DLG_ATTR_MODAL_OVERRIDE, DLG_ATTR_ACCELERATOR, DLG_ATTR_ACCELERATOR_CODE, DLG_ATTR_ALPHA_VALUE, DLG_ATTR_DROP_SHADOW, DLG_ATTR_SIZING_TYPE, DLG_ATTR_TRACKING, DLG_ATTR_VIRTUAL, DLG_ATTR_COLUMNS, DLG_ATTR_MIN_COLUMNS, DLG_ATTR_ROWS, DLG_ATTR_MIN_ROWS, DLG_ATTR_TRAIL_TAG_LIST, DLG_ATTR_BACKGROUND_COLOR, DLG_ATTR_SIZE_BOX, DLG_ATTR_SIZE_TO_FIT, DLG_ATTR_COLLAPSABLE, DLG_ATTR_GRID_FIXED_ROWS, DLG_ATTR_GRID_FIXED_COLUMNS, DLG_ATTR_ACTIVATED, DLG_ATTR_CASCADE_DIRECTION, DLG_ATTR_MOUSE_INPUT};
// Adding or removing an attribute stops the build until this number is changed too. It counts
// entries, not distinct ids, so one id entered twice in place of another would still pass.
static_assert(std::size(kApplicationAttrs) == 114);

// The operations registered with the class. dialog_do_operation also handles four that are not
// listed: DLG_OP_REPLAY_ACTION, DLG_OP_DIALOG_RECONFIGURE, DLG_OP_IS_APPL_ATTR and
// DLG_OP_IS_RESOURCE_ATTR. In the other direction, listed ones such as DLG_OP_ADD_COMPONENT have
// no case of their own there and reach dlg_child_operation through the default branch.
const int32_t kOperations[] = {
    DLG_OP_RAISE_DIALOG, DLG_OP_RAISE_DIALOG_AFTER, DLG_OP_ACTIVATE_DIALOG, DLG_OP_ACTIVATE_APP, DLG_OP_GET_COMP_DEP_INFO,
    DLG_OP_GET_COMPONENT_IMAGE, DLG_OP_ICONIFY_DIALOG, DLG_OP_RESTORE_DIALOG, DLG_OP_RESET_DIALOG_SIZE, DLG_OP_SET_COMPONENT_POS,
    DLG_OP_SET_COMPONENT_ANCHOR_POS, DLG_OP_SET_COMPONENT_SIZE, DLG_OP_SET_COMPONENT_RECT, DLG_OP_DIALOG_REPOSITION, DLG_OP_ADD_COMPONENT,
    DLG_OP_COPY_COMPONENT, DLG_OP_REPARENT_COMPONENT, DLG_OP_DELETE_COMPONENT, DLG_OP_DIALOG_MANAGED, DLG_OP_GET_GRID_SIZE,
    DLG_OP_RESET_GRID, DLG_OP_ITEM_MODIFY, DLG_OP_ITEM_INQUIRE, DLG_OP_ITEM_RETRIEVE, DLG_OP_GRID_INQUIRE,
    DLG_OP_GET_DOCKED_PARENT, DLG_OP_INSERT_KEY, DLG_OP_GET_CONTENT_SIZE, DLG_OP_GET_CONTENT_MIN_SIZE,
};
// As with the attribute list, this number must move together with the table.
static_assert(std::size(kOperations) == 29);

// Grid placement, with what the add, copy, modify and inquire operations take besides.
const int32_t kAddItemAttrs[] = {DLG_ATTR_PARENT_GRID_NAME, DLG_ATTR_GRID_COL, DLG_ATTR_GRID_ROW, DLG_ATTR_GRID_HORZ_CELLS,
                                 DLG_ATTR_GRID_VERT_CELLS, DLG_ATTR_GRID_HORZ_RESIZE, DLG_ATTR_GRID_VERT_RESIZE};
// The seven grid placement attributes of kAddItemAttrs, with DLG_ATTR_COPY_ACTIONS as the one
// extra that copying takes.
const int32_t kCopyItemAttrs[] = {DLG_ATTR_PARENT_GRID_NAME, DLG_ATTR_GRID_COL, DLG_ATTR_GRID_ROW,
                                  DLG_ATTR_GRID_HORZ_CELLS, DLG_ATTR_GRID_VERT_CELLS, DLG_ATTR_GRID_HORZ_RESIZE,
                                  DLG_ATTR_GRID_VERT_RESIZE, DLG_ATTR_COPY_ACTIONS};
// Shared by the grid inquiry and the item inquiry, so a change here reaches both. Beyond the
// placement it covers what can be read of an item but not changed through DLG_OP_ITEM_MODIFY:
// name, class and rectangle.
const int32_t kInquireItemAttrs[] = {DLG_ATTR_PARENT_GRID_NAME, DLG_ATTR_GRID_COL, DLG_ATTR_GRID_ROW,
                                     DLG_ATTR_GRID_HORZ_CELLS, DLG_ATTR_GRID_VERT_CELLS, DLG_ATTR_GRID_HORZ_RESIZE,
                                     DLG_ATTR_GRID_VERT_RESIZE, DLG_ATTR_NAME, DLG_ATTR_CLASS_ID, DLG_ATTR_CLASS_NAME,
                                     DLG_ATTR_ATTACH_LEFT, DLG_ATTR_ATTACH_TOP, DLG_ATTR_ATTACH_RIGHT,
                                     DLG_ATTR_ATTACH_BOTTOM, DLG_ATTR_RECTANGLE};
// Placement and the four attachments. The name, class and rectangle of kInquireItemAttrs are left
// out, so the two lists must not be merged.
const int32_t kModifyItemAttrs[] = {DLG_ATTR_PARENT_GRID_NAME, DLG_ATTR_GRID_COL, DLG_ATTR_GRID_ROW,
                                    DLG_ATTR_GRID_HORZ_CELLS, DLG_ATTR_GRID_VERT_CELLS, DLG_ATTR_GRID_HORZ_RESIZE,
                                    DLG_ATTR_GRID_VERT_RESIZE, DLG_ATTR_ATTACH_LEFT, DLG_ATTR_ATTACH_TOP,
                                    DLG_ATTR_ATTACH_RIGHT, DLG_ATTR_ATTACH_BOTTOM};
// Ties each operation to the item attributes it accepts. The rows point at the arrays above, which
// have static storage, and take their lengths with std::size, so extending one of those arrays
// needs no change here.
const ui_krn_op_item_attrs kItemAttrs[] = {
    {DLG_OP_ADD_COMPONENT, kAddItemAttrs, static_cast<int32_t>(std::size(kAddItemAttrs))},
    {DLG_OP_COPY_COMPONENT, kCopyItemAttrs, static_cast<int32_t>(std::size(kCopyItemAttrs))},
    {DLG_OP_GRID_INQUIRE, kInquireItemAttrs, static_cast<int32_t>(std::size(kInquireItemAttrs))},
    {DLG_OP_ITEM_INQUIRE, kInquireItemAttrs, static_cast<int32_t>(std::size(kInquireItemAttrs))},
    {DLG_OP_ITEM_MODIFY, kModifyItemAttrs, static_cast<int32_t>(std::size(kModifyItemAttrs))},
};

// The nine actions registered with the class for trails. init_instance then passes 0 as the trail
// output setting of the two focus actions on each new dialog, so these are listed for the class
// but treated apart per instance.
const int32_t kTrailActions[] = {UI_ACTION_ACTIVATE, UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT,
                                 UI_ACTION_CLOSE,    UI_ACTION_MINIMIZE, UI_ACTION_RESTORE,
                                 UI_ACTION_RESIZE,   UI_ACTION_MOVE,     UI_ACTION_DEFAULT_BUTTON};

// Every dialog with a frame of its own draws its own title bar while
// this switch is set (it counts as set unless it says false).
constexpr ui_hidden_name kOwnTitleBarSwitch = ui_hide_name("UI_DIALOG_OWN_TITLE_BAR");

// The superclass's slots the Dialog's own pass on to.
KrnOperationFn* s_super_do_operation = nullptr;
// dialog_set_callback tests this one for null and takes a missing slot as success.
KrnActionFn* s_super_set_callback = nullptr;
// dialog_inquire calls this without a null test, so the method table handed to
// _ui_dialog_get_methods must already hold an inquire method. The same goes for the do_operation
// and destroy slots.
KrnAttrInquireFn* s_super_inquire = nullptr;
// The create_platform below does not call this. It is kept for dlg_super_create_platform, through
// which code outside this file can run the superclass step.
KrnCreatePlatformFn* s_super_create_platform = nullptr;
// Called by dialog_destroy after the native frame and the grid are gone.
KrnInstFn* s_super_destroy = nullptr;

const char* name_of(db_handle dialog)
{
    return dlg_name(dialog);
}

// ---- Set-up and creation -------------------------------------------------------------------------

int init_instance(db_handle, db_handle dialog, const char*)
{
    (void)_ui_style_update_component_style_id(dialog);
    (void)_ui_krn_set_trail_output(dialog, UI_ACTION_FOCUS_IN, 0);
    (void)_ui_krn_set_trail_output(dialog, UI_ACTION_FOCUS_OUT, 0);
    // A code of 0 means the dialog has no accelerator, and nothing is entered for it. That is also
    // the class default.
    const int32_t code = dlg_int(dialog, DLG_ATTR_ACCELERATOR_CODE, 0);
    if (code != 0)
        (void)_ui_krn_set_accelerator(dialog, code);
    // The results of the calls above are dropped, so setting up an instance does not fail here.
    return 0;
}

// Looks up the dialog AlwaysAbove names: _Associate is that dialog, or none
// after an application message.
void find_associate(db_handle dialog)
{
    // The text is indexed straight away, so this relies on dlg_text giving a string, empty when
    // AlwaysAbove is not set.
    const char* above = dlg_text(dialog, DLG_ATTR_ALWAYS_ABOVE);
    // Starts as none, so each refused case below stores none instead of leaving an earlier
    // associate in place.
    db_handle associate = DB_HANDLE_ERROR;
    if (above[0] != '\0') {
        // The name is looked up among the devices known now, so the dialog to stay above must have
        // been created before this one.
        const db_handle other = _ui_krn_global_device_hash_find(above);
        // The order of the tests matters. The handle must be live before its attributes are read,
        // and the self test must come before the mutual one. Example: creating dialog A with
        // AlwaysAbove "B" while B has AlwaysAbove "A" ends in the third message, and A gets no
        // associate. The messages do not make the creation fail, as this function returns nothing.
        if (!dlg_live(other))
            uimsg_error(UIMSG_APPLICATION, "Dialog <%s> does not exist: %s", above, name_of(dialog));
        else if (other == dialog)
            uimsg_error(UIMSG_APPLICATION, "Dialog <%s> cannot be AlwaysAbove itself", above);
        else if (std::strcmp(dlg_text(other, DLG_ATTR_ALWAYS_ABOVE), name_of(dialog)) == 0)
            uimsg_error(UIMSG_APPLICATION, "Dialog <%s> is AlwaysAbove: %s", above, name_of(dialog));
        else
            associate = other;
    }
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_ASSOCIATE, static_cast<int32_t>(associate));
}

// Gives each menu the dialog names the dialog as its parent.
int adopt_menus(db_handle dialog)
{
    // Used as the prefix of the messages below; it names the creation step, not this function.
    static const char* const name = "dialog_create";
    char** menus = nullptr;
    const int count = _ui_attr_inquire(dialog, DLG_ATTR_MENU_NAMES, &menus);
    // On a negative count there is no list to walk, so this leaves before the loop. A count of 0
    // is no error: the loop does not run and the answer is 0.
    if (count < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring UI_menu_names_Attr of Dialog: %s", name, name_of(dialog));
        return -1;
    }
    // A failure is remembered but does not end the loop, so one missing menu does not keep the
    // others from getting their parent.
    int result = 0;
    for (int i = 0; i < count; ++i) {
        // The search is in the dialog's own table, so a menu is found only if it has been entered
        // under this dialog by now.
        const db_handle menu = krn_find_in_device_hash(dialog, menus[i]);
        // This test guards the modify in the next branch, which must not be given a handle that
        // was not found.
        if (!dlg_live(menu)) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error finding menu: %s, for Dialog: %s", name, menus[i], name_of(dialog));
            result = -1;
        } else if (_ui_krn_class_modify(menu, DLG_ATTR_PARENT, db_int_data(dialog), 1) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_parent_Attr of menu: %s", name, menus[i]);
            result = -1;
        }
    }
    (void)_ui_attr_free(DLG_ATTR_MENU_NAMES, &menus, count);
    // The names were freed only after the loop, since the messages inside it still print menus[i].
    return result;
}

// The platform half of creating a dialog. Failures are collected in result while the later steps
// still run, so an answer of -1 can come with a frame that was realized and menus that were
// adopted. The superclass's own step is not called from here.
int create_platform(db_handle, db_handle dialog, const char*)
{
    int result = 0;
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_OVERLAY_PLANE, 0);
    // Runs before the frame is realized, so the associate is already stored when the platform
    // layer builds the frame.
    find_associate(dialog);
    _ui_dialog_check_icon_size(dialog, DLG_ATTR_BITMAP);
    _ui_dialog_check_icon_size(dialog, DLG_ATTR_TITLE_BAR_IMAGE);
    // The two choices and the collecting of the system functions come before realize, so their
    // outcome is in place when the native frame is made.
    _ui_dialog_choose_frame_style(dialog);
    if (_ui_dialog_choose_frame(dialog) == -1)
        result = -1;
    (void)_ui_dialog_collect_system_functions(dialog);
    // Three kinds of dialog pass this by without an error: a virtual one, a docked one, and one on
    // a platform layer with no realize function. These stay without a frame of their own here;
    // dialog_get_nursery can ask for realization later.
    if (dlg_int(dialog, DLG_ATTR_VIRTUAL, 0) == 0 && !dlg_live(dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT)) &&
        _ui_dialog_platform()->realize != nullptr) {
        if (_ui_dialog_platform()->realize(dialog) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "Failed to realize dialog <%s>", name_of(dialog));
            result = -1;
        } else {
            // Reached only after a successful realize, since the system functions are put on a
            // frame that has to exist.
            _ui_dialog_realize_system_functions(dialog);
        }
    }
    // Done whether or not a frame was realized, so the menus of docked and virtual dialogs get
    // their parent as well.
    if (adopt_menus(dialog) == -1)
        result = -1;
    (void)_ui_krn_class_add_action(dialog, UI_ACTION_DEFAULT_BUTTON, _ui_dialog_press_default_button,
                                   static_cast<intptr_t>(dialog), 0);
    // The default button press was added above as an ordinary callback of the dialog, with the
    // dialog's handle as its data. dialog_pre_callback relies on this and does not press the
    // button itself.
    return result;
}

// ---- Inquiry ------------------------------------------------------------------------------------

int store_int(void* value, int32_t answer)
{
    *static_cast<int*>(value) = answer;
    return 0;
}

// A copy of the name of the dialog the attribute holds, "" when none.
int store_name(void* value, db_handle dialog, int32_t attribute)
{
    // A handle that is unset or no longer live counts as none, so a destroyed owner or parent
    // gives an empty name and not an error.
    const db_handle other = dlg_handle(dialog, attribute);
    const char* name = dlg_live(other) ? name_of(other) : "";
    if (value == nullptr)
        return -1;
    *static_cast<char**>(value) = dlg_copy_text(name);
    return 0;
}

// Answers the attributes that are worked out from other state and passes the rest to the
// superclass. What value points to depends on the attribute: an int for numbers, a char pointer
// for names. The count is only passed on to the superclass; the answers worked out here leave it
// untouched.
int dialog_inquire(db_handle dialog, int32_t attribute, void* value, int32_t* count)
{
    switch (attribute) {
    case DLG_ATTR_VISIBLE:
        // Visible is answered from Mapped, so the two agree for a caller even if only Mapped was
        // changed.
        return store_int(value, dlg_int(dialog, DLG_ATTR_MAPPED, 1));
    // A dialog that is not managed reports no decoration: the answer stays 0 whatever is stored.
    case DLG_ATTR_LEFT_DECOR_DIM:
    case DLG_ATTR_TOP_DECOR_DIM:
    case DLG_ATTR_RIGHT_DECOR_DIM:
    case DLG_ATTR_BOTTOM_DECOR_DIM: {
        if (value == nullptr)
            return -1;
        int32_t answer = 0;
        if (_ui_krn_is_managed(dialog) == 1) {
            // A negative stored value is raised to 0 before the list item height is added. Example
            // for the bottom: stored -1 with an item height of 20 gives 20, not 19; stored 4 gives
            // 24.
            answer = dlg_int(dialog, attribute, 0) < 0 ? 0 : dlg_int(dialog, attribute, 0);
            if (attribute == DLG_ATTR_BOTTOM_DECOR_DIM)
                answer += dlg_int(dialog, DLG_ATTR_LIST_ITEM_HEIGHT, 0);
        }
        return store_int(value, answer);
    }
    // These two are not read from storage but worked out from the current width or height, as
    // thousandths of the screen.
    case DLG_ATTR_HORZ_SIZE:
    case DLG_ATTR_VERT_SIZE: {
        // Both start at 0 so that, if the screen size is not filled in, the test on screen below
        // still gives 0 instead of dividing by an undefined number.
        int32_t width = 0;
        int32_t height = 0;
        (void)_ui_get_screen_size(&width, &height);
        const bool horizontal = attribute == DLG_ATTR_HORZ_SIZE;
        const int32_t screen = horizontal ? width : height;
        const int32_t size = dlg_int(dialog, horizontal ? DLG_ATTR_WIDTH : DLG_ATTR_HEIGHT, 0);
        // Adding half the screen size rounds to the nearest thousandth. Example: a width of 481 on
        // a screen of 1920 gives (481000 + 960) / 1920 = 251, where plain division would give 250.
        // The product is taken in 64 bits so it cannot overflow, and a screen size of 0 or less
        // gives 0. The default width of -1 on that screen gives -40 / 1920, which is 0.
        return store_int(value, screen > 0 ? static_cast<int32_t>((static_cast<int64_t>(size) * 1000 + screen / 2) / screen) : 0);
    }
    case DLG_ATTR_PARENT_NAME:
        return store_name(value, dialog, DLG_ATTR_PARENT);
    // The name comes from the owner's handle, not from the stored Owner text, so it follows the
    // dialog that is actually linked.
    case DLG_ATTR_OWNER:
        return store_name(value, dialog, DLG_ATTR_OWNER_ID);
    // Activated is read from the private _Focused flag, so anything that switches that flag
    // changes this answer.
    case DLG_ATTR_ACTIVATED:
        return store_int(value, dlg_int(dialog, DLG_ATTR_FOCUSED, 0));
    // Prefers the component that has the focus now over the stored Focus name. The focus may sit
    // on an inner part, so its owner is the one named.
    case DLG_ATTR_FOCUS: {
        const db_handle focus = _ui_get_focus_component();
        const db_handle owner = dlg_live(focus) ? krn_get_owner(focus) : DB_HANDLE_ERROR;
        // The owner is live only if the focus was live, so testing it first also protects the
        // krn_get_device call. The focus must lie in this dialog and its owner must be focusable.
        if (dlg_live(owner) && krn_get_device(focus) == dialog && _ui_krn_is_focusable(owner) == 1) {
            *static_cast<char**>(value) = dlg_copy_text(name_of(owner));
            return 0;
        }
        // Leaving the switch, not returning, lets the superclass answer with the stored Focus when
        // the live focus is elsewhere.
        break;
    }
    default:
        break;
    }
    // Only -1 counts as failure. Other results of the superclass are turned into 0.
    if (s_super_inquire(dialog, attribute, value, count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of Dialog: %s", "dialog_inquire",
                    _ui_krn_attr_name(dialog, attribute), name_of(dialog));
        return -1;
    }
    return 0;
}

// ---- Operations ---------------------------------------------------------------------------------

ui_attr_slot argument(void* arguments, int32_t index)
{
    // There is no check on null or on the length of the array, so each case may read only the
    // slots its operation passes, and operations called with null arguments must not come here.
    return static_cast<const ui_attr_slot*>(arguments)[index];
}

// Reads a slot as an address. An address of 0 comes back as a null pointer, which is how a caller
// leaves out an answer it does not want; the cases below test for that before writing.
template <typename T>
T* out_argument(void* arguments, int32_t index)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(argument(arguments, index)));
}

// Hands an operation to the platform layer. Callers test beforehand that the dialog is realized or
// managed, as this function does not.
int platform_operation(db_handle dialog, int32_t operation, void* arguments)
{
    const ui_dialog_platform_ops* row = _ui_dialog_platform();
    // A platform layer without this function counts as success. The null test must stand first,
    // because the second half makes the call.
    if (row->do_operation == nullptr || row->do_operation(dialog, operation, arguments) != -1)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "%s: sysdep_dialog_do_operation FAILED for Dialog <%s>", "dialog_do_operation",
                name_of(dialog));
    return -1;
}

// The managed state: 1 or 0, -1 after a report.
int managed_state(db_handle dialog)
{
    const int managed = _ui_krn_is_managed(dialog);
    if (managed == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s: _ui_krn_is_managed FAILED for Dialog <%s>", "dialog_do_operation",
                    name_of(dialog));
    return managed;
}

// The common end of the component operations that set a position, a size or both.
int set_rect(db_handle dialog, const ui_rect* rectangle)
{
    // Only DLG_OP_SET_COMPONENT_RECT can bring a null here, as the other callers pass the address
    // of a local rectangle. The mistake is reported, but the answer is 0, so the caller sees
    // success and the dialog stays as it was.
    if (rectangle == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "SetComponentRect: Arguments are NULL for %s", name_of(dialog));
        return 0;
    }
    // The last argument is 1 here and 0 in DLG_OP_DIALOG_RECONFIGURE, so the two paths cannot
    // simply be folded into one.
    return dialog_reconfigure(dialog, rectangle, 1);
}

// Moves the dialog so that a chosen point of its frame lies at x, y. The anchors run row by row
// from 1 at the top left to 9 at the bottom right; 1, like a number outside that range, takes x, y
// as the top left corner. Example: a frame of 310 by 230 placed at 500, 400 gets its corner at
// 345, 285 with anchor 5 and at 190, 170 with anchor 9.
int anchor_pos(db_handle dialog, int32_t x, int32_t y, int32_t anchor)
{
    // The whole frame is measured, the dialog's own size plus the decoration on both sides, so
    // that the anchor falls on the outer edge and not on that of the client area.
    const int32_t width = dlg_int(dialog, DLG_ATTR_WIDTH, 0) + dlg_int(dialog, DLG_ATTR_LEFT_DECOR_DIM, 0) +
                          dlg_int(dialog, DLG_ATTR_RIGHT_DECOR_DIM, 0);
    const int32_t height = dlg_int(dialog, DLG_ATTR_HEIGHT, 0) + dlg_int(dialog, DLG_ATTR_TOP_DECOR_DIM, 0) +
                           dlg_int(dialog, DLG_ATTR_BOTTOM_DECOR_DIM, 0);
    if (anchor == 2 || anchor == 5 || anchor == 8)
        x -= width / 2;
    else if (anchor == 3 || anchor == 6 || anchor == 9)
        x -= width;
    // Rows are tested as ranges, columns above by their three numbers each. Halving drops the odd
    // pixel: a height of 231 moves the corner up by 115.
    if (anchor >= 4 && anchor <= 6)
        y -= height / 2;
    else if (anchor >= 7 && anchor <= 9)
        y -= height;
    // DLG_UNSET_POS in the last two fields marks width and height as not given, so this is a move
    // and not a resize.
    const ui_rect rectangle = {x, y, DLG_UNSET_POS, DLG_UNSET_POS};
    return set_rect(dialog, &rectangle);
}

// Makes sure there is something to receive the focus when the dialog is activated. If the
// component named by Focus exists and is focusable, nothing is done here.
int focus_first(db_handle dialog)
{
    const db_handle focus = krn_find_in_device_hash(dialog, dlg_text(dialog, DLG_ATTR_FOCUS));
    if (!dlg_live(focus) || _ui_krn_is_focusable(focus) != 1) {
        // If the dialog has no component that can take the focus, the focus stays where it is, and
        // that is no error.
        const db_handle first = _ui_krn_get_first_focus(dialog);
        if (dlg_live(first))
            (void)_ui_krn_set_focus(first);
    }
    return 0;
}

// Besides passing the activation to the platform, this settles the focus and the pending dialog.
// Both happen before the test for a realized frame, so they also take effect on a dialog without
// one.
int activate(db_handle dialog, int32_t operation, void* arguments)
{
    // While a trail plays outside tutorial mode, or while a component is being dragged, activation
    // is dropped without a message and reported as success. This must come first, since the next
    // steps already move the focus.
    if ((_ui_krn_trail_is_playing() != 0 && _ui_krn_trail_tutorial_mode() == 0) ||
        _ui_dnd_get_drag_component() != DB_HANDLE_ERROR)
        return 0;
    (void)focus_first(dialog);
    // The pending dialog is cleared only for a dialog that is managed, mapped and not docked;
    // otherwise it stays as it is.
    if (_ui_krn_is_managed(dialog) == 1 && dlg_int(dialog, DLG_ATTR_MAPPED, 1) != 0 &&
        !dlg_live(dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT)))
        (void)_ui_krn_set_pending_dialog(DB_HANDLE_ERROR);
    return _ui_krn_is_realized(dialog) == 1 ? platform_operation(dialog, operation, arguments) : 0;
}

// Forgets the sizes the dialog has worked out or been given and, if it is on show, manages it
// again so that it is laid out afresh.
int reset_size(db_handle dialog)
{
    // Read before the geometry is reset and written back after it, so the reset cannot change the
    // managed state. A failed query (-1) is stored as not managed, because only 1 passes the
    // comparison.
    const int managed = _ui_krn_is_managed(dialog);
    (void)_ui_krn_reset_geometry(dialog);
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_MANAGED, managed == 1);
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_NATURAL_WIDTH, -1);
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_NATURAL_HEIGHT, -1);
    // A dialog that is not managed needs no new layout now; the sizes have been cleared and that
    // is enough.
    if (managed != 1)
        return 0;
    // RememberPosition is switched on just for the manage call and then put back. The result is
    // held in a variable so that the old setting returns even when managing fails.
    const int32_t remember = dlg_int(dialog, DLG_ATTR_REMEMBER_POSITION, 1);
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_REMEMBER_POSITION, 1);
    const int result = _ui_krn_manage(dialog);
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_REMEMBER_POSITION, remember);
    return result;
}

// The Dialog's operation method. Each case reads its own slots from arguments, so their number and
// meaning depend on the operation. Operations without a case go first to dlg_child_operation and
// then to the superclass.
int dialog_do_operation(db_handle dialog, int32_t operation, void* arguments)
{
    static const char* const name = "dialog_do_operation";
    switch (operation) {
    case DLG_OP_RAISE_DIALOG:
    case DLG_OP_RAISE_DIALOG_AFTER:
        // The two parts have different conditions: the stacking order changes only for a managed
        // dialog, the native window only for a realized one. dialog_pre_callback calls this case
        // with null arguments, so nothing here may read a slot.
        if (_ui_krn_is_managed(dialog) == 1)
            (void)_ui_dialog_raise_zorder(dialog, 1, 0, nullptr);
        return _ui_krn_is_realized(dialog) == 1 ? platform_operation(dialog, operation, arguments) : 0;
    case DLG_OP_ACTIVATE_DIALOG:
    case DLG_OP_ACTIVATE_APP:
        return activate(dialog, operation, arguments);
    case DLG_OP_ICONIFY_DIALOG:
    case DLG_OP_RESTORE_DIALOG: {
        // Here a failed query of the managed state is an error and is reported, unlike in the
        // raise case. A dialog that is merely unmanaged gives 0 and nothing happens.
        const int managed = managed_state(dialog);
        if (managed == -1)
            return -1;
        return managed == 1 ? platform_operation(dialog, operation, arguments) : 0;
    }
    case DLG_OP_RESET_DIALOG_SIZE:
        return reset_size(dialog);
    case DLG_OP_REPLAY_ACTION:
        return dlg_replay_action(dialog, arguments);
    case DLG_OP_SET_COMPONENT_RECT:
        return set_rect(dialog, out_argument<const ui_rect>(arguments, 0));
    // Slots 0 and 1 are width and height. Example: 640 and 480 make a rectangle with both
    // positions unset, so the dialog is resized where it stands.
    case DLG_OP_SET_COMPONENT_SIZE: {
        const ui_rect rectangle = {DLG_UNSET_POS, DLG_UNSET_POS, static_cast<int32_t>(argument(arguments, 0)),
                                   static_cast<int32_t>(argument(arguments, 1))};
        return set_rect(dialog, &rectangle);
    }
    // The counterpart of the size case: slots 0 and 1 are x and y, and the size is left unset.
    case DLG_OP_SET_COMPONENT_POS: {
        const ui_rect rectangle = {static_cast<int32_t>(argument(arguments, 0)),
                                   static_cast<int32_t>(argument(arguments, 1)), DLG_UNSET_POS, DLG_UNSET_POS};
        return set_rect(dialog, &rectangle);
    }
    // Slots 0 and 1 are the point, slot 2 the anchor number that anchor_pos explains.
    case DLG_OP_SET_COMPONENT_ANCHOR_POS:
        return anchor_pos(dialog, static_cast<int32_t>(argument(arguments, 0)),
                          static_cast<int32_t>(argument(arguments, 1)), static_cast<int32_t>(argument(arguments, 2)));
    // Takes all four values from the slots and goes past set_rect, so that dialog_reconfigure gets
    // 0 as its last argument. A failure is reported here, which the set operations leave to the
    // code they call.
    case DLG_OP_DIALOG_RECONFIGURE: {
        const ui_rect rectangle = {static_cast<int32_t>(argument(arguments, 0)), static_cast<int32_t>(argument(arguments, 1)),
                                   static_cast<int32_t>(argument(arguments, 2)), static_cast<int32_t>(argument(arguments, 3))};
        if (dialog_reconfigure(dialog, &rectangle, 0) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: error reconfiguring dialog <%s>", name, name_of(dialog));
            return -1;
        }
        return 0;
    }
    case DLG_OP_DIALOG_MANAGED: {
        db_handle target = dialog;
        // A virtual dialog answers with the managed state of its parent instead of its own.
        if (_ui_krn_is_virtual(dialog) == 1)
            target = dlg_handle(dialog, DLG_ATTR_PARENT);
        const int managed = managed_state(target);
        if (managed == -1)
            return -1;
        // On failure the function has already returned, so the caller's variable is written only
        // with a real state.
        if (int* out = out_argument<int>(arguments, 0))
            *out = managed;
        return 0;
    }
    // Gives two names: the dock in slot 0 and the device that holds it in slot 1. Without a live
    // dock both are empty strings, and either slot may be null on its own.
    case DLG_OP_GET_DOCKED_PARENT: {
        const db_handle dock = dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT);
        const bool docked = dlg_live(dock);
        if (char** out = out_argument<char*>(arguments, 0))
            *out = dlg_copy_text(docked ? name_of(dock) : "");
        if (char** out = out_argument<char*>(arguments, 1))
            *out = dlg_copy_text(docked ? name_of(krn_get_device(dock)) : "");
        return 0;
    }
    case DLG_OP_GET_COMPONENT_IMAGE: {
        // The flag is raised while the superclass makes the image, so that code reading _Focused
        // sees an active dialog. The real focus is not touched, and the old value returns even if
        // the image fails.
        const int32_t focused = dlg_int(dialog, DLG_ATTR_FOCUSED, 0);
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_FOCUSED, 1);
        const int result = s_super_do_operation(dialog, operation, arguments);
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_FOCUSED, focused);
        return result;
    }
    case DLG_OP_GET_COMP_DEP_INFO: {
        // The superclass goes first, and the platform is asked with the same arguments only if
        // that worked and there is a native frame.
        const int result = s_super_do_operation(dialog, operation, arguments);
        if (result != -1 && _ui_krn_is_realized(dialog) == 1)
            return platform_operation(dialog, operation, arguments);
        return result;
    }
    case DLG_OP_DIALOG_REPOSITION:
        if (dialog_reposition(dialog) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: error repositioning dialog <%s>", name, name_of(dialog));
            return -1;
        }
        return 0;
    // The key code is in slot 0. The call gives no result, so this case reports success each time.
    case DLG_OP_INSERT_KEY:
        _ui_component_key_input(dialog, static_cast<int32_t>(argument(arguments, 0)));
        return 0;
    case DLG_OP_IS_APPL_ATTR:
    case DLG_OP_IS_RESOURCE_ATTR:
        // Slot 0 is the attribute asked about and slot 1 takes the answer. The overlay plane is
        // answered with 0 without asking the superclass, which has it registered from
        // kApplicationAttrs.
        if (static_cast<int32_t>(argument(arguments, 0)) == DLG_ATTR_OVERLAY_PLANE) {
            if (int* out = out_argument<int>(arguments, 1))
                *out = 0;
            return 0;
        }
        return s_super_do_operation(dialog, operation, arguments);
    default: {
        int result = 0;
        // The return value tells whether the operation was one for the components; result means
        // something only then. This must be asked before the superclass, or the Dialog's own
        // handling of its components would be passed over.
        if (dlg_child_operation(dialog, operation, arguments, &result))
            return result;
        return s_super_do_operation(dialog, operation, arguments);
    }
    }
}

// ---- Callbacks, nursery and destruction ------------------------------------------------------------

int dialog_pre_callback(db_handle dialog, int32_t action)
{
    // Every branch answers 0, and the results of the calls made here are dropped.
    switch (action) {
    case UI_ACTION_FOCUS_IN:
        // A docked dialog or one in a container is raised when it gains the focus. Others are left
        // alone here.
        if (dlg_live(dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT)) || dlg_ptr(dialog, DLG_ATTR_CONTAINER) != nullptr)
            (void)dialog_do_operation(dialog, DLG_OP_RAISE_DIALOG, nullptr);
        return 0;
    case UI_ACTION_FOCUS_OUT:
        // The platform is told only when a native frame exists and the layer has a function for
        // it.
        if (_ui_krn_is_realized(dialog) == 1 && _ui_dialog_platform()->attribute_changed != nullptr)
            (void)_ui_dialog_platform()->attribute_changed(dialog, DLG_ATTR_FOCUS_ITEM);
        return 0;
    case UI_ACTION_DEFAULT_BUTTON:
        // The menus close before the press; the press itself is the
        // dialog's own callback of the action, so running the kernel's
        // press here again would process this action without end.
        (void)_ui_krn_dismiss_active_menus(dialog);
        return 0;
    default:
        return 0;
    }
}

// The dialog's own accelerator (Esc on most dialogs) asks to close it, as
// the frame's close button does.
int dialog_accelerator(db_handle dialog, int32_t)
{
    return _ui_dialog_CB(dialog, UI_ACTION_CLOSE);
}

// A Close callback added or removed turns the frame's close button on or
// off (and a Help callback the title bar's help button).
int dialog_set_callback(db_handle dialog, int32_t action)
{
    // The superclass runs first, so its handling of the callback is done before the buttons are
    // worked out again. Its result is the answer, whatever the updates below do.
    const int result = s_super_set_callback != nullptr ? s_super_set_callback(dialog, action) : 0;
    // The title bar's close and help buttons answer while a callback does.
    if (action == UI_ACTION_CLOSE || action == UI_ACTION_HELP) {
        // Two functions are updated for each action: the command itself and the one whose code is
        // 5 higher. Renumbering the command codes must keep that distance for both close and help.
        const int32_t single = action == UI_ACTION_CLOSE ? UI_SYSTEM_COMMAND_CLOSE : UI_SYSTEM_COMMAND_HELP;
        _ui_dialog_update_system_function(dialog, single, 0);
        _ui_dialog_update_system_function(dialog, single + 5, 0);
    }
    // Only a change of Close is passed on to the native frame. A change of Help ends with the
    // update above.
    if (action == UI_ACTION_CLOSE && _ui_krn_is_realized(dialog) == 1 &&
        _ui_dialog_platform()->attribute_changed != nullptr)
        (void)_ui_dialog_platform()->attribute_changed(dialog, DLG_ATTR_ACTION);
    return result;
}

// The colours changed, with the style when the flags say so (2): the
// frame style and the title bar's styles first, then the frame redrawn.
int dialog_refresh_colors(db_handle dialog, int32_t flags)
{
    // A bit to be tested in flags, not a value to compare with: flags of 2 or 3 refresh the style,
    // 1 does not.
    constexpr int32_t STYLE_CHANGED = 2;
    if ((flags & STYLE_CHANGED) != 0)
        _ui_dialog_refresh_frame_style(dialog);
    const ui_dialog_platform_ops* row = _ui_dialog_platform();
    // The style above was refreshed even for a dialog without a frame, so only the redraw is
    // skipped here, as success.
    if (row->refresh_colors == nullptr || _ui_krn_is_realized(dialog) != 1)
        return 0;
    return row->refresh_colors(dialog);
}

// Gives the native parent for the dialog's components, realizing the frame first if that has not
// been done. On -1 the caller's pointer is not written.
int dialog_get_nursery(db_handle dialog, void** nursery)
{
    if (_ui_krn_is_realized(dialog) != 1) {
        const db_handle dock = dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT);
        // A docked dialog has no frame of its own to make, so its dock is realized in its place.
        const db_handle target = dlg_live(dock) ? dock : dialog;
        const ui_dialog_platform_ops* row = _ui_dialog_platform();
        if (row->realize != nullptr && row->realize(target) == -1)
            return -1;
    }
    // Read after the realize step, which may be what fills the class parts in. A dialog without
    // parts yields a null nursery together with the answer 0, so callers must test the pointer as
    // well as the result.
    const auto* parts = static_cast<const ui_class_parts*>(dlg_ptr(dialog, DLG_ATTR_CLASS_PARTS));
    *nursery = parts != nullptr ? parts->nursery : nullptr;
    return 0;
}

// Takes the dialog down from the outside in: timer, native frame, grid, the superclass's part,
// shortcut table.
int dialog_destroy(db_handle dialog)
{
    // Cancelled before anything else, so that the focus timer cannot fire for a dialog that is
    // half gone.
    _ui_krn_loop_focus_cancel_timer();
    // If the native frame cannot be removed, the function stops here with the grid, the
    // superclass's part and the shortcut table still in place. A dialog that was never realized
    // goes straight on.
    if (_ui_krn_is_realized(dialog) == 1 && _ui_dialog_platform()->unrealize != nullptr &&
        _ui_dialog_platform()->unrealize(dialog) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to destroy dependent level - %s", "dialog_destroy", name_of(dialog));
        return -1;
    }
    if (auto* grid = static_cast<ui_grid_t*>(dlg_ptr(dialog, DLG_ATTR_LAYOUT))) {
        // The call gets the address of a local pointer, so the attribute still holds the old
        // address afterwards. It is cleared separately, before the superclass's destroy runs, to
        // keep that code from reaching a freed grid.
        _ui_free_grid(&grid);
        (void)_ui_attr_modify_ptr(dialog, DLG_ATTR_LAYOUT, nullptr);
    }
    int result = 0;
    // Unlike the native step, a failure here does not stop the work: the shortcut table is still
    // deleted and -1 is returned at the end.
    if (s_super_destroy(dialog) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: - failed to destroy independant level - %s", "dialog_destroy", name_of(dialog));
        result = -1;
    }
    (void)_ui_krn_delete_shortcut_table(dialog);
    return result;
}

} // namespace

// Fills in the class: first attributes, defaults, operations and trail actions, then the method
// slots. If a registration fails, it returns -1 before any slot has been touched, though what was
// registered up to then stays.
int _ui_dialog_get_methods(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods* setup_methods,
                           ui_krn_inst_methods* inst_methods)
{
    if (_ui_krn_register_component_attrs(class_key, kPrivateAttrs) != 0)
        return -1;
    // Both default tables must be in place before the title bar setting below, because
    // kClassDefaults holds 1 for DLG_ATTR_SYSTEM_TITLE_BAR and would overwrite the 0.
    if (_ui_attr_replace_defaults(class_key, static_cast<int32_t>(std::size(kClassDefaults)), kClassDefaults) != 0 ||
        _ui_attr_replace_defaults(class_key, static_cast<int32_t>(std::size(kPrivateDefaults)), kPrivateDefaults) != 0)
        return -1;
    if (krn_add_appl_attrs(class_key, kApplicationAttrs, static_cast<int32_t>(std::size(kApplicationAttrs))) != 0)
        return -1;
    if (_ui_krn_add_class_ops(class_key, kOperations, static_cast<int32_t>(std::size(kOperations))) != 0 ||
        _ui_krn_add_op_item_attrs(class_key, kItemAttrs, static_cast<int32_t>(std::size(kItemAttrs))) != 0)
        return -1;
    // No native frame here paints a title bar (the platform layer only
    // reserves its room), so dialogs draw their own unless the switch is
    // set to false.
    const char* own_title_bar = _ui_getenv_hidden(kOwnTitleBarSwitch);
    // Only the first letter is looked at. "false", "F" or "f" keep the class default of 1; an
    // unset switch, an empty text, "0" or "no" all lead to the 0 that makes dialogs draw their own
    // title bar.
    if ((own_title_bar == nullptr || (own_title_bar[0] != 'F' && own_title_bar[0] != 'f')) &&
        _ui_attr_modify_int(class_key, DLG_ATTR_SYSTEM_TITLE_BAR, 0) != 0)
        return -1;
    // The platform's release query answers no release with drop shadows
    // here, so DropShadow keeps its default.
    if (_ui_krn_add_trail_actions(class_key, kTrailActions, static_cast<int32_t>(std::size(kTrailActions))) != 0)
        return -1;
    // The inherited methods must be saved before the slots are overwritten below. In the other
    // order, s_super_inquire would hold dialog_inquire itself, and the first inquiry it passed on
    // would call itself without end.
    s_super_do_operation = inst_methods->do_operation;
    s_super_set_callback = inst_methods->set_callback;
    s_super_inquire = inst_methods->inquire;
    s_super_create_platform = setup_methods->create_platform;
    s_super_destroy = inst_methods->destroy;
    // Has to come before the next two lines for the same reason: they replace the trail methods it
    // may take from the table.
    dlg_trail_take_super(inst_methods);
    inst_methods->write_trail_data = dlg_write_trail_data;
    inst_methods->read_trail_data = dlg_read_trail_data;
    // The method found in this slot is not saved, and init_instance does not call it. The same is
    // true of pre_callback and most of the slots filled below.
    setup_methods->init_instance = init_instance;
    setup_methods->create_platform = create_platform;
    inst_methods->inquire = dialog_inquire;
    inst_methods->do_operation = dialog_do_operation;
    inst_methods->pre_callback = dialog_pre_callback;
    inst_methods->set_callback = dialog_set_callback;
    inst_methods->accelerator = dialog_accelerator;
    inst_methods->refresh_colors_flags = dialog_refresh_colors;
    // Sets slots in the same table from the frame code. Where it and an assignment below name the
    // same slot, the later assignment holds.
    dlg_frame_draw_methods(inst_methods);
    inst_methods->destroy = dialog_destroy;
    // From here on most methods live in other parts of the dialog code; get_nursery is the one
    // defined above.
    inst_methods->manage = dialog_manage_method;
    inst_methods->unmanage = unmanage_dialog;
    inst_methods->get_nursery = dialog_get_nursery;
    inst_methods->modify = dialog_modify;
    inst_methods->resize = dialog_resize;
    inst_methods->child_resized = dialog_child_resized_wrapper;
    inst_methods->child_min_resized = dialog_child_min_resized;
    inst_methods->traverse_focus = dlg_traverse_focus;
    inst_methods->parent_pre_reparent = dlg_parent_pre_reparent;
    inst_methods->parent_post_reparent = dlg_parent_post_reparent;
    return 0;
}

// Gives other dialog code a way to the inherited platform step, since its static pointer is
// private to this file. If the class has not been set up yet, or the superclass had no such
// method, it does nothing and answers 0.
int dlg_super_create_platform(db_handle parent, db_handle dialog, const char* name)
{
    return s_super_create_platform != nullptr ? s_super_create_platform(parent, dialog, name) : 0;
}
