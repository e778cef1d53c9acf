// This module implements the SpinBox's text field and platform level: the
// private TextArea made at the first size request with the keyclass whose
// attributes the two share, the frame view with the two arrow views inside
// it, the decoration sizes from the style, the layout in both looks, the
// size, realising and unrealising, and the drawing of the frame and the
// arrows with transitions.
#include <algorithm>
#include <string>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/values/internal/spinbox_internal.h"
#include "ui/components/values/internal/value_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace spinbox {
namespace {

// The same class number goes into the shared keyclass and into the field's creation in
// ensure_field, so the two have to agree.
constexpr int32_t TEXT_AREA_CLASS = 32;

enum : int32_t {
    ATTR_MIN_ROWS = 195,
    ATTR_SCROLL_BAR_POSITION = 270,
    ATTR_GRAVITY = 340,
    ATTR_AUTO_HIGHLIGHT = 344,
    ATTR_ACTIVATE_ON_RETURN = 357,
    ATTR_ALLOW_RETURN = 358,
    ATTR_ALLOW_TAB = 359,
    REFRESH_STYLE = 2,
    // Either of these bits makes spinbox_refresh_colors return at once, even when REFRESH_STYLE is
    // set as well.
    REFRESH_IGNORED = 4 | 8,
};

// What the field's keyclass leaves to the spin box.
const int32_t s_shared_attrs[] = {
    ATTR_HELP_TEXT,   ATTR_SENSITIVE,     ATTR_EDITABLE,        ATTR_STYLE,          ATTR_STYLE_AWARE,
    ATTR_STYLE_ID,    ATTR_FONT_CLASS,    ATTR_FONT,            ATTR_FONT_NAME,      ATTR_FONT_STYLE,
    ATTR_FONT_SIZE,   ATTR_COLUMNS,       ATTR_MIN_COLUMNS,     ATTR_FOREGROUND,     ATTR_BACKGROUND,
    ATTR_POPUP_MENU,  ATTR_INHERIT_POPUP_MENU, ATTR_POPUP_WHEN_INSEN, ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES,
    ATTR_USER_INPUT,  ATTR_DISPLAY_FLAGS,
};
// An entry added or dropped by accident stops the build here, since the table's length is handed
// on to the keyclass.
static_assert(std::size(s_shared_attrs) == 22);

// An arrow view: the view and the arrow it stands for (0 up, 1 down).
struct arrow_record {
    // The view has to stay the first member: arrow_view_draw and arrow_of get a ui_view pointer
    // and cast it back to arrow_record.
    ui_view view;
    int32_t arrow;
};

// The parts record of _ClassParts: the frame, the up arrow, the down arrow.
struct spin_parts {
    // native_create allocates this record and native_destroy frees it. Both arrows are children of
    // the frame.
    ui_view* frame;
    ui_view* up;
    ui_view* down;
};

// Gives null until native_create has stored the record and again after native_destroy, so callers
// test the result before touching a view.
spin_parts* parts_of(db_handle spin)
{
    return static_cast<spin_parts*>(ptr_or_null(spin, ATTR_CLASS_PARTS));
}

// One keyclass serves the fields of all spin boxes. The reference lets ensure_field fill it in and
// forget_field_keyclass reset it.
uint16_t& field_keyclass()
{
    static uint16_t s_keyclass = KRN_NO_KEYCLASS;
    return s_keyclass;
}

// An undecorated spin box and a failed style lookup both give four zeros. This holds for the arrow
// parts too, so turning decoration off also moves the arrows to the edge in spinbox_layout.
comp::margins part_margins(db_handle spin, int32_t part)
{
    ui_style_margins m{};
    if (!flag(spin, ATTR_DECORATED) || _ui_style_get_content_margins(int_of(spin, ATTR_STYLE_ID), part, &m) != 0)
        return {0, 0, 0, 0};
    return {m.left, m.top, m.right, m.bottom};
}

int32_t part_width(db_handle spin, int32_t part)
{
    ui_size size{0, 0};
    if (_ui_style_get_size(int_of(spin, ATTR_STYLE_ID), part, &size) != 0)
        return 0;
    return size.width;
}

// Both arrows stand in one column, so the wider part sets the width: 15 and 17 give 17. A part
// whose size can't be read counts as 0.
int32_t arrow_width(db_handle spin)
{
    return std::max(part_width(spin, PART_UP_BUTTON), part_width(spin, PART_DOWN_BUTTON));
}

// Reads the margins last stored by compute_decoration, not the style itself. Size, layout and
// drawing therefore agree with each other until that function runs again.
comp::margins decoration(db_handle spin)
{
    return {int_of(spin, ATTR_LEFT_DECOR), int_of(spin, ATTR_TOP_DECOR), int_of(spin, ATTR_RIGHT_DECOR),
            int_of(spin, ATTR_BOTTOM_DECOR)};
}

// The arrows need both attributes, while frame_state looks at sensitivity alone. A spin box that
// is sensitive but not editable thus has disabled arrows inside a frame that is not disabled.
bool input_sensitive(db_handle spin)
{
    return sensitive(spin) && flag(spin, ATTR_EDITABLE);
}

// ---- Drawing ------------------------------------------------------------------------------------

bool focus_in_spin_box(db_handle spin)
{
    // The field normally differs from the spin box as focus holder, so both handles count. The
    // error test comes first because field_of also gives DB_HANDLE_ERROR before the field is made,
    // and no focus would then match no field.
    const db_handle focus = _ui_get_focus_component();
    return focus != DB_HANDLE_ERROR && (focus == spin || focus == field_of(spin));
}

// The order of the tests is the precedence: disabled beats focused, and focused beats hot. Hot is
// reached through any nonzero ATTR_DISPLAY_FLAGS.
int32_t frame_state(db_handle spin)
{
    if (!sensitive(spin))
        return STATE_DISABLED;
    if (focus_in_spin_box(spin))
        return _ui_focused_draw_state(spin, PART_SPIN_BOX, STATE_FOCUSED);
    return int_of(spin, ATTR_DISPLAY_FLAGS) != 0 ? STATE_HOT : STATE_NORMAL;
}

// Shared by the view's paint handler, which passes live as true, and by spinbox_draw_foreground,
// which passes false and so leaves out the parent's background.
void draw_frame_look(db_handle spin, ui_gfx* gfx, const ui_rect& rect, bool live)
{
    const int32_t style = int_of(spin, ATTR_STYLE_ID);
    const int32_t state = frame_state(spin);
    // A frame that is not opaque lets what lies behind it show, so the parent's background has to
    // be painted before the frame goes over it.
    if (live && _ui_style_part_is_opaque(style, PART_SPIN_BOX, state) == 0) {
        const ui_point origin = {0, 0};
        (void)_ui_krn_parent_draw_background(spin, &rect, nullptr, &origin, gfx);
    }
    const comp::margins d = decoration(spin);
    // The content rectangle is the frame less its margins: 100 by 24 with 2 on each side gives 96
    // by 20 at offset 2, 2.
    const ui_rect inner = {rect.x + d.left, rect.y + d.top, rect.width - d.left - d.right,
                           rect.height - d.top - d.bottom};
    (void)_ui_style_draw_background(gfx, style, PART_SPIN_BOX, state, &rect, nullptr, &inner);
}

int32_t arrow_part(int32_t arrow)
{
    return arrow == 0 ? PART_UP_BUTTON : PART_DOWN_BUTTON;
}

void draw_arrow_look(db_handle spin, ui_gfx* gfx, int32_t arrow, const ui_rect& rect, int32_t state)
{
    (void)_ui_style_draw_background(gfx, int_of(spin, ATTR_STYLE_ID), arrow_part(arrow), state, &rect, nullptr,
                                    nullptr);
}

int frame_view_draw(ui_view* view, void* argument)
{
    const db_handle spin = view->component;
    auto* gfx = static_cast<ui_gfx*>(argument);
    // A running transition that has painted this frame leaves nothing to do, and a spin box whose
    // margins are all zero has no ATTR_OUTER_SHADOW and so no frame to draw.
    if (_ui_gfx_transition_draw(gfx) == 1 || !flag(spin, ATTR_OUTER_SHADOW))
        return 0;
    ui_gfx buffer;
    // Background and frame are put together offscreen and copied in one step. If no buffer can be
    // opened, both are drawn straight to the target instead.
    const bool buffered = _ui_gfx_open_offscreen(gfx, view->width, view->height, &buffer) == 0;
    ui_gfx* into = buffered ? &buffer : gfx;
    ui_rect rect = {0, 0, view->width, view->height};
    // In this look the arrows stand beside the border, so the frame is the text rectangle grown by
    // the margins. With width 100, arrows of 16 on the right and margins of 2, the text is 78 wide
    // at x 2, the frame runs from 0 to 82, and the arrows start at 84.
    if (_ui_get_look_and_feel() == 1) {
        layout l{};
        if (spinbox_layout(spin, {0, 0, view->width, view->height}, &l) == 0) {
            const comp::margins d = decoration(spin);
            rect = {l.text.x - d.left, l.text.y - d.top, l.text.width + d.left + d.right,
                    l.text.height + d.top + d.bottom};
        }
    }
    draw_frame_look(spin, into, rect, true);
    if (buffered) {
        constexpr int32_t copy = 0xCC0020;
        (void)_ui_gfx_copy_area(gfx, 0, 0, view->width, view->height, &buffer, 0, 0, copy);
        (void)_ui_gfx_close(&buffer);
    }
    return 0;
}

int arrow_view_draw(ui_view* view, void* argument)
{
    const db_handle spin = view->component;
    auto* gfx = static_cast<ui_gfx*>(argument);
    if (_ui_gfx_transition_draw(gfx) == 1)
        return 0;
    // The cast holds because make_arrow creates these views with the size of arrow_record.
    const int32_t arrow = reinterpret_cast<arrow_record*>(view)->arrow;
    const int32_t state = arrow_state(spin, view->state);
    // ATTR_STYLE_STATES keeps the last drawn state of each arrow, indexed by the arrow number. -1
    // means not drawn yet, and both stay -1 when fewer than two values are stored.
    int32_t states[2] = {-1, -1};
    int32_t* stored = nullptr;
    if (holds(spin, ATTR_STYLE_STATES) && _ui_attr_retrieve(spin, ATTR_STYLE_STATES, &stored) >= 2 &&
        stored != nullptr) {
        states[0] = stored[0];
        states[1] = stored[1];
    }
    const int32_t old = states[arrow];
    const int32_t part = arrow_part(arrow);
    const int32_t style = int_of(spin, ATTR_STYLE_ID);
    // A transition needs a known old state that differs from the new one. The first paint and a
    // repaint in the same state get a duration of 0.
    const int32_t duration =
        old != -1 && old != state ? _ui_style_get_transition_duration(style, part, old, part, state) : 0;
    const ui_rect rect = {0, 0, view->width, view->height};
    // The first callback can draw either the old or the new look, and the second records the new
    // state. That write replaces the whole pair, so the other arrow's value read above goes back
    // unchanged.
    comp::draw_look_change(
        spin, gfx, rect, duration,
        [&](ui_gfx* into, bool now) { draw_arrow_look(spin, into, arrow, rect, now ? state : old); },
        [&] {
            states[arrow] = state;
            (void)_ui_attr_modify(spin, ATTR_STYLE_STATES, states, 2);
        });
    return 0;
}

// ---- The native row ---------------------------------------------------------------------------

ui_view* make_arrow(db_handle spin, int32_t arrow)
{
    // The larger record size leaves room for the arrow number behind the view.
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(arrow_record)), &arrow_handlers());
    if (view == nullptr)
        return nullptr;
    view->component = spin;
    reinterpret_cast<arrow_record*>(view)->arrow = arrow;
    // The arrow itself is not hidden; it is the hidden frame around it that keeps it off the
    // screen until the first geometry is set.
    _ui_view_set_hidden(view, 0);
    return view;
}

