// This module implements the OptionMenu's platform level: the frame view
// that holds the field, the drop-down button view at its right end, and
// the popup window whose view holds the popup list while the list is open;
// the layout of field, button and popup on the work area of the monitor,
// the resize, the drawing of frame and button in their states, and the
// pointer routed between the button, the popup and the list, so that a
// press on the button, a drag into the list and a release on an item
// choose it in one gesture.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/frames/internal/frame_refresh.h"
#include "ui/components/items/internal/name_list.h"
#include "ui/components/menus/internal/option_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/images/img_draw.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace option {

namespace {

// native_show_popup puts the first of these to the platform query, whose answer picks between
// showing the popup plainly, fading it in over FADE_MS and sliding it over SLIDE_MS.
constexpr int32_t MENU_ANIMATION_EFFECT = 8;
constexpr int32_t FADE_MS = 200;
constexpr int32_t SLIDE_MS = 100;
// The slide follows the side the popup opened on: down when its bottom edge lies below the menu's
// top edge, up when it ends at or above that edge.
constexpr int32_t SLIDE_DOWN = 8;
constexpr int32_t SLIDE_UP = 2;
constexpr int32_t STATE_FOCUSED = 3;
// Kinds of pointer notice that the button's crossing handlers pass on to the help code; a press
// uses HELP_PRESS, which is declared elsewhere.
enum : int32_t {
    HELP_ENTER = 1,
    HELP_LEAVE = 2,
    HELP_MOTION = 3,
};

// The platform parts record in _ClassParts: the frame view first, as the
// kernel reads a parts record (main view, focus view, nursery), then the
// button view and, while the list is open, the popup view and its window.
struct option_parts {
    // native_create puts the frame view into all three slots, so focus and ordinary children go to
    // the frame. It must stay the first member, because the record is stored in the menu as a bare
    // pointer.
    ui_class_parts common;
    ui_view* button;
    // Popup view and window are a pair: native_set_geometry makes both when it first gets a popup
    // rectangle, and drop_popup clears both, so null here means that no popup is up.
    ui_view* popup;
    ui_window* window;
    // Held with a reference, taken in popup_motion and given back there or in drop_popup. The
    // reference does not promise that the view is still live, hence the test before a leave event
    // is delivered.
    ui_view* entered; // the list view the pointer is over in the popup
};

// Null before native_create has run and again after native_destroy, so the functions below use a
// null result as their test for a menu without platform views.
option_parts* parts_of(db_handle menu)
{
    return static_cast<option_parts*>(ptr_or_null(menu, ATTR_CLASS_PARTS));
}

ui_view* frame_view(db_handle menu)
{
    option_parts* parts = parts_of(menu);
    return parts != nullptr ? static_cast<ui_view*>(parts->common.main_view) : nullptr;
}

// Works because new_view writes the menu into the view's component field, which is how each
// handler in this module gets from its view back to the menu.
db_handle menu_of(const ui_view* view)
{
    return view != nullptr ? view->component : DB_HANDLE_ERROR;
}

int32_t style_of(db_handle menu)
{
    return int_of(menu, ATTR_STYLE_ID);
}

// Two flags pick one of four style parts; an editable menu without decoration, for instance, gets
// PART_COMBO_BOX_FLAT_BUTTON. Size, opacity, text colour and drawing all go through this choice,
// so that they agree with one another.
int32_t button_part(db_handle menu)
{
    const bool decorated = flag(menu, ATTR_DECORATED);
    if (flag(menu, ATTR_EDITABLE))
        return decorated ? PART_COMBO_BOX_BUTTON : PART_COMBO_BOX_FLAT_BUTTON;
    return decorated ? PART_OPTION_MENU_BUTTON : PART_OPTION_MENU_FLAT_BUTTON;
}

int32_t drop_down_part(db_handle menu)
{
    return flag(menu, ATTR_EDITABLE) ? PART_COMBO_BOX_DROP_DOWN : PART_OPTION_MENU_DROP_DOWN;
}

// A part for which the style reports no margins counts as having none, so the layout arithmetic
// goes on without a special case.
comp::margins margins_of(db_handle menu, int32_t part)
{
    ui_style_margins m{};
    if (_ui_style_get_content_margins(style_of(menu), part, &m) != 0)
        return {0, 0, 0, 0};
    return {m.left, m.top, m.right, m.bottom};
}

// Zero when the style has no size for the part. A negative width is raised to zero too, since the
// layout subtracts this value and would otherwise widen the field.
int32_t button_width(db_handle menu)
{
    ui_size size{0, 0};
    if (_ui_style_get_size(style_of(menu), button_part(menu), &size) != 0)
        return 0;
    return std::max(size.width, 0);
}

// Focus on the menu itself counts, and so does focus on a component that it owns directly, such as
// the input field; the owner is looked up one level up and no further.
bool focus_inside(db_handle menu)
{
    const db_handle focus = _ui_get_focus_component();
    return focus != DB_HANDLE_ERROR && (focus == menu || _ui_krn_get_owner(focus) == menu);
}

// ---- Layout -------------------------------------------------------------------------------------

int32_t height_at_rows(db_handle popup, int32_t rows)
{
    (void)_ui_attr_modify_int(popup, ATTR_VISIBLE_ROWS, rows);
    (void)_ui_attr_modify_int(popup, ATTR_WIDTH, -1);
    (void)_ui_attr_modify_int(popup, ATTR_HEIGHT, -1);
    (void)_ui_krn_modify_notify(popup, ATTR_VISIBLE_ROWS);
    // The row count, the -1 sizes and the notification have to come before this query, so that the
    // list answers for the new number of rows. A failed query counts as height 0.
    ui_size natural{};
    ui_size least{};
    if (_ui_krn_get_size(popup, &natural, &least) != 0)
        return 0;
    return natural.height;
}

// The rows the popup list shows and their heights.
popup_heights popup_rows(db_handle menu, db_handle popup, const comp::margins& drop)
{
    // Measuring works by changing the real list's attributes. This one is remembered here and put
    // back after the last probe.
    const int32_t by_contents = int_of(popup, ATTR_SIZE_BY_CONTENTS);
    popup_heights m{};
    // The difference between a two-row and a one-row list is the height of a row, and what remains
    // is the fixed part. With heights 44 and 26 and drop margins of 1 above and below, row is 18
    // and fixed is 26 - 18 + 2 = 10; five items then give a content height of 10 + 5 * 18 = 100.
    const int32_t two = height_at_rows(popup, 2);
    const int32_t one = height_at_rows(popup, 1);
    m.row = std::max(two - one, 1);
    m.fixed = std::max(one - m.row, 0) + drop.top + drop.bottom;
    // An empty menu is measured as if it had one item, so that the popup still gets the height of
    // a row.
    const int32_t items = std::max(name_count(menu), 1);
    m.content = m.fixed + items * m.row;
    // A list sized by its contents is asked for its height with all items showing, instead of
    // trusting that every row is as high as the measured one.
    if (by_contents != 0) {
        (void)_ui_attr_modify_int(popup, ATTR_SIZE_BY_CONTENTS, 1);
        m.content = height_at_rows(popup, items) + drop.top + drop.bottom;
    }
    (void)_ui_attr_modify_int(popup, ATTR_SIZE_BY_CONTENTS, by_contents);
    // The popup sets the list's height: it asks for no more than a row.
    (void)_ui_attr_modify_int(popup, ATTR_VISIBLE_ROWS, 1);
    return m;
}

// Gives the width the list wants for its contents, or 0 when it cannot be measured, which the
// caller covers by taking the menu's width as a minimum. The two attributes changed for the
// measurement are restored before returning.
int32_t popup_list_width(db_handle popup, bool with_bar)
{
    const int32_t by_contents = int_of(popup, ATTR_SIZE_BY_CONTENTS);
    const int32_t when_needed = int_of(popup, ATTR_SCROLL_BARS_WHEN_NEEDED);
    (void)_ui_attr_modify_int(popup, ATTR_SIZE_BY_CONTENTS, 1);
    // Turning off "when needed" makes the list count the scroll bar's width even though the bar
    // may not be needed at the size being measured.
    if (with_bar)
        (void)_ui_attr_modify_int(popup, ATTR_SCROLL_BARS_WHEN_NEEDED, 0);
    (void)_ui_attr_modify_int(popup, ATTR_WIDTH, -1);
    (void)_ui_attr_modify_int(popup, ATTR_HEIGHT, -1);
    (void)_ui_krn_modify_notify(popup, ATTR_COLUMNS);
    ui_size natural{};
    ui_size least{};
    const int32_t width = _ui_krn_get_size(popup, &natural, &least) == 0 ? natural.width : 0;
    (void)_ui_attr_modify_int(popup, ATTR_SCROLL_BARS_WHEN_NEEDED, when_needed);
    (void)_ui_attr_modify_int(popup, ATTR_SIZE_BY_CONTENTS, by_contents);
    return width;
}

} // namespace

