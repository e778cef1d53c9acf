// This module implements the SpinBox's class record and value model: the
// registration of its attributes, defaults, operations and trail actions,
// the text forms of the value, the reading of typed text, the clamps,
// snapping to the intervals, stepping with wrap, the validation of
// application changes, the reactions to attribute changes, the inquiries,
// the resource check, the operations with replay, and the trail data.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/values/internal/spinbox_internal.h"
#include "ui/components/typed_values/internal/typed_value_internal.h"
#include "ui/components/values/internal/value_internal.h"
#include "ui/components/values/spinbox.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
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
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_family.h"
#include "zarevud/rtlcore/srcwrappers/btk_scanf.h"

namespace spinbox {

namespace {

// The two OP_FIELD numbers are passed on to the text field unchanged.
enum : int32_t {
    OP_INCREMENT_DOUBLE = 2149,
    OP_FIELD_2172 = 2172,
    OP_FIELD_2198 = 2198,
};

// Named objects rather than literals, because the defaults table stores the addresses of doubles
// and they must outlive it.
constexpr double DOUBLE_LOW = -DOUBLE_LIMIT;
constexpr double DOUBLE_HIGH = DOUBLE_LIMIT;
constexpr double ZERO = 0.0;
constexpr double ONE = 1.0;
constexpr double TEN = 10.0;

// Internal state kept as attributes: the armed flag, the outer shadow and the four timer pointers.
// The list ends at its null entry.
const ui_krn_private_attr s_spin_private_attrs[] = {
    {ATTR_SPIN_BOX_ARMED, "_SpinBoxArmed"}, {ATTR_OUTER_SHADOW, "_ListOuterShadow"},
    {ATTR_UPDATE_TIMER, "_UpdateTimer"},    {ATTR_WHEEL_TIMER, "_WheelTimer"},
    {ATTR_DELAY_TIMER, "_DelayTimer"},      {ATTR_REPEAT_TIMER, "_RepeatTimer"},
    {UI_ATTR_LIST_END, nullptr},
};

// Doubles and texts are given by address, whole numbers directly. Value starts as UNSET_VALUE,
// which clamping and snapping let through, and Intervals as -1, which spinbox_init_resource
// replaces by the span of an integer range. The list ends at UI_ATTR_END.
const ui_attr_default s_spin_defaults[] = {
    {ATTR_ATTACH_LEFT, 0}, {ATTR_ATTACH_RIGHT, 0}, {ATTR_ATTACH_TOP, 0}, {ATTR_ATTACH_BOTTOM, 0},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_INPUT_TYPE, TYPE_INTEGER}, {ATTR_INTEGER, UNSET_VALUE}, {ATTR_MIN_INTEGER, INTEGER_LOW},
    {ATTR_MAX_INTEGER, INTEGER_HIGH}, {ATTR_INTERVALS, -1}, {ATTR_INCREMENT, 1}, {ATTR_FAST_INCREMENT, 10},
    {ATTR_DOUBLE, reinterpret_cast<intptr_t>(&ZERO)}, {ATTR_MIN_DOUBLE, reinterpret_cast<intptr_t>(&DOUBLE_LOW)},
    {ATTR_MAX_DOUBLE, reinterpret_cast<intptr_t>(&DOUBLE_HIGH)},
    {ATTR_DOUBLE_INCREMENT, reinterpret_cast<intptr_t>(&ONE)},
    {ATTR_FAST_DOUBLE_INCREMENT, reinterpret_cast<intptr_t>(&TEN)}, {ATTR_DIGITS, -1},
    {ATTR_DOUBLE_FORMAT, text_default("%.*lf")}, {ATTR_SHOW_SIGN, 0}, {ATTR_WRAP, 0}, {ATTR_RATE, 10},
    {ATTR_DELAY, 2000}, {ATTR_TRACKING, 0}, {ATTR_UPDATE_DELAY, 0}, {ATTR_ALLOW_MOUSE_WHEEL, 1},
    {ATTR_ALIGNMENT, 1}, {ATTR_COLUMNS, -1}, {ATTR_MIN_COLUMNS, 1}, {ATTR_EDITABLE, 1},
    {ATTR_CURSOR, text_default("UI ibeam cursor image")}, {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, 22},
    {ATTR_MIXED_VALUE, 0}, {ATTR_DECORATED, 1},
    {ATTR_WIDTH_GROUP, 0}, {ATTR_HEIGHT_GROUP, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")},
    {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_VISIBLE, 1}, {ATTR_STYLE, text_default("")},
    {ATTR_STYLE_AWARE, 0}, {ATTR_FONT_CLASS, 0}, {ATTR_FONT_NAME, text_default("")}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)}, {ATTR_VALID_DROP_SITE, 1},
    {ATTR_VALID_DROP_TYPES, 0}, {ATTR_USER_DATA, 0}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_MAPPED, 0},
    {ATTR_ACTIVATE_COMMAND, text_default("")}, {ATTR_UPDATE_COMMAND, text_default("")},
    {ATTR_ARM_COMMAND, text_default("")}, {ATTR_DISARM_COMMAND, text_default("")},
    {ATTR_ACTIVATE_COMMAND_ID, 0}, {ATTR_UPDATE_COMMAND_ID, 0}, {ATTR_ARM_COMMAND_ID, 0},
    {ATTR_DISARM_COMMAND_ID, 0},
    // What the field shares beside the application attributes.
    {ATTR_INHERIT_POPUP_MENU, 0}, {ATTR_POPUP_WHEN_INSEN, 0}, {ATTR_DISPLAY_FLAGS, 0},
    {ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)}, {ATTR_STYLE_ID, 0},
    // Not settable by applications.
    {ATTR_TOP_DECOR, 0}, {ATTR_BOTTOM_DECOR, 0}, {ATTR_LEFT_DECOR, 0}, {ATTR_RIGHT_DECOR, 0},
    {ATTR_STYLE_STATES, 0}, {ATTR_CLASS_PARTS, 0}, {ATTR_SPIN_BOX_ARMED, 0}, {ATTR_OUTER_SHADOW, 0},
    {ATTR_UPDATE_TIMER, 0}, {ATTR_WHEEL_TIMER, 0}, {ATTR_DELAY_TIMER, 0}, {ATTR_REPEAT_TIMER, 0},
    {UI_ATTR_END, 0},
};

