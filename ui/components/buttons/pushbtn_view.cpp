// This module implements how a PushButton looks and takes input: the style
// part from its role (title-bar elements, menu items, the default button,
// tool, flat, link and split buttons) and the state from its input, the
// transitions between looks, the centring of window titles, the actions
// its view's pointer, key and focus events become, its platform level of
// one view, and its size.
#include <algorithm>
#include <cstring>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/buttons/internal/pushbtn_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_drag.h"
#include "ui/richtext/rt_html.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace btn;

namespace {

// Style parts of a button.
enum : int32_t {
    // The order of the values matters: hovers_when_lit tests the ranges 207 to 211 and 224 to 228,
    // so a part placed inside them changes its answer. Each inactive part here is its active one
    // plus 17, as in 203 and 220. The title bar, menu, tool and ordinary split parts are declared
    // elsewhere.
    PART_PUSH_BUTTON = 0,
    PART_DEFAULT_BUTTON = 1,
    PART_SPLIT_DEFAULT_BUTTON = 16,
    PART_TITLE = 200,
    PART_MAX_TITLE = 201,
    PART_MIN_BUTTON = 202,
    PART_MAX_BUTTON = 203,
    PART_RESTORE_BUTTON = 204,
    PART_CLOSE_BUTTON = 205,
    PART_HELP_BUTTON = 206,
    PART_MIN_BUTTON_LEFT = 207,
    PART_MAX_BUTTON_LEFT = 208,
    PART_RESTORE_BUTTON_LEFT = 209,
    PART_CLOSE_BUTTON_LEFT = 210,
    PART_HELP_BUTTON_LEFT = 211,
    PART_INACTIVE_TITLE = 217,
    PART_INACTIVE_MAX_TITLE = 218,
    PART_INACTIVE_MIN_BUTTON = 219,
    PART_INACTIVE_MAX_BUTTON = 220,
    PART_INACTIVE_RESTORE_BUTTON = 221,
    PART_INACTIVE_CLOSE_BUTTON = 222,
    PART_INACTIVE_HELP_BUTTON = 223,
    PART_INACTIVE_MIN_BUTTON_LEFT = 224,
    PART_INACTIVE_MAX_BUTTON_LEFT = 225,
    PART_INACTIVE_RESTORE_BUTTON_LEFT = 226,
    PART_INACTIVE_CLOSE_BUTTON_LEFT = 227,
    PART_INACTIVE_HELP_BUTTON_LEFT = 228,
};

// A bit added to SystemFunction, not a function of its own: 38 is function 6 in a maximised
// window.
constexpr int32_t MAXIMISED = 32;
// What a focused view passes as its focus value. The looks are compared field by field, but the
// drawing code only asks whether the focus is non-zero.
constexpr int32_t FOCUS_FLAG = 2;
constexpr int32_t DRAG_SOURCE_LOOK = 64;
// The number of integers kept in the StyleStates attribute. It has to agree with the fields that
// stored_look and store_look copy.
constexpr int32_t LOOK_VALUES = 5;

// A SystemFunction's part, and its part while maximised (0: the same).
struct title_part {
    int32_t function;
    int32_t part;
    int32_t maximised;
};

// Functions from 65 on are the inactive window's versions, the active number plus 64: 6 and 70 are
// both the maximise button. Lookups remove the maximised bit first, so no row may contain 32.
// Numbers without a row, 0 among them, leave the button to the ordinary rules.
constexpr title_part s_title_parts[] = {
    {1, PART_TITLE_BAR, PART_MAX_TITLE_BAR},
    {2, PART_TITLE_BAR, PART_MAX_TITLE_BAR},
    {3, PART_TITLE, PART_MAX_TITLE},
    {4, PART_CLOSE_BUTTON, 0},
    {5, PART_MIN_BUTTON, 0},
    {6, PART_MAX_BUTTON, PART_RESTORE_BUTTON},
    {7, PART_HELP_BUTTON, 0},
    {9, PART_CLOSE_BUTTON_LEFT, 0},
    {10, PART_MIN_BUTTON_LEFT, 0},
    {11, PART_MAX_BUTTON_LEFT, PART_RESTORE_BUTTON_LEFT},
    {12, PART_HELP_BUTTON_LEFT, 0},
    {65, PART_INACTIVE_TITLE_BAR, PART_INACTIVE_MAX_TITLE_BAR},
    {66, PART_INACTIVE_TITLE_BAR, PART_INACTIVE_MAX_TITLE_BAR},
    {67, PART_INACTIVE_TITLE, PART_INACTIVE_MAX_TITLE},
    {68, PART_INACTIVE_CLOSE_BUTTON, 0},
    {69, PART_INACTIVE_MIN_BUTTON, 0},
    {70, PART_INACTIVE_MAX_BUTTON, PART_INACTIVE_RESTORE_BUTTON},
    {71, PART_INACTIVE_HELP_BUTTON, 0},
    {73, PART_INACTIVE_CLOSE_BUTTON_LEFT, 0},
    {74, PART_INACTIVE_MIN_BUTTON_LEFT, 0},
    {75, PART_INACTIVE_MAX_BUTTON_LEFT, PART_INACTIVE_RESTORE_BUTTON_LEFT},
    {76, PART_INACTIVE_HELP_BUTTON_LEFT, 0},
};

using look = pushbtn_look;

// The handle is preset, so the caller never reads an old one when the button is in no menu.
bool pushbtn_view_in_menu(db_handle button, db_handle* menu)
{
    *menu = DB_HANDLE_ERROR;
    return _ui_krn_in_menu(button, menu) == 1;
}

// The first role that fits wins: title-bar element, then menu item, then default button, then
// style. A fly-out tool bar finally swaps the result for its split variant. For instance 102 loses
// the bit 32, matches row 70 and, being maximised, gives PART_INACTIVE_RESTORE_BUTTON.
int32_t pushbtn_style_part(db_handle button, bool menu)
{
    const int32_t function = int_or(button, ATTR_SYSTEM_FUNCTION, 0);
    for (const title_part& row : s_title_parts) {
        if (row.function == (function & ~MAXIMISED))
            return (function & MAXIMISED) != 0 && row.maximised != 0 ? row.maximised : row.part;
    }
    if (menu)
        return PART_MENU_BUTTON;
    int32_t part = PART_PUSH_BUTTON;
    const int32_t style = int_or(button, ATTR_BUTTON_STYLE, 1);
    // Being the default outranks the style, so a flat default button draws as a default button.
    // STYLE_TOOL is not mapped here and keeps the push button part.
    if (pushbtn_is_default(button))
        part = PART_DEFAULT_BUTTON;
    else if (style == STYLE_FLAT || style == STYLE_LINK)
        part = PART_TOOL_BUTTON;
    if (!in_flyout_tool_bar(button))
        return part;
    switch (part) {
    case PART_DEFAULT_BUTTON:
        return PART_SPLIT_DEFAULT_BUTTON;
    case PART_TOOL_BUTTON:
        return PART_SPLIT_TOOL_BUTTON;
    default:
        return PART_SPLIT_BUTTON;
    }
}

// Title bars are drawn without the background flag; pushbtn_fill_content asks this to leave it
// out.
bool is_title_bar(int32_t part)
{
    return part == PART_TITLE_BAR || part == PART_MAX_TITLE_BAR || part == PART_INACTIVE_TITLE_BAR ||
           part == PART_INACTIVE_MAX_TITLE_BAR;
}

// The parts whose text centre_title may move over the width of the dialog.
bool is_title(int32_t part)
{
    return part == PART_TITLE || part == PART_MAX_TITLE || part == PART_INACTIVE_TITLE ||
           part == PART_INACTIVE_MAX_TITLE;
}

// Tells which highlighted parts use the hover state. The rest look pressed when highlighted, apart
// from the plain tool button, which pushbtn_button_state handles itself.
bool hovers_when_lit(int32_t part)
{
    return part == PART_SPLIT_BUTTON || part == PART_SPLIT_DEFAULT_BUTTON || part == PART_SPLIT_TOOL_BUTTON ||
           (part >= PART_MIN_BUTTON_LEFT && part <= PART_HELP_BUTTON_LEFT) ||
           (part >= PART_INACTIVE_MIN_BUTTON_LEFT && part <= PART_INACTIVE_HELP_BUTTON_LEFT);
}

// The part whose content margins a button takes.
int32_t margins_part(int32_t style, int32_t part)
{
    // A flat button draws with the default part while it is the default and with the tool part
    // otherwise. Taking the tool margins in both cases keeps its content from shifting when the
    // default moves.
    if (style != STYLE_FLAT)
        return part;
    switch (part) {
    case PART_PUSH_BUTTON:
    case PART_DEFAULT_BUTTON:
        return PART_TOOL_BUTTON;
    case PART_SPLIT_BUTTON:
    case PART_SPLIT_DEFAULT_BUTTON:
        return PART_SPLIT_TOOL_BUTTON;
    default:
        return part;
    }
}

// Falls back to the pressed state when the style draws activated just like normal, since a running
// callback would otherwise not show at all.
int32_t callback_state(int32_t style_id, int32_t part)
{
    return _ui_style_states_differ(style_id, part, STATE_ACTIVATED, part, STATE_NORMAL) != 0 ? int32_t{STATE_ACTIVATED}
                                                                                             : int32_t{STATE_PRESSED};
}

// The focus is marked only if the button takes keyboard input, some component has the focus, the
// focused device is this button's, focus cues are not hidden, and the button is not in a popup.
bool focus_shown(db_handle button)
{
    const db_handle device = _ui_krn_get_device(button);
    return int_or(button, ATTR_KEYBOARD_INPUT, 0) != 0 && _ui_get_focus_component() != DB_HANDLE_ERROR &&
           device != DB_HANDLE_ERROR && _ui_get_focus_device() == device && _ui_hide_focus_cues(button) == 0 &&
           _ui_krn_in_popup(button) != 1;
}

// The highlight is judged before sensitivity: an insensitive item under the highlight is selected,
// not disabled, so the user still sees where the selection stands. A highlight counts only with
// the focus, inside a popup, or when the focus does not follow the pointer.
int32_t menu_state(db_handle button, const look& input, int32_t style_id, int32_t part)
{
    const bool focus = input.focus != 0;
    if (input.highlight != 0 &&
        (focus || _ui_krn_in_popup(button) == 1 || _ui_krn_focus_follows_pointer(button) != 1))
        return input.sensitive != 0 ? STATE_HOT : STATE_SELECTED;
    if (input.sensitive == 0)
        return STATE_DISABLED;
    if (focus)
        return STATE_HOT;
    if (input.in_callback != 0)
        return callback_state(style_id, part);
    return STATE_NORMAL;
}

// The tests run from strongest to weakest and the first match decides. Moving one changes what is
// seen: with the callback test after the hover test, a button clicked with the pointer would look
// merely hot while its callback runs.
int32_t pushbtn_button_state(db_handle button, const look& input, int32_t style_id, int32_t part)
{
    if (input.sensitive == 0)
        return STATE_DISABLED;
    // A link shows neither hover nor press through its state; only insensitivity changes it.
    if (int_or(button, ATTR_BUTTON_STYLE, 1) == STYLE_LINK)
        return STATE_NORMAL;
    // Both bits are needed, so a button pressed and then left with the pointer stops looking
    // pressed. A button with an Arm callback set never takes the pressed state here.
    const int32_t pressed = UI_VIEW_STATE_INSIDE | UI_VIEW_STATE_PRESSED;
    if ((input.view_state & pressed) == pressed && _ui_krn_action_is_set(button, UI_ACTION_ARM) != 1)
        return STATE_PRESSED;
    if (input.in_callback != 0)
        return callback_state(style_id, part);
    if (input.view_state != 0 && (input.focus != 0 || _ui_krn_focus_follows_pointer(button) != 1))
        return STATE_HOT;
    // A highlight reaches this point only after the press and hover tests have failed, as when a
    // tool bar selects the button without the pointer.
    if (input.highlight != 0) {
        if (part == PART_TOOL_BUTTON)
            return STATE_HOT;
        return hovers_when_lit(part) ? STATE_HOVER : STATE_PRESSED;
    }
    if (input.focus != 0)
        return _ui_focused_draw_state(button, part, STATE_NORMAL);
    return STATE_NORMAL;
}

} // namespace

