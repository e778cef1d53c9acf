// This module implements the UserDefined platform level: the component's
// view, which container children live in directly, and one placement view
// per leaf child, inside which the child's own view sits at (0, 0); their
// drawing, the popup help of the pointer, and the placement and stacking
// of the views.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/containers/internal/userdef_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_view.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace userdef;

namespace {

// A background of NO_FILL draws nothing at all, whereas NO_COLOR makes the component's view draw
// the parent's background.
constexpr int32_t NO_FILL = -1;

// The platform record: the component's view in the three common places,
// then the placement views by child position.
struct userdef_parts {
    // userdef_native_create puts the same view in the three places, so destruction releases just
    // views[0]; releasing the others too would free it twice.
    ui_view* views[3];
    // Array owned by this record and indexed by child position. An entry is null where no
    // placement view has been made, and placement_count includes such entries.
    ui_view** placements;
    int32_t placement_count;
};

// Gives nullptr while the component has no platform record, so the functions below can use it as
// the test for a missing platform level.
userdef_parts* userdef_parts_of(db_handle component)
{
    return holds(component, ATTR_CLASS_PARTS)
               ? static_cast<userdef_parts*>(_ui_attr_retrieve_ptr(component, ATTR_CLASS_PARTS))
               : nullptr;
}

void userdef_fill(ui_gfx* gfx, int32_t colour, const ui_rect& rect)
{
    (void)_ui_gfx_set_fg_color(gfx, colour);
    (void)_ui_gfx_fill_rects(gfx, 0, &rect, 1);
}

// The area starts at (0, 0) because drawing uses the view's own coordinates, not its position in
// the parent. The background is read at draw time, so a changed colour shows at the next draw
// without being stored in the view.
int userdef_view_draw(ui_view* view, void* argument)
{
    const db_handle component = view->component;
    auto* gfx = static_cast<ui_gfx*>(argument);
    const ui_rect area = {0, 0, view->width, view->height};
    const int32_t colour = int_or(component, ATTR_BACKGROUND, NO_COLOR);
    if (colour == NO_COLOR) {
        const ui_point origin = {0, 0};
        (void)_ui_krn_parent_draw_background(component, &area, nullptr, &origin, gfx);
    } else if (colour != NO_FILL) {
        userdef_fill(gfx, colour, area);
    }
    return 0;
}

// Turns pointer events into help notices. An insensitive component gives none, and an event that
// is neither enter nor leave counts as motion, which covers the left-button drags passed on by
// userdef_view_drag.
int userdef_view_help(ui_view* view, void* argument)
{
    const db_handle component = view->component;
    const auto* event = static_cast<const ui_view_event*>(argument);
    if (!sensitive(component))
        return 0;
    const bool crossing = event->type == UI_EVENT_ENTER || event->type == UI_EVENT_LEAVE;
    // The crossing bits are looked at just for enter and leave events, so this mark does not hold
    // back a motion.
    if (crossing && (event->crossing & CROSSING_NO_HELP) != 0)
        return 0;
    const int32_t help = event->type == UI_EVENT_ENTER ? HELP_ENTER
                         : event->type == UI_EVENT_LEAVE ? HELP_LEAVE
                                                          : HELP_MOTION;
    (void)_ui_help_notify(component, help);
    return 0;
}

// A left-button motion may start a drag of the component first.
int userdef_view_drag(ui_view* view, void* argument)
{
    const db_handle component = view->component;
    if (!sensitive(component))
        return 0;
    const auto* event = static_cast<const ui_view_event*>(argument);
    ui_point point = {event->x, event->y};
    // The drag check gets translated coordinates, while the event keeps the view's own ones. They
    // are worked on in a local copy, so userdef_view_help below receives the event unchanged.
    _ui_view_translate_coords(view, nullptr, &point.x, &point.y);
    (void)uiplat::_ui_dnd_check_start(component, point.x, point.y);
    return userdef_view_help(view, argument);
}

// Tab moves the focus on; every other key goes to the component.
int userdef_view_key_down(ui_view* view, void* argument)
{
    const auto key = static_cast<int32_t>(static_cast<const ui_view_event*>(argument)->key);
    // The key's code sits in bits 16 to 23. For example, 0x01120041 shifted by 16 is 0x0112, and
    // the mask leaves 0x12 to compare with KEY_TAB. Both branches pass on the full key, with its
    // other bits intact.
    if (((key >> 16) & 0xFF) == KEY_TAB)
        (void)_ui_krn_move_focus(view->component, key);
    else
        _ui_component_key_input(view->component, key);
    return 0;
}

// The table is built on the first call and then shared by the views of the class. It is static
// because its address is given to each view.
const ui_view_handler_table& userdef_view_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, userdef_view_draw},
        {UI_EVENT_ENTER, userdef_view_help},
        {UI_EVENT_MOTION, userdef_view_help},
        {UI_EVENT_LEAVE, userdef_view_help},
        {UI_EVENT_LEFT_DRAG, userdef_view_drag},
        {UI_EVENT_KEY_DOWN, userdef_view_key_down},
    });
    return table;
}

