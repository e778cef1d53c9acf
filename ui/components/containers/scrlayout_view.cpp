// This module implements how a ScrolledLayout sizes itself from its
// template, stacks its instances in a content view, keeps its two scroll
// bars in step with the content, scrolls by bar, wheel and drag, and its
// platform level: a frame view holding the bars and a viewport view onto
// the content view, which scrolling moves so that no instance is placed
// again.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/containers/internal/scrlayout_internal.h"
#include "ui/components/scrolling/internal/scrolling_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace scrlayout;

namespace {

// The platform record: the frame view (twice) and the content view, whose
// parent is the viewport view.
struct scrolled_parts {
    // The viewport view has no slot of its own: it is reached as the parent of views[2], so the
    // content view must stay a child of the viewport for as long as this record lives.
    ui_view* views[3];
};

// Null before the views are created and after unrealize has cleared the attribute, so callers use
// a null result as the test for having no views.
scrolled_parts* scrolled_parts_of(db_handle layout)
{
    return holds(layout, ATTR_CLASS_PARTS) ? static_cast<scrolled_parts*>(_ui_attr_retrieve_ptr(layout, ATTR_CLASS_PARTS))
                                           : nullptr;
}

ui_view* frame_view(db_handle layout)
{
    scrolled_parts* parts = scrolled_parts_of(layout);
    return parts != nullptr ? parts->views[0] : nullptr;
}

ui_view* content_view(db_handle layout)
{
    scrolled_parts* parts = scrolled_parts_of(layout);
    return parts != nullptr ? parts->views[2] : nullptr;
}

// Heights are summed in 64 bits and brought back to 32 here, so a long stack of tall instances
// stops at SIZE_LIMIT instead of wrapping; a negative value becomes 0.
int32_t scrolled_saturate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, SIZE_LIMIT));
}

// A component without the attribute counts as shown; an explicit false hides it and makes the
// stacking and measuring loops pass over it.
bool shows(db_handle component)
{
    return !holds(component, ATTR_VISIBLE) || flag(component, ATTR_VISIBLE);
}

int modify_bar(db_handle bar, int32_t attribute, int32_t value)
{
    return _ui_krn_class_modify(bar, attribute, db_int_data(value), 1);
}

// One side's offset: the side's own, else the component's both-sides
// offset, else the layout's; negative counts as 0; scaled.
int32_t scrolled_side_offset(db_handle layout, db_handle component, int32_t side, int32_t both)
{
    // A missing value and a negative one both read as "not set here" and move the search on, while
    // an explicit 0 ends it. With side -1, the component's both-sides offset 4 and the layout's
    // 10, the result is 4 before scaling.
    int32_t value = int_or(component, side, -1);
    if (value < 0)
        value = int_or(component, both, -1);
    if (value < 0)
        value = int_or(layout, both, -1);
    // Scaling comes last, so the fallback compares unscaled values and whichever one is chosen is
    // scaled once.
    return value > 0 ? _ui_scale_init(value) : 0;
}

// ---- The sizing template --------------------------------------------------------------------

db_handle first_child(db_handle layout)
{
    // The scroll bars are sub-components of the layout and also turn up among its subkeys, so they
    // are passed over; otherwise a bar could be taken for the template.
    for (db_handle child = db_first_subkey(layout); child != DB_HANDLE_ERROR; child = db_next_subkey(layout, child)) {
        if (_ui_krn_is_sub_component(child) != 1)
            return child;
    }
    return DB_HANDLE_ERROR;
}

db_handle first_template_menu(db_handle layout)
{
    // menus[0] is read below only after the count is above 0 and the retrieve has succeeded, so
    // the pointer is set by then.
    const char* const* menus = nullptr;
    if (int_or(layout, ATTR_TEMPLATE_MENU_COUNT, 0) <= 0 || _ui_attr_retrieve(layout, ATTR_MENU_NAMES, &menus) <= 0)
        return DB_HANDLE_ERROR;
    return _ui_krn_find_menu(layout, menus[0]);
}

// The search runs from the most explicit source to the least: a named child, a named menu, the
// first child, the first template menu. The result can be DB_HANDLE_ERROR, which scrlayout_manage
// answers with a default size.
db_handle sizing_template(db_handle layout)
{
    // A name that matches neither a child nor a menu is not an error; the search goes on as if no
    // name had been set.
    if (const char* name = text_or_null(layout, ATTR_SIZING_TEMPLATE); name != nullptr && name[0] != 0) {
        const db_handle child = db_subkey_by_name(layout, name);
        if (child != DB_HANDLE_ERROR)
            return child;
        const db_handle menu = _ui_krn_find_menu(layout, name);
        if (menu != DB_HANDLE_ERROR)
            return menu;
    }
    // With a template count above 0 the answer is final, even when no ordinary child exists and
    // first_child returns DB_HANDLE_ERROR; the template menus are not tried.
    if (int_or(layout, ATTR_TEMPLATE_COUNT, 0) > 0)
        return first_child(layout);
    // A layout that declares neither template menus nor use of templates is sized by its first
    // ordinary child, if it has one.
    if (int_or(layout, ATTR_TEMPLATE_MENU_COUNT, 0) == 0 && !flag(layout, ATTR_USE_TEMPLATES)) {
        const db_handle child = first_child(layout);
        if (child != DB_HANDLE_ERROR)
            return child;
    }
    return first_template_menu(layout);
}

// The template's natural and minimum size, from a throw-away copy that is
// managed, measured and destroyed.
bool measure_template(db_handle layout, db_handle source, ui_size* natural, ui_size* minimum)
{
    // A menu pane is copied under the device and anything else under the layout. The same parent
    // is needed again to delete the copy.
    const db_handle parent = is_menu_class(source) ? _ui_krn_get_device(layout) : layout;
    char suffix[16];
    // The early returns leave natural and minimum untouched, so the caller must set them
    // beforehand; scrlayout_manage starts both at 0 by 0.
    if (_ui_krn_unique_name(_ui_krn_get_device(layout), suffix) == nullptr)
        return false;
    // Managing works out the sizes, so it must come before they are read, and it is done on a copy
    // so that the template itself is left as it is. The copy's instance position is set to -1
    // before it is managed.
    const db_handle copy = _ui_krn_copy_sub_tree(parent, '.', suffix, source);
    if (copy == DB_HANDLE_ERROR)
        return false;
    (void)_ui_attr_modify_int(copy, ATTR_INSTANCE_POS, -1);
    (void)_ui_krn_manage_sub_tree(copy);
    *natural = {int_or(copy, ATTR_WIDTH, 0), int_or(copy, ATTR_HEIGHT, 0)};
    *minimum = {int_or(copy, ATTR_MIN_WIDTH, 0), int_or(copy, ATTR_MIN_HEIGHT, 0)};
    (void)_ui_krn_delete_component_by_handle(parent, copy);
    return true;
}

// ---- Scroll bars ---------------------------------------------------------------------------

struct viewport_size {
    // Both members can be negative when the frame and bars take more than the layout has. Users
    // either test for above 0 or clamp to 0 before passing the size on.
    int32_t width;
    int32_t height;
};

// Hides or shows a bar and sets its sensitivity for whether it is needed.
void apply_need(db_handle layout, db_handle bar, bool provided, bool needed)
{
    // Both bars go through here whether or not the layout provides them, so a bar that does not
    // exist has to be accepted.
    if (bar == DB_HANDLE_ERROR)
        return;
    // Visibility follows the need just for a provided bar in the when-needed mode. Sensitivity
    // follows it in both modes, and the scroll callback and can_scroll rely on that to ignore a
    // bar with nothing to scroll.
    const bool when_needed = flag(layout, ATTR_SCROLL_BARS_WHEN_NEEDED);
    if (when_needed && provided && bar_shown(bar) != needed)
        (void)modify_bar(bar, ATTR_VISIBLE, needed ? 1 : 0);
    // Comparing first avoids sending a modification to a bar that is already in the right state.
    if (flag(bar, ATTR_SENSITIVE) != needed)
        (void)modify_bar(bar, ATTR_SENSITIVE, needed ? 1 : 0);
}

