// This module implements the Slider's class record and value model: the
// registration of its attributes, defaults, operations and trail actions,
// the clamping, snapping and stepping of the value, the mapping of a point
// to a value, the resource check, the validation and reactions, the
// operations with trail replay, the natural size and the slider's life.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/values/internal/slider_internal.h"
#include "ui/components/values/internal/value_internal.h"
#include "ui/components/values/slider.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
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

namespace slider {
namespace {

// Both limits also go to value::refuse_bound in slider_validate, so a new bound is checked against
// the same pair that an untouched slider starts with.
constexpr int32_t DEFAULT_MINIMUM = -32768;
constexpr int32_t DEFAULT_MAXIMUM = 32767;
constexpr int32_t REPLAY_PAUSE_MS = 50;

// The list runs to its UI_ATTR_LIST_END entry, so new private attributes go above it.
const ui_krn_private_attr s_slider_private_attrs[] = {
    {ATTR_SLIDER_ARMED, "_SliderArmed"},
    {ATTR_UPDATE_TIMER, "_UpdateTimer"},
    {ATTR_WHEEL_TIMER, "_WheelTimer"},
    {UI_ATTR_LIST_END, nullptr},
};

// Attribute and default pairs up to UI_ATTR_END. INTERVALS starts at -1 as a request for one
// interval per unit, which slider_init_resource turns into the real span, and INTEGER starts unset
// rather than at the minimum.
const ui_attr_default s_slider_class_defaults[] = {
    {ATTR_INTEGER, UNSET_VALUE}, {ATTR_MIN_INTEGER, DEFAULT_MINIMUM}, {ATTR_MAX_INTEGER, DEFAULT_MAXIMUM},
    {ATTR_INTERVALS, -1}, {ATTR_LINE_INTERVALS, 1}, {ATTR_ORIENTATION, 0}, {ATTR_ALIGNMENT, 2}, {ATTR_LENGTH, 8},
    {ATTR_TRACKING, 0}, {ATTR_UPDATE_DELAY, 0}, {ATTR_ALLOW_MOUSE_WHEEL, 1}, {ATTR_KEYBOARD_INPUT, 1},
    {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, NO_COLOR}, {ATTR_CURSOR, text_default("")},
    {ATTR_WIDTH_GROUP, 0}, {ATTR_HEIGHT_GROUP, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")},
    {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_VISIBLE, 1}, {ATTR_STYLE, text_default("")},
    {ATTR_STYLE_AWARE, 0}, {ATTR_FONT_CLASS, 0}, {ATTR_FONT_NAME, text_default("")}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)}, {ATTR_VALID_DROP_SITE, 1},
    {ATTR_VALID_DROP_TYPES, 0}, {ATTR_USER_DATA, 0}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_MAPPED, 0},
    {ATTR_UPDATE_COMMAND, text_default("")}, {ATTR_ARM_COMMAND, text_default("")},
    {ATTR_DISARM_COMMAND, text_default("")}, {ATTR_UPDATE_COMMAND_ID, 0}, {ATTR_ARM_COMMAND_ID, 0},
    {ATTR_DISARM_COMMAND_ID, 0},
    // Not settable by applications.
    {ATTR_ATTACH_LEFT, 0}, {ATTR_ATTACH_RIGHT, 0}, {ATTR_ATTACH_TOP, 0}, {ATTR_ATTACH_BOTTOM, 0},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)}, {ATTR_STYLE_ID, 0}, {ATTR_STYLE_STATES, 0},
    {ATTR_CLASS_PARTS, 0}, {ATTR_SLIDER_ARMED, 0}, {ATTR_UPDATE_TIMER, 0},
    {ATTR_WHEEL_TIMER, 0}, {UI_ATTR_END, 0},
};

