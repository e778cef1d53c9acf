// This module implements how a CascadeButton looks: its platform level of
// one view, the style parts of menu items, menu buttons and split buttons,
// the states of body and arrow part from the drawn-state record, the two
// label records with the arrow strip, the glyph images, the separator line
// of split items in menus and the bold frame, the transitions between
// looks, and the natural size with the arrow part.
#include <algorithm>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/menus/internal/cascade_internal.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_drag.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace cascade {
using namespace btn;

namespace {

// Style parts of the kind.
inline constexpr int32_t PART_TOGGLE = 2;
inline constexpr int32_t PART_TOOL = 3;
// Parts 9 to 29 form three runs of seven: plain from 9, default from 16, tool from 23. Within a
// run come the body with a strip at its right, the strip carrying a label, the horizontal and
// vertical strips, the body with a strip below, the lower strip carrying a label and the lower
// vertical strip.
inline constexpr int32_t PART_SPLIT = 9;
inline constexpr int32_t PART_SPLIT_RIGHT = 10;
inline constexpr int32_t PART_SPLIT_HORZ = 11;
inline constexpr int32_t PART_SPLIT_VERT = 12;
inline constexpr int32_t PART_SPLIT_DOWN = 13;
inline constexpr int32_t PART_SPLIT_DOWN_BOTTOM = 14;
inline constexpr int32_t PART_SPLIT_DOWN_VERT = 15;
inline constexpr int32_t PART_SPLIT_DEFAULT = 16;
inline constexpr int32_t PART_SPLIT_DEFAULT_RIGHT = 17;
inline constexpr int32_t PART_SPLIT_DEFAULT_HORZ = 18;
inline constexpr int32_t PART_SPLIT_DEFAULT_VERT = 19;
inline constexpr int32_t PART_SPLIT_DOWN_DEFAULT = 20;
inline constexpr int32_t PART_SPLIT_DOWN_DEFAULT_BOTTOM = 21;
inline constexpr int32_t PART_SPLIT_DOWN_DEFAULT_VERT = 22;
inline constexpr int32_t PART_SPLIT_TOOL = 23;
inline constexpr int32_t PART_SPLIT_TOOL_RIGHT = 24;
inline constexpr int32_t PART_SPLIT_TOOL_HORZ = 25;
inline constexpr int32_t PART_SPLIT_TOOL_VERT = 26;
inline constexpr int32_t PART_SPLIT_DOWN_TOOL = 27;
inline constexpr int32_t PART_SPLIT_DOWN_TOOL_BOTTOM = 28;
inline constexpr int32_t PART_SPLIT_DOWN_TOOL_VERT = 29;
inline constexpr int32_t PART_MENU_ITEM = 30;

// States beyond the shared ones.
inline constexpr int32_t STATE_CHECKED = 5;
inline constexpr int32_t STATE_CHECKED_DISABLED = 8;
inline constexpr int32_t STATE_CHECKED_ACTIVATED = 10;

// The draw flag that draw_handler sets when the view has the input focus. The state functions
// below test it in draw_flags.
constexpr int32_t FOCUS_FLAG = 2;
constexpr int32_t BOLD_FRAME_COLOR = 19;
constexpr int32_t LIGHT_SHADOW = 17;
constexpr int32_t DARK_SHADOW = 18;

// The drawn-state record (_StyleStates).
struct drawn_state {
    // The order of these fields is the order of the stored array. store_state writes them by
    // position and stored_state reads them back by position, so all three must change together.
    int32_t pressed;
    int32_t highlight;
    int32_t activating;
    // Normalised to 0 or 1, so two different nonzero attribute values do not count as a change of
    // look.
    int32_t posted;
    int32_t set;
    int32_t menu_sensitive;
    int32_t body_sensitive;
    // Compared with PART_ARROW to decide which half of a split button gets STATE_HOT and which
    // gets STATE_HOVER.
    int32_t pointer_part;
    int32_t draw_flags;
    int32_t view_state;
    int32_t bold;
    // The comparison covers all fields. draw_button relies on it to tell whether the look may have
    // changed since the last stored state.
    bool operator==(const drawn_state&) const = default;
};

// Collects from the attributes and the view what decides the look. Drawing works from this record,
// so the same code can paint the present state or an earlier one.
drawn_state current_state(db_handle button, int32_t draw_flags, int32_t view_state)
{
    drawn_state state{};
    state.pressed = int_or(button, ATTR_CASCADE_BUTTON_PRESSED, 0);
    state.highlight = int_or(button, ATTR_HIGHLIGHT, 0);
    // A held body outranks an activation in progress, so the two are not both set in one record.
    state.activating = state.pressed != 0 ? 0 : int_or(button, ATTR_CASCADE_ACTIVATING, 0);
    state.posted = int_or(button, ATTR_ALLOW_MOUSE_WHEEL, 0) != 0 ? 1 : 0;
    state.set = int_or(button, ATTR_SET, 0);
    state.menu_sensitive = menu_part_sensitive(button) ? 1 : 0;
    state.body_sensitive = body_sensitive(button) ? 1 : 0;
    state.pointer_part = int_or(button, ATTR_DISPLAY_FLAGS, 0);
    state.draw_flags = draw_flags;
    state.view_state = view_state;
    if (state.pressed != 0) {
        // While the body is held, inside is whether the pointer still is.
        state.view_state = (int_or(button, ATTR_VALUE_CHANGED, 0) != 0 ? UI_VIEW_STATE_INSIDE : 0) | UI_VIEW_STATE_PRESSED;
    }
    // This step must follow the pressed step, because it also wipes the view state set there. The
    // pressed field itself stays set, so a held split body then takes the branch for a pointer
    // that is outside.
    if (int_or(button, ATTR_USER_INPUT, 0) != 0 || _ui_dialog_accepts_input(button) != 1) {
        state.draw_flags &= ~FOCUS_FLAG;
        state.view_state = 0;
    }
    // The bold frame marks the source of a running drag as well as a button with the attribute
    // set.
    state.bold = flag(button, ATTR_BOLD_SHADOW) || _ui_dnd_get_source() == button ? 1 : 0;
    return state;
}

// Reads back what store_state wrote. The record is unknown when the array is missing, shorter than
// least, or has -1 as its first value. Ten values are read without a further check, so least must
// be at least 10.
drawn_state stored_state(db_handle button, bool* known, int32_t least)
{
    const void* elements = nullptr;
    const int32_t count = array_of(button, ATTR_STYLE_STATES, &elements);
    const auto* v = static_cast<const int32_t*>(elements);
    *known = count >= least && v != nullptr && v[0] != -1;
    if (!*known)
        return {};
    // An array of just ten values is accepted when the caller allows it; bold then counts as 0.
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], count > 10 ? v[10] : 0};
}

void store_state(db_handle button, const drawn_state& s)
{
    // The initialisers must stay in the field order of drawn_state, since stored_state assigns
    // them by index.
    const int32_t values[STATE_VALUES] = {s.pressed,        s.highlight,    s.activating, s.posted,
                                          s.set,            s.menu_sensitive, s.body_sensitive, s.pointer_part,
                                          s.draw_flags,     s.view_state,   s.bold};
    (void)_ui_attr_modify(button, ATTR_STYLE_STATES, values, STATE_VALUES);
}

