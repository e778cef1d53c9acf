// This module implements the ToolBar's platform level and drawing: a main
// view that draws the tool bar's background and holds its items' views,
// an optional grip view through which the tool bar is dragged, moving
// them, and drawing the tool bar with its items into a context.
#include <algorithm>
#include <cstring>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/buttons/internal/toolbar_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace toolbar;

namespace {

// The platform record: main view, grip view (the main view without a
// grip) and nursery (the main view).
struct toolbar_parts {
    // Slot 1 repeats slot 0 when there is no grip, and slot 2 also repeats slot 0. The entries are
    // therefore not three separate views, and code that destroys or counts them must compare the
    // pointers first.
    ui_view* views[3];
};

// A null answer means the tool bar has no platform record, and the functions below use that as
// their test for being realized.
toolbar_parts* toolbar_parts_of(db_handle tool_bar)
{
    return holds(tool_bar, ATTR_CLASS_PARTS) ? static_cast<toolbar_parts*>(_ui_attr_retrieve_ptr(tool_bar, ATTR_CLASS_PARTS))
                                             : nullptr;
}

ui_view* main_view(db_handle tool_bar)
{
    toolbar_parts* parts = toolbar_parts_of(tool_bar);
    return parts != nullptr ? parts->views[0] : nullptr;
}

// Equal pointers mean that no grip was made, so null is returned. That keeps callers from drawing
// or placing the main view as though it were the grip.
ui_view* grip_view(db_handle tool_bar)
{
    toolbar_parts* parts = toolbar_parts_of(tool_bar);
    return parts != nullptr && parts->views[1] != parts->views[0] ? parts->views[1] : nullptr;
}

db_handle tool_bar_of(const ui_view* view)
{
    return view != nullptr ? view->component : DB_HANDLE_ERROR;
}

// The same part is used for measuring the grip and for drawing it, so the two agree in either
// orientation.
int32_t grip_part(db_handle tool_bar)
{
    return vertical(tool_bar) ? PART_VERT_BUTTON : PART_HORZ_BUTTON;
}

// The grip's rectangle in the tool bar's coordinates.
ui_rect grip_rect(db_handle tool_bar)
{
    // The grip starts at the top left margin, takes its thickness from the style and fills the
    // tool bar across. With margins of 2 all round, a horizontal bar of 200 by 30 gives {2, 2,
    // style width, 26}. A vertical bar of 30 by 200 gives {2, 2, 26, style height}.
    const margins edges = toolbar_margins_of(tool_bar);
    ui_size size = {0, 0};
    (void)_ui_style_get_size(int_or(tool_bar, ATTR_STYLE_ID, 0), grip_part(tool_bar), &size);
    const int32_t width = int_or(tool_bar, ATTR_WIDTH, 0);
    const int32_t height = int_or(tool_bar, ATTR_HEIGHT, 0);
    if (vertical(tool_bar))
        return {edges.left, edges.top, width - edges.left - edges.right, size.height};
    return {edges.left, edges.top, size.width, height - edges.top - edges.bottom};
}

void draw_grip(db_handle tool_bar, ui_gfx* gfx, const ui_rect& rect, bool from_grip_view)
{
    const int32_t style = int_or(tool_bar, ATTR_STYLE_ID, 0);
    const int32_t part = grip_part(tool_bar);
    // A grip part that is not opaque lets the tool bar show through, so the tool bar's background
    // is painted first in the grip's own view. When drawing into a context, the caller has already
    // painted it.
    if (from_grip_view && _ui_style_part_is_opaque(style, part, 0) == 0) {
        const margins edges = toolbar_margins_of(tool_bar);
        // The grip view's origin lies at the left and top margins of the tool bar, so the
        // background is shifted back by them. With margins of 2 the offset is {-2, -2}, which
        // lines the pattern up with the main view.
        const ui_point offset = {-edges.left, -edges.top};
        (void)toolbar_parent_draw_background(tool_bar, tool_bar, &rect, nullptr, &offset, gfx);
    }
    (void)_ui_style_draw_background(gfx, style, part, 0, &rect, nullptr, nullptr);
}

int main_draw(ui_view* view, void* argument)
{
    const db_handle tool_bar = tool_bar_of(view);
    ui_gfx buffered;
    // Drawing goes into an off-screen buffer first. If that cannot be opened, nothing is drawn and
    // the event still counts as handled.
    if (_ui_gfx_open_double_buffered(nullptr, static_cast<ui_gfx*>(argument), &buffered) != 0)
        return 0;
    ui_rect bounds = {0, 0, 0, 0};
    (void)_ui_gfx_get_bounds(&buffered, &bounds);
    (void)toolbar_parent_draw_background(tool_bar, tool_bar, &bounds, nullptr, nullptr, &buffered);
    (void)_ui_gfx_close(&buffered);
    (void)_ui_krn_redraw_overlapping(tool_bar, nullptr);
    // The overlapping components were redrawn after the buffer was closed. Done earlier, their
    // drawing could be covered when the buffered background reached the view.
    return 0;
}

int grip_draw(ui_view* view, void* argument)
{
    const db_handle tool_bar = tool_bar_of(view);
    ui_gfx buffered;
    if (_ui_gfx_open_double_buffered(nullptr, static_cast<ui_gfx*>(argument), &buffered) != 0)
        return 0;
    // The rectangle is in the grip view's own coordinates and so starts at 0, 0, unlike the one
    // from grip_rect, which is relative to the tool bar.
    draw_grip(tool_bar, &buffered, {0, 0, view->width, view->height}, true);
    (void)_ui_gfx_close(&buffered);
    return 0;
}

int grip_enter(ui_view* view, void*)
{
    (void)_ui_help_notify(tool_bar_of(view), HELP_ENTER);
    return 0;
}

int grip_motion(ui_view* view, void*)
{
    (void)_ui_help_notify(tool_bar_of(view), HELP_MOTION);
    return 0;
}

int grip_leave(ui_view* view, void*)
{
    (void)_ui_help_notify(tool_bar_of(view), HELP_LEAVE);
    return 0;
}

// The event's point in the tool bar's coordinates.
ui_point toolbar_bar_point(db_handle tool_bar, const void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    ui_point point{event->x, event->y};
    _ui_view_translate_coords(main_view(tool_bar), nullptr, &point.x, &point.y);
    return point;
}

// A press on the grip grabs the pointer and arms a drag of the tool bar.
int grip_press(ui_view* view, void* argument)
{
    const db_handle tool_bar = tool_bar_of(view);
    const ui_point point = toolbar_bar_point(tool_bar, argument);
    (void)_ui_help_notify(tool_bar, HELP_RESET);
    // The grab keeps later pointer events coming to the grip even when the pointer leaves it.
    // grip_drag and grip_release both test for it, so a drag without a press that began here is
    // ignored.
    _ui_view_grab(view, 1);
    (void)uiplat::_ui_dnd_arm(tool_bar, point.x, point.y, nullptr);
    return 0;
}

// Dragged out of the armed area, the tool bar's drag starts.
int grip_drag(ui_view* view, void* argument)
{
    if (_ui_view_get_grab() != view)
        return 0;
    const db_handle tool_bar = tool_bar_of(view);
    const ui_point point = toolbar_bar_point(tool_bar, argument);
    // A result of 0 means that no drag has started yet, so the movement is still reported to the
    // help as ordinary motion.
    if (uiplat::_ui_dnd_check_start(tool_bar, point.x, point.y) == 0)
        (void)_ui_help_notify(tool_bar, HELP_MOTION);
    return 0;
}

int grip_release(ui_view* view, void*)
{
    // The grab is released just when this view holds it, so that a grab taken by another view in
    // the meantime is left alone.
    if (_ui_view_get_grab() == view)
        _ui_view_grab(view, 0);
    (void)_ui_help_notify(tool_bar_of(view), HELP_RESET);
    return 0;
}

int grip_other_press(ui_view* view, void*)
{
    (void)_ui_help_notify(tool_bar_of(view), HELP_RESET);
    return 0;
}

const ui_view_handler_table& main_handlers()
{
    // The table is built on the first call and lives until the program ends. Views are created
    // with its address, so it must outlive them and could not be a plain local.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, main_draw},
    });
    return table;
}

