// This module implements the List's platform level: its base, body and
// header views with their handlers (each hands a numbered event to the
// List's dispatcher or draws), the row of eight platform slots by display
// kind, and the instance slots that go through them (focus, allow_event,
// the colour refresh and the unrealize of the views and the bars).
#include <cstdint>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_view.h"
#include "ui/richtext/rt_html.h"
#include "zarevud/rtlcore/memmgr.h"

namespace list {

namespace {

// Connects a List to the windowing level. Each view carries the List's handle in its component
// field, so a handler can turn a view event into a call of the List's dispatcher, with points
// usually translated to the view first. In the other direction, the record under ATTR_CLASS_PARTS
// leads from the List to its views: native_create stores it, native_destroy clears it, and the
// functions between them do nothing while it is null. Presses that start a drag take the pointer
// grab, and the release handlers act only while their view holds it. Dispatching may destroy the
// List, so code that continues afterwards tests the handle again.
constexpr const char* HEADER_RESIZE_CURSOR = "UI vert header cursor image";

// Null before native_create has stored the record and again after native_destroy has cleared it,
// so callers test the result before they touch a view.
list_parts* parts_of(db_handle list)
{
    return static_cast<list_parts*>(ptr_or_null(list, ATTR_CLASS_PARTS));
}

db_handle list_of(const ui_view* view)
{
    return view->component;
}

// Valid for every handler except the draw ones, whose argument is a ui_gfx and not an event.
const ui_view_event* event_of(void* argument)
{
    return static_cast<const ui_view_event*>(argument);
}

// The event's point in the coordinates of the view that received it.
ui_point view_point(ui_view* view, const ui_view_event* event)
{
    // The translation works on a copy and leaves the event as it was; header_left_press relies on
    // this when it sends both the translated and the untranslated point.
    ui_point point = {event->x, event->y};
    _ui_view_translate_coords(view, nullptr, &point.x, &point.y);
    return point;
}

int32_t modifiers_of(const ui_view_event* event)
{
    // The key field of a pointer event is reduced to its modifier bits here, whereas body_key_down
    // passes the whole field on.
    return event->key & MODIFIER_MASK;
}

// ---- Base view ----------------------------------------------------------------------------------

int base_draw(ui_view* view, void* argument)
{
    (void)list_draw_frame(list_of(view), {0, 0, view->width, view->height}, nullptr, {0, 0},
                          static_cast<ui_gfx*>(argument), true);
    return 0;
}

// ---- Body view ----------------------------------------------------------------------------------

int body_draw(ui_view* view, void* argument)
{
    // Order matters in this handler: the shadow goes down first, the body over it, and the
    // children of the cells are placed once the drawing is done. The focus rectangle is filled by
    // list_draw_body and then serves as the caret's rectangle, so the caret can be set only after
    // it.
    const db_handle list = list_of(view);
    auto* gfx = static_cast<ui_gfx*>(argument);
    const ui_rect whole = {0, 0, view->width, view->height};
    if (const int32_t shadow = int_of(list, ATTR_LIST_INNER_SHADOW); shadow > 0)
        (void)_ui_draw_bevel(view, gfx, &whole, shadow, 0);
    const bool focused = _ui_view_get_focus() == view;
    ui_rect focus{0, 0, 0, 0};
    // The links of the labels are where this drawing puts them, in the
    // body's own coordinates, which the dispatcher's pointer events use.
    const bool hovered = int_of(list, ATTR_HIGHLIGHT) == 1 || int_of(list, ATTR_LIST_HOT_ITEM) >= 0;
    // The answer is taken once before drawing and used again below, so that a hover pass that was
    // begun is also completed, even if drawing changes the attributes.
    if (hovered)
        _ui_html_hover_begin(0, 0);
    (void)list_draw_body(list, whole, gfx, focused, true, &focus);
    if (hovered)
        _ui_html_hover_update();
    list_place_cell_children(list);
    if (focused)
        _ui_view_set_caret(view, &focus, &focus);
    (void)_ui_krn_redraw_overlapping(list, nullptr);
    return 0;
}

int body_enter(ui_view* view, void* argument)
{
    const ui_point point = view_point(view, event_of(argument));
    (void)list_dispatch_event(list_of(view), EVENT_ENTER, event_of(argument)->time, 0, &point);
    return 0;
}

// Also registered for the left drag, so the dispatcher gets the same EVENT_MOTION whether or not
// the button is down. The point is not clipped to the view.
int body_motion(ui_view* view, void* argument)
{
    const ui_point point = view_point(view, event_of(argument));
    (void)list_dispatch_event(list_of(view), EVENT_MOTION, event_of(argument)->time, 0, &point);
    return 0;
}

int body_leave(ui_view* view, void* argument)
{
    (void)list_dispatch_event(list_of(view), EVENT_LEAVE, event_of(argument)->time, 0, nullptr);
    return 0;
}

// What a press does before its own event: the Focus action, the keyboard
// focus for a sensitive List. False when the List went meanwhile.
bool before_press(ui_view* view, const ui_view_event* event)
{
    // The handle is copied out of the view first: the Focus action may destroy the List and its
    // views with it, and from then on only the handle can be asked whether the List still exists.
    const db_handle list = list_of(view);
    (void)list_dispatch_event(list, EVENT_FOCUS_ACTION, event->time, 0, nullptr);
    if (db_is_key_handle(list) != 1)
        return false;
    // Skipped when the body already has the focus, so repeated presses do not take it again. An
    // insensitive List still gets the Focus action and the press event, but not the focus.
    if (sensitive(list) && _ui_view_get_focus() != view)
        (void)_ui_focus_take(list);
    // Taking the focus can run further handlers, hence a second test of the handle.
    return db_is_key_handle(list) == 1;
}

int body_left_press(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    if (!before_press(view, event))
        return 0;
    // Grabbed before the press is dispatched, because body_left_release ignores a release that
    // finds no grab on this view.
    _ui_view_grab(view, 1);
    const ui_point point = view_point(view, event);
    (void)list_dispatch_event(list_of(view), EVENT_PRESS, event->time, modifiers_of(event), &point);
    return 0;
}

int body_left_release(ui_view* view, void* argument)
{
    // Drops a release whose press did not end up with the grab here, or whose grab has gone since.
    // If the focus leaves during a press, for example, body_focus ends the grab and sends
    // EVENT_GRAB_REMOVED, and the later release sends nothing.
    if (_ui_view_get_grab() != view)
        return 0;
    const ui_view_event* event = event_of(argument);
    // The grab ends before the dispatch, so whatever the release sets off runs without it, and the
    // view is not needed after the List may have gone.
    _ui_view_grab(view, 0);
    const ui_point point = view_point(view, event);
    (void)list_dispatch_event(list_of(view), EVENT_RELEASE, event->time, modifiers_of(event), &point);
    return 0;
}

// Unlike the left press, this takes no grab, and the body's table has no entry for a right
// release: the press alone is the whole gesture.
int body_right_press(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    if (!before_press(view, event))
        return 0;
    const ui_point point = view_point(view, event);
    (void)list_dispatch_event(list_of(view), EVENT_RIGHT_PRESS, event->time, modifiers_of(event), &point);
    return 0;
}

int body_cancel(ui_view* view, void* argument)
{
    (void)list_dispatch_event(list_of(view), EVENT_GRAB_REMOVED, event_of(argument)->time, 0, nullptr);
    return 0;
}

// Serves both focus events and tells them apart by the type. On focus out, a press still in
// progress is ended first, so the dispatcher sees EVENT_GRAB_REMOVED before EVENT_FOCUS_OUT.
int body_focus(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    const db_handle list = list_of(view);
    if (event->type == UI_EVENT_FOCUS_IN) {
        (void)list_dispatch_event(list, EVENT_FOCUS_IN, event->time, 0, nullptr);
        return 0;
    }
    if (_ui_view_get_grab() == view) {
        _ui_view_grab(view, 0);
        (void)list_dispatch_event(list, EVENT_GRAB_REMOVED, event->time, 0, nullptr);
    }
    // Ending the press above may have destroyed the List.
    if (db_is_key_handle(list) == 1)
        (void)list_dispatch_event(list, EVENT_FOCUS_OUT, event->time, 0, nullptr);
    return 0;
}

int body_key_down(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    const db_handle list = list_of(view);
    // The List has the first say on a key. A result of 0 means it did not use the key, which then
    // goes to the general key input, provided the List survived the dispatch.
    if (list_dispatch_event(list, EVENT_KEY, event->time, event->key, nullptr) == 0 && db_is_key_handle(list) == 1)
        _ui_component_key_input(list, event->key);
    return 0;
}

// ---- Header view --------------------------------------------------------------------------------

int header_draw(ui_view* view, void* argument)
{
    const db_handle list = list_of(view);
    const bool hovered = int_of(list, ATTR_LIST_HOT_HEADER) == 1;
    if (hovered)
        _ui_html_hover_begin(0, 0);
    (void)list_draw_header(list, {0, 0, view->width, view->height}, static_cast<ui_gfx*>(argument));
    if (hovered)
        _ui_html_hover_update();
    (void)_ui_krn_redraw_overlapping(list, nullptr);
    return 0;
}

// With the grab this is a drag, sent with the untranslated point so that it can be compared with
// the second point of EVENT_HEADER_PRESS. Without it, this is a hover, and the dispatcher's answer
// decides the cursor.
int header_motion(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    const db_handle list = list_of(view);
    if (_ui_view_get_grab() == view) {
        const ui_point untranslated = {event->x, event->y};
        (void)list_dispatch_event(list, EVENT_HEADER_DRAG, event->time, 0, &untranslated);
        return 0;
    }
    const ui_point point = view_point(view, event);
    // A nonzero result means the pointer is on a column boundary. Zero is passed on as well, so
    // the resize cursor goes away when the pointer moves off.
    const bool on_boundary = list_dispatch_event(list, EVENT_HEADER_HOVER, event->time, 0, &point) != 0;
    comp::show_cursor(view, HEADER_RESIZE_CURSOR, on_boundary);
    return 0;
}

int header_enter(ui_view* view, void* argument)
{
    // Entering may already put the pointer on a boundary, so the cursor is settled as for a
    // motion. While grabbed that call would be sent as a drag, so it is left out.
    if (_ui_view_get_grab() != view)
        (void)header_motion(view, argument);
    (void)list_dispatch_event(list_of(view), EVENT_ENTER, event_of(argument)->time, 0, nullptr);
    return 0;
}

// The body sends the same EVENT_LEAVE with the same arguments, so the dispatcher cannot tell from
// the event which view was left.
int header_leave(ui_view* view, void* argument)
{
    (void)list_dispatch_event(list_of(view), EVENT_LEAVE, event_of(argument)->time, 0, nullptr);
    return 0;
}

// The reverse of the body's order: the dispatcher is asked first, and the grab is taken only if it
// accepts the press by a nonzero result. A refused press therefore leads to neither
// EVENT_HEADER_DRAG nor EVENT_HEADER_RELEASE. The header does not call before_press, so pressing
// it neither runs the Focus action nor takes the keyboard focus.
int header_left_press(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    // The press carries the translated point followed by the untranslated one.
    const ui_point points[2] = {view_point(view, event), {event->x, event->y}};
    if (list_dispatch_event(list_of(view), EVENT_HEADER_PRESS, event->time, modifiers_of(event), points) != 0)
        _ui_view_grab(view, 1);
    return 0;
}

int header_left_release(ui_view* view, void* argument)
{
    // No grab means that the dispatcher refused the press or that the grab has ended since.
    if (_ui_view_get_grab() != view)
        return 0;
    const ui_view_event* event = event_of(argument);
    _ui_view_grab(view, 0);
    const ui_point untranslated = {event->x, event->y};
    (void)list_dispatch_event(list_of(view), EVENT_HEADER_RELEASE, event->time, 0, &untranslated);
    return 0;
}

int header_cancel(ui_view* view, void* argument)
{
    (void)list_dispatch_event(list_of(view), EVENT_HEADER_CANCEL, event_of(argument)->time, 0, nullptr);
    return 0;
}

const ui_view_handler_table& base_handlers()
{
    // Built once, at the first call, and kept until the program ends; new_view passes its address
    // to every base view, so it must not be a temporary.
    static const ui_view_handler_table table = comp::view_handlers({{UI_EVENT_DRAW, base_draw}});
    return table;
}

const ui_view_handler_table& body_handlers()
{
    // An event type without an entry here never reaches the List's code in this module. Drag
    // shares its handler with motion, and the two focus events share theirs.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, body_draw},
        {UI_EVENT_ENTER, body_enter},
        {UI_EVENT_MOTION, body_motion},
        {UI_EVENT_LEFT_DRAG, body_motion},
        {UI_EVENT_LEAVE, body_leave},
        {UI_EVENT_LEFT_PRESS, body_left_press},
        {UI_EVENT_LEFT_RELEASE, body_left_release},
        {UI_EVENT_RIGHT_PRESS, body_right_press},
        {UI_EVENT_CANCEL, body_cancel},
        {UI_EVENT_FOCUS_IN, body_focus},
        {UI_EVENT_FOCUS_OUT, body_focus},
        {UI_EVENT_KEY_DOWN, body_key_down},
    });
    return table;
}

