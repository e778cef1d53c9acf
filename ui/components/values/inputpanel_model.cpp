// This module implements the InputPanel's class record and its private
// TextArea: the registration of the defaults, application attributes,
// operations and trail actions, the field made at set-up with the keyclass
// whose attributes the two share, the field's actions routed back to the
// panel, the operations (fractions, the field's own, replay), the geometry,
// focus and drawing slots passed to the field, and the trail data.
#include <cstring>
#include <iterator>
#include <string>

#include "ui/components/values/inputpanel.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/values/internal/inputpanel_internal.h"
#include "ui/components/typed_values/internal/typed_value_internal.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_support.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_family.h"
#include "coretools/services/ct_flags.h"

namespace inputpanel {

namespace {

constexpr int32_t TEXT_AREA_CLASS = 32;
constexpr const char* FIELD_NAME = ".TextArea";

// Operations of the class and those the panel answers itself.
enum : int32_t {
    // The two fraction operations are handled by the panel's own code. The others in this list
    // also stand in answered_on_panel, which sends them to the superclass instead of the field.
    OP_GET_COMPONENT_SIZE = 2003,
    OP_SET_FRACTION_VALUE = 2051,
    OP_GET_FRACTION_VALUE = 2052,
    OP_GET_COMPONENT_POS = 2155,
    OP_SET_COMPONENT_SIZE = 2156,
    OP_SET_COMPONENT_POS = 2157,
    OP_SET_COMPONENT_ANCHOR_POS = 2158,
    OP_GET_COMPONENT_MIN_SIZE = 2218,
    OP_GET_COMPONENT_RECT = 2296,
    OP_SET_COMPONENT_RECT = 2297,
};

intptr_t wide_default(const char16_t* text)
{
    return reinterpret_cast<intptr_t>(text);
}

// The defaults table stores doubles by address, so these values need static storage and cannot be
// written as literals in the table.
constexpr double MIN_DOUBLE_DEFAULT = -DOUBLE_LIMIT;
constexpr double MAX_DOUBLE_DEFAULT = DOUBLE_LIMIT;
constexpr double ZERO = 0.0;

enum : int32_t {
    ATTR_LABEL_TEXT = 2,
    ATTR_EDITABLE = 14,
    ATTR_POPUP_WHEN_INSEN = 388,
    ATTR_INHERIT_POPUP_MENU = 529,
    ATTR_VALUES = 407,
    ATTR_MATCH_LENGTH = 408,
    ATTR_MATCH_CASE = 409,
    ATTR_COMPLETE_MATCH = 414,
    ATTR_READ_ONLY = 314,
    ATTR_GRAVITY = 340,
    ATTR_READING_ORDER = 450,
    ATTR_CARET_VISIBLE = 320,
    ATTR_SELECTION_VISIBLE = 196,
    ATTR_AUTO_HIGHLIGHT = 344,
    ATTR_ACTIVATE_ON_RETURN = 357,
    ATTR_ALLOW_RETURN = 358,
    ATTR_ALLOW_TAB = 359,
    ATTR_ALLOW_KBD_NAVIGATE = 395,
    ATTR_AUTO_SENSITIVE = 536,
    ATTR_TOKEN_LINK = 498,
    ATTR_LINK_COLOR = 499,
    ATTR_LINK = 500,
    ATTR_UNDO_BUFFER_SIZE = 377,
    ATTR_COMPRESS_UNDOS = 391,
    ATTR_CARET_ROW = 569,
    ATTR_CARET_COLUMN = 570,
    ATTR_SEL_ANCHOR_ROW = 315,
    ATTR_SEL_ANCHOR_COLUMN = 316,
    ATTR_MIN_COLUMNS = 194,
};

// Each entry is an attribute with a pointer-sized value: integers stand in it directly, texts and
// doubles by address. UI_ATTR_END closes the list. Digits -1 beside "%.*lf" is a pair that
// typed_value::format_double prints as "%lf", so 1.5 would become "1.500000".
const ui_attr_default s_panel_defaults[] = {
    {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 0}, {ATTR_ATTACH_BOTTOM, 0},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_GRAVITY, 9}, {ATTR_ACTIVATE_ON_RETURN, 1}, {ATTR_ALLOW_RETURN, 0}, {ATTR_ALLOW_TAB, 0},
    {ATTR_ALWAYS_HAS_FOCUS, 0}, {ATTR_INPUT_TYPE, TYPE_WIDE_STRING}, {ATTR_INTEGER, 0},
    {ATTR_MIN_INTEGER, -2147483647}, {ATTR_MAX_INTEGER, 2147483647},
    {ATTR_DOUBLE, reinterpret_cast<intptr_t>(&ZERO)},
    {ATTR_MIN_DOUBLE, reinterpret_cast<intptr_t>(&MIN_DOUBLE_DEFAULT)},
    {ATTR_MAX_DOUBLE, reinterpret_cast<intptr_t>(&MAX_DOUBLE_DEFAULT)}, {ATTR_DIGITS, -1},
    {ATTR_DOUBLE_FORMAT, text_default("%.*lf")}, {ATTR_SHOW_SIGN, 0}, {ATTR_STRING, text_default("")},
    {ATTR_WIDE_STRING, wide_default(u"")}, {ATTR_ORDINAL, 0}, {ATTR_NUMERATOR, 0}, {ATTR_DENOMINATOR, 1},
    {ATTR_RELATION, reinterpret_cast<intptr_t>(&ZERO)}, {ATTR_MIXED_VALUE, 0}, {ATTR_VALUE_CHANGED, 0},
    {ATTR_CHANGED, 0}, {ATTR_UPDATE_COMMAND, text_default("")}, {ATTR_UPDATE_COMMAND_ID, 0},
    {ATTR_UNDO_BUFFER_SIZE, 1}, {ATTR_COMPRESS_UNDOS, 1},
    {ATTR_CURSOR, text_default("UI ibeam cursor image")}, {ATTR_MAX_LEN, 32}, {ATTR_COLUMNS, 16},
    {ATTR_MIN_COLUMNS, 4}, {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, 22}, {ATTR_LINK_COLOR, 42},
    {ATTR_PASSWORD_CHAR, 9679}, {ATTR_TOKEN_START, 60}, {ATTR_TOKEN_END, 62},
    // The rest of what the field shares, as the TextArea starts it.
    {ATTR_VALUE, wide_default(u"")}, {ATTR_RICH_VALUE, wide_default(u"")}, {ATTR_RICH_TEXT, 0},
    {ATTR_LABEL_TEXT, wide_default(u"")}, {ATTR_HELP_TEXT, wide_default(u"")}, {ATTR_EDITABLE, 1},
    {ATTR_MATCH_LENGTH, 0}, {ATTR_MATCH_CASE, 1}, {ATTR_COMPLETE_MATCH, 0}, {ATTR_VALUES, 0},
    {ATTR_SYMBOL_NAMES, 0}, {ATTR_SYMBOL_IMAGES, 0}, {ATTR_SIZE_BY_CONTENTS, 0}, {ATTR_FIXED_WIDTH, 1},
    {ATTR_READING_ORDER, 0}, {ATTR_CARET_VISIBLE, 1}, {ATTR_SELECTION_VISIBLE, 0}, {ATTR_AUTO_HIGHLIGHT, 0},
    {ATTR_ALLOW_KBD_NAVIGATE, 1}, {ATTR_PASSWORD, 0}, {ATTR_TOKEN_LINK, 0}, {ATTR_LINK, text_default("")},
    {ATTR_DECORATED, 1}, {ATTR_TRACKING, 0}, {ATTR_TEXT_CHANGED, 0}, {ATTR_REDRAW, 1}, {ATTR_KEY_PRESSED, 0},
    {ATTR_CARET_ROW, 0}, {ATTR_CARET_COLUMN, 0}, {ATTR_SEL_ANCHOR_ROW, 0}, {ATTR_SEL_ANCHOR_COLUMN, 0},
    {ATTR_SENSITIVE, 1}, {ATTR_AUTO_SENSITIVE, 0}, {ATTR_VISIBLE, 1}, {ATTR_MAPPED, 0},
    {ATTR_STYLE, text_default("")}, {ATTR_STYLE_AWARE, 0}, {ATTR_FONT_CLASS, 0},
    {ATTR_FONT_NAME, text_default("")}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)}, {ATTR_VALID_DROP_SITE, 1},
    {ATTR_VALID_DROP_TYPES, 0}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0}, {ATTR_WIDTH_GROUP, 0},
    {ATTR_HEIGHT_GROUP, 0}, {ATTR_INHERIT_POPUP_MENU, 0}, {ATTR_POPUP_WHEN_INSEN, 0},
    {ATTR_FONT, -1}, {ATTR_STYLE_ID, 0}, {ATTR_CLASS_PARTS, 0},
    {UI_ATTR_END, 0},
};

