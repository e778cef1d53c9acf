// The Dialog component kind (class id 4): its class record and instance
// methods, the dialog's platform table, the management and geometry of
// dialogs (manage and unmanage, positioning, reconfiguring) and the
// standard buttons, menu bar and default button. Dialogs are device
// handles; every function reports its own failure through the UI message
// reporter and answers 0 or -1 unless said otherwise. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// ---- The class --------------------------------------------------------------------------------
// Fills the class record, defaults and method tables (the kernel calls it
// when it registers "Dialog"): 0, or -1.
int _ui_dialog_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);

// ---- The platform table ----------------------------------------------------------------------
// One row of the dialog's platform operations; a row the display does not
// fill does nothing and answers 0.
struct ui_dialog_platform_ops {
    int (*attribute_changed)(db_handle dialog, int32_t attribute); // 0
    int (*realize)(db_handle dialog);                              // 1
    int (*do_operation)(db_handle dialog, int32_t operation, void* arguments); // 2
    int (*apply_geometry)(db_handle dialog, int32_t geometry_only);  // 3
    int (*hide)(db_handle dialog);                                   // 4
    int (*unrealize)(db_handle dialog);                              // 5
    int (*allow_event)(db_handle dialog, void* event);               // 6
    int (*apply_min_size)(db_handle dialog);                         // 7
    int (*refresh_colors)(db_handle dialog);                         // 8
    int (*set_focus)(db_handle dialog);                              // 9
};
// The row of the display in use (Part of the kernel's start), never null.
[[nodiscard]] const ui_dialog_platform_ops* _ui_dialog_platform();

// ---- Management ---------------------------------------------------------------------------------
// The kernel's manage slot: computes the geometry, shows the dialog and, on
// the first manage, restores its minimized and maximized states and its
// focus. The result of dialog_manage.
int dialog_manage_method(db_handle dialog);
// Lays the dialog out at its initial size (the remembered size when it is
// not below the minimum), marks it managed and displays it.
int dialog_manage(db_handle dialog, int first);
// Applies the geometry and, when Mapped, places (first display) and shows
// the frame; *changed (may be null) when the size changed meanwhile.
int display_dialog(db_handle dialog, int first, int* changed);
// The kernel's unmanage slot: closes the dialog's menus, hides the frame
// and remembers position and size in the dialog and its definition.
int unmanage_dialog(db_handle dialog);
// Places and shows a shown dialog again, else forgets its position so that
// the next manage places it afresh.
int dialog_reposition(db_handle dialog);

// ---- The frame window (the native row) -----------------------------------------------------------
struct ui_rect;
struct ui_window;
// The frame flags the dialog's attributes ask for (the window layer's
// UI_WINDOW_* bits); 0 for a dialog held in a container window.
[[nodiscard]] uint32_t _ui_dialog_frame_flags(db_handle dialog);
// The dialog's frame window record, null when the dialog has none.
[[nodiscard]] ui_window* _ui_dialog_window(db_handle dialog);
// The frame's report of a window state change or request as an action of
// the dialog: Select, Close, Restore, Activate, Minimize, Help, Enter (a
// move or size loop starts) and Exit (it ends); another code is reported.
int _ui_dialog_CB(db_handle dialog, int32_t code);
// The frame's new rectangle: x and y the outer position (-32768 unknown),
// width and height the client size (negative: unchanged). 0.
int _ui_dialog_resize_CB(db_handle dialog, const ui_rect* rectangle);
// The delayed Select: queued as a main-thread call when one waits, and
// taken back from the queue.
void _ui_dialog_issue_delayed_select(db_handle dialog);
void _ui_dialog_cancel_delayed_select(db_handle dialog);

