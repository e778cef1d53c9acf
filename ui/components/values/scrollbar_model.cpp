// This module implements the ScrollBar's class record and value model: the
// registration of its attributes, defaults, operations and trail actions,
// the range with its intervals and snapping, the resource check, the
// validation and post-modify reactions, the preferred size, the
// operations with trail playback, and the bar's life from set-up to
// destruction.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/values/internal/scrollbar_internal.h"
#include "ui/components/values/internal/value_internal.h"
#include "ui/components/values/scrollbar.h"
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
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trail_actions.h"

using namespace scrollbar;

namespace {

enum : int32_t {
    OP_MENU_ARM_ITEM = 2014,
    OP_MAY_POST_DEFAULT_MENU = 2172,
};

// A bar still on exactly this range starts at 0 rather than at its minimum;
// scrollbar_create_instance compares both ends against these two constants.
constexpr int32_t DEFAULT_MINIMUM = -32768;
constexpr int32_t DEFAULT_MAXIMUM = 32767;

const ui_krn_private_attr s_bar_private_attrs[] = {
    {ATTR_SCROLL_BAR_ARMED, "_ScrollBarArmed"}, {ATTR_TIMER_TYPE, "_TimerType"},
    {ATTR_SCROLL_TIMER, "_ScrollTimer"},        {ATTR_DEPENDENT_DATA, "_DependentData"},
    {ATTR_UPDATE_TIMER, "_UpdateTimer"},        {ATTR_WHEEL_TIMER, "_WheelTimer"},
    {UI_ATTR_LIST_END, nullptr},
};

// Some defaults are markers that later code replaces. ATTR_INTERVALS and ATTR_PAGE_INTERVALS at -1
// make scrollbar_init_resource derive them: the default range gives 65535 intervals and a page of
// 6553. UNSET_VALUE stays in ATTR_INTEGER until scrollbar_create_instance picks a starting value.
const ui_attr_default s_bar_class_defaults[] = {
    {ATTR_INTEGER, UNSET_VALUE}, {ATTR_MIN_INTEGER, DEFAULT_MINIMUM}, {ATTR_MAX_INTEGER, DEFAULT_MAXIMUM},
    {ATTR_ORIENTATION, 0}, {ATTR_LENGTH, 8}, {ATTR_INTERVALS, -1}, {ATTR_LINE_INTERVALS, 1},
    {ATTR_PAGE_INTERVALS, -1}, {ATTR_TRACKING, 0}, {ATTR_UPDATE_DELAY, 0}, {ATTR_BUTTON_ASPECT, 1},
    {ATTR_AUTO_SENSITIVE, 0}, {ATTR_KEYBOARD_INPUT, 0}, {ATTR_ALWAYS_AVAILABLE, 0}, {ATTR_ALLOW_MOUSE_WHEEL, 1},
    {ATTR_REDRAW, 1}, {ATTR_SENSITIVE, 1}, {ATTR_VISIBLE, 1}, {ATTR_MAPPED, 0}, {ATTR_MOUSE_INPUT, 1},
    {ATTR_CURSOR, text_default("")}, {ATTR_STYLE, text_default("")}, {ATTR_STYLE_AWARE, 0}, {ATTR_FONT_CLASS, 0},
    {ATTR_FONT_NAME, text_default("")}, {ATTR_FONT_STYLE, 0}, {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)},
    {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, 20}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")},
    {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0}, {ATTR_WIDTH_GROUP, 0}, {ATTR_HEIGHT_GROUP, 0},
    {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0}, {ATTR_UPDATE_COMMAND, text_default("")}, {ATTR_ARM_COMMAND, text_default("")},
    {ATTR_DISARM_COMMAND, text_default("")}, {ATTR_UPDATE_COMMAND_ID, 0}, {ATTR_ARM_COMMAND_ID, 0},
    {ATTR_DISARM_COMMAND_ID, 0},
    // Not settable by applications.
    {ATTR_ATTACH_LEFT, 0}, {ATTR_ATTACH_RIGHT, 0}, {ATTR_ATTACH_TOP, 0}, {ATTR_ATTACH_BOTTOM, 0},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)}, {ATTR_STYLE_ID, 0}, {ATTR_KEY_PRESSED, 0},
    {ATTR_MAX_WIDTH, 0}, {ATTR_LEFT_POS, 0}, {ATTR_RIGHT_POS, 0}, {ATTR_TOP_POS, 0}, {ATTR_BOTTOM_POS, 0},
    {ATTR_SEL_ANCHOR_POS, 0}, {ATTR_HIGHLIGHT, 0}, {ATTR_LABEL_POS, 0}, {ATTR_LIST_ITEM_HEIGHT, 0},
    {ATTR_STYLE_STATES, 0}, {ATTR_CLASS_PARTS, 0}, {ATTR_SCROLL_BAR_ARMED, 0}, {ATTR_TIMER_TYPE, 0},
    {ATTR_SCROLL_TIMER, 0}, {ATTR_DEPENDENT_DATA, 0}, {ATTR_UPDATE_TIMER, 0}, {ATTR_WHEEL_TIMER, 0},
    {UI_ATTR_END, 0},
};