int32_t frame_part(db_handle menu)
{
    return flag(menu, ATTR_EDITABLE) ? PART_COMBO_BOX : PART_OPTION_MENU;
}

// Each output may be null and is then left out. Field, row and button come in the menu's own
// coordinates, the popup in screen coordinates. Asking for the popup is the costly case: it
// measures the popup list by changing its attributes and fails when there is no such list, though
// the other rectangles are filled in by then.
int option_compute_layout(db_handle menu, const ui_rect& whole, ui_rect* input, ui_rect* list, ui_rect* button,
                          ui_rect* popup_rect)
{
    // Cleared before the first check, so that a caller who ignores the -1 for a negative size sees
    // empty rectangles and not leftovers.
    for (ui_rect* out : {input, list, button, popup_rect})
        if (out != nullptr)
            *out = {0, 0, 0, 0};
    if (whole.width < 0 || whole.height < 0)
        return -1;
    const int32_t w = whole.width;
    const int32_t h = whole.height;
    const int32_t b = button_width(menu);
    const bool decorated = flag(menu, ATTR_DECORATED);
    ui_rect field = {0, 0, w, h};
    ui_rect row = {0, 0, w, h};
    comp::margins frame{0, 0, 0, 0};
    // Field and one-row list share the larger side margins of both styles, so their left edge and
    // width are the same in either kind of menu; above and below, each keeps its own part's
    // margins. With w 200, combo margins of 3 and plain margins of 5 at the sides, both start at 5
    // and are 190 wide.
    if (decorated) {
        const comp::margins combo = margins_of(menu, PART_COMBO_BOX);
        const comp::margins plain = margins_of(menu, PART_OPTION_MENU);
        const int32_t left = std::max(combo.left, plain.left);
        const int32_t width = w - std::max(combo.right, plain.right) - left;
        field = {left, combo.top, width, h - combo.top - combo.bottom};
        row = {left, plain.top, width, h - plain.top - plain.bottom};
        frame = margins_of(menu, frame_part(menu));
    }
    ui_rect drop_button{};
    // In this look the button stands outside the field, as high as the menu and with a gap before
    // it; in the others it lies inside the frame's margins. For an undecorated menu with w 200, b
    // 20 and a gap of 2, the field is 178 wide and the button starts at 180. Otherwise, with b 17
    // and a right margin of 2, the button starts at 181.
    if (_ui_get_look_and_feel() == 1) {
        field.width -= b + _ui_scale(2);
        row.width -= b + _ui_scale(2);
        drop_button = {w - b, 0, b, h};
    } else {
        field.width -= b;
        row.width -= b;
        drop_button = {w - b - frame.right, frame.top, b, h - frame.top - frame.bottom};
    }
    if (input != nullptr)
        *input = field;
    if (list != nullptr)
        *list = row;
    if (button != nullptr)
        *button = drop_button;
    if (popup_rect == nullptr)
        return 0;
    const db_handle popup = popup_list_of(menu);
    if (popup == DB_HANDLE_ERROR)
        return -1;
    int32_t x = 0;
    int32_t y = 0;
    (void)_ui_component_screen_position(menu, &x, &y);
    const comp::margins drop = margins_of(menu, drop_down_part(menu));
    // The drop-down margins are already part of these heights, so they must not be added to the
    // span again; the width below adds its own.
    const popup_heights rows = popup_rows(menu, popup, drop);
    ui_rect screen{};
    ui_rect work{};
    (void)_ui_monitor_of_component(menu, nullptr, &screen, &work, nullptr, nullptr);
    const ui_rect on_screen = {x, y, w, h};
    const popup_span rows_span = option_popup_rows_span(on_screen, work, rows);
    // The height has to be settled before the width: when the span is too short for the contents,
    // the list will need a scroll bar, and its width is measured again with the bar included.
    int32_t list_width = popup_list_width(popup, false);
    if (rows_span.length < rows.content)
        list_width = popup_list_width(popup, true);
    // The popup is at least as wide as the menu, and its start is moved left by the drop margin so
    // that the list inside begins just within the menu's edge. With x 100, w 200, scale 1 and
    // margins of 2, the popup starts at 99 and is 198 + 4 = 202 wide, and the list in it starts at
    // 101.
    const int32_t width = std::max(list_width, w - 2 * _ui_scale(1)) + drop.left + drop.right;
    const popup_span columns = option_popup_columns_span(on_screen, work, x + _ui_scale(1) - drop.left, width);
    *popup_rect = {columns.start, rows_span.start, columns.length, rows_span.length};
    return 0;
}

