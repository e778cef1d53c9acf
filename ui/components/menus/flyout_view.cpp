// This module implements the FlyOutButton's platform level and drawing:
// its three views (the outer view that holds the face, the arrow view
// beside it, and the pop-up view that is the root of a native pop-up
// window of its own), placing them, showing and hiding the pop-up window
// with its shape and animation, the pop-up's pointer grab and focus, the
// states of the arrow part, and drawing the arrow, the button into a
// context and the pop-up's background.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/menus/internal/flyout_internal.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace flyout {

namespace {

// Ties the button's attributes to native views through a table of platform functions chosen at run
// time. realize has the row create the views, place_views passes it the rectangles from layout,
// and the handlers turn view events into event() calls, which come back through the same table to
// show, hide or grab. The record behind ATTR_CLASS_PARTS owns the outer and arrow views, while the
// pop-up view hangs on ATTR_DEPENDENT_DATA; both are null while unrealized, so most routines test
// them first. Arrow drawing compares the present state with the one last stored to decide on a
// transition.
constexpr uint32_t POPUP_WINDOW_FLAGS = 8;
constexpr int32_t MENU_ANIMATION_EFFECT = 2;
constexpr int32_t FADE_MS = 200;
constexpr int32_t SLIDE_MS = 100;
constexpr int32_t FROM_ARROW = 1;
constexpr int32_t FROM_OUTER = 0;

// The platform record: outer view, arrow view, outer view again (the
// nursery of the face).
struct flyout_parts {
    // The third entry repeats the first pointer and owns nothing, so teardown must destroy entries
    // 0 and 1 only.
    ui_view* views[3];
};

// A null result doubles as the sign that the button is not realized.
flyout_parts* parts_of(db_handle button)
{
    return static_cast<flyout_parts*>(ptr_or_null(button, ATTR_CLASS_PARTS));
}

db_handle button_of(const ui_view* view)
{
    return view != nullptr ? view->component : DB_HANDLE_ERROR;
}

// The event's point in the view's coordinates (events come in root ones).
ui_point view_point(ui_view* view, const void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    ui_point point{event->x, event->y};
    _ui_view_translate_coords(view, nullptr, &point.x, &point.y);
    return point;
}

// ---- Drawing ----------------------------------------------------------------------------------

// The drawn-state record (_StyleStates).
struct drawn_state {
    // The fields go to and from the attribute's integer array in this order, so stored_state and
    // store_state have to change together with it.
    int32_t shown;
    int32_t highlight;
    int32_t sensitive;
    int32_t view_state;
    int32_t display_flags;
    bool operator==(const drawn_state&) const = default;
};

// The view state comes from the caller, so the same routine serves a real view and a question
// about a pointer that isn't there.
drawn_state current_state(db_handle button, int32_t view_state)
{
    return {int_or(button, ATTR_SHOWN, 0), int_or(button, ATTR_HIGHLIGHT, 0), int_or(button, ATTR_SENSITIVE, 1),
            view_state, int_or(button, ATTR_DISPLAY_FLAGS, 0)};
}

bool stored_state(db_handle button, drawn_state* out)
{
    const void* elements = nullptr;
    const int32_t count = array_of(button, ATTR_STYLE_STATES, &elements);
    const auto* v = static_cast<const int32_t*>(elements);
    // A first element of -1 is the mark that realize writes for a state not drawn yet. It counts
    // as no state, just like a missing or short array.
    if (count < STYLE_STATE_COUNT || v == nullptr || v[0] == -1)
        return false;
    *out = {v[0], v[1], v[2], v[3], v[4]};
    return true;
}

void store_state(db_handle button, const drawn_state& s)
{
    const int32_t values[STYLE_STATE_COUNT] = {s.shown, s.highlight, s.sensitive, s.view_state, s.display_flags};
    (void)_ui_attr_modify(button, ATTR_STYLE_STATES, values, STYLE_STATE_COUNT);
}

int32_t state_of(const drawn_state& s)
{
    // The low seven bits hold the look and bit 0x80 is read apart from them. The tests below run
    // by rank: insensitive, open, pressed look, pointer inside, highlight, and then the plain
    // look.
    const int32_t look = s.display_flags & 0x7F;
    const bool checked = look == STATE_CHECKED;
    // A disabled part looks only at bit 0x80, so display flags of 0x80 give STATE_CHECKED_DISABLED
    // and flags equal to STATE_CHECKED without that bit give STATE_DISABLED.
    if (s.sensitive == 0)
        return (s.display_flags & 0x80) != 0 ? STATE_CHECKED_DISABLED : STATE_DISABLED;
    if (s.shown != 0)
        return checked ? STATE_CHECKED : STATE_PRESSED;
    if (look == STATE_PRESSED)
        return STATE_PRESSED;
    // The pointer over the arrow itself outranks a highlight of the button: the first gives the
    // hot look, the second the weaker hover look. For a checked part both become STATE_SELECTED.
    if ((s.view_state & UI_VIEW_STATE_INSIDE) != 0)
        return checked ? STATE_SELECTED : STATE_HOT;
    if (s.highlight != 0)
        return checked ? STATE_SELECTED : STATE_HOVER;
    return checked ? STATE_CHECKED : STATE_NORMAL;
}

const char* arrow_glyph(int32_t part)
{
    return part == PART_SPLIT_HORZ || part == PART_SPLIT_TOOL_HORZ ? "UI FlyOutButton horz unsel image"
                                                                   : "UI FlyOutButton vert unsel image";
}

// The arrow part in the state into the rectangle: the style's image of the
// part, else the built-in glyph in the arrow colour over the part.
void draw_arrow(db_handle button, ui_gfx* gfx, const ui_rect& rect, const drawn_state& s, bool paint_parent,
                const ui_point& button_origin)
{
    const int32_t style = int_or(button, ATTR_STYLE_ID, 0);
    const int32_t part = arrow_part(button);
    const int32_t state = state_of(s);
    // A part that isn't opaque lets what lies behind it show through, so the parent's background
    // has to be painted before the part.
    if (paint_parent && _ui_style_part_is_opaque(style, part, state) == 0)
        (void)_ui_krn_parent_draw_background(button, &rect, nullptr, &button_origin, gfx);
    // The frame flag is also set while this button is the source of a running drag, whatever its
    // shadow attribute says.
    const bool bold = flag(button, ATTR_BOLD_SHADOW) || uiplat::_ui_dnd_get_source() == button;
    ui_label_content record{};
    record.rect = rect;
    record.text_color = -1;
    record.format.style = static_cast<uint32_t>(style);
    record.format.style_part = part;
    record.format.part_state = static_cast<uint32_t>(state);
    record.alignment = UI_LABEL_DEFAULT_ALIGNMENT;
    record.image_background = -1;
    // The button's own foreground colours the glyph unless the style's text colour for this state
    // differs from its normal one. A hot or disabled colour of the style thus wins, while a style
    // that makes no difference leaves the button's choice alone.
    int32_t foreground = int_or(button, ATTR_FOREGROUND, 36);
    const int32_t text_color = _ui_style_get_text_color(style, part, state);
    if (text_color != _ui_style_get_text_color(style, part, STATE_NORMAL))
        foreground = text_color;
    record.image_foreground = foreground;
    // If the style has an image for the part, the label gets no image and draws just the
    // background, and the style's image follows on top. Otherwise the label draws the glyph
    // itself.
    const bool own_image = _ui_style_get_image(style, part, state) != DB_HANDLE_ERROR;
    record.image = own_image ? nullptr : arrow_glyph(part);
    (void)_ui_label_draw(gfx, &record, UI_LABEL_BACKGROUND | (bold ? UI_LABEL_FRAME : 0));
    if (own_image)
        (void)_ui_style_draw_image(gfx, style, part, state, nullptr, 0, &rect);
}

int arrow_draw(ui_view* view, void* argument)
{
    const db_handle button = button_of(view);
    auto* paint = static_cast<ui_gfx*>(argument);
    // A result of 1 means this paint was served by a transition already running. Nothing more is
    // drawn and the stored state stays as it is.
    if (_ui_gfx_transition_draw(paint) == 1) {
        (void)_ui_krn_redraw_overlapping(button, nullptr);
        return 0;
    }
    const drawn_state now = current_state(button, view->state);
    // Starting from the present state means that an unknown earlier one leads to no difference and
    // a duration of 0, so the first drawing has no transition.
    drawn_state earlier = now;
    const bool known = stored_state(button, &earlier);
    int32_t duration = 0;
    if (known && !(earlier == now))
        duration = _ui_style_get_transition_duration(int_or(button, ATTR_STYLE_ID, 0), arrow_part(button),
                                                     state_of(earlier), arrow_part(button), state_of(now));
    const ui_rect bounds = {0, 0, view->width, view->height};
    // The button's origin seen from the arrow view: with the arrow at x 48 inside the button it is
    // -48, which keeps the parent's background aligned across both views.
    const ui_point origin = {-view->x, -view->y};
    // The first callback can paint either the old or the new look, as a transition needs both
    // ends. The second records the new state, against which the next drawing is compared.
    comp::draw_look_change(
        button, paint, bounds, duration,
        [&](ui_gfx* gfx, bool current) { draw_arrow(button, gfx, bounds, current ? now : earlier, true, origin); },
        [&] { store_state(button, now); });
    return 0;
}

void fill(ui_gfx* gfx, int32_t colour, const ui_rect& rect)
{
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, colour, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, rect.x, rect.y, rect.width, rect.height);
    (void)_ui_gfx_brush_delete(&brush);
}