// The one place where a button's attributes and a look become a drawable record; drawing,
// measuring and the transition test all come through here and so agree. The returned flags belong
// with the record. The look is taken by value because it may be altered below, and the caller sets
// the rectangle afterwards.
int32_t pushbtn_fill_content(db_handle button, pushbtn_look input, ui_label_content* record)
{
    *record = ui_label_content{};
    int32_t flags = fill_common_content(button, 36, record) | UI_LABEL_IMAGE_FLAG;
    record->accelerator = static_cast<uint32_t>(int_or(button, ATTR_ACCELERATOR_CODE, 0));
    record->alignment = int_or(button, ATTR_BUTTON_ALIGNMENT, 551);
    db_handle menu = DB_HANDLE_ERROR;
    const bool menu_item = pushbtn_view_in_menu(button, &menu);
    // A menu item takes its text positions from the menu, so that the items line up, and marks the
    // default by bold text because its part is the menu button's.
    if (menu_item) {
        flags |= UI_LABEL_MENU;
        if (pushbtn_is_default(button))
            flags |= UI_LABEL_BOLD;
        take_menu_positions(button, menu, record);
    }
    const int32_t style_id = int_or(button, ATTR_STYLE_ID, 0);
    const int32_t style = int_or(button, ATTR_BUTTON_STYLE, 1);
    record->format.style = static_cast<uint32_t>(style_id);
    int32_t part = pushbtn_style_part(button, menu_item);
    const bool has_content = (record->text != nullptr && record->text[0] != 0) || record->image != nullptr;
    // A link outside a menu gets neither background nor style margins. Without text and image its
    // part is -1, so code that uses the part must first test that it is not negative.
    if (style == STYLE_LINK && !menu_item) {
        record->format.style_part = has_content ? part : -1;
    } else {
        // A style need not define the maximised title parts. If it lacks one, the plain title is
        // used: 201 becomes 200, and 218 becomes 217.
        if (part == PART_MAX_TITLE && _ui_style_part_defined(style_id, part, STATE_NORMAL) == 0)
            part = PART_TITLE;
        if (part == PART_INACTIVE_MAX_TITLE && _ui_style_part_defined(style_id, part, STATE_NORMAL) == 0)
            part = PART_INACTIVE_TITLE;
        record->format.style_part = part;
        if (!is_title_bar(part))
            flags |= UI_LABEL_BACKGROUND;
        ui_style_margins margins{};
        // If the style has no margins to give, the record keeps those it already has.
        if (_ui_style_get_content_margins(style_id, margins_part(style, part), &margins) == 0) {
            // A tool button evens out its margins by taking the smaller of each pair: left 5 and
            // top 3 both become 3, and right and bottom are treated the same way.
            if (style == STYLE_TOOL) {
                margins.left = margins.top = std::min(margins.left, margins.top);
                margins.right = margins.bottom = std::min(margins.right, margins.bottom);
            }
            record->left_margin = margins.left;
            record->top_margin = margins.top;
            record->right_margin = margins.right;
            record->bottom_margin = margins.bottom;
        }
    }
    // While UserInput is non-zero the button does not react, so hover, press and focus are not
    // drawn either. The test is repeated here since the look may come from the stored states and
    // not from current_look.
    if (int_or(button, ATTR_USER_INPUT, 0) != 0) {
        input.view_state = 0;
        input.focus = 0;
    }
    const int32_t state = menu_item ? menu_state(button, input, style_id, part)
                                    : pushbtn_button_state(button, input, style_id, part);
    record->format.part_state = static_cast<uint32_t>(state);
    // Menu items and tool buttons show the focus by their state, so they get no focus mark of
    // their own.
    bool focus = input.focus != 0 && !menu_item && part != PART_TOOL_BUTTON && part != PART_SPLIT_TOOL_BUTTON;
    if (focus && !focus_shown(button))
        focus = false;
    if (focus)
        flags |= UI_LABEL_FOCUS;
    // BoldShadow borrows the look that marks the source of a running drag.
    if (flag(button, ATTR_BOLD_SHADOW) || _ui_dnd_get_source() == button)
        flags |= DRAG_SOURCE_LOOK;
    if (_ui_hide_mnemonic_cues(button) != 0)
        flags |= UI_LABEL_HIDE_MNEMONIC;
    return flags;
}