const int32_t s_panel_appl_attrs[] = {
    188, 189, 2,   15,  505, 508, 13,  407, 408, 409, 414, 14,  314, 25,  405, 404, 277, 278, 182, 183, 12,  194,
    340, 450, 320, 196, 364, 202, 34,  137, 269, 363, 268, 324, 344, 357, 358, 359, 330, 5,   536, 3,   43,  519,
    76,  360, 307, 308, 309, 242, 259, 115, 116, 117, 252, 253, 254, 271, 416, 514, 250, 251, 255, 256, 257, 395,
    210, 211, 42,  260, 261, 262, 498, 499, 500, 420, 421, 177, 377, 391, 128, 569, 570, 315, 316,
};
// The asserted count makes a lost or doubled entry in the bare numbers fail the build. Change it
// together with the list.
static_assert(std::size(s_panel_appl_attrs) == 85);

// What the field's keyclass leaves to the panel.
const int32_t s_shared_attrs[] = {
    5,   536, 3,   43,  519, 76,  520, 360, 307, 308, 309, 791, 505, 508, 210, 211, 207, 529, 388, 405, 404, 2,
    15,  407, 408, 409, 414, 13,  14,  25,  364, 202, 277, 278, 182, 183, 12,  194, 340, 450, 320, 196, 34,  137,
    269, 363, 324, 344, 357, 358, 359, 395, 30,  330, 498, 499, 500, 377, 391, 128, 569, 570, 315, 316,
};
// Value (15) is among the shared attributes, which is why pull_field_value can bring the field's
// text to the panel by a notification alone. The list is not a subset of the application
// attributes: 388 and 529, for example, are shared but not offered there.
static_assert(std::size(s_shared_attrs) == 64);