int outer_draw(ui_view* view, void* argument)
{
    const db_handle button = button_of(view);
    const ui_rect bounds = {0, 0, view->width, view->height};
    const int32_t colour = int_or(button, ATTR_BACKGROUND, NO_COLOR);
    auto* paint = static_cast<ui_gfx*>(argument);
    if (colour != NO_COLOR) {
        fill(paint, colour, bounds);
    } else {
        ui_gfx buffered;
        // Without a background colour the parent's background is composed in a buffered context
        // and reaches the paint context as a whole. If the buffer can't be opened, this step draws
        // nothing.
        if (_ui_gfx_open_double_buffered(nullptr, paint, &buffered) == 0) {
            const ui_point origin = {0, 0};
            (void)_ui_krn_parent_draw_background(button, &bounds, nullptr, &origin, &buffered);
            (void)_ui_gfx_close(&buffered);
        }
    }
    (void)_ui_krn_redraw_overlapping(button, nullptr);
    return 0;
}

int32_t popup_state()
{
    // The window's shape and its background both take their state from here, so the outline
    // matches what is painted inside it.
    return _ui_use_overlay_plane() != 0 ? STATE_OVERLAY : 0;
}

int popup_draw(ui_view* view, void* argument)
{
    auto* paint = static_cast<ui_gfx*>(argument);
    if (_ui_gfx_transition_draw(paint) == 1)
        return 0;
    const db_handle button = button_of(view);
    const ui_rect bounds = {0, 0, view->width, view->height};
    // The undecorated pop-up is a plain fill with the window background, in line with
    // popup_margins, which gives no frame in this case.
    if (!flag(button, ATTR_DECORATED)) {
        fill(paint, WINDOW_BACKGROUND, bounds);
        return 0;
    }
    (void)_ui_style_draw_background_alt(paint, int_or(button, ATTR_STYLE_ID, 0), popup_part(button), popup_state(),
                                        &bounds, nullptr, nullptr);
    return 0;
}

