// This module implements the ProgressBar's class record and value model:
// the registration of its attributes, defaults and operations, the filled
// length with its chunk rounding, the labels, the animation's plan, the
// validation and reactions, the operations, the natural size and the bar's
// life.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/values/internal/progress_internal.h"
#include "ui/components/values/internal/value_internal.h"
#include "ui/components/values/progress.h"
#include "ui/components/values/slider.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_operation.h"

namespace progress {
namespace {

// The inclusive ends a MinInteger or MaxInteger may take. They are also the class defaults for the
// two, so an untouched bar has the widest range that progress_validate accepts.
constexpr int32_t LOWEST = -32768;
constexpr int32_t HIGHEST = 32767;

const ui_krn_private_attr s_progress_private_attrs[] = {
    {ATTR_PROGRESS_FRAME, "_ProgressFrame"},       {ATTR_PROGRESS_FRAMES, "_ProgressFrames"},
    {ATTR_PROGRESS_FRAME_SIZE, "_ProgressFrameSize"}, {ATTR_PROGRESS_SIZE, "_ProgressSize"},
    {ATTR_PROGRESS_POSITION, "_ProgressPosition"}, {ATTR_PROGRESS_TIMER, "_ProgressTimer"},
    {UI_ATTR_LIST_END, nullptr},
};

// Integer starts at UNSET_VALUE so that progress_first_value can tell that no value was given. The
// -1 in _ProgressSize and _ProgressPosition means that no determinate picture is recorded yet,
// which makes value_change_shows ask for a redraw.
const ui_attr_default s_progress_class_defaults[] = {
    {ATTR_INTEGER, UNSET_VALUE}, {ATTR_MIN_INTEGER, LOWEST}, {ATTR_MAX_INTEGER, HIGHEST},
    {ATTR_INFINITE_RANGE, 0}, {ATTR_PROGRESS_STYLE, LABEL_PERCENT}, {ATTR_ORIENTATION, 0}, {ATTR_LENGTH, 8},
    {ATTR_FOREGROUND, 26}, {ATTR_BACKGROUND, 27}, {ATTR_CURSOR, text_default("")}, {ATTR_WIDTH_GROUP, 0},
    {ATTR_HEIGHT_GROUP, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {ATTR_VISIBLE, 1},
    {ATTR_STYLE, text_default("")}, {ATTR_STYLE_AWARE, 0}, {ATTR_FONT_CLASS, 0}, {ATTR_FONT_NAME, text_default("")},
    {ATTR_FONT_STYLE, 0}, {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)},
    {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0}, {ATTR_USER_DATA, 0}, {ATTR_MAPPED, 0},
    {ATTR_MODAL_OVERRIDE, 0}, {ATTR_MOUSE_INPUT, 1},
    // Not settable by applications.
    {ATTR_ATTACH_LEFT, 0}, {ATTR_ATTACH_RIGHT, 0}, {ATTR_ATTACH_TOP, 0}, {ATTR_ATTACH_BOTTOM, 0},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)}, {ATTR_STYLE_ID, 0}, {ATTR_CLASS_PARTS, 0},
    {ATTR_PROGRESS_FRAME, 0}, {ATTR_PROGRESS_FRAMES, 0}, {ATTR_PROGRESS_FRAME_SIZE, 0}, {ATTR_PROGRESS_SIZE, -1},
    {ATTR_PROGRESS_POSITION, -1}, {ATTR_PROGRESS_TIMER, 0}, {UI_ATTR_END, 0},
};