// Only the panel's own set stands here; add_field_operations adds those of the TextArea when a
// panel is set up.
const int32_t s_panel_operations[] = {
    OP_SET_FRACTION_VALUE, OP_GET_FRACTION_VALUE, OP_GET_COMPONENT_POS,       OP_GET_COMPONENT_SIZE,
    OP_GET_COMPONENT_RECT, OP_SET_COMPONENT_POS,  OP_SET_COMPONENT_ANCHOR_POS, OP_SET_COMPONENT_SIZE,
    OP_SET_COMPONENT_RECT,
};

// This list differs from the routed one below: Enter and Exit are routed from the field but not
// written to the trail, while FocusOut is a trail action that routed_action does not handle.
const int32_t s_panel_trail_actions[] = {UI_ACTION_ACTIVATE, UI_ACTION_INPUT,    UI_ACTION_UPDATE,
                                         UI_ACTION_LINK,     UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT,
                                         UI_ACTION_MOVE,     UI_ACTION_KEY};

// The field's actions that reach the panel.
const int32_t s_routed_actions[] = {UI_ACTION_ACTIVATE, UI_ACTION_UPDATE, UI_ACTION_INPUT,
                                    UI_ACTION_MOVE,     UI_ACTION_LINK,   UI_ACTION_KEY,
                                    UI_ACTION_ENTER,    UI_ACTION_EXIT,   UI_ACTION_FOCUS_IN};

// Per start of the toolkit: the field's keyclass and whether the
// TextArea's operations were added to the class.
struct class_state {
    // Made by the first make_field and reused by later panels. KRN_NO_KEYCLASS means not made yet,
    // so a failed attempt is repeated with the next panel.
    uint16_t keyclass = KRN_NO_KEYCLASS;
    bool operations_added = false;
    // The method record as it was before get_methods put the panel's slots in. The operations and
    // trail slots reach the superclass through it.
    ui_krn_inst_methods superclass{};
};

class_state& state()
{
    static class_state s_state;
    return s_state;
}

bool has_callbacks(db_handle component, int32_t action)
{
    return _ui_krn_action_is_set(component, action) == 1;
}

// Null for a missing field, so the slots that forward to the field need a single null test before
// they look at the slot itself.
const ui_krn_inst_methods* field_methods(db_handle field)
{
    return field != DB_HANDLE_ERROR ? _ui_krn_get_inst_methods(field) : nullptr;
}

// A missing focus is ruled out first. Both the focus and field_of can be DB_HANDLE_ERROR, and
// comparing them would report a panel without a field as focused.
bool focus_inside(db_handle panel)
{
    const db_handle focus = _ui_get_focus_component();
    if (focus == DB_HANDLE_ERROR)
        return false;
    return focus == panel || focus == field_of(panel);
}

// The field's text pulled into the shared Value, _TextChanged kept as the
// field had it.
void pull_field_value(db_handle panel)
{
    // Read before the notification, because the pull may change the flag and the old value is put
    // back afterwards.
    const int32_t text_changed = int_of(panel, ATTR_TEXT_CHANGED);
    _ui_notify_child_value(panel);
    (void)_ui_attr_modify_int(panel, ATTR_TEXT_CHANGED, text_changed);
}

// The field's focus-in pulls the focus onto the panel that always has it.
void focus_always_focused(db_handle panel)
{
    // An unrealized panel cannot take the focus yet, and one inside a popup is left out, so
    // opening a popup does not pull the focus to it this way.
    if (flag(panel, ATTR_ALWAYS_HAS_FOCUS) && is_realized(panel) && _ui_krn_in_popup(panel) != 1)
        (void)_ui_krn_set_focus(panel);
}

// ---- The field's actions ----------------------------------------------------------------------

