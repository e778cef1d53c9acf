// This module implements the ThumbWheel's class record and value model: the
// registration of its attributes, defaults, operations and trail actions,
// the clamping and stepping of the value, the picture that turns with the
// value, the resource check, the validation and reactions, the operations
// with trail replay, the natural size and the wheel's life.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/values/internal/thumbwheel_internal.h"
#include "ui/components/values/internal/value_internal.h"
#include "ui/components/values/thumbwheel.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trail_actions.h"

namespace thumbwheel {
namespace {

// Registers the ThumbWheel class and keeps its value inside the range while the picture's angle
// follows it. Registration of the record and the trail comes before the method slots are filled. A
// change of Integer goes through thumbwheel_modify, which hands the generic modify a check, a step
// that turns the picture, the reactions and the platform notification; store_value brings
// stepping, range changes and replay onto that same path. The range rule in clamp_value is shared
// with the drag code. The platform object is realized on resize, and destroy drops a running drag
// before the teardown.
constexpr int32_t DEFAULT_MINIMUM = -2147483647;
constexpr int32_t DEFAULT_MAXIMUM = 2147483647;
constexpr int32_t DEFAULT_UNITS = 360;
// The replay's pointer stays where it is.
constexpr int32_t POINTER_STAYS = -32768;
constexpr int32_t DEFAULT_REPLAY_WAIT = -32768;

// State the wheel keeps for itself: the angle of the picture, and the bevel width that
// thumbwheel_get_size stores and the drag reads back. The end marker closes the list.
const ui_krn_private_attr s_wheel_private_attrs[] = {
    {ATTR_DEGREES, "_Degrees"},
    {ATTR_OUTER_SHADOW, "_ListOuterShadow"},
    {UI_ATTR_LIST_END, nullptr},
};

// These defaults must pass the class's own checks: 0 lies inside the default range and the units
// are not 0. With 360 units per turn, one degree is one unit.
const ui_attr_default s_wheel_class_defaults[] = {
    {ATTR_INTEGER, 0}, {ATTR_MIN_INTEGER, DEFAULT_MINIMUM}, {ATTR_MAX_INTEGER, DEFAULT_MAXIMUM},
    {ATTR_INFINITE_RANGE, 1}, {ATTR_UNITS_PER_ROTATION, DEFAULT_UNITS}, {ATTR_ORIENTATION, 0}, {ATTR_LENGTH, 8},
    {ATTR_TRACKING, 1}, {ATTR_DECORATED, 0}, {ATTR_DECORATED_STYLE, 1}, {ATTR_ALLOW_MOUSE_WHEEL, 1},
    {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, NO_COLOR}, {ATTR_CURSOR, text_default("")},
    {ATTR_WIDTH_GROUP, 0}, {ATTR_HEIGHT_GROUP, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")},
    {ATTR_SENSITIVE, 1}, {ATTR_MOUSE_INPUT, 1}, {ATTR_VISIBLE, 1}, {ATTR_STYLE, text_default("")},
    {ATTR_STYLE_AWARE, 0}, {ATTR_FONT_CLASS, 0}, {ATTR_FONT_NAME, text_default("")}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)}, {ATTR_VALID_DROP_SITE, 1},
    {ATTR_VALID_DROP_TYPES, 0}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0}, {ATTR_MAPPED, 0},
    // Not settable by applications.
    {ATTR_ATTACH_LEFT, 0}, {ATTR_ATTACH_RIGHT, 0}, {ATTR_ATTACH_TOP, 0}, {ATTR_ATTACH_BOTTOM, 0},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)}, {ATTR_STYLE_ID, 0}, {ATTR_CLASS_PARTS, 0},
    {ATTR_DEGREES, 0}, {ATTR_OUTER_SHADOW, 0}, {UI_ATTR_END, 0},
};

const int32_t s_wheel_appl_attrs[] = {
    ATTR_INTEGER,         ATTR_MIN_INTEGER,  ATTR_MAX_INTEGER,    ATTR_INFINITE_RANGE,   ATTR_UNITS_PER_ROTATION,
    ATTR_ORIENTATION,     ATTR_LENGTH,       ATTR_TRACKING,       ATTR_DECORATED,        ATTR_DECORATED_STYLE,
    ATTR_ALLOW_MOUSE_WHEEL, ATTR_FOREGROUND, ATTR_BACKGROUND,     ATTR_CURSOR,           ATTR_WIDTH_GROUP,
    ATTR_HEIGHT_GROUP,    ATTR_HELP_TEXT,    ATTR_SENSITIVE,      ATTR_MOUSE_INPUT,      ATTR_VISIBLE,
    ATTR_STYLE,           ATTR_STYLE_AWARE,  ATTR_FONT_CLASS,     ATTR_FONT_NAME,        ATTR_FONT_STYLE,
    ATTR_FONT_SIZE,       ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES, ATTR_MODAL_OVERRIDE, ATTR_USER_DATA,
    ATTR_MAPPED,
};
// Adding or removing an application attribute means changing this count too, and each one listed
// here also has its default in the table above.
static_assert(std::size(s_wheel_appl_attrs) == 31);

