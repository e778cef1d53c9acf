// This module implements what DrawingArea and NakedWindow answer alike
// beyond hosting their children: the hosting operations, trail playback of
// pointer actions and drags, the inquiry of _Rectangle and DragItem with
// its reports, the copy kept of _Rectangle, and the nursery views of the
// toolkit's own row.
#include <cstring>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/viewers/internal/drawarea_internal.h"
#include "ui/components/viewers/internal/freepos_internal.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/platform/plat_view.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace drawarea;

namespace freepos_host {
namespace {

// Nursery views fill their clip with the host's BackgroundColor.
int nursery_draw(ui_view* view, void* argument)
{
    // A missing BackgroundColor reads as NO_COLOR, so a host without a colour of its own leaves
    // the view unpainted and the handler still answers 0.
    const int32_t background = int_or(view->component, ATTR_BACKGROUND, NO_COLOR);
    if (background == -1 || is_no_color(background))
        return 0;
    auto* gfx = static_cast<ui_gfx*>(argument);
    ui_rect bounds{};
    (void)_ui_gfx_get_bounds(gfx, &bounds);
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, background, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, bounds.x, bounds.y, bounds.width, bounds.height);
    (void)_ui_gfx_brush_delete(&brush);
    return 0;
}

const ui_view_handler_table& nursery_handlers()
{
    // Built on the first call and kept for the life of the process, so the nursery views share one
    // table.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, nursery_draw},
    });
    return table;
}

} // namespace
} // namespace freepos_host

using namespace freepos_host;