const int32_t s_bar_appl_attrs[] = {
    ATTR_INTEGER,          ATTR_MIN_INTEGER,      ATTR_MAX_INTEGER,      ATTR_ORIENTATION,
    ATTR_LENGTH,           ATTR_INTERVALS,        ATTR_LINE_INTERVALS,   ATTR_PAGE_INTERVALS,
    ATTR_TRACKING,         ATTR_UPDATE_DELAY,     ATTR_BUTTON_ASPECT,    ATTR_AUTO_SENSITIVE,
    ATTR_KEYBOARD_INPUT,   ATTR_ALWAYS_AVAILABLE, ATTR_ALLOW_MOUSE_WHEEL, ATTR_REDRAW,
    ATTR_SENSITIVE,        ATTR_VISIBLE,          ATTR_MAPPED,           ATTR_MOUSE_INPUT,
    ATTR_CURSOR,           ATTR_STYLE,            ATTR_STYLE_AWARE,      ATTR_FONT_CLASS,
    ATTR_FONT_NAME,        ATTR_FONT_STYLE,       ATTR_FONT_SIZE,        ATTR_FOREGROUND,
    ATTR_BACKGROUND,       ATTR_HELP_TEXT,        ATTR_VALID_DROP_SITE,  ATTR_VALID_DROP_TYPES,
    ATTR_WIDTH_GROUP,      ATTR_HEIGHT_GROUP,     ATTR_MODAL_OVERRIDE,   ATTR_USER_DATA,
    ATTR_UPDATE_COMMAND,   ATTR_ARM_COMMAND,      ATTR_DISARM_COMMAND,   ATTR_UPDATE_COMMAND_ID,
    ATTR_ARM_COMMAND_ID,   ATTR_DISARM_COMMAND_ID,
};
// Adding or dropping an attribute above means changing this count too, or the build stops.
static_assert(std::size(s_bar_appl_attrs) == 42);

// Only a subset of what scrollbar_do_operation answers: replay and the two menu operations are
// handled there without being listed here.
const int32_t s_bar_operations[] = {OP_INCREMENT_INTEGER, OP_SET_FONT};
// Of these, bar_replay_action handles update, arm and disarm itself; the two focus actions fall
// through to the superclass handler.
const int32_t s_bar_trail_actions[] = {UI_ACTION_UPDATE, UI_ACTION_ARM, UI_ACTION_DISARM, UI_ACTION_FOCUS_IN,
                                   UI_ACTION_FOCUS_OUT};

// Distance between the two ends, never negative, so a bar whose minimum exceeds its maximum works
// as well. It needs 64 bits: INT32_MIN to INT32_MAX spans 4294967295.
int64_t range_of(const value_model& model)
{
    return std::llabs(int64_t{model.maximum} - model.minimum);
}

// Direction in which values run from minimum to maximum. Equal ends count as ascending.
int32_t sign_of(const value_model& model)
{
    return model.minimum > model.maximum ? -1 : 1;
}

// Value units per interval, possibly fractional: a range of 100 in 8 intervals gives 12.5. A zero
// range or zero intervals yields 0.0, which callers must test before dividing by it.
double interval_width(const value_model& model)
{
    const int64_t range = range_of(model);
    return model.intervals == 0 || range == 0 ? 0.0 : static_cast<double>(range) / model.intervals;
}

// x + 0.5 truncated towards zero.
int64_t nearest(double x)
{
    return static_cast<int64_t>(x + 0.5);
}

// Walks offset units from the minimum towards the maximum. With minimum 100 and maximum 0, an
// offset of 30 gives 70.
int32_t value_at(const value_model& model, int64_t offset)
{
    return static_cast<int32_t>(model.minimum + sign_of(model) * offset);
}

