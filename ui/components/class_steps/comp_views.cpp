// This module implements the one-view parts record of the simple kinds,
// the building of view handler tables, and the drawing of a look change
// and of a step under the desktop's drag feedback.
#include "ui/components/class_steps/internal/comp_views.h"

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_value_access.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_geometry.h"
#include "zarevud/rtlcore/memmgr.h"

namespace comp {
namespace {

// Keeps a component's view record behind the ATTR_CLASS_PARTS attribute and supplies the view and
// drawing steps that simple kinds share. Creating a single view stores the record, the look-ups
// and change notifications read it back, and destroying the view clears the attribute again. A
// component without a record is treated as having no view, so those paths do nothing. The drawing
// helpers take the caller's functions and run them between the opening and closing calls of a
// transition, a buffer or the desktop's feedback.
view_parts* parts_of(db_handle component)
{
    // One look-up: the parts are read on every draw and invalidation.
    union {
        void* address;
        double real;
    } parts{};
    return db_read_value(component, ATTR_CLASS_PARTS, &parts) != 0
               ? static_cast<view_parts*>(parts.address)
               : nullptr;
}

} // namespace

ui_view* parent_nursery(db_handle parent, db_handle component)
{
    void* nursery = nullptr;
    if (_ui_krn_get_nursery(parent, component, &nursery) == -1)
        return nullptr;
    return static_cast<ui_view*>(nursery);
}

ui_view* single_view(db_handle component)
{
    const view_parts* parts = parts_of(component);
    return parts != nullptr ? parts->views[0] : nullptr;
}

int create_single_view(db_handle parent, db_handle component, const ui_view_handler_table* handlers)
{
    // The nursery is fetched before anything is allocated, so this early exit has nothing to
    // release.
    ui_view* nursery = parent_nursery(parent, component);
    if (nursery == nullptr)
        return -1;
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), handlers);
    auto* parts = static_cast<view_parts*>(getmem(sizeof(view_parts)));
    // Either allocation can fail alone, so both results are given back together. The view has not
    // yet been added to the nursery and the attribute is not yet set, so nothing else refers to
    // them.
    if (view == nullptr || parts == nullptr) {
        _ui_view_destroy(&view);
        freemem(parts);
        return -1;
    }
    view->component = component;
    _ui_view_add_child(nursery, view, UI_VIEW_INSERT_AFTER, nullptr);
    // All three slots point to the same view, so code that reads slot 0 and code that reads slot 1
    // both reach it.
    parts->views[0] = parts->views[1] = parts->views[2] = view;
    (void)_ui_attr_modify_ptr(component, ATTR_CLASS_PARTS, parts);
    return 0;
}