// Brings the bars up to date for content of width by height.
void update_bars(db_handle layout, int32_t width, int32_t height)
{
    const frame_margins frame = scrolled_frame_of(layout);
    // This starts as the room without any bar and shrinks as bars are granted. viewport_of cannot
    // be used yet, because it goes by the bars now shown and that is about to change.
    viewport_size view = {int_or(layout, ATTR_WIDTH, 0) - frame.left - frame.right,
                          int_or(layout, ATTR_HEIGHT, 0) - frame.top - frame.bottom};
    const bool vertical = provides_vertical(layout);
    const bool horizontal = provides_horizontal(layout);
    const int32_t bar_width = std::max(0, int_or(layout, ATTR_VERT_SCROLL, 0));
    const int32_t bar_height = std::max(0, int_or(layout, ATTR_HORZ_SCROLL, 0));
    bool vertical_needed = false;
    bool horizontal_needed = false;
    // Provided bars take their room here whether needed or not. A 200 by 100 layout without a
    // frame and with bars 17 thick leaves 183 by 83, so content 90 high needs the vertical bar
    // although it would fit into 100.
    if (!flag(layout, ATTR_SCROLL_BARS_WHEN_NEEDED)) {
        if (view.width > 0 && view.height > 0) {
            if (vertical)
                view.width -= bar_width;
            if (horizontal)
                view.height -= bar_height;
        }
        // A side with no room left reports no need, since there would be nothing to scroll in.
        vertical_needed = view.height > 0 && view.height < height;
        horizontal_needed = view.width > 0 && view.width < width;
    } else {
        // Each bar takes room from the other direction, so the tests depend on their order: height
        // against the full room, then width against what the vertical bar leaves, then height once
        // more.
        vertical_needed = view.height > 0 && view.height < height;
        if (vertical_needed && vertical)
            view.width -= bar_width;
        horizontal_needed = view.width > 0 && view.width < width;
        if (horizontal_needed && horizontal)
            view.height -= bar_height;
        // The horizontal bar may have taken the height the content needed. In a 200 by 100 room
        // with bars 17 thick, content of 210 by 90 fits in height at first, but the horizontal bar
        // leaves 83 and the vertical bar becomes needed too. No third test of the width is due, as
        // this can succeed only when the horizontal bar is already needed.
        if (!vertical_needed && view.height > 0 && view.height < height) {
            vertical_needed = true;
            if (vertical)
                view.width -= bar_width;
        }
    }
    const db_handle vertical_bar = scrolled_scroll_bar(layout, BAR_VERTICAL);
    const db_handle horizontal_bar = scrolled_scroll_bar(layout, BAR_HORIZONTAL);
    // Visibility must be settled before the content is moved below, because show_content_at takes
    // the viewport size from the bars that are shown.
    apply_need(layout, vertical_bar, vertical, vertical_needed);
    apply_need(layout, horizontal_bar, horizontal, horizontal_needed);

    // y is the distance from the top of the content, not the bar's own value: the vertical bar
    // stores the offset plus the viewport height, as the scroll callback shows by subtracting it.
    int32_t y = scrolling::vertical_position(vertical_bar);
    // Content that has shrunk, or a viewport that has grown, can leave the position past the end.
    // With content 300 and viewport 100 a position of 250 comes back to 200; with content 80 it
    // becomes 0.
    if (y >= height - view.height)
        y = std::max(height, view.height) - view.height;
    y = std::max(0, y);
    int32_t x = horizontal_bar != DB_HANDLE_ERROR ? int_or(horizontal_bar, ATTR_INTEGER, 0) : 0;
    if (x >= width - view.width)
        x = std::max(width, view.width) - view.width;
    x = std::max(0, x);
    // The clamp is needed because the view may have gone negative after the bars were taken off.
    const int32_t page_height = std::max(0, view.height);
    const int32_t page_width = std::max(0, view.width);
    // The vertical bar gets the content size as its minimum and the horizontal bar as its maximum,
    // so the vertical range runs the other way; step_one compares the two ends to find its
    // direction. The size is kept at 1 or more so that the range does not collapse for empty
    // content.
    bool changed = scrolling::set_bar_values(vertical_bar, ATTR_MIN_INTEGER, std::max(height, 1), page_height,
                                             scrolling::vertical_value(y, page_height));
    // The assignment form runs this call even when the vertical bar has already changed; a
    // short-circuit "or" would leave the horizontal bar with old values.
    changed |= scrolling::set_bar_values(horizontal_bar, ATTR_MAX_INTEGER, std::max(width, 1), page_width, x);
    // The content view is moved just when a bar took a new value, so an update that changes
    // nothing does not touch the views.
    if (changed)
        show_content_at(layout, x, y);
}

// The viewport's size for the layout's size less the frame and the shown bars.
viewport_size viewport_of(db_handle layout, int32_t width, int32_t height)
{
    // The result depends on which bars are shown at the moment of the call, so it has to be asked
    // for again after update_bars. It is not clamped.
    const frame_margins frame = scrolled_frame_of(layout);
    return {width - frame.left - frame.right - shown_thickness(layout, BAR_VERTICAL),
            height - frame.top - frame.bottom - shown_thickness(layout, BAR_HORIZONTAL)};
}

// Places the bars and the viewport for a size.
void place_bars(db_handle layout, int32_t width, int32_t height)
{
    const db_handle vertical_bar = scrolled_scroll_bar(layout, BAR_VERTICAL);
    const db_handle horizontal_bar = scrolled_scroll_bar(layout, BAR_HORIZONTAL);
    // Both bars must exist even if one of them is not provided, and the layout must be managed;
    // otherwise nothing is placed, the viewport included.
    if (!is_managed(layout) || vertical_bar == DB_HANDLE_ERROR || horizontal_bar == DB_HANDLE_ERROR)
        return;
    const frame_margins frame = scrolled_frame_of(layout);
    const viewport_size view = viewport_of(layout, width, height);
    // The values read as a 3 by 3 grid in rows: 3, 6 and 9 put the vertical bar at the right, and
    // 7 to 9 put the horizontal bar at the bottom. The default 9 gives right and bottom.
    const int32_t position = int_or(layout, ATTR_SCROLL_BAR_POSITION, 9);
    const int32_t bar_width = std::max(0, int_or(layout, ATTR_VERT_SCROLL, 0));
    const int32_t bar_height = std::max(0, int_or(layout, ATTR_HORZ_SCROLL, 0));
    if (provides_vertical(layout)) {
        // The bar is as long as the viewport, not the layout, which keeps the corner free when
        // both bars are shown.
        ui_rect rect = {frame.left, frame.top, bar_width, std::max(0, view.height)};
        // In a layout 200 wide with a right margin of 2 and a bar 17 wide, x becomes 181.
        if (position == 3 || position == 6 || position == 9)
            rect.x = width - bar_width - frame.right;
        // A shown horizontal bar above pushes the vertical bar down by its thickness, so that the
        // two do not overlap in the corner.
        if ((position == 1 || position == 3) && bar_shown(horizontal_bar))
            rect.y += bar_height;
        (void)_ui_krn_resize(vertical_bar, &rect);
    }
    if (provides_horizontal(layout)) {
        ui_rect rect = {frame.left, frame.top, std::max(0, view.width), bar_height};
        if (position >= 7 && position <= 9)
            rect.y = height - bar_height - frame.bottom;
        // The counterpart for the other direction: a shown vertical bar at the left moves the
        // start of the horizontal bar past it.
        if ((position == 1 || position == 7) && bar_shown(vertical_bar))
            rect.x += bar_width;
        (void)_ui_krn_resize(horizontal_bar, &rect);
    }
    // The viewport is placed inside the frame view, so its origin counts from the frame's edge and
    // skips a bar at the left or top. Bars at the right or bottom just reduce its size.
    const int32_t x = frame.left + (bar_on_left(layout) ? shown_thickness(layout, BAR_VERTICAL) : 0);
    const int32_t y = frame.top + (bar_on_top(layout) ? shown_thickness(layout, BAR_HORIZONTAL) : 0);
    // The bars are placed even before the layout has views; the viewport needs the views to exist.
    if (is_realized(layout) && scrolled_platform().viewport != nullptr)
        (void)scrolled_platform().viewport(layout, x, y, std::max(0, view.width), std::max(0, view.height));
}