bool is_default_button(db_handle button)
{
    // A button that is its own device cannot be a default button.
    const db_handle device = _ui_krn_get_device(button);
    if (device == DB_HANDLE_ERROR || device == button)
        return false;
    // The device names its default button by text. The name is looked up in the device's hash and
    // the result compared with this handle, so an equal name that resolves to another button does
    // not match.
    const char* name = text_or_null(device, ATTR_DEFAULT_BUTTON);
    return name != nullptr && name[0] != 0 && krn_find_in_device_hash(device, name) == button;
}

int32_t label_alignment(db_handle button)
{
    return int_or(button, ATTR_LABEL_ALIGNMENT, ALIGN_LEFT);
}

bool arrow_below(db_handle button)
{
    // A label aligned to the top or bottom puts the strip along the lower edge; the other
    // alignments put it at the right edge.
    const int32_t alignment = label_alignment(button);
    return alignment == ALIGN_TOP || alignment == ALIGN_BOTTOM;
}

// The style parts of body and arrow part.
void style_parts(db_handle button, bool menu_item, int32_t* body, int32_t* arrow)
{
    if (menu_item) {
        *body = *arrow = PART_MENU_ITEM;
        return;
    }
    // The button style falls back to 1 when the attribute is unset, as in the other places that
    // read it.
    const bool flat = int_or(button, ATTR_BUTTON_STYLE, 1) == STYLE_FLAT;
    const bool vertical = vertical_cascade(button);
    if (is_split(button)) {
        const bool fallback_default = is_default_button(button);
        // Being the default button outranks the flat style: a flat default split button gets the
        // default parts, not the tool parts.
        const bool use_tool = flat && !fallback_default;
        switch (label_alignment(button)) {
        // With this alignment the second half carries the label rather than an arrow, see
        // fill_records, so it has a part of its own that does not depend on vertical.
        case ALIGN_RIGHT:
            *body = use_tool ? PART_SPLIT_TOOL : fallback_default ? PART_SPLIT_DEFAULT : PART_SPLIT;
            *arrow = use_tool ? PART_SPLIT_TOOL_RIGHT : fallback_default ? PART_SPLIT_DEFAULT_RIGHT : PART_SPLIT_RIGHT;
            return;
        case ALIGN_TOP:
            *body = use_tool ? PART_SPLIT_DOWN_TOOL : fallback_default ? PART_SPLIT_DOWN_DEFAULT : PART_SPLIT_DOWN;
            *arrow = use_tool ? PART_SPLIT_DOWN_TOOL_VERT
                              : fallback_default ? PART_SPLIT_DOWN_DEFAULT_VERT : PART_SPLIT_DOWN_VERT;
            return;
        // The body part is the same as for ALIGN_TOP. Just the lower part differs, because here it
        // carries the label.
        case ALIGN_BOTTOM:
            *body = use_tool ? PART_SPLIT_DOWN_TOOL : fallback_default ? PART_SPLIT_DOWN_DEFAULT : PART_SPLIT_DOWN;
            *arrow = use_tool ? PART_SPLIT_DOWN_TOOL_BOTTOM
                              : fallback_default ? PART_SPLIT_DOWN_DEFAULT_BOTTOM : PART_SPLIT_DOWN_BOTTOM;
            return;
        default:
            *body = use_tool ? PART_SPLIT_TOOL : fallback_default ? PART_SPLIT_DEFAULT : PART_SPLIT;
            if (use_tool)
                *arrow = vertical ? PART_SPLIT_TOOL_VERT : PART_SPLIT_TOOL_HORZ;
            else if (fallback_default)
                *arrow = vertical ? PART_SPLIT_DEFAULT_VERT : PART_SPLIT_DEFAULT_HORZ;
            else
                *arrow = vertical ? PART_SPLIT_VERT : PART_SPLIT_HORZ;
            return;
        }
    }
    // A part set on the button replaces the body part alone. The arrow part still follows the flat
    // style and the alignment. An unset or negative value selects the usual part.
    const int32_t own = int_or(button, ATTR_STYLE_PART_ID, -1);
    *body = own >= 0 ? own : flat ? PART_TOOL : PART_TOGGLE;
    if (arrow_below(button))
        *arrow = flat ? PART_SPLIT_DOWN_TOOL_VERT : PART_SPLIT_DOWN_VERT;
    else if (vertical)
        *arrow = flat ? PART_SPLIT_TOOL_VERT : PART_SPLIT_VERT;
    else
        *arrow = flat ? PART_SPLIT_TOOL_HORZ : PART_SPLIT_HORZ;
}

// Parts measured with the flat style take their tool variants.
int32_t measured_part(db_handle button, int32_t part)
{
    // Other button styles are measured with the part they are drawn with.
    if (int_or(button, ATTR_BUTTON_STYLE, 1) != STYLE_FLAT)
        return part;
    switch (part) {
    case PART_TOGGLE:
        return PART_TOOL;
    // The default parts map to the tool parts too. A flat default button with its label at the
    // left is drawn with part 16 but measured with 23, the same body part as when it is not the
    // default.
    case PART_SPLIT:
    case PART_SPLIT_DEFAULT:
        return PART_SPLIT_TOOL;
    case PART_SPLIT_DOWN:
    case PART_SPLIT_DOWN_DEFAULT:
        return PART_SPLIT_DOWN_TOOL;
    default:
        return part;
    }
}

bool follows_pointer(db_handle button)
{
    return _ui_krn_focus_follows_pointer(button) == 1;
}

int32_t focused_state(db_handle button, int32_t style, int32_t part)
{
    (void)style;
    return _ui_focused_draw_state(button, part, STATE_FOCUSED);
}

bool looks_same(int32_t style, int32_t part, int32_t state)
{
    // Compares the state with STATE_NORMAL of the same part. True means that the style would show
    // no visible difference for it.
    return _ui_style_states_differ(style, part, state, part, STATE_NORMAL) == 0;
}

// Falls back when the style gives the activated state no look of its own. Without that, an
// activation would look like the normal state; the checked or pressed state makes it visible.
int32_t activated_state(int32_t style, int32_t part, bool set)
{
    const int32_t state = set ? STATE_CHECKED_ACTIVATED : STATE_ACTIVATED;
    if (looks_same(style, part, state))
        return set ? STATE_CHECKED : STATE_PRESSED;
    return state;
}

// Picks the state for a highlighted button by its part: the tool part gets STATE_HOT, the three
// split bodies with a strip at the right get STATE_HOVER, and the remaining parts, arrow parts
// included, get STATE_PRESSED.
int32_t highlighted_state(int32_t part)
{
    if (part == PART_TOOL)
        return STATE_HOT;
    if (part == PART_SPLIT || part == PART_SPLIT_DEFAULT || part == PART_SPLIT_TOOL)
        return STATE_HOVER;
    return STATE_PRESSED;
}