// Holds the same attributes, in the same order, as the part of the defaults table above its "Not
// settable" mark. An attribute added to one belongs in the other too.
const int32_t s_slider_appl_attrs[] = {
    ATTR_INTEGER,        ATTR_MIN_INTEGER,     ATTR_MAX_INTEGER,      ATTR_INTERVALS,      ATTR_LINE_INTERVALS,
    ATTR_ORIENTATION,    ATTR_ALIGNMENT,       ATTR_LENGTH,           ATTR_TRACKING,       ATTR_UPDATE_DELAY,
    ATTR_ALLOW_MOUSE_WHEEL, ATTR_KEYBOARD_INPUT, ATTR_FOREGROUND,     ATTR_BACKGROUND,     ATTR_CURSOR,
    ATTR_WIDTH_GROUP,    ATTR_HEIGHT_GROUP,    ATTR_HELP_TEXT,        ATTR_MOUSE_INPUT,    ATTR_SENSITIVE,
    ATTR_VISIBLE,        ATTR_STYLE,           ATTR_STYLE_AWARE,      ATTR_FONT_CLASS,     ATTR_FONT_NAME,
    ATTR_FONT_STYLE,     ATTR_FONT_SIZE,       ATTR_VALID_DROP_SITE,  ATTR_VALID_DROP_TYPES, ATTR_USER_DATA,
    ATTR_MODAL_OVERRIDE, ATTR_MAPPED,          ATTR_UPDATE_COMMAND,   ATTR_ARM_COMMAND,    ATTR_DISARM_COMMAND,
    ATTR_UPDATE_COMMAND_ID, ATTR_ARM_COMMAND_ID, ATTR_DISARM_COMMAND_ID,
};
// Stops the build when an entry is added or dropped without adjusting the count. It does not
// compare the entries with the defaults table.
static_assert(std::size(s_slider_appl_attrs) == 38);

const int32_t s_slider_operations[] = {OP_INCREMENT_INTEGER, OP_SET_FONT};
// Of these, slider_do_operation replays only the update itself and hands the others to the
// superclass.
const int32_t s_slider_trail_actions[] = {UI_ACTION_UPDATE, UI_ACTION_ARM, UI_ACTION_DISARM, UI_ACTION_FOCUS_IN,
                                          UI_ACTION_FOCUS_OUT};

// The minimum may be greater than the maximum, which makes a reversed slider, so code using a
// range must not assume an order.
struct range {
    int32_t minimum;
    int32_t maximum;
};

range range_of(db_handle slider)
{
    return {int_of(slider, ATTR_MIN_INTEGER), int_of(slider, ATTR_MAX_INTEGER)};
}

// Works in 64 bits because two int32 bounds can lie up to 4294967295 apart. The result has no
// direction: 0 to 100 and 100 to 0 both give 100.
int64_t span_of(const range& r)
{
    return std::llabs(int64_t{r.maximum} - r.minimum);
}

int platform_attribute_changed(db_handle slider, int32_t attribute)
{
    // Before realization there are no views to update. slider_resize creates them later, and their
    // geometry is then computed from the stored attributes.
    if (!is_realized(slider))
        return 0;
    return comp::call_row_slot(slider_platform().attribute_changed, slider, attribute);
}

// ---- Resource check, validation and reactions ------------------------------------------------

const char* const OUTSIDE_RANGE = "%s - integer value specified is outside of the current range for slider: %s";