// ---- Input of the views ---------------------------------------------------------------------------

int outer_crossing(ui_view* view, void* argument, int32_t kind)
{
    const auto* crossing = static_cast<const ui_view_event*>(argument);
    // A crossing between the outer view and a view inside it leaves the pointer within the button.
    // Acting on it would switch the highlight off and on as the pointer moves from the face to the
    // arrow.
    if (crossing->crossing == UI_CROSSING_INFERIOR)
        return 0;
    const db_handle button = button_of(view);
    (void)event(button, kind, 0, 0, FROM_OUTER);
    redraw_arrow(button);
    return 0;
}

int outer_enter(ui_view* view, void* argument)
{
    return outer_crossing(view, argument, FLY_ENTER);
}

int outer_leave(ui_view* view, void* argument)
{
    return outer_crossing(view, argument, FLY_LEAVE);
}

int arrow_enter(ui_view* view, void* argument)
{
    const db_handle button = button_of(view);
    // An insensitive button ignores the arrow's pointer events, while the outer view's crossings
    // still reach event().
    if (!flag(button, ATTR_SENSITIVE))
        return 0;
    (void)event(button, FLY_ENTER, 0, 0, FROM_ARROW);
    (void)_ui_view_default_input(view, argument);
    (void)_ui_help_notify(button, HELP_ENTER);
    redraw_arrow(button);
    return 0;
}

int arrow_motion(ui_view* view, void* argument)
{
    const db_handle button = button_of(view);
    if (!flag(button, ATTR_SENSITIVE))
        return 0;
    (void)_ui_view_default_input(view, argument);
    (void)_ui_help_notify(button, HELP_MOTION);
    return 0;
}

