// What the files of the MenuPane kind share: its attribute and operation
// ids, the saved superclass methods, the measuring and placing steps, the
// window, posting and closing steps, the operations and the input steps.
// Main thread only; the tracked open menus are process-wide.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

struct ui_view;
struct ui_window;
struct ui_view_handler_table;

namespace menu {

using namespace comp;

// Attribute ids the kind reads and writes.
enum : int32_t {
    ATTR_SELECTED_IMAGE = 44,
    ATTR_UNSELECTED_IMAGE = 45,
    ATTR_CHANGED = 69,
    ATTR_VISIBLE_ROWS = 32,
    ATTR_FOCUS_FOLLOWS_POINTER = 129,
    ATTR_NAKED_WINDOW = 161,
    ATTR_LAST_PARENT = 174,
    ATTR_AUTO_FOCUS = 181,
    ATTR_REPLAY_DISMISS_EVENT = 185,
    ATTR_VERT_SCROLL = 200,
    ATTR_OVERLAY_PLANE = 205,
    ATTR_ACCELERATOR = 209,
    ATTR_MENU_ACTIVATE_COMP = 237,
    ATTR_PARENT_NAME = 283,
    ATTR_SHOWN = 286,
    ATTR_MENU_SENSITIVE = 288,
    ATTR_LIST_ITEM_HEIGHT = 290,
    ATTR_MAX_HEIGHT = 292,
    ATTR_VERT_SCROLL_WIDTH = 294,
    ATTR_MENU_POS = 300,
    ATTR_LABEL_POS = 311,
    ATTR_VISIBLE_LINES = 318,
    ATTR_POPUP_MENU_ID = 336,
    ATTR_CMD_UPDATE_ON_OPEN = 352,
    ATTR_SCROLL_BARS_WHEN_NEEDED = 365,
    ATTR_VISIBLE_IN_MENUBAR = 386,
    ATTR_POPUP_CB_REGARDLESS = 387,
    ATTR_VISIBLE_NAMES = 394,
    ATTR_CHILD_MENU_ID = 432,
    ATTR_RESIZING = 440,
    ATTR_USE_CMD_REVNUM = 449,
    ATTR_POPUP_ANCESTOR = 459,
    ATTR_OWNER_ID = 485,
    ATTR_GALLERY_EVENT_HANDLING = 525,
    ATTR_IDEAL_WIDTH = 530,
    ATTR_IDEAL_HEIGHT = 531,
    ATTR_AUTO_SENSITIVE = 536,
    ATTR_DROP_SHADOW = 539,
    ATTR_CLOSING = 542,
    ATTR_CMD_UPDATE_MODE = 549,
    ATTR_USE_STANDARD_HEIGHT = 550,
    ATTR_DRAG_MENU_ID = 553,
    ATTR_COMPONENT_FLAGS = 783,
    ATTR_COMMAND_REVNUM = 794,
    ATTR_SHORTCUT_TABLE = 799,
    // The kind's own (ids from 600, named by the class).
    ATTR_MENU_ANIMATED = 600,
    ATTR_MENU_ALLOW_REPLAY = 601,
    ATTR_MENU_GALLERY_GRAB = 602,
    ATTR_MENU_REUSE = 603,
    ATTR_MENU_MANAGED = 604,
    ATTR_MENU_COMMAND_REVNUM = 616,
    ATTR_MENU_SAVED_GRAB = 680,
    ATTR_MENU_FOCUS = 681,
    ATTR_MENU_FOCUS_PARENT = 682,
    ATTR_MENU_FOCUS_EMBEDDED = 683,
    ATTR_MENU_POSITION = 696,
    ATTR_MENU_EXCLUDE_RECT = 697,
    ATTR_ITEM_HEIGHT = 698,
    ATTR_MENU_MODAL_OVERRIDES = 699,
};

// Operations the kind answers or sends.
enum : int32_t {
    OP_GET_COMPONENT_SIZE = 2003,
    OP_SELECT = 2014,
    OP_ACTIVATE = 2015,
    OP_KEY = 2016,
    OP_MENU_ADD_ITEM = 2017,
    OP_MENU_ADD_ITEMS = 2018,
    OP_MENU_INSERT_ITEM = 2019,
    OP_MENU_INSERT_ITEMS = 2020,
    OP_MENU_DEL_ITEM = 2021,
    OP_MENU_DEL_ENTRIES = 2022,
    OP_POINTER = 2023,
    OP_MENU_POPUP = 2024,
    OP_MENU_CLOSE = 2025,
    OP_INSERT_COMPONENT = 2054,
    OP_REDRAW_COMPONENT = 2142,
    OP_SET_COMPONENT_SIZE = 2156,
    OP_SET_COMPONENT_POS = 2157,
    OP_SET_COMPONENT_ANCHOR_POS = 2158,
    OP_CONTEXT_MENU_ALLOWED = 2172,
    OP_SHOW_ITEM = 2183,
    OP_FIND_KEY = 2196,
    OP_UPDATE_COMPONENTS = 2206,
    OP_GET_SCREEN_RECT = 2268,
    OP_MENU_SET_LOCATION = 2295,
    OP_GET_COMPONENT_RECT = 2296,
    OP_SET_COMPONENT_RECT = 2297,
    OP_ADD_DIALOG = 2310,
    OP_REMOVE_DIALOG = 2311,
    OP_DISMISSES_MENUS = 2312,
    OP_GET_COMP_SCREEN_RECT = 2348,
    OP_POST_AND_OPEN = 2350,
};

// The private sub-components, by slot.
enum : int32_t {
    SUB_SCROLL_BAR = 16,
    SUB_COLUMN_SEPARATOR = 17,
    SUB_CHECK = 18, // made and destroyed while the menu is measured
};

// Style parts.
enum : int32_t {
    PART_CHECK_BUTTON_SET = 5,
    PART_MENU_CHECK_BUTTON_SET = 33,
    PART_MENU = 161,
    PART_MENU_BODY = 162,
    PART_MENU_GUTTER = 163,
};

// Key numbers the menu reads.
enum : int32_t {
    KEY_ESC = 1,
};

// The menu-sensitivity notification a MenuPane processes.
inline constexpr int32_t UI_ACTION_MENU_SENSITIVITY = 128;
inline constexpr int32_t NO_HANDLE = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t STATE_OVERLAY = 7;
inline constexpr int32_t POINTER_MOVE = 12;
inline constexpr int32_t POINTER_PRESS = 13;
inline constexpr int32_t POINTER_ACTIVATE = 4;
inline constexpr int32_t POINTER_CLOSE = 5;

// The rectangle that _Rectangle holds (x, y, width, height).
struct menu_rectangle {
    int32_t values[4];
};

// ---- Model (menu_pane_model.cpp) --------------------------------------------------------------
struct menu_saved_methods {
    KrnOperationFn* do_operation;
    KrnActionFn* write_trail_data;
    KrnReadTrailFn* read_trail_data;
};
[[nodiscard]] menu_saved_methods& menu_superclass();
// The class record and methods (the kind's method filler).
int fill_class_record(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                      ui_krn_inst_methods* methods);
// The superclass's do_operation (-1 without one).
int superclass_operation(db_handle menu, int32_t operation, void* arguments);
// The logical parent (_Parent), DB_HANDLE_ERROR without one.
[[nodiscard]] db_handle parent_of(db_handle menu);
// A Dialog, Layout or ScrolledLayout: the classes that embed a menu.
[[nodiscard]] bool embeds(db_handle parent);
// The menu's _Parent embeds it.
[[nodiscard]] bool embedded(db_handle menu);
// The parent is a MenuBar.
[[nodiscard]] bool is_menu_bar(db_handle component);
// The item list: every sub-key in order (private sub-components included),
// filled into out (room entries at most); the count is returned.
int32_t child_list(db_handle menu, db_handle* out, int32_t room);
// The count of sub-keys.
[[nodiscard]] int32_t child_count(db_handle menu);
// The sub-key at index, DB_HANDLE_ERROR when none.
[[nodiscard]] db_handle child_at(db_handle menu, int32_t index);
// The index of the child among the sub-keys, -1 when it is none.
[[nodiscard]] int32_t index_of(db_handle menu, db_handle child);
// A visible menu item: not one of the menu's own parts, Visible on (a child
// without Visible counts as visible).
[[nodiscard]] bool item_visible(db_handle child);
// Whether the child is one of the menu's own parts (its scroll bar, column
// separator or measuring check button) rather than an item; the items that
// other kinds add to their popup menus are private sub-components too.
[[nodiscard]] bool menu_own_part(db_handle child);
// The highlighted item, DB_HANDLE_ERROR when none.
[[nodiscard]] db_handle highlighted(db_handle menu);
// The menu's _Rectangle record, null when it has none.
[[nodiscard]] menu_rectangle* last_rectangle(db_handle menu);
void reset_rectangle(db_handle menu);
// Realises the menu with its _Parent and name when it has no parts yet,
// and sets _NakedWindow: 0, or -1 after a report under caller.
int realize(db_handle menu, const char* caller);
int menu_child_resized(db_handle menu, db_handle child);
int menu_unrealize(db_handle menu);

// ---- Measuring, layout and drawing (menu_pane_layout.cpp) -------------------------------------
[[nodiscard]] margins frame_margins(db_handle menu);
// The item area's rectangle in the menu's coordinates.
[[nodiscard]] ui_rect content_rect(db_handle menu);
int menu_get_component_size(db_handle menu, ui_size* size, ui_size* minimum, bool update, bool manage);
int menu_get_size(db_handle menu, ui_size* natural, ui_size* minimum);
int menu_resize(db_handle menu, const ui_rect* rectangle, bool show);
int menu_resize_method(db_handle menu, const ui_rect* rectangle);
void menu_scroll_to(db_handle menu, int32_t position);
int menu_show_item(db_handle menu, db_handle item, int32_t index);
int menu_parent_draw_background(db_handle menu, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                                const ui_point* offset, ui_gfx* gfx);
int menu_draw_foreground(db_handle menu, ui_gfx* gfx, const ui_rect* area);
// Command updates of several items as one batch (shared with the
// sensitivity check): begin answers whether this call started the batch.
bool begin_command_batch();
void end_command_batch(bool started);

// ---- Window, posting and closing (menu_pane_window.cpp) --------------------------------------
// The platform row of seven slots.
using MenuRealizeFn = int(db_handle parent, db_handle menu, const char* name);
using MenuAttrFn = int(db_handle menu, int32_t attribute);
using MenuPartsFn = int(db_handle menu, void* parts);
using MenuInstFn = int(db_handle menu);
using MenuShowFn = int(db_handle menu, void* parts, const ui_rect* rectangle, const ui_rect* content, int32_t show);
using MenuActiveFn = int(db_handle menu, int32_t on);
struct menu_platform_row {
    MenuRealizeFn* realize;
    MenuAttrFn* modify_notify;
    MenuPartsFn* hide;
    MenuInstFn* destroy;
    MenuShowFn* show;
    MenuActiveFn* set_active;
    MenuInstFn* focus;
};
[[nodiscard]] const menu_platform_row& menu_platform();
int menu_platform_modify_notify(db_handle menu, int32_t attribute);
// The draw handler of a menu window's root view.
int draw_root_view(ui_view* view, void* argument);
// The parts record's views (null when the menu has none).
[[nodiscard]] ui_view* outer_view(db_handle menu);
[[nodiscard]] ui_view* content_view(db_handle menu);
// A gallery menu: GalleryEventHandling on, or a Layout as first child.
[[nodiscard]] bool is_gallery(db_handle menu);
int menu_popup(db_handle menu, bool open);
int delayed_menu_popup(db_handle menu, bool open);
int menu_close(db_handle menu);
int menu_close_children(db_handle menu);
int menu_unmanage(db_handle menu);
int menu_accelerator(db_handle menu, int32_t key_code);
int menu_modify_parent(db_handle menu, const void* value, int32_t count);
// 1 when the screen point is inside the menu's frame.
[[nodiscard]] bool frame_holds(db_handle menu, int32_t x, int32_t y);
// The menu's screen position (its window's).
[[nodiscard]] ui_point screen_origin(db_handle menu);

// ---- Operations and item management (menu_pane_ops.cpp) --------------------------------------
int menu_do_operation(db_handle menu, int32_t operation, void* arguments);
int menu_family_changed(db_handle menu);
int menu_family_destroy(db_handle menu);
int menu_child_modified(db_handle menu, db_handle child);
int menu_set_sensitive(db_handle menu);

// ---- Pointer and keyboard input (menu_pane_input.cpp) -----------------------------------------
// The handlers of the root view, in a table.
[[nodiscard]] const ui_view_handler_table& root_handlers();
int menu_selection(db_handle menu, int32_t select, int32_t* accepted, int32_t x, int32_t y, int32_t press);
int menu_activate(db_handle menu, int32_t container);
int menu_keypress(db_handle menu, int32_t key_code, int32_t* close);
int menu_pointer(db_handle menu, int32_t x, int32_t y, int32_t* inside, int32_t* on_container, int32_t press);
int menu_find_key(db_handle menu, int32_t key_code, int32_t* found, int32_t* container, int32_t* extra);
// The key of the menu: its close flag.
int32_t menu_key(db_handle menu, int32_t key_code);
// The pointer actions 12, 13, 4 and 5 at a screen point.
int pointer_action(db_handle menu, int32_t action, int32_t x, int32_t y, int32_t* inside, int32_t* on_container);
int menu_focus_traversal(db_handle menu, db_handle from, int32_t key_code);

} // namespace menu