int destroy_single_view(db_handle component)
{
    view_parts* parts = parts_of(component);
    if (parts == nullptr)
        return 0;
    // Only slot 0 is destroyed, because the other slots are aliases and destroying them too would
    // release the same view again. Clearing the attribute afterwards makes later look-ups return
    // null and a second call return 0 without work.
    _ui_view_destroy(&parts->views[0]);
    freemem(parts);
    (void)_ui_attr_modify_ptr(component, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

void apply_visible(db_handle component, ui_view* view)
{
    const bool visible = flag(component, ATTR_VISIBLE);
    // Hidden and visible are opposites, so equal values mean the view is out of step. A hidden
    // view with ATTR_VISIBLE set compares true with true and is shown; a view already shown
    // compares false with true and is left alone, without a redraw.
    if ((view->hidden != 0) == visible) {
        _ui_view_set_hidden(view, visible ? 0 : 1);
        (void)_ui_krn_redraw_overlapping(component, nullptr);
    }
}

} // namespace comp

int _ui_window_modify_notify(db_handle component, int32_t attribute)
{
    using namespace comp;
    ui_view* view = single_view(component);
    if (view == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        if ((view->hidden != 0) == flag(component, ATTR_VISIBLE))
            _ui_view_set_hidden(view, flag(component, ATTR_VISIBLE) ? 0 : 1);
        return 0;
    case ATTR_SENSITIVE:
    // The cursor to show depends on both the cursor attribute and the sensitivity, so a change of
    // either one passes both again.
    case ATTR_CURSOR:
        show_cursor(view, text_or_null(component, ATTR_CURSOR), sensitive(component));
        return 0;
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
        _ui_view_invalidate(view, nullptr);
        return 0;
    case ATTR_MOUSE_INPUT:
        apply_mouse_input(component, view);
        return 0;
    default:
        return 0;
    }
}

namespace comp {

ui_view_handler_table view_handlers(std::initializer_list<view_handler> entries)
{
    // Events without an entry keep an empty slot. An entry's event must be at least 2 and fit the
    // table: event 2 lands in slot 0 and event 5 in slot 3. If an event is listed twice, the later
    // entry wins.
    ui_view_handler_table table{};
    // Slot i serves event type i + 2.
    for (const view_handler& entry : entries)
        table.slots[entry.event - 2] = entry.handler;
    return table;
}

void under_drag_feedback(db_handle desktop, const std::function<void()>& step)
{
    // A desktop that does not support the operation is treated like no desktop at all. The step
    // itself runs in either case.
    if (desktop != DB_HANDLE_ERROR && _ui_krn_op_is_supported(desktop, OP_FILL_RECTS) != 1)
        desktop = DB_HANDLE_ERROR;
    ui_attr_slot none[] = {0, -1, 0};
    // The same operation with the same arguments is sent before and after the step. The handle
    // must not change in between, so that both calls are made or neither is.
    if (desktop != DB_HANDLE_ERROR)
        (void)_ui_krn_class_do_operation(desktop, OP_FILL_RECTS, none);
    step();
    if (desktop != DB_HANDLE_ERROR)
        (void)_ui_krn_class_do_operation(desktop, OP_FILL_RECTS, none);
}

void draw_look_change(db_handle component, ui_gfx* paint, const ui_rect& bounds, int32_t duration,
                      const std::function<void(ui_gfx* gfx, bool now)>& draw, const std::function<void()>& stored)
{
    ui_gfx* before = nullptr;
    ui_gfx* after = nullptr;
    // A transition is used only for a positive duration and when it can be started; otherwise the
    // new look is drawn once through a double buffer. In both branches stored runs after the
    // drawing and before the transition or buffer is closed.
    if (duration > 0 && _ui_gfx_transition_begin(paint, &bounds, nullptr, duration, &before, &after) == 0) {
        // The flag tells draw which look is wanted: false for the old one, true for the new one.
        // Either context may be null, and its drawing is then skipped.
        if (before != nullptr)
            draw(before, false);
        if (after != nullptr)
            draw(after, true);
        stored();
        (void)_ui_gfx_transition_end(&before, &after);
    } else {
        ui_gfx buffered;
        if (_ui_gfx_open_double_buffered(nullptr, paint, &buffered) != 0)
            return;
        draw(&buffered, true);
        stored();
        (void)_ui_gfx_close(&buffered);
    }
    (void)_ui_krn_redraw_overlapping(component, nullptr);
}

void answer_font_query(db_handle component, ui_view_event* event)
{
    // The error handle doubles as the default for a missing font, so without a font the event's
    // text.font stays as it was.
    const int32_t font = int_or(component, ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR));
    if (font != static_cast<int32_t>(DB_HANDLE_ERROR))
        event->text.font = _ui_krn_font_entry_handle(font);
}

} // namespace comp

int _ui_focus_body_view(db_handle component)
{
    union {
        void* address;
        double real;
    } parts{};
    if (db_read_value(component, comp::ATTR_CLASS_PARTS, &parts) == 0 || parts.address == nullptr)
        return 0;
    // The record is read as a plain array of view pointers, so the views must stay at the start of
    // view_parts with the body in slot 1. For a single view that slot is the view itself.
    ui_view* body = static_cast<ui_view* const*>(parts.address)[1];
    if (body != nullptr)
        _ui_view_set_focus(body);
    return 0;
}