// The defaults above the "Not settable" mark, in the same order. An attribute added for
// applications needs an entry in both tables, and the count asserted below changes with it.
const int32_t s_progress_appl_attrs[] = {
    ATTR_INTEGER,      ATTR_MIN_INTEGER,   ATTR_MAX_INTEGER,     ATTR_INFINITE_RANGE,   ATTR_PROGRESS_STYLE,
    ATTR_ORIENTATION,  ATTR_LENGTH,        ATTR_FOREGROUND,      ATTR_BACKGROUND,       ATTR_CURSOR,
    ATTR_WIDTH_GROUP,  ATTR_HEIGHT_GROUP,  ATTR_HELP_TEXT,       ATTR_VISIBLE,          ATTR_STYLE,
    ATTR_STYLE_AWARE,  ATTR_FONT_CLASS,    ATTR_FONT_NAME,       ATTR_FONT_STYLE,       ATTR_FONT_SIZE,
    ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES, ATTR_USER_DATA, ATTR_MAPPED,           ATTR_MODAL_OVERRIDE,
    ATTR_MOUSE_INPUT,
};
static_assert(std::size(s_progress_appl_attrs) == 26);

const int32_t s_progress_operations[] = {OP_INCREMENT_INTEGER, OP_SET_FONT};

int platform_attribute_changed(db_handle bar, int32_t attribute)
{
    // Before the first resize there is no view to update, so the change stays in the attributes
    // until native_create and the drawing read them.
    if (!is_realized(bar))
        return 0;
    return comp::call_row_slot(progress_platform().attribute_changed, bar, attribute);
}

int progress_init_resource(db_handle bar, db_handle)
{
    const int32_t value = int_of(bar, ATTR_INTEGER);
    const int32_t clamped = slider_clamp(bar, value);
    // Stored directly, past progress_modify: neither validation nor reactions run for this
    // correction.
    if (clamped != value)
        (void)_ui_attr_modify_int(bar, ATTR_INTEGER, clamped);
    return 0;
}

// Refuses a bad value instead of correcting it. Code in this class that wants clamping, such as
// progress_increment and the range reaction, clamps first, so its own modify passes the Integer
// test here.
int progress_validate(db_handle bar, int32_t attribute, const void* value, int32_t)
{
    static const char* const caller = "progressbar_validate";
    if (value::fixed_once_managed(attribute))
        return comp::refuse_once_managed(bar, attribute, "ProgressBar");
    switch (attribute) {
    case ATTR_INTEGER:
        if (integer_of(value) == slider_clamp(bar, integer_of(value)))
            return 0;
        uimsg_error(UIMSG_UI_INTERNAL,
                    "%s - integer value specified is outside of the current range for progressbar: %s", caller,
                    path(bar));
        return -1;
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER:
        // Besides the limits, this refuses a bound equal to the other end, which would leave a
        // range of zero width. The divisions in percent_of and filled_length still test for that
        // case themselves.
        return value::refuse_bound(bar, attribute, integer_of(value), caller, LOWEST, HIGHEST);
    default:
        return 0;
    }
}

// The value before the modify running now, for the redraw decision.
int32_t& value_before()
{
    // One slot serves all bars. It holds only from progress_pre_modify to the matching
    // progress_post_modify, which must read it before it starts another modify of Integer.
    static int32_t s_before = UNSET_VALUE;
    return s_before;
}

int progress_pre_modify(db_handle bar, int32_t attribute, const void*, int32_t)
{
    if (attribute == ATTR_INTEGER)
        value_before() = int_of(bar, ATTR_INTEGER);
    return 0;
}

int progress_post_modify(db_handle bar, int32_t attribute)
{
    switch (attribute) {
    case ATTR_INTEGER:
        // Integer is redrawn from here and not from native_attribute_changed, because only here is
        // the old value at hand to decide whether the picture differs.
        if (is_realized(bar) && value_change_shows(bar, value_before()))
            redraw(bar);
        return 0;
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER: {
        const int32_t value = int_of(bar, ATTR_INTEGER);
        const int32_t clamped = slider_clamp(bar, value);
        // Narrowing the range can leave the value outside it: with Integer 80, a new MaxInteger of
        // 50 stores 50. This goes through the class modify, so the Integer reaction runs too. The
        // redraw for the changed range itself comes from native_attribute_changed.
        if (clamped != value)
            (void)_ui_krn_class_modify(bar, ATTR_INTEGER, reinterpret_cast<const void*>(intptr_t{clamped}), 1);
        return 0;
    }
    case ATTR_PROGRESS_STYLE:
        if (is_realized(bar))
            redraw(bar);
        return 0;
    case ATTR_INFINITE_RANGE:
        if (is_realized(bar)) {
            // The flag selects another moving piece, with its own length and count, so the frames
            // must be planned anew before the redraw uses them.
            progressbar_start_animation(bar, {0, 0, int_of(bar, ATTR_WIDTH), int_of(bar, ATTR_HEIGHT)});
            redraw(bar);
        }
        return 0;
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        value::visibility_reaction(bar, attribute);
        return 0;
    default:
        return 0;
    }
}