namespace {

// Gives the look drawn last. It is unknown if fewer than five values are stored or the first is
// -1, the mark that pushbtn_resize writes before it creates a view; the caller must then ignore
// the returned look.
look stored_look(db_handle button, bool* known)
{
    const void* elements = nullptr;
    const int32_t count = array_of(button, ATTR_STYLE_STATES, &elements);
    const auto* values = static_cast<const int32_t*>(elements);
    *known = count >= LOOK_VALUES && values[0] != -1;
    if (!*known)
        return {};
    return {values[0], values[1], values[2], values[3], values[4]};
}

// The order of the values is a contract with stored_look, which reads them back by position.
void store_look(db_handle button, const look& input)
{
    const int32_t values[LOOK_VALUES] = {input.highlight, input.sensitive, input.in_callback, input.focus,
                                         input.view_state};
    (void)_ui_attr_modify(button, ATTR_STYLE_STATES, values, LOOK_VALUES);
}

// Window titles are centred over the whole dialog when they fit.
int32_t centre_title(db_handle button, ui_label_content* record, int32_t flags)
{
    const int32_t part = record->format.style_part;
    const int32_t code = record->alignment;
    // Only centred titles qualify, recognised by an alignment code that starts with 551: 551
    // itself, 5510 to 5519 and 55100 to 55199. Menu items are left alone because their positions
    // are preset already.
    if (!is_title(part) || (flags & UI_LABEL_MENU) != 0 ||
        !(code == 551 || (code >= 5510 && code <= 5519) || (code >= 55100 && code <= 55199)))
        return flags;
    (void)_ui_label_measure_parts(record, flags);
    const int32_t content = record->rect.width - record->left_margin - record->right_margin;
    const int32_t text_width = record->text_size.width;
    // Text wider than its space cannot be centred and is placed the usual way. The measured flag
    // still goes back, as the parts were measured above.
    if (text_width > content)
        return flags | UI_LABEL_MEASURED;
    const db_handle device = _ui_krn_get_device(button);
    const int32_t window_width = int_or(device, ATTR_WIDTH, 0);
    int32_t x = int_or(button, ATTR_X, 0);
    // Adds up the positions of the parents below the device, which turns the button's x into one
    // within the window.
    for (db_handle up = _ui_krn_get_db_parent(button); up != DB_HANDLE_ERROR && up != device;
         up = _ui_krn_get_db_parent(up))
        x += int_or(up, ATTR_X, 0);
    // With a window of 400, text of 100, left margin 4, x 30 and content width 300, the offset is
    // 150 - 4 - 30 = 116, and the text starts at 30 + 4 + 116 = 150, the middle of the window. The
    // clamp keeps the text within the button; its upper bound cannot be negative, since wider text
    // has returned above.
    const int32_t offset =
        std::clamp((window_width - text_width) / 2 - record->left_margin - x, 0, content - text_width);
    // A preset column is taken from the left margin on: placing the label
    // adds the margin itself.
    record->text_position.x = offset;
    // The menu flag is added although this is no menu item: it makes the preset text position
    // count when the label is placed.
    return flags | UI_LABEL_MEASURED | UI_LABEL_MENU;
}

int pushbtn_draw_look(db_handle button, ui_gfx* gfx, ui_label_content* record, int32_t flags)
{
    flags = centre_title(button, record, flags);
    const int result = _ui_label_draw(gfx, record, flags);
    // Measuring or drawing may leave a separate display string in the record. It is freed here
    // unless it is the label's own text, which the record does not own. Clearing the pointer
    // prevents a second release.
    if (record->display_text != nullptr && record->display_text != record->text)
        freemem(record->display_text);
    record->display_text = nullptr;
    return result;
}

// Draws a look: the parent's background behind it unless the part covers
// it, the hover session of rich text around it, then the record.
void pushbtn_draw_into(db_handle button, ui_gfx* gfx, const ui_rect& rect, const look& input, bool background_shown)
{
    ui_label_content record{};
    const int32_t flags = pushbtn_fill_content(button, input, &record);
    record.rect = rect;
    const int32_t style = static_cast<int32_t>(record.format.style);
    // A negative part, as an empty link has, draws nothing that could cover the parent, so it is
    // never asked about and counts as not opaque.
    const bool opaque = (flags & UI_LABEL_BACKGROUND) != 0 && record.format.style_part >= 0 &&
                        _ui_style_part_is_opaque(style, record.format.style_part,
                                                 static_cast<int32_t>(record.format.part_state)) != 0;
    if (!background_shown && !opaque && pushbtn_superclass().parent_draw_background != nullptr) {
        const ui_point origin = {rect.x, rect.y};
        (void)pushbtn_superclass().parent_draw_background(button, button, &rect, nullptr, &origin, gfx);
    }
    // An exact comparison: with the pressed bit also set the value differs, and no hover session
    // is opened around the drawing.
    const bool hover = input.view_state == UI_VIEW_STATE_INSIDE;
    if (hover)
        _ui_html_hover_begin(rect.x, rect.y);
    (void)pushbtn_draw_look(button, gfx, &record, flags);
    if (hover)
        _ui_html_hover_update();
}

// Collects the present look; focus and view state come from the caller, because only the view
// knows them. They are cleared under UserInput so that the stored look matches what is really
// drawn and no transition starts for a change nobody sees.
look current_look(db_handle button, int32_t focus, int32_t view_state)
{
    look input = {int_or(button, ATTR_HIGHLIGHT, 0), int_or(button, ATTR_SENSITIVE, 1),
                  int_or(button, PUSHBTN_ATTR_IN_CALLBACK, 0), focus, view_state};
    if (int_or(button, ATTR_USER_INPUT, 0) != 0) {
        input.view_state = 0;
        input.focus = 0;
    }
    return input;
}

// The part and state a look draws.
void part_and_state(db_handle button, const look& input, int32_t* part, int32_t* state)
{
    // Fills a whole record only to read two values from it, which guarantees that transitions are
    // chosen for the same part and state that drawing will use.
    ui_label_content record{};
    (void)pushbtn_fill_content(button, input, &record);
    *part = record.format.style_part;
    *state = static_cast<int32_t>(record.format.part_state);
}

// Compares the look drawn last with the present one and lets the style say how long the change
// between their parts and states takes. With no known earlier look, or an equal one, the duration
// stays 0. The new look is stored through the callback handed to draw_look_change.
void pushbtn_draw(db_handle button, ui_view* view, ui_gfx* paint, int32_t focus, int32_t view_state)
{
    const look input = current_look(button, focus, view_state);
    const ui_rect bounds = {0, 0, view->width, view->height};
    bool known = false;
    const look earlier = stored_look(button, &known);
    int32_t duration = 0;
    if (known && !(earlier == input)) {
        int32_t old_part = 0;
        int32_t old_state = 0;
        int32_t new_part = 0;
        int32_t new_state = 0;
        part_and_state(button, earlier, &old_part, &old_state);
        part_and_state(button, input, &new_part, &new_state);
        duration = _ui_style_get_transition_duration(int_or(button, ATTR_STYLE_ID, 0), old_part, old_state,
                                                     new_part, new_state);
    }
    // The drawing callback can paint either end of the transition: the present look when now is
    // true, the earlier one otherwise. Both run through pushbtn_draw_into and use the button's
    // current label and image.
    comp::draw_look_change(
        button, paint, bounds, duration,
        [&](ui_gfx* gfx, bool now) { pushbtn_draw_into(button, gfx, bounds, now ? input : earlier, false); },
        [&] { store_look(button, input); });
    // In a fly-out tool bar the neighbouring drop-down half has to match, so it is handed the part
    // and state just drawn.
    if (in_flyout_tool_bar(button)) {
        int32_t part = 0;
        int32_t state = 0;
        part_and_state(button, input, &part, &state);
        hand_state_to_flyout(button, part, state);
    }
}

// ---- Actions -----------------------------------------------------------------------------------

int arm(db_handle button, const pushbtn_action_args& args)
{
    // The result tells the view what to do with its grab: 0 means that rich text or an Arm
    // callback took the press, 1 that the press goes on as usual. The first callback may destroy
    // the button, hence the handle test right after it.
    fire_when_set(button, UI_ACTION_L_BUTTON_ARM);
    if (db_is_key_handle(button) == 0 || input_blocked(button))
        return 1;
    const char16_t* text = wide_text_or_null(button, ATTR_LABEL);
    if (text != nullptr && _ui_html_component_is_html(button, &text) == 1 &&
        _ui_html_pointer_event(button, UI_ACTION_L_BUTTON_ARM, args.x, args.y) != 0)
        return 0;
    (void)_ui_attr_modify_int(button, ATTR_KEY_PRESSED, args.key);
    // Whether an Arm callback is set is read before it fires, because the callback itself may
    // change that, and the result must tell whether one ran.
    const bool armed = _ui_krn_action_is_set(button, UI_ACTION_ARM) == 1;
    if (armed)
        (void)_ui_krn_fire_action(button, UI_ACTION_ARM);
    note_arm(button, args.time);
    return armed ? 0 : 1;
}

// Activate always comes first, followed by exactly one of the double-click and the left-button
// actions. Blocked input fires nothing. The result is 1 in either case.
int select(db_handle button)
{
    if (input_blocked(button))
        return 1;
    fire_when_wanted(button, UI_ACTION_ACTIVATE);
    const bool doubled = double_clicked(button);
    fire_when_wanted(button, doubled ? UI_ACTION_L_BUTTON_DBL_CLK : UI_ACTION_L_BUTTON_ACTIVATE);
    return 1;
}

// A non-zero result asks the view to redraw. In a menu it stays 0, since there the menu is told of
// the selection and the highlight changes through it.
int crossing(db_handle button, int32_t action, const pushbtn_action_args& args)
{
    if (input_blocked(button) || _ui_dialog_accepts_input(button) != 1)
        return 0;
    db_handle menu = DB_HANDLE_ERROR;
    int result = 0;
    if (pushbtn_view_in_menu(button, &menu)) {
        const int32_t highlight = action == UI_ACTION_ENTER ? 1 : 0;
        // A pointer crossing that would not change the highlight sends nothing, so the menu does
        // not handle the same selection twice.
        if (int_or(button, ATTR_HIGHLIGHT, 0) != highlight) {
            ui_attr_slot slots[] = {highlight, 0, args.x, args.y, 0, 0};
            (void)_ui_krn_class_do_operation(menu, OP_MENU_SELECTION, slots);
        }
    } else {
        (void)_ui_html_pointer_event(button, action, args.x, args.y);
        const char16_t* text = wide_text_or_null(button, ATTR_LABEL);
        ui_label_content record{};
        (void)pushbtn_fill_content(button, current_look(button, 0, 0), &record);
        const int32_t style = static_cast<int32_t>(record.format.style);
        const int32_t part = record.format.style_part;
        // A redraw is worth its cost only if something can look different: rich text being
        // entered, or a part for which the style defines a hot or hover state. An empty link has
        // part -1 and is not looked up in the style.
        result = (action == UI_ACTION_ENTER && text != nullptr && _ui_html_component_is_html(button, &text) == 1) ||
                         (part >= 0 && (_ui_style_part_defined(style, part, STATE_HOT) != 0 ||
                                        _ui_style_part_defined(style, part, STATE_HOVER) != 0))
                     ? 1
                     : 0;
    }
    fire_when_set(button, action);
    return result;
}

// The kernel learns of the change first, so a redraw that follows sees the new focus. Gaining the
// focus without accepting keyboard input needs no redraw and gives 0.
int focus_action(db_handle button, int32_t action)
{
    if (action == UI_ACTION_FOCUS_IN)
        (void)_ui_focus_in(button);
    else
        (void)_ui_focus_out(button);
    if (action == UI_ACTION_FOCUS_IN && _ui_krn_accepts_keyboard_input(button) != 1)
        return 0;
    return 1;
}

} // namespace

