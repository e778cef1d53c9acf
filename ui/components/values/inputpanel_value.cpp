// This module implements the InputPanel's typed value: the text form of
// the value written into Value, the reading of Value back into the value
// (numbers accept arithmetic expressions), the clamps to the ranges, the
// resource check, the validation of application changes, the post-modify
// steps that keep text and value in step, and the inquiries that read the
// value.
#include <cmath>
#include <cstring>
#include <string>

#include "ui/components/values/internal/inputpanel_internal.h"
#include "ui/components/typed_values/internal/typed_value_internal.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_focus.h"

namespace inputpanel {

namespace {

constexpr const char* MODIFY = "input_modify";
constexpr const char* INQUIRE = "input_inquire";
// Set on the panel's device rather than on the panel: keep_always_focus stores the panel's name
// under it.
constexpr int32_t ATTR_DEVICE_FOCUS = 29;

// A missing Value reads as an empty string, so callers can compare, copy and parse the result
// without a null check.
const char16_t* value_text(db_handle panel)
{
    const char16_t* text = wide_text_or_null(panel, ATTR_VALUE);
    return text != nullptr ? text : u"";
}

// The typed value's text; empty for the types that keep their text.
std::u16string typed_text(db_handle panel)
{
    // A mixed value has no single number to show, so its text is blank whatever the type;
    // format_value then empties the field.
    if (flag(panel, ATTR_MIXED_VALUE))
        return {};
    const bool sign = flag(panel, ATTR_SHOW_SIGN);
    const int32_t digits = int_of(panel, ATTR_DIGITS);
    switch (input_type(panel)) {
    case TYPE_INTEGER:
        return typed_value::widened(typed_value::format_integer(int_of(panel, ATTR_INTEGER), digits, sign));
    case TYPE_DOUBLE:
        return typed_value::widened(typed_value::format_double(
            double_of(panel, ATTR_DOUBLE), text_or_null(panel, ATTR_DOUBLE_FORMAT), digits, sign));
    case TYPE_FRACTION:
        return typed_value::widened(typed_value::format_fraction(
            int_of(panel, ATTR_ORDINAL), int_of(panel, ATTR_NUMERATOR), int_of(panel, ATTR_DENOMINATOR), sign));
    default:
        return {};
    }
}

// For these types the text in Value is itself the value. format_value leaves it alone, since
// typed_text returns an empty string for them and writing that would erase what was entered.
bool keeps_text(int32_t type)
{
    return type == TYPE_STRING || type == TYPE_WIDE_STRING || type == TYPE_RELATION;
}

// The type an attribute of the typed value belongs to; -1 for the others
// (Digits, DoubleFormat and ShowSign serve every type).
int32_t type_of_attribute(int32_t attribute)
{
    // input_validate uses the result to refuse an attribute of another type. For example,
    // MinDouble maps to TYPE_DOUBLE and is refused while the panel is an integer input, whereas
    // Value maps to -1 and passes for every type.
    switch (attribute) {
    case ATTR_STRING:
        return TYPE_STRING;
    case ATTR_WIDE_STRING:
        return TYPE_WIDE_STRING;
    case ATTR_INTEGER:
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER:
        return TYPE_INTEGER;
    case ATTR_DOUBLE:
    case ATTR_MIN_DOUBLE:
    case ATTR_MAX_DOUBLE:
        return TYPE_DOUBLE;
    case ATTR_ORDINAL:
    case ATTR_NUMERATOR:
    case ATTR_DENOMINATOR:
        return TYPE_FRACTION;
    case ATTR_RELATION:
        return TYPE_RELATION;
    default:
        return -1;
    }
}

void beep()
{
    (void)_ui_beep(1);
}

// The field's text pulled into the shared Value and copied, so that
// parsing may cut it.
std::u16string pulled_text(db_handle panel)
{
    // The notification has to come before the read, because the text is taken from the panel's
    // Value and not from the field itself.
    _ui_notify_child_value(panel);
    return value_text(panel);
}

// Brings the stored Integer back into the range after the range or the resources are set. It
// writes only when the clamp changes the number and does not touch Value, so a caller that needs
// matching text runs format_value afterwards.
void clamp_integer(db_handle panel)
{
    const int32_t value = int_of(panel, ATTR_INTEGER);
    const int32_t clamped = _ui_clamp_int_to_range(panel, value);
    if (clamped != value)
        (void)_ui_attr_modify_int(panel, ATTR_INTEGER, clamped);
}

// The Double counterpart of clamp_integer, with the same duty on the caller to refresh the text.
void clamp_double(db_handle panel)
{
    const double value = double_of(panel, ATTR_DOUBLE);
    const double clamped = _ui_clamp_double_to_range(panel, value);
    if (clamped != value)
        (void)_ui_attr_modify_double(panel, ATTR_DOUBLE, clamped);
}

// The name for messages.
const char* name_of(db_handle panel, int32_t attribute)
{
    return _ui_krn_attr_name(panel, attribute);
}

bool in_range(double value, double low, double high)
{
    // A value is in range when clamping leaves it unchanged, so both ends are included. A NaN
    // fails the test, because it compares unequal to everything, itself included.
    return typed_value::clamp_double(value, low, high) == value;
}

// The refusal of a range end equal to the other end: -1 after the report.
int refuse_equal_bound(db_handle panel, bool minimum)
{
    uimsg_error(UIMSG_APPLICATION,
                minimum ? "Cannot set the minimum value to be the same as the maximum value: %s"
                        : "Cannot set the maximum value to be the same as the minimum value: %s",
                path(panel));
    return -1;
}

} // namespace

// Does nothing unless AlwaysHasFocus is set and the panel is outside a popup. TAKE moves the focus
// at once, but only to a realized panel; in either mode the device is then told which component to
// focus, so the request also covers a panel that is not realized yet.
void keep_always_focus(db_handle panel, AlwaysFocus how)
{
    if (!flag(panel, ATTR_ALWAYS_HAS_FOCUS) || _ui_krn_in_popup(panel) == 1)
        return;
    if (how == AlwaysFocus::TAKE && is_realized(panel))
        (void)_ui_krn_set_focus(panel);
    const db_handle device = _ui_krn_get_device(panel);
    // Without a device there is nowhere to record the name or AutoFocus, so the function ends
    // here; a focus already taken above stays.
    if (device == DB_HANDLE_ERROR)
        return;
    if (const char* name = _ui_krn_get_name(panel))
        (void)_ui_attr_modify_str(device, ATTR_DEVICE_FOCUS, name);
    (void)_ui_attr_modify_int(device, ATTR_AUTO_FOCUS, 1);
}

int32_t input_type(db_handle panel)
{
    return int_of(panel, ATTR_INPUT_TYPE);
}

double double_of(db_handle panel, int32_t attribute)
{
    return typed_value::attribute_double(panel, attribute);
}

db_handle field_of(db_handle panel)
{
    return _ui_krn_get_sub_component(panel, 0);
}

// Carries the typed value into the text, the opposite direction to update_value. It writes Value
// and then notifies the field, and it leaves ValueChanged as it is. Passing redraw as false keeps
// _Redraw at 0 during that notification.
void format_value(db_handle panel, bool redraw)
{
    if (keeps_text(input_type(panel)))
        return;
    const std::u16string text = typed_text(panel);
    // Equal text ends the call early, so the field is not notified when nothing would change on
    // screen.
    if (text == value_text(panel))
        return;
    (void)_ui_attr_modify(panel, ATTR_VALUE, text.c_str(), 1);
    const db_handle field = field_of(panel);
    if (field == DB_HANDLE_ERROR)
        return;
    // _Redraw is shared with the field: held at 0 while it takes the text.
    const int32_t own_redraw = int_of(panel, ATTR_REDRAW);
    // The panel's own setting is saved above and put back after the notification, rather than
    // forced to 1, so a panel that already had _Redraw at 0 keeps it.
    if (!redraw)
        (void)_ui_attr_modify_int(panel, ATTR_REDRAW, 0);
    (void)_ui_krn_modify_notify(field, ATTR_VALUE);
    if (!redraw)
        (void)_ui_attr_modify_int(panel, ATTR_REDRAW, own_redraw);
}

// Tells whether the text reads as a value of the type, without storing anything: the parsed
// numbers land in locals that are dropped. The plain string types accept any text through the
// default case.
bool valid_for_type(int32_t type, const char16_t* text)
{
    int32_t whole = 0;
    int32_t numerator = 0;
    int32_t denominator = 1;
    double real = 0.0;
    switch (type) {
    case TYPE_INTEGER:
        return typed_value::read_integer(text, &whole) == typed_value::ReadResult::Number;
    case TYPE_DOUBLE:
        return typed_value::read_double(text, &real) == typed_value::ReadResult::Number;
    case TYPE_FRACTION:
        return typed_value::read_fraction(text, &whole, &numerator, &denominator) == typed_value::ReadResult::Number;
    case TYPE_RELATION:
        // What the bound relation parser accepts; none bound, nothing.
        return _ui_parse_lf_ok(const_cast<char16_t*>(text != nullptr ? text : u"")) == 1;
    default:
        return true;
    }
}

// Carries the text into the typed value: read, clamp, store, then clear ValueChanged. The buffer
// must be writable, since it is cut at the first line break in place; callers therefore pass a
// copy and not the stored Value. A null text means the current text of the field. Value itself is
// not rewritten here.
void update_value(db_handle panel, char16_t* text)
{
    // Declared outside the branch because text points into it until the end of the function.
    std::u16string own;
    if (text == nullptr) {
        own = pulled_text(panel);
        text = own.data();
    }
    (void)typed_value::cut_at_line_break(text);
    switch (input_type(panel)) {
    case TYPE_INTEGER: {
        const int32_t old = int_of(panel, ATTR_INTEGER);
        // Starts from the stored number, which is also what the result is compared with below to
        // decide whether it changed.
        int32_t value = old;
        if (typed_value::read_integer(text, &value) == typed_value::ReadResult::NotNumber)
            beep();
        // Typed numbers are clamped, not refused. With a range of 0 to 10, typed text that reads
        // as 15 is stored as 10. MixedValue is cleared only when the clamped result differs from
        // the old number, so re-reading an unchanged value does not end the mixed state.
        value = _ui_clamp_int_to_range(panel, value);
        if (value != old)
            (void)_ui_attr_modify_int(panel, ATTR_MIXED_VALUE, 0);
        (void)_ui_attr_modify_int(panel, ATTR_INTEGER, value);
        break;
    }
    case TYPE_DOUBLE: {
        const double old = double_of(panel, ATTR_DOUBLE);
        double value = old;
        if (typed_value::read_double(text, &value) == typed_value::ReadResult::NotNumber)
            beep();
        value = _ui_clamp_double_to_range(panel, value);
        // Written as a negated equality, so a NaN on either side counts as a change.
        if (!(value == old))
            (void)_ui_attr_modify_int(panel, ATTR_MIXED_VALUE, 0);
        (void)_ui_attr_modify_double(panel, ATTR_DOUBLE, value);
        break;
    }
    case TYPE_FRACTION: {
        int32_t whole = 0;
        int32_t numerator = 0;
        int32_t denominator = 1;
        // The three parts are compared and stored together. Unlike the integer and double cases,
        // there is no clamp, and text that does not read replaces the old value with 0 0/1 instead
        // of sounding the beep.
        if (typed_value::read_fraction(text, &whole, &numerator, &denominator) == typed_value::ReadResult::Number) {
            if (whole != int_of(panel, ATTR_ORDINAL) || numerator != int_of(panel, ATTR_NUMERATOR) ||
                denominator != int_of(panel, ATTR_DENOMINATOR))
                (void)_ui_attr_modify_int(panel, ATTR_MIXED_VALUE, 0);
        } else {
            whole = 0;
            numerator = 0;
            denominator = 1;
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Error converting to fraction for component %s", "input_update_value",
                        path(panel));
        }
        (void)_ui_attr_modify_int(panel, ATTR_ORDINAL, whole);
        (void)_ui_attr_modify_int(panel, ATTR_NUMERATOR, numerator);
        (void)_ui_attr_modify_int(panel, ATTR_DENOMINATOR, denominator);
        break;
    }
    default:
        break;
    }
    (void)_ui_attr_modify_int(panel, ATTR_VALUE_CHANGED, 0);
}