const int32_t s_wheel_operations[] = {OP_INCREMENT_INTEGER, OP_SET_FONT};
// In bit order.
const int32_t s_wheel_trail_actions[] = {UI_ACTION_UPDATE, UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT, UI_ACTION_ARM,
                                         UI_ACTION_DISARM};

// Saved by get_methods before it installs thumbwheel_do_operation; operations not handled here go
// on to it.
KrnOperationFn* s_superclass_do_operation = nullptr;

int platform_attribute_changed(db_handle wheel, int32_t attribute)
{
    // Before the wheel is realized there is no platform object to tell, so the change counts as a
    // success.
    if (!is_realized(wheel))
        return 0;
    return comp::call_row_slot(thumbwheel_platform().attribute_changed, wheel, attribute);
}

// ---- Resource check, validation and reactions ------------------------------------------------

const char* const OUTSIDE_RANGE = "%s - integer value specified is outside of the current range for thumbwheel: %s";

int thumbwheel_init_resource(db_handle wheel, db_handle)
{
    const int32_t value = int_of(wheel, ATTR_INTEGER);
    // An initial value outside the range is refused, not clamped: with a range of 0 to 10, an
    // Integer of 11 is reported and returns -1.
    if (value == clamp_value(wheel, value)) {
        (void)_ui_attr_modify_int(wheel, ATTR_INTEGER, value);
        return 0;
    }
    uimsg_error(UIMSG_UI_INTERNAL, OUTSIDE_RANGE, "thumbwheel_init_resource", path(wheel));
    return -1;
}

int thumbwheel_validate(db_handle wheel, int32_t attribute, const void* value, int32_t)
{
    static const char* const caller = "thumbwheel_validate";
    if (value::fixed_once_managed(attribute))
        return comp::refuse_once_managed(wheel, attribute, "ThumbWheel");
    switch (attribute) {
    case ATTR_INTEGER:
        // Checked against the range in force now, so the order of changes matters: with a maximum
        // of 100, setting 150 is refused until the maximum has been raised.
        if (integer_of(value) == clamp_value(wheel, integer_of(value)))
            return 0;
        uimsg_error(UIMSG_UI_INTERNAL, OUTSIDE_RANGE, caller, path(wheel));
        return -1;
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER:
        return value::refuse_bound(wheel, attribute, integer_of(value), caller, DEFAULT_MINIMUM, DEFAULT_MAXIMUM);
    case ATTR_UNITS_PER_ROTATION: {
        // Twice the units must not wrap to 0 either.
        const uint32_t units = static_cast<uint32_t>(integer_of(value));
        // Unsigned arithmetic makes the wrap well defined: -2147483648 becomes 2147483648, which
        // doubled is 0 and is refused. Other negative units pass.
        if (units != 0 && units * 2u != 0)
            return 0;
        uimsg_error(UIMSG_UI_INTERNAL, "%s - integer value specified is zero or too large: %s", caller, path(wheel));
        return -1;
    }
    default:
        return 0;
    }
}

// A change of Integer by any modify but the drag's turns the picture with
// the value.
int thumbwheel_pre_modify(db_handle wheel, int32_t attribute, const void* value, int32_t)
{
    if (attribute != ATTR_INTEGER)
        return 0;
    // This has to run before the store, while Integer still holds the old value. At 100 units per
    // turn, going from 10 to 35 is a change of 25 and turns the picture by 25 * 360 / 100 = 90
    // degrees. The 64-bit difference cannot overflow.
    const int64_t change = int64_t{integer_of(value)} - int_of(wheel, ATTR_INTEGER);
    const int32_t units = int_of(wheel, ATTR_UNITS_PER_ROTATION);
    if (change == 0 || units == 0)
        return 0;
    (void)_ui_attr_modify_int(wheel, ATTR_DEGREES, turned(int_of(wheel, ATTR_DEGREES), change * 360 / units));
    invalidate(wheel);
    return 0;
}