// ---- The button's actions ------------------------------------------------------------------------

int pushbtn_action(db_handle button, int32_t action, const pushbtn_action_args& args)
{
    // The result means different things by action. For Arm, 0 says the press was taken; for Key, 0
    // sends the key on; for Enter, Exit and the focus actions, non-zero asks for a redraw. An
    // insensitive button fires nothing and answers 1 to each of them.
    if (int_or(button, ATTR_SENSITIVE, 1) == 0)
        return 1;
    switch (action) {
    case UI_ACTION_ARM:
        return arm(button, args);
    case UI_ACTION_DISARM:
        if (input_blocked(button))
            return 1;
        fire_when_set(button, UI_ACTION_DISARM);
        return 1;
    case UI_ACTION_ACTIVATE:
        // A button is activated as its dialog's default button; the button
        // goes on as for Select.
        _ui_usage_info_log(UI_USAGE_DEFAULT, static_cast<intptr_t>(button));
        return select(button);
    case UI_ACTION_SELECT:
        return select(button);
    case UI_ACTION_MOVE:
        if (!input_blocked(button) && _ui_dialog_accepts_input(button) == 1)
            (void)_ui_html_pointer_event(button, UI_ACTION_MOVE, args.x, args.y);
        return 1;
    case UI_ACTION_R_BUTTON_ARM:
        if (!input_blocked(button) && _ui_html_pointer_event(button, UI_ACTION_R_BUTTON_ARM, args.x, args.y) != 0)
            return 1;
        // Blocked input is tested again because the condition above only guards the rich-text
        // step: a blocked button falls through to this point and must not fire.
        if (input_blocked(button))
            return 1;
        (void)_ui_attr_modify_int(button, ATTR_KEY_PRESSED, args.key);
        fire_when_set(button, UI_ACTION_R_BUTTON_ARM);
        return 1;
    case UI_ACTION_FOCUS_IN:
    case UI_ACTION_FOCUS_OUT:
        return focus_action(button, action);
    case UI_ACTION_KEY:
        return key_action(button, args.key);
    case UI_ACTION_ENTER:
    case UI_ACTION_EXIT:
        return crossing(button, action, args);
    default:
        if (!input_blocked(button))
            fire_when_set(button, action);
        return 1;
    }
}

