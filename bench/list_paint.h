// A realised List's drawing shown on the screen through the loop's own
// paint, as the event loop paints a window: a view painted directly while
// its window still waits for a paint would not reach the screen.
#pragma once

#include "ui/components/lists/internal/list_internal.h"
#include "ui/loop/loop_api.h"
#include "ui/platform/plat_view.h"

namespace bench {

// What the List's steps left to repaint, drawn and shown now.
inline void paint_pending()
{
    (void)ui_update();
}

// The whole of the List (its frame, header and every visible row)
// repainted and shown now.
inline void paint_list(db_handle list)
{
    if (const list::list_parts* parts = list::list_views(list); parts != nullptr)
        for (ui_view* view : {parts->base, parts->header, parts->body})
            if (view != nullptr)
                _ui_view_invalidate(view, nullptr);
    paint_pending();
}

} // namespace bench