// Sets the frame and content views for the rectangle.
void set_views(db_handle layout, const ui_rect& rectangle)
{
    if (!is_realized(layout) || scrolled_platform().set_geometry == nullptr)
        return;
    const viewport_size view = viewport_of(layout, rectangle.width, rectangle.height);
    const db_handle horizontal_bar = scrolled_scroll_bar(layout, BAR_HORIZONTAL);
    const db_handle vertical_bar = scrolled_scroll_bar(layout, BAR_VERTICAL);
    const int32_t x = horizontal_bar != DB_HANDLE_ERROR ? int_or(horizontal_bar, ATTR_INTEGER, 0) : 0;
    // The vertical bar's value includes the viewport height, so that is taken off to get the
    // distance scrolled. A value of 350 with a viewport 100 high gives 250.
    const int32_t y =
        vertical_bar != DB_HANDLE_ERROR ? std::max(0, int_or(vertical_bar, ATTR_INTEGER, 0) - view.height) : 0;
    // The content view moves up and left by the scrolled distance and grows by the same amount, so
    // its far corner stays on the viewport's. Scrolled down by 250 in a viewport 100 high, it
    // starts at -250 and is 350 high.
    const ui_rect content = {-x, -y, view.width + x, view.height + y};
    (void)scrolled_platform().set_geometry(layout, &rectangle, &content);
}

// ---- Stepping a bar ----------------------------------------------------------------------------

bool can_scroll(db_handle bar, bool provided)
{
    // A provided bar must be shown to take steps, but one the layout does not provide can still be
    // stepped while hidden, so wheel and drag work without a visible bar. An insensitive bar
    // refuses in both cases.
    return bar != DB_HANDLE_ERROR && flag(bar, ATTR_SENSITIVE) && (bar_shown(bar) || !provided);
}

bool step_one(db_handle bar, int32_t key_code, int32_t count)
{
    const int32_t line = int_or(bar, ATTR_LINE_INTERVALS, 1);
    const int32_t page = int_or(bar, ATTR_PAGE_INTERVALS, 1);
    // On the vertical bar the maximum lies below the minimum, which gives -1: with a line of 20,
    // KEY_UP adds -20 and moves towards the top, and KEY_DOWN adds 20.
    const int32_t sign = int_or(bar, ATTR_MAX_INTEGER, 0) < int_or(bar, ATTR_MIN_INTEGER, 0) ? -1 : 1;
    int32_t amount = 0;
    // The key is held in bits 16 to 23 of key_code; drag_scroll_tick builds its codes with the
    // same shift.
    switch ((key_code >> 16) & 0xFF) {
    case KEY_LEFT:
        amount = -line;
        break;
    case KEY_RIGHT:
        amount = line;
        break;
    case KEY_UP:
        amount = sign * line;
        break;
    case KEY_DOWN:
        amount = -sign * line;
        break;
    case KEY_PAGE_UP:
        amount = sign * page;
        break;
    case KEY_PAGE_DOWN:
        amount = -sign * page;
        break;
    default:
        return false;
    }
    // Several lines at once must not go further than a page. With a page of 50 and a line of 20 a
    // count of 2 steps 40, but a count of 3 would step 60, so it is cut to one line, 20.
    const int32_t key = (key_code >> 16) & 0xFF;
    if ((key == KEY_UP || key == KEY_DOWN) && count > 1 && page < count * line)
        count = 1;
    // An interval of 0 leaves nothing to add, so no operation is done and no action is pushed.
    if (amount == 0)
        return false;
    // A count of 0 or below is treated as one step, so a negative count cannot reverse the
    // direction.
    int32_t step = amount * std::max(count, 1);
    ui_attr_slot slots[] = {step, 0};
    // The update action is pushed after the bar has accepted the new value; a refused increment
    // reports false and pushes nothing.
    if (_ui_krn_class_do_operation(bar, OP_INCREMENT_INTEGER, slots) == -1)
        return false;
    (void)_ui_krn_push_action_simple(bar, UI_ACTION_UPDATE);
    return true;
}

// ---- Views -----------------------------------------------------------------------------------

int32_t background_of(db_handle layout)
{
    return int_or(layout, ATTR_BACKGROUND, NO_COLOR);
}

bool no_colour(int32_t colour)
{
    // Three marks mean that nothing is to be filled: -1, NO_COLOR, and any value with bits 24 and
    // 25 both set. 0x07112233 is such a value, while 0x01112233 is a colour to draw.
    return colour == -1 || colour == NO_COLOR || (colour & 0x03000000) == 0x03000000;
}

void fill(ui_gfx* gfx, int32_t colour, const ui_rect& rect)
{
    // Callers pass rectangles computed by subtraction, which can come out empty or negative;
    // leaving here also avoids creating a brush for them.
    if (rect.width <= 0 || rect.height <= 0)
        return;
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, colour, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, rect.x, rect.y, rect.width, rect.height);
    (void)_ui_gfx_brush_delete(&brush);
}

struct frame_switches {
    // Off when drawing through scrlayout_draw_foreground, where whatever lies behind the layout is
    // left as it is.
    bool parent_background;
    // When off, the bars count as 0 thick: the content area spreads over their room and no corner
    // is drawn.
    bool bars;
    bool content;
};