// Plays a complete click for the mnemonic, accelerator, menu and tool bar, with empty time, key
// and position. The last step is Select instead of Activate, so these paths are not logged as use
// of the default button. Results are ignored: an Arm callback that takes the press does not
// prevent the activation.
void pushbtn_activate(db_handle button)
{
    const pushbtn_action_args none{};
    (void)pushbtn_action(button, UI_ACTION_ARM, none);
    (void)pushbtn_action(button, UI_ACTION_DISARM, none);
    (void)pushbtn_action(button, UI_ACTION_SELECT, none);
}

namespace {

// ---- View handlers -------------------------------------------------------------------------------

pushbtn_action_args pointer_args(ui_view* view, const void* argument)
{
    // Works on copies of the coordinates, since the handlers also pass the same event to the
    // view's default input, which must find it unchanged. The argument has to be an input event;
    // the draw handler receives a graphics object instead and must not use this.
    const auto* event = static_cast<const ui_view_event*>(argument);
    pushbtn_action_args args{event->time, event->key, event->x, event->y};
    _ui_view_translate_coords(view, nullptr, &args.x, &args.y);
    return args;
}

// The view whose Arm callback took the last press, until its release.
ui_view*& pressed_without_grab()
{
    // One pointer serves all the buttons, as a new press replaces the note of the last. It is only
    // ever compared with a view and never followed, so it may outlive the view it names.
    static ui_view* s_view = nullptr;
    return s_view;
}

// A press of the key arms the button: the label-like kinds' trigger keys,
// and Enter on a link, which Enter follows as links elsewhere do (other
// buttons leave Enter to their dialog's default button).
bool presses(db_handle button, int32_t key)
{
    return trigger_key(button, key) ||
           (((key >> 16) & 0xFF) == KEY_ENTER && int_or(button, ATTR_BUTTON_STYLE, 1) == STYLE_LINK);
}

// While a transition runs, it paints the frame itself and the button adds nothing. Otherwise the
// focus is taken from the view system at this moment rather than from an attribute.
int pushbtn_view_draw(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    auto* paint = static_cast<ui_gfx*>(argument);
    if (_ui_gfx_transition_draw(paint) == 1) {
        (void)_ui_krn_redraw_overlapping(button, nullptr);
        return 0;
    }
    pushbtn_draw(button, view, paint, _ui_view_get_focus() == view ? FOCUS_FLAG : 0, view->state);
    return 0;
}

// The default input comes first because it updates the view's state; a redraw before it would
// still show the pointer outside.
int pushbtn_view_enter(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    (void)_ui_view_default_input(view, argument);
    if (pushbtn_action(button, UI_ACTION_ENTER, pointer_args(view, argument)) != 0)
        redraw_now(button, view);
    (void)_ui_help_notify(button, HELP_ENTER);
    return 0;
}

int pushbtn_view_motion(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    const int32_t before = view->state;
    (void)_ui_view_default_input(view, argument);
    // During a press the button redraws only when the state changes, that is when the pointer
    // crosses its edge, and rich text receives no Move action until the release.
    if ((view->state & UI_VIEW_STATE_PRESSED) != 0) {
        if (view->state != before)
            redraw_now(button, view);
        return 0;
    }
    (void)pushbtn_action(button, UI_ACTION_MOVE, pointer_args(view, argument));
    (void)_ui_help_notify(button, HELP_MOTION);
    return 0;
}

int pushbtn_view_leave(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    (void)_ui_view_default_input(view, argument);
    (void)_ui_help_notify(button, HELP_LEAVE);
    if (pushbtn_action(button, UI_ACTION_EXIT, pointer_args(view, argument)) != 0)
        redraw_now(button, view);
    return 0;
}

int pushbtn_view_left_press(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    // A drag may start once the pointer leaves the button.
    const pushbtn_action_args at = pointer_args(view, argument);
    (void)uiplat::_ui_dnd_arm(button, at.x, at.y, nullptr);
    // A button that is insensitive or takes no keyboard input leaves the focus where it was when
    // clicked.
    if (int_or(button, ATTR_SENSITIVE, 1) != 0 && _ui_krn_accepts_keyboard_input(button) == 1)
        _ui_view_set_focus(view);
    // With the grab the view also receives a release that happens outside it; without it the
    // button could stay pressed.
    _ui_view_grab(view, 1);
    (void)_ui_view_default_input(view, argument);
    _ui_view_invalidate(view, nullptr);
    // Drops the note of an earlier press whose release never arrived, so that it cannot complete a
    // click now.
    pressed_without_grab() = nullptr;
    // A zero result means the press was taken, perhaps by a callback that opened a menu or
    // destroyed the button, so the view is tested before it is touched. The grab and the pressed
    // look are then given up, and the view is noted so that the release still counts as a click.
    if (pushbtn_action(button, UI_ACTION_ARM, pointer_args(view, argument)) == 0 && _ui_view_is_live(view) != 0) {
        _ui_view_grab(view, 0);
        view->state &= ~UI_VIEW_STATE_PRESSED;
        _ui_view_invalidate(view, nullptr);
        pressed_without_grab() = view;
    }
    (void)_ui_help_notify(button, HELP_PRESS);
    (void)_ui_krn_redraw_overlapping(button, nullptr);
    return 0;
}

int pushbtn_view_left_release(ui_view* view, void* argument)
{
    // A button whose Arm callback took the press gave its grab back but
    // still completes the click.
    const bool armed = pressed_without_grab() == view;
    pressed_without_grab() = nullptr;
    // Without the grab or the note from the press handler, this release belongs to a press that
    // began elsewhere.
    if (_ui_view_get_grab() != view && !armed)
        return 0;
    const db_handle button = owner_of(view);
    // A click that never left the button starts no drag later.
    (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
    const pushbtn_action_args args = pointer_args(view, argument);
    // The grab ends before the actions fire, so their callbacks do not run with the pointer still
    // held by this view.
    _ui_view_grab(view, 0);
    (void)pushbtn_action(button, UI_ACTION_DISARM, args);
    // Disarm fires for each release, Activate only if the pointer is still over the button: moving
    // off before letting go cancels the click.
    if ((view->state & UI_VIEW_STATE_INSIDE) != 0)
        (void)pushbtn_action(button, UI_ACTION_ACTIVATE, args);
    // The callbacks may have destroyed the button or its view; in that case nothing below may
    // touch either.
    if (db_is_key_handle(button) == 0 || _ui_view_is_live(view) == 0)
        return 0;
    (void)_ui_view_default_input(view, argument);
    _ui_view_invalidate(view, nullptr);
    (void)_ui_help_notify(button, HELP_PRESS);
    (void)_ui_krn_redraw_overlapping(button, nullptr);
    return 0;
}

int pushbtn_view_right_press(ui_view* view, void* argument)
{
    // A right press during a left press is ignored, so the two do not mix.
    if (_ui_view_get_grab() == view)
        return 0;
    const db_handle button = owner_of(view);
    (void)pushbtn_action(button, UI_ACTION_R_BUTTON_ARM, pointer_args(view, argument));
    (void)_ui_help_notify(button, HELP_PRESS);
    return 0;
}

// Serves both focus events and picks the action by the event's type. The handle is tested after
// the action because focus callbacks may destroy the button.
int pushbtn_view_focus(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    const int32_t type = static_cast<const ui_view_event*>(argument)->type;
    const int32_t action = type == UI_EVENT_FOCUS_IN ? UI_ACTION_FOCUS_IN : UI_ACTION_FOCUS_OUT;
    if (pushbtn_action(button, action, {}) != 0 && db_is_key_handle(button) != 0)
        redraw_now(button, view);
    return 0;
}

int pushbtn_view_key_down(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    const auto* event = static_cast<const ui_view_event*>(argument);
    // A trigger key first goes to an accelerator that claims it. Otherwise it only starts a press:
    // the grab and the pressed bit are set here, and the activation waits for the key to come up.
    // No Arm or Disarm action fires for the keyboard.
    if (presses(button, event->key)) {
        if (accelerator_takes(button, event->key)) {
            _ui_component_key_input(button, event->key);
            return 0;
        }
        // Only the first event, with count 0, starts the press; later ones for the same held key
        // are swallowed without taking the grab again.
        if (event->count != 0 || int_or(button, ATTR_SENSITIVE, 1) == 0)
            return 0;
        _ui_view_grab(view, 1);
        view->state |= UI_VIEW_STATE_PRESSED;
        _ui_view_invalidate(view, nullptr);
        (void)_ui_help_notify(button, HELP_PRESS);
        (void)_ui_krn_redraw_overlapping(button, nullptr);
        return 0;
    }
    pushbtn_action_args args{};
    args.key = event->key;
    // A result of 0 means that the button did not use the key, which then goes on as ordinary
    // component input.
    if (pushbtn_action(button, UI_ACTION_KEY, args) == 0)
        _ui_component_key_input(button, event->key);
    return 0;
}

// The grab proves that the press began in this view, so a key held down elsewhere and released
// here does nothing. The button is redrawn as released before Activate fires, and the view is not
// touched afterwards, as the callback may destroy it.
int pushbtn_view_key_up(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    const auto* event = static_cast<const ui_view_event*>(argument);
    if (_ui_view_get_grab() != view || !presses(button, event->key) || accelerator_takes(button, event->key))
        return 0;
    _ui_view_grab(view, 0);
    view->state &= ~UI_VIEW_STATE_PRESSED;
    redraw_now(button, view);
    pushbtn_action_args args{};
    args.time = event->time;
    (void)pushbtn_action(button, UI_ACTION_ACTIVATE, args);
    return 0;
}

// Built at the first call and then shared by the views of all the buttons; each handler finds its
// own button through owner_of.
const ui_view_handler_table& pushbtn_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, pushbtn_view_draw},
        {UI_EVENT_ENTER, pushbtn_view_enter},
        {UI_EVENT_MOTION, pushbtn_view_motion},
        {UI_EVENT_LEAVE, pushbtn_view_leave},
        {UI_EVENT_LEFT_PRESS, pushbtn_view_left_press},
        {UI_EVENT_LEFT_DRAG, pushbtn_view_left_motion},
        {UI_EVENT_LEFT_RELEASE, pushbtn_view_left_release},
        {UI_EVENT_MIDDLE_PRESS, pushbtn_view_middle_press},
        {UI_EVENT_RIGHT_PRESS, pushbtn_view_right_press},
        {UI_EVENT_FOCUS_IN, pushbtn_view_focus},
        {UI_EVENT_FOCUS_OUT, pushbtn_view_focus},
        {UI_EVENT_KEY_DOWN, pushbtn_view_key_down},
        {UI_EVENT_KEY_UP, pushbtn_view_key_up},
    });
    return table;
}