// The mirror of arrow_enter: the help hears of the leave first, then the selection goes off, then
// the view's default handling runs and the arrow is repainted.
int arrow_leave(ui_view* view, void* argument)
{
    const db_handle button = button_of(view);
    if (!flag(button, ATTR_SENSITIVE))
        return 0;
    (void)_ui_help_notify(button, HELP_LEAVE);
    (void)event(button, FLY_LEAVE, 0, 0, FROM_ARROW);
    (void)_ui_view_default_input(view, argument);
    redraw_arrow(button);
    return 0;
}

int arrow_press(ui_view* view, void* argument)
{
    const db_handle button = button_of(view);
    if (!flag(button, ATTR_SENSITIVE))
        return 0;
    // The grab has to precede the event. If the press opens the pop-up and menu grabs are on,
    // native_popup_grab takes the pointer over for the pop-up view, whose handlers then receive
    // the motion and release of the same press, so one stroke can open the group and choose a
    // tool.
    _ui_view_grab(view, 1);
    (void)_ui_view_default_input(view, argument);
    (void)_ui_help_notify(button, HELP_RESET);
    redraw_arrow(button);
    const ui_point point = view_point(view, argument);
    return event(button, FLY_PRESS, point.x, point.y, FROM_ARROW);
}

int arrow_other_press(ui_view* view, void*)
{
    const db_handle button = button_of(view);
    // The middle and right buttons have no function on the arrow; they only reset a help text.
    if (flag(button, ATTR_SENSITIVE))
        (void)_ui_help_notify(button, HELP_RESET);
    return 0;
}

int arrow_key(ui_view* view, void* argument)
{
    // Keys for the open pop-up arrive here because native_popup_grab gives the focus to the arrow
    // view, not to the pop-up view.
    const auto* key = static_cast<const ui_view_event*>(argument);
    return event(button_of(view), FLY_KEY, 0, 0, key->key);
}

// The pop-up's pointer events go to the event routine in the pop-up
// view's coordinates (the root of its window).
int popup_pointer(ui_view* view, void* argument, int32_t kind)
{
    const auto* pointer = static_cast<const ui_view_event*>(argument);
    return event(button_of(view), kind, pointer->x, pointer->y, 0);
}

int popup_motion(ui_view* view, void* argument)
{
    return popup_pointer(view, argument, FLY_MOTION);
}

int popup_press(ui_view* view, void* argument)
{
    return popup_pointer(view, argument, FLY_PRESS);
}

int popup_release(ui_view* view, void* argument)
{
    return popup_pointer(view, argument, FLY_RELEASE);
}

int popup_middle_press(ui_view* view, void* argument)
{
    return popup_pointer(view, argument, FLY_MIDDLE_PRESS);
}

int popup_right_press(ui_view* view, void* argument)
{
    return popup_pointer(view, argument, FLY_RIGHT_PRESS);
}

int popup_cancel(ui_view* view, void*)
{
    // Reached, among other ways, when hiding the window cancels the grab. The close already
    // running is then protected by the guard in close_popup.
    return event(button_of(view), FLY_CANCEL, -1, -1, 0);
}

const ui_view_handler_table& outer_handlers()
{
    // The table is static because the views are created with its address and it has to outlast
    // them. It is built on first use and shared by all buttons.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, outer_draw},
        {UI_EVENT_ENTER, outer_enter},
        {UI_EVENT_LEAVE, outer_leave},
    });
    return table;
}

const ui_view_handler_table& arrow_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, arrow_draw},
        {UI_EVENT_ENTER, arrow_enter},
        {UI_EVENT_MOTION, arrow_motion},
        {UI_EVENT_LEAVE, arrow_leave},
        {UI_EVENT_LEFT_PRESS, arrow_press},
        {UI_EVENT_MIDDLE_PRESS, arrow_other_press},
        {UI_EVENT_RIGHT_PRESS, arrow_other_press},
        {UI_EVENT_KEY_DOWN, arrow_key},
    });
    return table;
}

const ui_view_handler_table& popup_handlers()
{
    // Dragging with the left button goes to the same handler as plain motion, so tools are tracked
    // and a drag can begin while the button is held down.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, popup_draw},
        {UI_EVENT_MOTION, popup_motion},
        {UI_EVENT_LEFT_DRAG, popup_motion},
        {UI_EVENT_LEFT_PRESS, popup_press},
        {UI_EVENT_LEFT_RELEASE, popup_release},
        {UI_EVENT_MIDDLE_PRESS, popup_middle_press},
        {UI_EVENT_RIGHT_PRESS, popup_right_press},
        {UI_EVENT_CANCEL, popup_cancel},
    });
    return table;
}

// ---- The native platform row ------------------------------------------------------------------

