// What the label-like kinds of this folder share (Label, PushButton and
// StdButton, CascadeButton, Separator, CheckButton): the attribute ids
// they read and write, attribute access, the look of one inside a menu,
// accelerators and the key a KEY callback left, the input steps of the
// pressable ones, the one-view parts record with its creation, placement and
// destruction, images loaded by name and followed while animated, and the
// label content filled from a component's attributes with the operations
// measuring it. Main thread only.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_label.h"
#include "ui/images/img_anim.h"
#include "ui/kernel/krn_class.h"
#include "ui/platform/plat_view.h"

namespace btn {

// Attribute ids these kinds read and write.
enum : int32_t {
    ATTR_USER_INPUT = 30,
    ATTR_IMAGE_FG = 37,
    ATTR_IMAGE_BG = 38,
    ATTR_TRAIL_TAG_LIST = 51,
    ATTR_RESIZE_VERT = 79,
    ATTR_ITEM_IMAGE_BG = 85,
    ATTR_ITEM_IMAGE_FG = 86,
    ATTR_EXT_ACTIVATE_COMMAND = 113,
    ATTR_EXT_ACTIVATE_COMMAND_ID = 114,
    ATTR_OVERLAY_PLANE = 205,
    ATTR_ACCELERATOR = 209,
    ATTR_DEFAULT_BUTTON = 234,
    ATTR_NO_OP_COMMAND = 298,
    ATTR_NO_OP_COMMAND_ID = 299,
    ATTR_MENU_POS = 300,
    ATTR_HTML_ACTION = 325,
    ATTR_MAX_COLUMNS = 332,
    ATTR_SHOW_GRID = 373,
    ATTR_BOLD_SHADOW = 389,
    ATTR_USE_STANDARD_WIDTH = 517,
    ATTR_USE_STANDARD_HEIGHT = 550,
    ATTR_HTML_ID = 557,
};

// Operations the label-like kinds answer.
enum : int32_t {
    OP_MENU_SELECTION = 2014,
    OP_MENU_KEYPRESS = 2016,
    OP_TOOLBAR_ACTIVATE = 2153,
};

// The parts of a FlyOutButton's face.
enum : int32_t {
    PART_SPLIT_BUTTON = 9,
    PART_SPLIT_TOOL_BUTTON = 23,
};

// Colour values.
enum : int32_t {
    COLOR_WINDOW_BACKGROUND = 20,
    COLOR_WINDOW_TEXT = 21,
    COLOR_MENU_BACKGROUND = 24,
    COLOR_MENU_TEXT = 25,
    COLOR_NONE = 255,
};

// Style states.
enum : int32_t {
    STATE_FOCUSED = 3,
    STATE_ACTIVATED = 9,
};

// ---- Attributes (label_model.cpp) ---------------------------------------------------------
// The components' shared attribute access, operation arguments and
// one-view record (the fallback, or null, where a key lacks an attribute).
using namespace comp;
// The component's view, null while it is not realized.
[[nodiscard]] ui_view* btn_view_of(db_handle component);
// Sensitive and Visible (a component without them counts as both).
[[nodiscard]] bool shown_and_sensitive(db_handle component);
// Whether the component is attached at any of its four edges.
[[nodiscard]] bool attached(db_handle component);
// The generic inquire, refusing the guarded attribute while _MixedValue
// is on; either failure is reported under the caller's name. 0, or -1.
int inquire_unless_mixed(db_handle component, int32_t guarded, const char* caller, int32_t attribute, void* value,
                         int32_t* count);
// Gives a component inside a menu the menu's font class and, where it
// keeps the kind's own text colour or the window background, the menu's
// colours.
void take_menu_look(db_handle component, int32_t own_text_colour);

// ---- Keys (label_model.cpp) ---------------------------------------------------------------
// Registers (removes) the AcceleratorCode with the kernel, when there is one.
void add_accelerator(db_handle component);
void remove_accelerator(db_handle component);
// After the KEY callbacks: the key they left (still the last key pressed)
// moves the focus on Tab, telling popup help of a press; any other goes to
// the component's key input.
void pass_unused_key(db_handle component);

// ---- Input (button_input.cpp) -------------------------------------------------------------
// The double-click memory of every button: an Arm at time (milliseconds)
// doubles the last Arm of the same button within the double-click time;
// the Arm after a double click starts afresh.
void note_arm(db_handle button, int32_t time);
[[nodiscard]] bool double_clicked(db_handle button);
// Fires the action when it has callbacks (or, wanted, callbacks or a
// command).
void fire_when_set(db_handle component, int32_t action);
void fire_when_wanted(db_handle component, int32_t action);
// _UserInput blocks the component's input; it takes input while also
// Sensitive.
[[nodiscard]] bool input_blocked(db_handle component);
[[nodiscard]] bool takes_input(db_handle component);
[[nodiscard]] bool in_popup_or_menu(db_handle component);
// The keys that press a button: Space, and Enter in pop-ups and menus.
[[nodiscard]] bool trigger_key(db_handle component, int32_t key);
// A modified shortcut that an accelerator takes (it goes to key input).
[[nodiscard]] bool accelerator_takes(db_handle component, int32_t key);
// The Key action: Space does nothing more; with KeyboardInput and Key
// callbacks the key is kept and Key fired; Tab moves the focus. 1 when
// the key was taken, 0 for the key input.
int key_action(db_handle component, int32_t key);
// Invalidates the view and redraws what overlaps the component.
void redraw_now(db_handle component, ui_view* view);
// _Highlight through the class modify, when it differs.
void set_highlight(db_handle component, int32_t value);
// After _Highlight changed: popup help, and Enter or Exit queued when it
// has callbacks and the dialog takes input.
void highlight_changed(db_handle component);
// A menu item's navigation key (key code, out flag): Left, Right and
// Enter answer 1; Up and Down toggle the highlight (an insensitive item
// only where the menu look shows it) and answer it. 0.
int menu_item_keypress(db_handle component, const ui_attr_slot* slots);
// An item chosen in a realized menu: its screen rectangle (of the item
// rectangle inside it, when given) goes into the menu's _Rectangle and the
// menu command sound plays.
void menu_item_chosen(db_handle component, const ui_rect* item);
// The post-modify steps of the pressable kinds: the Bitmap followed and
// the content refitted (fit, once managed) as content, fonts, Visible and
// Sensitive change, the mnemonic and accelerator registered again, Mapped
// and Visible told to the layout, and _Highlight's Enter or Exit.
// *handled is false for any other attribute. 0, or -1.
using FollowFn = void(db_handle component, bool on);
using FitFn = void(db_handle component);
int button_post_modify(db_handle component, int32_t attribute, FollowFn* follow, FitFn* fit, bool* handled);
// A button of a tool bar that a FlyOutButton holds (the FlyOutButton's
// face, drawn in the split parts).
[[nodiscard]] bool in_flyout_tool_bar(db_handle button);
// The face the tool bar shows (its ItemVisible) hands the state it was
// drawn in to the FlyOutButton, which draws its arrow part to match
// (_DisplayFlags, 0x80 added for the split button part).
void hand_state_to_flyout(db_handle button, int32_t part, int32_t state);
// Whether the component stands in a menu (the menu into *menu, which may
// be null; DB_HANDLE_ERROR outside).
[[nodiscard]] bool in_menu(db_handle component, db_handle* menu = nullptr);
// Moves the pointer onto the component (UI_move_cursor_Op, flag as given).
void move_pointer_onto(db_handle component, int32_t flag_value);
// Replays Enter (the component shown, the pointer moved onto it with the
// flag, popup help) or Exit (popup help): true; false for other actions.
bool replay_crossing(db_handle component, int32_t action, int32_t flag_value);
// UI_is_appl_attr_Op and UI_is_resource_attr_Op (attribute, out flag) for
// _OverlayPlane, which is neither: answers 0 and true; false for others.
[[nodiscard]] bool answers_overlay_plane(const ui_attr_slot* slots);

// ---- Images (label_model.cpp) -------------------------------------------------------------
// Loads the named cursors and images of the attributes (text arrays: every
// entry) and the symbol images from the component's resource search place.
// 0, or -1 when one failed to load.
int load_images(db_handle component, const int32_t* cursors, int32_t cursor_count, const int32_t* images,
                int32_t image_count);
// Destroys by name what load_images loaded, and the symbol images.
void btn_destroy_images(db_handle component, const int32_t* attributes, int32_t count);
// Follows (on) or stops following the frames of the image the attribute
// names with the kind's frame function (its value is the component).
void follow_image(db_handle component, int32_t attribute, ImgAnimFn* frame, bool on);
// follow_image of Bitmap.
void follow_bitmap(db_handle component, ImgAnimFn* frame, bool on);

// ---- The one-view platform level (label_view.cpp) -----------------------------------------
// Creates the component's view in its parent's nursery with the handlers
// and stores the parts record: 0, or -1.
int create_view(db_handle parent, db_handle component, const ui_view_handler_table* handlers);
// The same, then MouseInput and Cursor reach the new view through the
// kind's platform notification.
using NotifyFn = int(db_handle component, int32_t attribute);
int create_view_with_input(db_handle parent, db_handle component, const ui_view_handler_table* handlers,
                           NotifyFn* notify);
// Cancels the view's transitions, destroys it and the parts record and
// clears _ClassParts: 0.
int destroy_view(db_handle component);
// Invalidates the whole view and redraws what overlaps it.
void btn_redraw_view(db_handle component);
// The view's cursor: the Cursor image while Sensitive, else none.
void btn_apply_cursor(db_handle component, ui_view* view);
// A view with _OverlayPlane is opaque unless BackgroundColor is none or
// transparent.
void apply_opaque(db_handle component, ui_view* view);
// The platform notification of a pressable kind's one view: Visible,
// Sensitive (cursor and redraw), _Highlight (caret reset and redraw),
// _OverlayPlane and BackgroundColor, Cursor and MouseInput; any other
// attribute redraws the view when redraws says the kind's look shows it.
// 0.
using RedrawsFn = bool(int32_t attribute);
int notify_button_view(db_handle component, int32_t attribute, RedrawsFn* redraws);
// The rows 1 to 3 of every platform table: each slot refuses.
int btn_refuse_create(db_handle parent, db_handle component, const char* name);
int btn_refuse_attr(db_handle component, int32_t attribute);
int refuse_component(db_handle component);
int btn_refuse_rect(db_handle component, const ui_rect* rectangle);
// The view handler's component and the event position in its coordinates.
[[nodiscard]] db_handle owner_of(const ui_view* view);

// ---- Label content (label_view.cpp) -------------------------------------------------------
// The content every label-like kind shows: text, image with its colours,
// font, content code and alignment, symbols and the text colour (the
// kind's default foreground gives the style's). The record's flags for
// RichText and TruncateLabel are returned.
int32_t fill_common_content(db_handle component, int32_t default_foreground, ui_label_content* label);
// The style part's content margins as the record's margins; a tool-style
// button evens them out (left and top the smaller of the two, right and
// bottom likewise). Nothing where the part has none.
void take_part_margins(int32_t style, int32_t part, bool tool_style, ui_label_content* label);
// A menu item's column positions from the menu's _MenuPos (image x, its
// width, text x, the wrap width for a wrapping item, accelerator x).
void take_menu_positions(db_handle component, db_handle menu, ui_label_content* label);
// The width of characters of the record's font (the style part's font
// when style and part are known) times count.
[[nodiscard]] int32_t character_width(const ui_label_content* label, int32_t count);
// Grows a menu item's size (UI_LABEL_MENU in flags) to hold the menu's
// check mark.
void fit_menu_check(int32_t flags, ui_size* size);
// How a kind fills its record for measuring.
using FillContentFn = int32_t(db_handle component, ui_label_content* label);
// The natural size of the content the kind fills for measuring: the
// label's size, a menu item's check mark room, at least Columns and at
// most MaxColumns character widths.
[[nodiscard]] ui_size measure_label(db_handle component, FillContentFn* fill);
// UI_get_image_size_Op and UI_get_string_size_Op over the kind's filling:
// 0, or -1 for null arguments.
int measure_image_op(db_handle component, FillContentFn* fill, const void* arguments);
int measure_string_op(db_handle component, FillContentFn* fill, const void* arguments);
// Applies a new natural size as the initial and minimum size when it
// differs from _Width and _Height, and tells the parent; keep_min_width and
// keep_min_height leave that minimum alone.
void apply_content_size(db_handle component, ui_size size, bool keep_min_width, bool keep_min_height);
// UI_set_font_Op of Label and PushButton: _Font recomputed; when it changed
// on a managed component, resize_to_content runs and the platform level
// hears of _Font.
using ResizeToContentFn = void(db_handle component);
int set_font_op(db_handle component, const void* arguments, ResizeToContentFn* resize_to_content, NotifyFn* notify);

// ---- Trail data ------------------------------------------------------------------------------
// The rich-text link actions, which a label-like kind's trail lines carry
// with the link's _HTMLID and _HTMLAction.
inline constexpr int32_t HTML_TRAIL_ACTIONS[] = {UI_ACTION_HTML_ENTER, UI_ACTION_HTML_EXIT, UI_ACTION_HTML_ACTIVATE,
                                                 UI_ACTION_HTML_R_BUTTON_ARM};
// Registers those values for the class's link actions (again at each
// start of the kernel, which the registry accepts).
void register_html_trail_values(int32_t class_id);

} // namespace btn
