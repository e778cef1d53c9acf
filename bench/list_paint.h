// The whole of a realised List painted now: its frame, header and every
// visible row, for benchmarks that wait for drawing.
#pragma once

#include "ui/components/internal/list_internal.h"
#include "ui/platform/plat_view.h"

namespace bench {

inline void paint_list(db_handle list)
{
    const list::list_parts* parts = list::list_views(list);
    if (parts == nullptr)
        return;
    for (ui_view* view : {parts->base, parts->header, parts->body})
        if (view != nullptr)
            _ui_view_paint_rect_now(view, nullptr, 0);
}

} // namespace bench