// Prefers the place below the menu, then above it. With a work area from 0 to 1000, a menu at 400
// that is 20 high, fixed 10, row 18 and long contents, 26 rows fit into half the free height,
// giving 478 from 420 down. With the menu at 700 the end would be 1198, so the popup goes above
// and starts at 222.
popup_span option_popup_rows_span(const ui_rect& menu, const ui_rect& work, const popup_heights& rows)
{
    // Callers can pass a row height of zero, which would otherwise be a divisor on the next line.
    const int32_t row = std::max(rows.row, 1);
    const int32_t fit = ((work.height - menu.height) / 2 - rows.fixed) / row;
    // At least one row is kept even when none fits into half the free height, and a short list is
    // not stretched beyond its contents.
    int32_t height = std::min(rows.fixed + std::max(fit, 1) * row, rows.content);
    int32_t top = menu.y + menu.height;
    // Ending exactly on the lower edge of the work area already counts as not fitting, while
    // starting exactly on the upper edge is accepted.
    if (top + height >= work.y + work.height) {
        if (menu.y - height >= work.y) {
            top = menu.y - height;
        } else if (menu.y - work.y > work.y + work.height - top) {
            // Neither side holds the full height, which happens when a single row is too tall or
            // the menu lies partly off the work area. The side with more room is then filled. In a
            // work area 100 high with a menu from 60 to 80 and a height of 70, there are 60 above
            // and 20 below, so the popup covers 0 to 60.
            top = work.y;
            height = menu.y - work.y;
        } else {
            height = work.y + work.height - top;
        }
    }
    return {top, height};
}

// A popup that would reach the right edge of the work area is moved left until its right end
// stands at left plus the menu's width. With a work area from 0 to 1000, left 900, width 150 and a
// menu 80 wide, the span becomes 830 to 980.
popup_span option_popup_columns_span(const ui_rect& menu, const ui_rect& work, int32_t left, int32_t width)
{
    int32_t right = left + width;
    if (right >= work.x + work.width) {
        const int32_t aligned = left + menu.width - width;
        if (aligned >= work.x) {
            left = aligned;
            right = left + width;
        } else if (work.x + work.width - left < left + menu.width - work.x) {
            // More room on the left: the popup ends where the OptionMenu
            // ends, not past the work area.
            right = left + menu.width;
            left = work.x;
        } else {
            // With at least as much room on the right, the popup keeps its left edge and is cut at
            // the work area, so it comes out narrower than was asked for.
            right = work.x + work.width;
        }
    }
    return {left, right - left};
}

namespace {

// ---- Drawing ------------------------------------------------------------------------------------

int32_t frame_state(db_handle menu)
{
    // The order of the tests is the precedence. An open list comes before the pointer here,
    // whereas button_state asks for the pointer first, so that the button still reacts while the
    // list is open.
    if (!sensitive(menu))
        return STATE_DISABLED;
    if (flag(menu, ATTR_SHOWN))
        return STATE_SELECTED;
    const int32_t flags = int_of(menu, ATTR_DISPLAY_FLAGS);
    // _DisplayFlags carries the button view's inside and pressed bits, stored by update_display.
    // Either one lights the frame, unless focus follows the pointer and is not inside the menu.
    if ((flags & 3) != 0 && (focus_inside(menu) || _ui_krn_focus_follows_pointer(menu) == 0))
        return STATE_HOT;
    if (flag(menu, ATTR_HIGHLIGHT))
        return STATE_HOVER;
    if (focus_inside(menu))
        return _ui_focused_draw_state(menu, frame_part(menu), STATE_FOCUSED);
    return STATE_NORMAL;
}

int32_t button_state(db_handle menu)
{
    if (!sensitive(menu))
        return STATE_DISABLED;
    const int32_t flags = int_of(menu, ATTR_DISPLAY_FLAGS);
    // Both bits are needed for the pressed look, so a press whose pointer has been dragged off the
    // button stops looking pressed although the button still holds the grab.
    if (flags == 3)
        return STATE_PRESSED;
    if ((flags & 1) != 0 && (focus_inside(menu) || _ui_krn_focus_follows_pointer(menu) == 0))
        return STATE_HOT;
    if (flag(menu, ATTR_SHOWN))
        return STATE_SELECTED;
    if (flag(menu, ATTR_HIGHLIGHT))
        return STATE_HOVER;
    return STATE_NORMAL;
}

void fill(ui_gfx* gfx, int32_t colour, const ui_rect& rect)
{
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, colour, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, rect.x, rect.y, rect.width, rect.height);
    (void)_ui_gfx_brush_delete(&brush);
}

// The frame's background, as children get it too.
void draw_frame_background(db_handle menu, ui_gfx* gfx, const ui_rect& area, const ui_point& origin)
{
    // Without decoration just the requested area is filled, and since a plain colour looks the
    // same everywhere, the origin does not matter.
    if (!flag(menu, ATTR_DECORATED)) {
        fill(gfx, int_of(menu, ATTR_BACKGROUND), area);
        return;
    }
    // The style draws the frame at its full size, clipped to the area, so a child that asks for
    // its own piece gets the matching slice of the whole frame. The origin is the menu's corner in
    // the coordinates of the target and can be negative.
    ui_rect whole = {origin.x, origin.y, int_of(menu, ATTR_WIDTH), int_of(menu, ATTR_HEIGHT)};
    // In this look the frame surrounds the field and leaves the button out, so it is rebuilt from
    // the field's rectangle plus the decoration widths. A field at 3, 3 of size 172 by 18 with
    // decoration of 3 on each side gives a frame at 0, 0 of size 178 by 24.
    if (_ui_get_look_and_feel() == 1) {
        ui_rect field{};
        (void)option_compute_layout(menu, {0, 0, whole.width, whole.height}, &field, nullptr, nullptr, nullptr);
        whole = {origin.x + field.x - int_of(menu, ATTR_LEFT_DECOR), origin.y + field.y - int_of(menu, ATTR_TOP_DECOR),
                 field.width + int_of(menu, ATTR_LEFT_DECOR) + int_of(menu, ATTR_RIGHT_DECOR),
                 field.height + int_of(menu, ATTR_TOP_DECOR) + int_of(menu, ATTR_BOTTOM_DECOR)};
    }
    (void)_ui_style_draw_background_alt(gfx, style_of(menu), frame_part(menu), frame_state(menu), &whole, &area,
                                        nullptr);
}

void draw_frame(db_handle menu, ui_gfx* gfx, const ui_rect& bounds)
{
    const ui_point origin = {bounds.x, bounds.y};
    // An undecorated menu is opaque because its fill covers the area. A style part that lets
    // something show through needs the parent's background painted first, before the frame goes on
    // top.
    const bool opaque =
        !flag(menu, ATTR_DECORATED) || _ui_style_part_is_opaque(style_of(menu), frame_part(menu), frame_state(menu)) != 0;
    if (!opaque)
        (void)_ui_krn_parent_draw_background(menu, &bounds, nullptr, &origin, gfx);
    draw_frame_background(menu, gfx, bounds, origin);
    // An editable field's image stands left of the typed text.
    const char* bitmap = text_or_null(menu, ATTR_BITMAP);
    // ATTR_LEFT_POS is the room that option_resize leaves free at the left of the input; without
    // that room there is no place for an image.
    if (!flag(menu, ATTR_EDITABLE) || int_of(menu, ATTR_LEFT_POS) <= 0 || bitmap == nullptr || bitmap[0] == 0)
        return;
    ui_image_draw_rec record{};
    record.ref = {DB_HANDLE_ERROR, bitmap};
    record.hot_x = record.hot_y = -1;
    // The size query has to come before the placing, since the record's height is used to centre
    // the image: 16 high in a frame of 24 puts it 4 below the top. An image that gives no size is
    // left out and the frame stays as drawn.
    if (_ui_img_ref_get_size(&record) != 0)
        return;
    record.x = bounds.x + int_of(menu, ATTR_LEFT_DECOR) + _ui_scale(1);
    record.y = bounds.y + (bounds.height - record.height) / 2;
    record.context = gfx;
    (void)imgstore::_ui_image_draw(&record, 0);
}