// Draws the frame over rect with the three switches.
void draw_frame(db_handle layout, ui_gfx* gfx, const ui_rect& rect, const frame_switches& switches)
{
    const frame_margins frame = scrolled_frame_of(layout);
    const int32_t style = int_or(layout, ATTR_STYLE_ID, 0);
    const int32_t vertical = switches.bars ? shown_thickness(layout, BAR_VERTICAL) : 0;
    const int32_t horizontal = switches.bars ? shown_thickness(layout, BAR_HORIZONTAL) : 0;
    // The content area is what the frame and the shown bars leave over. Its origin is moved
    // afterwards for bars at the left or top, whose thickness is already off the size.
    ui_rect content = {rect.x + frame.left, rect.y + frame.top, rect.width - frame.left - frame.right - vertical,
                       rect.height - frame.top - frame.bottom - horizontal};
    if (bar_on_left(layout))
        content.x += vertical;
    if (bar_on_top(layout))
        content.y += horizontal;
    const bool framed = frame.left > 0 || frame.top > 0 || frame.right > 0 || frame.bottom > 0;
    // An opaque border covers all that is behind it, so painting the parent's background first
    // would be wasted work. Style 0 does not count as opaque.
    const bool opaque_border = framed && style != 0 && _ui_style_part_is_opaque(style, PART_BORDER, 0) != 0;
    // With a frame the layout's parent paints behind it; without one the superclass does, with the
    // layout passed as both the layout and the child.
    if (switches.parent_background && !opaque_border) {
        const ui_point origin = {rect.x, rect.y};
        if (framed)
            (void)_ui_krn_parent_draw_background(layout, &rect, nullptr, &origin, gfx);
        else if (scrolled_superclass().parent_draw_background != nullptr)
            (void)scrolled_superclass().parent_draw_background(layout, layout, &rect, nullptr, &origin, gfx);
    }
    // The border part is painted over the whole rectangle, so it has to come before the content
    // fill, which then covers its middle.
    if (framed)
        (void)_ui_style_draw_background(gfx, style, PART_BORDER, 0, &rect, nullptr, nullptr);
    const int32_t colour = background_of(layout);
    if (switches.content && !no_colour(colour))
        fill(gfx, colour, content);
    // The square where the bars meet belongs to neither of them, so it is painted here, and it
    // exists just when both are shown. It lies on the side of the content area where the bars are.
    if (vertical > 0 && horizontal > 0) {
        const ui_rect corner = {bar_on_left(layout) ? content.x - vertical : content.x + content.width,
                                bar_on_top(layout) ? content.y - horizontal : content.y + content.height, vertical,
                                horizontal};
        // Without a background colour the corner shows the parent's background, and stays
        // untouched if that is switched off. With one, it takes the style's colour for the
        // scrolled area, or WINDOW_BACKGROUND if the style has none.
        if (no_colour(colour)) {
            if (switches.parent_background) {
                const ui_point origin = {rect.x, rect.y};
                (void)_ui_krn_parent_draw_background(layout, &corner, nullptr, &origin, gfx);
            }
        } else {
            int32_t area = _ui_style_get_background_color(style, PART_SCROLLED_AREA, 0);
            if (area == -1 || area == UI_STYLE_NO_COLOR)
                area = WINDOW_BACKGROUND;
            fill(gfx, area, corner);
        }
    }
}

db_handle scrolled_layout_of(const ui_view* view)
{
    return view != nullptr ? view->component : DB_HANDLE_ERROR;
}

int scrolled_frame_draw(ui_view* view, void* argument)
{
    const db_handle layout = scrolled_layout_of(view);
    auto* paint = static_cast<ui_gfx*>(argument);
    const ui_rect whole = {0, 0, int_or(layout, ATTR_WIDTH, 0), int_or(layout, ATTR_HEIGHT, 0)};
    // The frame is built up in several layers, so it is drawn in a buffer and reaches the screen
    // in one go when the buffer is closed. An undecorated layout needs a single fill and draws
    // directly.
    if (flag(layout, ATTR_DECORATED)) {
        ui_gfx buffered;
        // If the buffer cannot be opened this paint is skipped; the handler still returns 0.
        if (_ui_gfx_open_double_buffered(nullptr, paint, &buffered) != 0)
            return 0;
        draw_frame(layout, &buffered, whole, {true, true, true});
        (void)_ui_gfx_close(&buffered);
    } else if (const int32_t colour = background_of(layout); !no_colour(colour)) {
        fill(paint, colour, whole);
    }
    return 0;
}

int viewport_draw(ui_view* view, void* argument)
{
    const db_handle layout = scrolled_layout_of(view);
    auto* paint = static_cast<ui_gfx*>(argument);
    const ui_rect area = {0, 0, view->width, view->height};
    if (const int32_t colour = background_of(layout); !no_colour(colour)) {
        fill(paint, colour, area);
    } else {
        // The origin is moved back by the viewport's position in the frame, so the parent's
        // background lines up with what the frame shows around it. A viewport at 17, 2 gives -17,
        // -2.
        const ui_point origin = {-view->x, -view->y};
        (void)_ui_krn_parent_draw_background(layout, &area, nullptr, &origin, paint);
    }
    return 0;
}

int frame_enter(ui_view* view, void* argument)
{
    // The same crossing flag is tested on entering and on leaving, so help notices for both are
    // held back under the same condition.
    if ((static_cast<ui_view_event*>(argument)->crossing & CROSSING_NO_HELP) == 0)
        (void)_ui_help_notify(scrolled_layout_of(view), HELP_ENTER);
    return 0;
}

int frame_motion(ui_view* view, void*)
{
    (void)_ui_help_notify(scrolled_layout_of(view), HELP_MOTION);
    return 0;
}

int frame_leave(ui_view* view, void* argument)
{
    if ((static_cast<ui_view_event*>(argument)->crossing & CROSSING_NO_HELP) == 0)
        (void)_ui_help_notify(scrolled_layout_of(view), HELP_LEAVE);
    return 0;
}

const ui_view_handler_table& scrolled_frame_handlers()
{
    // The table is built on the first call and is static, so the reference handed to
    // _ui_view_create stays valid after this function returns.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, scrolled_frame_draw},
        {UI_EVENT_ENTER, frame_enter},
        {UI_EVENT_MOTION, frame_motion},
        {UI_EVENT_LEAVE, frame_leave},
    });
    return table;
}

const ui_view_handler_table& viewport_handlers()
{
    // The viewport handles drawing alone, and the content view is created with no table at all;
    // the help notices come from the frame view's handlers.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, viewport_draw},
    });
    return table;
}

// ---- The native platform row --------------------------------------------------------------

void scrolled_apply_input_and_cursor(db_handle layout)
{
    ui_view* frame = frame_view(layout);
    // Without a frame there is nothing to set yet. scrolled_native_realize calls this function at
    // its end, so settings made earlier take effect then.
    if (frame == nullptr)
        return;
    comp::apply_mouse_input(layout, frame);
    comp::show_cursor(frame, text_or_null(layout, ATTR_CURSOR));
}

int scrolled_native_realize(db_handle parent, db_handle layout)
{
    ui_view* nursery = comp::parent_nursery(parent, layout);
    if (nursery == nullptr)
        return -1;
    // All three views and the record are created before any is attached, so that one check covers
    // them and a failure can undo everything without the nursery or the layout having been
    // touched.
    ui_view* frame = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &scrolled_frame_handlers());
    ui_view* viewport = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &viewport_handlers());
    ui_view* content = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), nullptr);
    auto* parts = static_cast<scrolled_parts*>(getmem(sizeof(scrolled_parts)));
    if (frame == nullptr || viewport == nullptr || content == nullptr || parts == nullptr) {
        _ui_view_destroy(&content);
        _ui_view_destroy(&viewport);
        _ui_view_destroy(&frame);
        freemem(parts);
        return -1;
    }
    // The draw and help handlers get just a view, and find their layout through this field.
    frame->component = viewport->component = content->component = layout;
    // The nesting is nursery, frame, viewport, content. Bars sit in the frame and instances in the
    // content view, so moving the content view scrolls the instances and leaves the bars in place.
    _ui_view_add_child(nursery, frame, UI_VIEW_INSERT_AFTER, nullptr);
    _ui_view_add_child(frame, viewport, UI_VIEW_INSERT_BEFORE, nullptr);
    _ui_view_add_child(viewport, content, UI_VIEW_INSERT_AFTER, nullptr);
    // The two inner views are shown at once, but the frame is not: scrolled_native_set_geometry
    // shows it once it has a rectangle.
    _ui_view_set_hidden(viewport, 0);
    _ui_view_set_hidden(content, 0);
    // The frame is held in two slots but is one view, so unrealize must destroy it through one
    // slot only.
    parts->views[0] = parts->views[1] = frame;
    parts->views[2] = content;
    (void)_ui_attr_modify_ptr(layout, ATTR_CLASS_PARTS, parts);
    // This must follow the storing of the record, since it finds the frame view through that
    // attribute.
    scrolled_apply_input_and_cursor(layout);
    return 0;
}

int scrolled_native_hide(db_handle layout)
{
    // Hiding the frame is enough, because the viewport and the content view are nested in it.
    if (ui_view* frame = frame_view(layout))
        _ui_view_set_hidden(frame, 1);
    return 0;
}

