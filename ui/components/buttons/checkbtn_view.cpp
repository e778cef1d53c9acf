// This module implements how a CheckButton looks and takes input: the
// style part from its role (menu item, toggle, tool and split buttons, the
// check, radio and mixed indicators) and the state from its value and
// input, the transitions between looks, the actions its view's pointer,
// key and focus events become, its platform level of one view, and its
// size. Also the view placement every label-like kind's row uses.
#include <algorithm>
#include <cstring>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/buttons/internal/pushbtn_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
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
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

// Reduces a button's attributes, focus and view state to a look of seven values, then resolves
// that look to the style part and state that drawing and measuring share. View handlers turn
// events into _ui_checkbtn_action calls, and several of them redraw only when the result is 1.
// Each ordinary draw compares the current look with the one kept in ATTR_STYLE_STATES to choose a
// transition, so checkbtn_resize marks that attribute as unknown before it creates the view.
// Actions run callbacks that may destroy the button, which is why handlers test the handle again
// before later steps.
int _ui_checkbtn_set_geometry(db_handle component, const ui_rect* rectangle)
{
    ui_view* view = btn::btn_view_of(component);
    if (view == nullptr || rectangle == nullptr)
        return -1;
    // A running transition was set up for the old rectangle, so it ends before the view takes the
    // new one.
    _ui_gfx_transition_cancel(view, 0);
    _ui_view_set_geometry(view, rectangle, 1, 1);
    // An invisible button still takes its geometry but is neither unhidden nor redrawn.
    if (btn::flag(component, btn::ATTR_VISIBLE)) {
        if (view->hidden != 0)
            _ui_view_set_hidden(view, 0);
        (void)_ui_krn_redraw_overlapping(component, nullptr);
    }
    return 0;
}

