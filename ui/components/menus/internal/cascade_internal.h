// What the files of the CascadeButton kind share: its attribute ids, the
// saved superclass methods, the platform row's slots, the drawn-state
// record, and the posting, input and operation steps each file offers the
// others. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_class.h"
#include "ui/platform/plat_view.h"

namespace cascade {

// Attribute ids the kind reads and writes beyond the shared ones.
inline constexpr int32_t ATTR_SET = 31;
inline constexpr int32_t ATTR_SELECTED_IMAGE = 44;
inline constexpr int32_t ATTR_UNSELECTED_IMAGE = 45;
inline constexpr int32_t ATTR_LAST_PARENT = 174;
inline constexpr int32_t ATTR_REPLAY_DISMISS_EVENT = 185;
inline constexpr int32_t ATTR_SHOWN = 286;
inline constexpr int32_t ATTR_CASCADE_UPDATE_MODE = 287;
inline constexpr int32_t ATTR_MENU_SENSITIVE = 288;
inline constexpr int32_t ATTR_MAX_HEIGHT = 292;
inline constexpr int32_t ATTR_FOCUS_ITEM = 295;
inline constexpr int32_t ATTR_DEFAULT_HELP_TEXT = 335;
inline constexpr int32_t ATTR_POPUP_MENU_ID = 336;
inline constexpr int32_t ATTR_LABEL_ALIGNMENT = 339;
inline constexpr int32_t ATTR_AUTO_HIGHLIGHT = 344;
inline constexpr int32_t ATTR_CMD_UPDATE_ON_OPEN = 352;
inline constexpr int32_t ATTR_VALUE_CHANGED = 356;
inline constexpr int32_t ATTR_CASCADE_DIRECTION = 362;
inline constexpr int32_t ATTR_POPUP_WHEN_INSEN = 388;
inline constexpr int32_t ATTR_ALLOW_ACTIVATE = 400;
inline constexpr int32_t ATTR_CHILD_MENU = 431;
inline constexpr int32_t ATTR_CHILD_MENU_ID = 432;
inline constexpr int32_t ATTR_RESIZING = 440;
inline constexpr int32_t ATTR_AUTO_OPEN = 477;
inline constexpr int32_t ATTR_GALLERY_EVENT_HANDLING = 525;
inline constexpr int32_t ATTR_MENU_OPEN = 535;
inline constexpr int32_t ATTR_CLOSING = 542;
inline constexpr int32_t ATTR_ALLOW_CHECK = 543;
inline constexpr int32_t ATTR_CASCADE_SENSITIVE = 547;
inline constexpr int32_t ATTR_CMD_UPDATE_MODE = 549;
inline constexpr int32_t ATTR_CLICK_OPEN = 555;
inline constexpr int32_t ATTR_CASCADE_HELP_TEXT = 558;
inline constexpr int32_t ATTR_GLOBAL_MENU_SHOW_DELAY = 4008; // the menu show delay, ms
    // The kind's own (ids from 600).
inline constexpr int32_t ATTR_CASCADE_ANIMATED = 600;
inline constexpr int32_t ATTR_CASCADE_ALLOW_REPLAY = 601;
inline constexpr int32_t ATTR_CASCADE_GALLERY_GRAB = 602;
inline constexpr int32_t ATTR_CASCADE_ACTIVATING = 603;
inline constexpr int32_t ATTR_CASCADE_BUTTON_PRESSED = 604;
inline constexpr int32_t ATTR_CASCADE_FORCE_OPEN = 605;
inline constexpr int32_t ATTR_IN_CALLBACK = 606;
inline constexpr int32_t ATTR_CASCADE_ARROW_SIZE = 616;
inline constexpr int32_t ATTR_CASCADE_ARROW_PART = 617;
inline constexpr int32_t ATTR_CASCADE_STATUS = 618;

// Operations the kind answers or sends.
inline constexpr int32_t OP_SELECT_ITEM = 2014;
inline constexpr int32_t OP_ENTER_ITEM = 2015;
inline constexpr int32_t OP_KEY = 2016;
inline constexpr int32_t OP_HIT_TEST = 2023;
inline constexpr int32_t OP_MENU_POPUP = 2024;
inline constexpr int32_t OP_MENU_CLOSE = 2025;
inline constexpr int32_t OP_GET_POPUP_SCREEN_RECT = 2088;
inline constexpr int32_t OP_DRAG_ENTERED = 2122;
inline constexpr int32_t OP_SHOW_CHILD = 2183;
inline constexpr int32_t OP_FIND_MNEMONIC = 2196;
inline constexpr int32_t OP_MAY_POPUP = 2172;
inline constexpr int32_t OP_DISMISSES_MENUS = 2312;
inline constexpr int32_t OP_GET_DISPLAY_TEXT = 2309;
inline constexpr int32_t OP_GET_COMP_SCREEN_RECT = 2348;

// LabelAlignment values that move the arrow part.
inline constexpr int32_t ALIGN_LEFT = 0;
inline constexpr int32_t ALIGN_RIGHT = 1;
inline constexpr int32_t ALIGN_TOP = 3;
inline constexpr int32_t ALIGN_BOTTOM = 4;

inline constexpr int32_t INVALID = static_cast<int32_t>(DB_HANDLE_ERROR); // a handle attribute's none
inline constexpr int32_t STATE_VALUES = 11; // the drawn-state record's length
inline constexpr int32_t PART_BODY = 1;      // _DisplayFlags: the pointer over the body
inline constexpr int32_t PART_ARROW = 7;     // ... over the arrow part

struct saved_methods {
    KrnOperationFn* do_operation;
    KrnDrawBackgroundFn* parent_draw_background;
    KrnActionFn* write_trail_data;
    KrnReadTrailFn* read_trail_data;
};
[[nodiscard]] saved_methods& superclass();

// ---- Model (cascade_model.cpp) ------------------------------------------------------------------
// In a menu, or in a MenuPane whose logical parent is a Dialog, Layout or
// ScrolledLayout (such a button counts as standing outside menus).
[[nodiscard]] bool outside_menus(db_handle button);
[[nodiscard]] bool is_split(db_handle button);
// The menu to post (_ChildMenuID), DB_HANDLE_ERROR when none.
[[nodiscard]] db_handle child_menu(db_handle button);
// The menu to post, or for a button not made yet (an item of a menu never
// opened) the one its resource names; DB_HANDLE_ERROR when none.
[[nodiscard]] db_handle named_menu(db_handle button);
// The sensitivities of the menu part and of the body.
[[nodiscard]] bool menu_part_sensitive(db_handle button);
[[nodiscard]] bool body_sensitive(db_handle button);
// CascadeDirection with 5 replaced by the platform's drop side.
[[nodiscard]] int32_t direction(db_handle button);
// The cascade opens beside the button (horizontal) or above or below it.
[[nodiscard]] bool vertical_cascade(db_handle button);
// The natural size applied when Resizeable and it differs.
void size_update(db_handle button);
// Writes the attribute directly when it differs.
void put_int(db_handle component, int32_t attribute, int32_t value);
// Modifies through the class's modify when it differs.
int modify_int(db_handle component, int32_t attribute, int32_t value);

// ---- The platform level (cascade_view.cpp) ------------------------------------------------------
int platform_notify(db_handle button, int32_t attribute);
int platform_destroy(db_handle button);
int platform_set_posted(db_handle button, int32_t on);
[[nodiscard]] bool platform_can_realize();
int platform_realize(db_handle button);
int platform_geometry(db_handle button, const ui_rect* rectangle);
// The natural size; writes _CascadeArrowSize and _CascadeArrowPart.
ui_size natural_size(db_handle button);
// 1 when the point is on the body (Part-accurate hit test with the strip).
[[nodiscard]] int point_in_body(db_handle button, int32_t x, int32_t y);
// Whether the point lies on the body of a split button with an arrow strip
// (always true otherwise).
[[nodiscard]] bool on_body(db_handle button, int32_t x, int32_t y);
[[nodiscard]] int state_changes_look(db_handle button, int32_t state);
int draw_foreground(db_handle button, ui_gfx* gfx, const ui_rect* area);
// A record showing only the image or only the text (code 551), for the
// measuring operations.
int32_t measuring_content(db_handle button, ui_label_content* record);
[[nodiscard]] ui_view* view_of(db_handle button);
void redraw(db_handle button);

// ---- Posting (cascade_post.cpp) -----------------------------------------------------------------
int menu_select(db_handle button, int32_t select, int32_t* sensitivity, int32_t x, int32_t y, int32_t on_body,
                int32_t delayed);
int select_and_post(db_handle button, bool activation);
int post_menu(db_handle button, db_handle menu);
// 1 closed, 0 refused by the callbacks.
int close(db_handle button, int32_t through_callbacks);
int close_menu(db_handle button, db_handle menu);
int open(db_handle button);
int activation_step(db_handle button, int32_t chosen);
int activate_body(db_handle button);
int activate(db_handle button);
int set_posted(db_handle button, int32_t on);
[[nodiscard]] bool posted_by(db_handle button, db_handle menu);
// Kills the post (0) or close (1) timer when it runs for the button (any
// button for DB_HANDLE_ERROR).
void kill_timer_of(int32_t which, db_handle button);
[[nodiscard]] bool post_pending_for(db_handle button);
[[nodiscard]] bool close_pending_for(db_handle button);
[[nodiscard]] bool is_gallery(db_handle menu);
// Closes the menu of a pending close timer's button at once.
void flush_close_timer();
[[nodiscard]] db_handle post_timer_button();
// Forgets the process-wide posting and input state (timers, listener,
// hover and drag candidate), as a fresh process has it.
void reset_process_state();
// The placement of the menu (rectangle in: the menu's width and height).
void menu_position(db_handle button, db_handle menu, int32_t animated, ui_rect* rectangle);

// The view's draw handler.
int draw_handler(ui_view* view, void* argument);

// ---- Input (cascade_input.cpp) ------------------------------------------------------------------
[[nodiscard]] const ui_view_handler_table& handlers();
int menu_keypress(db_handle button, int32_t key, int32_t* first, int32_t* second);
int mnemonic(db_handle button, int32_t key);
// Forgets the button (every button for DB_HANDLE_ERROR) wherever the
// process-wide input state names it.
void forget_input_state(db_handle button);
// Adds (on) or removes the gallery filter's entry of the button, its view
// and its gallery menu; the global view event filter is installed with the
// first entry and removed with the last.
void gallery_track(db_handle button, ui_view* view, db_handle menu, bool on);

// ---- Operations (cascade_ops.cpp) ---------------------------------------------------------------
int do_operation(db_handle button, int32_t operation, void* arguments);
int pre_callback(db_handle button, int32_t action);
int post_callback(db_handle button, int32_t action, int32_t value);
int accelerator(db_handle button, int32_t key);
int focus_traversal(db_handle button, db_handle target, int32_t flags);
int mousewheel(db_handle button, int32_t x, int32_t y, int32_t key, int32_t count);
int write_trail_data(db_handle button, int32_t action);
int read_trail_data(db_handle button, int32_t action, const char16_t* data);

} // namespace cascade