int32_t menu_body_state(db_handle button, const drawn_state& s, int32_t style, int32_t part, bool sensitive)
{
    const bool focused = (s.draw_flags & FOCUS_FLAG) != 0;
    // Highlight comes before the sensitivity test, so an insensitive item still shows that it is
    // highlighted, as STATE_SELECTED. Outside a popup and without focus, the highlight is ignored
    // when focus follows the pointer.
    if (s.highlight != 0 && (focused || _ui_krn_in_popup(button) == 1 || !follows_pointer(button)))
        return sensitive ? STATE_HOT : STATE_SELECTED;
    if (!sensitive)
        return STATE_DISABLED;
    if (focused)
        return STATE_HOT;
    // The same fallback as in activated_state, without the checked variants, since the body state
    // of a menu item does not depend on set.
    if (s.activating != 0)
        return looks_same(style, part, STATE_ACTIVATED) ? int32_t{STATE_PRESSED} : int32_t{STATE_ACTIVATED};
    return STATE_NORMAL;
}

int32_t button_body_state(db_handle button, const drawn_state& s, int32_t style, int32_t part, bool split,
                          bool sensitive)
{
    // The tests below are in order of priority and the first match wins, so moving one changes
    // which look prevails when several conditions hold together.
    const bool set = s.set != 0;
    const bool focused = (s.draw_flags & FOCUS_FLAG) != 0;
    const bool inside = (s.view_state & UI_VIEW_STATE_INSIDE) != 0;
    if (!sensitive)
        return set ? STATE_CHECKED_DISABLED : STATE_DISABLED;
    // A plain button looks pressed while its menu is posted, even if set. A split button shows
    // that in its arrow part instead, and its body gets a weaker look further down.
    if (!split && s.posted != 0)
        return STATE_PRESSED;
    // A held split body looks pressed just while the pointer is over it. Dragging off returns it
    // to the focused look, and moving back presses it again.
    if (split && s.pressed != 0)
        return inside ? STATE_PRESSED : focused_state(button, style, part);
    // With focus following the pointer, an unfocused button does not react to the pointer being
    // inside. If the pointer is over the arrow part, the body takes STATE_HOVER and the arrow part
    // takes STATE_HOT.
    if (inside && (focused || !follows_pointer(button)))
        return set ? STATE_SELECTED : s.pointer_part == PART_ARROW ? STATE_HOVER : STATE_HOT;
    // The posted menu belongs to the arrow part, so the body is marked as related to it but not as
    // pressed.
    if (split && s.posted != 0)
        return set ? STATE_SELECTED : STATE_HOVER;
    if (s.highlight != 0)
        return highlighted_state(part);
    if (s.activating != 0)
        return activated_state(style, part, set);
    if (!focused)
        return set ? STATE_CHECKED : STATE_NORMAL;
    return set ? STATE_SELECTED : focused_state(button, style, part);
}

// Counterpart of button_body_state for the second half of a split button. It tests the sensitivity
// of the menu, not of the body, so one half can look disabled while the other does not.
int32_t split_arrow_state(db_handle button, const drawn_state& s, int32_t style, int32_t part, int32_t body_state)
{
    const bool set = s.set != 0;
    const bool focused = (s.draw_flags & FOCUS_FLAG) != 0;
    if (s.menu_sensitive == 0)
        return set ? STATE_CHECKED_DISABLED : STATE_DISABLED;
    // While the body is held, both halves share one state and so change together. This is why the
    // body state must be worked out first.
    if (s.pressed != 0)
        return body_state;
    if (s.posted != 0)
        return set ? STATE_CHECKED : STATE_PRESSED;
    // Mirrors the body: the half under the pointer gets STATE_HOT and the other half STATE_HOVER.
    if ((s.view_state & UI_VIEW_STATE_INSIDE) != 0 && (focused || !follows_pointer(button)))
        return set ? STATE_SELECTED : s.pointer_part == PART_ARROW ? STATE_HOT : STATE_HOVER;
    // The order differs from the body here. Activation and focus come before highlight, while in
    // button_body_state highlight precedes both.
    if (s.activating != 0)
        return activated_state(style, part, set);
    if (focused)
        return set ? STATE_SELECTED : focused_state(button, style, part);
    if (s.highlight != 0)
        return highlighted_state(part);
    return set ? STATE_CHECKED : STATE_NORMAL;
}

void apply_margins(db_handle button, int32_t style, int32_t part, ui_label_content* record)
{
    ui_style_margins margins{};
    // On failure the record keeps the margins it already has. For an arrow record these are the
    // ones copied from the body.
    if (_ui_style_get_content_margins(style, part, &margins) != 0)
        return;
    // This style uses the smaller margin of each pair on both sides. Left 3 and right 11, for
    // example, become 3 and 3.
    if (int_or(button, ATTR_BUTTON_STYLE, 1) == STYLE_TOOL) {
        margins.left = margins.right = std::min(margins.left, margins.right);
        margins.top = margins.bottom = std::min(margins.top, margins.bottom);
    }
    record->left_margin = margins.left;
    record->top_margin = margins.top;
    record->right_margin = margins.right;
    record->bottom_margin = margins.bottom;
}

const char* image_or(db_handle button, int32_t attribute, const char* fallback)
{
    // An empty name counts as unset, so the fallback image is used for it as well.
    const char* name = text_or_null(button, attribute);
    return name != nullptr && name[0] != 0 ? name : fallback;
}

// The two records of a look.
struct look_records {
    ui_label_content body;
    int32_t body_flags;
    ui_label_content arrow;
    int32_t arrow_flags;
    // False for a split button that has not been measured, and for a plain button whose body is
    // itself the glyph.
    bool has_arrow;
    bool glyph_mode;    // the strip shows an arrow glyph
    bool split_in_menu; // part 9 as the marker: separator line before the arrow column
    // Starts as the stored arrow size, which natural_size writes. fill_records can turn a 0 into
    // -1 for a style whose arrow part spans the whole button.
    int32_t strip;      // the strip's size (-1 whole rectangle)
    // Kept so that measuring_body can take the growth out again.
    int32_t grown;      // what the body's margin on the strip's side grew by
};