// ---- Resource check, validation and modify -------------------------------------------------

int scrollbar_init_resource(db_handle bar, db_handle)
{
    static const char* const caller = "scrollbar_init_resource";
    // A local copy: the corrections below must also be written into it where later steps depend on
    // them, as with intervals and page.
    value_model model = model_of(bar);
    int result = 0;
    const int64_t range = range_of(model);
    if (model.intervals < 0) {
        // One interval per unit of range, held to INT32_MAX because the range itself can be larger
        // than an int32_t.
        model.intervals = static_cast<int32_t>(std::min<int64_t>(range, INT32_MAX));
        (void)_ui_attr_modify_int(bar, ATTR_INTERVALS, model.intervals);
    } else if (model.intervals > range) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - number of intervals specified is > range of the scrollbar: %s", caller,
                    path(bar));
        // The failure is only remembered, so line, page and value are still put in order before
        // the function returns -1.
        result = -1;
    }
    // The corrected line size is not copied into the model because the snapping further down does
    // not use it.
    if (model.line < 0 || model.line > model.intervals)
        (void)_ui_attr_modify_int(bar, ATTR_LINE_INTERVALS, 1);
    if (model.page < 0 || model.page > model.intervals) {
        // A tenth of the intervals, rounded down: 100 intervals give 10, 5 give 0. This has to
        // come before the value is snapped, since the page size limits the highest index a value
        // can reach.
        model.page = model.intervals / 10;
        (void)_ui_attr_modify_int(bar, ATTR_PAGE_INTERVALS, model.page);
    }
    const int32_t value = int_of(bar, ATTR_INTEGER);
    // An unset value passes and snap_value hands it back unchanged, leaving the choice to
    // scrollbar_create_instance. When both ends are equal clamp_value changes nothing, so every
    // value passes here and snapping turns it into the minimum.
    if (value == UNSET_VALUE || value == clamp_value(model, value)) {
        (void)_ui_attr_modify_int(bar, ATTR_INTEGER, snap_value(model, value));
        return result;
    }
    uimsg_error(UIMSG_UI_INTERNAL, "%s - integer value specified is outside of the current range for scrollbar: %s",
                caller, path(bar));
    return -1;
}

// Checks a new value against the bar as it stands now, so the order of changes matters: 150 is
// refused on a 0 to 100 bar until the maximum has been raised. Attributes with no case of their
// own are accepted.
int scrollbar_validate(db_handle bar, int32_t attribute, const void* value, int32_t)
{
    static const char* const caller = "scrollbar_validate";
    if (value::fixed_once_managed(attribute))
        return comp::refuse_once_managed(bar, attribute, "ScrollBar");
    switch (attribute) {
    case ATTR_INTEGER: {
        const int32_t wanted = integer_of(value);
        // Out-of-range values are refused here, not pulled in; value_reaction does the pulling in
        // when it is the range that moved.
        if (wanted == UNSET_VALUE || wanted == clamp_value(model_of(bar), wanted))
            return 0;
        uimsg_error(UIMSG_UI_INTERNAL,
                    "%s - integer value specified is outside of the current range for scrollbar: %s", caller,
                    path(bar));
        return -1;
    }
    case ATTR_INTERVALS:
        if (integer_of(value) <= range_of(model_of(bar)))
            return 0;
        uimsg_error(UIMSG_UI_INTERNAL,
                    "%s - number of intervals specified is greater than the range of the scrollbar: %s", caller,
                    path(bar));
        return -1;
    default:
        return 0;
    }
}

// Before the bar is realized, or on a platform that leaves this slot empty, there is nothing to
// tell and the result is 0, the same as success.
int platform_attribute_changed(db_handle bar, int32_t attribute)
{
    if (!is_realized(bar) || bar_platform().attribute_changed == nullptr)
        return 0;
    return bar_platform().attribute_changed(bar, attribute);
}

// Looks at the states recorded from drawing, not at the current value. The count check guards the
// read of entry 4, and the -1 entries stored by scrollbar_resize match no disabled state until
// something has been drawn.
bool arrow_drawn_disabled(db_handle bar)
{
    const int32_t* states = nullptr;
    const int count = holds(bar, ATTR_STYLE_STATES) ? _ui_attr_retrieve(bar, ATTR_STYLE_STATES, &states) : 0;
    constexpr int32_t disabled = 4;
    return count >= 5 && states != nullptr && (states[0] == disabled || states[4] == disabled);
}