// Reading typed text is deferred: a change of Value only sets ValueChanged, and this function does
// the parsing when the number is needed or before a range or format change. With the flag at 0 the
// typed value is already current and nothing is pulled from the field.
void parse_pending(db_handle panel)
{
    if (!flag(panel, ATTR_VALUE_CHANGED))
        return;
    std::u16string text = pulled_text(panel);
    const int32_t type = input_type(panel);
    // Text that fails the check never reaches update_value, except for a fraction. The stored
    // value then stays as it was and ValueChanged stays set, so the next call tries the text
    // again.
    if (valid_for_type(type, text.c_str())) {
        update_value(panel, text.data());
        return;
    }
    // An empty field is passed over silently; only text that was entered and cannot be read sounds
    // the beep.
    if (!text.empty())
        beep();
    // A fraction that does not read is reset to 0 0/1, with the report.
    if (type == TYPE_FRACTION)
        update_value(panel, text.data());
}

// Brings the attributes set as resources into a consistent state: initial strings move into Value,
// numbers are clamped, and a bad format or conflicting attachments are replaced. Problems are
// reported and repaired rather than refused, so the result is always 0.
int input_init_resource(db_handle panel, db_handle)
{
    switch (input_type(panel)) {
    case TYPE_STRING:
        // An empty String leaves Value alone, so a Value given directly survives. Otherwise the
        // text moves into Value and String is emptied, leaving one copy of it.
        if (const char* text = text_or_null(panel, ATTR_STRING); text != nullptr && text[0] != 0) {
            const std::u16string wide = typed_value::widened(text);
            (void)_ui_attr_modify(panel, ATTR_VALUE, wide.c_str(), 1);
            (void)_ui_attr_modify_str(panel, ATTR_STRING, "");
        }
        break;
    case TYPE_WIDE_STRING:
        if (const char16_t* text = wide_text_or_null(panel, ATTR_WIDE_STRING); text != nullptr && text[0] != 0) {
            // Copied before either attribute is written, so the later writes do not depend on the
            // stored pointer staying valid.
            const std::u16string wide = text;
            (void)_ui_attr_modify(panel, ATTR_VALUE, wide.c_str(), 1);
            (void)_ui_attr_modify(panel, ATTR_WIDE_STRING, u"", 1);
        }
        break;
    case TYPE_INTEGER:
        clamp_integer(panel);
        break;
    case TYPE_DOUBLE:
        clamp_double(panel);
        break;
    default:
        break;
    }
    const char* format = text_or_null(panel, ATTR_DOUBLE_FORMAT);
    // Formatting zero serves as the test of the format: an empty result means it is unusable. The
    // replacement takes its precision from Digits, so with Digits at 2 zero prints as 0.00.
    if (typed_value::format_double(0.0, format, int_of(panel, ATTR_DIGITS), false).empty()) {
        uimsg_error(UIMSG_USER, "Invalid %s %s for component: %s", name_of(panel, ATTR_DOUBLE_FORMAT),
                    format != nullptr ? format : "", path(panel));
        (void)_ui_attr_modify_str(panel, ATTR_DOUBLE_FORMAT, "%.*lf");
    }
    // Both attachments are dropped, not just one, when top and bottom are requested together.
    if (flag(panel, ATTR_ATTACH_TOP) && flag(panel, ATTR_ATTACH_BOTTOM)) {
        uimsg_info(UIMSG_USER, "Resetting vertical attachments for InputPanel %s", path(panel));
        (void)_ui_attr_modify_int(panel, ATTR_ATTACH_TOP, 0);
        (void)_ui_attr_modify_int(panel, ATTR_ATTACH_BOTTOM, 0);
    }
    (void)_ui_attr_modify_int(panel, ATTR_ALWAYS_HAS_FOCUS, 0);
    return 0;
}