const ui_view_handler_table& grip_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, grip_draw},
        {UI_EVENT_ENTER, grip_enter},
        {UI_EVENT_MOTION, grip_motion},
        {UI_EVENT_LEAVE, grip_leave},
        {UI_EVENT_LEFT_PRESS, grip_press},
        {UI_EVENT_LEFT_DRAG, grip_drag},
        {UI_EVENT_LEFT_RELEASE, grip_release},
        {UI_EVENT_MIDDLE_PRESS, grip_other_press},
        {UI_EVENT_RIGHT_PRESS, grip_other_press},
    });
    return table;
}

// ---- The native platform row -------------------------------------------------------------

void toolbar_apply_input_and_cursor(db_handle tool_bar)
{
    ui_view* view = main_view(tool_bar);
    if (view == nullptr)
        return;
    comp::apply_mouse_input(tool_bar, view);
    // The cursor is applied to the main view. The grip keeps the sizing cursor it was given when
    // it was made.
    comp::show_cursor(view, text_or_null(tool_bar, ATTR_CURSOR));
}

// Builds the views and the record in one go. The record is stored in the tool bar at the end, so
// until then other functions still see the tool bar as unrealized.
int toolbar_native_realize(db_handle tool_bar)
{
    ui_view* nursery = comp::parent_nursery(_ui_krn_get_parent(tool_bar), tool_bar);
    if (nursery == nullptr)
        return -1;
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &main_handlers());
    auto* parts = static_cast<toolbar_parts*>(getmem(sizeof(toolbar_parts)));
    // Both allocations are tested together, and whichever succeeded is given back, so a failure
    // leaves neither a view nor a record behind.
    if (view == nullptr || parts == nullptr) {
        _ui_view_destroy(&view);
        freemem(parts);
        return -1;
    }
    view->component = tool_bar;
    _ui_view_add_child(nursery, view, UI_VIEW_INSERT_AFTER, nullptr);
    // The main view stands in for the grip until a real one is made. If the tool bar is no drag
    // site or the grip's creation fails, the tool bar still works but cannot be dragged by a grip.
    ui_view* grip = view;
    if (flag(tool_bar, ATTR_VALID_DRAG_SITE)) {
        ui_view* made = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &grip_handlers());
        if (made != nullptr) {
            made->component = tool_bar;
            // The grip is a child of the main view, so it moves with it and its geometry is given
            // in the tool bar's coordinates.
            _ui_view_add_child(view, made, UI_VIEW_INSERT_AFTER, nullptr);
            _ui_view_set_hidden(made, 0);
            _ui_view_set_cursor(made, vertical(tool_bar) ? "UI vert size cursor image" : "UI horz size cursor image");
            grip = made;
        }
    }
    parts->views[0] = view;
    parts->views[1] = grip;
    parts->views[2] = view;
    (void)_ui_attr_modify_ptr(tool_bar, ATTR_CLASS_PARTS, parts);
    toolbar_apply_input_and_cursor(tool_bar);
    return 0;
}