// Has no end marker, unlike the two tables above; its length is the array's own.
const int32_t s_spin_appl_attrs[] = {
    ATTR_INPUT_TYPE,      ATTR_INTEGER,          ATTR_MIN_INTEGER,        ATTR_MAX_INTEGER,
    ATTR_INTERVALS,       ATTR_INCREMENT,        ATTR_FAST_INCREMENT,     ATTR_DOUBLE,
    ATTR_MIN_DOUBLE,      ATTR_MAX_DOUBLE,       ATTR_DOUBLE_INCREMENT,   ATTR_FAST_DOUBLE_INCREMENT,
    ATTR_DIGITS,          ATTR_DOUBLE_FORMAT,    ATTR_SHOW_SIGN,          ATTR_WRAP,
    ATTR_RATE,            ATTR_DELAY,            ATTR_TRACKING,           ATTR_UPDATE_DELAY,
    ATTR_ALLOW_MOUSE_WHEEL, ATTR_ALIGNMENT,      ATTR_COLUMNS,            ATTR_MIN_COLUMNS,
    ATTR_EDITABLE,        ATTR_CURSOR,           ATTR_FOREGROUND,         ATTR_BACKGROUND,
    ATTR_MIXED_VALUE,     ATTR_DECORATED,        ATTR_WIDTH_GROUP,        ATTR_HEIGHT_GROUP,
    ATTR_HELP_TEXT,       ATTR_MOUSE_INPUT,      ATTR_SENSITIVE,          ATTR_READ_ONLY,
    ATTR_STYLE,           ATTR_STYLE_AWARE,      ATTR_FONT_CLASS,         ATTR_FONT_NAME,
    ATTR_FONT_STYLE,      ATTR_FONT_SIZE,        ATTR_VISIBLE,            ATTR_MODAL_OVERRIDE,
    ATTR_USER_DATA,       ATTR_ACTIVATE_COMMAND, ATTR_ACTIVATE_COMMAND_ID, ATTR_UPDATE_COMMAND,
    ATTR_UPDATE_COMMAND_ID, ATTR_ARM_COMMAND,    ATTR_ARM_COMMAND_ID,     ATTR_DISARM_COMMAND,
    ATTR_DISARM_COMMAND_ID, ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES,  ATTR_MAPPED,
};
// Stops the build when an entry is added or lost without this count being changed too.
static_assert(std::size(s_spin_appl_attrs) == 56);

// The operations registered for the class. spinbox_do_operation answers further ones, such as
// replay and those meant for the field.
const int32_t s_spin_operations[] = {OP_INCREMENT_INTEGER, OP_INCREMENT_DOUBLE, OP_SET_FONT};
const int32_t s_spin_trail_actions[] = {UI_ACTION_ACTIVATE, UI_ACTION_INPUT, UI_ACTION_FOCUS_IN,
                                        UI_ACTION_FOCUS_OUT, UI_ACTION_UPDATE};

// Takes the value, the attribute's name and the component's path, in that order.
const char* const INVALID_FORMAT = "Invalid value \"%s\" given for attribute: %s, component: %s";

// The superclass's slots, saved at registration.
ui_krn_inst_methods& superclass()
{
    // Zeroed until get_methods fills it, so the callers test each slot for null before using it.
    static ui_krn_inst_methods s_saved{};
    return s_saved;
}

const char* name_of(db_handle spin, int32_t attribute)
{
    return _ui_krn_attr_name(spin, attribute);
}

bool mixed(db_handle spin)
{
    return flag(spin, ATTR_MIXED_VALUE);
}

bool armed(db_handle spin)
{
    return flag(spin, ATTR_SPIN_BOX_ARMED);
}

// Counted in 64 bits, since a range from -2000000000 to 2000000000 spans 4000000000, more than an
// int32_t holds. The absolute value makes a reversed range count the same, and callers cap the
// result before storing it.
int64_t integer_span(db_handle spin)
{
    return std::llabs(int64_t{int_of(spin, ATTR_MAX_INTEGER)} - int_of(spin, ATTR_MIN_INTEGER));
}