// Declared ahead because the calls form a circle: modify passes thumbwheel_post_modify on, which
// may call store_value, which calls modify again.
int thumbwheel_modify(db_handle wheel, int32_t attribute, const void* value, int32_t count);

// The value through the full modify: validation, the turn of the picture
// and the notification.
int store_value(db_handle wheel, int32_t value)
{
    return thumbwheel_modify(wheel, ATTR_INTEGER, db_int_data(value), 1);
}

int thumbwheel_post_modify(db_handle wheel, int32_t attribute)
{
    switch (attribute) {
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER: {
        const int32_t value = int_of(wheel, ATTR_INTEGER);
        // Narrowing the range pulls the value along: with Integer at 50, a maximum lowered to 30
        // stores 30 and turns the picture back. The nested modify is for Integer, which has no
        // case here, so the recursion ends after one level.
        if (const int32_t clamped = clamp_value(wheel, value); clamped != value)
            (void)store_value(wheel, clamped);
        return 0;
    }
    case ATTR_DECORATED:
        // An unmanaged wheel needs no update here, since thumbwheel_get_size works out and stores
        // the bevel itself.
        if (flag(wheel, ATTR_MANAGED))
            (void)_ui_attr_modify_int(wheel, ATTR_OUTER_SHADOW, bevel_width(wheel));
        return 0;
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
        invalidate(wheel);
        return 0;
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        value::visibility_reaction(wheel, attribute);
        return 0;
    default:
        return 0;
    }
}

int thumbwheel_modify(db_handle wheel, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(wheel, attribute, value, count, thumbwheel_validate, thumbwheel_pre_modify,
                               thumbwheel_post_modify, platform_attribute_changed);
}

// ---- Size ------------------------------------------------------------------------------------

int thumbwheel_get_size(db_handle wheel, ui_size* natural, ui_size* minimum)
{
    const value::font_metrics font = value::metrics_of(wheel);
    // Length counts characters. With a character width of 7, a Length of 8 and no bevel, the wheel
    // is 7 * 8 + 8 = 64 long; the drag subtracts the same 8 and both bevels again to get the face
    // it measures against.
    const int32_t length = font.char_width * int_of(wheel, ATTR_LENGTH) + 8;
    const int32_t bevel = bevel_width(wheel);
    (void)_ui_attr_modify_int(wheel, ATTR_OUTER_SHADOW, bevel);
    ui_size size = is_vertical(wheel) ? ui_size{font.height + 8, length} : ui_size{length, font.height + 8};
    size.width += 2 * bevel;
    size.height += 2 * bevel;
    if (natural != nullptr)
        *natural = size;
    // The minimum equals the natural size, and either pointer may be null.
    if (minimum != nullptr)
        *minimum = size;
    return 0;
}

// ---- Operations ------------------------------------------------------------------------------

int replay_value(db_handle wheel, int32_t recorded)
{
    (void)_ui_krn_display_component(wheel);
    ui_attr_slot move[] = {POINTER_STAYS, POINTER_STAYS, 0, 0};
    (void)_ui_krn_do_operation(wheel, OP_MOVE_CURSOR, move);
    (void)_ui_help_notify(wheel, HELP_ENTER);
    // Replay uses the full modify, so a recorded value outside the present range is refused and
    // that failure is what the caller gets, after the delay.
    const int result = store_value(wheel, recorded);
    _ui_wait_delay(DEFAULT_REPLAY_WAIT);
    return result;
}

int thumbwheel_do_operation(db_handle wheel, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    // Returns 0 even when the range stops the step, and fires no update action; that is left to
    // the mouse wheel method.
    case OP_INCREMENT_INTEGER:
        (void)step_value(wheel, int_arg(a[0]));
        return 0;
    case OP_SET_FONT:
        return value::set_font(wheel, a, "ThumbWheel");
    case OP_REPLAY_ACTION: {
        const int32_t action = int_arg(a[0]);
        // Arming changes no value, so there is nothing to replay.
        if (action == UI_ACTION_ARM)
            return 0;
        // Both actions carry the recorded Integer in the second slot, so replay sets that value
        // directly without repeating the drag.
        if (action == UI_ACTION_UPDATE || action == UI_ACTION_DISARM)
            return replay_value(wheel, int_arg(a[1]));
        break;
    }
    default:
        break;
    }
    // Focus actions and unknown operations end up here; with no superclass method the result is
    // -1.
    return s_superclass_do_operation != nullptr ? s_superclass_do_operation(wheel, operation, arguments) : -1;
}

