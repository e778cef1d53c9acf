// What the files of the MenuBar kind share: its attribute and operation
// ids, the entries (the shown names and their MenuPanes), the model steps
// that keep labels and shown entries in line with the MenuPanes, the
// platform level with the entries' geometry, the action dispatcher with the
// selection steps, and the operations. Main thread only; the armed drag
// source of the last press on a bar is process-wide.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/items/internal/name_list.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

struct ui_gfx;
struct ui_label_content;

namespace menubar {

using namespace comp;

// Attribute ids the kind reads and writes beyond the shared ones.
enum : int32_t {
    ATTR_RELATIVE_PLACEMENT = 24,
    ATTR_ITEM_HELP_TEXT = 41,
    ATTR_CHANGED = 69,
    ATTR_SELECTABLE_NAMES = 73,
    ATTR_MIXED_VALUE = 177,
    ATTR_REPLAY_DISMISS_EVENT = 185,
    ATTR_SHOWN = 286,
    ATTR_MAX_HEIGHT = 292,
    ATTR_FOCUS_ITEM = 295,
    ATTR_LAST_ENTERED_ITEM_ID = 347,
    ATTR_VALUE_CHANGED = 356,
    ATTR_VISIBLE_IN_MENUBAR = 386,
    ATTR_BOLD_SHADOW = 389,
    ATTR_BOLD_SHADOW_NAMES = 390,
    ATTR_VISIBLE_NAMES = 394,
    ATTR_DRAG_ITEM_INDEX = 425,
    ATTR_DROP_ITEM = 426,
    ATTR_DROP_ITEM_INDEX = 427,
    ATTR_CHILD_MENU_ID = 432,
    ATTR_RESIZING = 440,
    ATTR_ITEM_FOREGROUND = 451,
    ATTR_LABELS_MSG_IDS = 457,
    ATTR_ITEM_HELP_TEXT_MSG_IDS = 458,
    ATTR_SELECTED = 516,
    ATTR_INDEX = 554,
    ATTR_ACTIVATED = 567,
    // The kind's own (ids from 600, named by the class).
    ATTR_MENUBAR_ANIMATED = 600,
    ATTR_WAS_RESIZED = 601,
    ATTR_APP_MENU_BAR = 602,
    ATTR_ITEM_WIDTH = 696,
    ATTR_ITEM_HEIGHT = 697,
};

// Operations the kind answers or sends.
enum : int32_t {
    OP_MENU_SELECT = 2014,
    OP_MENU_KEY = 2016,
    OP_MENU_POINTER = 2023,
    OP_MENU_POPUP = 2024,
    OP_MENU_CLOSE = 2025,
    OP_GET_POPUP_SCREEN_RECT = 2088,
    OP_GET_ITEM_FROM_POSITION = 2101,
    OP_DRAG_ENTER = 2122,
    OP_DRAG_OVER = 2123,
    OP_GET_ITEM_RECT = 2148,
    OP_MAY_POPUP = 2172,
    OP_SHOW_CHILD = 2183,
    OP_MENU_FIND_KEY = 2196,
    OP_POPUP_MENU_NOTICE = 2198,
    OP_ITEM_INQUIRE = 2202,
    OP_ITEM_RETRIEVE = 2203,
    OP_INSERT_ITEMS = 2204,
    OP_DELETE_ITEMS = 2205,
    OP_ITEM_INDEX_MODIFY = 2279,
    OP_ITEM_INDEX_INQUIRE = 2280,
    OP_ITEM_INDEX_RETRIEVE = 2281,
    OP_INSERT_ITEMS_BY_INDEX = 2300,
    OP_DELETE_ITEMS_BY_INDEX = 2304,
    OP_GET_DISPLAY_TEXT = 2309,
    OP_INSERT_ITEM = 2331,
    OP_INSERT_ITEM_BY_INDEX = 2332,
    OP_DELETE_ITEM = 2341,
    OP_DELETE_ITEM_BY_INDEX = 2342,
    OP_GET_COMP_SCREEN_RECT = 2348,
};

// Style parts.
enum : int32_t {
    PART_MENU_BAR = 165,
    PART_MENU_BAR_BUTTON = 166,
    STATE_FOCUSED = 3,
};

inline constexpr int32_t ALT_KEY = 0x4000000;          // Alt pressed alone
inline constexpr int32_t QUERY_APP_MENU_BAR = 0;       // the platform query: an application menu bar
inline constexpr int32_t INVALID = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t LOOK_VALUES = 6;              // drawn-state integers per entry
inline constexpr int32_t MENU_TEXT = 25;
inline constexpr int32_t MENU_BACKGROUND = 24;
// How a MenuPane slides open (_Resizing): 0 not at all.
inline constexpr int32_t SLIDE_UP = 2;
inline constexpr int32_t SLIDE_LEFT = 4;
inline constexpr int32_t SLIDE_RIGHT = 6;
inline constexpr int32_t SLIDE_DOWN = 8;

// ---- Entries and the model (menubar_model.cpp) -----------------------------------------------
// The shown entries: VisibleNames when it has elements, else Names.
[[nodiscard]] name_list shown_names(db_handle bar);
[[nodiscard]] int32_t shown_count(db_handle bar);
// The one selected name, or null (none, or more than one).
[[nodiscard]] const char* selected_name(db_handle bar);
// The selected entry's index among the shown entries, -1 when none.
[[nodiscard]] int32_t selected_entry(db_handle bar);
// The MenuPane of that name in the bar's dialog, DB_HANDLE_ERROR (silent).
[[nodiscard]] db_handle pane_of(db_handle bar, const char* name);
// The MenuPane of the shown entry.
[[nodiscard]] db_handle entry_pane(db_handle bar, int32_t entry);
[[nodiscard]] bool live(db_handle component);
// Sets _SelectedNames through the class modify: none or one name.
int select_through_class(db_handle bar, const char* name);
// Writes a name list attribute (count 0: empty).
int write_names(db_handle bar, int32_t attribute, const char* const* names, int32_t count);

int menubar_set_labels(db_handle bar);
int menubar_update_names(db_handle bar);
int menubar_post_modify(db_handle bar, int32_t attribute);
int menubar_child_resized(db_handle bar, db_handle child);
// The modify of one attribute at the dependent level (platform slot 3).
int menubar_modify_dependent(db_handle bar, int32_t attribute);
// A list changed by an item operation: the platform notification and the
// post-modify step.
int menubar_notify_list(db_handle bar, int32_t attribute);
int menubar_modify(db_handle bar, int32_t attribute, const void* value, int32_t count);
void register_mnemonics(db_handle bar, bool on);

// The superclass methods the kind still calls, saved at registration.
struct saved_methods {
    KrnOperationFn* do_operation;
    KrnAttrInquireFn* inquire;
    KrnReadTrailFn* read_trail_data;
    KrnActionFn* pre_callback;
    KrnPostCallbackFn* post_callback;
    KrnActionFn* write_trail_data;
};
[[nodiscard]] saved_methods& superclass();

// ---- Views, layout and drawing (menubar_view.cpp) --------------------------------------------
// The entries laid out in rows: the bar's new size, the content offset,
// one rectangle per shown entry (relative to the content origin), the
// minimum width.
struct bar_layout {
    int32_t width;
    int32_t height;
    ui_point offset;
    int32_t count;
    ui_rect* entries; // getmem, count entries
    int32_t min_width;
};
void free_layout(bar_layout* layout);
// Lays the shown entries out in a width (and height): 0, or -1 when memory
// fails.
int menubar_layout(db_handle bar, int32_t width, int32_t height, bar_layout* layout);
void menubar_measure_titles(db_handle bar);
// The entry under the point (bar coordinates) and its rectangle: its
// index, or -1.
int32_t menubar_title_at(db_handle bar, int32_t x, int32_t y, ui_rect* rectangle);
// The entry's rectangle in bar coordinates (zeros when it is no entry).
[[nodiscard]] ui_rect entry_rect(db_handle bar, int32_t entry);
// The label record of an entry in the given state: its draw flags.
int32_t menubar_title_label(db_handle bar, int32_t entry, int32_t selected, int32_t shown, int32_t sensitive,
                            int32_t inactive, int32_t bold_shadow, int32_t view_state, ui_label_content* record);
// The style state the label record of those inputs takes.
[[nodiscard]] int32_t title_state(int32_t selected, int32_t shown, int32_t sensitive, int32_t inactive,
                                  int32_t view_state);
// Resets _StyleStates to never drawn for every shown entry.
void reset_style_states(db_handle bar);

int menubar_resize(db_handle bar, const ui_rect* rectangle);
int menubar_get_size(db_handle bar, ui_size* natural, ui_size* minimum);
int menubar_allow_resize(db_handle bar, ui_size* size);
int menubar_draw_foreground(db_handle bar, ui_gfx* gfx, const ui_rect* area);

// Platform slots (a missing one does nothing and answers 0).
int platform_hide(db_handle bar);
int platform_unrealize(db_handle bar);
int platform_modify_notify(db_handle bar, int32_t attribute);
int platform_refresh_colors(db_handle bar);
int platform_grab(db_handle bar);
int platform_dependent_operation(db_handle bar, int32_t operation, ui_attr_slot* arguments);
int platform_redraw_title(db_handle bar, int32_t entry);

// ---- Selection, keyboard and menus (menubar_select.cpp) --------------------------------------
// The dispatcher's actions and their arguments.
struct action_args {
    int32_t entry = -1;               // Select
    int32_t x = 0;                    // Activate, Move, LButtonArm: screen point
    int32_t y = 0;
    int32_t press = 0;                // Move: the press flag; LButtonDisarm: the release flag
    int32_t* over = nullptr;          // Activate, Move: out inside the MenuPane
    int32_t* container = nullptr;     // Activate, Move: out on a container item
    db_handle component = DB_HANDLE_ERROR; // LButtonArm, RButtonArm; RButtonDisarm: the pop-up menu
};
int menubar_do_action(db_handle bar, int32_t action, action_args arguments);
int menubar_validate_selection(db_handle bar, const char* const* names, int32_t count);
int menubar_post_modify_selection(db_handle bar);
int menubar_exit(db_handle bar);
void menubar_restore_focus(db_handle bar);
int menubar_accelerator(db_handle bar, int32_t key_code);
int menubar_mnemonic(db_handle bar, int32_t key_code);
// A key pressed while the bar view has the focus: 1 consumes it.
int menubar_keyboard(db_handle bar, int32_t key_code);
int menubar_pre_callback(db_handle bar, int32_t action);
int menubar_post_callback(db_handle bar, int32_t action, int32_t value);
int menubar_read_trail_data(db_handle bar, int32_t action, const char16_t* data);
int menubar_write_trail_data(db_handle bar, int32_t action);
// The entry of the mnemonic character, -1 when none; *ambiguous 1 when
// another shown entry has it too.
int32_t menubar_find_mnemonic(db_handle bar, int32_t character, int32_t* ambiguous);
// Forgets the armed drag source.
void forget_armed();
// Where a MenuPane of the size opens for the entry (screen rectangles) in
// the work area: below it; above it when it does not fit below; else
// pinned to the area's bottom and, unless *resizing is 0, beside the
// entry (first on the side menus drop towards, right_aligned: left), with
// *resizing the way it then slides.
[[nodiscard]] ui_rect menubar_menu_place(const ui_rect& entry, const ui_size& size, const ui_rect& area,
                                         bool right_aligned, int32_t* resizing);

// ---- Operations (menubar_ops.cpp) ----------------------------------------------------------
int menubar_do_operation(db_handle bar, int32_t operation, void* arguments);
// Sets HelpText from ItemHelpText at the entry index of Names: 1 when it
// wrote.
int menubar_set_help_text(db_handle bar, int32_t index);
int menubar_item_modify(db_handle bar, const char* name, const ui_attr_slot* list);

} // namespace menubar