// Brings the resources into a consistent state in dependent order: intervals first, then the line
// step, then the value. Too many intervals are reported but do not end the check, so a value
// outside the range is reported in the same pass.
int slider_init_resource(db_handle slider, db_handle)
{
    static const char* const caller = "slider_init_resource";
    const range r = range_of(slider);
    const int64_t span = span_of(r);
    int result = 0;
    int32_t intervals = int_of(slider, ATTR_INTERVALS);
    // A negative count means one interval per unit: the default bounds -32768 and 32767 give
    // 65535. The cap is needed because the span of extreme bounds does not fit an int32.
    if (intervals < 0) {
        intervals = static_cast<int32_t>(std::min<int64_t>(span, INT32_MAX));
        (void)_ui_attr_modify_int(slider, ATTR_INTERVALS, intervals);
    } else if (intervals > span) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - number of intervals specified is > range of the slider: %s", caller,
                    path(slider));
        result = -1;
    }
    // A line step outside 0 to the interval count falls back to 1 without an error. With 10
    // intervals, 10 is kept and 11 becomes 1.
    const int32_t line = int_of(slider, ATTR_LINE_INTERVALS);
    if (line < 0 || line > std::max(intervals, 1))
        (void)_ui_attr_modify_int(slider, ATTR_LINE_INTERVALS, 1);
    // An unset value passes both clamp_value and slider_snap unchanged, so it stays unset. A value
    // in range is moved down to its interval: 47 in 0 to 100 with 10 intervals is stored as 40.
    const int32_t value = int_of(slider, ATTR_INTEGER);
    if (value == UNSET_VALUE || value == clamp_value(slider, value)) {
        (void)_ui_attr_modify_int(slider, ATTR_INTEGER, slider_snap(slider, clamp_value(slider, value), false));
        return result;
    }
    uimsg_error(UIMSG_UI_INTERNAL, OUTSIDE_RANGE, caller, path(slider));
    return -1;
}

// Returns 0 to accept and -1 to refuse, and changes nothing itself. Besides serving slider_modify
// it is called directly by replay_update, so a recorded value meets the same conditions as one set
// by an application.
int slider_validate(db_handle slider, int32_t attribute, const void* value, int32_t)
{
    static const char* const caller = "slider_validate";
    if (value::fixed_once_managed(attribute))
        return comp::refuse_once_managed(slider, attribute, "Slider");
    switch (attribute) {
    case ATTR_INTEGER: {
        // Comparing with the clamped value accepts reversed ranges and lets UNSET_VALUE through,
        // since clamp_value returns it unchanged.
        const int32_t wanted = integer_of(value);
        if (wanted != clamp_value(slider, wanted)) {
            uimsg_error(UIMSG_UI_INTERNAL, OUTSIDE_RANGE, caller, path(slider));
            return -1;
        }
        // An arrow key's step waits for its key-up: the value is the key's.
        return int_of(slider, ATTR_SLIDER_ARMED) != 0 ? -1 : 0;
    }
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER:
        return value::refuse_bound(slider, attribute, integer_of(value), caller, DEFAULT_MINIMUM, DEFAULT_MAXIMUM);
    case ATTR_INTERVALS:
        // A count equal to the span is still accepted because each interval is then one unit wide.
        // In a range of 0 to 10, 10 passes and 11 is refused.
        if (integer_of(value) <= span_of(range_of(slider)))
            return 0;
        uimsg_error(UIMSG_UI_INTERNAL,
                    "%s - number of intervals specified is greater than the range of the slider: %s", caller,
                    path(slider));
        return -1;
    default:
        return 0;
    }
}

// Settles the dependent attributes after a change of value, bounds or intervals. The order
// matters: the line step and the snapping both use the interval count, so that is reduced first.
// If 0 to 100 with 50 intervals and value 75 shrinks to 0 to 20, the intervals become 20 and the
// value 20.
void value_reaction(db_handle slider)
{
    const int64_t span = span_of(range_of(slider));
    int32_t intervals = int_of(slider, ATTR_INTERVALS);
    if (intervals > span) {
        // The cast cannot overflow, since the span is known here to be below an int32.
        intervals = static_cast<int32_t>(span);
        (void)_ui_attr_modify_int(slider, ATTR_INTERVALS, intervals);
    }
    if (int_of(slider, ATTR_LINE_INTERVALS) > divisor_intervals(slider))
        (void)_ui_attr_modify_int(slider, ATTR_LINE_INTERVALS, divisor_intervals(slider));
    const int32_t value = int_of(slider, ATTR_INTEGER);
    const int32_t settled = slider_snap(slider, clamp_value(slider, value), false);
    // Storing only a changed value avoids a second write and platform notice when the value
    // already lies on its interval.
    if (settled != value)
        store_value(slider, settled);
}

