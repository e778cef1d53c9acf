// This module implements the frame view and content view that the TextArea
// and the HTMLWindow make alike: their creation, geometry and destruction.
#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/frames/internal/framed_views.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_geometry.h"
#include "zarevud/rtlcore/memmgr.h"

namespace comp {

// The other functions here reach the views through this record, so a null result is how they tell
// that none were created or that they are already destroyed.
framed_parts* framed_parts_of(db_handle component)
{
    return static_cast<framed_parts*>(ptr_or_null(component, ATTR_CLASS_PARTS));
}

ui_view* framed_outer_view(db_handle component)
{
    const framed_parts* parts = framed_parts_of(component);
    return parts != nullptr ? parts->views[0] : nullptr;
}

ui_view* framed_content_view(db_handle component)
{
    const framed_parts* parts = framed_parts_of(component);
    return parts != nullptr ? parts->views[1] : nullptr;
}

int create_framed_views(db_handle parent, db_handle component, const ui_view_handler_table* frame,
                        const ui_view_handler_table* content)
{
    // The nursery is looked up before anything is allocated, so this failure has nothing to undo.
    ui_view* nursery = parent_nursery(parent, component);
    if (nursery == nullptr)
        return -1;
    auto* parts = static_cast<framed_parts*>(getmem(sizeof(framed_parts)));
    ui_view* outer = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), frame);
    ui_view* inner = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), content);
    // The three results are tested together, so one failure path gives back whatever was made.
    // Neither view has a parent yet and ATTR_CLASS_PARTS is still untouched.
    if (parts == nullptr || outer == nullptr || inner == nullptr) {
        _ui_view_destroy(&outer);
        _ui_view_destroy(&inner);
        freemem(parts);
        return -1;
    }
    outer->component = component;
    inner->component = component;
    // The frame view shows once it has its geometry; the content view
    // inside it (views start hidden) shows with it, else it is never drawn
    // nor hit.
    _ui_view_set_hidden(outer, 1);
    _ui_view_set_hidden(inner, 0);
    _ui_view_add_child(nursery, outer, UI_VIEW_INSERT_AFTER, nullptr);
    _ui_view_add_child(outer, inner, UI_VIEW_INSERT_AFTER, nullptr);
    *parts = {{outer, inner, outer}};
    (void)_ui_attr_modify_ptr(component, ATTR_CLASS_PARTS, parts);
    return 0;
}

int destroy_framed_views(db_handle component)
{
    framed_parts* parts = framed_parts_of(component);
    if (parts == nullptr)
        return 0;
    // The content view is a child of the frame view and goes first. The third entry of views names
    // the frame view again and must not be destroyed as well.
    _ui_view_destroy(&parts->views[1]);
    _ui_view_destroy(&parts->views[0]);
    freemem(parts);
    (void)_ui_attr_modify_ptr(component, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

int set_framed_geometry(db_handle component, const ui_rect* outer, const ui_rect* content)
{
    framed_parts* parts = framed_parts_of(component);
    // Geometry may arrive before the views exist or after they are gone; it is then dropped and
    // still counts as success.
    if (parts == nullptr)
        return 0;
    if (outer != nullptr)
        _ui_view_set_geometry(parts->views[0], outer, 1, 1);
    if (content != nullptr)
        _ui_view_set_geometry(parts->views[1], content, 1, 0);
    // With both rectangles null this is the only view call before the visibility test, which makes
    // such a call a plain repaint of the content.
    if (outer == nullptr)
        _ui_view_invalidate(parts->views[1], nullptr);
    // This only ever shows the frame view. Testing hidden keeps the redraw of overlapping
    // components to the one call that reveals it.
    if (flag(component, ATTR_VISIBLE) && parts->views[0]->hidden != 0) {
        _ui_view_set_hidden(parts->views[0], 0);
        (void)_ui_krn_redraw_overlapping(component, nullptr);
    }
    return 0;
}

} // namespace comp