// The reaction to a change of the value, the range or the intervals.
void value_reaction(db_handle bar)
{
    value_model model = model_of(bar);
    const int64_t range = range_of(model);
    // Corrections run from the outside in: range limits intervals, intervals limit page, and both
    // shape the snapping. Take 0 to 100 with 100 intervals, page 10 and value 90. Lowering the
    // maximum to 50 cuts intervals to 50, keeps the page, clamps the value to 50 and snaps it to
    // 40, the last index that leaves room for a page.
    if (model.intervals > range) {
        model.intervals = static_cast<int32_t>(range);
        (void)_ui_attr_modify_int(bar, ATTR_INTERVALS, model.intervals);
    }
    if (model.page > model.intervals) {
        model.page = model.intervals;
        (void)_ui_attr_modify_int(bar, ATTR_PAGE_INTERVALS, model.page);
    }
    const int32_t value = int_of(bar, ATTR_INTEGER);
    if (value != UNSET_VALUE) {
        // Uses the corrected model, so the stored value agrees with the intervals and page just
        // written.
        const int32_t snapped = snap_value(model, clamp_value(model, value));
        if (snapped != value)
            (void)_ui_attr_modify_int(bar, ATTR_INTEGER, snapped);
    }
    bar_relayout(bar);
    // The platform is told when the value sits at an end, and also when an arrow was last drawn
    // disabled. The second test catches a bar that has just left its end and whose arrow must
    // change back.
    if (int_of(bar, ATTR_AUTO_SENSITIVE) != 0 && is_realized(bar) &&
        (at_minimum(bar) || at_maximum(bar) || arrow_drawn_disabled(bar)))
        (void)platform_attribute_changed(bar, ATTR_AUTO_SENSITIVE);
}

int scrollbar_modify(db_handle bar, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(bar, attribute, value, count, scrollbar_validate, nullptr, scrollbar_post_modify,
                               platform_attribute_changed);
}

// Unlike scrollbar_modify, this passes through no validation. The platform hears of the change
// first and its result is dropped; the caller gets the post-modify result.
int scrollbar_modify_notify(db_handle bar, int32_t attribute)
{
    (void)platform_attribute_changed(bar, attribute);
    return scrollbar_post_modify(bar, attribute);
}

int scrollbar_allow_event(db_handle bar, void*)
{
    return int_of(bar, ATTR_ALWAYS_AVAILABLE);
}

// ---- Size ------------------------------------------------------------------------------------

int scrollbar_get_size(db_handle bar, ui_size* natural, ui_size* minimum)
{
    const bool vertical = is_vertical(bar);
    const int32_t style = int_of(bar, ATTR_STYLE_ID);
    int32_t thickness = 0;
    for (int32_t part : vertical ? VERTICAL_PARTS : HORIZONTAL_PARTS) {
        ui_size size = {0, 0};
        if (_ui_style_get_size(style, part, &size) == 0)
            thickness = std::max(thickness, vertical ? size.width : size.height);
    }
    // A negative answer from the font query counts as 0, so the length cannot turn negative
    // through it.
    const int32_t char_width = std::max(0, _ui_font_get_char_width(int_of(bar, ATTR_FONT)));
    const int32_t length = int_of(bar, ATTR_LENGTH) * char_width;
    const ui_size size = vertical ? ui_size{thickness, length} : ui_size{length, thickness};
    if (natural != nullptr)
        *natural = size;
    if (minimum != nullptr)
        *minimum = size;
    return 0;
}

// ---- Operations ------------------------------------------------------------------------------

int increment_integer(db_handle bar, int32_t delta)
{
    const int32_t value = int_of(bar, ATTR_INTEGER);
    if (value == UNSET_VALUE)
        return 0;
    const value_model model = model_of(bar);
    // The sum is formed in 64 bits and limited before narrowing, so a huge delta ends at a range
    // end instead of wrapping round.
    const int64_t sum = std::clamp<int64_t>(int64_t{value} + delta, INT32_MIN, INT32_MAX);
    const int32_t next = snap_value(model, clamp_value(model, static_cast<int32_t>(sum)));
    if (next != value) {
        (void)_ui_attr_modify_int(bar, ATTR_INTEGER, next);
        value_reaction(bar);
    }
    return 0;
}