// The rectangle and the menu's corner are in the coordinates of the target, which lets the same
// code serve the button's own view and a foreign drawing context.
void draw_button(db_handle menu, ui_gfx* gfx, const ui_rect& rect, const ui_point& menu_origin)
{
    const int32_t state = button_state(menu);
    if (_ui_style_part_is_opaque(style_of(menu), button_part(menu), state) == 0)
        draw_frame_background(menu, gfx, rect, menu_origin);
    // A negative colour means that the style names none, and the context then keeps the foreground
    // it has.
    const int32_t text = _ui_style_get_text_color(style_of(menu), button_part(menu), state);
    if (text >= 0)
        (void)_ui_gfx_set_fg_color(gfx, text);
    (void)_ui_style_draw_background_alt(gfx, style_of(menu), button_part(menu), state, &rect, nullptr, nullptr);
}

// The picture is built in a buffer and shown when the buffer is closed, and then the components
// lying over the frame are redrawn, as they would otherwise stay covered. When no buffer can be
// opened, this paint is skipped.
int frame_draw(ui_view* view, void* argument)
{
    const db_handle menu = menu_of(view);
    auto* paint = static_cast<ui_gfx*>(argument);
    ui_gfx buffered;
    if (_ui_gfx_open_double_buffered(nullptr, paint, &buffered) != 0)
        return 0;
    draw_frame(menu, &buffered, {0, 0, view->width, view->height});
    (void)_ui_gfx_close(&buffered);
    (void)_ui_krn_redraw_overlapping(menu, nullptr);
    return 0;
}

int button_draw(ui_view* view, void* argument)
{
    const db_handle menu = menu_of(view);
    auto* paint = static_cast<ui_gfx*>(argument);
    ui_gfx buffered;
    if (_ui_gfx_open_double_buffered(nullptr, paint, &buffered) != 0)
        return 0;
    // The menu's corner as seen from the button view: a button placed at 180, 2 passes -180, -2,
    // so that a see-through button shows the piece of frame that lies behind it.
    draw_button(menu, &buffered, {0, 0, view->width, view->height}, {-view->x, -view->y});
    (void)_ui_gfx_close(&buffered);
    return 0;
}

int popup_draw(ui_view* view, void* argument)
{
    const db_handle menu = menu_of(view);
    const ui_rect bounds = {0, 0, view->width, view->height};
    (void)_ui_style_draw_background_alt(static_cast<ui_gfx*>(argument), style_of(menu), drop_down_part(menu),
                                        STATE_NORMAL, &bounds, nullptr, nullptr);
    return 0;
}

// Redraws the frame and the button, and the one-row list when it shows.
void redraw(db_handle menu)
{
    // Before the platform views exist there is nothing to paint, so option_redraw may be called on
    // an unrealized menu.
    option_parts* parts = parts_of(menu);
    if (parts == nullptr)
        return;
    (void)_ui_view_redraw(parts->common.main_view, 0);
    (void)_ui_view_redraw(parts->button, 0);
    (void)_ui_krn_redraw_overlapping(menu, nullptr);
    const db_handle list = list_of(menu);
    if (list != DB_HANDLE_ERROR && flag(list, ATTR_VISIBLE))
        (void)_ui_krn_class_do_operation(list, 2142, nullptr);
}

// The button view's pointer bits become _DisplayFlags; a change redraws.
void update_display(db_handle menu, ui_view* button)
{
    // The comparison with the stored bits keeps a stream of motion events from repainting the menu
    // each time. An insensitive menu keeps its old bits, since its state does not depend on them.
    const int32_t flags = button->state & (UI_VIEW_STATE_INSIDE | UI_VIEW_STATE_PRESSED);
    if (!sensitive(menu) || flags == int_of(menu, ATTR_DISPLAY_FLAGS))
        return;
    (void)_ui_attr_modify_int(menu, ATTR_DISPLAY_FLAGS, flags);
    redraw(menu);
}

// ---- Input --------------------------------------------------------------------------------------

int frame_focus_in(ui_view* view, void*)
{
    const db_handle menu = menu_of(view);
    // The frame hands its focus on to the one-row list where there is one. The redraw follows
    // because frame_state looks at where the focus is.
    if (const db_handle list = list_of(menu); list != DB_HANDLE_ERROR)
        (void)_ui_focus_in(list);
    redraw(menu);
    return 0;
}

int frame_focus_out(ui_view* view, void*)
{
    redraw(menu_of(view));
    return 0;
}

int frame_key(ui_view* view, void* argument)
{
    const auto* key = static_cast<const ui_view_event*>(argument);
    return option_process_key(menu_of(view), key->key, 1);
}

// The default handling must run first, because it brings the view's state bits up to date and
// update_display reads them. Motion during a press is not reported to the help code, but entering
// and leaving are.
int button_crossing(ui_view* view, void* argument, int32_t help)
{
    const db_handle menu = menu_of(view);
    (void)_ui_view_default_input(view, argument);
    update_display(menu, view);
    if (help != HELP_MOTION || (view->state & UI_VIEW_STATE_PRESSED) == 0)
        (void)_ui_help_notify(menu, help);
    return 0;
}

int button_enter(ui_view* view, void* argument)
{
    return button_crossing(view, argument, HELP_ENTER);
}

int button_motion(ui_view* view, void* argument)
{
    return button_crossing(view, argument, HELP_MOTION);
}

int button_leave(ui_view* view, void* argument)
{
    return button_crossing(view, argument, HELP_LEAVE);
}

void hand_grab_to_popup(db_handle menu, bool on);

// The release of a press on the button: the grab goes to the open list's
// popup, or the list closes (Open fires first after a press without
// AutoOpen).
void button_disarm(db_handle menu)
{
    // button_press leaves this mark when AutoOpen is off. It is cleared before the Open action
    // fires, so that an action leading back here does not fire it a second time.
    if (flag(menu, ATTR_IN_CALLBACK)) {
        (void)_ui_attr_modify_int(menu, ATTR_IN_CALLBACK, 0);
        (void)_ui_krn_fire_action(menu, UI_ACTION_OPEN);
        return;
    }
    option_close_unchosen(menu);
}

int button_release(ui_view* view, void* argument)
{
    const db_handle menu = menu_of(view);
    // A release counts for the button while it still holds the grab from button_press. After a
    // refused press, or once a drag has handed the grab to the popup, it ends here.
    if (_ui_view_get_grab() != view)
        return 0;
    _ui_view_grab(view, 0);
    (void)_ui_view_default_input(view, argument);
    (void)_ui_attr_modify_int(menu, ATTR_HIGHLIGHT, 0);
    update_display(menu, view);
    // With the list open, a simple click leaves it open: the popup takes the grab and waits for
    // the next press. Otherwise the press is finished by button_disarm.
    if (flag(menu, ATTR_SHOWN)) {
        hand_grab_to_popup(menu, true);
        return 0;
    }
    button_disarm(menu);
    return 0;
}