// Gives the generic modify this class's four steps. progress_pre_modify must see the old Integer
// and progress_post_modify the new one.
int progress_modify(db_handle bar, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(bar, attribute, value, count, progress_validate, progress_pre_modify,
                               progress_post_modify, platform_attribute_changed);
}

// Length counts characters along the bar, and the font's height gives the thickness. With a
// character width of 7, a height of 16 and Length 8, a horizontal bar is 56 by 16, and 64 by 24
// after the margin. The minimum equals the natural size.
int progress_get_size(db_handle bar, ui_size* natural, ui_size* minimum)
{
    const ui_font font = int_of(bar, ATTR_FONT);
    const auto [char_width, height] = value::metrics_of(bar);
    const int32_t length = char_width * int_of(bar, ATTR_LENGTH);
    ui_size size = {length, height};
    if (is_vertical(bar)) {
        // A vertical bar must be wide enough for its horizontal label. Without a label it keeps
        // the font's height as its width.
        int32_t width = height;
        const int32_t label = int_of(bar, ATTR_PROGRESS_STYLE) & 0xF;
        if (label == LABEL_VALUE) {
            char16_t text[24];
            width = 0;
            // Both ends are measured because either can be the wider text: in -100 to 50 it is the
            // minimum.
            for (int32_t attribute : {ATTR_MIN_INTEGER, ATTR_MAX_INTEGER}) {
                char narrow[24];
                const int n = std::snprintf(narrow, sizeof narrow, "%d", int_of(bar, attribute));
                // Runs up to and including n, so the terminator is copied too. The measuring call
                // gets -1 as the length and depends on it.
                for (int i = 0; i <= n; ++i)
                    text[i] = static_cast<char16_t>(narrow[i]);
                width = std::max(width, _ui_text_width(text, -1, 0, font));
            }
        } else if (label == LABEL_PERCENT) {
            width = _ui_text_width(u"100%", -1, 0, font);
        }
        size = {width, length};
    }
    size.width += 8;
    size.height += 8;
    if (natural != nullptr)
        *natural = size;
    if (minimum != nullptr)
        *minimum = size;
    return 0;
}

int progress_increment(db_handle bar, int32_t step)
{
    const int32_t value = int_of(bar, ATTR_INTEGER);
    // An unset value has no position to step from, so the operation succeeds without storing
    // anything.
    if (value == UNSET_VALUE)
        return 0;
    // Added in 64 bits and cut to the 32-bit range, so that a huge step cannot wrap around. From
    // 95 with a step of 10 and a maximum of 100 the sum is 105 and 100 is stored, which
    // progress_validate accepts.
    const int64_t sum = std::clamp<int64_t>(int64_t{value} + step, INT32_MIN, INT32_MAX);
    const int32_t next = slider_clamp(bar, static_cast<int32_t>(sum));
    return _ui_krn_class_modify(bar, ATTR_INTEGER, reinterpret_cast<const void*>(intptr_t{next}), 1);
}

// Holds the do_operation that get_methods found in the record before putting its own there.
// Operations this class does not know go on to it, and fail with -1 when it is null.
KrnOperationFn*& superclass_do_operation()
{
    static KrnOperationFn* s_saved = nullptr;
    return s_saved;
}