// The field's Value replaced by the value's text when it differs; its
// drawing held meanwhile unless a trail plays.
void refresh_text(db_handle spin)
{
    const db_handle field = field_of(spin);
    if (field == DB_HANDLE_ERROR)
        return;
    // Not forced, so a mixed value gives an empty text and the field goes blank.
    const std::u16string text = typed_value::widened(value_text(spin, false));
    const char16_t* now = wide_text_or_null(field, ATTR_VALUE);
    // An equal text isn't written again, which spares the field a needless change and redraw.
    if (now != nullptr && text == now)
        return;
    // During playback the value is written straight away, without switching the field's redraw off
    // and on.
    if (_ui_krn_trail_is_playing() != 0) {
        (void)_ui_krn_class_modify(field, ATTR_VALUE, text.c_str(), 1);
        return;
    }
    (void)_ui_krn_class_modify(field, ATTR_REDRAW, reinterpret_cast<const void*>(intptr_t{0}), 1);
    (void)_ui_krn_class_modify(field, ATTR_VALUE, text.c_str(), 1);
    (void)_ui_krn_class_modify(field, ATTR_REDRAW, reinterpret_cast<const void*>(intptr_t{1}), 1);
}

// Clamped and snapped without rounding, stored with notification when it
// changed.
void settle_value(db_handle spin)
{
    if (is_double(spin)) {
        const double value = double_of(spin, ATTR_DOUBLE);
        // Clamped before snapping, so snapping starts from a value inside the range. With Max
        // lowered to 50, a value of 80 is stored as 50.
        const double settled = spinbox_snap_double(spin, _ui_clamp_double_to_range(spin, value), false);
        // The store comes back through spinbox_attribute_changed, but its value case refreshes the
        // text alone, so this doesn't call itself again.
        if (settled != value)
            store_double(spin, settled);
        return;
    }
    const int32_t value = int_of(spin, ATTR_INTEGER);
    // UNSET_VALUE passes both steps unchanged and so is never stored anew.
    const int32_t settled = spinbox_snap_integer(spin, spinbox_clamp_integer(spin, value), false);
    if (settled != value)
        store_integer(spin, settled);
}

// Runs for application changes through spinbox_modify and for the spin box's own through notify().
// The new attribute is already stored, so the helpers called here read it back from the component.
int spinbox_attribute_changed(db_handle spin, int32_t attribute)
{
    switch (attribute) {
    case ATTR_INTEGER:
    case ATTR_DOUBLE:
    case ATTR_MIXED_VALUE:
    case ATTR_DOUBLE_FORMAT:
    case ATTR_SHOW_SIGN:
    case ATTR_DIGITS:
        refresh_text(spin);
        return 0;
    // New limits set Intervals back to one per unit: Min 0 and Max 50 give 50. An application's
    // own Intervals must therefore be set after the limits. The attribute is written without
    // notification, so the value is settled by hand.
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER:
        (void)_ui_attr_modify_int(spin, ATTR_INTERVALS,
                                  static_cast<int32_t>(std::min<int64_t>(integer_span(spin), INT32_MAX)));
        settle_value(spin);
        return 0;
    // A double range has no count of units, so Intervals goes back to its default of -1.
    case ATTR_MIN_DOUBLE:
    case ATTR_MAX_DOUBLE:
        (void)_ui_attr_modify_int(spin, ATTR_INTERVALS, -1);
        settle_value(spin);
        return 0;
    // The value may lie between the new intervals' points, so it is settled again.
    case ATTR_INTERVALS:
        settle_value(spin);
        return 0;
    // is_double already answers for the new type, so the field's text is read as the new kind of
    // number and stored in that type's value.
    case ATTR_INPUT_TYPE:
        spinbox_commit_text(spin, true);
        return 0;
    case ATTR_ALIGNMENT:
        // Before it is realized there is no layout to redo. Afterwards it is laid out again within
        // its present rectangle.
        if (is_realized(spin)) {
            const ui_rect rect = {int_of(spin, ATTR_X), int_of(spin, ATTR_Y), int_of(spin, ATTR_WIDTH),
                                  int_of(spin, ATTR_HEIGHT)};
            (void)_ui_attr_modify_int(spin, ATTR_RESIZED, 0);
            (void)_ui_krn_resize(spin, &rect);
        }
        return 0;
    case ATTR_STYLE:
    case ATTR_STYLE_AWARE:
        (void)compute_decoration(spin);
        return 0;
    // The cursor belongs to the field: the name is handed over and the spin box's own copy
    // emptied. An empty name is skipped, so a cleared attribute doesn't wipe the field's cursor.
    case ATTR_CURSOR: {
        const db_handle field = field_of(spin);
        const char* cursor = text_or_null(spin, ATTR_CURSOR);
        if (field != DB_HANDLE_ERROR && cursor != nullptr && cursor[0] != 0) {
            // Copied so that the name stays whole whatever happens to the stored text.
            const std::string name = cursor;
            (void)_ui_krn_class_modify(field, ATTR_CURSOR, name.c_str(), 1);
            (void)_ui_attr_modify_str(spin, ATTR_CURSOR, "");
        }
        return 0;
    }
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        value::visibility_reaction(spin, attribute);
        return 0;
    default:
        return 0;
    }
}