// ---- The platform level --------------------------------------------------------------------------

bool pushbtn_redraws(int32_t attribute)
{
    // Some entries also stand in for other changes: Label carries the redraws around callbacks,
    // Style a new SystemFunction, and ImageFg each frame of an animated bitmap. Removing one of
    // them would silently stop those repaints as well.
    switch (attribute) {
    case ATTR_BITMAP:
    case ATTR_LABEL:
    case ATTR_IMAGE_FG:
    case ATTR_IMAGE_BG:
    case ATTR_STYLE_AWARE:
    case ATTR_ALIGNMENT:
    case ATTR_TOKEN_START:
    case ATTR_TOKEN_END:
    case ATTR_FOREGROUND:
    case ATTR_BUTTON_ALIGNMENT:
    case ATTR_SYMBOL_IMAGES:
    case ATTR_STYLE:
    case ATTR_FONT:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
    case ATTR_SHOW_GRID:
    case ATTR_BOLD_SHADOW:
        return true;
    default:
        return false;
    }
}

int pushbtn_native_modify_notify(db_handle button, int32_t attribute)
{
    return notify_button_view(button, attribute, pushbtn_redraws);
}

// A new view knows nothing of the attributes set before it existed, so MouseInput and Cursor are
// applied by notifying it as if they had just changed.
int pushbtn_native_create(db_handle parent, db_handle button, const char*)
{
    if (create_view(parent, button, &pushbtn_handlers()) != 0)
        return -1;
    if (flag(button, ATTR_OVERLAY_PLANE))
        apply_opaque(button, btn_view_of(button));
    (void)pushbtn_native_modify_notify(button, ATTR_MOUSE_INPUT);
    (void)pushbtn_native_modify_notify(button, ATTR_CURSOR);
    return 0;
}