ui_view* new_view(db_handle button, const ui_view_handler_table& handlers)
{
    // Null is passed on to native_realize, which checks its pieces together.
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &handlers);
    if (view != nullptr)
        view->component = button;
    return view;
}

int native_modify_notify(db_handle button, int32_t attribute)
{
    flyout_parts* parts = parts_of(button);
    // Before realizing there is nothing to update. native_realize calls this routine itself
    // afterwards, so cursor and mouse input set earlier are still applied.
    if (parts == nullptr)
        return 0;
    ui_view* outer = parts->views[0];
    ui_view* arrow = parts->views[1];
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(button, outer);
        return 0;
    case ATTR_SENSITIVE:
        // Sensitivity changes the arrow's look and its cursor, hence the fall through into the
        // cursor case.
        redraw_arrow(button);
        [[fallthrough]];
    case ATTR_CURSOR:
        comp::show_cursor(arrow, text_or_null(button, ATTR_CURSOR), flag(button, ATTR_SENSITIVE));
        if (ui_view* popup = popup_view(button))
            comp::show_cursor(popup, _ui_krn_get_cursor(button));
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(button, outer);
        return 0;
    default:
        return 0;
    }
}

int native_realize(db_handle parent, db_handle button)
{
    ui_view* nursery = comp::parent_nursery(parent, button);
    // Without the parent's view there is no place for the button, and the routine fails before it
    // has created anything.
    if (nursery == nullptr)
        return -1;
    ui_view* outer = new_view(button, outer_handlers());
    ui_view* arrow = new_view(button, arrow_handlers());
    ui_view* popup = new_view(button, popup_handlers());
    ui_window_handlers window_handlers{};
    ui_window* window = _ui_window_create(static_cast<int32_t>(sizeof(ui_window)), &window_handlers,
                                          POPUP_WINDOW_FLAGS, nullptr);
    _ui_window_set_kind(window, UI_WINDOW_KIND_DROPDOWN_MENU);
    auto* parts = static_cast<flyout_parts*>(getmem(sizeof(flyout_parts)));
    // One check covers the pieces together. On failure whatever was created is given back and the
    // attributes stay unset, so the button still counts as unrealized.
    if (outer == nullptr || arrow == nullptr || popup == nullptr || window == nullptr || parts == nullptr) {
        _ui_view_destroy(&outer);
        _ui_view_destroy(&arrow);
        _ui_view_destroy(&popup);
        if (window != nullptr)
            _ui_window_destroy(&window);
        freemem(parts);
        return -1;
    }
    _ui_view_add_child(nursery, outer, UI_VIEW_INSERT_AFTER, nullptr);
    // The outer view starts hidden because it has no geometry yet; native_set_geometry reveals it
    // for a visible button. The arrow is not hidden itself and appears together with its parent.
    _ui_view_set_hidden(outer, 1);
    _ui_view_add_child(outer, arrow, UI_VIEW_INSERT_AFTER, nullptr);
    _ui_view_set_hidden(arrow, 0);
    // The pop-up view keeps the creation's reference: dropping the window
    // destroys it with that one.
    _ui_view_set_window(popup, window);
    _ui_view_set_hidden(popup, 0);
    // The record must be filled and stored before the notify calls below, which look it up through
    // the attribute and do nothing without it.
    parts->views[0] = outer;
    parts->views[1] = arrow;
    parts->views[2] = outer;
    (void)_ui_attr_modify_ptr(button, ATTR_CLASS_PARTS, parts);
    (void)_ui_attr_modify_ptr(button, ATTR_DEPENDENT_DATA, popup);
    (void)native_modify_notify(button, ATTR_MOUSE_INPUT);
    (void)native_modify_notify(button, ATTR_CURSOR);
    return 0;
}

int native_popup_grab(db_handle button, int32_t on);