// Builds the three views and stores them on the spin box. spinbox_resize calls it through the
// platform row when the spin box is not realized, and gives up if it returns -1.
int native_create(db_handle parent, db_handle spin)
{
    ui_view* nursery = comp::parent_nursery(parent, spin);
    if (nursery == nullptr)
        return -1;
    auto* parts = static_cast<spin_parts*>(getmem(sizeof(spin_parts)));
    ui_view* frame = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &frame_handlers());
    ui_view* up = make_arrow(spin, 0);
    ui_view* down = make_arrow(spin, 1);
    // The record and the views are all made before this one test, so a single path gives back
    // whatever exists. Nothing has been linked to the nursery or stored in ATTR_CLASS_PARTS by
    // then.
    if (parts == nullptr || frame == nullptr || up == nullptr || down == nullptr) {
        _ui_view_destroy(&down);
        _ui_view_destroy(&up);
        _ui_view_destroy(&frame);
        freemem(parts);
        return -1;
    }
    frame->component = spin;
    // Stays hidden until native_set_geometry has placed it, so it does not appear at a wrong
    // position or size.
    _ui_view_set_hidden(frame, 1);
    _ui_view_add_child(nursery, frame, UI_VIEW_INSERT_AFTER, nullptr);
    _ui_view_add_child(frame, up, UI_VIEW_INSERT_AFTER, nullptr);
    _ui_view_add_child(frame, down, UI_VIEW_INSERT_AFTER, nullptr);
    *parts = {frame, up, down};
    (void)_ui_attr_modify_ptr(spin, ATTR_CLASS_PARTS, parts);
    comp::apply_mouse_input(spin, frame);
    return 0;
}

