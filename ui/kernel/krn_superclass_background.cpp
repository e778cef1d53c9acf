// The superclass's background under a child: the component's own
// background colour, or the request passed up to a parent that has one;
// a device without a colour paints the window colour.
#include "ui/kernel/krn_superclass.h"

#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"

namespace {

constexpr int32_t NO_COLOR = 255;
constexpr int32_t WINDOW_COLOR = 20;
constexpr int32_t REGION_DIFFERENCE = 1;
constexpr int32_t REGION_INTERSECTION = 2;

// Fills the area less the left-out rectangle, within the context's clip.
int fill_clipped(ui_gfx* gfx, const ui_rect& area, const ui_rect* leave_out, void* clip)
{
    void* region = _ui_krn_gfx_region_create_rect(&area);
    if (region == nullptr)
        return -1;
    if (leave_out != nullptr)
        (void)_ui_krn_gfx_region_combine_rect(&region, leave_out, REGION_DIFFERENCE);
    if (clip != nullptr)
        (void)_ui_krn_gfx_region_combine(&region, region, clip, REGION_INTERSECTION);
    const int result = _ui_krn_gfx_fill_region(gfx, 0, region);
    (void)_ui_krn_gfx_region_delete(&region);
    return result;
}

} // namespace

int superclass_parent_draw_background(db_handle component, db_handle, const ui_rect* area, const ui_rect* leave_out,
                                      const ui_point* offset, ui_gfx* gfx)
{
    const int32_t color = krn_int_or(component, UI_ATTR_BACKGROUND_COLOR, NO_COLOR);
    if (color == NO_COLOR && krn_get_device(component) != component)
        return _ui_krn_parent_draw_background(component, area, leave_out, offset, gfx);
    if (area == nullptr)
        return -1;
    const int32_t saved = _ui_krn_gfx_get_native_fg_color(gfx);
    (void)_ui_krn_gfx_set_fg_color(gfx, color == NO_COLOR ? WINDOW_COLOR : color);
    void* clip = _ui_krn_gfx_clip_region(gfx);
    const int result = leave_out != nullptr || clip != nullptr
                           ? fill_clipped(gfx, *area, leave_out, clip)
                           : _ui_krn_gfx_fill_rect(gfx, 0, area->x, area->y, area->width, area->height);
    (void)_ui_krn_gfx_set_native_fg_color(gfx, saved);
    return result;
}