namespace checkbtn {

using namespace btn;

namespace {

// Style parts and states as plain integers: the looks pick among them and
// the shared ids.
constexpr int32_t PART_TOGGLE_BUTTON = 2;
constexpr int32_t PART_CHECK_UNSET = 4;
constexpr int32_t PART_CHECK_SET = 5;
constexpr int32_t PART_CHECK_MIXED = 6;
constexpr int32_t PART_RADIO_UNSET = 7;
constexpr int32_t PART_RADIO_SET = 8;
constexpr int32_t TOOL_PART = PART_TOOL_BUTTON;
constexpr int32_t NORMAL = STATE_NORMAL;
constexpr int32_t HOT = STATE_HOT;
constexpr int32_t PRESSED = STATE_PRESSED;
constexpr int32_t FOCUSED = btn::STATE_FOCUSED;
constexpr int32_t DISABLED = STATE_DISABLED;
// The CHECKED values serve toggle, tool and split buttons, which keep one part whether set or not
// and show their value through the state.
constexpr int32_t CHECKED = 5;
constexpr int32_t SELECTED = STATE_SELECTED;
constexpr int32_t HOVER = STATE_HOVER;
constexpr int32_t CHECKED_DISABLED = 8;
constexpr int32_t ACTIVATED = btn::STATE_ACTIVATED;
constexpr int32_t CHECKED_ACTIVATED = 10;

// The focus value view_draw puts in a look; the state functions only ask whether it is nonzero.
constexpr int32_t FOCUS_FLAG = 2;
constexpr int32_t DRAG_SOURCE_LOOK = 0x40;

// The indicator images by image index: outside menus, and inside menus
// that have a popup ancestor.
constexpr const char* s_default_images[3] = {"UI CheckButton unsel image", "UI CheckButton sel image",
                                             "UI CheckButton mv image"};
constexpr const char* s_menu_images[3] = {"UI Menu CheckButton unsel image", "UI Menu CheckButton sel image",
                                          "UI Menu CheckButton mv image"};
// Shares its index with the two image arrays: 0 unset, 1 set, 2 mixed.
constexpr int32_t s_indicator_attrs[3] = {ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE, ATTR_DONT_CARE_IMAGE};

// Mixed wins over set, so set 1 with mixed 1 gives 2. Without mixed the set value passes through
// unchecked, and indicator_image does the range check before it indexes its arrays.
int32_t value_index(int32_t set, int32_t mixed)
{
    return mixed != 0 ? 2 : set;
}

// The indicator image of the index: the button's attribute, else the
// default name.
const char* indicator_image(db_handle button, int32_t index, db_handle menu)
{
    // An index outside 0 to 2 falls back to the unset image, so a set value of 3 cannot read past
    // the arrays.
    index = index < 0 || index > 2 ? 0 : index;
    const char* name = text_or_null(button, s_indicator_attrs[index]);
    if (name != nullptr && name[0] != 0)
        return name;
    // The caller passes DB_HANDLE_ERROR for a button outside a menu. An item whose menu is not
    // inside a popup also gets the ordinary images.
    const bool popup_menu = menu != DB_HANDLE_ERROR && _ui_krn_in_popup(menu) == 1;
    return popup_menu ? s_menu_images[index] : s_default_images[index];
}

// The radio look follows from the indicator's image name: these two exact names select the radio
// parts, and a button with a different image gets a check part.
bool is_radio_image(const char* name)
{
    return std::strcmp(name, "UI RadioGroup unsel image") == 0 || std::strcmp(name, "UI RadioGroup sel image") == 0;
}

// Decides whether the focus flag may be drawn. The device is compared with DB_HANDLE_ERROR as
// well, because two failed lookups would otherwise count as the same device.
bool focus_shown(db_handle button)
{
    const db_handle device = _ui_krn_get_device(button);
    return int_or(button, ATTR_KEYBOARD_INPUT, 0) != 0 && _ui_get_focus_component() != DB_HANDLE_ERROR &&
           device != DB_HANDLE_ERROR && _ui_get_focus_device() == device && _ui_hide_focus_cues(button) == 0 &&
           _ui_krn_in_popup(button) != 1;
}

// Both bits must be set, so sliding a held pointer off the button drops the pressed look. A button
// with Arm callbacks does not get it here, as its click is already complete at the press.
bool pressed_without_arm(db_handle button, int32_t view_state)
{
    const int32_t pressed = UI_VIEW_STATE_INSIDE | UI_VIEW_STATE_PRESSED;
    return (view_state & pressed) == pressed && _ui_krn_action_is_set(button, UI_ACTION_ARM) != 1;
}

bool follows_pointer(db_handle button)
{
    return _ui_krn_focus_follows_pointer(button) == 1;
}

// Highlight is tested before sensitivity, so an insensitive item can still show that it is
// highlighted. SELECTED stands for that case here and says nothing about the item's value.
int32_t menu_state(db_handle button, const look& input)
{
    // Outside a popup, when focus follows the pointer, a highlight without focus is ignored and
    // the later tests decide.
    if (input.highlight != 0 && (input.focus != 0 || _ui_krn_in_popup(button) == 1 || !follows_pointer(button)))
        return input.sensitive != 0 ? HOT : SELECTED;
    if (input.sensitive == 0)
        return DISABLED;
    if (input.focus != 0)
        return HOT;
    return input.in_callback == 0 ? NORMAL : ACTIVATED;
}

// The first matching test wins: insensitive, pressed, pointer, highlight, callback, then focus. A
// nonzero index, set or mixed, picks the checked variant where one exists; the pressed state has a
// single form. For example, index 1 on a sensitive button gives CHECKED when nothing else applies,
// and SELECTED once it has focus.
int32_t bitmap_state(db_handle button, const look& input, int32_t index, int32_t part)
{
    if (input.sensitive == 0)
        return index != 0 ? CHECKED_DISABLED : DISABLED;
    if (pressed_without_arm(button, input.view_state))
        return PRESSED;
    // When focus follows the pointer, a pointer over the button counts only together with focus.
    if (input.view_state != 0 && (input.focus != 0 || !follows_pointer(button)))
        return index != 0 ? SELECTED : HOT;
    if (input.highlight != 0) {
        if (part == TOOL_PART)
            return index != 0 ? SELECTED : HOT;
        if (part == PART_SPLIT_BUTTON || part == PART_SPLIT_TOOL_BUTTON)
            return index != 0 ? SELECTED : HOVER;
        // Toggle buttons reach this line, so their highlight looks pressed, while tool and split
        // parts show a hover or hot look.
        return PRESSED;
    }
    if (input.in_callback != 0)
        return index != 0 ? CHECKED_ACTIVATED : ACTIVATED;
    if (input.focus != 0)
        return index != 0 ? SELECTED : _ui_focused_draw_state(button, part, NORMAL);
    return index != 0 ? CHECKED : NORMAL;
}

// Takes no index because the part already carries the value: a set check box under the pointer is
// PART_CHECK_SET in state HOT. The order of tests otherwise follows bitmap_state, with highlight
// and pointer merged.
int32_t check_state(db_handle button, const look& input, int32_t part)
{
    if (input.sensitive == 0)
        return DISABLED;
    if (pressed_without_arm(button, input.view_state))
        return PRESSED;
    if (input.highlight != 0 || (input.view_state != 0 && (input.focus != 0 || !follows_pointer(button))))
        return HOT;
    if (input.in_callback != 0)
        return ACTIVATED;
    if (input.focus != 0)
        return _ui_focused_draw_state(button, part, NORMAL);
    return NORMAL;
}

} // namespace

// A negative image_index means the value is read from the attributes. _ui_checkbtn_fill_label
// passes the index of the look it resolves, so an earlier look yields its own part even after the
// button has been toggled.
int32_t _ui_checkbtn_style_part(db_handle button, int32_t image_index)
{
    // Stays DB_HANDLE_ERROR outside a menu, which indicator_image reads as no menu.
    db_handle menu = DB_HANDLE_ERROR;
    if (in_menu(button, &menu))
        return PART_MENU_BUTTON;
    const int32_t style = int_or(button, ATTR_BUTTON_STYLE, STYLE_CHECK);
    if (style != STYLE_CHECK) {
        if (in_flyout_tool_bar(button))
            return style == STYLE_FLAT ? PART_SPLIT_TOOL_BUTTON : PART_SPLIT_BUTTON;
        return style == STYLE_FLAT ? TOOL_PART : PART_TOGGLE_BUTTON;
    }
    const int32_t index =
        image_index >= 0 ? image_index : value_index(int_or(button, ATTR_SET, 0), int_or(button, ATTR_MIXED_VALUE, 0));
    // There is no mixed radio part, so with a radio image an index of 2 resolves to
    // PART_RADIO_UNSET.
    if (is_radio_image(indicator_image(button, index, menu)))
        return index == 1 ? PART_RADIO_SET : PART_RADIO_UNSET;
    return index == 2 ? PART_CHECK_MIXED : index == 1 ? PART_CHECK_SET : PART_CHECK_UNSET;
}

// Tells callers whether a redraw for this state could show anything. Menu items answer yes for any
// state without asking the style, and insensitive buttons outside menus answer no.
bool _ui_checkbtn_style_has_state(db_handle button, int32_t state)
{
    if (in_menu(button))
        return true;
    const int32_t part = _ui_checkbtn_style_part(button, -1);
    if (!flag(button, ATTR_SENSITIVE) || part < 0)
        return false;
    return _ui_style_part_defined(int_or(button, ATTR_STYLE_ID, 0), part, state) != 0;
}

look current_look(db_handle button, int32_t focus, int32_t view_state)
{
    // The values are positional: set, mixed, highlight, sensitive, in_callback, focus, view_state.
    // stored_look and store_look rely on the same order.
    look input = {int_or(button, ATTR_SET, 0),       int_or(button, ATTR_MIXED_VALUE, 0),
                  int_or(button, ATTR_HIGHLIGHT, 0), int_or(button, ATTR_SENSITIVE, 1),
                  int_or(button, ATTR_IN_CALLBACK, 0), focus, view_state};
    // Blocked input hides pointer and focus effects, but value, highlight, sensitivity and
    // callback state stay as they are.
    if (input_blocked(button)) {
        input.view_state = 0;
        input.focus = 0;
    }
    return input;
}

// Resolves a look into a label record and returns the label flags. Value, highlight, sensitivity
// and focus come from the look, while image names, alignment and style id are read from the button
// now, so an earlier look is drawn with the button's present attributes.
int32_t _ui_checkbtn_fill_label(db_handle button, const look& input, ui_label_content* record)
{
    *record = ui_label_content{};
    int32_t flags = fill_common_content(button, COLOR_WINDOW_TEXT, record);
    record->accelerator = static_cast<uint32_t>(int_or(button, ATTR_ACCELERATOR_CODE, 0));
    record->alignment = int_or(button, ATTR_BUTTON_ALIGNMENT, 4);
    db_handle menu = DB_HANDLE_ERROR;
    const bool menu_item = in_menu(button, &menu);
    int32_t style = int_or(button, ATTR_BUTTON_STYLE, STYLE_CHECK);
    if (menu_item) {
        take_menu_positions(button, menu, record);
        flags |= UI_LABEL_BACKGROUND | UI_LABEL_MENU;
        // A menu item ignores its button style and is treated as a check, which gives it an
        // indicator image.
        style = STYLE_CHECK;
    }
    const int32_t index = value_index(input.set, input.mixed);
    if (style != STYLE_CHECK) {
        flags |= UI_LABEL_BACKGROUND | UI_LABEL_IMAGE_FLAG;
    } else {
        record->image = indicator_image(button, index, menu);
    }
    const int32_t style_id = int_or(button, ATTR_STYLE_ID, 0);
    const int32_t part = _ui_checkbtn_style_part(button, index);
    record->format.style = static_cast<uint32_t>(style_id);
    record->format.style_part = part;
    take_part_margins(style_id, part, style == STYLE_TOOL, record);
    // Stored looks arrive here without passing through current_look, so the clearing for blocked
    // input is repeated, on a copy because the caller's look is const.
    look shown = input;
    if (input_blocked(button)) {
        shown.view_state = 0;
        shown.focus = 0;
    }
    int32_t state = menu_item ? menu_state(button, shown)
                    : style != STYLE_CHECK ? bitmap_state(button, shown, index, part)
                                           : check_state(button, shown, part);
    // An Activated look the style does not draw is the pressed (or set) one.
    if ((state == ACTIVATED || state == CHECKED_ACTIVATED) &&
        _ui_style_states_differ(style_id, part, state, part, NORMAL) == 0)
        state = state == ACTIVATED ? PRESSED : CHECKED;
    record->format.part_state = static_cast<uint32_t>(state);
    // Menu items and the two flat tool parts get no focus flag; their focus shows only through the
    // state chosen above.
    bool focus = shown.focus != 0 && !menu_item && part != TOOL_PART && part != PART_SPLIT_TOOL_BUTTON;
    if (focus && !focus_shown(button))
        focus = false;
    if (focus)
        flags |= UI_LABEL_FOCUS;
    if (flag(button, ATTR_BOLD_SHADOW) || _ui_dnd_get_source() == button)
        flags |= DRAG_SOURCE_LOOK;
    if (_ui_hide_mnemonic_cues(button) != 0)
        flags |= UI_LABEL_HIDE_MNEMONIC;
    return flags;
}

// Measures a sensitive, unset button with no focus, highlight or pointer. The size therefore does
// not depend on the current value, and toggling does not change it.
int32_t measuring_content(db_handle button, ui_label_content* record)
{
    return _ui_checkbtn_fill_label(button, {0, 0, 0, 1, 0, 0, 0}, record);
}

ui_size natural_size(db_handle button)
{
    return measure_label(button, measuring_content);
}

namespace {

// ---- Drawing ---------------------------------------------------------------------------------

look stored_look(db_handle button, bool* known)
{
    const void* elements = nullptr;
    // An array that is too short, or whose first value is the -1 written by checkbtn_resize, means
    // that no earlier look is known. The caller then gets a zeroed look and must test known before
    // relying on it.
    const int32_t count = array_of(button, ATTR_STYLE_STATES, &elements);
    const auto* values = static_cast<const int32_t*>(elements);
    *known = count >= LOOK_VALUES && values[0] != -1;
    if (!*known)
        return {};
    return {values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
}

void store_look(db_handle button, const look& input)
{
    // Only the position ties each number to its field, so this order must match the reads in
    // stored_look.
    const int32_t values[LOOK_VALUES] = {input.set,         input.mixed, input.highlight, input.sensitive,
                                         input.in_callback, input.focus, input.view_state};
    (void)_ui_attr_modify(button, ATTR_STYLE_STATES, values, LOOK_VALUES);
}

void draw_label(ui_gfx* gfx, ui_label_content* record, int32_t flags)
{
    (void)_ui_label_draw(gfx, record, flags);
    // The display text can be the same pointer as the record's text, which is not released here;
    // only a separate buffer is freed.
    if (record->display_text != nullptr && record->display_text != record->text)
        freemem(record->display_text);
    // Clears the pointer so that the record cannot lead to a second free or a stale read.
    record->display_text = nullptr;
}

// A look: the parent's background behind it unless the part covers it.
void draw_into(db_handle button, ui_gfx* gfx, const ui_rect& rect, const look& input)
{
    ui_label_content record{};
    const int32_t flags = _ui_checkbtn_fill_label(button, input, &record);
    record.rect = rect;
    const auto style = static_cast<int32_t>(record.format.style);
    // The part counts as covering only if the label draws a background and the style calls the
    // part opaque in this state. The same button may thus need its parent's background in one
    // state and not in another.
    const bool opaque = (flags & UI_LABEL_BACKGROUND) != 0 &&
                        _ui_style_part_is_opaque(style, record.format.style_part,
                                                 static_cast<int32_t>(record.format.part_state)) != 0;
    if (!opaque && superclass().parent_draw_background != nullptr) {
        const ui_point origin = {rect.x, rect.y};
        (void)superclass().parent_draw_background(button, button, &rect, nullptr, &origin, gfx);
    }
    draw_label(gfx, &record, flags);
}

// Runs the whole label fill just for its part and state, so a transition is looked up with the
// values draw_into would use, including the fallback for an Activated look the style does not
// draw.
void part_and_state(db_handle button, const look& input, int32_t* part, int32_t* state)
{
    ui_label_content record{};
    (void)_ui_checkbtn_fill_label(button, input, &record);
    *part = record.format.style_part;
    *state = static_cast<int32_t>(record.format.part_state);
}

void checkbtn_draw(db_handle button, ui_view* view, ui_gfx* paint, int32_t focus, int32_t view_state)
{
    const look input = current_look(button, focus, view_state);
    const ui_rect bounds = {0, 0, view->width, view->height};
    bool known = false;
    // Read into a copy before drawing, because store_look overwrites the attribute and the
    // transition still needs the old values.
    const look earlier = stored_look(button, &known);
    // Stays 0 when no earlier look is known or nothing in the look changed, so these draws ask for
    // no transition.
    int32_t duration = 0;
    if (known && !(earlier == input)) {
        int32_t old_part = 0;
        int32_t old_state = 0;
        int32_t new_part = 0;
        int32_t new_state = 0;
        part_and_state(button, earlier, &old_part, &old_state);
        part_and_state(button, input, &new_part, &new_state);
        duration = _ui_style_get_transition_duration(int_or(button, ATTR_STYLE_ID, 0), old_part, old_state, new_part,
                                                     new_state);
    }
    // The first callback can draw either end of the change, the second records the new look so
    // that the next draw compares against it.
    comp::draw_look_change(
        button, paint, bounds, duration,
        [&](ui_gfx* gfx, bool now) { draw_into(button, gfx, bounds, now ? input : earlier); },
        [&] { store_look(button, input); });
    // Resolved again because new_part and new_state exist only inside the branch for a changed
    // look, while the flyout is told on each call.
    int32_t part = 0;
    int32_t state = 0;
    part_and_state(button, input, &part, &state);
    hand_state_to_flyout(button, part, state);
}

} // namespace

int checkbtn_draw_foreground(db_handle button, ui_gfx* gfx, const ui_rect* area)
{
    const int32_t background = int_or(button, ATTR_BACKGROUND, COLOR_NONE);
    // Without a background colour the area is not filled, and the label goes over what is already
    // there.
    if (background != COLOR_NONE) {
        ui_gfx_brush brush = _ui_gfx_brush_create(gfx, background, 0);
        (void)_ui_gfx_fill_rect(gfx, brush, area->x, area->y, area->width, area->height);
        (void)_ui_gfx_brush_delete(&brush);
    }
    bool known = false;
    const look stored = stored_look(button, &known);
    ui_label_content record{};
    // Prefers the last stored look, so the content matches what the view last recorded. Before the
    // first draw it uses the current attributes with no focus or pointer.
    const int32_t flags = _ui_checkbtn_fill_label(button, known ? stored : current_look(button, 0, 0), &record);
    record.rect = *area;
    draw_label(gfx, &record, flags);
    return 0;
}

// ---- Actions ---------------------------------------------------------------------------------

namespace {

// Handles the press. Arm callbacks move the toggle to this point, and activate_action skips its
// own toggle under the same test, so a click on an unset button with Arm callbacks does not flip
// it twice.
int arm(db_handle button, int32_t time, int32_t key)
{
    if (input_blocked(button))
        return 1;
    (void)_ui_attr_modify_int(button, ATTR_KEY_PRESSED, key);
    if (_ui_krn_action_is_set(button, UI_ACTION_ARM) == 1) {
        // Toggling comes before the callbacks, so they run after the value has changed.
        toggle(button);
        (void)_ui_krn_fire_action(button, UI_ACTION_ARM);
    }
    note_arm(button, time);
    return 1;
}

int activate_action(db_handle button)
{
    if (input_blocked(button))
        return 1;
    // Buttons without Arm callbacks were not toggled at the press, so it happens here, again ahead
    // of the callbacks.
    if (_ui_krn_action_is_set(button, UI_ACTION_ARM) != 1)
        toggle(button);
    (void)_ui_krn_fire_action(button, UI_ACTION_ACTIVATE);
    fire_when_wanted(button, double_clicked(button) ? UI_ACTION_L_BUTTON_DBL_CLK : UI_ACTION_L_BUTTON_ACTIVATE);
    return 1;
}

// Returns 1 when the focus change needs a redraw and 0 when it does not or when the button is
// gone.
int focus_action(db_handle button, int32_t action)
{
    if (action == UI_ACTION_FOCUS_IN) {
        (void)_ui_focus_in(button);
        // A button that takes no keyboard input still gets the focus notification but does not
        // change its look for it.
        if (_ui_krn_accepts_keyboard_input(button) != 1)
            return 0;
    } else {
        (void)_ui_focus_out(button);
    }
    // The focus notification may have destroyed the button, so the handle is tested before further
    // queries.
    if (db_is_key_handle(button) == 0)
        return 0;
    if (_ui_hide_focus_cues(button) == 0 || _ui_krn_in_popup(button) == 1)
        return 1;
    // With focus cues hidden outside a popup, a redraw pays off only if the style draws a focused
    // state. A set button asks for SELECTED, the state bitmap_state gives it on focus.
    return _ui_checkbtn_style_has_state(button, flag(button, ATTR_SET) ? SELECTED : FOCUSED) ? 1 : 0;
}

int crossing(db_handle button, int32_t action)
{
    if (input_blocked(button) || _ui_dialog_accepts_input(button) != 1)
        return 0;
    int result = 0;
    if (in_menu(button)) {
        // Result stays 0 for menu items, so the enter and leave handlers do not redraw them
        // themselves.
        set_highlight(button, action == UI_ACTION_ENTER ? 1 : 0);
    } else {
        // A button whose style has none of these pointer states would look the same, so no redraw
        // is asked for.
        result = _ui_checkbtn_style_has_state(button, HOT) || _ui_checkbtn_style_has_state(button, SELECTED) ||
                         _ui_checkbtn_style_has_state(button, HOVER)
                     ? 1
                     : 0;
    }
    // The callbacks come last, after the style queries, because those need a live button.
    fire_when_set(button, action);
    return result;
}

} // namespace

// Central entry for the view handlers and activate. Enter, leave and focus handlers read a result
// of 1 as a request to redraw, and view_key_down reads 0 for a key as not handled and passes the
// key on.
int _ui_checkbtn_action(db_handle button, int32_t action, int32_t time, int32_t key)
{
    // An insensitive button answers 1 before any callback runs, so its keys count as handled and
    // go no further.
    if (!flag(button, ATTR_SENSITIVE))
        return 1;
    switch (action) {
    case UI_ACTION_ARM:
        return arm(button, time, key);
    case UI_ACTION_DISARM:
        fire_when_set(button, UI_ACTION_DISARM);
        return 1;
    case UI_ACTION_ACTIVATE:
        return activate_action(button);
    case UI_ACTION_R_BUTTON_ARM:
        // Without callbacks for the right button the press leaves ATTR_KEY_PRESSED unchanged.
        if (input_blocked(button) || _ui_krn_action_is_set(button, action) != 1)
            return 1;
        (void)_ui_attr_modify_int(button, ATTR_KEY_PRESSED, key);
        (void)_ui_krn_fire_action(button, action);
        return 1;
    case UI_ACTION_FOCUS_IN:
    case UI_ACTION_FOCUS_OUT:
        return focus_action(button, action);
    case UI_ACTION_KEY:
        return key_action(button, key);
    case UI_ACTION_ENTER:
    case UI_ACTION_EXIT:
        return crossing(button, action);
    default:
        (void)_ui_krn_fire_action(button, action);
        return 1;
    }
}

// Runs a complete click without view events. All three steps are needed in this order, because the
// toggle happens in the first when Arm callbacks exist and in the last when they do not.
void activate(db_handle button)
{
    (void)_ui_checkbtn_action(button, UI_ACTION_ARM, 0, 0);
    (void)_ui_checkbtn_action(button, UI_ACTION_DISARM, 0, 0);
    (void)_ui_checkbtn_action(button, UI_ACTION_ACTIVATE, 0, 0);
}

// ---- View handlers ---------------------------------------------------------------------------

namespace {

const ui_view_event& event_of(const void* argument)
{
    return *static_cast<const ui_view_event*>(argument);
}

int view_draw(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    auto* paint = static_cast<ui_gfx*>(argument);
    // A running transition paints this frame itself, so the look is neither compared nor stored;
    // components that overlap the button are redrawn over it.
    if (_ui_gfx_transition_draw(paint) == 1) {
        (void)_ui_krn_redraw_overlapping(button, nullptr);
        return 0;
    }
    checkbtn_draw(button, view, paint, _ui_view_get_focus() == view ? FOCUS_FLAG : 0, view->state);
    return 0;
}

int view_enter(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    (void)_ui_view_default_input(view, argument);
    // The default input handler has run by now, so a redraw sees the view state after the pointer
    // entered.
    if (_ui_checkbtn_action(button, UI_ACTION_ENTER, 0, 0) == 1)
        redraw_now(button, view);
    (void)_ui_help_notify(button, HELP_ENTER);
    return 0;
}

int view_motion(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    // Kept to notice a change made by the default handler. With the button held, a redraw is
    // needed only when the state changes, such as when the pointer crosses the edge; otherwise the
    // motion goes to the help code.
    const int32_t before = view->state;
    (void)_ui_view_default_input(view, argument);
    if ((view->state & UI_VIEW_STATE_PRESSED) == 0)
        (void)_ui_help_notify(button, HELP_MOTION);
    else if (view->state != before)
        redraw_now(button, view);
    return 0;
}

int view_leave(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    (void)_ui_view_default_input(view, argument);
    (void)_ui_help_notify(button, HELP_LEAVE);
    if (_ui_checkbtn_action(button, UI_ACTION_EXIT, 0, 0) == 1)
        redraw_now(button, view);
    return 0;
}

int view_left_press(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    const ui_view_event& event = event_of(argument);
    int32_t x = event.x;
    int32_t y = event.y;
    _ui_view_translate_coords(view, nullptr, &x, &y);
    (void)uiplat::_ui_dnd_arm(button, x, y, nullptr);
    // Focus moves before the Arm action, so callbacks run with the button already focused.
    if (flag(button, ATTR_SENSITIVE) && _ui_krn_accepts_keyboard_input(button) == 1)
        _ui_view_set_focus(view);
    // The grab marks this view as owner of the press; view_left_release ignores a release without
    // it.
    _ui_view_grab(view, 1);
    (void)_ui_view_default_input(view, argument);
    _ui_view_invalidate(view, nullptr);
    (void)_ui_checkbtn_action(button, UI_ACTION_ARM, event.time, event.key);
    // Arm callbacks may have destroyed the button or its view, and the code below touches both.
    if (db_is_key_handle(button) == 0 || _ui_view_is_live(view) == 0)
        return 0;
    // With Arm callbacks the click is complete at the press.
    if (_ui_krn_action_is_set(button, UI_ACTION_ARM) == 1) {
        // With the grab dropped, view_left_release returns at its first test, so the later release
        // neither disarms nor activates the button again.
        _ui_view_grab(view, 0);
        view->state &= ~UI_VIEW_STATE_PRESSED;
    }
    (void)_ui_help_notify(button, HELP_PRESS);
    redraw_now(button, view);
    return 0;
}

int view_left_release(ui_view* view, void* argument)
{
    // No grab means that the press began elsewhere or was already completed by Arm callbacks.
    if (_ui_view_get_grab() != view)
        return 0;
    const db_handle button = owner_of(view);
    // A click that never left the button starts no drag later.
    (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
    (void)_ui_view_default_input(view, argument);
    _ui_view_invalidate(view, nullptr);
    _ui_view_grab(view, 0);
    const ui_view_event& event = event_of(argument);
    // Read before the Disarm callbacks, which may destroy the view. Disarm runs wherever the
    // pointer is, but Activate needs it inside, so sliding off before the release cancels the
    // click.
    const bool inside = (view->state & UI_VIEW_STATE_INSIDE) != 0;
    (void)_ui_checkbtn_action(button, UI_ACTION_DISARM, event.time, event.key);
    if (inside && db_is_key_handle(button) != 0)
        (void)_ui_checkbtn_action(button, UI_ACTION_ACTIVATE, event.time, event.key);
    if (db_is_key_handle(button) == 0 || _ui_view_is_live(view) == 0)
        return 0;
    (void)_ui_help_notify(button, HELP_PRESS);
    redraw_now(button, view);
    return 0;
}

int view_right_press(ui_view* view, void* argument)
{
    // While a left press or trigger key holds the grab, the right button is ignored.
    if (_ui_view_get_grab() == view)
        return 0;
    const db_handle button = owner_of(view);
    const ui_view_event& event = event_of(argument);
    (void)_ui_checkbtn_action(button, UI_ACTION_R_BUTTON_ARM, event.time, event.key);
    (void)_ui_help_notify(button, HELP_PRESS);
    return 0;
}

int view_focus(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    const int32_t action = event_of(argument).type == UI_EVENT_FOCUS_IN ? UI_ACTION_FOCUS_IN : UI_ACTION_FOCUS_OUT;
    // The action's focus callbacks can destroy the button, so its handle is checked before the
    // redraw.
    if (_ui_checkbtn_action(button, action, 0, 0) == 1 && db_is_key_handle(button) != 0)
        redraw_now(button, view);
    return 0;
}

int view_key_down(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    const ui_view_event& event = event_of(argument);
    // A trigger key starts a press only at count 0 and when no accelerator takes it. It only grabs
    // and shows the press; the action follows in view_key_up.
    if (trigger_key(button, event.key) && !accelerator_takes(button, event.key) && event.count == 0) {
        _ui_view_grab(view, 1);
        view->state |= UI_VIEW_STATE_PRESSED;
        _ui_view_invalidate(view, nullptr);
        (void)_ui_help_notify(button, HELP_PRESS);
        redraw_now(button, view);
        return 0;
    }
    // Keys claimed by an accelerator skip the button's own key action and go straight to the
    // component's key input.
    if (accelerator_takes(button, event.key)) {
        _ui_component_key_input(button, event.key);
        return 0;
    }
    if (_ui_checkbtn_action(button, UI_ACTION_KEY, 0, event.key) == 0)
        _ui_component_key_input(button, event.key);
    return 0;
}

int view_key_up(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    const ui_view_event& event = event_of(argument);
    // The grab shows that the press began in view_key_down, so a key that was already down when
    // focus arrived does not activate the button.
    if (_ui_view_get_grab() != view || !trigger_key(button, event.key) || accelerator_takes(button, event.key))
        return 0;
    _ui_view_grab(view, 0);
    view->state &= ~UI_VIEW_STATE_PRESSED;
    _ui_view_invalidate(view, nullptr);
    (void)_ui_checkbtn_action(button, UI_ACTION_ACTIVATE, event.time, event.key);
    if (db_is_key_handle(button) != 0 && _ui_view_is_live(view) != 0)
        redraw_now(button, view);
    return 0;
}

const ui_view_handler_table& handlers()
{
    // Built once on the first call and kept for the program's life, because create_view receives
    // its address for each button.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, view_draw},
        {UI_EVENT_ENTER, view_enter},
        {UI_EVENT_MOTION, view_motion},
        {UI_EVENT_LEAVE, view_leave},
        {UI_EVENT_LEFT_PRESS, view_left_press},
        {UI_EVENT_LEFT_DRAG, pushbtn_view_left_motion},
        {UI_EVENT_LEFT_RELEASE, view_left_release},
        {UI_EVENT_MIDDLE_PRESS, pushbtn_view_middle_press},
        {UI_EVENT_RIGHT_PRESS, view_right_press},
        {UI_EVENT_FOCUS_IN, view_focus},
        {UI_EVENT_FOCUS_OUT, view_focus},
        {UI_EVENT_KEY_DOWN, view_key_down},
        {UI_EVENT_KEY_UP, view_key_up},
    });
    return table;
}

// ---- The platform level ----------------------------------------------------------------------

bool redraws(int32_t attribute)
{
    // Decides which attribute changes count as visible. A new attribute that affects the picture
    // must be listed here, or this test will not ask for a redraw when it changes.
    switch (attribute) {
    case ATTR_LABEL:
    case ATTR_SET:
    case ATTR_IMAGE_FG:
    case ATTR_IMAGE_BG:
    case ATTR_SELECTED_IMAGE:
    case ATTR_UNSELECTED_IMAGE:
    case ATTR_DONT_CARE_IMAGE:
    case ATTR_STYLE_AWARE:
    case ATTR_ALIGNMENT:
    case ATTR_MIXED_VALUE:
    case ATTR_TOKEN_START:
    case ATTR_TOKEN_END:
    case ATTR_FOREGROUND:
    case ATTR_BUTTON_ALIGNMENT:
    case ATTR_SYMBOL_IMAGES:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
    case ATTR_TRUNCATE_LABEL:
    case ATTR_BOLD_SHADOW:
    case ATTR_STYLE:
    case ATTR_FONT:
        return true;
    default:
        return false;
    }
}

int native_modify_notify(db_handle button, int32_t attribute)
{
    return notify_button_view(button, attribute, redraws);
}

int native_create(db_handle parent, db_handle button, const char*)
{
    if (create_view(parent, button, &handlers()) != 0)
        return -1;
    // These attributes may have been set before the view existed, so overlay, mouse input and
    // cursor are applied to it now.
    if (flag(button, ATTR_OVERLAY_PLANE))
        apply_opaque(button, btn_view_of(button));
    (void)native_modify_notify(button, ATTR_MOUSE_INPUT);
    (void)native_modify_notify(button, ATTR_CURSOR);
    return 0;
}

// The button's platform row: create, modify notification, destroy, set
// geometry.
struct checkbtn_row {
    KrnCreatePlatformFn* create;
    KrnAttrFn* modify_notify;
    KrnInstFn* destroy;
    KrnRectFn* set_geometry;
};

// Chosen by the value of _ui_get_sysdep_row. Only the last row creates views; the three before it
// refuse each call, and the first has empty slots, which is why checkbtn_resize tests create for
// null.
constexpr checkbtn_row s_rows[] = {
    {nullptr, nullptr, nullptr, nullptr},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect},
    {native_create, native_modify_notify, destroy_view, _ui_checkbtn_set_geometry},
};

const checkbtn_row& platform()
{
    return comp::row_for(s_rows, _ui_get_sysdep_row());
}

// The value registered with the animation is the button's handle. Each frame is reported as a
// change of ATTR_IMAGE_FG, which redraws lists as visible.
int image_frame(intptr_t value, intptr_t, const ui_image_anim_callback*)
{
    (void)platform_notify(static_cast<db_handle>(value), ATTR_IMAGE_FG);
    return 1;
}

} // namespace