// Fills the records for the state; the rectangle is set by the caller.
void fill_records(db_handle button, const drawn_state& s, look_records* out)
{
    *out = look_records{};
    ui_label_content& body = out->body;
    int32_t flags = fill_common_content(button, 36, &body) | UI_LABEL_IMAGE_FLAG | UI_LABEL_BACKGROUND;
    body.accelerator = static_cast<uint32_t>(int_or(button, ATTR_ACCELERATOR_CODE, 0));
    body.alignment = int_or(button, ATTR_BUTTON_ALIGNMENT, 651);
    db_handle menu = DB_HANDLE_ERROR;
    // menu is filled in by this call and used below to line the item up with its menu.
    const bool menu_item = in_menu(button, &menu);
    const int32_t style = int_or(button, ATTR_STYLE_ID, 0);
    int32_t body_part = 0;
    int32_t arrow_part = 0;
    style_parts(button, menu_item, &body_part, &arrow_part);
    body.format.style = static_cast<uint32_t>(style);
    body.format.style_part = body_part;
    apply_margins(button, style, body_part, &body);
    const bool split = is_split(button);
    // Both attributes must be set for a split item in a menu to carry a check mark.
    const bool check_item = flag(button, ATTR_ALLOW_ACTIVATE) && flag(button, ATTR_ALLOW_CHECK);
    const bool highlight = s.highlight != 0;
    const char* glyph = nullptr;
    // This is the right value for split items. The branches for items and buttons without a split
    // replace it with the sensitivity of the menu, because there the whole widget stands for the
    // menu.
    bool body_sens = s.body_sensitive != 0;
    if (menu_item) {
        flags |= UI_LABEL_MENU;
        take_menu_positions(button, menu, &body);
        // The check mark is the image of the body and follows set, not highlight.
        if (split && check_item) {
            body.image = s.set != 0 ? image_or(button, ATTR_SELECTED_IMAGE, "UI Menu CheckButton sel image")
                                    : image_or(button, ATTR_UNSELECTED_IMAGE, "UI Menu CheckButton unsel image");
        } else if (!split) {
            // The glyph is only remembered here. It goes into the arrow record once that has been
            // copied from the body.
            glyph = highlight ? image_or(button, ATTR_SELECTED_IMAGE, "UI Menu Cascade sel image")
                              : image_or(button, ATTR_UNSELECTED_IMAGE, "UI Menu Cascade unsel image");
            body_sens = s.menu_sensitive != 0;
        }
    } else if (!split) {
        const char* own_glyph = highlight ? text_or_null(button, ATTR_SELECTED_IMAGE)
                                          : text_or_null(button, ATTR_UNSELECTED_IMAGE);
        const bool has_text = body.text != nullptr && body.text[0] != 0;
        // An image given for the present highlight state replaces both label and bitmap.
        // glyph_mode is then set without an arrow record, which also keeps the last block of this
        // function from adding a strip.
        if (own_glyph != nullptr && own_glyph[0] != 0) {
            body.text = nullptr;
            body.image = own_glyph;
            // With neither image nor text the button would be blank, so the body shows the stock
            // arrow.
            out->glyph_mode = true;
        } else if (body.image == nullptr && !has_text) {
            body.image = highlight ? "UI Cascade sel image" : "UI Cascade unsel image";
            out->glyph_mode = true;
        }
        body_sens = s.menu_sensitive != 0;
    }
    // The state of the body.
    const int32_t body_state = menu_item ? menu_body_state(button, s, style, body_part, body_sens)
                                         : button_body_state(button, s, style, body_part, split, body_sens);
    // Must come after the branches above, which settle which sensitivity applies to the body.
    body.format.part_state = static_cast<uint32_t>(body_state);
    // The focus mark is left out for menu items, flat buttons, buttons in a popup, and when focus
    // cues are hidden.
    if (!menu_item && (s.draw_flags & FOCUS_FLAG) != 0 && int_or(button, ATTR_BUTTON_STYLE, 1) != STYLE_FLAT &&
        _ui_hide_focus_cues(button) == 0 && _ui_krn_in_popup(button) != 1)
        flags |= UI_LABEL_FOCUS;
    if (_ui_hide_mnemonic_cues(button) != 0)
        flags |= UI_LABEL_HIDE_MNEMONIC;
    out->body_flags = flags;
    // The arrow record: the body's without text, image and accelerator.
    ui_label_content& arrow = out->arrow;
    // Copied once the body is complete, so the arrow inherits its style, margins and colours. The
    // strip is added to the body's margin later and so does not reach the copy.
    arrow = body;
    arrow.text = nullptr;
    arrow.image = nullptr;
    arrow.accelerator = 0;
    arrow.alignment = 551;
    // The arrow part never repeats the focus mark, and it is not laid out as a menu entry unless
    // paint adds that flag again.
    out->arrow_flags = flags & ~(UI_LABEL_FOCUS | UI_LABEL_MENU);
    const int32_t strip = int_or(button, ATTR_CASCADE_ARROW_SIZE, -1);
    out->strip = strip;
    if (menu_item) {
        if (split) {
            out->has_arrow = true;
            out->split_in_menu = true;
            arrow.image = highlight ? image_or(button, ATTR_SELECTED_IMAGE, "UI Menu Cascade sel image")
                                    : image_or(button, ATTR_UNSELECTED_IMAGE, "UI Menu Cascade unsel image");
            // The arrow starts from the body's state and corrects it by the sensitivity of the
            // menu. If a highlighted item has an insensitive body, the body gets STATE_SELECTED
            // while an arrow with a sensitive menu gets STATE_HOT.
            int32_t state = body_state;
            if (state == STATE_HOT || state == STATE_SELECTED)
                state = s.menu_sensitive != 0 ? STATE_HOT : STATE_SELECTED;
            else if (state == STATE_NORMAL && s.menu_sensitive == 0)
                state = STATE_DISABLED;
            arrow.format.part_state = static_cast<uint32_t>(state);
            // The glyph is recoloured just when the style changes the text colour for this state;
            // otherwise it keeps the foreground copied from the body.
            const int32_t text_color = _ui_style_get_text_color(style, body_part, state);
            if (text_color != _ui_style_get_text_color(style, body_part, STATE_NORMAL))
                arrow.image_foreground = text_color;
        } else if (glyph != nullptr) {
            // A submenu item shows its arrow at the right end.
            out->has_arrow = true;
            out->glyph_mode = true;
            arrow.image = glyph;
            // Part -1 and the cleared background flag let the glyph lie on the item's own
            // background, which the body record has already painted across the whole row.
            arrow.format.style_part = -1;
            arrow.format.part_state = static_cast<uint32_t>(body_state);
            out->arrow_flags &= ~UI_LABEL_BACKGROUND;
        }
        return;
    }
    if (split) {
        // Until natural_size has stored a strip size there is nothing to place, so an unmeasured
        // split button draws its body alone.
        out->has_arrow = strip >= 0;
        arrow.format.style_part = arrow_part;
        apply_margins(button, style, arrow_part, &arrow);
        arrow.format.part_state =
            static_cast<uint32_t>(split_arrow_state(button, s, style, arrow_part, body_state));
        if (strip >= 0) {
            const int32_t alignment = label_alignment(button);
            // For these alignments the label moves to the second half and the body keeps the
            // image. The text is handed over, not shared, so it is drawn once.
            if (alignment == ALIGN_RIGHT || alignment == ALIGN_BOTTOM) {
                arrow.text = body.text;
                body.text = nullptr;
            }
            // A style may report a zero size for its arrow part. If the style itself owns that
            // part, the strip becomes -1, strip_rect then yields the whole rectangle, and the part
            // is painted over the entire button. point_in_body deals with the same case by a hit
            // test.
            if (strip == 0 && int_or(button, ATTR_CASCADE_ARROW_PART, -1) >= 0 &&
                _ui_style_part_owner(style, arrow_part, 0) == style)
                out->strip = -1;
        }
        // A half that carries the label gets no image of its own.
        if (arrow.text == nullptr)
            arrow.image = highlight ? text_or_null(button, ATTR_SELECTED_IMAGE) : text_or_null(button, ATTR_UNSELECTED_IMAGE);
        // Empty names are turned into null first, because the next test looks for null alone when
        // it chooses the arrow glyph.
        if (arrow.image != nullptr && arrow.image[0] == 0)
            arrow.image = nullptr;
        if (arrow.text == nullptr && arrow.image == nullptr)
            out->glyph_mode = true;
        return;
    }
    // A plain button: the strip (when measured) shows the arrow glyph.
    if (!out->glyph_mode && strip > 0) {
        out->has_arrow = true;
        out->glyph_mode = true;
        arrow.format.style_part = arrow_part;
        arrow.format.part_state = static_cast<uint32_t>(body_state);
        out->arrow_flags &= ~UI_LABEL_BACKGROUND;
        if (arrow_below(button))
            body.bottom_margin += strip;
        else
            body.right_margin += strip;
        out->grown = strip;
    }
}