int native_attribute_changed(db_handle spin, int32_t attribute)
{
    spin_parts* parts = parts_of(spin);
    if (parts == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(spin, parts->frame);
        return 0;
    // Both attributes feed arrow_state, and sensitivity feeds frame_state as well, so the frame
    // and the arrows are all repainted.
    case ATTR_SENSITIVE:
    case ATTR_EDITABLE:
        _ui_view_invalidate(parts->frame, nullptr);
        _ui_view_invalidate(parts->up, nullptr);
        _ui_view_invalidate(parts->down, nullptr);
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(spin, parts->frame);
        return 0;
    default:
        return 0;
    }
}

// Goes from the inside out: timers, transitions, arrows, then the frame that holds them, and last
// the record. Clearing ATTR_CLASS_PARTS makes parts_of return null, so a second call stops early.
int native_destroy(db_handle spin)
{
    kill_timers(spin);
    spin_parts* parts = parts_of(spin);
    if (parts == nullptr)
        return 0;
    // The transitions are tied to the arrow views and have to end while those views still exist.
    _ui_gfx_transition_cancel(parts->up, 0);
    _ui_gfx_transition_cancel(parts->down, 0);
    _ui_view_destroy(&parts->down);
    _ui_view_destroy(&parts->up);
    _ui_view_destroy(&parts->frame);
    freemem(parts);
    (void)_ui_attr_modify_ptr(spin, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

int native_set_geometry(db_handle spin, const ui_rect* whole)
{
    spin_parts* parts = parts_of(spin);
    if (parts == nullptr)
        return -1;
    // The layout ignores the rectangle's position, so the arrow rectangles are relative to the
    // frame. Only the frame takes the position from the whole rectangle.
    layout l{};
    if (spinbox_layout(spin, *whole, &l) != 0)
        return -1;
    // A transition begun at the old size is stopped before the arrows get their new rectangles.
    _ui_gfx_transition_cancel(parts->up, 0);
    _ui_gfx_transition_cancel(parts->down, 0);
    _ui_view_set_geometry(parts->frame, whole, 1, 1);
    _ui_view_set_geometry(parts->up, &l.up, 1, 1);
    _ui_view_set_geometry(parts->down, &l.down, 1, 1);
    // This shows the frame that native_create left hidden, once it has its geometry. With
    // ATTR_VISIBLE at 0 it stays hidden.
    if (int_of(spin, ATTR_VISIBLE) != 0 && parts->frame->hidden != 0) {
        _ui_view_set_hidden(parts->frame, 0);
        (void)_ui_krn_redraw_overlapping(spin, nullptr);
    }
    return 0;
}

using PlatCreateFn = int(db_handle parent, db_handle spin);
using PlatAttrFn = int(db_handle spin, int32_t attribute);
using PlatInstFn = int(db_handle spin);
using PlatGeometryFn = int(db_handle spin, const ui_rect* whole);
// The operations that depend on the display kind. They are reached through spin_platform, and an
// empty slot stands for nothing to do.
struct spin_platform_row {
    PlatCreateFn* create;
    PlatAttrFn* attribute_changed;
    PlatInstFn* destroy;
    PlatGeometryFn* set_geometry;
};

// A display kind without views: every slot left empty does nothing.
constexpr spin_platform_row s_idle_row = {};
// The position in this table is the row number from _ui_get_sysdep_row, so the order matters: just
// index 4 has functions here.
constexpr spin_platform_row s_spin_rows[] = {
    s_idle_row, s_idle_row, s_idle_row, s_idle_row,
    {native_create, native_attribute_changed, native_destroy, native_set_geometry},
};

const spin_platform_row& spin_platform()
{
    return comp::row_for(s_spin_rows, _ui_get_sysdep_row());
}

// The longer text of the two ends of the range, forced.
int32_t range_columns(db_handle spin)
{
    // Both ends are formatted because the minus sign can make the lower one longer: "-1000" and
    // "10" give 5 columns.
    std::string low;
    std::string high;
    if (is_double(spin)) {
        low = spinbox_format_double(spin, double_of(spin, ATTR_MIN_DOUBLE), true);
        high = spinbox_format_double(spin, double_of(spin, ATTR_MAX_DOUBLE), true);
    } else {
        low = spinbox_format_integer(spin, int_of(spin, ATTR_MIN_INTEGER), true);
        high = spinbox_format_integer(spin, int_of(spin, ATTR_MAX_INTEGER), true);
    }
    return static_cast<int32_t>(std::max(low.size(), high.size()));
}

} // namespace

int draw_frame_view(ui_view* view, void* argument)
{
    return frame_view_draw(view, argument);
}

int draw_arrow_view(ui_view* view, void* argument)
{
    return arrow_view_draw(view, argument);
}

// Valid only for views made by make_arrow; the frame is a plain ui_view with no arrow number
// behind it.
int32_t arrow_of(const ui_view* view)
{
    return reinterpret_cast<const arrow_record*>(view)->arrow;
}

ui_view* frame_view(db_handle spin)
{
    const spin_parts* parts = parts_of(spin);
    return parts != nullptr ? parts->frame : nullptr;
}

// Null while there are no views. Otherwise 0 gives the up arrow and any other number the down
// arrow.
ui_view* arrow_view(db_handle spin, int32_t arrow)
{
    const spin_parts* parts = parts_of(spin);
    if (parts == nullptr)
        return nullptr;
    return arrow == 0 ? parts->up : parts->down;
}

void redraw_frame(db_handle spin)
{
    if (ui_view* frame = frame_view(spin))
        _ui_view_invalidate(frame, nullptr);
}

void invalidate_arrows(db_handle spin)
{
    for (int32_t arrow : {0, 1})
        if (ui_view* view = arrow_view(spin, arrow))
            _ui_view_invalidate(view, nullptr);
}

// Pressed needs both bits. If the pointer is dragged off an arrow while the button is held, just
// the pressed bit remains and the arrow turns hot; letting go then makes it normal.
int32_t arrow_state(db_handle spin, int32_t view_state)
{
    if (!input_sensitive(spin))
        return STATE_DISABLED;
    const bool hovered = (view_state & UI_VIEW_STATE_INSIDE) != 0;
    const bool pressed = (view_state & UI_VIEW_STATE_PRESSED) != 0;
    if (hovered && pressed)
        return STATE_PRESSED;
    if (hovered || pressed)
        return STATE_HOT;
    return STATE_NORMAL;
}

// Before realizing there are no views to update; they read the attributes when they are first
// drawn.
int platform_attribute_changed(db_handle spin, int32_t attribute)
{
    if (!is_realized(spin))
        return 0;
    return comp::call_row_slot(spin_platform().attribute_changed, spin, attribute);
}

// Works out the text and arrow rectangles relative to the spin box's own corner, using just the
// width and height of the rectangle. The output is written on success alone. Results are not
// clamped, so a small rectangle can give sizes of zero or less, which spinbox_draw_foreground
// tests for.
int spinbox_layout(db_handle spin, const ui_rect& rectangle, layout* out)
{
    if (rectangle.width < 0 || rectangle.height < 0)
        return -1;
    const comp::margins d = decoration(spin);
    const int32_t w = rectangle.width;
    const int32_t h = rectangle.height;
    const int32_t a = arrow_width(spin);
    const bool left = int_of(spin, ATTR_ALIGNMENT) == 0;
    layout l{};
    l.text.y = d.top;
    l.text.height = h - d.bottom - d.top;
    if (_ui_get_look_and_feel() == 1) {
        // The 2 is the gap between border and arrows, and spinbox_get_size adds the same 2. A
        // field wanting 60 with margins of 2 and arrows of 16 leads to a width of 82, and 82 - 16
        // - 2 - 2 - 2 gives the 60 back.
        l.text.width = w - a - d.right - d.left - 2;
        l.up.y = 0;
        // An odd pixel goes to the up arrow. For height 25 and margins of 2, 21 remain: the up
        // arrow gets 25 - 10 - 4 = 11 and the down arrow 10.
        l.up.height = h - (h - d.bottom - d.top) / 2 - d.bottom - d.top;
        l.down.y = l.up.height + d.top;
        l.down.height = h - l.up.height - d.bottom - d.top;
        if (left) {
            l.up.x = 0;
            l.text.x = a + 2 + d.left;
        } else {
            l.text.x = d.left;
            l.up.x = l.text.width + 2 + 2 * d.left;
        }
    } else {
        // Here the arrows lie inside the frame and keep clear of it by their own part margins. For
        // height 25 and button margins of 1, the up arrow covers 1 to 13 and the down arrow 13 to
        // 24.
        const comp::margins up = part_margins(spin, PART_UP_BUTTON);
        const comp::margins down = part_margins(spin, PART_DOWN_BUTTON);
        l.up.y = up.top;
        l.up.height = (h - h / 2) - up.top;
        l.down.y = h - h / 2;
        l.down.height = h / 2 - down.bottom;
        if (left) {
            l.up.x = std::max(down.left, up.left);
            l.text.x = l.up.x + a;
            l.text.width = w - l.text.x - d.right;
        } else {
            // The larger of the two margins applies, so that both arrows share one column. Width
            // 100, margin 1 and arrows of 16 put them at 83, and a left decoration of 2 leaves 81
            // for the text.
            l.up.x = w - std::max(down.right, up.right) - a;
            l.text.x = d.left;
            l.text.width = l.up.x - d.left;
        }
    }
    l.up.width = a;
    l.down.width = a;
    l.down.x = l.up.x;
    *out = l;
    return 0;
}

// Returns the existing field or makes it, so the size request and the resize can both call it in
// either order. DB_HANDLE_ERROR means that the keyclass or the field could not be made.
db_handle ensure_field(db_handle spin)
{
    db_handle field = field_of(spin);
    if (field != DB_HANDLE_ERROR)
        return field;
    // The first spin box to get here makes the keyclass for all later ones. After a failure the
    // value stays KRN_NO_KEYCLASS, so the next call tries again.
    if (field_keyclass() == KRN_NO_KEYCLASS)
        field_keyclass() =
            _ui_krn_make_shared_attr_keyclass(spin, TEXT_AREA_CLASS, count_of(s_shared_attrs), s_shared_attrs);
    if (field_keyclass() == KRN_NO_KEYCLASS)
        return DB_HANDLE_ERROR;
    // A negative value means no width was chosen, and the range decides it. This has to come
    // before the field is created, since ATTR_COLUMNS is one of the shared attributes.
    if (int_of(spin, ATTR_COLUMNS) < 0)
        (void)_ui_attr_modify_int(spin, ATTR_COLUMNS, range_columns(spin));
    const char* cursor = text_or_null(spin, ATTR_CURSOR);
    // The attribute list below holds a bare pointer to this text, so the copy has to live until
    // the field is created. A missing cursor is passed as an empty string.
    const std::string cursor_name = cursor != nullptr ? cursor : "";
    // Attribute and value pairs, closed by a single 0. The field is one undecorated row because
    // the spin box draws the border, and Return activates it instead of adding a line.
    const ui_attr_slot attributes[] = {
        ATTR_CURSOR, reinterpret_cast<intptr_t>(cursor_name.c_str()), ATTR_DECORATED, 0, ATTR_ROWS, 1,
        ATTR_MIN_ROWS, 1, ATTR_MAX_LEN, 64, ATTR_SCROLL_BAR_POSITION, 5, ATTR_GRAVITY, 9, ATTR_AUTO_HIGHLIGHT, 1,
        ATTR_ACTIVATE_ON_RETURN, 1, ATTR_ALLOW_RETURN, 0, ATTR_ALLOW_TAB, 0, ATTR_ALLOW_MOUSE_WHEEL, 0, 0};
    field = _ui_krn_create_sub_component(spin, ".TextArea", TEXT_AREA_CLASS, field_keyclass(), 0, attributes);
    // On this path the spin box keeps its cursor; it is cleared only after a field has taken it
    // over.
    if (field == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create the text field of SpinBox: %s", "spinbox_get_size",
                    path(spin));
        return field;
    }
    (void)_ui_attr_modify_str(spin, ATTR_CURSOR, "");
    // Runs once for each field, as a later call returns at the top with the existing one.
    route_field_actions(spin, field);
    return field;
}