int bar_set_font(db_handle bar, const ui_attr_slot* arguments)
{
    if (comp::refuse_font_once_managed(bar, "ScrollBar") != 0)
        return -1;
    double size = 0;
    // The slots carry the bit pattern of a double. A plain cast would convert the integer value
    // instead of recovering the size.
    std::memcpy(&size, &arguments[2], sizeof size);
    (void)_ui_font_update_component(bar, reinterpret_cast<const char*>(static_cast<intptr_t>(arguments[0])),
                                    static_cast<int32_t>(arguments[1]), size);
    return 0;
}

// The centre of a part's rectangle in the bar.
ui_point part_centre(db_handle bar, int32_t part)
{
    part_geometry geometry{};
    // Worked out afresh from the stored width and height, so it does not depend on rectangles kept
    // from an earlier layout.
    scrollbar_compute_geometry(bar, {int_of(bar, ATTR_WIDTH), int_of(bar, ATTR_HEIGHT)}, &geometry);
    const ui_rect& rect = geometry.parts[part];
    return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

// Shows a recorded Update step by step: the arrow button is pressed once
// per line until the recorded value is reached.
int replay_update(db_handle bar, int32_t recorded)
{
    // Checked before anything is shown, so a recorded value that no longer fits the range moves
    // neither cursor nor bar.
    if (scrollbar_validate(bar, ATTR_INTEGER, reinterpret_cast<const void*>(static_cast<intptr_t>(recorded)), 1) ==
        -1)
        return -1;
    const value_model model = model_of(bar);
    // Highest index that still leaves a full page, the same limit snap_value uses, so start and
    // target are compared on equal terms.
    const int32_t cap = model.intervals - model.page;
    const int32_t target = value_to_index(model, recorded, cap);
    const int32_t current = value_to_index(model, int_of(bar, ATTR_INTEGER), cap);
    // A line size of 0 is possible and would keep the loop below from ever advancing.
    const int32_t step = std::max(model.line, 1);
    if (target != current) {
        const bool down = target < current;
        const ui_point centre = part_centre(bar, down ? PART_DECREMENT : PART_INCREMENT);
        ui_attr_slot move[] = {centre.x, centre.y, 0, 0};
        (void)_ui_krn_do_operation(bar, OP_MOVE_CURSOR, move);
        const int32_t key = key_code_of(down ? KEY_DOWN : KEY_UP);
        // The loop only counts presses, always upwards, whichever way the bar moves. From index 10
        // to 25 with a line of 10 it runs at 10 and 20, so two presses. As the count is settled
        // beforehand, it ends even if a press moves nothing.
        const int32_t first = down ? target : current;
        const int32_t last = down ? current : target;
        bool first_press = true;
        for (int32_t k = first; k < last; k += step) {
            (void)scrollbar_event(bar, EVENT_KEY, key, 0, 0, PART_TROUGH);
            // The longer first pause followed by short ones mimics a held arrow button.
            _ui_wait_delay(first_press ? _ui_get_double_click_time() : REPEAT_MS);
            first_press = false;
        }
    }
    // Whole line steps may overshoot or miss the target, so the recorded value is set outright at
    // the end. This also covers the case where no press was needed.
    if (_ui_krn_class_modify(bar, ATTR_INTEGER, db_int_data(recorded), 1) == -1)
        return -1;
    _ui_wait_delay(REPEAT_MS);
    (void)_ui_help_notify(bar, HELP_ENTER);
    return 0;
}

// Both pointers refer to the same argument block: the typed one is read here, the raw one is
// passed on unchanged to the superclass.
int bar_replay_action(db_handle bar, const ui_attr_slot* arguments, void* raw)
{
    switch (static_cast<int32_t>(arguments[0])) {
    // Arming and disarming carry no movement to play back, so bringing the bar into view is
    // enough.
    case UI_ACTION_ARM:
    case UI_ACTION_DISARM:
        (void)_ui_krn_display_component(bar);
        return 0;
    case UI_ACTION_UPDATE:
        (void)_ui_krn_display_component(bar);
        return replay_update(bar, static_cast<int32_t>(arguments[1]));
    default:
        return superclass_do_operation() != nullptr ? superclass_do_operation()(bar, OP_REPLAY_ACTION, raw) : -1;
    }
}

int scrollbar_do_operation(db_handle bar, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_INCREMENT_INTEGER:
        return increment_integer(bar, static_cast<int32_t>(a[0]));
    case OP_SET_FONT:
        return bar_set_font(bar, a);
    case OP_REPLAY_ACTION:
        return bar_replay_action(bar, a, arguments);
    case OP_MAY_POST_DEFAULT_MENU:
        // The answer goes through a pointer held in the first slot: 0, no default menu. A null
        // pointer is skipped and the operation still succeeds.
        if (auto* out = reinterpret_cast<int32_t*>(static_cast<intptr_t>(a[0])))
            *out = 0;
        return 0;
    case OP_MENU_ARM_ITEM:
        // A zero in slot 4 means nothing is pressed. Otherwise slots 2 and 3 go to the platform as
        // they are, and its result is returned.
        if (a[4] != 0 && bar_platform().synthetic_press != nullptr)
            return bar_platform().synthetic_press(bar, static_cast<int32_t>(a[2]), static_cast<int32_t>(a[3]));
        return 0;
    default:
        // Everything not handled above goes to the handler saved by _ui_scrollbar_get_methods;
        // with none saved the operation fails.
        return superclass_do_operation() != nullptr ? superclass_do_operation()(bar, operation, arguments) : -1;
    }
}