// The strip of the rectangle the arrow part covers.
ui_rect strip_rect(const ui_rect& rect, int32_t strip, bool below)
{
    // A negative strip stands for the whole rectangle.
    if (strip < 0)
        return rect;
    if (below)
        return {rect.x, rect.y + rect.height - strip, rect.width, strip};
    // For a rectangle of 80 by 24 at the origin and a strip of 12, this gives x 68 and width 12;
    // with the strip below, the result would be y 12 and height 12 across the full width.
    return {rect.x + rect.width - strip, rect.y, strip, rect.height};
}

int draw_record(ui_gfx* gfx, ui_label_content* record, int32_t flags)
{
    const int result = _ui_label_draw(gfx, record, flags);
    // display_text may point at the record's own text or at a separate block. The separate block
    // is freed here, the text is not. Clearing the pointer afterwards keeps a record that is drawn
    // or copied again from referring to freed memory.
    if (record->display_text != nullptr && record->display_text != record->text)
        freemem(record->display_text);
    record->display_text = nullptr;
    return result;
}

bool is_bottom_strip_part(int32_t part)
{
    return part == PART_SPLIT_DOWN_BOTTOM || part == PART_SPLIT_DOWN_VERT || part == PART_SPLIT_DOWN_DEFAULT_BOTTOM ||
           part == PART_SPLIT_DOWN_DEFAULT_VERT || part == PART_SPLIT_DOWN_TOOL_BOTTOM ||
           part == PART_SPLIT_DOWN_TOOL_VERT;
}

const char* fallback_arrow_glyph(int32_t part, const char* own)
{
    // The stock images go by the direction of the part. Parts not listed, among them -1 for menu
    // glyphs, keep the image passed in.
    if (part == PART_SPLIT_HORZ || part == PART_SPLIT_TOOL_HORZ)
        return "UI FlyOutButton horz unsel image";
    if (part == PART_SPLIT_VERT || part == PART_SPLIT_DOWN_VERT || part == PART_SPLIT_TOOL_VERT ||
        part == PART_SPLIT_DOWN_TOOL_VERT)
        return "UI FlyOutButton vert unsel image";
    return own;
}

void fill_color(ui_gfx* gfx, int32_t color, const ui_rect& r)
{
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, color, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, r.x, r.y, r.width, r.height);
    (void)_ui_gfx_brush_delete(&brush);
}

// Paints the records into the rectangle.
void paint(db_handle button, ui_gfx* gfx, const ui_rect& rect, look_records* look, bool paint_parent, bool bold)
{
    ui_label_content& body = look->body;
    const int32_t style = static_cast<int32_t>(body.format.style);
    body.rect = rect;
    // Either the arrow part or the label alignment can place the strip at the lower edge. The part
    // matters where the arrow record has one, the alignment where it is -1.
    const bool below = is_bottom_strip_part(look->arrow.format.style_part) || arrow_below(button);
    // The body shrinks when the second half has content of its own, such as a label or image. In
    // glyph mode it keeps its full size and the arrow is laid over it. The sizes are held at 0 or
    // above for a button smaller than its strip.
    if (look->has_arrow && !look->split_in_menu && !look->glyph_mode && look->strip >= 0) {
        // The body gives up the strip.
        if (below)
            body.rect.height = std::max(0, body.rect.height - look->strip);
        else
            body.rect.width = std::max(0, body.rect.width - look->strip);
    }
    if (paint_parent && superclass().parent_draw_background != nullptr) {
        const int32_t part = look->has_arrow && look->arrow.format.style_part >= 0 ? look->arrow.format.style_part
                                                                                   : body.format.style_part;
        const int32_t state = static_cast<int32_t>(look->has_arrow ? look->arrow.format.part_state : body.format.part_state);
        // The parent's background is needed wherever it could show through: the body has no style
        // part, the tested part is not opaque in this state, or the body paints no background. It
        // has to be painted before the body, which would otherwise be covered.
        if (body.format.style_part < 0 || _ui_style_part_is_opaque(style, part, state) == 0 ||
            (look->body_flags & UI_LABEL_BACKGROUND) == 0) {
            const ui_point origin = {rect.x, rect.y};
            (void)superclass().parent_draw_background(button, button, &rect, nullptr, &origin, gfx);
        }
    }
    (void)draw_record(gfx, &body, look->body_flags);
    // The arrow comes after the body because in several looks it lies on top of it.
    if (look->has_arrow) {
        ui_label_content& arrow = look->arrow;
        if (look->split_in_menu) {
            arrow.rect = rect;
            (void)_ui_label_layout(&arrow, look->arrow_flags | UI_LABEL_MENU);
            const int32_t column = rect.x + arrow.accelerator_position.x;
            // The separator stands 4 to the left of the accelerator column that the layout call
            // found. Its offset from the left edge is stored below as the arrow size, so for split
            // menu items that attribute is written by painting and holds a position, whereas
            // natural_size stores the extent of a strip.
            const int32_t x = column - 4;
            const int32_t dark = _ui_color_to_native(DARK_SHADOW);
            const int32_t light = _ui_color_to_native(LIGHT_SHADOW);
            int32_t native = 0;
            // Averages the two shadow colours one 8-bit channel at a time, so that no carry runs
            // into the next channel. Channels of 0x40 and 0x80 give 0x60.
            for (int shift = 0; shift < 24; shift += 8)
                native |= ((((dark >> shift) & 0xFF) + ((light >> shift) & 0xFF)) / 2) << shift;
            const int32_t color = _ui_color_from_native(native);
            const int32_t top = rect.y + body.top_margin + 1;
            const int32_t bottom = rect.y + rect.height - body.bottom_margin - 1;
            // Nothing is drawn if no colour could be obtained or if the margins leave no height
            // for the line.
            if (color >= 0 && bottom > top)
                fill_color(gfx, color, {x, top, 1, bottom - top});
            (void)_ui_attr_modify_int(button, ATTR_CASCADE_ARROW_SIZE, x - rect.x);
            // A copy is drawn, so the changes to part and rectangle do not reach the arrow record.
            // The glyph begins one to the right of the line: for an item at x 0 with width 120 and
            // the line at 100, it gets x 101 and width 19.
            ui_label_content glyph = arrow;
            glyph.format.style_part = -1;
            glyph.rect = {x + 1, rect.y, std::max(0, rect.x + rect.width - x - 1), rect.height};
            (void)draw_record(gfx, &glyph, look->arrow_flags & ~UI_LABEL_BACKGROUND);
        } else {
            int32_t strip = look->strip;
            // A submenu item takes its strip from the right margin and not from the stored size: a
            // margin of 3 gives 16.
            if (look->glyph_mode && body.format.style_part == PART_MENU_ITEM)
                strip = std::max(0, body.right_margin + 13);
            arrow.rect = strip_rect(rect, strip, below);
            if (look->glyph_mode) {
                const int32_t part = arrow.format.style_part;
                const int32_t state = static_cast<int32_t>(arrow.format.part_state);
                // An image supplied by the style for this part and state is preferred. The label
                // image below is the fallback, and the way taken by menu glyphs, whose part is -1.
                if (part >= 0 && _ui_style_get_image(style, part, state) != DB_HANDLE_ERROR) {
                    (void)_ui_style_draw_image(gfx, style, part, state, nullptr, 0, &arrow.rect);
                } else {
                    ui_label_content glyph = arrow;
                    glyph.image = fallback_arrow_glyph(part, arrow.image != nullptr ? arrow.image : "UI Cascade unsel image");
                    glyph.format.style_part = -1;
                    // The copied margins belong to the body or the part and could leave a narrow
                    // strip no room, so the glyph gets the full strip.
                    glyph.left_margin = glyph.right_margin = glyph.top_margin = glyph.bottom_margin = 0;
                    int32_t foreground = int_or(button, ATTR_FOREGROUND, 36);
                    if (part >= 0) {
                        // The state's text colour replaces the foreground attribute just where the
                        // style makes it differ from the normal one, for example to dim the arrow
                        // of a disabled button.
                        const int32_t text_color = _ui_style_get_text_color(style, part, state);
                        if (text_color != _ui_style_get_text_color(style, part, STATE_NORMAL))
                            foreground = text_color;
                    }
                    glyph.image_foreground = foreground;
                    // Split buttons still have the background flag here and get the part's
                    // background under the glyph. Plain buttons had it cleared in fill_records, so
                    // the body stays visible. The glyph itself is drawn with flags 0 so as not to
                    // paint a background again.
                    if (part >= 0 && (look->arrow_flags & UI_LABEL_BACKGROUND) != 0)
                        (void)_ui_style_draw_background(gfx, style, part, state, &arrow.rect, nullptr, nullptr);
                    (void)draw_record(gfx, &glyph, 0);
                }
            } else {
                (void)draw_record(gfx, &arrow, look->arrow_flags);
            }
        }
    }
    if (bold) {
        // Painted last so that neither half covers it. With an inset of 2, a button of 100 by 30
        // has an inner area of 96 by 26 at 2,2. The top and bottom bars span the full width and
        // the side bars fill the height between them, so nothing overlaps.
        const int32_t inset = _ui_scale(2);
        const ui_rect inner = {rect.x + inset, rect.y + inset, rect.width - 2 * inset, rect.height - 2 * inset};
        const ui_rect ring[] = {
            {rect.x, rect.y, rect.width, inset},
            {rect.x, inner.y + inner.height, rect.width, rect.y + rect.height - inner.y - inner.height},
            {rect.x, inner.y, inset, inner.height},
            {inner.x + inner.width, inner.y, rect.x + rect.width - inner.x - inner.width, inner.height},
        };
        for (const ui_rect& r : ring) {
            // On a button smaller than the frame some bars come out empty or negative and are
            // skipped.
            if (r.width > 0 && r.height > 0)
                fill_color(gfx, BOLD_FRAME_COLOR, r);
        }
    }
}