// Makes the next ensure_field that has to create a field build a new keyclass instead of using the
// stored number.
void forget_field_keyclass()
{
    field_keyclass() = KRN_NO_KEYCLASS;
}

// Copies the style's frame margins into the attributes that decoration reads, and tells whether
// any of the four changed. ATTR_OUTER_SHADOW follows from them: one nonzero margin is enough for a
// frame to be drawn.
bool compute_decoration(db_handle spin)
{
    const comp::margins now = part_margins(spin, PART_SPIN_BOX);
    // The old margins have to be read before the writes below replace them.
    const comp::margins old = decoration(spin);
    const bool changed = now.left != old.left || now.top != old.top || now.right != old.right ||
                         now.bottom != old.bottom;
    (void)_ui_attr_modify_int(spin, ATTR_LEFT_DECOR, now.left);
    (void)_ui_attr_modify_int(spin, ATTR_TOP_DECOR, now.top);
    (void)_ui_attr_modify_int(spin, ATTR_RIGHT_DECOR, now.right);
    (void)_ui_attr_modify_int(spin, ATTR_BOTTOM_DECOR, now.bottom);
    const bool border = now.left != 0 || now.top != 0 || now.right != 0 || now.bottom != 0;
    (void)_ui_attr_modify_int(spin, ATTR_OUTER_SHADOW, border ? 1 : 0);
    return changed;
}