int slider_post_modify(db_handle slider, int32_t attribute)
{
    switch (attribute) {
    case ATTR_INTEGER:
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER:
    case ATTR_INTERVALS:
        value_reaction(slider);
        return 0;
    case ATTR_LINE_INTERVALS:
        if (int_of(slider, ATTR_LINE_INTERVALS) > divisor_intervals(slider))
            (void)_ui_attr_modify_int(slider, ATTR_LINE_INTERVALS, divisor_intervals(slider));
        return 0;
    // The alignment selects the thumb part, and that part's size enters the geometry. A realized
    // slider is therefore sent through the kernel's resize with its present rectangle, which lays
    // out the views again.
    case ATTR_ALIGNMENT:
        if (is_realized(slider)) {
            const ui_rect rect = {int_of(slider, ATTR_X), int_of(slider, ATTR_Y), int_of(slider, ATTR_WIDTH),
                                  int_of(slider, ATTR_HEIGHT)};
            (void)_ui_attr_modify_int(slider, ATTR_RESIZED, 0);
            (void)_ui_krn_resize(slider, &rect);
        }
        return 0;
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        value::visibility_reaction(slider, attribute);
        return 0;
    default:
        return 0;
    }
}

// Hands the generic modify the three slider hooks: slider_validate, slider_post_modify for the
// dependent attributes, and platform_attribute_changed for the views.
int slider_modify(db_handle slider, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(slider, attribute, value, count, slider_validate, nullptr, slider_post_modify,
                               platform_attribute_changed);
}

// ---- Size ------------------------------------------------------------------------------------

int slider_get_size(db_handle slider, ui_size* natural, ui_size* minimum)
{
    const value::font_metrics font = value::metrics_of(slider);
    // The size along the track comes from ATTR_LENGTH in characters. A length of 8 with characters
    // 7 wide gives 7 * 8 + 12 = 68, and a font 16 high gives 28 across; a vertical slider swaps
    // the two.
    const int32_t length = font.char_width * int_of(slider, ATTR_LENGTH) + 12;
    const ui_size size = is_vertical(slider) ? ui_size{font.height + 12, length} : ui_size{length, font.height + 12};
    // Natural and minimum size are the same, and a caller may pass null for the one it does not
    // need.
    if (natural != nullptr)
        *natural = size;
    if (minimum != nullptr)
        *minimum = size;
    return 0;
}

// ---- Operations ------------------------------------------------------------------------------

int replay_update(db_handle slider, int32_t recorded)
{
    (void)_ui_krn_display_component(slider);
    // The integer travels in the pointer argument itself, not behind it. A refused value ends the
    // replay before the attribute or the cursor is touched.
    if (slider_validate(slider, ATTR_INTEGER, reinterpret_cast<const void*>(static_cast<intptr_t>(recorded)), 1) !=
        0)
        return -1;
    (void)_ui_attr_modify_int(slider, ATTR_INTEGER, recorded);
    // The attribute already holds the recorded value, so this geometry describes the thumb's new
    // place and the cursor goes to its centre there. Computed before that write, it would lead the
    // cursor to the old place.
    const geometry g = slider_geometry(slider, {int_of(slider, ATTR_WIDTH), int_of(slider, ATTR_HEIGHT)});
    ui_attr_slot move[] = {g.thumb.x + g.thumb.width / 2, g.thumb.y + g.thumb.height / 2, 0, 0};
    (void)_ui_krn_do_operation(slider, OP_MOVE_CURSOR, move);
    // Repeats the write for the sake of the platform notice, which moves the thumb view.
    store_value(slider, recorded);
    _ui_wait_delay(REPLAY_PAUSE_MS);
    (void)_ui_help_notify(slider, HELP_ENTER);
    return 0;
}

// Handles the slider's own operations and passes the others on. An increment reports 0 even when
// the value did not move, because the result of slider_step is dropped.
int slider_do_operation(db_handle slider, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_INCREMENT_INTEGER:
        (void)slider_step(slider, int_arg(a[0]));
        return 0;
    case OP_SET_FONT:
        return value::set_font(slider, a, "Slider");
    case OP_REPLAY_ACTION:
        // Replays of other actions fall through to the superclass handler.
        if (int_arg(a[0]) == UI_ACTION_UPDATE)
            return replay_update(slider, int_arg(a[1]));
        [[fallthrough]];
    default:
        // The saved handler is null until get_methods has run or when the superclass had none, and
        // the operation then fails with -1.
        return superclass_do_operation() != nullptr ? superclass_do_operation()(slider, operation, arguments) : -1;
    }
}