// Runs before the attribute is stored, so every attribute read from the panel here is still the
// old one. A result of -1 stops input_modify; 0 lets the change go on. Several cases also call
// parse_pending, which may update the typed value.
int input_validate(db_handle panel, int32_t attribute, const void* value, int32_t)
{
    const int32_t owner_type = type_of_attribute(attribute);
    if (owner_type >= 0 && owner_type != input_type(panel)) {
        uimsg_error(UIMSG_APPLICATION, "Attribute: %s cannot be modified for the current input type for component: %s",
                    name_of(panel, attribute), path(panel));
        return -1;
    }
    switch (attribute) {
    case ATTR_VALUE: {
        const auto* text = static_cast<const char16_t*>(value);
        int32_t length = 0;
        // Counts UTF-16 units, so a character outside the basic plane counts as two. A null value
        // has length 0.
        for (const char16_t* at = text; at != nullptr && *at != 0; ++at)
            ++length;
        // Excess length is only reported and the value is still accepted. A MaxLen of 0 or less
        // turns the check off.
        if (const int32_t most = int_of(panel, ATTR_MAX_LEN); most > 0 && length > most)
            uimsg_info(UIMSG_APPLICATION, "Value of length %d is longer than maxlen (%d) characters for component: %s",
                          length, most, path(panel));
        return 0;
    }
    case ATTR_INTEGER: {
        const int32_t wanted = integer_of(value);
        // An application's number outside the range is refused, whereas typed text is clamped:
        // with a maximum of 10, setting Integer to 11 fails, but typing 11 stores 10.
        if (_ui_clamp_int_to_range(panel, wanted) != wanted) {
            uimsg_error(UIMSG_APPLICATION, "Invalid integer value %d for attribute: %s, component: %s", wanted,
                        name_of(panel, attribute), path(panel));
            return -1;
        }
        return 0;
    }
    case ATTR_DOUBLE: {
        const double wanted = typed_value::double_of_data(value);
        if (!in_range(wanted, double_of(panel, ATTR_MIN_DOUBLE), double_of(panel, ATTR_MAX_DOUBLE))) {
            uimsg_error(UIMSG_APPLICATION, "Invalid double value %g for attribute: %s, component: %s", wanted,
                        name_of(panel, attribute), path(panel));
            return -1;
        }
        return 0;
    }
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER: {
        const bool minimum = attribute == ATTR_MIN_INTEGER;
        // The new end is compared with the opposite end that is stored now. With MaxInteger at 10,
        // setting MinInteger to 10 is refused.
        if (integer_of(value) == int_of(panel, minimum ? ATTR_MAX_INTEGER : ATTR_MIN_INTEGER))
            return refuse_equal_bound(panel, minimum);
        // Typed text is read while the old range still holds. The post-modify step then clamps the
        // stored number to the new range and rewrites the text from it; unread text would be
        // overwritten at that point.
        parse_pending(panel);
        return 0;
    }
    case ATTR_MIN_DOUBLE:
    case ATTR_MAX_DOUBLE: {
        const bool minimum = attribute == ATTR_MIN_DOUBLE;
        if (typed_value::double_of_data(value) == double_of(panel, minimum ? ATTR_MAX_DOUBLE : ATTR_MIN_DOUBLE))
            return refuse_equal_bound(panel, minimum);
        parse_pending(panel);
        return 0;
    }
    case ATTR_DOUBLE_FORMAT: {
        const auto* format = static_cast<const char*>(value);
        if (typed_value::format_double(0.0, format, int_of(panel, ATTR_DIGITS), false).empty()) {
            uimsg_error(UIMSG_APPLICATION, "Invalid value \"%s\" given for attribute: %s, component: %s",
                        format != nullptr ? format : "", name_of(panel, attribute), path(panel));
            return -1;
        }
        // Pending text must be read before the new format takes effect, because the post-modify
        // step regenerates Value from the stored number and would discard it.
        parse_pending(panel);
        return 0;
    }
    case ATTR_DIGITS:
        parse_pending(panel);
        return 0;
    default:
        return 0;
    }
}