// Gives the natural and the minimum size, either of which the caller may leave out with a null
// pointer. Unless both dimensions are already set, it also makes the field, because the size is
// built from the field's own.
int spinbox_get_size(db_handle spin, ui_size* natural, ui_size* minimum)
{
    const int32_t width = int_of(spin, ATTR_WIDTH);
    const int32_t height = int_of(spin, ATTR_HEIGHT);
    // With both dimensions set, the field is neither measured nor created here; spinbox_resize
    // makes it later if needed.
    if (width > 0 && height > 0) {
        if (natural != nullptr)
            *natural = {width, height};
        if (minimum != nullptr)
            *minimum = {int_of(spin, ATTR_MIN_WIDTH), int_of(spin, ATTR_MIN_HEIGHT)};
        return 0;
    }
    // An unset integer gets its first value before the field exists, so that the field starts from
    // it. If first_value has none to offer either, the attribute is left as it was.
    if (!is_realized(spin) && int_of(spin, ATTR_INTEGER) == UNSET_VALUE) {
        const int32_t first = value::first_value(spin, UNSET_VALUE);
        if (first != UNSET_VALUE)
            (void)_ui_attr_modify_int(spin, ATTR_INTEGER, first);
    }
    // Has to be read before ensure_field, after which a new field can't be told from an old one.
    // The text is committed below just for a field made by this call.
    const bool made = field_of(spin) == DB_HANDLE_ERROR;
    const db_handle field = ensure_field(spin);
    if (field == DB_HANDLE_ERROR)
        return -1;
    if (made)
        spinbox_commit_text(spin, true);
    ui_size wanted{};
    ui_size least{};
    if (_ui_krn_get_size(field, &wanted, &least) != 0)
        return -1;
    const comp::margins d = decoration(spin);
    // The field's size plus the room around it: 60 by 20 with margins of 2 and arrows of 16
    // becomes 82 by 24. The last 2 is the gap used by spinbox_layout in one of the looks.
    const int32_t extra_width = d.right + arrow_width(spin) + d.left + 2;
    const int32_t extra_height = d.top + d.bottom;
    if (natural != nullptr)
        *natural = {wanted.width + extra_width, wanted.height + extra_height};
    if (minimum != nullptr)
        *minimum = {least.width + extra_width, least.height + extra_height};
    return 0;
}

