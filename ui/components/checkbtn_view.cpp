// This module implements the CheckButton's view placement, which the
// platform rows of the other label-like kinds use for their one view.
#include "ui/components/internal/checkbtn_internal.h"

#include "ui/components/internal/button_internal.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/platform/plat_view.h"

int _ui_checkbtn_set_geometry(db_handle component, const ui_rect* rectangle)
{
    ui_view* view = btn::btn_view_of(component);
    if (view == nullptr || rectangle == nullptr)
        return -1;
    _ui_gfx_transition_cancel(view, 0);
    _ui_view_set_geometry(view, rectangle, 1, 1);
    if (btn::flag(component, btn::ATTR_VISIBLE)) {
        if (view->hidden != 0)
            _ui_view_set_hidden(view, 0);
        (void)_ui_krn_redraw_overlapping(component, nullptr);
    }
    return 0;
}