// ---- Life ------------------------------------------------------------------------------------

int scrollbar_create_instance(db_handle, db_handle bar, const char*)
{
    value::load_cursor(bar);
    // Picks the start for a bar that was given no value: 0 on the default range, otherwise the
    // minimum, so a 10 to 20 bar starts at 10 and a 100 to 0 bar at 100. It must precede
    // value_reaction, which leaves an unset value alone.
    if (int_of(bar, ATTR_INTEGER) == UNSET_VALUE) {
        const value_model model = model_of(bar);
        const bool default_range = model.minimum == DEFAULT_MINIMUM && model.maximum == DEFAULT_MAXIMUM;
        (void)_ui_attr_modify_int(bar, ATTR_INTEGER, default_range ? 0 : model.minimum);
    }
    value_reaction(bar);
    return 0;
}

// Does nothing on a bar that is not realized, so it can be called again or on a bar that was never
// shown. scrollbar_destroy hands it to the shared destroy code.
int scrollbar_unrealize(db_handle bar)
{
    if (!is_realized(bar))
        return 0;
    // Repeat and timers stop before the platform bar goes, otherwise one could fire for a bar that
    // no longer exists.
    stop_auto_repeat(bar);
    kill_timers(bar);
    if (bar_platform().destroy != nullptr)
        (void)bar_platform().destroy(bar);
    (void)_ui_attr_modify_ptr(bar, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

int scrollbar_destroy(db_handle bar)
{
    return value::destroy(bar, scrollbar_unrealize);
}

// The first resize is also what realizes the bar: the platform object is created here, not in
// scrollbar_create_instance. If creation fails or the platform offers none, the result is -1 and
// no geometry is stored.
int scrollbar_resize(db_handle bar, const ui_rect* rectangle)
{
    if (!is_realized(bar)) {
        const db_handle parent = _ui_krn_get_parent(bar);
        if (bar_platform().create == nullptr || bar_platform().create(parent, bar, _ui_krn_get_name(bar)) == -1)
            return -1;
        // Five entries because arrow_drawn_disabled ignores a shorter list.
        constexpr int32_t never_drawn[] = {-1, -1, -1, -1, -1};
        (void)_ui_attr_modify(bar, ATTR_STYLE_STATES, never_drawn, 5);
    }
    part_geometry geometry{};
    // Only the size goes in, so the part rectangles are relative to the bar, whereas the rectangle
    // passed to the platform also carries its position.
    scrollbar_compute_geometry(bar, {rectangle->width, rectangle->height}, &geometry);
    store_geometry(bar, geometry);
    return bar_platform().set_geometry(bar, rectangle, &geometry.parts[PART_INCREMENT], &geometry.parts[PART_DECREMENT],
                                   &geometry.parts[PART_THUMB]);
}

int scrollbar_set_focus(db_handle bar)
{
    return is_realized(bar) ? comp::call_row_slot(bar_platform().set_focus, bar) : 0;
}

int scrollbar_refresh_colors(db_handle bar)
{
    // The kernel passes no flags here; the refresh slot does nothing on every row.
    return is_realized(bar) ? comp::call_row_slot(bar_platform().refresh_colors, bar) : 0;
}

} // namespace

namespace scrollbar {

int32_t int_of(db_handle bar, int32_t attribute)
{
    return int_or(bar, attribute, 0);
}

// Only the value 1 means vertical; anything else is treated as horizontal.
bool is_vertical(db_handle bar)
{
    return int_of(bar, ATTR_ORIENTATION) == 1;
}

// Returns a reference so that registration can store the handler through it. It is null until
// then, which is why callers test it before the call.
KrnOperationFn*& superclass_do_operation()
{
    static KrnOperationFn* s_saved = nullptr;
    return s_saved;
}

// The values are matched to the struct by position, and all are int32_t, so swapping page and line
// would compile unnoticed. The result is a snapshot that later attribute changes do not reach.
value_model model_of(db_handle bar)
{
    return {int_of(bar, ATTR_MIN_INTEGER), int_of(bar, ATTR_MAX_INTEGER), int_of(bar, ATTR_INTERVALS),
            int_of(bar, ATTR_PAGE_INTERVALS), int_of(bar, ATTR_LINE_INTERVALS)};
}

int32_t clamp_value(const value_model& model, int32_t value)
{
    // std::clamp needs its lower bound first, so a descending range swaps the ends. With equal
    // ends the value comes back untouched, even if it differs from them.
    if (model.minimum < model.maximum)
        return std::clamp(value, model.minimum, model.maximum);
    if (model.minimum > model.maximum)
        return std::clamp(value, model.maximum, model.minimum);
    return value;
}

// Finds the last interval start that does not lie beyond the value, counted from the minimum. A
// negative cap means no upper limit. On 0 to 100 with 8 intervals, 20 gives 20 / 12.5 = 1.6,
// rounded to 2; that start is 25, past 20, so the index drops to 1.
int32_t value_to_index(const value_model& model, int32_t value, int32_t cap)
{
    const int32_t clamped = clamp_value(model, value);
    const double width = interval_width(model);
    const int64_t offset = std::llabs(int64_t{clamped} - model.minimum);
    int64_t index = width == 0.0 ? 0 : nearest(static_cast<double>(offset) / width);
    if (cap >= 0)
        index = std::min<int64_t>(index, cap);
    // Compares the rounded start, the same figure snap_value produces, so a value already on a
    // start keeps its index: 13 stays at index 1, whose 12.5 rounds to 13.
    if (nearest(static_cast<double>(index) * width) > sign_of(model) * (int64_t{clamped} - model.minimum))
        --index;
    return static_cast<int32_t>(index);
}

// Limits the index to the intervals but ignores the page, so the result can lie past the last full
// page until value_reaction snaps it. On 0 to 100 with 8 intervals, index 3 gives 37.5, hence 38,
// and index 9 gives 100.
int32_t index_to_value(const value_model& model, int32_t index)
{
    if (model.intervals == 0)
        return model.minimum;
    // The inner maximum keeps the upper bound from falling below 0, which std::clamp does not
    // allow.
    const int32_t k = std::clamp(index, 0, std::max(model.intervals, 0));
    return value_at(model, nearest(static_cast<double>(range_of(model)) / model.intervals * k));
}

int32_t snap_value(const value_model& model, int32_t value)
{
    if (value == UNSET_VALUE)
        return value;
    // Leaves a full page above the highest value. On 0 to 100 with 100 intervals and a page of 10,
    // 95 becomes 90; a page as large as the intervals pins every value to the minimum.
    const int32_t index = value_to_index(model, value, model.intervals - model.page);
    return value_at(model, nearest(static_cast<double>(index) * interval_width(model)));
}

bool at_minimum(db_handle bar)
{
    const value_model model = model_of(bar);
    return snap_value(model, model.minimum) == int_of(bar, ATTR_INTEGER);
}

// Compares with the snapped maximum because the raw one is usually out of reach: with 0 to 100,
// 100 intervals and a page of 10 the bar ends at 90. If the page fills all intervals, both end
// tests hold at once.
bool at_maximum(db_handle bar)
{
    const value_model model = model_of(bar);
    return snap_value(model, model.maximum) == int_of(bar, ATTR_INTEGER);
}

bool move_by_intervals(db_handle bar, int32_t count)
{
    const int32_t value = int_of(bar, ATTR_INTEGER);
    if (value == UNSET_VALUE)
        return false;
    const value_model model = model_of(bar);
    // Taken without a cap and summed in 64 bits; limits come afterwards. At 90 on a 0 to 100 bar
    // with 100 intervals and a page of 10, one step stores 91, value_reaction returns it to 90,
    // and the result is false.
    const int64_t index = int64_t{value_to_index(model, value, -1)} + count;
    const int32_t next = index_to_value(model, static_cast<int32_t>(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX)));
    if (next == value)
        return false;
    (void)_ui_attr_modify_int(bar, ATTR_INTEGER, next);
    value_reaction(bar);
    // A step past the last page is snapped back: that is no change.
    return int_of(bar, ATTR_INTEGER) != value;
}

int scrollbar_post_modify(db_handle bar, int32_t attribute)
{
    switch (attribute) {
    case ATTR_INTEGER:
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER:
    case ATTR_INTERVALS:
    case ATTR_PAGE_INTERVALS:
        value_reaction(bar);
        return 0;
    // The line size affects neither value nor layout here, so only its upper limit is enforced.
    case ATTR_LINE_INTERVALS: {
        const value_model model = model_of(bar);
        if (model.line > model.intervals)
            (void)_ui_attr_modify_int(bar, ATTR_LINE_INTERVALS, model.intervals);
        return 0;
    }
    case ATTR_SENSITIVE:
    case ATTR_REDRAW:
        bar_relayout(bar);
        return 0;
    // ATTR_VISIBLE and ATTR_MAPPED mirror each other: a change to one is reported to the parent
    // only while the other is 0. With the defaults, visible 1 and mapped 0, toggling visible is
    // reported and toggling mapped is not.
    case ATTR_VISIBLE:
        if (_ui_krn_is_managed(bar) == 1 && int_of(bar, ATTR_MAPPED) == 0)
            (void)_ui_krn_child_resized_notify(bar);
        return 0;
    case ATTR_MAPPED:
        if (_ui_krn_is_managed(bar) == 1 && int_of(bar, ATTR_VISIBLE) == 0)
            (void)_ui_krn_child_resized_notify(bar);
        return 0;
    default:
        return 0;
    }
}

} // namespace scrollbar