namespace freepos {

// Tells whether the operation belongs to hosting. The child's outcome goes into *result, which is
// written only when the answer is true; on false the caller still has to handle the operation
// itself.
bool hosting_operation(const host_kind& kind, db_handle host, int32_t operation, const ui_attr_slot* arguments,
                       int* result)
{
    switch (operation) {
    case OP_ADD_COMPONENT:
        *result = add_component(kind, host, arguments);
        return true;
    case OP_DELETE_COMPONENT:
        *result = delete_component(kind, host, arguments);
        return true;
    case OP_REPARENT_COMPONENT:
        *result = reparent_component(kind, host, arguments);
        return true;
    default:
        return false;
    }
}

// Brings the host into display before the item is set. A null text in the second argument leaves
// DragItem as it was.
void replay_drag(db_handle host, const ui_attr_slot* arguments)
{
    (void)_ui_krn_display_component(host);
    if (const char* item = text_arg(arguments[1]))
        (void)_ui_attr_modify_str(host, ATTR_DRAG_ITEM, item);
}

// Replays a recorded pointer action by moving the cursor relative to the position held in the
// host. With a held position of 10, 20 and an offset of 5, 7 the cursor goes to 15, 27. Without
// exactly two held values the move is skipped, but the help notice and the wait still follow.
void replay_pointer(db_handle host, ui_point offset, bool press_or_release)
{
    (void)_ui_krn_display_component(host);
    const int32_t* position = nullptr;
    if (holds(host, ATTR_CURSOR_POS) && _ui_attr_retrieve(host, ATTR_CURSOR_POS, &position) == 2 &&
        position != nullptr) {
        ui_attr_slot move[] = {position[0] + offset.x, position[1] + offset.y, 0, 0};
        (void)_ui_krn_do_operation(host, OP_MOVE_CURSOR, move);
    }
    (void)_ui_help_notify(host, HELP_ENTER);
    if (press_or_release)
        _ui_wait_delay(-1);
}

// Returns -1 in every case, so a caller can report and fail in one statement.
int report_inquire(const host_kind& kind, const char* format, db_handle host, int32_t attribute)
{
    uimsg_error(UIMSG_UI_INTERNAL, format, kind.inquire_caller, _ui_krn_attr_name(host, attribute), path(host));
    return -1;
}

// Answers _Rectangle from the host's own copy and leaves other attributes to the general class
// inquiry. Each failure is reported here before -1 is returned.
int inquire(const host_kind& kind, db_handle host, int32_t attribute, void* out, int32_t* count)
{
    switch (attribute) {
    case ATTR_RECTANGLE: {
        if (out == nullptr)
            return report_inquire(kind, INQUIRE_NULL_ARGUMENT, host, attribute);
        const auto* rect = static_cast<const ui_rect*>(ptr_or_null(host, ATTR_RECTANGLE));
        if (rect == nullptr)
            return report_inquire(kind, "%s - can only inquire attribute: %s, of component: %s once it has been set",
                                  host, attribute);
        // The caller's buffer must hold a whole ui_rect; count is not written on this path.
        std::memcpy(out, rect, sizeof *rect);
        return 0;
    }
    // DragItem differs from the default only in the null check; its value still comes from the
    // general inquiry below.
    case ATTR_DRAG_ITEM:
        if (out == nullptr)
            return report_inquire(kind, INQUIRE_NULL_ARGUMENT, host, attribute);
        break;
    default:
        break;
    }
    if (_ui_genclass_inquire(host, attribute, out, count) == -1)
        return report_inquire(kind, INQUIRE_FAILED, host, attribute);
    return 0;
}

// The host owns one heap copy of the rectangle. A null value frees it, the first real value
// allocates it, and later values overwrite the same block, so a pointer handed out through *stored
// shows later changes until a null store releases it.
int store_rectangle(db_handle host, const void* value, ui_rect** stored)
{
    auto* kept = static_cast<ui_rect*>(ptr_or_null(host, ATTR_RECTANGLE));
    *stored = nullptr;
    if (value == nullptr) {
        freemem(kept);
        // Clearing the attribute makes the next store find null and allocate anew instead of
        // writing into the released block.
        return _ui_attr_modify_ptr(host, ATTR_RECTANGLE, nullptr);
    }
    if (kept == nullptr) {
        kept = static_cast<ui_rect*>(getmem(sizeof(ui_rect)));
        if (kept == nullptr)
            return -1;
    }
    std::memcpy(kept, value, sizeof *kept);
    *stored = kept;
    return _ui_attr_modify_ptr(host, ATTR_RECTANGLE, kept);
}

// The view starts hidden and stays so until place_nursery_view gives it a rectangle with a
// positive width and height. Null means there was no parent or the view could not be created.
ui_view* create_nursery_view(db_handle host, ui_view* parent)
{
    if (parent == nullptr)
        return nullptr;
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &nursery_handlers());
    if (view == nullptr)
        return nullptr;
    // nursery_draw reads the background through this handle, so it is set before the view joins
    // the parent.
    view->component = host;
    _ui_view_set_hidden(view, 1);
    _ui_view_add_child(parent, view, UI_VIEW_INSERT_AFTER, nullptr);
    return view;
}

int drop_nursery_view(db_handle, ui_view* view)
{
    // Only the local copy of the pointer is passed by address, so the caller's pointer keeps its
    // old value and must not be used again.
    _ui_view_destroy(&view);
    return 0;
}

// Geometry is set before the view is unhidden, so it does not first appear at an old place.
// Nothing here hides it again when a later rectangle is empty.
int place_nursery_view(db_handle host, ui_view* view, ui_view* sibling, const ui_rect* rectangle)
{
    if (rectangle != nullptr)
        _ui_view_set_geometry(view, rectangle, 1, 1);
    if (rectangle != nullptr && view->hidden != 0 && rectangle->width > 0 && rectangle->height > 0)
        _ui_view_set_hidden(view, 0);
    // Restacking needs a sibling under the same parent; the view is invalidated only when the
    // insert reports 1.
    if (view->parent != nullptr && sibling != nullptr && sibling->parent == view->parent &&
        _ui_view_insert(view, view->parent, UI_VIEW_INSERT_AFTER, sibling) == 1)
        _ui_view_invalidate(view, nullptr);
    (void)_ui_krn_redraw_overlapping(host, nullptr);
    return 0;
}

ui_point view_point(ui_view* view, const ui_view_event* event)
{
    ui_point point = {event->x, event->y};
    _ui_view_translate_coords(view, nullptr, &point.x, &point.y);
    return point;
}

} // namespace freepos