void draw_look(db_handle button, ui_gfx* gfx, const ui_rect& rect, const drawn_state& s, bool paint_parent)
{
    // The records are built anew from s for each drawing. What is not part of s, such as text and
    // images, comes from the attributes as they are now, even when an earlier state is painted.
    look_records look;
    fill_records(button, s, &look);
    paint(button, gfx, rect, &look, paint_parent, s.bold != 0);
}

void part_and_state(db_handle button, const drawn_state& s, bool arrow, int32_t* part, int32_t* state)
{
    // Works out the look without drawing, so that draw_button can ask the style about a
    // transition. Part -1 reports that there is no arrow half.
    look_records look;
    fill_records(button, s, &look);
    const ui_label_content& record = arrow ? look.arrow : look.body;
    *part = arrow && !look.has_arrow ? -1 : record.format.style_part;
    *state = static_cast<int32_t>(record.format.part_state);
}

void draw_button(db_handle button, ui_view* view, ui_gfx* paint_gfx, int32_t draw_flags, int32_t view_state)
{
    const drawn_state now = current_state(button, draw_flags, view_state);
    const ui_rect bounds = {0, 0, view->width, view->height};
    bool known = false;
    // The full number of values is required here, so a shorter stored array counts as unknown and
    // the button is drawn without a transition.
    const drawn_state earlier = stored_state(button, &known, STATE_VALUES);
    int32_t duration = 0;
    // A first drawing or an unchanged state leaves the duration at 0.
    if (known && !(earlier == now)) {
        const int32_t style = int_or(button, ATTR_STYLE_ID, 0);
        int32_t old_part = 0;
        int32_t old_state = 0;
        int32_t new_part = 0;
        int32_t new_state = 0;
        part_and_state(button, earlier, false, &old_part, &old_state);
        part_and_state(button, now, false, &new_part, &new_state);
        duration = _ui_style_get_transition_duration(style, old_part, old_state, new_part, new_state);
        // The body decides the duration. The arrow half is consulted when the body has no
        // transition, for instance when just the menu was posted, and it is skipped if the new
        // look has no arrow.
        if (duration == 0) {
            part_and_state(button, earlier, true, &old_part, &old_state);
            part_and_state(button, now, true, &new_part, &new_state);
            if (new_part >= 0)
                duration = _ui_style_get_transition_duration(style, old_part, old_state, new_part, new_state);
        }
    }
    // The painter can be asked for either look: current selects the new record, otherwise the
    // earlier one is used. Both are copies held here, so storing the new state does not disturb
    // the earlier one.
    comp::draw_look_change(
        button, paint_gfx, bounds, duration,
        [&](ui_gfx* gfx, bool current) { draw_look(button, gfx, bounds, current ? now : earlier, true); },
        [&] { store_state(button, now); });
}

// ---- The platform level --------------------------------------------------------------------------

} // namespace

int draw_handler(ui_view* view, void* argument)
{
    const db_handle button = owner_of(view);
    auto* gfx = static_cast<ui_gfx*>(argument);
    // If the transition drew this frame itself, the button is not painted again and the stored
    // state stays as it is.
    if (_ui_gfx_transition_draw(gfx) == 1) {
        (void)_ui_krn_redraw_overlapping(button, nullptr);
        return 0;
    }
    draw_button(button, view, gfx, _ui_view_get_focus() == view ? FOCUS_FLAG : 0, view->state);
    return 0;
}

