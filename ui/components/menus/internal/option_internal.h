// What the files of the OptionMenu kind share: its attribute ids, input
// types and sub-component positions, the value model (option_value.cpp:
// number forms, commits of typed text, the choice matched to the value,
// the items rebuilt from the value arrays and the post-modify step that
// carries every change to the three sub-components), the class record,
// checks and inquiry (option_model.cpp), the keyboard and the
// sub-components' callbacks (option_keys.cpp) and the operations
// (option_ops.cpp). Main thread only; the sub-components belong to the
// OptionMenu that owns them.
#pragma once

#include <cstdint>
#include <string>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

struct ui_gfx;

namespace option {

using namespace comp;

enum : int32_t {
    ATTR_SELECTION_POLICY = 10,
    ATTR_MAX_LEN = 13,
    ATTR_EDITABLE = 14,
    ATTR_VALUE = 15,
    ATTR_USER_INPUT = 30,
    ATTR_VISIBLE_ROWS = 32,
    ATTR_HIGHLIGHT_STYLE = 40,
    ATTR_ITEM_HELP_TEXT = 41,
    ATTR_TREE_CURRENT_NODE = 53,
    ATTR_CHANGED = 69,
    ATTR_SELECTABLE_NAMES = 73,
    ATTR_GROUP_NAMES = 77,
    ATTR_GROUP_LABELS = 80,
    ATTR_GROUP_IMAGES = 130,
    ATTR_GROUP_HELP_TEXT = 170,
    ATTR_MIXED_VALUE = 177,
    ATTR_LEFT_POS = 190,
    ATTR_MIN_ROWS = 195,
    ATTR_SELECTION_VISIBLE = 196,
    ATTR_KEYBOARD_AUTO_SCROLL = 206,
    ATTR_GROUP_STATES = 243,
    ATTR_STRING = 250,
    ATTR_SCROLL_BAR_POSITION = 270,
    ATTR_GROUP_ITEMS = 280,
    ATTR_SHOWN = 286,
    ATTR_FOCUS_ITEM = 295,
    ATTR_READ_ONLY = 314,
    ATTR_CARET_VISIBLE = 320,
    ATTR_DEFAULT_HELP_TEXT = 335,
    ATTR_GRAVITY = 340,
    ATTR_AUTO_HIGHLIGHT = 344,
    ATTR_LAST_ENTERED_ITEM_ID = 347,
    ATTR_VALUE_CHANGED = 356,
    ATTR_ACTIVATE_ON_RETURN = 357,
    ATTR_ALLOW_RETURN = 358,
    ATTR_ALLOW_TAB = 359,
    ATTR_TEXT_CHANGED = 364,
    ATTR_SCROLL_BARS_WHEN_NEEDED = 365,
    ATTR_UNDO_BUFFER_SIZE = 377,
    ATTR_POPUP_WHEN_INSEN = 388,
    ATTR_COMPRESS_UNDOS = 391,
    ATTR_SELECTABLE_ITEMS = 406,
    ATTR_VALUES = 407,
    ATTR_MATCH_LENGTH = 408,
    ATTR_MATCH_CASE = 409,
    ATTR_COMPLETE_MATCH = 414,
    ATTR_DROP_ITEM = 426,
    ATTR_DROP_ITEM_INDEX = 427,
    ATTR_READING_ORDER = 450,
    ATTR_ITEM_FOREGROUNDS = 451,
    ATTR_ITEM_BACKGROUNDS = 452,
    ATTR_KEY_PROCESS_ORDER = 461,
    ATTR_INTEGERS = 462,
    ATTR_DOUBLES = 463,
    ATTR_STRINGS = 464,
    ATTR_IMAGE_WIDTH = 470,
    ATTR_IMAGE_HEIGHT = 471,
    ATTR_ITEM_USER_DATA = 472,
    ATTR_AUTO_OPEN = 477,
    ATTR_TOKEN_LINK = 498,
    ATTR_LINK_COLOR = 499,
    ATTR_LINK = 500,
    ATTR_SELECT_COMMAND = 272,
    ATTR_SELECT_COMMAND_ID = 273,
    ATTR_INHERIT_POPUP_MENU = 529,
    ATTR_MENU_OPEN = 535,
    ATTR_AUTO_SENSITIVE = 536,
    ATTR_CARET_ROW = 569,
    ATTR_CARET_COLUMN = 570,
    ATTR_SEL_ANCHOR_ROW = 315,
    ATTR_SEL_ANCHOR_COLUMN = 316,
    ATTR_MAX_COLUMNS = 332,
    ATTR_MIN_COLUMNS = 194,
    // The OptionMenu's own, named by the class.
    ATTR_IN_CALLBACK = 600,
    ATTR_HAS_SELECTED_IMAGE = 601,
    ATTR_SELECTED_IMAGE_WIDTH = 616,
};

// Values of InputType.
enum : int32_t {
    TYPE_STRING = 0,
    TYPE_WIDE_STRING = 1,
    TYPE_INTEGER = 2,
    TYPE_DOUBLE = 3,
    TYPE_FRACTION = 4,
    TYPE_RELATION = 5,
};

// Style parts of the frame, the button and the popup: a read-only
// OptionMenu's, an editable one's.
enum : int32_t {
    PART_OPTION_MENU = 55,
    PART_OPTION_MENU_BUTTON = 56,
    PART_OPTION_MENU_FLAT_BUTTON = 57,
    PART_OPTION_MENU_DROP_DOWN = 58,
    PART_COMBO_BOX = 59,
    PART_COMBO_BOX_BUTTON = 60,
    PART_COMBO_BOX_FLAT_BUTTON = 61,
    PART_COMBO_BOX_DROP_DOWN = 62,
};

// Popup help events.
enum : int32_t {
    HELP_OPENED = 2,
    HELP_CLOSED = 4,
    HELP_DESELECTED = 7,
};

// Positions of the three private sub-components.
enum : int32_t {
    SUB_INPUT = 0,
    SUB_LIST = 1,
    SUB_POPUP_LIST = 2,
};

// ImageWidth and ImageHeight: automatic, and the mark of a size that was
// computed automatically.
inline constexpr int32_t IMAGE_SIZE_AUTOMATIC = -32768;
inline constexpr int32_t IMAGE_SIZE_COMPUTED = 0x10000;
inline constexpr double DOUBLE_LIMIT = 8.5070586659632215e+37;
inline constexpr const char* DEFAULT_DOUBLE_FORMAT = "%.*lf";
// The key code of Space, as the popup list's Select passes it on and the
// replay and the list's release choose with it.
inline constexpr int32_t SPACE_KEY_CODE = 0x200020;

[[nodiscard]] inline int32_t int_of(db_handle menu, int32_t attribute)
{
    return int_or(menu, attribute, 0);
}
[[nodiscard]] double double_of(db_handle menu, int32_t attribute);
[[nodiscard]] inline int32_t input_type(db_handle menu)
{
    return int_of(menu, ATTR_INPUT_TYPE);
}
// The sub-component at the position, DB_HANDLE_ERROR before set-up.
[[nodiscard]] db_handle input_of(db_handle menu);
[[nodiscard]] db_handle list_of(db_handle menu);
[[nodiscard]] db_handle popup_list_of(db_handle menu);
// Whether the attribute's family (Integer.., Double.., String..) may change
// under the current InputType.
[[nodiscard]] bool type_allows(db_handle menu, int32_t attribute);
// The index in Names of the popup list's one selected name, -1 unless it
// has exactly one.
[[nodiscard]] int32_t popup_choice(db_handle menu);
// The OptionMenu's own choice: the index in Names of its one selected name.
[[nodiscard]] int32_t own_choice(db_handle menu);
// A one-name array modify of the attribute (or an empty one for null).
int modify_names(db_handle component, int32_t attribute, const char* name);
// A through-the-class modify of an integer attribute.
int modify_int(db_handle component, int32_t attribute, int32_t value);
int32_t name_count(db_handle menu);

// ---- Values (option_value.cpp) ------------------------------------------------------------------
[[nodiscard]] std::string option_format_integer(db_handle menu, int32_t value);
[[nodiscard]] std::string option_format_double(db_handle menu, double value, const char* format);
// The value's text by InputType (the widened string for UI_STRING).
[[nodiscard]] std::u16string formatted_value(db_handle menu);
// Commits text (null: the field's text) into String, Integer or Double.
void option_commit_text(db_handle menu, const char16_t* text);
// Whether text is a value of the current InputType.
[[nodiscard]] bool valid_typed_text(db_handle menu, const char16_t* text);
// Pending typed text committed when valid for the type, else a beep.
void commit_pending(db_handle menu);
int option_sync_selection(db_handle menu, bool notify);
void option_rebuild_items(db_handle menu);
int option_post_modify(db_handle menu, int32_t attribute);
// The shown choice cleared: the popup list deselected, HelpText back to
// DefaultHelpText.
void deselect(db_handle menu);
// The input field's completion list (Values) from the selectable labels,
// or cleared when MatchLength is 0.
void refresh_completion(db_handle menu);
int option_get_size(db_handle menu, ui_size* natural, ui_size* minimum);
// The popup list's selection restored to _TreeCurrentNode, or cleared.
void restore_popup_selection(db_handle menu);
// The list closed without a choice made in it (Esc, Tab, F4, the menu
// key, a press outside): when the closing fires Select for moves the
// arrows made in the open list, the popup list's selection follows that
// choice; otherwise the selection and the choice go back to what they
// were at the opening.
void option_close_unchosen(db_handle menu);

// ---- Class record, checks, inquiry (option_model.cpp) ---------------------------------------------
int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods);
int option_validate(db_handle menu, int32_t attribute, const void* value, int32_t count);
// The decoration sizes left, top, right, bottom: the frame part's content
// margins when Decorated, each at least 1; 0 otherwise.
void decoration_widths(db_handle menu, int32_t widths[4]);
int option_modify(db_handle menu, int32_t attribute, const void* value, int32_t count);
// The superclass's operation slot, saved at registration.
int superclass_operation(db_handle menu, int32_t operation, void* arguments);