const ui_view_handler_table& header_handlers()
{
    // There are no key, focus or right button entries: the keyboard belongs to the body.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, header_draw},
        {UI_EVENT_ENTER, header_enter},
        {UI_EVENT_MOTION, header_motion},
        {UI_EVENT_LEFT_DRAG, header_motion},
        {UI_EVENT_LEAVE, header_leave},
        {UI_EVENT_LEFT_PRESS, header_left_press},
        {UI_EVENT_LEFT_RELEASE, header_left_release},
        {UI_EVENT_CANCEL, header_cancel},
    });
    return table;
}

// ---- The native row -----------------------------------------------------------------------------

int native_attribute_changed(db_handle list, int32_t attribute);

ui_view* new_view(db_handle list, const ui_view_handler_table& handlers)
{
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &handlers);
    // Links the view back to its List before it joins the view tree, since every handler starts
    // from this field.
    if (view != nullptr)
        view->component = list;
    return view;
}

// Creates the views, hangs body and header under the base, and stores the record. The record must
// be stored before the two calls of native_attribute_changed at the end, which find the views
// through it and would otherwise return without applying the mouse input and the cursor.
int native_create(db_handle parent, db_handle list)
{
    ui_view* nursery = comp::parent_nursery(parent, list);
    if (nursery == nullptr)
        return -1;
    // Only a List whose type has the tab bit gets a header view; in all others parts->header stays
    // null and must be tested before use.
    const bool with_header = (list_get_type(list) & LIST_TAB_BIT) != 0;
    auto* parts = static_cast<list_parts*>(getmem(sizeof(list_parts)));
    ui_view* base = new_view(list, base_handlers());
    ui_view* body = new_view(list, body_handlers());
    ui_view* header = with_header ? new_view(list, header_handlers()) : nullptr;
    // Everything is allocated before this single test, so one failure gives back whatever the
    // others obtained, and the List keeps no record. A null header counts as a failure only where
    // one was wanted.
    if (parts == nullptr || base == nullptr || body == nullptr || (with_header && header == nullptr)) {
        _ui_view_destroy(&header);
        _ui_view_destroy(&body);
        _ui_view_destroy(&base);
        freemem(parts);
        return -1;
    }
    // The base view shows once it has its geometry; its children show with it.
    _ui_view_set_hidden(base, 1);
    _ui_view_set_hidden(body, 0);
    _ui_view_add_child(nursery, base, UI_VIEW_INSERT_AFTER, nullptr);
    _ui_view_add_child(base, body, UI_VIEW_INSERT_AFTER, nullptr);
    if (header != nullptr) {
        _ui_view_set_hidden(header, 0);
        _ui_view_add_child(base, header, UI_VIEW_INSERT_AFTER, nullptr);
    }
    *parts = {base, body, header};
    (void)_ui_attr_modify_ptr(list, ATTR_CLASS_PARTS, parts);
    (void)native_attribute_changed(list, ATTR_MOUSE_INPUT);
    (void)native_attribute_changed(list, ATTR_CURSOR);
    return 0;
}