namespace {

void apply_cursor(db_handle button, ui_view* view)
{
    const char* cursor = text_or_null(button, ATTR_CURSOR);
    // The cursor also shows on an insensitive button whose menu has been made sensitive on its
    // own. The fallback 2 makes an unset attribute count as not explicitly sensitive.
    const bool shows = flag(button, ATTR_SENSITIVE) || int_or(button, ATTR_CASCADE_SENSITIVE, 2) == 1;
    comp::show_cursor(view, cursor, shows);
}

int cascade_native_modify_notify(db_handle button, int32_t attribute)
{
    // Attributes can change before the button has a view; there is nothing to update then.
    ui_view* view = btn_view_of(button);
    if (view == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        apply_visible(button, view);
        return 0;
    // Either kind of sensitivity affects both the look and whether the cursor is shown, see
    // apply_cursor.
    case ATTR_SENSITIVE:
    case ATTR_CASCADE_SENSITIVE:
        apply_cursor(button, view);
        btn_redraw_view(button);
        return 0;
    // A highlighted button shows no caret, so the view's caret is cleared before the redraw.
    case ATTR_HIGHLIGHT:
        if (flag(button, ATTR_HIGHLIGHT))
            _ui_view_set_caret(view, nullptr, nullptr);
        btn_redraw_view(button);
        return 0;
    case ATTR_CURSOR:
        apply_cursor(button, view);
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(button, view);
        return 0;
    // These attributes change the picture alone, so a redraw is enough. An attribute whose change
    // should show must be listed here, since the default branch does nothing.
    case ATTR_BITMAP:
    case ATTR_LABEL:
    case ATTR_IMAGE_FG:
    case ATTR_IMAGE_BG:
    case ATTR_SELECTED_IMAGE:
    case ATTR_UNSELECTED_IMAGE:
    case ATTR_STYLE_AWARE:
    case ATTR_ALIGNMENT:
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
    case ATTR_ALLOW_ACTIVATE:
    case ATTR_STYLE:
    case ATTR_CASCADE_ACTIVATING:
    case ATTR_FONT:
        btn_redraw_view(button);
        return 0;
    default:
        return 0;
    }
}

int cascade_native_realize(db_handle parent, db_handle button, const char*)
{
    return create_view_with_input(parent, button, &handlers(), cascade_native_modify_notify);
}

int cascade_native_unrealize(db_handle button)
{
    // Without a view nothing was realized, so this succeeds without doing anything.
    if (btn_view_of(button) == nullptr)
        return 0;
    (void)set_posted(button, 0);
    // The menu is unposted before this, while the view still exists; its result is ignored so that
    // the view is destroyed in any case.
    return destroy_view(button);
}

// Stands in the rows of platforms without this component and reports failure.
int cascade_refuse_posted(db_handle, int32_t)
{
    return -1;
}

// The platform row: realize, modify notification, unrealize, geometry,
// set posted.
struct cascade_row {
    KrnCreatePlatformFn* realize;
    KrnAttrFn* modify_notify;
    KrnInstFn* unrealize;
    KrnRectFn* geometry;
    int (*set_posted)(db_handle button, int32_t on);
};

// Indexed by the system row, so the order of the rows matters. The first has no functions, the
// next three refuse each call, and the last holds the working implementation.
constexpr cascade_row s_cascade_rows[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect, cascade_refuse_posted},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect, cascade_refuse_posted},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect, cascade_refuse_posted},
    {cascade_native_realize, cascade_native_modify_notify, cascade_native_unrealize, _ui_checkbtn_set_geometry,
     set_posted},
};

const cascade_row& cascade_platform()
{
    return comp::row_for(s_cascade_rows, _ui_get_sysdep_row());
}

// A body record for measuring: no state, flat parts for flat buttons, 651
// as 551 for a button showing its Bitmap or label.
int32_t measuring_body(db_handle button, ui_label_content* record, bool* glyph_mode)
{
    look_records look;
    // Measures a neutral look: sensitive in both halves and neither pressed, highlighted nor
    // focused. The natural size thus does not change with the state of the button.
    drawn_state s{};
    s.menu_sensitive = 1;
    s.body_sensitive = 1;
    fill_records(button, s, &look);
    *record = look.body;
    // The size adds the arrow part to the body as its style gives it: the
    // margin the last measure's strip added to the body is not counted.
    if (look.grown > 0) {
        // With a strip of 12 left from an earlier measure, natural_size would otherwise count 12
        // twice, once in this margin and once as the arrow's own size.
        if (arrow_below(button))
            record->bottom_margin -= look.grown;
        else
            record->right_margin -= look.grown;
    }
    record->format.style_part = measured_part(button, record->format.style_part);
    record->format.part_state = 0;
    *glyph_mode = look.glyph_mode && !look.has_arrow;
    if (!*glyph_mode && record->alignment == 651)
        record->alignment = 551;
    // The focus mark must not influence the size.
    return look.body_flags & ~UI_LABEL_FOCUS;
}

} // namespace


ui_view* view_of(db_handle button)
{
    return btn_view_of(button);
}

void redraw(db_handle button)
{
    if (btn_view_of(button) != nullptr)
        btn_redraw_view(button);
}

int platform_notify(db_handle button, int32_t attribute)
{
    return comp::call_row_slot(cascade_platform().modify_notify, button, attribute);
}

int platform_destroy(db_handle button)
{
    return comp::drop_platform_level(button, cascade_platform().unrealize);
}

int platform_set_posted(db_handle button, int32_t on)
{
    return comp::call_row_slot(cascade_platform().set_posted, button, on);
}

// Tells whether the current row has a realize function at all. A row that refuses also returns
// true here and fails in platform_realize.
bool platform_can_realize()
{
    return cascade_platform().realize != nullptr;
}

int platform_realize(db_handle button)
{
    // The slot is called directly, without a null test, so platform_can_realize must have returned
    // true before.
    return cascade_platform().realize(_ui_krn_get_parent(button), button, nullptr);
}

int platform_geometry(db_handle button, const ui_rect* rectangle)
{
    return comp::call_row_slot(cascade_platform().geometry, button, rectangle);
}