// A placement view shows its child's background, unless it has none.
int placement_draw(ui_view* view, void* argument)
{
    const int32_t colour = int_or(view->component, ATTR_BACKGROUND, NO_COLOR);
    if (colour != NO_COLOR && colour != NO_FILL)
        userdef_fill(static_cast<ui_gfx*>(argument), colour, {0, 0, view->width, view->height});
    return 0;
}

const ui_view_handler_table& placement_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({{UI_EVENT_DRAW, placement_draw}});
    return table;
}

// ---- The native platform row ------------------------------------------------------------------

int userdef_native_create(db_handle parent, db_handle component)
{
    ui_view* nursery = comp::parent_nursery(parent, component);
    if (nursery == nullptr)
        return -1;
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &userdef_view_handlers());
    auto* parts = static_cast<userdef_parts*>(getmem(sizeof(userdef_parts)));
    // Either allocation may have failed, so both are released here. Nothing has been attached to
    // the nursery or stored in the component yet, so there is nothing else to undo.
    if (view == nullptr || parts == nullptr) {
        _ui_view_destroy(&view);
        freemem(parts);
        return -1;
    }
    // The drawing and event handlers find their component through this field, so it is set before
    // the view joins the nursery.
    view->component = component;
    _ui_view_add_child(nursery, view, UI_VIEW_INSERT_AFTER, nullptr);
    *parts = {{view, view, view}, nullptr, 0};
    (void)_ui_attr_modify_ptr(component, ATTR_CLASS_PARTS, parts);
    (void)_ui_window_modify_notify(component, ATTR_MOUSE_INPUT);
    (void)_ui_window_modify_notify(component, ATTR_CURSOR);
    return 0;
}