int platform_notify(db_handle button, int32_t attribute)
{
    return comp::call_row_slot(platform().modify_notify, button, attribute);
}

int platform_destroy(db_handle button)
{
    return comp::drop_platform_level(button, platform().destroy);
}

void follow_bitmap(db_handle button, bool on)
{
    btn::follow_bitmap(button, image_frame, on);
}

// Creates the view on first use: a button that is not realized gets its platform level here and
// then its rectangle, while later calls only move or size it.
int checkbtn_resize(db_handle button, const ui_rect* rectangle)
{
    if (!is_realized(button) && platform().create != nullptr) {
        // Marks the stored look as unknown before creation, so the first draw does not run a
        // transition from a look left by an earlier view.
        const int32_t unset[LOOK_VALUES] = {-1, -1, -1, -1, -1, -1, -1};
        (void)_ui_attr_modify(button, ATTR_STYLE_STATES, unset, LOOK_VALUES);
        (void)platform().create(_ui_krn_get_parent(button), button, nullptr);
    }
    // Creation may have failed or had no function to call; this returns 0 and leaves the geometry
    // alone.
    if (!is_realized(button))
        return 0;
    const int result = comp::call_row_slot(platform().set_geometry, button, rectangle);
    // Image animation is followed only for a button that is shown and sensitive, after its
    // geometry is set.
    if (shown_and_sensitive(button))
        follow_bitmap(button, true);
    return result;
}

} // namespace checkbtn