// ---- Window commands ---------------------------------------------------------------------------------
// Codes of the system command.
enum : int32_t {
    UI_SYSTEM_COMMAND_TITLE_BAR = 1,            // a press on the title bar: move
    UI_SYSTEM_COMMAND_MENU = 2,                 // a press on the system-menu button: open the menu
    UI_SYSTEM_COMMAND_TITLE = 3,                // a press on the title: move
    UI_SYSTEM_COMMAND_CLOSE = 4,
    UI_SYSTEM_COMMAND_MINIMIZE = 5,
    UI_SYSTEM_COMMAND_MAXIMIZE = 6,
    UI_SYSTEM_COMMAND_HELP = 7,
    UI_SYSTEM_COMMAND_MAXIMIZED_TITLE_BAR = 33, // a press on a maximized dialog's title bar: move
    UI_SYSTEM_COMMAND_RESTORE = 38,             // leave full screen or the maximized state
};
// Runs the window command of the code for the action that triggered it
// (13 left press, 21 right press, 4 activation, 34 keyboard or system
// menu). Two left presses on the menu button within the double-click time
// close; two on the title maximize or restore when MaximizeButton allows
// it. 0.
int _ui_dialog_system_command(db_handle dialog, int32_t code, int32_t source);
// The system command now, or on the desktop's turn while the dialog's
// input is held (its own callback runs): what the title-bar components
// and the system menu's entries run. 0, or -1.
int _ui_dialog_run_system_command(db_handle dialog, int32_t code, int32_t source);
// Forgets the last press of the double-click rule (tests).
void _ui_dialog_forget_system_press();
// 1 when SystemMenuButton, MinimizeButton or MaximizeButton is on or
// CloseButton is 1.
[[nodiscard]] int _ui_dialog_has_system_menu(db_handle dialog);
// The screen rectangle the system menu opens under: the title bar's, the
// menu button's, else the dialog's position with no size.
[[nodiscard]] ui_rect _ui_dialog_system_menu_placement(db_handle dialog);
// Opens the toolkit's own system menu (.DialogSystemMenu, made on first
// use) below the rectangle (null: at the pointer), its entries sensitive
// by the dialog's state; from the keyboard the menu takes the keyboard.
// 0, or -1 after a report.
int _ui_dialog_open_system_menu(db_handle dialog, const ui_rect* placement, int32_t from_keyboard);
// The toolkit's system menu once made, else DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_dialog_system_menu(db_handle dialog);