int button_press(ui_view* view, void* argument)
{
    // Help hears of the press even on an insensitive menu; focus, grab and opening come after the
    // sensitivity test and are skipped there.
    const db_handle menu = menu_of(view);
    (void)_ui_help_notify(menu, HELP_PRESS);
    if (!sensitive(menu))
        return 0;
    if (!focus_inside(menu))
        (void)_ui_focus_set(menu);
    _ui_view_grab(view, 1);
    (void)_ui_view_default_input(view, argument);
    update_display(menu, view);
    // A press while the list is open does no more than take the grab and update the look; the
    // release then passes the grab to the popup.
    if (flag(menu, ATTR_SHOWN))
        return 0;
    // Opening at the press is what lets the same gesture go on into the list. Without AutoOpen the
    // mark set below makes the release fire the Open action instead.
    if (flag(menu, ATTR_AUTO_OPEN))
        (void)option_show_popup(menu, 1, true);
    else
        (void)_ui_attr_modify_int(menu, ATTR_IN_CALLBACK, 1);
    return 0;
}

// A drag from the button: over the open popup it continues in the list.
int button_drag(ui_view* view, void* argument)
{
    const db_handle menu = menu_of(view);
    (void)_ui_view_default_input(view, argument);
    update_display(menu, view);
    option_parts* parts = parts_of(menu);
    if (!flag(menu, ATTR_SHOWN) || parts == nullptr || parts->popup == nullptr || parts->window == nullptr)
        return 0;
    const auto* event = static_cast<const ui_view_event*>(argument);
    int32_t x = event->x;
    int32_t y = event->y;
    // The event's point belongs to the window it came from, so it is converted to the popup's
    // window before the popup's views can be tested against it.
    _ui_window_translate_coords(parts->window, event->window, &x, &y);
    // Off the popup the button keeps the drag. Over it, the button first goes through its own
    // release, which gives up its grab, and then the popup receives the grab so that further
    // motion arrives at popup_motion.
    ui_view* under = _ui_view_hit_test(parts->popup, {x, y});
    if (under == nullptr)
        return 0;
    (void)button_release(view, argument);
    (void)_ui_attr_modify_int(menu, ATTR_HIGHLIGHT, 0);
    update_display(menu, view);
    hand_grab_to_popup(menu, true);
    return 0;
}

int button_other_press(ui_view* view, void*)
{
    (void)_ui_help_notify(menu_of(view), HELP_PRESS);
    return 0;
}

// The view of the popup list under the event's point, null off the list.
ui_view* list_view_under(db_handle menu, ui_view* popup, const ui_view_event* event)
{
    int32_t x = event->x;
    int32_t y = event->y;
    _ui_view_translate_coords(popup, nullptr, &x, &y);
    ui_view* under = _ui_view_hit_test(popup, {x, y});
    // A hit on the popup's own view means the margin around the list, which is treated like a
    // point outside.
    if (under == popup || under == nullptr)
        return nullptr;
    (void)menu;
    return under;
}

// The popup list's entry under the pointer becomes its selection when it
// is a sensitive item other than the selected one.
void follow_pointer(db_handle menu)
{
    const db_handle popup = popup_list_of(menu);
    if (popup == DB_HANDLE_ERROR)
        return;
    const int32_t entered = int_or(popup, ATTR_LAST_ENTERED_ITEM_ID, -1);
    const name_list names = names_of(menu, ATTR_NAMES);
    // The entered ID is used as an index into the menu's names, hence the range test: with three
    // names, 2 is accepted and 3 is refused. Repeating the present selection is skipped too, which
    // avoids needless changes while the pointer moves within one item.
    if (entered < 0 || entered >= names.count || entered == popup_choice(menu) || !option_item_sensitive(menu, entered))
        return;
    (void)modify_int(popup, ATTR_SELECTION_POLICY, 2);
    (void)modify_names(popup, ATTR_SELECTED_NAMES, names.items[entered]);
    (void)_ui_attr_modify_int(menu, ATTR_LAST_ENTERED_ITEM_ID, entered);
}

// The event handed to a list view, in the coordinates it came in.
void deliver(ui_view* target, ui_view_event* event, int32_t type)
{
    // Working on a copy leaves the caller's event as it was; popup_motion can send leave, enter
    // and motion in turn from the same event.
    ui_view_event copy = *event;
    copy.type = type;
    _ui_view_call_pointer_handler(target, &copy);
}

int popup_press(ui_view* view, void* argument)
{
    const db_handle menu = menu_of(view);
    auto* event = static_cast<ui_view_event*>(argument);
    // While the popup holds the grab, presses outside the list arrive here as well. Those, and
    // presses on the popup's margin, end the opening through button_disarm.
    ui_view* target = list_view_under(menu, view, event);
    if (target == nullptr) {
        button_disarm(menu);
        return 0;
    }
    // The grab is given up before the press is delivered, so that the list's view can take one of
    // its own while handling it.
    if (_ui_view_get_grab() == view)
        _ui_view_grab(view, 0);
    deliver(target, event, event->type);
    return 0;
}

int popup_motion(ui_view* view, void* argument)
{
    const db_handle menu = menu_of(view);
    option_parts* parts = parts_of(menu);
    if (parts == nullptr)
        return 0;
    auto* event = static_cast<ui_view_event*>(argument);
    ui_view* target = list_view_under(menu, view, event);
    // Under the popup's grab the list's views do not see the pointer come and go by themselves, so
    // the crossings are made up here: leave for the old view, enter for the new one.
    if (target != parts->entered) {
        // The list may have dropped the view since the last motion. The leave event is then left
        // out, but the reference must still be given back.
        if (parts->entered != nullptr && _ui_view_is_live(parts->entered) != 0)
            deliver(parts->entered, event, UI_EVENT_LEAVE);
        if (parts->entered != nullptr)
            _ui_view_release(parts->entered);
        parts->entered = target;
        if (target != nullptr) {
            // The reference is taken before the enter event is delivered, as the handler might get
            // rid of the view.
            _ui_view_retain(target);
            deliver(target, event, UI_EVENT_ENTER);
        }
    }
    if (target == nullptr)
        return 0;
    (void)_ui_attr_modify_int(menu, ATTR_LAST_ENTERED_ITEM_ID, -1);
    // The menu's own last entered item was just reset to -1, so it is set again after this motion
    // if follow_pointer really moves the selection.
    deliver(target, event, UI_EVENT_MOTION);
    // The highlight follows the pointer at once, so that a drag from the
    // button ends on the item under the pointer.
    follow_pointer(menu);
    return 0;
}