// Runs after the attribute is stored, so the reads here see the new setting. Changes to the typed
// value or its format flow into the text, while changes to Value only mark it for later parsing.
int input_post_modify(db_handle panel, int32_t attribute)
{
    switch (attribute) {
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        (void)_ui_visible_post_modify(panel, attribute);
        return 0;
    case ATTR_VALUE:
    case ATTR_RICH_VALUE: {
        // Works on a copy because the cut is made in place.
        std::u16string text = value_text(panel);
        if (typed_value::cut_at_line_break(text.data()) != 0) {
            // The copy still has its old length after the cut, so it is rebuilt from the C string
            // to end at the cut: "ab", a line break and "cd" leaves just "ab". Value is then
            // replaced and the field told.
            const std::u16string cut = text.c_str();
            (void)_ui_attr_modify(panel, ATTR_VALUE, cut.c_str(), 1);
            if (const db_handle field = field_of(panel); field != DB_HANDLE_ERROR)
                (void)_ui_krn_modify_notify(field, ATTR_VALUE);
        }
        (void)_ui_attr_modify_int(panel, ATTR_VALUE_CHANGED, 1);
        return 0;
    }
    case ATTR_STRING:
    case ATTR_WIDE_STRING:
        (void)_ui_attr_modify_int(panel, ATTR_VALUE_CHANGED, 1);
        return 0;
    case ATTR_INTEGER:
    case ATTR_MIXED_VALUE:
    case ATTR_DOUBLE:
    case ATTR_ORDINAL:
    case ATTR_NUMERATOR:
    case ATTR_DENOMINATOR:
    case ATTR_DIGITS:
    case ATTR_DOUBLE_FORMAT:
    case ATTR_SHOW_SIGN:
        format_value(panel, true);
        // The formatted text is read back so that the stored number equals the one shown. With
        // Digits at 2 and the format "%.*lf", a Double of 1.239 shows as 1.24 and is then stored
        // as 1.24. A mixed value is left out, since its text is blank.
        if (!keeps_text(input_type(panel)) && !flag(panel, ATTR_MIXED_VALUE)) {
            std::u16string text = value_text(panel);
            update_value(panel, text.data());
        }
        return 0;
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER:
        // The clamp comes first so that the text is made from the number already brought into the
        // new range.
        clamp_integer(panel);
        format_value(panel, true);
        return 0;
    case ATTR_MIN_DOUBLE:
    case ATTR_MAX_DOUBLE:
        clamp_double(panel);
        format_value(panel, true);
        return 0;
    case ATTR_INPUT_TYPE: {
        std::u16string text = pulled_text(panel);
        // InputType already holds the new type, so the existing text is judged by it. Text that
        // does not fit is left in place, and the attributes of the new type keep what they held.
        if (valid_for_type(input_type(panel), text.c_str()))
            update_value(panel, text.data());
        return 0;
    }
    case ATTR_ALWAYS_HAS_FOCUS:
        // Switching the attribute off releases the focus target only if it is this panel, so
        // another component's claim is not cleared.
        if (flag(panel, ATTR_ALWAYS_HAS_FOCUS))
            keep_always_focus(panel, AlwaysFocus::TAKE);
        else if (_ui_get_focus_target() == panel)
            _ui_focus_clear_target();
        return 0;
    default:
        return 0;
    }
}