// ---- Positioning --------------------------------------------------------------------------------
// Places the dialog of the style and client size; *size_changed (may be
// null) when keeping it on the screen shrank it.
int _ui_position_dialog(db_handle dialog, int32_t style, int32_t width, int32_t height, int* size_changed);
int _ui_precise_position(db_handle dialog, const ui_rect* screen, int32_t* x, int32_t* y);
int _ui_precise_xpos(db_handle dialog, const ui_rect* screen, int32_t* x);
int _ui_precise_ypos(db_handle dialog, const ui_rect* screen, int32_t* y);
int _ui_absolute_xpos(db_handle dialog, const ui_rect* screen, int32_t* x);
int _ui_absolute_ypos(db_handle dialog, const ui_rect* screen, int32_t* y);
int _ui_relative_xpos(db_handle dialog, const ui_rect* screen, int32_t* x);
int _ui_relative_ypos(db_handle dialog, const ui_rect* screen, int32_t* y);
// StartLocation, its column mirrored under the mirror switch. 0.
int _ui_dialog_start_location(db_handle dialog, int32_t* location);
// Adapts a remembered position to the remembered screen (or the dialog's).
void _ui_adapt_remembered_position(db_handle dialog, int32_t* x, int32_t* y, ui_rect* screen);
// Moves a committed position away from dialogs standing within one cascade
// step of it. 0.
int _ui_cascade_dialog(db_handle dialog, int32_t* x, int32_t* y);
// Places the dialog before display: the application's start-location
// function (locations of 100 and more), then _ui_position_dialog.
int dialog_position_pre_display(db_handle dialog, int32_t width, int32_t height);
// Keeps the frame on its screen: 1 when the size had to be reduced.
int _ui_force_on_screen(db_handle dialog, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
// Moves and sizes the dialog (-32768 or a negative size: unchanged);
// program: the program's request rather than the application's.
int dialog_reconfigure(db_handle dialog, const ui_rect* rectangle, int program);
// Stores the screen of the monitor holding the dialog at the rectangle (its
// outer position and client size) and whether the frame lies inside it.
void _ui_dialog_note_screen(db_handle dialog, const ui_rect* rectangle);

// ---- Standard buttons, menu bar and default button ---------------------------------------------
// The number of StdButton children (counted at each first manage), -1.
int _ui_count_std_buttons(db_handle dialog);
int _ui_add_std_separator(db_handle dialog);
int _ui_del_std_separator(db_handle dialog);
// mode 0 sizes the dialog for the buttons and menu bar; mode 1 places them
// inside the rectangle and shrinks it to the content's part.
int _ui_adjust_dialog(db_handle dialog, int32_t mode, ui_rect* rectangle);
int arrange_horizontally(db_handle dialog, int32_t count, int32_t mode, ui_rect* rectangle);
int arrange_vertically(db_handle dialog, int32_t count, int32_t mode, ui_rect* rectangle);
// Lines of count cells of the length in the available length.
int calc_dimensions(int32_t available, int32_t cell, int32_t count, int32_t* per_line, int32_t* lines);
int position_menubar(db_handle dialog, int32_t mode, ui_rect* rectangle);
// The largest size recorded for the group in the component's device (the
// size given when it is larger, or when the device is not found).
int32_t _ui_dialog_group_width(db_handle component, int32_t group, int32_t width);
int32_t _ui_dialog_group_height(db_handle component, int32_t group, int32_t height);
// The dialog's callback of its DefaultButton action.
int _ui_dialog_press_default_button(intptr_t dialog, intptr_t extra);
// Moves the pointer to the centre of the realized default button.
void _ui_dialog_snap_to_default_button(db_handle dialog);

// ---- Children and resizing ----------------------------------------------------------------------
// Lays the dialog out at the rectangle's size: the style frame and title
// bar, the menu bar and standard buttons, then the grid. set_initial
// stores the size as the initial size; *child (may be null) names a child
// that changed its own size meanwhile, else DB_HANDLE_ERROR.
int _ui_dialog_layout_at(db_handle dialog, const ui_rect* rectangle, int set_initial, db_handle* child);
// The kernel's resize slot: lays out at the rectangle and lets the
// platform level apply it. 0.
int dialog_resize(db_handle dialog, const ui_rect* rectangle);
// Recomputes a managed dialog's size after its children changed, keeping
// the Gravity corner in place and the frame on its screen.
int dialog_child_resized(db_handle dialog);
// The kernel's child_resized slot (child may be DB_HANDLE_ERROR): defers
// the resize while _Redraw is off.
int dialog_child_resized_wrapper(db_handle dialog, db_handle child);
// The kernel's child_min_resized slot.
int dialog_child_min_resized(db_handle dialog, db_handle child);
// 1 when any of AttachLeft, AttachRight, AttachTop, AttachBottom is set.
[[nodiscard]] int _ui_is_attached(db_handle component);

// ---- The style-drawn frame ------------------------------------------------------------------------
// Directions of _ui_dialog_content_rect.
enum : int32_t {
    UI_DIALOG_OUTER_TO_CONTENT = 0,
    UI_DIALOG_CONTENT_TO_OUTER = 1,
};
// Converts the rectangle between the dialog's outer size and its content
// inside the style frame, the style-drawn title bar and the body part. 0.
int _ui_dialog_content_rect(db_handle dialog, ui_rect* rectangle, int32_t direction);
// The resize zone (1-9 numbered like StartLocation, 0 none) of a point
// relative to the frame of a resizable, decorated dialog with its own
// style-drawn frame; *cursor (may be null) the zone's cursor image, or the
// dialog's Cursor for none.
[[nodiscard]] int32_t _ui_dialog_frame_hit_test(db_handle dialog, int32_t x, int32_t y, const char** cursor);

// ---- The style-drawn title bar --------------------------------------------------------------------
// The style-drawn title bar (the dialog's first private sub-component),
// DB_HANDLE_ERROR when the dialog has none: a native title bar, or none.
[[nodiscard]] db_handle _ui_dialog_title_bar(db_handle dialog);
// _FrameStyleID: the glass layer's when it defines the frame, else the
// dialog's own style.
void _ui_dialog_choose_frame_style(db_handle dialog);
// Decides between the native and the style-drawn frame (SystemFrame,
// SystemTitleBar) and builds the title-bar components a style-drawn frame
// with a title bar needs: 0, or -1 when one could not be made.
int _ui_dialog_choose_frame(db_handle dialog);
// Fills _SystemFunctions from the dialog's tree (the title-bar components
// and the application's components with a SystemFunction), giving newly
// taken components their part in the frame. 0.
int _ui_dialog_collect_system_functions(db_handle dialog);
// Gives the private title-bar components their platform level once the
// dialog is realized.
void _ui_dialog_realize_system_functions(db_handle dialog);
// Refreshes the system-function component of the index (0 and 1: the
// active look of all of them), with its style and help text when
// with_style is not 0.
void _ui_dialog_update_system_function(db_handle dialog, int32_t index, int with_style);
// The colours or style changed: recomputes the frame style, passes it on
// to the title-bar components and holds the dialog's redraw.
void _ui_dialog_refresh_frame_style(db_handle dialog);
// The action callback of the system-function components (data: the
// component, extra: the action): presses become window commands.
int _ui_dialog_system_function_CB(intptr_t data, intptr_t extra);

// The frame margins (_FrameMargins) and window shape of a dialog with its
// own frame at the window size.
void _ui_dialog_frame_shape(db_handle dialog, ui_window* window, int32_t width, int32_t height);

// ---- Icons ------------------------------------------------------------------------------------------
// The names of the dialog's large and small window icons (either may be
// null: none), found along the _Parent chain, the class and the built-in
// pairs. 0.
int _ui_dialog_get_icons(db_handle dialog, const char** large, const char** small);
// Reports a Bitmap (TitleBarImage) image that is not the scaled 32 x 32
// (16 x 16); the image is used all the same.
void _ui_dialog_check_icon_size(db_handle dialog, int32_t attribute);