int routed_action(intptr_t data, intptr_t extra)
{
    // The data and extra values are the ones make_field registered: the panel's handle and the
    // action's code. One function can therefore serve all routed actions.
    const auto panel = static_cast<db_handle>(data);
    const auto action = static_cast<int32_t>(extra);
    // The action may arrive after the panel's record is gone, and then there is nothing left to
    // update.
    if (db_is_key_handle(panel) != 1)
        return 0;
    switch (action) {
    case UI_ACTION_ACTIVATE:
        // In the mixed-value state the panel has no single value to report, so Activate is
        // swallowed. Input and Update clear that state, after which Activate passes again.
        if (!flag(panel, ATTR_MIXED_VALUE))
            (void)_ui_krn_fire_action(panel, UI_ACTION_ACTIVATE);
        return 0;
    case UI_ACTION_UPDATE: {
        (void)_ui_attr_modify_int(panel, ATTR_MIXED_VALUE, 0);
        (void)_ui_attr_modify_int(panel, ATTR_VALUE_CHANGED, 1);
        // Two cases stop here with the flags above already set. While a trail plays, an Update
        // without a preceding Input is dropped. While the focus is on the panel or its field, the
        // Update is not passed on from here, since editing is still going on.
        const bool changed = flag(panel, ATTR_CHANGED);
        if ((!changed && _ui_krn_trail_is_playing() != 0) || focus_inside(panel))
            return 0;
        pull_field_value(panel);
        (void)_ui_krn_fire_action_flag(panel, UI_ACTION_UPDATE, 1);
        // A handler of the Update may have destroyed the panel, so the handle is checked again
        // before the flag is written.
        if (db_is_key_handle(panel) == 1)
            (void)_ui_attr_modify_int(panel, ATTR_CHANGED, 0);
        return 0;
    }
    case UI_ACTION_INPUT:
        (void)_ui_attr_modify_int(panel, ATTR_MIXED_VALUE, 0);
        (void)_ui_attr_modify_int(panel, ATTR_CHANGED, 1);
        (void)_ui_attr_modify_int(panel, ATTR_VALUE_CHANGED, 1);
        // The flags are set for each Input, but the text is pulled and the action fired only when
        // one of the three conditions holds. Without a listener, typing "12" just marks the panel
        // twice, and the typed value has to be brought up to date later, as get_fraction does
        // through parse_pending.
        if (get_always_push_actions() != 0 || has_callbacks(panel, UI_ACTION_INPUT) ||
            _ui_krn_in_component_set(panel) == 1) {
            // The pull comes before the fire so that handlers asking for Value find the new text.
            pull_field_value(panel);
            (void)_ui_krn_fire_action(panel, UI_ACTION_INPUT);
        }
        return 0;
    case UI_ACTION_MOVE:
    case UI_ACTION_LINK:
        (void)_ui_krn_fire_action(panel, action);
        return 0;
    // Key, Enter and Exit are fired only when the panel has an action set for them, while Move and
    // Link are passed on in any case.
    case UI_ACTION_KEY:
        if (has_callbacks(panel, action))
            (void)_ui_krn_fire_action_flag(panel, action, 1);
        return 0;
    case UI_ACTION_ENTER:
    case UI_ACTION_EXIT:
        if (has_callbacks(panel, action))
            (void)_ui_krn_fire_action(panel, action);
        return 0;
    // The field's FocusIn is not fired on the panel; it only serves to move the focus to a panel
    // with AlwaysHasFocus.
    case UI_ACTION_FOCUS_IN:
        focus_always_focused(panel);
        return 0;
    default:
        return 0;
    }
}

// ---- Set-up ---------------------------------------------------------------------------------

// The TextArea's operations become the panel's, once per start.
void add_field_operations()
{
    // The flag is set only after a successful addition, so if a class is not found or the addition
    // fails, the next panel's set-up tries again.
    if (state().operations_added)
        return;
    const db_handle area_class = krn_get_class_key_by_id(TEXT_AREA_CLASS);
    const db_handle panel_class = krn_get_class_key_by_id(KRN_CLASS_INPUT_PANEL);
    const int32_t* operations = nullptr;
    // A missing TextArea class becomes a count of -1, which the test below treats like an empty
    // set.
    const int32_t count = area_class != DB_HANDLE_ERROR ? _ui_krn_get_class_ops(area_class, &operations) : -1;
    if (count <= 0 || panel_class == DB_HANDLE_ERROR)
        return;
    // A copy: adding to the panel's set may move the TextArea's.
    const std::basic_string<int32_t> copy(operations, static_cast<size_t>(count));
    if (_ui_krn_add_class_ops(panel_class, copy.data(), count) == 0)
        state().operations_added = true;
}

// Tells whether the typed value still equals its default, in which case input_setup may take it
// from the Value text. String kinds answer false because their value is a text and has no zero.
bool typed_value_is_zero(db_handle panel)
{
    switch (input_type(panel)) {
    case TYPE_INTEGER:
        return int_of(panel, ATTR_INTEGER) == 0;
    case TYPE_DOUBLE:
        return double_of(panel, ATTR_DOUBLE) == 0.0;
    case TYPE_FRACTION:
        // The default fraction is exactly 0, 0 and 1. A fraction of 0, 0 and 2 therefore counts as
        // set by the application and is not replaced from the text.
        return int_of(panel, ATTR_ORDINAL) == 0 && int_of(panel, ATTR_NUMERATOR) == 0 &&
               int_of(panel, ATTR_DENOMINATOR) == 1;
    case TYPE_RELATION:
        return double_of(panel, ATTR_RELATION) == 0.0;
    default:
        return false;
    }
}

db_handle make_field(db_handle panel)
{
    // The keyclass belongs to the class and not to one panel: the first panel makes it and later
    // ones reuse it.
    if (state().keyclass == KRN_NO_KEYCLASS)
        state().keyclass = _ui_krn_make_shared_attr_keyclass(panel, TEXT_AREA_CLASS, count_of(s_shared_attrs),
                                                              s_shared_attrs);
    if (state().keyclass == KRN_NO_KEYCLASS)
        return DB_HANDLE_ERROR;
    const char* cursor = text_or_null(panel, ATTR_CURSOR);
    // The attribute slots below hold only the address of this text, so the copy has to live until
    // the field is created.
    const std::string cursor_name = cursor != nullptr ? cursor : "";
    // Pairs of attribute and value, closed by 0. One row, also as the minimum, keeps the TextArea
    // to a one-line field.
    const ui_attr_slot attributes[] = {ATTR_CURSOR, reinterpret_cast<intptr_t>(cursor_name.c_str()),
                                       ATTR_ROWS, 1, ATTR_MIN_ROWS, 1, ATTR_SCROLL_BAR_POSITION, 5, 0};
    const db_handle field =
        _ui_krn_create_sub_component(panel, FIELD_NAME, TEXT_AREA_CLASS, state().keyclass, 0, attributes);
    if (field == DB_HANDLE_ERROR)
        return field;
    (void)_ui_attr_modify_str(panel, ATTR_CURSOR, "");
    // The action is given twice: once as the action to listen for and once as the extra value that
    // routed_action switches on.
    for (int32_t action : s_routed_actions)
        (void)_ui_krn_add_action(field, action, routed_action, static_cast<intptr_t>(panel), action);
    return field;
}