// Placement views are children of the component's view, so they go first, then their array, then
// the view and the record. Clearing the attribute at the end makes later lookups find no platform
// level instead of a freed record. Without a record there is nothing to do and the result is 0.
int userdef_native_destroy(db_handle component)
{
    userdef_parts* parts = userdef_parts_of(component);
    if (parts == nullptr)
        return 0;
    for (int32_t i = 0; i < parts->placement_count; ++i)
        _ui_view_destroy(&parts->placements[i]);
    freemem(parts->placements);
    _ui_view_destroy(&parts->views[0]);
    freemem(parts);
    (void)_ui_attr_modify_ptr(component, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

int userdef_native_resize(db_handle component, const ui_rect* rectangle)
{
    ui_view* view = component_view(component);
    if (view == nullptr)
        return -1;
    _ui_view_set_geometry(view, rectangle, 1, 1);
    // A resize shows the view again when ATTR_VISIBLE is set but does not hide it when the flag is
    // off.
    if (flag(component, ATTR_VISIBLE) && view->hidden != 0)
        _ui_view_set_hidden(view, 0);
    return 0;
}

// Nothing is cached that would need a refresh, since the draw handlers read the background from
// the component each time.
int userdef_native_refresh(db_handle)
{
    return 0;
}

int userdef_native_create_placement(db_handle component, int32_t position)
{
    // Growing the array comes first and may fail without a result of its own. The range test below
    // catches that, because placement_count then stays at or below the position.
    reserve_placement(component, position);
    userdef_parts* parts = userdef_parts_of(component);
    if (parts == nullptr || position < 0 || position >= parts->placement_count)
        return -1;
    // A view already at this position is kept, so a repeated call succeeds without making a second
    // one.
    if (parts->placements[position] != nullptr)
        return 0;
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &placement_handlers());
    if (view == nullptr)
        return -1;
    // The child at that position, whose background the view shows.
    int32_t at = 0;
    // Stays DB_HANDLE_ERROR if the component has fewer children than the position asks for.
    view->component = DB_HANDLE_ERROR;
    for (db_handle child = db_first_subkey(component); child != DB_HANDLE_ERROR;
         child = db_next_subkey(component, child), ++at) {
        if (at == position)
            view->component = child;
    }
    _ui_view_add_child(parts->views[0], view, UI_VIEW_INSERT_BEFORE, nullptr);
    // The view has no rectangle yet, so it stays hidden until userdef_native_place gives it one
    // with a positive size.
    _ui_view_set_hidden(view, 1);
    parts->placements[position] = view;
    return 0;
}

int userdef_native_destroy_placement(db_handle component, int32_t position)
{
    userdef_parts* parts = userdef_parts_of(component);
    if (parts == nullptr || position < 0 || position >= parts->placement_count)
        return 0;
    _ui_view_destroy(&parts->placements[position]);
    // The later views move down one place, so that positions keep matching the children once the
    // child is gone. With views A, B and C, destroying position 1 leaves A and C and a count of 2.
    // The array itself is not made smaller.
    std::copy(parts->placements + position + 1, parts->placements + parts->placement_count,
              parts->placements + position);
    --parts->placement_count;
    return 0;
}

// Sets geometry, visibility and stacking in one step. A null rectangle leaves the first two as
// they are and just restacks the view.
int userdef_native_place(db_handle component, ui_view* view, const ui_rect* rectangle, ui_view* sibling)
{
    if (view == nullptr)
        return -1;
    if (rectangle != nullptr) {
        _ui_view_set_geometry(view, rectangle, 1, 1);
        // A rectangle with no area hides the view: 100 by 0 is hidden, 100 by 1 is shown.
        _ui_view_set_hidden(view, rectangle->width > 0 && rectangle->height > 0 ? 0 : 1);
    }
    // Restacking needs a parent, and a sibling under the same parent. If the sibling belongs
    // elsewhere, the order is left alone and the call still succeeds.
    if (view->parent != nullptr && (sibling == nullptr || sibling->parent == view->parent))
        (void)_ui_view_insert(view, view->parent, UI_VIEW_INSERT_AFTER, sibling);
    (void)_ui_krn_redraw_overlapping(component, nullptr);
    return 0;
}

int userdef_refuse_create(db_handle, db_handle)
{
    return -1;
}
int userdef_refuse_attr(db_handle, int32_t)
{
    return -1;
}
int userdef_refuse_inst(db_handle)
{
    return -1;
}
int userdef_refuse_rect(db_handle, const ui_rect*)
{
    return -1;
}
int userdef_refuse_placement(db_handle, int32_t)
{
    return -1;
}
int userdef_refuse_place(db_handle, ui_view*, const ui_rect*, ui_view*)
{
    return -1;
}

// Has the same slot order as the native row below, with a function of matching signature in each
// place. A component on such a row fails with -1 instead of meeting a null slot.
constexpr userdef_platform_row s_userdef_refusing = {
    userdef_refuse_create, userdef_refuse_attr,      userdef_refuse_inst,      userdef_refuse_rect,
    userdef_refuse_inst,   userdef_refuse_placement, userdef_refuse_placement, userdef_refuse_place,
};
// Indexed by the number from _ui_get_sysdep_row, so the order of the rows must not change. Row 0
// has null slots, which realize treats as nothing to create; rows 1 to 3 refuse, and row 4 is the
// native one.
constexpr userdef_platform_row s_userdef_rows[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    s_userdef_refusing,
    s_userdef_refusing,
    s_userdef_refusing,
    {userdef_native_create, _ui_window_modify_notify, userdef_native_destroy, userdef_native_resize,
     userdef_native_refresh, userdef_native_create_placement, userdef_native_destroy_placement, userdef_native_place},
};

} // namespace

namespace userdef {

const userdef_platform_row& userdef_platform()
{
    return comp::row_for(s_userdef_rows, _ui_get_sysdep_row());
}

// Can be called repeatedly, since a realized component returns 0 at once. A row without a create
// slot also gives 0, so callers that need a view must still check is_realized.
int realize(db_handle component)
{
    if (is_realized(component) || userdef_platform().create == nullptr)
        return 0;
    return userdef_platform().create(_ui_krn_get_parent(component), component);
}

ui_view* component_view(db_handle component)
{
    userdef_parts* parts = userdef_parts_of(component);
    return parts != nullptr ? parts->views[0] : nullptr;
}

// Gives nullptr for a missing record, for a position outside the array and for a position where no
// view has been made.
ui_view* placement_view(db_handle component, int32_t position)
{
    userdef_parts* parts = userdef_parts_of(component);
    return parts != nullptr && position >= 0 && position < parts->placement_count ? parts->placements[position]
                                                                                  : nullptr;
}

// Grows the array so that the position is a valid index, and returns early when it already is.
// With a count of 2 and position 4, a new array of 5 takes over the two old views and leaves
// places 2 to 4 null.
void reserve_placement(db_handle component, int32_t position)
{
    userdef_parts* parts = userdef_parts_of(component);
    if (parts == nullptr || position < parts->placement_count)
        return;
    const int32_t count = position + 1;
    auto** grown = static_cast<ui_view**>(getmem(sizeof(ui_view*) * static_cast<size_t>(count)));
    // If memory runs out, the old array and its count stay as they were, so the existing views are
    // still reachable.
    if (grown == nullptr)
        return;
    std::fill(grown, grown + count, nullptr);
    std::copy(parts->placements, parts->placements + parts->placement_count, grown);
    freemem(parts->placements);
    parts->placements = grown;
    parts->placement_count = count;
}

} // namespace userdef