// Brings an attribute change to the views. An unrealized tool bar needs nothing, since realizing
// it reads the attributes afresh, and attributes not listed are accepted with 0.
int toolbar_native_modify_notify(db_handle tool_bar, int32_t attribute)
{
    ui_view* view = main_view(tool_bar);
    if (view == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(tool_bar, view);
        return 0;
    case ATTR_STYLE_AWARE:
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
    case ATTR_STYLE:
        _ui_view_invalidate(view, nullptr);
        // The grip is a view of its own with its own draw handler, so it is invalidated separately
        // from the main view.
        if (ui_view* grip = grip_view(tool_bar))
            _ui_view_invalidate(grip, nullptr);
        (void)_ui_krn_redraw_overlapping(tool_bar, nullptr);
        return 0;
    case ATTR_CURSOR:
    case ATTR_MOUSE_INPUT:
        toolbar_apply_input_and_cursor(tool_bar);
        return 0;
    default:
        return 0;
    }
}

int toolbar_native_unrealize(db_handle tool_bar)
{
    toolbar_parts* parts = toolbar_parts_of(tool_bar);
    if (parts == nullptr)
        return 0;
    // The grip goes before its parent view, and just when it is a view of its own. Without the
    // comparison a tool bar without a grip would have its main view destroyed twice.
    if (parts->views[1] != parts->views[0])
        _ui_view_destroy(&parts->views[1]);
    _ui_view_destroy(&parts->views[0]);
    freemem(parts);
    (void)_ui_attr_modify_ptr(tool_bar, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

// Places the main view by the tool bar's rectangle and, if one is given, the grip by its own. It
// fails with -1 when there is no main view, so realizing has to come first.
int toolbar_native_set_geometry(db_handle tool_bar, const ui_rect* rectangle, const ui_rect* grip)
{
    ui_view* view = main_view(tool_bar);
    if (view == nullptr)
        return -1;
    _ui_view_set_geometry(view, rectangle, 1, 1);
    if (grip != nullptr) {
        if (ui_view* grip_part_view = grip_view(tool_bar))
            _ui_view_set_geometry(grip_part_view, grip, 1, 1);
    }
    // A visible tool bar is unhidden after it has been placed, so it does not appear at an old or
    // empty position.
    if (flag(tool_bar, ATTR_VISIBLE)) {
        if (view->hidden != 0)
            _ui_view_set_hidden(view, 0);
        (void)_ui_krn_redraw_overlapping(tool_bar, nullptr);
    }
    return 0;
}

int toolbar_refuse_inst(db_handle)
{
    return -1;
}
int toolbar_refuse_attr(db_handle, int32_t)
{
    return -1;
}
int toolbar_refuse_geometry(db_handle, const ui_rect*, const ui_rect*)
{
    return -1;
}

// Every entry answers -1, so a platform with this row reports failure. A row of null entries
// differs: toolbar_realize treats it as success with nothing to do.
constexpr toolbar_platform_row s_toolbar_refusing = {toolbar_refuse_inst, toolbar_refuse_attr, toolbar_refuse_inst, toolbar_refuse_geometry};
constexpr toolbar_platform_row s_toolbar_rows[] = {
    {nullptr, nullptr, nullptr, nullptr},
    s_toolbar_refusing,
    s_toolbar_refusing,
    s_toolbar_refusing,
    {toolbar_native_realize, toolbar_native_modify_notify, toolbar_native_unrealize, toolbar_native_set_geometry},
};

} // namespace

namespace toolbar {

const toolbar_platform_row& toolbar_platform()
{
    // The row is chosen from the platform number at each call, so the table's order is part of its
    // meaning and rows must not be rearranged.
    return comp::row_for(s_toolbar_rows, _ui_get_sysdep_row());
}

int toolbar_platform_modify_notify(db_handle tool_bar, int32_t attribute)
{
    return comp::call_row_slot(toolbar_platform().modify_notify, tool_bar, attribute);
}

int toolbar_realize(db_handle tool_bar)
{
    // Safe to repeat: an existing record gives 0 at once. A platform without a realize entry also
    // gives 0 and leaves no record, so success alone does not prove that views exist.
    if (toolbar_parts_of(tool_bar) != nullptr || toolbar_platform().realize == nullptr)
        return 0;
    return toolbar_platform().realize(tool_bar);
}

bool has_grip(db_handle tool_bar)
{
    return grip_view(tool_bar) != nullptr;
}

void move_views(db_handle tool_bar)
{
    // Without a record there is nothing to place, so layout code can call this before the tool bar
    // is realized.
    if (toolbar_parts_of(tool_bar) == nullptr || toolbar_platform().set_geometry == nullptr)
        return;
    // Missing attributes count as 0. The rectangle comes from the stored attributes, so a new
    // position or size must be written to them before this call.
    const ui_rect rectangle = {int_or(tool_bar, ATTR_X, 0), int_or(tool_bar, ATTR_Y, 0), int_or(tool_bar, ATTR_WIDTH, 0),
                               int_or(tool_bar, ATTR_HEIGHT, 0)};
    if (has_grip(tool_bar)) {
        const ui_rect grip = grip_rect(tool_bar);
        (void)toolbar_platform().set_geometry(tool_bar, &rectangle, &grip);
    } else {
        (void)toolbar_platform().set_geometry(tool_bar, &rectangle, nullptr);
    }
}

void redraw_main(db_handle tool_bar)
{
    if (ui_view* view = main_view(tool_bar)) {
        _ui_view_invalidate(view, nullptr);
        (void)_ui_krn_redraw_overlapping(tool_bar, nullptr);
    }
}

// Realizes the tool bar if needed and then places its views. The point is not used, since
// move_views reads the position from the attributes.
int toolbar_reposition(db_handle tool_bar, const ui_point*)
{
    if (toolbar_realize(tool_bar) == -1)
        return -1;
    move_views(tool_bar);
    return 0;
}

// Gives the view in which the items create their own. Asking for it realizes the tool bar on
// demand, so items may be created before the tool bar was first placed.
int toolbar_get_nursery(db_handle tool_bar, void** nursery)
{
    if (toolbar_parts_of(tool_bar) == nullptr) {
        if (toolbar_realize(tool_bar) == -1) {
            *nursery = nullptr;
            return -1;
        }
        // A fresh view is placed at once if the layout has already produced a size. While either
        // measure is zero or negative, placing waits for a later move_views.
        if (int_or(tool_bar, ATTR_WIDTH, 0) > 0 && int_or(tool_bar, ATTR_HEIGHT, 0) > 0)
            move_views(tool_bar);
    }
    // The record is read again because realizing may have just created it. It can still be absent
    // on a platform with no realize entry, and then the nursery is null with a result of 0.
    toolbar_parts* parts = toolbar_parts_of(tool_bar);
    *nursery = parts != nullptr ? parts->views[2] : nullptr;
    return 0;
}

int toolbar_unrealize(db_handle tool_bar)
{
    if (!is_realized(tool_bar))
        return 0;
    int result = 0;
    // Items are unrealized before the tool bar because their views lie inside its main view. One
    // failure is remembered in the result but does not stop the others.
    for (db_handle child = db_first_subkey(tool_bar); child != DB_HANDLE_ERROR; child = db_next_subkey(tool_bar, child)) {
        if (_ui_krn_unrealize(child) == -1)
            result = -1;
    }
    if (toolbar_platform().unrealize != nullptr && toolbar_platform().unrealize(tool_bar) == -1)
        result = -1;
    (void)_ui_attr_modify_ptr(tool_bar, ATTR_CLASS_PARTS, nullptr);
    return result;
}

// Paints the tool bar's background for itself or for a child. An undecorated tool bar, or a style
// without this part, leaves the work to the superclass.
int toolbar_parent_draw_background(db_handle tool_bar, db_handle child, const ui_rect* area,
                                   const ui_rect* leave_out, const ui_point* offset, ui_gfx* gfx)
{
    const int32_t style = int_or(tool_bar, ATTR_STYLE_ID, 0);
    const int32_t part = style_part(tool_bar);
    const ui_point origin = offset != nullptr ? *offset : ui_point{0, 0};
    KrnDrawBackgroundFn* parent_background = toolbar_superclass().parent_draw_background;
    if (!flag(tool_bar, ATTR_DECORATED) || _ui_style_part_defined(style, part, 0) == 0)
        return parent_background != nullptr ? parent_background(tool_bar, child, area, leave_out, &origin, gfx) : 0;
    // A part that is not opaque would mix with whatever was in the context, so the superclass's
    // background is laid under it first.
    if (_ui_style_part_is_opaque(style, part, 0) == 0 && parent_background != nullptr)
        (void)parent_background(tool_bar, child, area, leave_out, &origin, gfx);
    // The style part is drawn at the tool bar's full size from the origin, with the area as its
    // limit. A small area thus shows the matching piece of the whole pattern and not a shrunken
    // copy.
    const ui_rect whole = {origin.x, origin.y, int_or(tool_bar, ATTR_WIDTH, 0), int_or(tool_bar, ATTR_HEIGHT, 0)};
    return _ui_style_draw_background(gfx, style, part, 0, &whole, area, nullptr);
}

// Draws the tool bar with its items into a context, with the area's corner as the tool bar's
// origin. The order is colour, decoration, grip and items, each over the one before.
int toolbar_draw_foreground(db_handle tool_bar, ui_gfx* gfx, const ui_rect* area)
{
    const int32_t colour = int_or(tool_bar, ATTR_BACKGROUND, NO_COLOR);
    if (colour != NO_COLOR) {
        ui_gfx_brush brush = _ui_gfx_brush_create(gfx, colour, 0);
        (void)_ui_gfx_fill_rect(gfx, brush, area->x, area->y, area->width, area->height);
        (void)_ui_gfx_brush_delete(&brush);
    }
    if (flag(tool_bar, ATTR_DECORATED)) {
        const ui_point origin = {area->x, area->y};
        (void)toolbar_parent_draw_background(tool_bar, tool_bar, area, nullptr, &origin, gfx);
    }
    if (has_grip(tool_bar)) {
        ui_rect grip = grip_rect(tool_bar);
        // grip_rect is relative to the tool bar, so the area's corner is added. A grip at 2, 2 in
        // an area at 100, 50 is drawn at 102, 52.
        grip.x += area->x;
        grip.y += area->y;
        draw_grip(tool_bar, gfx, grip, false);
    }
    const db_handle shown = child_named(tool_bar, text_or_null(tool_bar, ATTR_ITEM_VISIBLE));
    for (db_handle child = db_first_subkey(tool_bar); child != DB_HANDLE_ERROR; child = db_next_subkey(tool_bar, child)) {
        // When the recorded shown item exists it is the one item drawn. When the name matches no
        // child, the filter falls away and the other tests decide.
        if (shown != DB_HANDLE_ERROR && child != shown)
            continue;
        // An item without the visible attribute counts as visible and is skipped just when the
        // attribute is present and off.
        if (holds(child, ATTR_VISIBLE) && !flag(child, ATTR_VISIBLE))
            continue;
        const ui_rect rect = {int_or(child, ATTR_X, 0) + area->x, int_or(child, ATTR_Y, 0) + area->y,
                              int_or(child, ATTR_WIDTH, 0), int_or(child, ATTR_HEIGHT, 0)};
        (void)_ui_krn_draw_foreground(child, &rect, gfx);
    }
    return 0;
}

} // namespace toolbar