// Validates, stores, then runs the post-modify step. A failed validation returns before anything
// passed in is stored.
int input_modify(db_handle panel, int32_t attribute, const void* value, int32_t count)
{
    if (input_validate(panel, attribute, value, count) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed validating attribute for InputPanel: %s", MODIFY, path(panel));
        return -1;
    }
    const db_handle field = field_of(panel);
    // The field keeps these: the strings become its Value, which the two share.
    if ((attribute == ATTR_CURSOR || attribute == ATTR_STRING || attribute == ATTR_WIDE_STRING) &&
        field != DB_HANDLE_ERROR) {
        if (_ui_krn_class_modify(field, attribute, value, count) != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed modifying attribute of InputPanel: %s", MODIFY, path(panel));
            return -1;
        }
        // The class modify here is addressed to the field, so the panel's post-modify step is
        // called directly; it sets ValueChanged for the two strings. On the other path the same
        // function is handed to _ui_genclass_modify.
        if (input_post_modify(panel, attribute) != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed in post modify of attribute for InputPanel: %s", MODIFY,
                        path(panel));
            return -1;
        }
        return 0;
    }
    if (_ui_genclass_modify(panel, attribute, value, count, nullptr, nullptr, input_post_modify, nullptr) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed modifying attribute of InputPanel: %s", MODIFY, path(panel));
        return -1;
    }
    return 0;
}

