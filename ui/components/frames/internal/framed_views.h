// What the kinds with a frame view and a content view inside it share
// (TextArea, HTMLWindow): the parts record naming the two views, their
// creation in the parent's nursery, their geometry and their destruction.
// The frame view covers the whole component and draws frame and
// background; the content view, its child, covers the content area and
// takes the input. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/database/ui_geometry.h"
#include "ui/platform/plat_view.h"

namespace comp {

// _ClassParts of these kinds: the frame view, the content view, the frame
// view again.
struct framed_parts {
    ui_view* views[3];
};

// The component's parts record, null while it has none.
[[nodiscard]] framed_parts* framed_parts_of(db_handle component);
// The frame and content views, null while the component has none.
[[nodiscard]] ui_view* framed_outer_view(db_handle component);
[[nodiscard]] ui_view* framed_content_view(db_handle component);
// Makes the frame view (hidden until it has its geometry) in the parent's
// nursery and the content view inside it with their handler tables, and
// stores the parts record: 0, or -1 with nothing made.
int create_framed_views(db_handle parent, db_handle component, const ui_view_handler_table* frame,
                        const ui_view_handler_table* content);
// Destroys the content view, then the frame view, frees the record and
// clears _ClassParts: 0.
int destroy_framed_views(db_handle component);
// The frame view takes outer when given (invalidated), the content view
// content; without outer the content view is invalidated. A Visible
// component's hidden frame view shows, with what lies over it redrawn: 0.
int set_framed_geometry(db_handle component, const ui_rect* outer, const ui_rect* content);

} // namespace comp