// ---- Life ------------------------------------------------------------------------------------

int thumbwheel_cursor_setup(db_handle, db_handle wheel, const char*)
{
    value::load_cursor(wheel);
    return 0;
}

int thumbwheel_unrealize(db_handle wheel)
{
    return value::unrealize(wheel, thumbwheel_platform().destroy);
}

int thumbwheel_destroy(db_handle wheel)
{
    // Must come before the teardown, or the process-wide drag state could go on naming a destroyed
    // wheel.
    forget_drag(wheel);
    return value::destroy(wheel, thumbwheel_unrealize);
}

int thumbwheel_resize(db_handle wheel, const ui_rect* rectangle)
{
    // The platform object must exist before it can take a geometry, so a failed realize stops
    // here.
    if (value::realize(wheel, thumbwheel_platform().create) != 0)
        return -1;
    return comp::call_row_slot(thumbwheel_platform().set_geometry, wheel, rectangle);
}

} // namespace

int32_t clamp_value(db_handle wheel, int32_t value)
{
    const int32_t minimum = int_of(wheel, ATTR_MIN_INTEGER);
    const int32_t maximum = int_of(wheel, ATTR_MAX_INTEGER);
    // std::clamp requires its lower bound not to exceed the upper one, so the bounds are sorted
    // first: with a minimum of 10 and a maximum of 0, a value of 12 gives 10.
    return std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
}

int32_t turned(int32_t degrees, int64_t delta)
{
    const int64_t angle = (int64_t{degrees} + delta) % 360;
    // The remainder takes the sign of the dividend, so negative angles are lifted into 0 to 359:
    // 350 + 20 gives 10, and 10 - 30 gives -20, then 340.
    return static_cast<int32_t>(angle < 0 ? angle + 360 : angle);
}

bool step_value(db_handle wheel, int64_t n)
{
    const int32_t value = int_of(wheel, ATTR_INTEGER);
    // Added in 64 bits and cut to the 32-bit limits before the cast, so a large step stops at the
    // end of the range and does not wrap to the other side.
    const int64_t sum = std::clamp<int64_t>(int64_t{value} + n, INT32_MIN, INT32_MAX);
    const int32_t next = clamp_value(wheel, static_cast<int32_t>(sum));
    if (next == value)
        return false;
    (void)store_value(wheel, next);
    // Read back because the modify's result is dropped: true means that Integer really changed,
    // which the mouse wheel method relies on before firing its update.
    return int_of(wheel, ATTR_INTEGER) != value;
}

int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods)
{
    static const char* const caller = "_ui_thumbwheel_get_methods";
    static const comp::class_record record = {
        .private_attrs = s_wheel_private_attrs,
        .defaults = s_wheel_class_defaults,
        .application_attrs = s_wheel_appl_attrs,
        .operations = s_wheel_operations,
    };
    // Both registrations come first, so when one fails the method tables are still untouched.
    if (comp::register_class_record(caller, class_key, record) != 0)
        return -1;
    if (value::register_integer_trail(caller, class_key, KRN_CLASS_THUMB_WHEEL, s_wheel_trail_actions,
                                      static_cast<int32_t>(std::size(s_wheel_trail_actions))) != 0)
        return -1;
    // Must be read before the slot is overwritten below; otherwise the saved pointer would be
    // thumbwheel_do_operation itself, and an unhandled operation would recurse without end.
    s_superclass_do_operation = methods->do_operation;
    class_methods->init_resource = thumbwheel_init_resource;
    setup_methods->init_instance = value::setup_instance;
    setup_methods->create_platform = thumbwheel_cursor_setup;
    methods->modify = thumbwheel_modify;
    methods->do_operation = thumbwheel_do_operation;
    methods->destroy = thumbwheel_destroy;
    methods->resize = thumbwheel_resize;
    methods->get_size = thumbwheel_get_size;
    methods->mousewheel = thumbwheel_mousewheel;
    methods->unrealize = thumbwheel_unrealize;
    methods->draw_foreground = thumbwheel_draw_foreground;
    return 0;
}

} // namespace thumbwheel

// Stores nothing: it reads the two bounds and returns the value that stepping the wheel would be
// limited to.
int32_t thumbwheel_clamp(db_handle component, int32_t value)
{
    return thumbwheel::clamp_value(component, value);
}

int _ui_thumbwheel_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                               ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    return thumbwheel::get_methods(class_key, class_methods, setup_methods, methods);
}