// ---- Validation, resources, inquiry ------------------------------------------------------------

int refuse(db_handle spin, const char* format, int32_t attribute)
{
    // The format must take the attribute's name and then the component's path, both as strings.
    uimsg_error(UIMSG_USER, format, name_of(spin, attribute), path(spin));
    return -1;
}

// Both ends are named in the report, the one being set first.
int refuse_same_end(db_handle spin, int32_t attribute, int32_t other)
{
    uimsg_error(UIMSG_USER, "Cannot set the %s to be the same as the %s, for component: %s", name_of(spin, attribute),
                name_of(spin, other), path(spin));
    return -1;
}

// Asks the clamp instead of comparing, so the validation and the clamping agree on what lies in
// the range.
bool outside(int32_t value, int32_t low, int32_t high)
{
    return typed_value::clamp_integer(value, low, high) != value;
}

// Judges a change before it is stored: 0 lets it through, -1 refuses it. The spin box's own stores
// use the attribute functions directly and don't pass here, which is why stepping works while
// armed.
int spinbox_validate(db_handle spin, int32_t attribute, const void* value, int32_t)
{
    static const char* const caller = "spinbox_validate";
    const bool double_type = is_double(spin);
    switch (attribute) {
    case ATTR_COLUMNS:
    case ATTR_MIN_COLUMNS:
        // The column counts go into the size, so they are fixed once the component is managed.
        return comp::refuse_once_managed(spin, attribute, "SpinBox");
    case ATTR_INTEGER:
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER: {
        // The value and limits of the type not in use can't be set; InputType has to be changed
        // first.
        if (double_type)
            return refuse(spin, "%s cannot be modified for the current input type for component: %s", attribute);
        const int32_t wanted = integer_of(value);
        // The fixed bounds hold for the value and for both limits, before the current range is
        // looked at.
        if (wanted < INTEGER_LOW || wanted > INTEGER_HIGH) {
            uimsg_error(UIMSG_USER, "Invalid %s value: %d, component: %s. Must be in the range %d to %d",
                        name_of(spin, attribute), wanted, path(spin), INTEGER_LOW, INTEGER_HIGH);
            return -1;
        }
        if (attribute == ATTR_INTEGER) {
            if (outside(wanted, int_of(spin, ATTR_MIN_INTEGER), int_of(spin, ATTR_MAX_INTEGER))) {
                uimsg_error(UIMSG_USER, "%s value: %d is outside of the current range for component: %s",
                            name_of(spin, attribute), wanted, path(spin));
                return -1;
            }
            // Refused without a message during a press: the value belongs to the arrows until
            // disarm.
            return armed(spin) ? -1 : 0;
        }
        // Just equality is refused. Min 10 with Max 0 is accepted and makes a reversed range,
        // while Min 10 with Max 10 is not.
        const int32_t other = attribute == ATTR_MIN_INTEGER ? ATTR_MAX_INTEGER : ATTR_MIN_INTEGER;
        return wanted == int_of(spin, other) ? refuse_same_end(spin, attribute, other) : 0;
    }
    case ATTR_INTERVALS:
        // An integer range of 0 to 10 takes at most 10 intervals. A double range has no such cap.
        if (!double_type && integer_of(value) > integer_span(spin)) {
            uimsg_error(UIMSG_UI_INTERNAL,
                        "%s - number of intervals specified is greater than the range of the SpinBox: %s", caller,
                        path(spin));
            return -1;
        }
        return 0;
    case ATTR_DOUBLE:
    case ATTR_MIN_DOUBLE:
    case ATTR_MAX_DOUBLE: {
        if (!double_type)
            return refuse(spin, "%s cannot be modified for the current input type for component: %s", attribute);
        const double wanted = typed_value::double_of_data(value);
        if (attribute == ATTR_DOUBLE) {
            // Written as a negated test so that NaN, for which both comparisons are false, is
            // refused too.
            if (!(wanted >= DOUBLE_LOW && wanted <= DOUBLE_HIGH)) {
                uimsg_error(UIMSG_USER, "Invalid %s value: %g, component: %s. Must be in the range %g to %g",
                            name_of(spin, attribute), wanted, path(spin), DOUBLE_LOW, DOUBLE_HIGH);
                return -1;
            }
            if (typed_value::clamp_double(wanted, double_of(spin, ATTR_MIN_DOUBLE), double_of(spin, ATTR_MAX_DOUBLE)) !=
                wanted) {
                uimsg_error(UIMSG_USER, "%s value: %g is outside of the current range for component: %s",
                            name_of(spin, attribute), wanted, path(spin));
                return -1;
            }
            // The same silent refusal during a press as for the integer.
            return armed(spin) ? -1 : 0;
        }
        const int32_t other = attribute == ATTR_MIN_DOUBLE ? ATTR_MAX_DOUBLE : ATTR_MIN_DOUBLE;
        // Compared exactly; limits that differ by the smallest amount are accepted.
        return wanted == double_of(spin, other) ? refuse_same_end(spin, attribute, other) : 0;
    }
    case ATTR_INPUT_TYPE: {
        const int32_t wanted = integer_of(value);
        if (wanted != TYPE_INTEGER && wanted != TYPE_DOUBLE) {
            uimsg_error(UIMSG_USER, "Invalid %s value %d for component: %s. Must be either UI_INTEGER or UI_DOUBLE",
                        name_of(spin, attribute), wanted, path(spin));
            return -1;
        }
        return 0;
    }
    case ATTR_DOUBLE_FORMAT: {
        // A printf format from outside: one floating conversion, nothing else.
        const auto* format = static_cast<const char*>(value);
        // A null or empty format is let through. Others must pass the check because the text later
        // drives the formatting of a double.
        if (format != nullptr && format[0] != 0 && typed_value::is_double_format(format) == 0) {
            uimsg_error(UIMSG_USER, INVALID_FORMAT, format, name_of(spin, attribute), path(spin));
            return -1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Repairs the starting attributes instead of failing, and returns 0 whatever it finds. It writes
// them without notification, so no reaction runs from here. The order matters: type, then
// intervals, then the values that depend on both.
int spinbox_init_resource(db_handle spin, db_handle)
{
    static const char* const caller = "spinbox_init_resource";
    const int32_t type = int_of(spin, ATTR_INPUT_TYPE);
    // An unknown type becomes integer without a report.
    if (type != TYPE_INTEGER && type != TYPE_DOUBLE)
        (void)_ui_attr_modify_int(spin, ATTR_INPUT_TYPE, TYPE_INTEGER);
    if (!is_double(spin)) {
        // Capped, since the span can be larger than the attribute's int32_t.
        const auto span = static_cast<int32_t>(std::min<int64_t>(integer_span(spin), INT32_MAX));
        const int32_t intervals = int_of(spin, ATTR_INTERVALS);
        // The default -1 lands here: a range of 0 to 100 gets 100 intervals.
        if (intervals < 0) {
            (void)_ui_attr_modify_int(spin, ATTR_INTERVALS, span);
        } else if (intervals > span) {
            // Too many intervals are reported and cut to the span, and the creation goes on.
            uimsg_error(UIMSG_UI_INTERNAL, "%s - number of intervals specified is > range of the SpinBox: %s", caller,
                        path(spin));
            (void)_ui_attr_modify_int(spin, ATTR_INTERVALS, span);
        }
    }
    // Settled whatever the input type is, so the integer is already in range if the type changes
    // later.
    const int32_t value = int_of(spin, ATTR_INTEGER);
    const int32_t settled = spinbox_snap_integer(spin, spinbox_clamp_integer(spin, value), false);
    if (settled != value)
        (void)_ui_attr_modify_int(spin, ATTR_INTEGER, settled);
    // Clamped under either type; the snapping does nothing unless the type is double.
    const double real = double_of(spin, ATTR_DOUBLE);
    const double settled_real = spinbox_snap_double(spin, _ui_clamp_double_to_range(spin, real), false);
    if (settled_real != real)
        (void)_ui_attr_modify_double(spin, ATTR_DOUBLE, settled_real);
    // The InputPanel's check and texts: a format that prints no number is
    // reported and replaced.
    const char* format = text_or_null(spin, ATTR_DOUBLE_FORMAT);
    if (format != nullptr && format[0] != 0 && typed_value::is_double_format(format) == 0) {
        uimsg_error(UIMSG_USER, "Invalid %s %s for component: %s", name_of(spin, ATTR_DOUBLE_FORMAT), format,
                    path(spin));
        (void)_ui_attr_modify_str(spin, ATTR_DOUBLE_FORMAT, "%.*lf");
    }
    // Attachment to both top and bottom is undone on both sides. Left and right may stay attached
    // together.
    if (flag(spin, ATTR_ATTACH_TOP) && flag(spin, ATTR_ATTACH_BOTTOM)) {
        uimsg_info(UIMSG_USER, "Resetting vertical attachments for SpinBox %s", path(spin));
        (void)_ui_attr_modify_int(spin, ATTR_ATTACH_TOP, 0);
        (void)_ui_attr_modify_int(spin, ATTR_ATTACH_BOTTOM, 0);
    }
    return 0;
}

// The two reactions handed over are the same pair that notify() runs, so application changes and
// internal ones have the same effects.
int spinbox_modify(db_handle spin, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(spin, attribute, value, count, spinbox_validate, nullptr, spinbox_attribute_changed,
                               platform_attribute_changed);
}

int spinbox_modify_notify(db_handle spin, int32_t attribute)
{
    return notify(spin, attribute);
}

// The caller's buffer is filled by the field or by the generic class; a failure of either is
// reported here and given as -1.
int spinbox_inquire(db_handle spin, int32_t attribute, void* out, int32_t* count)
{
    // A mixed value shows as a blank, so the stored number is not given out as if it were the
    // current one.
    if ((attribute == ATTR_INTEGER || attribute == ATTR_DOUBLE) && mixed(spin)) {
        uimsg_error(UIMSG_USER, "Cannot retrieve %s for component: %s when it is in mixed-value state",
                    name_of(spin, attribute), path(spin));
        return -1;
    }
    const db_handle field = field_of(spin);
    // The cursor is asked of the field, since spinbox_attribute_changed moved it there and emptied
    // the spin box's own.
    const int result = attribute == ATTR_CURSOR && field != DB_HANDLE_ERROR
                           ? _ui_krn_class_inquire(field, attribute, out, count)
                           : _ui_genclass_inquire(spin, attribute, out, count);
    if (result != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", "spinbox_inquire",
                    name_of(spin, attribute), path(spin));
        return -1;
    }
    return 0;
}

// ---- Operations and trail data ---------------------------------------------------------------

int superclass_operation(db_handle spin, int32_t operation, void* arguments)
{
    // Without a superclass method the operation counts as failed, unlike the trail data functions,
    // which give 0.
    KrnOperationFn* parent = superclass().do_operation;
    return parent != nullptr ? parent(spin, operation, arguments) : -1;
}

// A replayed value stored with notification; a double travels in the
// slot's bits.
int replay_value(db_handle spin, ui_attr_slot slot)
{
    (void)_ui_krn_display_component(spin);
    if (is_double(spin)) {
        // The bits are copied, not converted: 0.5 travels as 0x3FE0000000000000, and a cast would
        // turn that into a huge number.
        double value = 0.0;
        std::memcpy(&value, &slot, sizeof value);
        store_double(spin, value);
    } else {
        // Stored as it was recorded, with no clamp or snap on the way.
        store_integer(spin, static_cast<int32_t>(slot));
    }
    return 0;
}

// The arguments are an array of slots whose meaning depends on the operation. a[0] is read inside
// the cases that need it, so other operations may come with different arguments.
int spinbox_do_operation(db_handle spin, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    // The step is signed, and 0 is returned even if a limit kept the value where it was.
    case OP_INCREMENT_INTEGER:
        (void)spinbox_step_integer(spin, int_arg(a[0]));
        return 0;
    case OP_INCREMENT_DOUBLE: {
        double step = 0.0;
        // The step lies in the slot as a double's bits, as in replay_value.
        std::memcpy(&step, &a[0], sizeof step);
        (void)spinbox_step_double(spin, step);
        return 0;
    }
    // These concern the text, so the field does them. Without a field they fail with -1.
    case OP_SET_FONT:
    case OP_FIELD_2172:
    case OP_FIELD_2198: {
        const db_handle field = field_of(spin);
        return field != DB_HANDLE_ERROR ? _ui_krn_class_do_operation(field, operation, arguments) : -1;
    }
    case OP_REPLAY_ACTION: {
        // a[0] is the recorded action and a[1] the value that went with it. Actions without a
        // value go to the superclass.
        const int32_t action = int_arg(a[0]);
        if (action == UI_ACTION_ACTIVATE || action == UI_ACTION_UPDATE || action == UI_ACTION_INPUT)
            return replay_value(spin, a[1]);
        return superclass_operation(spin, operation, arguments);
    }
    default:
        return superclass_operation(spin, operation, arguments);
    }
}

// Writing and reading must agree on which actions have a number in the trail, so both ask here.
bool carries_value(int32_t action)
{
    return action == UI_ACTION_ACTIVATE || action == UI_ACTION_UPDATE || action == UI_ACTION_INPUT;
}

int spinbox_write_trail_data(db_handle spin, int32_t action)
{
    // Any failure is turned into -1.
    if (carries_value(action))
        return uitrl::_ui_trl_put_number(spin) == 0 ? 0 : -1;
    KrnActionFn* parent = superclass().write_trail_data;
    return parent != nullptr ? parent(spin, action) : 0;
}

int spinbox_read_trail_data(db_handle spin, int32_t action, const char16_t* data)
{
    // Other actions may have data of the superclass's making, which it must read itself.
    if (!carries_value(action)) {
        KrnReadTrailFn* parent = superclass().read_trail_data;
        return parent != nullptr ? parent(spin, action, data) : 0;
    }
    // Only the value: the replay loop fires the line's action itself, once.
    return uitrl::_ui_trl_get_number(spin, action, data);
}

int spinbox_get_action_attrs(db_handle spin, int32_t action, int32_t* count, int32_t** attributes)
{
    // Static, because the caller is handed a pointer to them. They are shared by the spin boxes
    // and are not the caller's to free.
    static int32_t s_integer[] = {ATTR_INTEGER};
    static int32_t s_double[] = {ATTR_DOUBLE};
    if (action == UI_ACTION_ACTIVATE || action == UI_ACTION_UPDATE) {
        *count = 1;
        *attributes = is_double(spin) ? s_double : s_integer;
        return 0;
    }
    *count = 0;
    *attributes = nullptr;
    return 0;
}

// ---- Life ------------------------------------------------------------------------------------

int spinbox_decoration_setup(db_handle, db_handle spin, const char*)
{
    (void)compute_decoration(spin);
    return 0;
}

// Unrealizing comes first, while the component's attributes still exist; the generic destroy ends
// them.
int spinbox_destroy(db_handle spin)
{
    (void)spinbox_unrealize(spin);
    return _ui_genclass_destroy(spin);
}

// For Activate the focus is given back here, so pressing Enter ends the typing.
int spinbox_pre_callback(db_handle spin, int32_t action)
{
    if (action == UI_ACTION_ACTIVATE)
        (void)_ui_krn_revert_focus(spin);
    return 0;
}

// The spin box takes no typing itself, so the focus goes on to the field through the field's own
// method. With no field or no such method the answer is 0.
int spinbox_set_focus(db_handle spin)
{
    const db_handle field = field_of(spin);
    if (field == DB_HANDLE_ERROR)
        return 0;
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(field);
    return methods != nullptr && methods->set_focus != nullptr ? methods->set_focus(field) : 0;
}

} // namespace

double double_of(db_handle spin, int32_t attribute)
{
    return typed_value::attribute_double(spin, attribute);
}

// The text field is the sub-component at index 0. DB_HANDLE_ERROR means there is none, and callers
// test for it.
db_handle field_of(db_handle spin)
{
    return _ui_krn_get_sub_component(spin, 0);
}

// Empty for a mixed value unless forced; force is for a caller that needs the number's text
// anyway. Digits and ShowSign shape the rest.
std::string spinbox_format_integer(db_handle spin, int32_t value, bool force)
{
    if (mixed(spin) && !force)
        return {};
    return typed_value::format_integer(value, int_of(spin, ATTR_DIGITS), flag(spin, ATTR_SHOW_SIGN));
}

// Follows the same mixed rule as the integer form, and passes the application's DoubleFormat on as
// well.
std::string spinbox_format_double(db_handle spin, double value, bool force)
{
    if (mixed(spin) && !force)
        return {};
    return typed_value::format_double(value, text_or_null(spin, ATTR_DOUBLE_FORMAT), int_of(spin, ATTR_DIGITS),
                                      flag(spin, ATTR_SHOW_SIGN));
}

// Picks the attribute and the formatter by input type, so callers needn't know which is in use.
std::string value_text(db_handle spin, bool force)
{
    return is_double(spin) ? spinbox_format_double(spin, double_of(spin, ATTR_DOUBLE), force)
                           : spinbox_format_integer(spin, int_of(spin, ATTR_INTEGER), force);
}

// Turns the field's text into the value: read, clamp, snap, clear the mixed state, store. With Min
// 0 and Max 100, a typed 250 becomes 100. Called before stepping, on Activate and Update, and when
// the type changes.
void spinbox_commit_text(db_handle spin, bool notify_change)
{
    const db_handle field = field_of(spin);
    if (field == DB_HANDLE_ERROR)
        return;
    (void)_ui_krn_inquire_notify(field, ATTR_VALUE);
    const char16_t* shown = wide_text_or_null(field, ATTR_VALUE);
    // Copied before reading; a field without a value counts as empty text.
    const std::u16string text = shown != nullptr ? shown : u"";
    if (is_double(spin)) {
        const double old = double_of(spin, ATTR_DOUBLE);
        // Starts from the old value, so text that isn't a number beeps and the old number goes on
        // through the steps below.
        double value = old;
        if (typed_value::read_double(text.c_str(), &value) == typed_value::ReadResult::NotNumber)
            (void)_ui_beep(1);
        // Rounding is asked for here, while settle_value snaps without it.
        value = spinbox_snap_double(spin, _ui_clamp_double_to_range(spin, value), true);
        // The mixed state ends just when a different number was typed. It is cleared before the
        // store, whose refresh would otherwise still write a blank.
        if (mixed(spin) && value != old)
            (void)_ui_attr_modify_int(spin, ATTR_MIXED_VALUE, 0);
        // With notification the field is rewritten with the settled number; without it the
        // attribute changes quietly.
        if (notify_change)
            store_double(spin, value);
        else
            (void)_ui_attr_modify_double(spin, ATTR_DOUBLE, value);
        return;
    }
    const int32_t old = int_of(spin, ATTR_INTEGER);
    // The same path as for doubles, with UNSET_VALUE able to pass the clamp and snap unchanged.
    int32_t value = old;
    if (typed_value::read_integer(text.c_str(), &value) == typed_value::ReadResult::NotNumber)
        (void)_ui_beep(1);
    value = spinbox_snap_integer(spin, spinbox_clamp_integer(spin, value), true);
    if (mixed(spin) && value != old)
        (void)_ui_attr_modify_int(spin, ATTR_MIXED_VALUE, 0);
    if (notify_change)
        store_integer(spin, value);
    else
        (void)_ui_attr_modify_int(spin, ATTR_INTEGER, value);
}

// UNSET_VALUE is a mark and not a number, so it must not be pulled to a limit.
int32_t spinbox_clamp_integer(db_handle spin, int32_t value)
{
    if (value == UNSET_VALUE)
        return value;
    return typed_value::clamp_integer(value, int_of(spin, ATTR_MIN_INTEGER), int_of(spin, ATTR_MAX_INTEGER));
}

// Keeps the mark for the same reason. The value is expected to be clamped already, as the callers
// here do.
int32_t spinbox_snap_integer(db_handle spin, int32_t value, bool round)
{
    if (value == UNSET_VALUE)
        return value;
    return typed_value::snap_integer(value, int_of(spin, ATTR_MIN_INTEGER), int_of(spin, ATTR_MAX_INTEGER),
                                     int_of(spin, ATTR_INTERVALS), round);
}

double spinbox_snap_double(db_handle spin, double value, bool round)
{
    // Intervals belongs to the current type, so under integer input the double is left as it is.
    if (!is_double(spin))
        return value;
    return typed_value::snap_double(value, double_of(spin, ATTR_MIN_DOUBLE), double_of(spin, ATTR_MAX_DOUBLE),
                                    int_of(spin, ATTR_INTERVALS), round);
}

bool spinbox_step_integer(db_handle spin, int32_t step)
{
    const int32_t value = int_of(spin, ATTR_INTEGER);
    // There is no number to step from, so nothing is stored and the answer is false.
    if (value == UNSET_VALUE)
        return false;
    const int32_t next = typed_value::step_integer(value, step, int_of(spin, ATTR_MIN_INTEGER),
                                                   int_of(spin, ATTR_MAX_INTEGER), flag(spin, ATTR_WRAP));
    // Cleared before the store so that the refreshed text shows the number and not a blank.
    if (next != value && mixed(spin))
        (void)_ui_attr_modify_int(spin, ATTR_MIXED_VALUE, 0);
    // Stored even when unchanged: the notification puts the value's text back if the field shows
    // something else.
    store_integer(spin, next);
    return next != value;
}

// Works like the integer step, without an unset mark. The change is judged by exact comparison.
bool spinbox_step_double(db_handle spin, double step)
{
    const double value = double_of(spin, ATTR_DOUBLE);
    const double next = typed_value::step_double(value, step, double_of(spin, ATTR_MIN_DOUBLE),
                                                 double_of(spin, ATTR_MAX_DOUBLE), flag(spin, ATTR_WRAP));
    if (next != value && mixed(spin))
        (void)_ui_attr_modify_int(spin, ATTR_MIXED_VALUE, 0);
    store_double(spin, next);
    return next != value;
}

// The attribute is written first because the reactions read it back. No range check is made;
// callers pass a settled value or a recorded one.
void store_integer(db_handle spin, int32_t value)
{
    (void)_ui_attr_modify_int(spin, ATTR_INTEGER, value);
    (void)notify(spin, ATTR_INTEGER);
}

void store_double(db_handle spin, double value)
{
    (void)_ui_attr_modify_double(spin, ATTR_DOUBLE, value);
    (void)notify(spin, ATTR_DOUBLE);
}

// Runs the reactions that spinbox_modify would, for changes written directly to an attribute. The
// result is the kind's own; the platform's is dropped.
int notify(db_handle spin, int32_t attribute)
{
    (void)platform_attribute_changed(spin, attribute);
    return spinbox_attribute_changed(spin, attribute);
}

// The slots come in filled with the superclass's methods, and those not set below stay inherited.
int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods)
{
    static const char* const caller = "_ui_spinbox_get_methods";
    static const comp::class_record record = {
        .private_attrs = s_spin_private_attrs,
        .defaults = s_spin_defaults,
        .application_attrs = s_spin_appl_attrs,
        .operations = s_spin_operations,
    };
    // A failure here or below returns before any slot is touched.
    if (comp::register_class_record(caller, class_key, record) != 0)
        return -1;
    if (_ui_krn_set_trail_actions(class_key, s_spin_trail_actions, count_of(s_spin_trail_actions)) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create class record", caller);
        return -1;
    }
    // Has to come before the assignments. Saved later, the copy would hold the spin box's own
    // methods, and superclass_operation would call back into spinbox_do_operation without end.
    superclass() = *methods;
    forget_field_keyclass();
    class_methods->init_resource = spinbox_init_resource;
    setup_methods->init_instance = value::setup_instance;
    setup_methods->create_platform = spinbox_decoration_setup;
    methods->modify = spinbox_modify;
    methods->inquire = spinbox_inquire;
    methods->do_operation = spinbox_do_operation;
    methods->pre_callback = spinbox_pre_callback;
    methods->destroy = spinbox_destroy;
    methods->refresh_colors_flags = spinbox_refresh_colors;
    methods->resize = spinbox_resize;
    methods->set_focus = spinbox_set_focus;
    methods->modify_notify = spinbox_modify_notify;
    methods->get_size = spinbox_get_size;
    methods->mousewheel = spinbox_mousewheel;
    methods->get_nursery = spinbox_get_nursery;
    methods->action_notify = spinbox_action_notify;
    methods->unrealize = spinbox_unrealize;
    methods->write_trail_data = spinbox_write_trail_data;
    methods->read_trail_data = spinbox_read_trail_data;
    methods->draw_foreground = spinbox_draw_foreground;
    methods->get_action_attrs = spinbox_get_action_attrs;
    return 0;
}

} // namespace spinbox

int _ui_spinbox_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    return spinbox::get_methods(class_key, class_methods, setup_methods, methods);
}