int native_unrealize(db_handle button)
{
    // The order matters from here on: the grab is released while the pop-up view can still be
    // found, which also restores the focus and gives back the retained view. A second call finds
    // no record and returns 0.
    flyout_parts* parts = parts_of(button);
    if (parts == nullptr)
        return 0;
    (void)native_popup_grab(button, 0);
    if (auto* popup = static_cast<ui_view*>(ptr_or_null(button, ATTR_DEPENDENT_DATA))) {
        // Translucency and a running transition belong to the window, so they are ended before the
        // view lets go of it.
        if (popup->window != nullptr) {
            (void)_ui_gfx_set_window_translucency(popup->window, 0, 0);
            _ui_gfx_transition_cancel(popup->window, 0);
        }
        _ui_view_drop_window(popup);
        _ui_view_destroy(&popup);
        (void)_ui_attr_modify_ptr(button, ATTR_DEPENDENT_DATA, nullptr);
    }
    // The transition on the arrow is cancelled before its view goes, and the arrow is destroyed
    // before the outer view that contains it.
    _ui_gfx_transition_cancel(parts->views[1], 0);
    _ui_view_destroy(&parts->views[1]);
    _ui_view_destroy(&parts->views[0]);
    freemem(parts);
    (void)_ui_attr_modify_ptr(button, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

int native_set_geometry(db_handle button, const ui_rect* rectangle, const ui_rect* arrow)
{
    flyout_parts* parts = parts_of(button);
    if (parts == nullptr)
        return -1;
    _ui_view_set_geometry(parts->views[0], rectangle, 1, 1);
    // A transition in progress would go on painting in the old size, so it ends before the arrow
    // gets its new rectangle.
    _ui_gfx_transition_cancel(parts->views[1], 0);
    _ui_view_set_geometry(parts->views[1], arrow, 0, 0);
    if (flag(button, ATTR_VISIBLE)) {
        // The first placement of a visible button ends here, where the view hidden since
        // native_realize is shown.
        if (parts->views[0]->hidden != 0)
            _ui_view_set_hidden(parts->views[0], 0);
        (void)_ui_krn_redraw_overlapping(button, nullptr);
    }
    return 0;
}

// Fills a row entry that needs no work on this platform, with 0 for success where the refusing
// rows return -1.
int native_nothing(db_handle)
{
    return 0;
}

// The animation's direction from where the pop-up lies beside the button.
int32_t slide_direction(db_handle button, const ui_rect& screen)
{
    int32_t x = 0;
    int32_t y = 0;
    (void)_ui_component_screen_position(button, &x, &y);
    const int32_t width = int_or(button, ATTR_WIDTH, 0);
    const int32_t height = int_or(button, ATTR_HEIGHT, 0);
    // The sides are tested before above and below, and touching edges count as beside. For a
    // button at x 100 with width 40, a pop-up ending at 100 gives 4 and one starting at 140 gives
    // 6; one above gives 2, one below 8, and an overlap gives 0.
    if (screen.x + screen.width <= x)
        return 4;
    if (screen.x >= x + width)
        return 6;
    if (screen.y + screen.height <= y)
        return 2;
    if (screen.y >= y + height)
        return 8;
    return 0;
}

int native_show_popup(db_handle button, int32_t style, int32_t part, int32_t animate, const ui_rect* screen)
{
    ui_view* popup = popup_view(button);
    ui_window* window = popup != nullptr ? popup->window : nullptr;
    if (window == nullptr)
        return -1;
    // The view fills its window, so it has the pop-up's size but starts at 0, 0; only the window
    // gets the screen position.
    const ui_rect local = {0, 0, screen->width, screen->height};
    _ui_view_set_geometry(popup, &local, 0, 0);
    _ui_window_set_rect(window, screen);
    // The shape is cut from the size just set, so it follows the geometry. A part of -1, for an
    // undecorated pop-up, leaves the window rectangular.
    if (part >= 0)
        (void)_ui_style_shape_window(window, style, part, popup_state(), &local);
    _ui_view_invalidate(popup, nullptr);
    int32_t slide = 0;
    int32_t fade = 0;
    // The window appears at once when the caller wants no animation, when a trail is being played
    // back, or when the platform reports no menu effect. Otherwise a fade takes precedence over a
    // slide.
    if (animate == 0 || _ui_krn_trail_is_playing() != 0 ||
        _ui_get_platform_effect(MENU_ANIMATION_EFFECT, &slide, &fade) == 0) {
        _ui_window_set_hidden_many(&window, 1, 0, 1);
    } else if (fade != 0) {
        _ui_window_set_hidden_animated(window, 0, FADE_MS, 0);
    } else {
        _ui_window_set_hidden_animated(window, 0, SLIDE_MS, slide_direction(button, *screen));
    }
    return 0;
}

int native_hide_popup(db_handle button)
{
    ui_view* popup = popup_view(button);
    ui_window* window = popup != nullptr ? popup->window : nullptr;
    if (window != nullptr)
        _ui_window_set_hidden_many(&window, 1, 1, 0);
    // The arrow is drawn as pressed or checked while ATTR_SHOWN is set, so the end of the pop-up
    // calls for a repaint, even if there was no window to hide.
    redraw_arrow(button);
    return 0;
}

int native_popup_grab(db_handle button, int32_t on)
{
    ui_view* popup = popup_view(button);
    if (popup == nullptr)
        return 0;
    if (on != 0) {
        _ui_view_grab(popup, 1);
        // ATTR_CONTAINER keeps the view that had the focus. It is saved only while empty, so a
        // second grab, such as the one after a tool's menu has closed, doesn't replace it with the
        // arrow view.
        if (ptr_or_null(button, ATTR_CONTAINER) == nullptr) {
            if (ui_view* focused = _ui_view_get_focus()) {
                // The saved view is retained because it may be destroyed while the pop-up is open;
                // the matching release is at the end of the ungrab.
                _ui_view_retain(focused);
                (void)_ui_attr_modify_ptr(button, ATTR_CONTAINER, focused);
            }
            _ui_view_set_focus(arrow_view(button));
        }
        return 0;
    }
    // Only a grab held by the pop-up view is released, so one that another view has taken in the
    // meantime stays in force.
    if (_ui_view_get_grab() == popup)
        _ui_view_grab(popup, 0);
    // The attribute is cleared before the focus moves, so an ungrab set off by the focus change
    // finds nothing to restore. A saved view that is no longer live gets no focus but is still
    // released.
    if (auto* saved = static_cast<ui_view*>(ptr_or_null(button, ATTR_CONTAINER))) {
        (void)_ui_attr_modify_ptr(button, ATTR_CONTAINER, nullptr);
        if (_ui_view_is_live(saved) != 0)
            _ui_view_set_focus(saved);
        _ui_view_release(saved);
    }
    return 0;
}

// These stand in for platforms without this pop-up. The -1 from realizing makes realize fail, so
// no views come into being there.
int refuse_realize(db_handle, db_handle)
{
    return -1;
}
int refuse_attr(db_handle, int32_t)
{
    return -1;
}
int refuse_inst(db_handle)
{
    return -1;
}
int refuse_geometry(db_handle, const ui_rect*, const ui_rect*)
{
    return -1;
}
int refuse_show(db_handle, int32_t, int32_t, int32_t, const ui_rect*)
{
    return -1;
}
int refuse_grab(db_handle, int32_t)
{
    return -1;
}

constexpr flyout_platform_row s_flyout_refusing = {refuse_realize, refuse_attr, refuse_inst,  refuse_geometry,
                                                   refuse_inst,    refuse_show, refuse_inst, refuse_grab};
// The rows are looked up by the system's row number, so their order is fixed. The first holds null
// entries, which is why callers test an entry before calling it, and only the last does native
// work.
constexpr flyout_platform_row s_flyout_rows[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    s_flyout_refusing,
    s_flyout_refusing,
    s_flyout_refusing,
    {native_realize, native_modify_notify, native_unrealize, native_set_geometry, native_nothing, native_show_popup,
     native_hide_popup, native_popup_grab},
};

} // namespace

const flyout_platform_row& flyout_platform()
{
    return comp::row_for(s_flyout_rows, _ui_get_sysdep_row());
}

ui_view* outer_view(db_handle button)
{
    flyout_parts* parts = parts_of(button);
    return parts != nullptr ? parts->views[0] : nullptr;
}

ui_view* arrow_view(db_handle button)
{
    flyout_parts* parts = parts_of(button);
    return parts != nullptr ? parts->views[1] : nullptr;
}

// The pop-up view is the root of its own window and not a child of the outer view, so it is kept
// in an attribute apart from the record.
ui_view* popup_view(db_handle button)
{
    return static_cast<ui_view*>(ptr_or_null(button, ATTR_DEPENDENT_DATA));
}

int realize(db_handle button)
{
    // An existing record makes a repeated call a success without effect, and so does a row that
    // has no realize entry.
    if (parts_of(button) != nullptr || flyout_platform().realize == nullptr)
        return 0;
    // The -1 values wipe the state drawn by earlier views, so the new arrow view doesn't start
    // with a transition from it.
    const int32_t unknown[STYLE_STATE_COUNT] = {-1, -1, -1, -1, -1};
    (void)_ui_attr_modify(button, ATTR_STYLE_STATES, unknown, STYLE_STATE_COUNT);
    if (flyout_platform().realize(_ui_krn_get_parent(button), button) == -1)
        return -1;
    // Width and height read as -1 until they are known. The views then stay unplaced, and the
    // outer one hidden, until place_views is called later.
    if (int_or(button, ATTR_WIDTH, -1) >= 0 && int_or(button, ATTR_HEIGHT, -1) >= 0)
        place_views(button);
    return 0;
}

void place_views(db_handle button)
{
    if (parts_of(button) == nullptr || flyout_platform().set_geometry == nullptr)
        return;
    const ui_rect rectangle = {int_or(button, ATTR_X, 0), int_or(button, ATTR_Y, 0), int_or(button, ATTR_WIDTH, 0),
                               int_or(button, ATTR_HEIGHT, 0)};
    // The two rectangles use different origins: the outer one lies in the parent's coordinates,
    // the arrow in the outer view's. A button at 200, 10 of 60 by 22 with a right arrow of 12
    // gives {200, 10, 60, 22} and {48, 0, 12, 22}.
    ui_rect arrow{};
    if (layout(button, nullptr, nullptr, &arrow, nullptr) == -1)
        return;
    (void)flyout_platform().set_geometry(button, &rectangle, &arrow);
}

void redraw_arrow(db_handle button)
{
    if (ui_view* arrow = arrow_view(button)) {
        _ui_view_invalidate(arrow, nullptr);
        (void)_ui_krn_redraw_overlapping(button, nullptr);
    }
}

// Answers for a supposed pointer position, so the result doesn't depend on the arrow view's real
// state or on its existence.
int32_t arrow_state(db_handle button, bool pointer_over_arrow)
{
    return state_of(current_state(button, pointer_over_arrow ? UI_VIEW_STATE_INSIDE : 0));
}

int flyout_parent_draw_background(db_handle button, db_handle child, const ui_rect* area, const ui_rect*,
                                  const ui_point* offset, ui_gfx* gfx)
{
    if (!flag(button, ATTR_DECORATED)) {
        // The fill may change the context's native foreground colour, so it is saved and put back
        // for the caller's further drawing.
        const int32_t saved = _ui_gfx_get_native_fg_color(gfx);
        fill(gfx, WINDOW_BACKGROUND, *area);
        (void)_ui_gfx_set_native_fg_color(gfx, saved);
        return 0;
    }
    const ui_point origin = offset != nullptr ? *offset : ui_point{0, 0};
    const int32_t style = int_or(button, ATTR_STYLE_ID, 0);
    const int32_t part = popup_part(button);
    // The child's rectangle is taken as the content and widened to the whole pop-up, so the child
    // sees the matching piece of one background. A child at 3, 3 of 100 by 24 in a frame of 3
    // leads to {0, 0, 106, 30}; the area goes along separately.
    const ui_rect own = {origin.x + int_or(child, ATTR_X, 0), origin.y + int_or(child, ATTR_Y, 0),
                         int_or(child, ATTR_WIDTH, 0), int_or(child, ATTR_HEIGHT, 0)};
    ui_rect outer = own;
    (void)_ui_style_get_outer_rect(style, part, &own, &outer);
    return _ui_style_draw_background_alt(gfx, style, part, popup_state(), &outer, area, nullptr);
}

int flyout_draw_foreground(db_handle button, ui_gfx* gfx, const ui_rect* area)
{
    const int32_t colour = int_or(button, ATTR_BACKGROUND, NO_COLOR);
    if (colour != NO_COLOR)
        fill(gfx, colour, *area);
    drawn_state s{};
    // The state last drawn is preferred, so the picture matches the arrow on the screen. Without
    // one, the present state is used with the pointer taken to be elsewhere.
    if (!stored_state(button, &s))
        s = current_state(button, 0);
    ui_rect arrow{};
    // In a menu the arrow has no width and is skipped.
    if (layout(button, nullptr, nullptr, &arrow, nullptr) == 0 && arrow.width > 0) {
        // The layout starts at 0, 0, so the area's origin is added: an arrow at x 48 in an area at
        // x 500 is drawn at 548.
        arrow.x += area->x;
        arrow.y += area->y;
        draw_arrow(button, gfx, arrow, s, false, {area->x, area->y});
    }
    const db_handle child = child_tool_bar(button);
    if (child == DB_HANDLE_ERROR)
        return 0;
    // The face is the child tool bar's own drawing, placed by its position in the button and moved
    // by the same origin as the arrow.
    const ui_rect face = {int_or(child, ATTR_X, 0) + area->x, int_or(child, ATTR_Y, 0) + area->y,
                          int_or(child, ATTR_WIDTH, 0), int_or(child, ATTR_HEIGHT, 0)};
    return _ui_krn_draw_foreground(child, &face, gfx);
}

} // namespace flyout