int progress_do_operation(db_handle bar, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_INCREMENT_INTEGER:
        return progress_increment(bar, int_arg(a[0]));
    case OP_SET_FONT:
        return value::set_font(bar, a, "ProgressBar");
    default:
        return superclass_do_operation() != nullptr ? superclass_do_operation()(bar, operation, arguments) : -1;
    }
}

// Sits in the create_platform slot but makes no view; progress_resize does that. An unset value
// becomes MinInteger, or 0 for the default range, so a range of 10 to 20 starts at 10. With no
// view yet, a direct store is enough.
int progress_first_value(db_handle, db_handle bar, const char*)
{
    value::load_cursor(bar);
    if (const int32_t first = value::first_value(bar, UNSET_VALUE); first != UNSET_VALUE)
        (void)_ui_attr_modify_int(bar, ATTR_INTEGER, first);
    return 0;
}

int progress_unrealize(db_handle bar)
{
    // Done whether or not a view exists, and before it goes: a timer left running would keep
    // calling tick with the handle of this bar.
    kill_animation(bar);
    return value::unrealize(bar, progress_platform().destroy);
}

int progress_destroy(db_handle bar)
{
    // Passes this class's own unrealize step, so the animation timer is stopped on this way out as
    // well.
    return value::destroy(bar, progress_unrealize);
}

// The first resize makes the view; later ones find it and only move it. If it cannot be made, no
// timer is started.
int progress_resize(db_handle bar, const ui_rect* rectangle)
{
    if (value::realize(bar, progress_platform().create) != 0)
        return -1;
    // Planned from the new rectangle, since the length of the run depends on it. The origin is 0,
    // 0 because drawing uses the view's own coordinates.
    progressbar_start_animation(bar, {0, 0, rectangle->width, rectangle->height});
    return comp::call_row_slot(progress_platform().set_geometry, bar, rectangle);
}

int32_t percent_of(db_handle bar)
{
    const int64_t minimum = int_of(bar, ATTR_MIN_INTEGER);
    const int64_t span = int64_t{int_of(bar, ATTR_MAX_INTEGER)} - minimum;
    // Worked in 64 bits and cut toward zero: 50 in -100 to 100 gives 150 * 100 / 200 = 75, and 2
    // in 0 to 3 gives 66, so 100 appears only once the maximum is reached.
    return span == 0 ? 0 : static_cast<int32_t>((int_of(bar, ATTR_INTEGER) - minimum) * 100 / span);
}

} // namespace

// Maps the value onto extent pixels. An extent of 200 with 37 in 0 to 100 gives 74, and a chunked
// bar with chunks of 10 rounds that down to 70. A full bar is not rounded, so an extent of 205 is
// filled to its end. An unset value fills nothing.
int32_t filled_length(db_handle bar, int32_t extent, int32_t chunk)
{
    const int64_t minimum = int_of(bar, ATTR_MIN_INTEGER);
    const int64_t span = int64_t{int_of(bar, ATTR_MAX_INTEGER)} - minimum;
    const int32_t value = int_of(bar, ATTR_INTEGER);
    if (span == 0 || value == UNSET_VALUE)
        return 0;
    int32_t d = static_cast<int32_t>(std::clamp<int64_t>(extent * (value - minimum) / span, 0, extent));
    const bool chunked = (int_of(bar, ATTR_PROGRESS_STYLE) & 0xF) == STYLE_CHUNKED;
    // A chunk without length is filled without rounding.
    if (chunked && d < extent && chunk > 0)
        d -= d % chunk;
    return d;
}

// Writes the label with its terminator into text, which must have room for 24 characters. On
// false, text is left unwritten, so callers must test the result before reading it.
bool label_text(db_handle bar, char16_t* text)
{
    if (int_of(bar, ATTR_INFINITE_RANGE) != 0)
        return false;
    char narrow[24];
    int n = 0;
    switch (int_of(bar, ATTR_PROGRESS_STYLE) & 0xF) {
    case LABEL_VALUE:
        n = std::snprintf(narrow, sizeof narrow, "%d", int_of(bar, ATTR_INTEGER));
        break;
    case LABEL_PERCENT:
        n = std::snprintf(narrow, sizeof narrow, "%d%%", percent_of(bar));
        break;
    default:
        return false;
    }
    for (int i = 0; i <= n; ++i)
        text[i] = static_cast<char16_t>(narrow[i]);
    return true;
}