// ---- Life ------------------------------------------------------------------------------------

int slider_first_value(db_handle, db_handle slider, const char*)
{
    value::load_cursor(slider);
    if (const int32_t first = value::first_value(slider, UNSET_VALUE); first != UNSET_VALUE)
        store_value(slider, first);
    return 0;
}

int slider_unrealize(db_handle slider)
{
    // The timers go first so that none can fire for a slider whose views are already destroyed.
    kill_timers(slider);
    return value::unrealize(slider, slider_platform().destroy);
}

int slider_destroy(db_handle slider)
{
    return value::destroy(slider, slider_unrealize);
}

// Creates the views on the first resize and only places them on later ones. Creation has to come
// first, because native_set_geometry fails when there is no parts record.
int slider_resize(db_handle slider, const ui_rect* rectangle)
{
    if (!is_realized(slider)) {
        if (value::realize(slider, slider_platform().create) != 0)
            return -1;
        // A state of -1 tells draw_thumb_view that there is no earlier look, so the first drawing
        // runs no transition.
        constexpr int32_t never_drawn[] = {-1};
        (void)_ui_attr_modify(slider, ATTR_STYLE_STATES, never_drawn, 1);
    }
    return comp::call_row_slot(slider_platform().set_geometry, slider, rectangle);
}

} // namespace

// Limits a value to the bounds in either order and does not snap it. With minimum 100 and maximum
// 0, a value of 120 becomes 100 and -5 becomes 0.
int32_t clamp_value(db_handle component, int32_t value)
{
    if (value == UNSET_VALUE)
        return value;
    const range r = range_of(component);
    if (r.minimum < r.maximum)
        return std::clamp(value, r.minimum, r.maximum);
    // std::clamp requires its lower limit first, so a reversed range needs the bounds swapped.
    if (r.minimum > r.maximum)
        return std::clamp(value, r.maximum, r.minimum);
    // Equal bounds restrict nothing here.
    return value;
}

// Returns a reference to the one saved pointer, so get_methods can assign through it and
// slider_do_operation can read it.
KrnOperationFn*& superclass_do_operation()
{
    static KrnOperationFn* s_saved = nullptr;
    return s_saved;
}

// Counts zero or negative intervals as one, which keeps the division in slider_snap from dividing
// by zero.
int32_t divisor_intervals(db_handle slider)
{
    return std::max(int_of(slider, ATTR_INTERVALS), 1);
}

// Moves a value to an interval boundary counted from the minimum, down to the one before it or,
// with round, to the nearest. With 0 to 100 and 10 intervals, 47 becomes 40 without rounding and
// (47 + 5) cut to 50 with it.
int32_t slider_snap(db_handle slider, int32_t value, bool round)
{
    if (value == UNSET_VALUE)
        return value;
    const range r = range_of(slider);
    // The interval length is a whole number: a span of 100 with 30 intervals gives 3. The lower
    // limit of 1 keeps the remainder below defined when the bounds are equal.
    const int64_t length = std::max<int64_t>(span_of(r) / divisor_intervals(slider), 1);
    const int64_t sign = r.minimum > r.maximum ? -1 : 1;
    // The sign turns distances in a reversed range positive, so one formula serves both
    // directions. From 100 down to 0 with 10 intervals, 47 has offset 53, is cut to 50 and ends as
    // 100 - 50 = 50.
    int64_t offset = sign * (int64_t{value} - r.minimum);
    if (round)
        offset += length / 2;
    offset -= offset % length;
    return static_cast<int32_t>(std::clamp<int64_t>(r.minimum + sign * offset, INT32_MIN, INT32_MAX));
}