// ---- Keyboard and callbacks (option_keys.cpp) ----------------------------------------------------
// The key handling of the frame, the field, the one-row list and the
// wheel: 1 when the key was used.
int option_process_key(db_handle menu, int32_t key_code, int32_t step);
// Opens (1), closes (0) or toggles (-1) the popup list: -1 when the
// OptionMenu is not Sensitive, 0 otherwise.
int option_show_popup(db_handle menu, int32_t show, bool animate);
// 1 when the field's typed text equals a label at MatchLength and chose it.
int option_match_typed_text(db_handle menu);
// The callbacks of the three sub-components.
void route_sub_component_actions(db_handle menu);
// Whether the popup list's item at index is Sensitive.
[[nodiscard]] bool option_item_sensitive(db_handle menu, int32_t index);
// The focus given to the field (the input field or the one-row list).
int option_set_focus_to_field(db_handle menu);
int option_mousewheel(db_handle menu, int32_t x, int32_t y, int32_t key_code, int32_t count);

// ---- Platform level (option_view.cpp) -------------------------------------------------------------
// The input field's, the one-row list's and the button's slots in the
// component's rectangle, and the popup's rectangle on the screen (each
// optional): -1 for a negative size.
// The frame's style part: ComboBox for an editable OptionMenu.
[[nodiscard]] int32_t frame_part(db_handle menu);
int option_compute_layout(db_handle menu, const ui_rect& whole, ui_rect* input, ui_rect* list, ui_rect* button,
                          ui_rect* popup);