// Asks for a repaint by reporting a Label change, which pushbtn_redraws answers with yes.
int pushbtn_native_redraw(db_handle button)
{
    return pushbtn_native_modify_notify(button, ATTR_LABEL);
}

// The button's platform row: create, modify notification, destroy, the
// redraws before and after callbacks, resize.
struct pushbtn_row {
    KrnCreatePlatformFn* create;
    KrnAttrFn* modify_notify;
    KrnInstFn* destroy;
    KrnInstFn* redraw_before;
    KrnInstFn* redraw_after;
    KrnRectFn* resize;
};

// Indexed by _ui_get_sysdep_row. The first row has no functions, so slots must be tested for null
// before a direct call; the next three refuse each request; the last is the native view. The
// geometry function is the check button's.
constexpr pushbtn_row s_pushbtn_rows[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {btn_refuse_create, btn_refuse_attr, refuse_component, refuse_component, refuse_component, btn_refuse_rect},
    {btn_refuse_create, btn_refuse_attr, refuse_component, refuse_component, refuse_component, btn_refuse_rect},
    {btn_refuse_create, btn_refuse_attr, refuse_component, refuse_component, refuse_component, btn_refuse_rect},
    {pushbtn_native_create, pushbtn_native_modify_notify, destroy_view, pushbtn_native_redraw, pushbtn_native_redraw, _ui_checkbtn_set_geometry},
};