// The order matters: the typed value is settled first, then its text is formatted, and only then
// is the field made, so the Value it shares is already in its final form. A field that exists
// already is kept.
int input_setup(db_handle, db_handle panel, const char*)
{
    add_field_operations();
    // The Value text counts only when the typed value is still zero and the text fits the type.
    // With Integer 0 and Value "42", update_value gets "42"; with Integer 7 it is not called, and
    // the number wins over the text.
    if (typed_value_is_zero(panel) && valid_for_type(input_type(panel), wide_text_or_null(panel, ATTR_VALUE))) {
        // A copy, so that update_value works on a text of its own and not on the storage of the
        // attribute it may replace.
        std::u16string text = wide_text_or_null(panel, ATTR_VALUE);
        update_value(panel, text.data());
    }
    format_value(panel, false);
    if (field_of(panel) == DB_HANDLE_ERROR && make_field(panel) == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create the text area of InputPanel: %s", "input_setup",
                    path(panel));
        return -1;
    }
    (void)_ui_krn_set_trail_output(panel, UI_ACTION_KEY, 0);
    return 0;
}

// make_field moves the cursor's name to the field and leaves the panel's own Cursor empty. A
// copied panel would start without a cursor, so the name is fetched back from the source's field.
int input_copy_cursor(db_handle source, db_handle instance, const char*)
{
    const db_handle field = field_of(source);
    if (const char* cursor = field != DB_HANDLE_ERROR ? text_or_null(field, ATTR_CURSOR) : nullptr)
        (void)_ui_attr_modify_str(instance, ATTR_CURSOR, cursor);
    return 0;
}

int input_create_instance(db_handle, db_handle panel, const char*)
{
    const db_handle field = field_of(panel);
    if (field == DB_HANDLE_ERROR)
        return 0;
    // Only -1 counts as a failure; other results of the kernel call are reported as 0.
    return _ui_krn_create_instance(field) == -1 ? -1 : 0;
}

// The answer depends on the attribute alone: the compared value and its length are not looked at.
// The text and the typed forms of the value give 1, everything else 0.
int input_same_value(db_handle, int32_t attribute, const void*, int32_t)
{
    switch (attribute) {
    case ATTR_VALUE:
    case ATTR_INTEGER:
    case ATTR_STRING:
    case ATTR_WIDE_STRING:
    case ATTR_DOUBLE:
    case ATTR_ORDINAL:
    case ATTR_NUMERATOR:
    case ATTR_DENOMINATOR:
    case ATTR_RELATION:
        return 1;
    default:
        return 0;
    }
}

// ---- Operations ---------------------------------------------------------------------------------

int superclass_operation(db_handle panel, int32_t operation, void* arguments)
{
    // Without a superclass slot the operation is reported as failed with -1.
    KrnOperationFn* parent = state().superclass.do_operation;
    return parent != nullptr ? parent(panel, operation, arguments) : -1;
}

// These operations must not reach the field: they ask about or change the panel as a component,
// and the field would answer with its own record. An operation missing here goes to the field by
// default, so a new one that concerns the panel itself has to be added.
bool answered_on_panel(int32_t operation)
{
    switch (operation) {
    case OP_GET_COMPONENT_SIZE:
    case OP_GET_COMPONENT_POS:
    case OP_SET_COMPONENT_SIZE:
    case OP_SET_COMPONENT_POS:
    case OP_SET_COMPONENT_ANCHOR_POS:
    case OP_GET_COMPONENT_RECT:
    case OP_SET_COMPONENT_RECT:
    case OP_GET_COMPONENT_MIN_SIZE:
    case 2193:
    case 2391: case 2392: case 2393: case 2394: case 2395: case 2444: case 2445:
        return true;
    default:
        // The class descriptions and the screen scaling.
        return (operation >= 2355 && operation <= 2373) || (operation >= 2380 && operation <= 2386);
    }
}

// The record is three integers in the order whole, numerator, denominator: 1, 1, 2 sets one and a
// half. On a wrong type or a null record nothing is written.
int set_fraction(db_handle panel, const int32_t* record)
{
    if (input_type(panel) != TYPE_FRACTION) {
        uimsg_error(UIMSG_APPLICATION, "Cannot set a fraction into an InputPanel of type %d\n", input_type(panel));
        return -1;
    }
    if (record == nullptr)
        return -1;
    (void)_ui_attr_modify_int(panel, ATTR_ORDINAL, record[0]);
    (void)_ui_attr_modify_int(panel, ATTR_NUMERATOR, record[1]);
    (void)_ui_attr_modify_int(panel, ATTR_DENOMINATOR, record[2]);
    // The text is formatted after all three numbers are stored, otherwise it would mix old and new
    // parts.
    format_value(panel, true);
    return 0;
}