// The popup list's heights: its frame with the drop-down margins, one row
// and every row with the fixed part.
struct popup_heights {
    int32_t fixed;
    int32_t row;
    int32_t content;
};
// Where the popup lies along one axis of the screen.
struct popup_span {
    int32_t start;
    int32_t length;
};
// The popup's top and height beside an OptionMenu whose rectangle on the
// screen is menu: whole rows up to half the work area less the
// OptionMenu (one row at least, the content at most), below it, else
// above it, else on the side with more room, cut to the work area.
[[nodiscard]] popup_span option_popup_rows_span(const ui_rect& menu, const ui_rect& work, const popup_heights& rows);
// The popup's left edge and width from left (where it lines up with the
// field) and its width: where it would reach the work area's right edge
// it is right-aligned with the OptionMenu, else it takes the side with
// more room, cut to the work area.
[[nodiscard]] popup_span option_popup_columns_span(const ui_rect& menu, const ui_rect& work, int32_t left,
                                                   int32_t width);
// The views of the display kind's platform level (none at display kind 0).
int option_platform_create(db_handle menu);
int option_platform_modify(db_handle menu, int32_t attribute);
int option_platform_destroy(db_handle menu);
// A realised OptionMenu's popup window opened (the popup list placed in
// it, the pointer grabbed) or closed.
int option_place_popup(db_handle menu, bool open, bool animate);
// The frame and the button redrawn, and the one-row list when it shows.
void option_redraw(db_handle menu);
int option_resize(db_handle menu, const ui_rect* rectangle);
int option_get_child_nursery(db_handle menu, db_handle child, void** nursery);
int option_child_resized(db_handle menu, db_handle child);
int option_unrealize(db_handle menu);
int option_refresh_colors(db_handle menu, int32_t flags);
int option_parent_draw_background(db_handle menu, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                                  const ui_point* offset, ui_gfx* gfx);
int option_draw_foreground(db_handle menu, ui_gfx* gfx, const ui_rect* area);

// ---- Trails (option_trail.cpp) ---------------------------------------------------------------------
// replay_action: Select, Open and Trigger as a person does them; the rest
// the superclass's.
int option_replay(db_handle menu, void* arguments);
int option_write_trail_data(db_handle menu, int32_t action);
int option_read_trail_data(db_handle menu, int32_t action, const char16_t* data);
// The attributes the trail writes after the heads of the class's lines.
void register_trail_attributes(int32_t class_id);
// The superclass's trail slots, saved at registration.
int superclass_write_trail_data(db_handle menu, int32_t action);
int superclass_read_trail_data(db_handle menu, int32_t action, const char16_t* data);

// ---- Operations (option_ops.cpp) --------------------------------------------------------------------
int option_do_operation(db_handle menu, int32_t operation, void* arguments);
// The operations the class registers.
[[nodiscard]] const int32_t* operation_list(int32_t* count);
[[nodiscard]] const ui_krn_op_item_attrs* operation_item_attrs(int32_t* count);

} // namespace option