// Decides whether a new Integer alters what progressbar_draw last recorded on screen. With 0 to
// 1000 over 100 pixels, going from 500 to 501 keeps both the 50 pixels and "50%", so nothing is
// redrawn; a value label changes and is.
bool value_change_shows(db_handle bar, int32_t old_value)
{
    const int32_t size = int_of(bar, ATTR_PROGRESS_SIZE);
    const int32_t position = int_of(bar, ATTR_PROGRESS_POSITION);
    // Negative when nothing was drawn yet or the last picture was an indeterminate one, so there
    // is nothing to compare with.
    if (size < 0 || position < 0)
        return true;
    if (filled_length(bar, size, chunk_length(bar)) != position)
        return true;
    // A label is part of the picture: a new text is redrawn.
    char16_t now[24];
    if (!label_text(bar, now))
        return false;
    // label_text reads the attribute, so the old value is put back for a moment to build the old
    // text. Both stores are direct: the class modify would run the Integer reaction and come back
    // here.
    const int32_t value = int_of(bar, ATTR_INTEGER);
    (void)_ui_attr_modify_int(bar, ATTR_INTEGER, old_value);
    char16_t before[24];
    const bool had = label_text(bar, before);
    (void)_ui_attr_modify_int(bar, ATTR_INTEGER, value);
    return !had || std::u16string_view(now) != std::u16string_view(before);
}

// Plans one run of the moving piece in pixels. A single piece slides from one visible pixel at the
// start to the last at the end, so it covers extent + c - 1 in steps of 4; several chunks advance
// by a whole chunk. A plan of zeros means no animation.
animation_plan plan_animation(int32_t c, int32_t pieces, int32_t extent)
{
    const bool single = pieces == 1;
    const int64_t e0 = int64_t{extent} + (single ? c - 1 : 0);
    const int32_t d = single ? 4 : c;
    if (c <= 0 || e0 <= 0 || d <= 0)
        return {0, 0, 0};
    // Rounded up to whole steps, so the frame comes back to exactly 0. A single piece of 30 in 200
    // pixels gives 229, rounded to 232, which is 58 ticks. Chunks of 8 in 100 pixels give 104,
    // which is 13 ticks.
    const int64_t e = (e0 + d - 1) / d * d;
    if (e > INT32_MAX)
        return {0, 0, 0};
    return {static_cast<int32_t>(e), d, single ? 20 : 100};
}

int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods)
{
    static const comp::class_record record = {
        .private_attrs = s_progress_private_attrs,
        .defaults = s_progress_class_defaults,
        .application_attrs = s_progress_appl_attrs,
        .operations = s_progress_operations,
    };
    // On failure the method records are left as they came, because no slot has been replaced yet.
    if (comp::register_class_record("_ui_progressbar_get_methods", class_key, record) != 0)
        return -1;
    // Must be saved before the slot is overwritten below; otherwise progress_do_operation would
    // find itself as the superclass and call itself without end.
    superclass_do_operation() = methods->do_operation;
    class_methods->init_resource = progress_init_resource;
    setup_methods->init_instance = value::setup_instance;
    setup_methods->create_platform = progress_first_value;
    methods->modify = progress_modify;
    methods->do_operation = progress_do_operation;
    methods->destroy = progress_destroy;
    methods->resize = progress_resize;
    methods->get_size = progress_get_size;
    methods->unrealize = progress_unrealize;
    methods->draw_foreground = progressbar_draw_foreground;
    return 0;
}

} // namespace progress

int _ui_progressbar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                                ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return progress::get_methods(class_key, class_methods, setup_methods, inst_methods);
}