// The mixed-value state is refused before the type is checked, because then the stored numbers do
// not stand for what is shown.
int get_fraction(db_handle panel, int32_t* record)
{
    if (flag(panel, ATTR_MIXED_VALUE)) {
        uimsg_error(UIMSG_APPLICATION, "Cannot get a fraction from component: %s when it is in mixed-value state",
                    path(panel));
        return -1;
    }
    if (input_type(panel) != TYPE_FRACTION) {
        uimsg_error(UIMSG_APPLICATION, "Cannot get a fraction from an InputPanel of type %d\n", input_type(panel));
        return -1;
    }
    // Typing only marks the value as changed, so pending text is parsed before the numbers are
    // read. Otherwise the record would return the fraction from before the typing. This happens
    // even when the record is null and the call fails.
    parse_pending(panel);
    if (record == nullptr)
        return -1;
    record[0] = int_of(panel, ATTR_ORDINAL);
    record[1] = int_of(panel, ATTR_NUMERATOR);
    record[2] = int_of(panel, ATTR_DENOMINATOR);
    return 0;
}

// A replayed text goes through the same stages as a modified Value: validation, the change itself
// (made here by the field's own replay) and the post-modify step. Each stage runs only if the one
// before it succeeded, so a text that fails validation does not reach the field. The caller has
// checked that the arguments are not null.
int replay_value(db_handle panel, void* arguments)
{
    static const char* const caller = "input_do_operation";
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    const auto* text = reinterpret_cast<const char16_t*>(static_cast<intptr_t>(a[1]));
    if (input_validate(panel, ATTR_VALUE, text, 1) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed validating UI_value_Attr for InputPanel: %s", caller,
                    path(panel));
        return -1;
    }
    const db_handle field = field_of(panel);
    if (field == DB_HANDLE_ERROR || _ui_krn_class_do_operation(field, OP_REPLAY_ACTION, arguments) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed modifying UI_value_Attr of InputPanel: %s", caller, path(panel));
        return -1;
    }
    if (input_post_modify(panel, ATTR_VALUE) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed in post modifying of UI_value_Attr for InputPanel: %s", caller,
                    path(panel));
        return -1;
    }
    return 0;
}

// A case that ends in a return settles the operation on the panel or in its superclass; one that
// breaks out of the switch goes on to the field. Arguments may be null, so they are tested before
// the first slot is read.
int input_do_operation(db_handle panel, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_SET_FRACTION_VALUE:
        return set_fraction(panel, a != nullptr ? out_arg<const int32_t>(a[0]) : nullptr);
    case OP_GET_FRACTION_VALUE:
        return get_fraction(panel, a != nullptr ? out_arg<int32_t>(a[0]) : nullptr);
    case OP_TAKE_FOCUS_ON_ACTION:
        if (a != nullptr && int_arg(a[0]) == UI_ACTION_UPDATE) {
            // The answer is 0 when the text has changed since the last Update and 1 otherwise. A
            // null result address is skipped and the operation still succeeds.
            if (auto* out = out_arg<int32_t>(a[1]))
                *out = flag(panel, ATTR_CHANGED) ? 0 : 1;
            return 0;
        }
        return superclass_operation(panel, operation, arguments);
    // AlwaysHasFocus is in the defaults table, so the panel holds it, but both questions are
    // answered with 0 to keep it from being offered as an application or resource attribute.
    case OP_IS_APPL_ATTR:
    case OP_IS_RESOURCE_ATTR:
        if (a != nullptr && int_arg(a[0]) == ATTR_ALWAYS_HAS_FOCUS) {
            if (auto* out = out_arg<int32_t>(a[1]))
                *out = 0;
            return 0;
        }
        return superclass_operation(panel, operation, arguments);
    case OP_REPLAY_ACTION:
        // Only Update and Input carry a value that the panel must validate. The replay of other
        // actions goes straight to the field.
        if (a != nullptr && (int_arg(a[0]) == UI_ACTION_UPDATE || int_arg(a[0]) == UI_ACTION_INPUT))
            return replay_value(panel, arguments);
        break;
    default:
        if (answered_on_panel(operation))
            return superclass_operation(panel, operation, arguments);
        break;
    }
    // Reached by what was not answered above. A panel without a field, as before its set-up, falls
    // back to the superclass.
    const db_handle field = field_of(panel);
    if (field == DB_HANDLE_ERROR)
        return superclass_operation(panel, operation, arguments);
    const int result = _ui_krn_class_do_operation(field, operation, arguments);
    // The operation may have destroyed the field, so its handle is checked first. A change made by
    // the field's operation marks the panel too; the panel's flag is only raised here, not
    // cleared.
    if (db_is_key_handle(field) == 1 && flag(field, ATTR_VALUE_CHANGED))
        (void)_ui_attr_modify_int(panel, ATTR_VALUE_CHANGED, 1);
    return result;
}

// ---- Geometry, focus and drawing ----------------------------------------------------------------