// The first call also realizes the spin box. The views come first, then their geometry, then the
// field, which needs the frame to put its own views in.
int spinbox_resize(db_handle spin, const ui_rect* rectangle)
{
    if (!is_realized(spin)) {
        // Forgets the states drawn before, so that the first paint of the new views starts without
        // a transition.
        constexpr int32_t never_drawn[] = {-1, -1};
        (void)_ui_attr_modify(spin, ATTR_STYLE_STATES, never_drawn, 2);
        if (comp::call_row_slot(spin_platform().create, _ui_krn_get_parent(spin), spin) == -1)
            return -1;
        if (ui_view* frame = frame_view(spin))
            _ui_view_invalidate(frame, nullptr);
        invalidate_arrows(spin);
    }
    layout l{};
    if (spinbox_layout(spin, *rectangle, &l) != 0)
        return -1;
    (void)comp::call_row_slot(spin_platform().set_geometry, spin, rectangle);
    const db_handle field = ensure_field(spin);
    // The frame and arrows are in place by now, so a missing field does not count as a failure of
    // the resize.
    if (field == DB_HANDLE_ERROR)
        return 0;
    // This can't move ahead of the create step above: spinbox_get_nursery offers the frame as the
    // home of the field's views and fails while there is none.
    if (!is_realized(field))
        (void)_ui_krn_create_instance(field);
    // The text rectangle is relative to the frame, which is where the field's views live.
    return _ui_krn_resize(field, &l.text);
}