// Reads an attribute after making sure it is current. The typed values are refused in the mixed
// state, because no single value stands for the panel then.
int input_inquire(db_handle panel, int32_t attribute, void* out, int32_t* count)
{
    switch (attribute) {
    case ATTR_INTEGER:
    case ATTR_STRING:
    case ATTR_WIDE_STRING:
    case ATTR_DOUBLE:
    case ATTR_ORDINAL:
    case ATTR_NUMERATOR:
    case ATTR_DENOMINATOR:
    case ATTR_RELATION:
        if (flag(panel, ATTR_MIXED_VALUE)) {
            uimsg_error(UIMSG_APPLICATION,
                        "Cannot inquire attribute %s, of component: %s when it is in mixed-value state",
                        name_of(panel, attribute), path(panel));
            return -1;
        }
        // Pending text is parsed first, so the caller gets the number now in the field and not the
        // one last stored. This happens only when the attribute belongs to the current type; the
        // strings and the relation are read without parsing.
        if (attribute != ATTR_STRING && attribute != ATTR_WIDE_STRING && attribute != ATTR_RELATION &&
            type_of_attribute(attribute) == input_type(panel))
            parse_pending(panel);
        break;
    default:
        break;
    }
    const db_handle field = field_of(panel);
    int result = 0;
    // The same attributes that input_modify hands to the field are read from it; without a field,
    // the panel's own copy answers.
    if ((attribute == ATTR_CURSOR || attribute == ATTR_STRING || attribute == ATTR_WIDE_STRING) &&
        field != DB_HANDLE_ERROR)
        result = _ui_krn_class_inquire(field, attribute, out, count);
    else
        result = _ui_genclass_inquire(panel, attribute, out, count);
    if (result != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", INQUIRE,
                    name_of(panel, attribute), path(panel));
        return -1;
    }
    return 0;
}

} // namespace inputpanel