// Carries one changed attribute over to the views. Attributes not named here need no platform step
// and return 0, as does any change before the List has views.
int native_attribute_changed(db_handle list, int32_t attribute)
{
    const list_parts* parts = parts_of(list);
    if (parts == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(list, parts->base);
        return 0;
    case ATTR_SENSITIVE:
        // Sensitivity affects the look of the whole List, so the base is invalidated, and the
        // cursor is applied again. The colours below invalidate the body alone.
        _ui_view_invalidate(parts->base, nullptr);
        (void)_ui_krn_redraw_overlapping(list, nullptr);
        btn::btn_apply_cursor(list, parts->body);
        return 0;
    case ATTR_CURSOR:
        btn::btn_apply_cursor(list, parts->body);
        return 0;
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
    case ATTR_ALTERNATE_COLOR:
        _ui_view_invalidate(parts->body, nullptr);
        (void)_ui_krn_redraw_overlapping(list, nullptr);
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(list, parts->base);
        return 0;
    default:
        return 0;
    }
}

int native_destroy(db_handle list)
{
    list_parts* parts = parts_of(list);
    if (parts == nullptr)
        return 0;
    // The children go before the base that contains them, then the record. Clearing the attribute
    // afterwards keeps parts_of from returning freed memory and makes a second call return at
    // once.
    _ui_view_destroy(&parts->header);
    _ui_view_destroy(&parts->body);
    _ui_view_destroy(&parts->base);
    freemem(parts);
    (void)_ui_attr_modify_ptr(list, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

// A null rectangle leaves that view where it is. A call with all three null is still useful: it
// invalidates the body and the header and may show the base.
int native_geometry(db_handle list, const ui_rect* base, const ui_rect* body, const ui_rect* header)
{
    list_parts* parts = parts_of(list);
    if (parts == nullptr)
        return 0;
    if (base != nullptr)
        _ui_view_set_geometry(parts->base, base, 1, 1);
    // Without a base rectangle the base's own geometry call does not take place, so the body and
    // the header are invalidated one by one below.
    const bool invalidate = base == nullptr;
    if (body != nullptr)
        _ui_view_set_geometry(parts->body, body, 1, 0);
    if (header != nullptr && parts->header != nullptr)
        _ui_view_set_geometry(parts->header, header, 1, 0);
    if (invalidate) {
        _ui_view_invalidate(parts->body, nullptr);
        if (parts->header != nullptr)
            _ui_view_invalidate(parts->header, nullptr);
    }
    // native_create leaves the base hidden; this is where it first appears, once geometry has been
    // applied. A List whose visible attribute is 0 stays hidden.
    if (int_of(list, ATTR_VISIBLE) != 0 && parts->base->hidden != 0) {
        _ui_view_set_hidden(parts->base, 0);
        (void)_ui_krn_redraw_overlapping(list, nullptr);
    }
    return 0;
}

int native_redraw(db_handle list, int32_t value)
{
    // The colour refresh passes its flags here; only a full request redraws.
    if (value != 2)
        return 0;
    if (const list_parts* parts = parts_of(list))
        _ui_view_invalidate(parts->base, nullptr);
    return 0;
}

int native_focus(db_handle list)
{
    return _ui_focus_body_view(list);
}

int native_allow_event(db_handle list, void* argument)
{
    const list_parts* parts = parts_of(list);
    const auto* event = static_cast<const ui_view_event*>(argument);
    if (parts == nullptr || event == nullptr)
        return 1;
    // 0 holds the event back and 1 lets it through: events aimed at the body are held back, those
    // for other views pass. Without views or without an event the answer is 1.
    return _ui_view_event_target(event) == parts->body ? 0 : 1;
}

int native_invalidate(db_handle list, int32_t flags)
{
    const list_parts* parts = parts_of(list);
    if (parts == nullptr)
        return 0;
    // Either item flag is enough to redraw the body. With UPDATE_HEADER alone on a List without a
    // header no view is invalidated, though the overlapping components are still redrawn.
    if ((flags & (UPDATE_ITEMS | UPDATE_ITEMS_TOO)) != 0)
        _ui_view_invalidate(parts->body, nullptr);
    if ((flags & UPDATE_HEADER) != 0 && parts->header != nullptr)
        _ui_view_invalidate(parts->header, nullptr);
    (void)_ui_krn_redraw_overlapping(list, nullptr);
    return 0;
}

// Rows 1 to 3 refuse every slot but allow_event, which lets nothing through.
int refuse_geometry(db_handle, const ui_rect*, const ui_rect*, const ui_rect*)
{
    return -1;
}
// Adapts the shared refusal, which takes a third argument, to the two arguments of this slot.
int refuse_create(db_handle parent, db_handle list)
{
    return btn::btn_refuse_create(parent, list, nullptr);
}
int allow_nothing(db_handle, void*)
{
    return 0;
}

// The slots are positional: create, attribute change, destroy, geometry, redraw, focus,
// allow_event, invalidate. Several share a signature, so a swapped pair would compile unnoticed.
constexpr list_platform_row s_refusing_row = {
    refuse_create, btn::btn_refuse_attr, btn::refuse_component, refuse_geometry,
    btn::btn_refuse_attr, btn::refuse_component, allow_nothing, btn::btn_refuse_attr,
};
// Indexed by the display kind's row number, so the order is fixed: row 0 has all slots null, rows
// 1 to 3 refuse, and row 4 holds the native functions.
constexpr list_platform_row s_list_rows[] = {
    {},
    s_refusing_row,
    s_refusing_row,
    s_refusing_row,
    {native_create, native_attribute_changed, native_destroy, native_geometry, native_redraw, native_focus,
     native_allow_event, native_invalidate},
};

} // namespace

const list_platform_row& list_platform()
{
    return comp::row_for(s_list_rows, _ui_get_sysdep_row());
}

// The record still belongs to the List: callers must not free it, nor keep it past native_destroy.
// Null when there are no views.
list_parts* list_views(db_handle list)
{
    return parts_of(list);
}

void list_redraw_frame(db_handle list)
{
    const list_parts* parts = parts_of(list);
    if (parts == nullptr || parts->base == nullptr)
        return;
    const ui_view* body = parts->body;
    // The short way below needs a visible body that is a direct child of the base and covers the
    // frame. If any of this fails, the whole base is invalidated instead.
    if (body == nullptr || body->parent != parts->base || body->hidden != 0 || !list_body_covers_frame(list)) {
        _ui_view_invalidate(parts->base, nullptr);
        return;
    }
    // A change of the frame's state leaves the rows as they are where the
    // body covers the frame: drawing them again would draw the whole List
    // at every crossing.
    const ui_rect whole = {0, 0, parts->base->width, parts->base->height};
    // The body's position is relative to the base, so both rectangles share one origin. With a
    // base of 200 by 100 and a body at 2, 22 of 196 by 76, the difference is a rim of 2 at the
    // left, right and bottom and 22 at the top, which takes in a header lying there.
    const ui_rect covered = {body->x, body->y, body->width, body->height};
    ui_gfx_region frame = _ui_gfx_region_create_rect(&whole);
    if (frame == nullptr)
        return;
    (void)_ui_gfx_region_combine_rect(&frame, &covered, UI_GFX_RGN_DIFF);
    _ui_view_invalidate_region(parts->base, frame, 1, 0);
    (void)_ui_gfx_region_delete(&frame);
}

int list_set_focus(db_handle list)
{
    return is_realized(list) ? comp::call_row_slot(list_platform().focus, list) : 0;
}

// An unrealized List answers 0, which holds the event back, and the platform slot is not asked.
int list_allow_event(db_handle list, void* event)
{
    return is_realized(list) ? comp::call_row_slot(list_platform().allow_event, list, event) : 0;
}

// Has the plain signature that list_modify_notify needs to hand the platform step to the general
// class code as a callback.
int list_platform_modify_notify(db_handle list, int32_t attribute)
{
    return comp::call_row_slot(list_platform().attribute_changed, list, attribute);
}

int list_modify_notify(db_handle list, int32_t attribute)
{
    // The general handling, with the platform step as its callback, comes before the List's own
    // follow-up. The follow-up runs whatever the result was, and its own result is dropped.
    const int result = _ui_genclass_modify_notify(list, attribute, list_platform_modify_notify);
    (void)list_post_modify(list, attribute);
    return result;
}

int list_unrealize(db_handle list)
{
    if (parts_of(list) == nullptr)
        return 0;
    // The bars live in the base view, as list_get_nursery decides, so they are unrealized before
    // the destroy slot takes that view away. A List may have neither bar, one or both.
    for (int32_t which : {BAR_HORIZONTAL, BAR_VERTICAL})
        if (const db_handle bar = _ui_krn_get_sub_component(list, which); bar != DB_HANDLE_ERROR)
            (void)_ui_krn_unrealize(bar);
    return comp::drop_platform_level(list, list_platform().destroy);
}

// Chooses the view that holds a child's own view: the base for the two scroll bars, which lie
// beside the body, and the body for every other child. Without views the result is still 0, so
// callers must look at *out, which is then null.
int list_get_nursery(db_handle list, db_handle child, void** out)
{
    const list_parts* parts = parts_of(list);
    if (parts == nullptr) {
        *out = nullptr;
        return 0;
    }
    const bool bar = child == _ui_krn_get_sub_component(list, BAR_HORIZONTAL) ||
                     child == _ui_krn_get_sub_component(list, BAR_VERTICAL);
    *out = bar ? parts->base : parts->body;
    return 0;
}

int list_action_notify(db_handle list)
{
    return list_fire_action(list, 0);
}

} // namespace list