int input_get_size(db_handle panel, ui_size* natural, ui_size* minimum)
{
    const db_handle field = field_of(panel);
    ui_size wanted{};
    ui_size least{};
    // The sizes are read into locals because the caller may pass null for either, while the field
    // needs both recorded in the calls below.
    if (field == DB_HANDLE_ERROR || _ui_krn_get_size(field, &wanted, &least) != 0)
        return -1;
    (void)_ui_krn_set_initial_size(field, wanted.width, wanted.height);
    (void)_ui_krn_set_min_size(field, least.width, least.height);
    if (natural != nullptr)
        *natural = wanted;
    if (minimum != nullptr)
        *minimum = least;
    // The size request also serves as an occasion to take the focus for a panel that should hold
    // it; input_set_focus uses MARK instead.
    keep_always_focus(panel, AlwaysFocus::TAKE);
    return 0;
}

int input_resize(db_handle panel, const ui_rect* rectangle)
{
    const db_handle field = field_of(panel);
    if (field == DB_HANDLE_ERROR)
        return -1;
    // The parts pointer is borrowed from the field. It is copied again after the resize, whatever
    // the result, because the field may have replaced its parts and the panel would keep the old
    // address.
    const int result = _ui_krn_resize(field, rectangle);
    (void)_ui_attr_modify_ptr(panel, ATTR_CLASS_PARTS, ptr_or_null(field, ATTR_CLASS_PARTS));
    return result;
}

int input_reposition(db_handle panel, const ui_point* position)
{
    const db_handle field = field_of(panel);
    return field != DB_HANDLE_ERROR ? _ui_krn_reposition(field, position) : -1;
}

int input_set_focus(db_handle panel)
{
    // The focus is being given right now: taking it again would come back here.
    keep_always_focus(panel, AlwaysFocus::MARK);
    // The field's slot is called directly, not through the kernel's focus call, so the panel stays
    // the component that the kernel gives the focus to.
    const db_handle field = field_of(panel);
    const ui_krn_inst_methods* methods = field_methods(field);
    return methods != nullptr && methods->set_focus != nullptr ? methods->set_focus(field) : 0;
}

int input_allow_event(db_handle panel, void* event)
{
    const db_handle field = field_of(panel);
    const ui_krn_inst_methods* methods = field_methods(field);
    // Without a field or without the slot the answer is 0.
    return methods != nullptr && methods->allow_event != nullptr ? methods->allow_event(field, event) : 0;
}

int input_draw_foreground(db_handle panel, ui_gfx* gfx, const ui_rect* area)
{
    const db_handle field = field_of(panel);
    const ui_krn_inst_methods* methods = field_methods(field);
    return methods != nullptr && methods->draw_foreground != nullptr ? methods->draw_foreground(field, gfx, area)
                                                                     : 0;
}

// The field's new size becomes both the current and the initial size of the panel: a field of 120
// by 24 makes the panel 120 by 24. The notice is then passed on for the panel, after its numbers
// are right.
int input_child_resized(db_handle panel, db_handle child)
{
    const int32_t width = int_of(child, ATTR_WIDTH);
    const int32_t height = int_of(child, ATTR_HEIGHT);
    (void)_ui_attr_modify_int(panel, ATTR_WIDTH, width);
    (void)_ui_attr_modify_int(panel, ATTR_HEIGHT, height);
    (void)_ui_attr_modify_int(panel, ATTR_INIT_WIDTH, width);
    (void)_ui_attr_modify_int(panel, ATTR_INIT_HEIGHT, height);
    return _ui_krn_child_resized_notify(panel);
}

// The panel makes no nursery of its own for the field; it hands on the one that its parent gives
// for the panel.
int input_get_nursery(db_handle panel, void** nursery)
{
    return _ui_krn_get_nursery(_ui_krn_get_parent(panel), panel, nursery);
}

int input_parent_draw_background(db_handle panel, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                                 const ui_point* offset, ui_gfx* gfx)
{
    // The child's position is added to the offset before the request goes on to the panel's
    // parent. With an offset of (3, 4) and a child at (2, 5), the parent is asked with (5, 9). A
    // null offset counts as (0, 0).
    const ui_point from = offset != nullptr ? *offset : ui_point{0, 0};
    const ui_point moved = {from.x + int_or(child, ATTR_X, 0), from.y + int_or(child, ATTR_Y, 0)};
    return _ui_krn_parent_draw_background(panel, area, leave_out, &moved, gfx);
}