// The field goes first because its views sit inside the frame that the destroy slot takes down.
// The field component itself is only unrealized, so a later resize finds it again through
// ensure_field.
int spinbox_unrealize(db_handle spin)
{
    kill_timers(spin);
    if (const db_handle field = field_of(spin); field != DB_HANDLE_ERROR)
        (void)_ui_krn_unrealize(field);
    return value::unrealize(spin, spin_platform().destroy);
}

// Returns 1 when new margins changed the size of a realized spin box, and 0 in the other cases.
int spinbox_refresh_colors(db_handle spin, int32_t flags)
{
    if ((flags & REFRESH_IGNORED) != 0)
        return 0;
    const comp::margins old = decoration(spin);
    // compute_decoration stands first so that the new margins are stored whatever the other two
    // tests say.
    if (!compute_decoration(spin) || (flags & REFRESH_STYLE) == 0 || !is_realized(spin)) {
        redraw_frame(spin);
        return 0;
    }
    redraw_frame(spin);
    const comp::margins now = decoration(spin);
    // The spin box grows by the change in its margins, so the text keeps its size: going from 1 to
    // 2 on each side adds 2 to the width and 2 to the height.
    const int32_t wider = now.left + now.right - old.left - old.right;
    const int32_t taller = now.top + now.bottom - old.top - old.bottom;
    (void)_ui_attr_modify_int(spin, ATTR_WIDTH, int_of(spin, ATTR_WIDTH) + wider);
    (void)_ui_attr_modify_int(spin, ATTR_HEIGHT, int_of(spin, ATTR_HEIGHT) + taller);
    (void)_ui_krn_child_resized_notify(spin);
    // If the spin box is marked as resized once its parent has been told, the new rectangle is
    // applied here. The attributes are read again because the parent may have changed them in
    // between.
    if (_ui_krn_is_resized(spin) == 1) {
        const ui_rect rect = {int_of(spin, ATTR_X), int_of(spin, ATTR_Y), int_of(spin, ATTR_WIDTH),
                              int_of(spin, ATTR_HEIGHT)};
        (void)_ui_attr_modify_int(spin, ATTR_RESIZED, 0);
        (void)_ui_krn_resize(spin, &rect);
    }
    return 1;
}