// A release the popup still holds the grab for ends a drag from the
// button: over the list it chooses the item under the pointer.
int popup_release(ui_view* view, void* argument)
{
    const db_handle menu = menu_of(view);
    (void)_ui_attr_modify_int(menu, ATTR_HIGHLIGHT, 0);
    auto* event = static_cast<ui_view_event*>(argument);
    ui_view* target = list_view_under(menu, view, event);
    // A release off the list changes neither grab nor selection, so the list stays open, for
    // instance after a plain click on the button.
    if (target == nullptr)
        return 0;
    if (_ui_view_get_grab() == view)
        _ui_view_grab(view, 0);
    // Brings the selection up to date once more before choosing. The choice itself is made as if
    // the space key had been pressed, so that pointer and keyboard share one path; with nothing
    // selected, no choice is made.
    follow_pointer(menu);
    if (popup_choice(menu) >= 0)
        (void)option_process_key(menu, SPACE_KEY_CODE, 1);
    return 0;
}

int popup_cancel(ui_view* view, void*)
{
    const db_handle menu = menu_of(view);
    if (db_is_key_handle(menu) == 1 && parts_of(menu) == nullptr)
        button_disarm(menu);
    return 0;
}

const ui_view_handler_table& frame_handlers()
{
    // Built on the first call and shared by the frames of all menus. It is static because the
    // views are created with a pointer to the table, not with a table of their own.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, frame_draw},
        {UI_EVENT_FOCUS_IN, frame_focus_in},
        {UI_EVENT_FOCUS_OUT, frame_focus_out},
        {UI_EVENT_KEY_DOWN, frame_key},
    });
    return table;
}

const ui_view_handler_table& button_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, button_draw},
        {UI_EVENT_ENTER, button_enter},
        {UI_EVENT_MOTION, button_motion},
        {UI_EVENT_LEAVE, button_leave},
        {UI_EVENT_LEFT_PRESS, button_press},
        {UI_EVENT_LEFT_DRAG, button_drag},
        {UI_EVENT_LEFT_RELEASE, button_release},
        {UI_EVENT_MIDDLE_PRESS, button_other_press},
        {UI_EVENT_RIGHT_PRESS, button_other_press},
    });
    return table;
}

const ui_view_handler_table& popup_handlers()
{
    // Plain motion and dragging share a handler, so a drag that started on the button highlights
    // items just as a free pointer does.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, popup_draw},
        {UI_EVENT_MOTION, popup_motion},
        {UI_EVENT_LEFT_DRAG, popup_motion},
        {UI_EVENT_LEFT_PRESS, popup_press},
        {UI_EVENT_MIDDLE_PRESS, popup_press},
        {UI_EVENT_LEFT_RELEASE, popup_release},
        {UI_EVENT_CANCEL, popup_cancel},
    });
    return table;
}

// ---- The native platform row ------------------------------------------------------------------

ui_view* new_view(db_handle menu, const ui_view_handler_table& handlers)
{
    // Null when the view cannot be made, which both callers check. Without the component set here,
    // menu_of could not find the menu in any handler.
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &handlers);
    if (view != nullptr)
        view->component = menu;
    return view;
}

int native_modify(db_handle menu, int32_t attribute)
{
    // A change made before the views exist is not an error; native_create applies mouse input and
    // cursor itself once they do.
    ui_view* frame = frame_view(menu);
    if (frame == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(menu, frame);
        return 0;
    // Both attributes lead to the cursor, because the one shown depends on the menu being
    // sensitive.
    case ATTR_SENSITIVE:
    case ATTR_CURSOR:
        comp::show_cursor(frame, text_or_null(menu, ATTR_CURSOR), sensitive(menu));
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(menu, frame);
        return 0;
    default:
        return 0;
    }
}

int native_create(db_handle parent, db_handle menu)
{
    ui_view* nursery = comp::parent_nursery(parent, menu);
    if (nursery == nullptr)
        return -1;
    ui_view* frame = new_view(menu, frame_handlers());
    ui_view* button = new_view(menu, button_handlers());
    auto* parts = static_cast<option_parts*>(getmem(sizeof(option_parts)));
    // All three pieces are requested before the test, so that a single branch can undo whichever
    // of them succeeded and the menu is left without a parts record.
    if (frame == nullptr || button == nullptr || parts == nullptr) {
        _ui_view_destroy(&frame);
        _ui_view_destroy(&button);
        freemem(parts);
        return -1;
    }
    _ui_view_add_child(nursery, frame, UI_VIEW_INSERT_AFTER, nullptr);
    // As a child of the frame, the button moves and hides with it. It is unhidden at once, while
    // the frame waits for native_set_geometry, which shows it after it has been placed and if the
    // menu is visible.
    _ui_view_add_child(frame, button, UI_VIEW_INSERT_AFTER, nullptr);
    _ui_view_set_hidden(button, 0);
    *parts = {{frame, frame, frame}, button, nullptr, nullptr, nullptr};
    (void)_ui_attr_modify_ptr(menu, ATTR_CLASS_PARTS, parts);
    (void)native_modify(menu, ATTR_MOUSE_INPUT);
    (void)native_modify(menu, ATTR_CURSOR);
    return 0;
}

// Can be called whether or not a popup is up; native_destroy relies on that. The reference to the
// entered view is given back in either case.
void drop_popup(option_parts* parts)
{
    if (parts->entered != nullptr) {
        _ui_view_release(parts->entered);
        parts->entered = nullptr;
    }
    if (parts->popup == nullptr)
        return;
    // The grab has to go before the view does, or pointer events would still be directed to a
    // destroyed popup.
    if (_ui_view_get_grab() == parts->popup)
        _ui_view_grab(parts->popup, 0);
    if (parts->window != nullptr) {
        _ui_window_set_hidden_many(&parts->window, 1, 1, 0);
        (void)_ui_gfx_set_window_translucency(parts->window, 0, 0);
    }
    // The view is parted from its window before it is destroyed, and both pointers end up null, so
    // that the next opening builds a new pair.
    _ui_view_drop_window(parts->popup);
    _ui_view_destroy(&parts->popup);
    parts->window = nullptr;
}