// The field goes first, and then the borrowed parts pointer is dropped, since it must not outlast
// the parts it points to.
int input_unrealize(db_handle panel)
{
    const db_handle field = field_of(panel);
    if (field != DB_HANDLE_ERROR)
        (void)_ui_krn_unrealize(field);
    (void)_ui_attr_modify_ptr(panel, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

int input_destroy(db_handle panel)
{
    // The focus target may still name this panel; it is cleared before the record goes, so no
    // later focus change looks for a destroyed handle.
    if (_ui_get_focus_target() == panel)
        _ui_focus_clear_target();
    // The parts are the field's, which goes with its own record.
    (void)_ui_attr_modify_ptr(panel, ATTR_CLASS_PARTS, nullptr);
    return _ui_genclass_destroy(panel);
}

// Takes the place of the superclass slot with no work: the panel draws through its field and keeps
// no colors here to renew.
int input_refresh_colors(db_handle)
{
    return 0;
}

// Runs ahead of the action's handlers. Activate gives the focus back first, and Update lowers
// Changed first, so a change made by a handler is marked anew.
int input_pre_callback(db_handle panel, int32_t action)
{
    if (action == UI_ACTION_ACTIVATE)
        (void)_ui_krn_revert_focus(panel);
    else if (action == UI_ACTION_UPDATE)
        (void)_ui_attr_modify_int(panel, ATTR_CHANGED, 0);
    return 0;
}

// ---- Trail data ---------------------------------------------------------------------------------

int input_write_trail_data(db_handle panel, int32_t action)
{
    switch (action) {
    case UI_ACTION_ACTIVATE:
        return uitrl::_ui_trl_put_value_masked(panel) == 0 ? 0 : -1;
    // A password panel writes its value here through the masking call. Other panels leave the
    // value to the attribute that get_methods registered for these two actions.
    case UI_ACTION_UPDATE:
    case UI_ACTION_INPUT: {
        if (!flag(panel, ATTR_PASSWORD))
            return -1; // the registered Value follows the head
        return uitrl::_ui_trl_put_value_masked(panel) == 0 ? 0 : -1;
    }
    case UI_ACTION_MOVE:
        return uitrl::_ui_trl_put_selection_position(panel);
    case UI_ACTION_KEY:
        return _ui_krn_trl_put_key_pressed(panel);
    // Actions without a form of their own here, such as Link and the focus actions, go to the
    // superclass; with no slot there they add nothing and succeed.
    default: {
        KrnActionFn* parent = state().superclass.write_trail_data;
        return parent != nullptr ? parent(panel, action) : 0;
    }
    }
}

// The counterpart of input_write_trail_data: each action has to be read in the form it was written
// in, so a case changed in one needs the same change in the other. Activate is read through a
// separate call from Update and Input.
int input_read_trail_data(db_handle panel, int32_t action, const char16_t* data)
{
    switch (action) {
    case UI_ACTION_ACTIVATE:
        return uitrl::_ui_trl_get_value_update(panel, action, data);
    case UI_ACTION_UPDATE:
    case UI_ACTION_INPUT:
        return uitrl::_ui_trl_get_value(panel, action, data);
    case UI_ACTION_MOVE:
        return uitrl::_ui_trl_get_selection_position(panel, action, data);
    case UI_ACTION_KEY:
        return _ui_krn_trl_get_key_pressed(panel, action, data);
    default: {
        KrnReadTrailFn* parent = state().superclass.read_trail_data;
        return parent != nullptr ? parent(panel, action, data) : 0;
    }
    }
}

} // namespace

// A failure to register the class record or the trail actions returns -1 before any slot is
// changed, so the method records stay as the superclass filled them.
int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods)
{
    static const char* const caller = "_ui_input_get_methods";
    static const comp::class_record record = {
        .defaults = s_panel_defaults,
        .application_attrs = s_panel_appl_attrs,
        .operations = s_panel_operations,
    };
    if (comp::register_class_record(caller, class_key, record) != 0)
        return -1;
    (void)_ui_krn_trail_register_class_action_attr(KRN_CLASS_INPUT_PANEL, UI_ACTION_UPDATE, ATTR_VALUE);
    (void)_ui_krn_trail_register_class_action_attr(KRN_CLASS_INPUT_PANEL, UI_ACTION_INPUT, ATTR_VALUE);
    (void)_ui_krn_trail_register_class_action_attr(KRN_CLASS_INPUT_PANEL, UI_ACTION_LINK, ATTR_LINK);
    if (_ui_krn_set_trail_actions(class_key, s_panel_trail_actions, count_of(s_panel_trail_actions)) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create class record", caller);
        return -1;
    }
    // A new start begins with no keyclass and no added operations, as values kept from an earlier
    // start would not belong to the newly made class.
    state() = class_state{};
    // This copy must be taken before the slots below are overwritten. Taken later, it would hold
    // the panel's own functions, and superclass_operation would call input_do_operation again
    // without end.
    state().superclass = *methods;
    class_methods->init_resource = input_init_resource;
    setup_methods->copy_instance = input_copy_cursor;
    setup_methods->init_instance = input_setup;
    setup_methods->create_platform = input_create_instance;
    methods->same_value = input_same_value;
    methods->inquire = input_inquire;
    methods->modify = input_modify;
    methods->do_operation = input_do_operation;
    methods->pre_callback = input_pre_callback;
    methods->get_size = input_get_size;
    methods->get_nursery = input_get_nursery;
    methods->resize = input_resize;
    methods->reposition = input_reposition;
    methods->unrealize = input_unrealize;
    methods->destroy = input_destroy;
    methods->refresh_colors = input_refresh_colors;
    methods->child_resized = input_child_resized;
    methods->set_focus = input_set_focus;
    methods->allow_event = input_allow_event;
    methods->parent_draw_background = input_parent_draw_background;
    methods->draw_foreground = input_draw_foreground;
    methods->write_trail_data = input_write_trail_data;
    methods->read_trail_data = input_read_trail_data;
    return 0;
}

} // namespace inputpanel

int _ui_input_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                          ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    return inputpanel::get_methods(class_key, class_methods, setup_methods, methods);
}