// Draws the spin box into a given context without using its views. The area supplies just the
// position; width and height come from the attributes.
int spinbox_draw_foreground(db_handle spin, ui_gfx* gfx, const ui_rect* area)
{
    const ui_rect whole = {area->x, area->y, int_of(spin, ATTR_WIDTH), int_of(spin, ATTR_HEIGHT)};
    if (flag(spin, ATTR_OUTER_SHADOW))
        draw_frame_look(spin, gfx, whole, false);
    layout l{};
    if (spinbox_layout(spin, {0, 0, whole.width, whole.height}, &l) != 0)
        return -1;
    int32_t* stored = nullptr;
    const int count = holds(spin, ATTR_STYLE_STATES) ? _ui_attr_retrieve(spin, ATTR_STYLE_STATES, &stored) : 0;
    for (int32_t arrow : {0, 1}) {
        ui_rect rect = arrow == 0 ? l.up : l.down;
        if (rect.width <= 0 || rect.height <= 0)
            continue;
        // The layout starts at 0, 0, so each rectangle is moved to the area's corner.
        rect.x += area->x;
        rect.y += area->y;
        // Uses the state last drawn on screen. An arrow with none, or with the -1 set by
        // spinbox_resize, is drawn normal or disabled according to input_sensitive.
        int32_t state = count > arrow && stored != nullptr ? stored[arrow] : -1;
        if (state < 0)
            state = input_sensitive(spin) ? STATE_NORMAL : STATE_DISABLED;
        draw_arrow_look(spin, gfx, arrow, rect, state);
    }
    const db_handle field = field_of(spin);
    // Without a field, the frame and arrows alone count as a complete drawing.
    if (field == DB_HANDLE_ERROR)
        return 0;
    const ui_rect text = {area->x + l.text.x, area->y + l.text.y, l.text.width, l.text.height};
    return _ui_krn_draw_foreground(field, &text, gfx);
}

// Fails with -1 while there is no frame, and in that case sets the output to null.
int spinbox_get_nursery(db_handle spin, void** nursery)
{
    if (nursery == nullptr)
        return -1;
    // The text field's views go into the frame.
    *nursery = frame_view(spin);
    return *nursery != nullptr ? 0 : -1;
}

} // namespace spinbox