const pushbtn_row& pushbtn_platform()
{
    return comp::row_for(s_pushbtn_rows, _ui_get_sysdep_row());
}

// Called for each frame of an animated bitmap, with the button's handle as the value. Reporting
// ImageFg only triggers a repaint; the colour itself does not change.
int pushbtn_image_frame(intptr_t value, intptr_t, const ui_image_anim_callback*)
{
    (void)pushbtn_platform_notify(static_cast<db_handle>(value), ATTR_IMAGE_FG);
    return 1;
}

ui_size pushbtn_measure(db_handle button)
{
    return measure_label(button, pushbtn_measuring_content);
}

} // namespace

int pushbtn_view_left_motion(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    // Only the view that holds the grab can start a drag. Any answer but -1 means that the drag
    // took over: the press is dropped from the look, provided that button and view still exist,
    // and the motion is used up.
    if (_ui_view_get_grab() == view) {
        const pushbtn_action_args at = pointer_args(view, argument);
        if (uiplat::_ui_dnd_check_start(button, at.x, at.y) != -1) {
            if (db_is_key_handle(button) != 0 && _ui_view_is_live(view) != 0) {
                view->state &= ~UI_VIEW_STATE_PRESSED;
                redraw_now(button, view);
            }
            return 0;
        }
    }
    // The state is remembered around the default input, so a pressed button is redrawn only when
    // the pointer crosses its edge. Without a press the motion merely feeds the help.
    const int32_t before = view->state;
    (void)_ui_view_default_input(view, argument);
    if ((view->state & UI_VIEW_STATE_PRESSED) == 0)
        (void)_ui_help_notify(button, HELP_MOTION);
    else if (view->state != before)
        redraw_now(button, view);
    return 0;
}

int pushbtn_view_middle_press(ui_view* view, void*)
{
    if (_ui_view_get_grab() != view)
        (void)_ui_help_notify(owner_of(view), HELP_PRESS);
    return 0;
}

// Measures a sensitive button without highlight, callback, focus or pointer. A fixed look keeps
// the size from varying with the button's momentary state.
int32_t pushbtn_measuring_content(db_handle button, ui_label_content* record)
{
    return pushbtn_fill_content(button, {0, 1, 0, 0, 0}, record);
}

int pushbtn_platform_notify(db_handle button, int32_t attribute)
{
    return comp::call_row_slot(pushbtn_platform().modify_notify, button, attribute);
}

int pushbtn_platform_destroy(db_handle button)
{
    return comp::drop_platform_level(button, pushbtn_platform().destroy);
}

// A platform row without this slot counts as success, so the callback steps report no drawing
// error there.
int pushbtn_platform_redraw(db_handle button, bool after_callback)
{
    KrnInstFn* slot = after_callback ? pushbtn_platform().redraw_after : pushbtn_platform().redraw_before;
    return slot != nullptr ? slot(button) : 0;
}

void pushbtn_follow_bitmap(db_handle button, bool on)
{
    follow_bitmap(button, pushbtn_image_frame, on);
}

// The minimum is 0 in a direction in which the button may be resized: content of 80 by 24 with
// ResizeHorz set gives a minimum of 0 by 24. Either result pointer may be null.
int pushbtn_get_size(db_handle button, ui_size* natural, ui_size* minimum)
{
    const ui_size size = pushbtn_measure(button);
    if (natural != nullptr)
        *natural = size;
    if (minimum != nullptr)
        *minimum = {flag(button, ATTR_RESIZE_HORZ) ? 0 : size.width, flag(button, ATTR_RESIZE_VERT) ? 0 : size.height};
    return 0;
}

// The force argument only bypasses the Resizeable test; ResizeHorz and ResizeVert are still passed
// on.
void pushbtn_resize_to_content(db_handle button, bool force)
{
    if (!force && !flag(button, ATTR_RESIZEABLE))
        return;
    apply_content_size(button, pushbtn_measure(button), flag(button, ATTR_RESIZE_HORZ), flag(button, ATTR_RESIZE_VERT));
}

// The first call also creates the view, and so realizes the button. The stored look is reset to -1
// beforehand, so the first drawing does not start a transition from a look that an earlier view
// left behind.
int pushbtn_resize(db_handle button, const ui_rect* rectangle)
{
    if (_ui_krn_is_realized(button) != 1 && pushbtn_platform().create != nullptr) {
        const int32_t unset[LOOK_VALUES] = {-1, -1, -1, -1, -1};
        (void)_ui_attr_modify(button, ATTR_STYLE_STATES, unset, LOOK_VALUES);
        (void)pushbtn_platform().create(_ui_krn_get_parent(button), button, nullptr);
    }
    // Reached unrealized if the platform row has no create function or creation failed; there is
    // then nothing to place, and the result is 0.
    if (_ui_krn_is_realized(button) != 1)
        return 0;
    const int result = pushbtn_platform().resize(button, rectangle);
    // Animation starts only here, once a view exists to show the frames, and only for a button
    // that is shown and sensitive.
    if (shown_and_sensitive(button))
        pushbtn_follow_bitmap(button, true);
    return result;
}

// Draws the button into a given area outside its own draw event. The look drawn last is preferred,
// so the result agrees with what the screen shows; without one the present look is used, with no
// focus and no pointer. No transition starts and nothing is stored.
int pushbtn_draw_foreground(db_handle button, ui_gfx* gfx, const ui_rect* area)
{
    const int32_t background = int_or(button, ATTR_BACKGROUND, COLOR_NONE);
    // The area is filled only if a background colour was set; with COLOR_NONE whatever lies behind
    // stays visible.
    if (background != COLOR_NONE) {
        ui_gfx_brush brush = _ui_gfx_brush_create(gfx, background, 0);
        (void)_ui_gfx_fill_rect(gfx, brush, area->x, area->y, area->width, area->height);
        (void)_ui_gfx_brush_delete(&brush);
    }
    bool known = false;
    const look stored = stored_look(button, &known);
    const look input = known ? stored : current_look(button, 0, 0);
    ui_label_content record{};
    const int32_t flags = pushbtn_fill_content(button, input, &record);
    record.rect = *area;
    return pushbtn_draw_look(button, gfx, &record, flags);
}