int native_destroy(db_handle menu)
{
    option_parts* parts = parts_of(menu);
    if (parts == nullptr)
        return 0;
    // The popup goes first, while its record can still be reached, then the button before the
    // frame that contains it. The attribute is reset at the end, which allows a later
    // native_create.
    drop_popup(parts);
    _ui_view_destroy(&parts->button);
    auto* frame = static_cast<ui_view*>(parts->common.main_view);
    _ui_view_destroy(&frame);
    freemem(parts);
    (void)_ui_attr_modify_ptr(menu, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

// A null rectangle leaves that piece as it is. The popup's rectangle is in screen coordinates and
// creates the popup if there is none; it returns -1 when the menu has no platform views or the
// popup cannot be made.
int native_set_geometry(db_handle menu, const ui_rect* frame_rect, const ui_rect* button_rect, const ui_rect* popup)
{
    option_parts* parts = parts_of(menu);
    if (parts == nullptr)
        return -1;
    auto* frame = static_cast<ui_view*>(parts->common.main_view);
    if (frame_rect != nullptr)
        _ui_view_set_geometry(frame, frame_rect, 1, 1);
    if (button_rect != nullptr)
        _ui_view_set_geometry(parts->button, button_rect, 1, 1);
    if (popup != nullptr) {
        if (parts->popup == nullptr) {
            ui_window_handlers handlers{};
            parts->window = _ui_window_create(static_cast<int32_t>(sizeof(ui_window)), &handlers, 0, nullptr);
            _ui_window_set_kind(parts->window, UI_WINDOW_KIND_COMBO);
            parts->popup = new_view(menu, popup_handlers());
            // Window and view are kept together or not at all: if one is missing, the other is
            // destroyed, so later code can take one as the sign for both.
            if (parts->window == nullptr || parts->popup == nullptr) {
                if (parts->window != nullptr)
                    _ui_window_destroy(&parts->window);
                _ui_view_destroy(&parts->popup);
                return -1;
            }
            comp::show_cursor(parts->popup, _ui_krn_get_cursor(menu));
            _ui_view_set_window(parts->popup, parts->window);
            _ui_view_set_hidden(parts->popup, 0);
        }
        // The window takes the position on the screen, while the view inside it starts at 0, 0 and
        // covers it completely.
        const ui_rect local = {0, 0, popup->width, popup->height};
        _ui_view_set_geometry(parts->popup, &local, 0, 0);
        _ui_window_set_rect(parts->window, popup);
        _ui_view_invalidate(parts->popup, nullptr);
    } else if (flag(menu, ATTR_VISIBLE)) {
        // Shown after its geometry has been set, so that the frame does not appear at an old place
        // first. An invisible menu is placed but stays hidden.
        if (frame->hidden != 0)
            _ui_view_set_hidden(frame, 0);
        (void)_ui_krn_redraw_overlapping(menu, nullptr);
    }
    return 0;
}

int native_show_popup(db_handle menu, bool show, bool animate)
{
    option_parts* parts = parts_of(menu);
    if (parts == nullptr)
        return -1;
    // Closing destroys the popup instead of hiding it, so each opening has to go through
    // native_set_geometry again before this function can show anything.
    if (!show) {
        drop_popup(parts);
        return 0;
    }
    if (parts->window == nullptr)
        return -1;
    int32_t slide = 0;
    int32_t fade = 0;
    // The popup appears without animation when none is wanted, while a trail is playing, or when
    // the platform reports the effect as off. Otherwise a fade is preferred to a slide.
    if (!animate || _ui_krn_trail_is_playing() != 0 ||
        _ui_get_platform_effect(MENU_ANIMATION_EFFECT, &slide, &fade) == 0) {
        _ui_window_set_hidden_many(&parts->window, 1, 0, 1);
    } else if (fade != 0) {
        _ui_window_set_hidden_animated(parts->window, 0, FADE_MS, 0);
    } else {
        int32_t x = 0;
        int32_t y = 0;
        (void)_ui_component_screen_position(menu, &x, &y);
        // A popup from 222 with height 478 ends at 700, the top of a menu at 700, and slides up;
        // one that starts below the menu ends beyond the menu's top and slides down.
        const ui_rect placed = parts->window->rect;
        _ui_window_set_hidden_animated(parts->window, 0, SLIDE_MS,
                                       placed.y + placed.height > y ? SLIDE_DOWN : SLIDE_UP);
    }
    return 0;
}

int native_grab(db_handle menu, bool on)
{
    option_parts* parts = parts_of(menu);
    if (parts == nullptr || parts->popup == nullptr)
        return 0;
    if (on) {
        // A menu without an input field moves the keyboard focus to the frame, where frame_key
        // receives the keys while the list is open. An editable menu leaves the focus alone, so
        // that typing can go on.
        if (!flag(menu, ATTR_EDITABLE) && _ui_get_menu_grab() != 0)
            _ui_view_set_focus(static_cast<ui_view*>(parts->common.main_view));
        _ui_view_grab(parts->popup, 1);
        return 0;
    }
    // The grab is given up just when the popup holds it, so that a grab some other view has taken
    // meanwhile is not disturbed.
    if (_ui_view_get_grab() == parts->popup)
        _ui_view_grab(parts->popup, 0);
    return 0;
}

void hand_grab_to_popup(db_handle menu, bool on)
{
    if (_ui_get_sysdep_row() == 4)
        (void)native_grab(menu, on);
}

// With another platform row active, the option_platform functions below do nothing and report
// success.
bool native()
{
    return _ui_get_sysdep_row() == 4;
}

} // namespace

int option_platform_create(db_handle menu)
{
    // A second call on a menu that already has its views returns success and makes nothing new.
    if (!native() || parts_of(menu) != nullptr)
        return 0;
    return native_create(_ui_krn_get_parent(menu), menu);
}

int option_platform_modify(db_handle menu, int32_t attribute)
{
    return native() ? native_modify(menu, attribute) : 0;
}

int option_platform_destroy(db_handle menu)
{
    return native() ? native_destroy(menu) : 0;
}

int option_place_popup(db_handle menu, bool open, bool animate)
{
    const db_handle popup = popup_list_of(menu);
    // An unrealized menu, or one without a popup list, has nothing to place, and this is reported
    // as success.
    if (!is_realized(menu) || popup == DB_HANDLE_ERROR || !native())
        return 0;
    if (!open) {
        // Closing runs in this order: the grab is dropped, then the list's views are removed from
        // the popup, and last the popup that contained them is destroyed.
        hand_grab_to_popup(menu, false);
        (void)_ui_krn_unrealize(popup);
        return native_show_popup(menu, false, animate);
    }
    ui_rect screen{};
    if (option_compute_layout(menu, {0, 0, int_of(menu, ATTR_WIDTH), int_of(menu, ATTR_HEIGHT)}, nullptr, nullptr,
                              nullptr, &screen) != 0)
        return -1;
    // The popup view must exist before the list is resized below, because option_get_child_nursery
    // gives it to the list as its parent view.
    if (native_set_geometry(menu, nullptr, nullptr, &screen) != 0)
        return -1;
    const comp::margins drop = margins_of(menu, drop_down_part(menu));
    // The list fills the popup within the drop-down margins: a popup of 202 by 478 with margins of
    // 2 at the sides and 1 above and below gives a list at 2, 1 of size 198 by 476.
    const ui_rect inside = {drop.left, drop.top, screen.width - drop.left - drop.right,
                            screen.height - drop.top - drop.bottom};
    (void)_ui_attr_modify_int(popup, ATTR_RESIZED, 0);
    (void)_ui_krn_resize(popup, &inside);
    // Shown after the list has been placed, so that the popup does not open empty.
    const int result = native_show_popup(menu, true, animate);

    hand_grab_to_popup(menu, true);
    return result;
}

void option_redraw(db_handle menu)
{
    redraw(menu);
}

int option_resize(db_handle menu, const ui_rect* rectangle)
{
    // The first resize is also what realizes the menu: the platform views are made here, and a
    // failure ends the resize before any child is placed.
    if (!is_realized(menu)) {
        if (option_platform_create(menu) == -1)
            return -1;
        (void)_ui_krn_modify_notify(menu, ATTR_SENSITIVE);
    }
    ui_rect field{};
    ui_rect row{};
    ui_rect button{};
    // The rectangle's position matters to the frame view alone. Children and button are placed
    // inside the frame, so the layout starts from 0, 0 with the size.
    if (option_compute_layout(menu, {0, 0, rectangle->width, rectangle->height}, &field, &row, &button, nullptr) != 0)
        return -1;
    if (native())
        (void)native_set_geometry(menu, rectangle, &button, nullptr);
    // The input keeps its own height up to that of the field and is centred; without a height it
    // fills the field. With the field at 3, 3 of size 172 by 18, a left position of 20 and an own
    // height of 14, it lands at 23, 5 with size 152 by 14.
    if (const db_handle input = input_of(menu); input != DB_HANDLE_ERROR) {
        const int32_t left = std::max(int_of(menu, ATTR_LEFT_POS), 0);
        const int32_t own = std::max(int_of(input, ATTR_HEIGHT), 0);
        const int32_t height = own > 0 ? std::min(own, field.height) : field.height;
        const ui_rect placed = {field.x + left, field.y + (field.height - height) / 2, field.width - left, height};
        (void)_ui_krn_resize(input, &placed);
    }
    // Same rule for the one-row list, set in by a scaled unit on both sides: a row at 5, 2 of size
    // 170 by 20 and an own height of 16 give 6, 4 and 168 by 16 at scale 1.
    if (const db_handle list = list_of(menu); list != DB_HANDLE_ERROR) {
        const int32_t inset = _ui_scale(1);
        const int32_t own = std::max(int_of(list, ATTR_HEIGHT), 0);
        const int32_t height = own > 0 ? std::min(own, row.height) : row.height;
        const ui_rect placed = {row.x + inset, row.y + (row.height - height) / 2, row.width - 2 * inset, height};
        (void)_ui_krn_resize(list, &placed);
    }
    return 0;
}

int option_child_resized(db_handle menu, db_handle child)
{
    // The popup list is placed by the opening alone; only the field and
    // the one-row list ask for room.
    const db_handle input = input_of(menu);
    const db_handle list = list_of(menu);
    const int32_t width = int_of(menu, ATTR_WIDTH);
    const int32_t height = int_of(menu, ATTR_HEIGHT);
    if (!is_managed(menu) || width < 0 || height < 0 || (child != input && child != list))
        return 0;
    ui_rect field{};
    ui_rect row{};
    if (option_compute_layout(menu, {0, 0, width, height}, &field, &row, nullptr, nullptr) != 0)
        return 0;
    if (child == input) {
        // The menu grows or shrinks by the difference between input and field: 200 wide with a
        // field of 172 and an input of 190, it becomes 218.
        const int32_t wider = int_of(input, ATTR_WIDTH) - field.width;
        if (wider == 0)
            return 0;
        (void)_ui_attr_modify_int(menu, ATTR_WIDTH, width + wider);
        (void)_ui_attr_modify_int(input, ATTR_RESIZED, 0);
        (void)_ui_krn_child_resized_notify(menu);
        // If the menu is still marked as resized after its parent was told, the parent has not
        // settled the new size, so the menu applies it itself.
        if (_ui_krn_is_resized(menu) == 1) {
            const ui_size size = {int_of(menu, ATTR_WIDTH), int_of(menu, ATTR_HEIGHT)};
            (void)_ui_attr_modify_int(menu, ATTR_RESIZED, 0);
            (void)_ui_krn_child_resize(menu, &size);
        }
        return 0;
    }
    // The one-row list cannot widen the menu; it is put back to the width of its row. The inset
    // here has to match the one in option_resize, or the two would disagree and each notice would
    // cause another resize.
    if (is_realized(menu) && int_of(list, ATTR_WIDTH) != row.width - 2 * _ui_scale(1)) {
        const ui_rect whole = {int_of(menu, ATTR_X), int_of(menu, ATTR_Y), width, height};
        (void)option_resize(menu, &whole);
    }
    return 0;
}

int option_get_child_nursery(db_handle menu, db_handle child, void** nursery)
{
    if (nursery == nullptr)
        return -1;
    option_parts* parts = parts_of(menu);
    *nursery = nullptr;
    // Children cannot be placed before the platform views exist. The popup list belongs in the
    // popup's view while there is one; other children go into the frame.
    if (parts == nullptr)
        return -1;
    *nursery = child == popup_list_of(menu) && parts->popup != nullptr ? static_cast<void*>(parts->popup)
                                                                        : parts->common.main_view;
    return *nursery != nullptr ? 0 : -1;
}

int option_unrealize(db_handle menu)
{
    if (!is_realized(menu))
        return 0;
    // The children's views lie inside the frame or the popup, so they are taken down before
    // option_platform_destroy removes what contains them.
    for (const db_handle sub : {input_of(menu), list_of(menu), popup_list_of(menu)})
        if (sub != DB_HANDLE_ERROR)
            (void)_ui_krn_unrealize(sub);
    return option_platform_destroy(menu);
}

int option_refresh_colors(db_handle menu, int32_t flags)
{
    if ((flags & 4) != 0 || !is_realized(menu))
        return 0;
    if ((flags & 2) == 0)
        return 0;
    redraw(menu);
    // A new style may frame the field more or less thickly.
    int32_t widths[4];
    decoration_widths(menu, widths);
    (void)comp::adopt_style_decoration(menu, widths);
    return 0;
}

int option_parent_draw_background(db_handle menu, db_handle, const ui_rect* area, const ui_rect*,
                                  const ui_point* offset, ui_gfx* gfx)
{
    // The offset is the menu's corner in the coordinates of the target; without one the corner is
    // taken to be at 0, 0. The area is read without a test and must be given.
    const ui_point origin = offset != nullptr ? *offset : ui_point{0, 0};
    draw_frame_background(menu, gfx, *area, origin);
    return 0;
}

int option_draw_foreground(db_handle menu, ui_gfx* gfx, const ui_rect* area)
{
    // The area supplies just the corner, while the size comes from the menu's attributes, so the
    // picture is neither scaled nor cut to the area.
    const ui_rect whole = {area->x, area->y, int_of(menu, ATTR_WIDTH), int_of(menu, ATTR_HEIGHT)};
    draw_frame(menu, gfx, whole);
    ui_rect button{};
    if (option_compute_layout(menu, {0, 0, whole.width, whole.height}, nullptr, nullptr, &button, nullptr) == 0 &&
        button.width > 0 && button.height > 0) {
        // The layout counts from the menu's corner, so the button is shifted to the target's
        // coordinates: with the area at 50, 30, a button at 180, 0 is drawn at 230, 30.
        button.x += area->x;
        button.y += area->y;
        draw_button(menu, gfx, button, {area->x, area->y});
    }
    // Children come after frame and button so that they are drawn on top. The popup list is left
    // out, as it belongs to a window of its own.
    for (const db_handle sub : {list_of(menu), input_of(menu)}) {
        if (sub == DB_HANDLE_ERROR || !flag(sub, ATTR_VISIBLE))
            continue;
        const ui_rect at = {area->x + int_of(sub, ATTR_X), area->y + int_of(sub, ATTR_Y), int_of(sub, ATTR_WIDTH),
                            int_of(sub, ATTR_HEIGHT)};
        (void)_ui_krn_draw_foreground(sub, &at, gfx);
    }
    return 0;
}

} // namespace option