ui_size natural_size(db_handle button)
{
    ui_label_content record{};
    bool glyph_mode = false;
    const int32_t flags = measuring_body(button, &record, &glyph_mode);
    // The size is measured on a copy, because the unmeasured record is needed again for the
    // variants below.
    ui_label_content measured = record;
    (void)_ui_label_get_size(&measured, flags);
    ui_size size = {measured.natural_width, measured.natural_height};
    // Both results are written to the attributes at the end, where fill_records, point_in_body and
    // on_body read them. They stay -1 for menu items and when the style gives no arrow size, which
    // means no strip.
    int32_t arrow_size = -1;
    int32_t arrow_part_out = -1;
    if ((flags & UI_LABEL_MENU) != 0) {
        // The body may show a check mark or another image in place of the bitmap. Measuring both
        // and taking the larger width and height makes the item fit either.
        if (const char* bitmap = text_or_null(button, ATTR_BITMAP); bitmap != nullptr && bitmap[0] != 0) {
            ui_label_content with_bitmap = record;
            with_bitmap.image = bitmap;
            (void)_ui_label_get_size(&with_bitmap, flags);
            size.width = std::max(size.width, with_bitmap.natural_width);
            size.height = std::max(size.height, with_bitmap.natural_height);
        }
        fit_menu_check(flags, &size);
    } else {
        const bool split = is_split(button);
        int32_t body_part = 0;
        int32_t arrow_part = 0;
        style_parts(button, false, &body_part, &arrow_part);
        const int32_t style = int_or(button, ATTR_STYLE_ID, 0);
        ui_size arrow{};
        // An unmeasured split button can report glyph_mode as well, since its arrow record has no
        // content yet, so split is tested first. A plain button that is just a glyph gets no
        // further arrow.
        if ((split || !glyph_mode) && _ui_style_get_size(style, arrow_part, &arrow) == 0) {
            const int32_t alignment = label_alignment(button);
            // The halves are measured apart, image with the body part and label with the arrow
            // part and its margins. An image half of 20 by 16 and a label half of 50 by 14 give 70
            // by 16 and a strip of 50.
            if (split && alignment == ALIGN_RIGHT) {
                ui_label_content without_text = record;
                without_text.text = nullptr;
                (void)_ui_label_get_size(&without_text, flags);
                ui_label_content text_part = record;
                text_part.image = nullptr;
                text_part.format.style_part = arrow_part;
                apply_margins(button, style, arrow_part, &text_part);
                (void)_ui_label_get_size(&text_part, flags);
                size = {without_text.natural_width + text_part.natural_width,
                        std::max(without_text.natural_height, text_part.natural_height)};
                arrow_size = text_part.natural_width;
            } else if (split && alignment == ALIGN_BOTTOM) {
                ui_label_content without_text = record;
                without_text.text = nullptr;
                (void)_ui_label_get_size(&without_text, flags);
                ui_label_content text_part = record;
                text_part.image = nullptr;
                text_part.format.style_part = arrow_part;
                apply_margins(button, style, arrow_part, &text_part);
                (void)_ui_label_get_size(&text_part, flags);
                size = {std::max(without_text.natural_width, text_part.natural_width),
                        without_text.natural_height + text_part.natural_height};
                arrow_size = text_part.natural_height;
            } else if (alignment == ALIGN_TOP) {
                // A body of 60 by 20 and an arrow height of 12 give 60 by 32. Split and plain
                // buttons are treated alike here.
                size.height += arrow.height;
                arrow_size = arrow.height;
                arrow_part_out = arrow_part;
            } else if (alignment == ALIGN_RIGHT || alignment == ALIGN_BOTTOM) {
                // A plain button with these alignments gets a strip of 0, which fill_records does
                // not turn into an arrow because it asks for more than 0.
                arrow_size = 0;
            } else {
                size.width += arrow.width;
                arrow_size = arrow.width;
                // The part is recorded where the strip's size came from the style. A strip of 0
                // together with a recorded part is what leads to the whole-button arrow and the
                // hit test.
                arrow_part_out = arrow_part;
            }
        }
    }
    (void)_ui_attr_modify_int(button, ATTR_CASCADE_ARROW_SIZE, arrow_size);
    (void)_ui_attr_modify_int(button, ATTR_CASCADE_ARROW_PART, arrow_part_out);
    return size;
}

// Returns 1 for a point on the body and 0 for one on the arrow part or outside the button.
int point_in_body(db_handle button, int32_t x, int32_t y)
{
    const int32_t strip = int_or(button, ATTR_CASCADE_ARROW_SIZE, -1);
    const bool below = arrow_below(button);
    const int32_t strip_width = below ? 0 : std::max(0, strip);
    const int32_t strip_height = below ? std::max(0, strip) : 0;
    const int32_t width = int_or(button, ATTR_WIDTH, 0);
    const int32_t height = int_or(button, ATTR_HEIGHT, 0);
    // The upper bounds are exclusive. With a width of 80 and a strip of 12 at the right, x 67 is
    // on the body and x 68 is not.
    if (x < 0 || x >= width - strip_width || y < 0 || y >= height - strip_height)
        return 0;
    // A real strip has settled the question by its rectangle. A zero or unset strip needs the
    // style's answer below.
    if (strip_width > 0 || strip_height > 0)
        return 1;
    const int32_t part = int_or(button, ATTR_CASCADE_ARROW_PART, -1);
    if (part == -1)
        return 1;
    const ui_rect whole = {0, 0, width, height};
    const ui_point point = {x, y};
    // The part is tested against the whole button because it is painted over the whole button. A
    // hit means the arrow part, so the result is inverted.
    return _ui_style_hit_test(int_or(button, ATTR_STYLE_ID, 0), part, 0, &whole, &point) == 1 ? 0 : 1;
}

bool on_body(db_handle button, int32_t x, int32_t y)
{
    // If the button has no activation of its own, or has no strip size yet, there is no second
    // half to tell apart, and any point counts as the body, without a look at the coordinates.
    if (!flag(button, ATTR_ALLOW_ACTIVATE) || int_or(button, ATTR_CASCADE_ARROW_SIZE, -1) < 0)
        return true;
    return point_in_body(button, x, y) == 1;
}

// Tells whether a given state could alter the picture: 1 if so, 0 if the style defines it for
// neither sensitive half.
int state_changes_look(db_handle button, int32_t state)
{
    db_handle menu = DB_HANDLE_ERROR;
    // Menu items report a change without asking the style.
    if (in_menu(button, &menu))
        return 1;
    const bool body = body_sensitive(button);
    const bool menu_part = menu_part_sensitive(button);
    if (!body && !menu_part)
        return 0;
    int32_t body_part = 0;
    int32_t arrow_part = 0;
    style_parts(button, false, &body_part, &arrow_part);
    const int32_t style = int_or(button, ATTR_STYLE_ID, 0);
    if (body && _ui_style_part_defined(style, body_part, state) == 1)
        return 1;
    // The arrow half shows the opposite pointer state of the body, as in split_arrow_state, so
    // STATE_HOT and STATE_HOVER are swapped before its part is looked up.
    const int32_t arrow_state = state == STATE_HOT ? STATE_HOVER : state == STATE_HOVER ? STATE_HOT : state;
    return menu_part && _ui_style_part_defined(style, arrow_part, arrow_state) == 1 ? 1 : 0;
}

int draw_foreground(db_handle button, ui_gfx* gfx, const ui_rect* area)
{
    const int32_t background = int_or(button, ATTR_BACKGROUND, COLOR_NONE);
    if (background != COLOR_NONE)
        fill_color(gfx, background, *area);
    bool known = false;
    // Ten values are enough here, as the missing bold value counts as 0. Preferring the stored
    // record repeats the look that was last drawn.
    drawn_state s = stored_state(button, &known, 10);
    if (!known) {
        s = current_state(button, 0, 0);
        // Without a stored record an activation in progress is shown as a press with the pointer
        // inside, which gives a sensitive split button STATE_PRESSED.
        if (s.activating != 0) {
            s.pressed = 1;
            s.view_state = UI_VIEW_STATE_INSIDE | UI_VIEW_STATE_PRESSED;
        }
    }
    // Paints into the caller's area without the parent's background, and does not store the state,
    // so the next draw_button still compares with what it last stored.
    draw_look(button, gfx, *area, s, false);
    return 0;
}

int32_t measuring_content(db_handle button, ui_label_content* record)
{
    bool glyph_mode = false;
    const int32_t flags = measuring_body(button, record, &glyph_mode);
    // Callers of this function get the fixed alignment in any case, whereas measuring_body
    // replaces just 651, and not in glyph mode.
    record->alignment = 551;
    return flags;
}

} // namespace cascade