// Writes the attribute before notifying, because the platform side reads the value back from it to
// place the thumb. It neither clamps nor snaps, so callers pass a settled value.
void store_value(db_handle slider, int32_t value)
{
    (void)_ui_attr_modify_int(slider, ATTR_INTEGER, value);
    (void)platform_attribute_changed(slider, ATTR_INTEGER);
}

// Adds n in units of the value, not in intervals, and returns whether the value moved. With 0 to
// 100, 10 intervals and value 40, n = 10 gives 50, while n = 5 snaps back to 40 and returns false.
bool slider_step(db_handle slider, int32_t n)
{
    const int32_t value = int_of(slider, ATTR_INTEGER);
    // An unset value gives no starting point for a step.
    if (value == UNSET_VALUE)
        return false;
    // The sum is formed in 64 bits and limited before the cast, so a step near the end of the
    // int32 range cannot wrap around.
    const int64_t sum = std::clamp<int64_t>(int64_t{value} + n, INT32_MIN, INT32_MAX);
    const int32_t next = slider_snap(slider, clamp_value(slider, static_cast<int32_t>(sum)), false);
    if (next == value)
        return false;
    store_value(slider, next);
    return true;
}

// Converts a point to a value by its share of the travel, then snaps to the nearest interval. For
// a travel starting at x = 10 and 200 wide in a range of 0 to 100, x = 70 gives 60 * 100 / 200 =
// 30.
int32_t value_at_point(db_handle slider, const ui_rect& travel, int32_t x, int32_t y)
{
    const range r = range_of(slider);
    const bool vertical = is_vertical(slider);
    const int32_t d = vertical ? travel.height : travel.width;
    // A slider no longer than its thumb has nowhere to travel.
    if (d <= 0)
        return slider_snap(slider, r.minimum, true);
    // A vertical slider is measured from the bottom upward, so its minimum lies at the bottom, as
    // in slider_geometry.
    const int32_t b = vertical ? travel.y + travel.height - y : x - travel.x;
    // Points beyond either end count as that end, so a drag may leave the track.
    const int64_t along = std::clamp(b, 0, d);
    // The signed difference lets a reversed range count downward with the same formula.
    const int64_t value = r.minimum + along * (int64_t{r.maximum} - r.minimum) / d;
    return slider_snap(slider, static_cast<int32_t>(value), true);
}

// Registers the class and fills the method tables. Either registration can fail with -1, and both
// run before the first table entry is written, so a failure leaves the tables as they were.
int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods)
{
    static const char* const caller = "_ui_slider_get_methods";
    static const comp::class_record record = {
        .private_attrs = s_slider_private_attrs,
        .defaults = s_slider_class_defaults,
        .application_attrs = s_slider_appl_attrs,
        .operations = s_slider_operations,
    };
    if (comp::register_class_record(caller, class_key, record) != 0)
        return -1;
    if (value::register_integer_trail(caller, class_key, KRN_CLASS_SLIDER, s_slider_trail_actions,
                                      static_cast<int32_t>(std::size(s_slider_trail_actions))) != 0)
        return -1;
    // Must come before do_operation is replaced below. Saved afterwards, the pointer would be
    // slider_do_operation itself, and an operation it does not know would recurse without end.
    superclass_do_operation() = methods->do_operation;
    class_methods->init_resource = slider_init_resource;
    setup_methods->init_instance = value::setup_instance;
    setup_methods->create_platform = slider_first_value;
    methods->modify = slider_modify;
    methods->do_operation = slider_do_operation;
    methods->destroy = slider_destroy;
    methods->resize = slider_resize;
    methods->get_size = slider_get_size;
    methods->mousewheel = slider_mousewheel;
    methods->action_notify = slider_action_notify;
    methods->unrealize = slider_unrealize;
    methods->draw_foreground = slider_draw_foreground;
    return 0;
}

} // namespace slider

// Gives code outside the namespace the plain clamping, without snapping to an interval.
int32_t slider_clamp(db_handle component, int32_t value)
{
    return slider::clamp_value(component, value);
}

int _ui_slider_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    return slider::get_methods(class_key, class_methods, setup_methods, methods);
}