int _ui_scrollbar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                              ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    static const char* const caller = "_ui_scrollbar_get_methods";
    static const comp::class_record record = {
        .private_attrs = s_bar_private_attrs,
        .defaults = s_bar_class_defaults,
        .application_attrs = s_bar_appl_attrs,
        .operations = s_bar_operations,
    };
    // Any failure up to the trail actions returns before the method tables are touched.
    if (comp::register_class_record(caller, class_key, record) != 0)
        return -1;
    (void)_ui_krn_trail_register_class_action_attr(KRN_CLASS_SCROLL_BAR, UI_ACTION_UPDATE, ATTR_INTEGER);
    (void)_ui_krn_trail_register_class_action_attr(KRN_CLASS_SCROLL_BAR, UI_ACTION_DISARM, ATTR_INTEGER);
    if (_ui_krn_set_trail_actions(class_key, s_bar_trail_actions, static_cast<int32_t>(std::size(s_bar_trail_actions))) !=
        0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create class record", caller);
        return -1;
    }
    // Must run before do_operation is replaced below. Saved afterwards, the pointer would be
    // scrollbar_do_operation itself and its default branch would call itself without end.
    superclass_do_operation() = methods->do_operation;
    class_methods->init_resource = scrollbar_init_resource;
    setup_methods->init_instance = value::setup_instance;
    // Despite the slot's name, this step only settles the cursor and the starting value; the
    // platform bar follows at the first resize.
    setup_methods->create_platform = scrollbar_create_instance;
    methods->modify = scrollbar_modify;
    methods->modify_notify = scrollbar_modify_notify;
    methods->do_operation = scrollbar_do_operation;
    methods->allow_event = scrollbar_allow_event;
    methods->get_size = scrollbar_get_size;
    methods->action_notify = scrollbar_action_notify;
    methods->unrealize = scrollbar_unrealize;
    methods->post_callback = scrollbar_post_callback;
    methods->destroy = scrollbar_destroy;
    methods->mousewheel = scrollbar_mousewheel;
    methods->resize = scrollbar_resize;
    methods->set_focus = scrollbar_set_focus;
    methods->refresh_colors = scrollbar_refresh_colors;
    methods->draw_foreground = scrollbar_draw_foreground;
    return 0;
}