int scrolled_native_unrealize(db_handle layout)
{
    scrolled_parts* parts = scrolled_parts_of(layout);
    if (parts == nullptr)
        return 0;
    // The viewport is known just through the content view's parent, so it has to be fetched before
    // the content view is destroyed. The views then go from the innermost outwards, and the record
    // is freed after its last use.
    ui_view* content = parts->views[2];
    ui_view* viewport = content != nullptr ? content->parent : nullptr;
    _ui_view_destroy(&content);
    _ui_view_destroy(&viewport);
    _ui_view_destroy(&parts->views[0]);
    freemem(parts);
    (void)_ui_attr_modify_ptr(layout, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

int scrolled_native_modify_notify(db_handle layout, int32_t attribute)
{
    // Before the views exist a change needs no action here; it stays in the attributes and is read
    // when the views are made or drawn.
    ui_view* frame = frame_view(layout);
    if (frame == nullptr)
        return 0;
    switch (attribute) {
    // These attributes affect the look alone, so the whole frame is invalidated and no geometry is
    // worked out again.
    case 1:  // Bitmap
    case 2:  // Label
    case 210: // ForegroundColor
    case ATTR_BACKGROUND:
        _ui_view_invalidate(frame, nullptr);
        (void)_ui_krn_redraw_overlapping(layout, nullptr);
        return 0;
    case ATTR_VISIBLE:
        comp::apply_visible(layout, frame);
        return 0;
    case ATTR_CURSOR:
    case ATTR_MOUSE_INPUT:
        scrolled_apply_input_and_cursor(layout);
        return 0;
    default:
        return 0;
    }
}

int scrolled_native_set_geometry(db_handle layout, const ui_rect* frame_rect, const ui_rect* content_rect)
{
    ui_view* frame = frame_view(layout);
    ui_view* content = content_view(layout);
    if (frame == nullptr || content == nullptr)
        return -1;
    // frame_rect is the layout's own rectangle, while content_rect counts from the viewport and
    // has a negative origin once scrolled.
    _ui_view_set_geometry(frame, frame_rect, 1, 1);
    _ui_view_set_geometry(content, content_rect, 1, 0);
    // The frame is shown after both rectangles are set, so it does not appear at an old place
    // first. A layout that is not visible gets its geometry but stays hidden.
    if (flag(layout, ATTR_VISIBLE)) {
        if (frame->hidden != 0)
            _ui_view_set_hidden(frame, 0);
        (void)_ui_krn_redraw_overlapping(layout, nullptr);
    }
    return 0;
}

int native_scroll(db_handle layout, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ui_view* content = content_view(layout);
    if (content == nullptr)
        return -1;
    // The same form as in set_views: scrolled by 40 in a viewport of 183 by 83, the content view
    // becomes 0, -40, 183, 123. Instances keep their coordinates within it, so none has to be
    // placed again.
    const ui_rect rect = {-x, -y, x + width, y + height};
    _ui_view_set_geometry(content, &rect, 1, 1);
    ui_view* viewport = content->parent;
    // Showing or hiding a bar changes the room as well as the position, so the viewport is brought
    // to the size passed in, but just when it differs.
    if (viewport != nullptr && (viewport->width != width || viewport->height != height)) {
        const ui_size size = {width, height};
        _ui_view_set_size(viewport, &size, 1, 1);
    }
    return 0;
}

int native_viewport(db_handle layout, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ui_view* content = content_view(layout);
    if (content == nullptr || content->parent == nullptr)
        return -1;
    // Counted from the frame view, with the bars at the left and top already allowed for by
    // place_bars.
    const ui_rect rect = {x, y, width, height};
    _ui_view_set_geometry(content->parent, &rect, 1, 1);
    return 0;
}

// Rows 1 to 3: every slot refuses.
int refuse_realize(db_handle, db_handle)
{
    return -1;
}
int scrolled_refuse_inst(db_handle)
{
    return -1;
}
int scrolled_refuse_attr(db_handle, int32_t)
{
    return -1;
}
int scrolled_refuse_geometry(db_handle, const ui_rect*, const ui_rect*)
{
    return -1;
}
int refuse_scroll(db_handle, int32_t, int32_t, int32_t, int32_t)
{
    return -1;
}

constexpr scrolled_platform_row s_scrolled_refusing = {refuse_realize, scrolled_refuse_inst,     scrolled_refuse_inst,  scrolled_refuse_attr,
                                     scrolled_refuse_geometry, refuse_scroll, refuse_scroll};
// The place in this array is the row number. In row 0 the slots are null, which callers test for
// and treat as nothing to do; rows 1 to 3 answer -1, which counts as a failure; the last row is
// the native one.
constexpr scrolled_platform_row s_scrolled_rows[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    s_scrolled_refusing,
    s_scrolled_refusing,
    s_scrolled_refusing,
    {scrolled_native_realize, scrolled_native_hide, scrolled_native_unrealize, scrolled_native_modify_notify, scrolled_native_set_geometry, native_scroll,
     native_viewport},
};

} // namespace

namespace scrlayout {

bool is_menu_class(db_handle component)
{
    return _ui_krn_get_class_id(component) == KRN_CLASS_MENU_PANE;
}

const scrolled_platform_row& scrolled_platform()
{
    return comp::row_for(s_scrolled_rows, _ui_get_sysdep_row());
}

int scrolled_realize(db_handle layout)
{
    // Callers ask for this whenever they need the views, so a layout that is already realized must
    // return 0 and not build a second set. A row without a realize slot is no failure either.
    if (is_realized(layout) || scrolled_platform().realize == nullptr)
        return 0;
    return scrolled_platform().realize(_ui_krn_get_parent(layout), layout);
}

int scrolled_platform_modify_notify(db_handle layout, int32_t attribute)
{
    return comp::call_row_slot(scrolled_platform().modify_notify, layout, attribute);
}

void redraw_frame(db_handle layout)
{
    if (ui_view* frame = frame_view(layout)) {
        _ui_view_invalidate(frame, nullptr);
        (void)_ui_krn_redraw_overlapping(layout, nullptr);
    }
}

void show_content_at(db_handle layout, int32_t x, int32_t y)
{
    // Before realize there is no content view to move. The bars keep their values, and set_views
    // reads the position from them later.
    if (!is_realized(layout) || scrolled_platform().scroll == nullptr)
        return;
    const viewport_size view = viewport_of(layout, int_or(layout, ATTR_WIDTH, 0), int_or(layout, ATTR_HEIGHT, 0));
    (void)scrolled_platform().scroll(layout, x, y, std::max(0, view.width), std::max(0, view.height));
}

frame_margins scrolled_frame_of(db_handle layout)
{
    return {int_or(layout, ATTR_LEFT_DECOR, 0), int_or(layout, ATTR_TOP_DECOR, 0), int_or(layout, ATTR_RIGHT_DECOR, 0),
            int_or(layout, ATTR_BOTTOM_DECOR, 0)};
}

instance_offsets offsets_of(db_handle layout, db_handle instance)
{
    // Left and right fall back to the horizontal both-sides offset, top and bottom to the vertical
    // one.
    return {scrolled_side_offset(layout, instance, ATTR_LEFT_OFFSET, ATTR_HORZ_OFFSET),
            scrolled_side_offset(layout, instance, ATTR_TOP_OFFSET, ATTR_VERT_OFFSET),
            scrolled_side_offset(layout, instance, ATTR_RIGHT_OFFSET, ATTR_HORZ_OFFSET),
            scrolled_side_offset(layout, instance, ATTR_BOTTOM_OFFSET, ATTR_VERT_OFFSET)};
}

int scrlayout_manage(db_handle layout)
{
    const db_handle source = sizing_template(layout);
    // A failure to make the bars is kept in result but does not stop the sizing, so the layout
    // still gets an initial and a minimum size.
    int result = make_scroll_bars(layout, true);
    // With nothing to measure the layout gets 100 by 100, with a minimum of 100 by 0, and the call
    // returns just what making the bars returned.
    if (source == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to get handle of first child", "scrlayout_manage");
        (void)_ui_krn_set_initial_size(layout, 100, 100);
        (void)_ui_krn_set_min_size(layout, 100, 0);
        return result;
    }
    ui_size natural = {0, 0};
    ui_size minimum = {0, 0};
    // The sizes stay at 0 by 0 on failure; sizing goes on with them and the failure is reported at
    // the end.
    if (!measure_template(layout, source, &natural, &minimum))
        result = -1;
    if (flag(layout, ATTR_USE_OFFSETS)) {
        // The template's own offsets as an instance of it would have them.
        const instance_offsets offsets = offsets_of(layout, source);
        natural.width += offsets.left + offsets.right;
        minimum.width += offsets.left + offsets.right;
        natural.height += offsets.top + offsets.bottom;
        minimum.height += offsets.top + offsets.bottom;
    }
    const int32_t count = instance_count(layout);
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        const db_handle instance = instance_at(layout, i);
        // Hidden instances are neither managed nor counted into the sum.
        if (instance == DB_HANDLE_ERROR || !shows(instance))
            continue;
        // A menu pane used as an instance may name another parent, so it is pointed at the layout
        // before it is managed.
        if (is_menu_class(instance) && int_or(instance, ATTR_PARENT, -1) != static_cast<int32_t>(layout))
            (void)_ui_attr_modify_int(instance, ATTR_PARENT, static_cast<int32_t>(layout));
        (void)_ui_krn_manage_sub_tree(instance);
        // Read after managing, because that is what settles the instance's height.
        sum += int_or(instance, ATTR_HEIGHT, 0);
    }
    // A layout that follows its content takes the real height of its instances, otherwise the
    // template's height times the visible rows: 20 high with 5 rows gives 100. The product is
    // formed in 64 bits so that large values do not overflow before they are clamped.
    int64_t height = flag(layout, ATTR_REDRAW) && flag(layout, ATTR_RESIZEABLE) && count > 0
                         ? sum
                         : int64_t{natural.height} * int_or(layout, ATTR_VISIBLE_ROWS, 1);
    int64_t width = natural.width;
    int64_t min_width = minimum.width;
    int64_t min_height = minimum.height;
    const frame_margins frame = scrolled_frame_of(layout);
    // Room for the vertical bar is added even while it is hidden, so its appearing later does not
    // narrow the content below the template's width. A template 150 wide with margins of 2 and a
    // bar of 17 gives 171.
    width += frame.left + frame.right + std::max(0, int_or(layout, ATTR_VERT_SCROLL, 0));
    min_width += frame.left + frame.right + std::max(0, int_or(layout, ATTR_VERT_SCROLL, 0));
    height += frame.top + frame.bottom;
    min_height += frame.top + frame.bottom;
    // The horizontal bar adds height just while it is shown, and in the when-needed mode just for
    // a resizeable layout.
    if ((!flag(layout, ATTR_SCROLL_BARS_WHEN_NEEDED) || flag(layout, ATTR_RESIZEABLE)) &&
        bar_shown(scrolled_scroll_bar(layout, BAR_HORIZONTAL))) {
        const int32_t bar = std::max(0, int_or(layout, ATTR_HORZ_SCROLL, 0));
        height += bar;
        min_height += bar;
    }
    (void)_ui_krn_set_initial_size(layout, scrolled_saturate(width), scrolled_saturate(height));
    (void)_ui_krn_set_min_size(layout, scrolled_saturate(min_width), scrolled_saturate(min_height));
    return result;
}

int32_t content_width(db_handle layout)
{
    const frame_margins frame = scrolled_frame_of(layout);
    // The same width that scrolled_relayout passes to stack_instances, with the frame and a shown
    // vertical bar taken off; it can be negative in a very narrow layout.
    return int_or(layout, ATTR_WIDTH, 0) - frame.left - frame.right - shown_thickness(layout, BAR_VERTICAL);
}

void stack_instances(db_handle layout, int32_t from, int32_t width)
{
    const int32_t count = instance_count(layout);
    const bool use_offsets = flag(layout, ATTR_USE_OFFSETS);
    int64_t y = 0;
    // Stacking can resume in the middle because instances before from keep their places. With the
    // previous one at 40, 20 high and a bottom offset of 5, the next starts at 65.
    if (from > 0 && from < count) {
        const db_handle previous = instance_at(layout, from - 1);
        y = int64_t{int_or(previous, ATTR_Y, 0)} + int_or(previous, ATTR_HEIGHT, 0);
        // The running position of a stack from the start also passes the
        // previous instance's bottom offset.
        if (use_offsets && shows(previous))
            y += offsets_of(layout, previous).bottom;
    } else {
        // A start at 0, below it, or at or past the count means the whole stack is placed again.
        from = 0;
    }
    for (int32_t i = from; i < count; ++i) {
        const db_handle instance = instance_at(layout, i);
        // A hidden instance takes no room: y does not advance, so the next shown one closes the
        // gap.
        if (instance == DB_HANDLE_ERROR || !shows(instance))
            continue;
        const int32_t height = int_or(instance, ATTR_HEIGHT, 0);
        const int32_t min_width = int_or(instance, ATTR_MIN_WIDTH, 0);
        if (!use_offsets) {
            // Without offsets an instance fills the width but does not go below its minimum; it
            // then sticks out to the right, where the horizontal bar can reach it. The height is
            // kept as it is.
            const ui_rect rect = {0, scrolled_saturate(y), std::max(min_width, width), height};
            (void)_ui_krn_resize(instance, &rect);
            y += height;
            continue;
        }
        const instance_offsets offsets = offsets_of(layout, instance);
        const int32_t available = width - offsets.left - offsets.right;
        const bool left = flag(instance, ATTR_ATTACH_LEFT);
        const bool right = flag(instance, ATTR_ATTACH_RIGHT);
        int32_t own = int_or(instance, ATTR_WIDTH, 0);
        // An instance that is too wide, or attached on both sides, takes the available width. With
        // 200 and offsets of 10 on each side that is 180; a minimum of 190 would win and give 190.
        if (own > available || (left && right))
            own = std::max(min_width, available);
        // Left attachment wins over right, and an instance attached on neither side is centred:
        // 120 wide in 200 starts at 40. The clamp keeps a wider one from starting left of 0.
        int32_t x = 0;
        if (left)
            x = offsets.left;
        else if (right)
            x = width - own - offsets.right;
        else
            x = std::max(0, (width - own) / 2);
        // The clamp applies to the rectangle alone; y itself goes on in 64 bits, so later
        // positions are still computed from the true sum.
        const ui_rect rect = {x, scrolled_saturate(y + offsets.top), own, height};
        (void)_ui_krn_resize(instance, &rect);
        y += int64_t{offsets.top} + height + offsets.bottom;
    }
}

int scrolled_relayout(db_handle layout, int32_t from)
{
    // Taken before update_bars, which may show or hide the bar. That changes the width for the
    // whole stack, so in that case the instances before from must be placed again too.
    const bool vertical_was = bar_shown(scrolled_scroll_bar(layout, BAR_VERTICAL));
    const bool use_offsets = flag(layout, ATTR_USE_OFFSETS);
    int64_t width = 0;
    int64_t height = 0;
    const int32_t count = instance_count(layout);
    // All shown instances are measured even when from is above 0, because the bars need the full
    // extent of the content.
    for (int32_t i = 0; i < count; ++i) {
        const db_handle instance = instance_at(layout, i);
        if (instance == DB_HANDLE_ERROR || !shows(instance))
            continue;
        // The minimum width counts and not the current one, since stack_instances can shrink an
        // instance that far; a horizontal bar is needed just when even the minimum does not fit.
        int64_t w = int_or(instance, ATTR_MIN_WIDTH, 0);
        int64_t h = int_or(instance, ATTR_HEIGHT, 0);
        if (use_offsets) {
            const instance_offsets offsets = offsets_of(layout, instance);
            w += offsets.left + offsets.right;
            h += offsets.top + offsets.bottom;
        }
        width = std::max(width, w);
        height += h;
    }
    // The order matters: the need decides which bars are shown, placing them follows from that,
    // and the viewport's size is right for stacking only after that.
    update_bars(layout, scrolled_saturate(width), scrolled_saturate(height));
    const int32_t layout_width = int_or(layout, ATTR_WIDTH, 0);
    const int32_t layout_height = int_or(layout, ATTR_HEIGHT, 0);
    place_bars(layout, layout_width, layout_height);
    const viewport_size view = viewport_of(layout, layout_width, layout_height);
    // With no room in the viewport the stack is left as it is; placing into a zero or negative
    // width would give the instances useless sizes.
    if (view.width > 0 && view.height > 0)
        stack_instances(layout, bar_shown(scrolled_scroll_bar(layout, BAR_VERTICAL)) != vertical_was ? 0 : from, view.width);
    return 0;
}

int scrlayout_resize(db_handle layout, const ui_rect* rectangle)
{
    // The views must exist first, as the placing of the viewport and set_views do nothing on a
    // layout that is not realized.
    if (scrolled_realize(layout) == -1)
        return -1;
    // With redraw off the instances are not stacked again, but the bars still follow the new size.
    // scrolled_relayout goes by the size stored in the layout, place_bars by the rectangle.
    if (flag(layout, ATTR_REDRAW))
        (void)scrolled_relayout(layout, 0);
    else
        place_bars(layout, rectangle->width, rectangle->height);
    // This comes after the bars are settled, because the content rectangle depends on which of
    // them are shown and on their values.
    set_views(layout, *rectangle);
    return 0;
}

int scrlayout_get_nursery(db_handle layout, db_handle child, void** nursery)
{
    *nursery = nullptr;
    // A failed realize still returns 0; the caller sees the failure by the null nursery.
    if (scrolled_realize(layout) == -1)
        return 0;
    // Bars get the frame view as their nursery so that they stay put, and other children get the
    // content view so that they scroll.
    const bool bar = child != DB_HANDLE_ERROR && _ui_krn_is_sub_component(child) == 1;
    const int32_t width = int_or(layout, ATTR_WIDTH, 0);
    const int32_t height = int_or(layout, ATTR_HEIGHT, 0);
    // A bar asks while it is being placed: the layout does not place it again.
    if (width > 0 && height > 0 && !bar) {
        place_bars(layout, width, height);
        set_views(layout, {int_or(layout, ATTR_X, 0), int_or(layout, ATTR_Y, 0), width, height});
    }
    *nursery = bar ? frame_view(layout) : content_view(layout);
    return 0;
}

int scrlayout_child_resized(db_handle layout, db_handle child)
{
    if (child != DB_HANDLE_ERROR) {
        // The mark is cleared for shown children alone; a hidden one keeps it.
        if (shows(child))
            (void)_ui_attr_modify_int(child, ATTR_RESIZED, 0);
        // A bar's size is set by the layout itself, so reacting to it would start another layout
        // pass from within place_bars.
        if (_ui_krn_is_sub_component(child) == 1)
            return 0;
    }
    const bool redraw = flag(layout, ATTR_REDRAW);
    // A layout that does not grow with its content and has already been resized arranges its
    // instances within its present size. With a fixed width the work ends there and the parent is
    // not told.
    if (!flag(layout, ATTR_RESIZEABLE) && _ui_krn_is_resized(layout) == 1 && redraw) {
        (void)scrolled_relayout(layout, 0);
        if (flag(layout, ATTR_FIXED_WIDTH))
            return 0;
    }
    if (!redraw)
        return 0;
    // Saved because the initial sizes are reset to -1 below and scrlayout_manage then works out
    // both dimensions afresh.
    const int32_t old_width = int_or(layout, ATTR_WIDTH, 0);
    (void)_ui_attr_modify_int(layout, ATTR_INIT_WIDTH, -1);
    (void)_ui_attr_modify_int(layout, ATTR_INIT_HEIGHT, -1);
    (void)scrlayout_manage(layout);
    // Once the device is managed the old width is put back, so a changed child can alter the
    // layout's height but not its width.
    if (is_managed(_ui_krn_get_device(layout))) {
        (void)_ui_attr_modify_int(layout, ATTR_WIDTH, old_width);
        (void)_ui_attr_modify_int(layout, ATTR_INIT_WIDTH, old_width);
    }
    return _ui_krn_child_resized_notify(layout) == -1 ? -1 : 0;
}

int scrlayout_mousewheel(db_handle layout, int32_t, int32_t, int32_t key_code, int32_t count)
{
    (void)_ui_help_notify(layout, HELP_WHEEL);
    (void)step_bar(layout, STEP_EITHER, key_code, count);
    return 1;
}

bool step_bar(db_handle layout, int32_t which, int32_t key_code, int32_t count)
{
    const db_handle vertical_bar = scrolled_scroll_bar(layout, BAR_VERTICAL);
    const db_handle horizontal_bar = scrolled_scroll_bar(layout, BAR_HORIZONTAL);
    // The vertical bar comes first, so a wheel turn with STEP_EITHER moves the horizontal bar just
    // when the vertical one cannot scroll. If the vertical bar accepts the request but its step
    // fails, the horizontal one is not tried.
    if (which != STEP_HORIZONTAL && can_scroll(vertical_bar, provides_vertical(layout)))
        return step_one(vertical_bar, key_code, count);
    if (which != STEP_VERTICAL && can_scroll(horizontal_bar, provides_horizontal(layout)))
        return step_one(horizontal_bar, key_code, count);
    return false;
}

int scrolled_scroll_callback(intptr_t data, intptr_t extra)
{
    // extra tells which bar moved. It serves as a check alone, since both offsets are read below
    // whichever bar it was: the content view is placed by the two together.
    if (extra != BAR_VERTICAL && extra != BAR_HORIZONTAL)
        return 0;
    const auto layout = static_cast<db_handle>(data);
    const viewport_size view = viewport_of(layout, int_or(layout, ATTR_WIDTH, 0), int_or(layout, ATTR_HEIGHT, 0));
    const db_handle horizontal_bar = scrolled_scroll_bar(layout, BAR_HORIZONTAL);
    const db_handle vertical_bar = scrolled_scroll_bar(layout, BAR_VERTICAL);
    // An insensitive bar has nothing to scroll, so whatever value it still holds is ignored and
    // the content sits at 0 in that direction.
    const int32_t x = horizontal_bar != DB_HANDLE_ERROR && flag(horizontal_bar, ATTR_SENSITIVE)
                          ? int_or(horizontal_bar, ATTR_INTEGER, 0)
                          : 0;
    // For a viewport 100 high a bar value of 350 means the content is scrolled down by 250.
    const int32_t y = vertical_bar != DB_HANDLE_ERROR && flag(vertical_bar, ATTR_SENSITIVE)
                          ? int_or(vertical_bar, ATTR_INTEGER, 0) - view.height
                          : 0;
    show_content_at(layout, x, y);
    return 0;
}

int drag_scroll_tick(intptr_t data, intptr_t)
{
    const auto layout = static_cast<db_handle>(data);
    const int32_t margin = _ui_scale(DRAG_MARGIN);
    const int32_t x = int_or(layout, ATTR_DRAG_X, -1);
    const int32_t y = int_or(layout, ATTR_DRAG_Y, -1);
    const int32_t width = int_or(layout, ATTR_WIDTH, 0);
    const int32_t height = int_or(layout, ATTR_HEIGHT, 0);
    // Points beyond an edge count as near it too, so scrolling goes on when the pointer leaves the
    // layout. With a margin of 10 and a width of 200, an x of 5 or -20 is near the left and 195 or
    // 230 near the right.
    const bool near_left = x < margin;
    const bool near_right = x > width - margin;
    const bool near_top = y < margin;
    const bool near_bottom = y > height - margin;
    if (!near_left && !near_right && !near_top && !near_bottom)
        return 1;
    comp::under_drag_feedback(_ui_krn_get_desktop(), [&] {
        // In a layout narrower than two margins both sides can be near at once, and then left
        // wins, as top does below. The two directions are independent, so a pointer in a corner
        // scrolls both in one tick.
        if (near_left)
            (void)step_bar(layout, STEP_HORIZONTAL, KEY_LEFT << 16, 1);
        else if (near_right)
            (void)step_bar(layout, STEP_HORIZONTAL, KEY_RIGHT << 16, 1);
        if (near_top)
            (void)step_bar(layout, STEP_VERTICAL, KEY_UP << 16, 1);
        else if (near_bottom)
            (void)step_bar(layout, STEP_VERTICAL, KEY_DOWN << 16, 1);
    });
    return 1;
}

int scrlayout_unrealize(db_handle layout)
{
    if (!is_realized(layout))
        return 0;
    int result = 0;
    // Children are unrealized before the layout's own views, since their views live inside the
    // frame and content views. One failure is remembered but does not stop the rest.
    for (db_handle child = db_first_subkey(layout); child != DB_HANDLE_ERROR; child = db_next_subkey(layout, child)) {
        if (_ui_krn_unrealize(child) == -1)
            result = -1;
    }
    if (scrolled_platform().unrealize != nullptr && scrolled_platform().unrealize(layout) == -1)
        result = -1;
    (void)_ui_attr_modify_ptr(layout, ATTR_CLASS_PARTS, nullptr);
    return result;
}

int scrlayout_parent_draw_background(db_handle layout, db_handle child, const ui_rect* area,
                                     const ui_rect* leave_out, const ui_point* offset, ui_gfx* gfx)
{
    const frame_margins frame = scrolled_frame_of(layout);
    ui_point origin = offset != nullptr ? *offset : ui_point{0, 0};
    // The origin moves by the margins because children count their positions from inside the
    // frame.
    origin.x -= frame.left;
    origin.y -= frame.top;
    // For the layout itself, for a bar or for no child at all, the background is the layout's full
    // frame, which does not scroll.
    if (child == layout || child == DB_HANDLE_ERROR || _ui_krn_is_sub_component(child) == 1) {
        const ui_rect whole = {origin.x, origin.y, int_or(layout, ATTR_WIDTH, 0), int_or(layout, ATTR_HEIGHT, 0)};
        draw_frame(layout, gfx, whole, {true, true, true});
        return 0;
    }
    const db_handle horizontal_bar = scrolled_scroll_bar(layout, BAR_HORIZONTAL);
    const db_handle vertical_bar = scrolled_scroll_bar(layout, BAR_VERTICAL);
    // For an instance the origin follows the scrolled distance. A bar that is provided counts
    // while it is shown and sensitive; one that is not provided counts in any state, since the
    // layout can still be scrolled through it.
    if (horizontal_bar != DB_HANDLE_ERROR &&
        (!provides_horizontal(layout) || (bar_shown(horizontal_bar) && flag(horizontal_bar, ATTR_SENSITIVE))))
        origin.x += int_or(horizontal_bar, ATTR_INTEGER, 0);
    // The vertical value includes the viewport height, so the layout's height less the frame is
    // taken off. With height 104, margins of 2 and a value of 350 the origin moves by 250.
    if (vertical_bar != DB_HANDLE_ERROR &&
        (!provides_vertical(layout) || (bar_shown(vertical_bar) && flag(vertical_bar, ATTR_SENSITIVE))))
        origin.y += int_or(vertical_bar, ATTR_INTEGER, 0) + frame.bottom + frame.top - int_or(layout, ATTR_HEIGHT, 0);
    return scrolled_superclass().parent_draw_background != nullptr
               ? scrolled_superclass().parent_draw_background(layout, child, area, leave_out, &origin, gfx)
               : 0;
}

int scrlayout_draw_foreground(db_handle layout, ui_gfx* gfx, const ui_rect* area)
{
    draw_frame(layout, gfx, *area, {false, true, true});
    for (int32_t which : {BAR_VERTICAL, BAR_HORIZONTAL}) {
        const db_handle bar = scrolled_scroll_bar(layout, which);
        if (!bar_shown(bar))
            continue;
        // The bar's position counts from the layout's corner, so it is shifted by where the layout
        // is being drawn.
        const ui_rect rect = {area->x + int_or(bar, ATTR_X, 0), area->y + int_or(bar, ATTR_Y, 0),
                              int_or(bar, ATTR_WIDTH, 0), int_or(bar, ATTR_HEIGHT, 0)};
        (void)_ui_krn_draw_foreground(bar, &rect, gfx);
    }
    const frame_margins frame = scrolled_frame_of(layout);
    const ui_rect content = {area->x + frame.left, area->y + frame.top, area->width - frame.left - frame.right,
                             area->height - frame.top - frame.bottom};
    if (const int32_t colour = background_of(layout); !no_colour(colour))
        fill(gfx, colour, content);
    const db_handle vertical_bar = scrolled_scroll_bar(layout, BAR_VERTICAL);
    const int32_t offset =
        vertical_bar != DB_HANDLE_ERROR ? std::max(0, int_or(vertical_bar, ATTR_INTEGER, 0) - content.height) : 0;
    const int32_t count = instance_count(layout);
    for (int32_t i = 0; i < count; ++i) {
        const db_handle instance = instance_at(layout, i);
        if (instance == DB_HANDLE_ERROR || !shows(instance))
            continue;
        const int32_t width = int_or(instance, ATTR_WIDTH, 0);
        const int32_t height = int_or(instance, ATTR_HEIGHT, 0);
        if (width <= 0 || height <= 0)
            continue;
        const ui_rect placed = {content.x + int_or(instance, ATTR_X, 0), content.y + int_or(instance, ATTR_Y, 0) - offset,
                                width, height};
        // The part of the instance inside the content area: the larger of the starts and the
        // smaller of the ends. If nothing is left the instance is skipped before a buffer is
        // opened for it.
        const int32_t left = std::max(placed.x, content.x);
        const int32_t top = std::max(placed.y, content.y);
        const int32_t right = std::min(placed.x + width, content.x + content.width);
        const int32_t bottom = std::min(placed.y + height, content.y + content.height);
        if (right <= left || bottom <= top)
            continue;
        // The instance draws itself whole into a buffer of its own size, and just the visible part
        // is copied out. With the content area from 0 to 100, one placed at -30 and 50 high is
        // copied from its row 30, 20 rows high, to 0.
        ui_gfx offscreen;
        // A buffer that cannot be opened costs this one instance; the others are still drawn.
        if (_ui_gfx_open_offscreen(gfx, width, height, &offscreen) != 0)
            continue;
        const ui_rect own = {0, 0, width, height};
        (void)_ui_krn_draw_foreground(instance, &own, &offscreen);
        (void)_ui_gfx_copy_area(gfx, left, top, right - left, bottom - top, &offscreen, left - placed.x,
                                top - placed.y, UI_GFX_ROP_COPY);
        (void)_ui_gfx_close(&offscreen);
    }
    return 0;
}

} // namespace scrlayout
