// The driver rows, and opening and closing graphics contexts: window,
// native, paint, memory, off-screen and double-buffered contexts over the
// row of the current display kind.
#include "ui/graphics/gfx_context.h"

#include "ui/database/queries/ui_query_table.h"
#include "ui/graphics/internal/gfx_context_internal.h"
#include "ui/kernel/ui_init.h"

namespace {

// The row of the kinds without drawing: one refusal in every slot.
const ui_gfx_driver s_refusing = {
#define UI_GFX_REFUSING_SLOT(index, name, type) .name = ui_query_default<-1>{},
    UI_GFX_DRIVER_SLOTS(UI_GFX_REFUSING_SLOT)
#undef UI_GFX_REFUSING_SLOT
};

bool has_native(const ui_gfx* gfx) { return gfx != nullptr && gfx->native != nullptr; }

} // namespace

const ui_gfx_driver* _ui_gfx_refusing_driver() { return &s_refusing; }

const ui_gfx_driver* _ui_gfx_driver(int32_t display_kind)
{
    if (display_kind == UI_DISPLAY_WINDOWS)
        return _uint_gfx_driver();
    return &s_refusing;
}

// The row is looked up anew at each call, so a context has to be closed under the display kind it
// was opened with; a change in between would hand its handle to another row.
const ui_gfx_driver& gfx_row() { return *_ui_gfx_driver(_ui_get_display_kind()); }

int _ui_gfx_is_drawable(const ui_gfx* gfx) { return has_native(gfx) ? 1 : 0; }

// Overwrites the record without releasing anything, so a context that is still open must be closed
// first. The factors are set apart because the zero fill would leave them at 0.0.
void _ui_gfx_reset(ui_gfx* gfx)
{
    *gfx = ui_gfx{};
    gfx->factor_x = 1.0;
    gfx->factor_y = 1.0;
}

int _ui_gfx_open_window(void* window, int32_t clip_siblings, ui_gfx* gfx)
{
    _ui_gfx_reset(gfx);
    // Set after the reset, which would wipe it, and before the slot call, which has no parameter
    // for it and can see the request only in the flags.
    if (clip_siblings != 0)
        gfx->flags |= UI_GFX_CLIP_SIBLINGS;
    return gfx_row().open_window(window, gfx);
}

int _ui_gfx_open_native(void* window, void* native, ui_gfx* gfx)
{
    _ui_gfx_reset(gfx);
    return gfx_row().open_native(window, native, gfx);
}

void _ui_gfx_begin_paint(void* window, void* paint, ui_gfx* gfx)
{
    // No result reaches the caller. With the refusing row the reset leaves native null, so
    // _ui_gfx_is_drawable tells whether painting can start.
    _ui_gfx_reset(gfx);
    (void)gfx_row().begin_paint(window, paint, gfx);
}

void _ui_gfx_end_paint(void* window, void* paint, ui_gfx* gfx) { (void)gfx_row().end_paint(window, paint, gfx); }

int _ui_gfx_open_memory(ui_gfx* gfx, ui_gfx_bitmap bitmap, ui_gfx* out)
{
    if (!has_native(gfx))
        return -1;
    *out = *gfx;
    // The copy must not claim what belongs to gfx: with the owning flag kept, closing out would
    // delete the bitmap.
    out->flags &= ~(UI_GFX_OWNS_BITMAP | UI_GFX_NOT_OPAQUE);
    out->origin_x = 0;
    out->origin_y = 0;
    // The clip region stays with gfx; a shared handle would be deleted by both closes.
    out->clip = nullptr;
    return gfx_row().open_memory(gfx, bitmap, 1, out);
}

int _ui_gfx_open_offscreen(ui_gfx* gfx, int32_t width, int32_t height, ui_gfx* out)
{
    if (gfx == nullptr)
        return -1;
    int rc = gfx_row().open_offscreen(gfx, width, height, out);
    // A row that refuses this slot is not the end: a compatible bitmap with a memory context over
    // it does the same job.
    if (rc != 0) {
        if (!has_native(gfx)) {
            *out = *gfx;
            out->flags |= UI_GFX_PASS_THROUGH;
            return rc;
        }
        ui_gfx_bitmap bitmap = _ui_gfx_bitmap_create(gfx, width, height);
        if (bitmap == nullptr)
            return -1;
        rc = _ui_gfx_open_memory(gfx, bitmap, out);
        if (rc != 0) {
            (void)_ui_gfx_bitmap_delete(&bitmap);
            return rc;
        }
    }
    out->x = 0;
    out->y = 0;
    out->width = width;
    out->height = height;
    // Set on both paths, so the close deletes the bitmap whether the row or the fallback made it.
    out->flags = (out->flags | UI_GFX_OWNS_BITMAP) & ~UI_GFX_NOT_OPAQUE;
    out->origin_x = 0;
    out->origin_y = 0;
    const ui_rect bounds{0, 0, width, height};
    out->clip = _ui_gfx_region_create_rect(&bounds);
    return 0;
}

int _ui_gfx_open_double_buffered(void* window, ui_gfx* target, ui_gfx* out)
{
    _ui_gfx_reset(out);
    ui_gfx opened;
    const bool own_target = target == nullptr;
    if (own_target) {
        (void)_ui_gfx_open_window(window, 0, &opened);
        target = &opened;
    }
    ui_rect bounds{};
    (void)_ui_gfx_get_bounds(target, &bounds);
    // No buffer is made here and out draws straight on the target. A window context opened above
    // stays without the pass-through flag, so closing out still closes it; a caller's target gets
    // the flag and is left open.
    if (_ui_get_sysdep_row() == UI_SYSDEP_ROW_NATIVE || !has_native(target)) {
        *out = *target;
        if (!own_target)
            out->flags |= UI_GFX_PASS_THROUGH;
        return 0;
    }
    int rc = _ui_gfx_open_offscreen(target, bounds.width, bounds.height, out);
    if (rc != 0) {
        if (own_target)
            (void)_ui_gfx_close(target);
        return rc;
    }
    // Only these three fields of the target are kept, as the close rebuilds the rest from out. A
    // non-null target is also what marks out as double-buffered there.
    out->target = target->native;
    out->target_bitmap = target->bitmap;
    out->target_depth = target->depth;
    if (own_target)
        out->flags |= UI_GFX_OPENED_TARGET;
    // The caller goes on drawing in the target's coordinates. For bounds 10,20 of 300 by 200 the
    // bitmap is just 300 by 200, the origin becomes 10,20, and the close copies from 0,0 of the
    // bitmap to 10,20 of the target.
    if (bounds.x != 0 || bounds.y != 0) {
        out->x = bounds.x;
        out->y = bounds.y;
        (void)_ui_gfx_set_origin(out, bounds.x, bounds.y);
    }
    // Takes the child windows out of the clip, so that the buffer does not paint over them.
    if (target->window != nullptr)
        (void)_ui_gfx_region_combine_child_windows(&out->clip, out->clip, target->window, UI_GFX_RGN_DIFF, 1);
    return 0;
}

int _ui_gfx_close_memory(ui_gfx* gfx)
{
    if (gfx == nullptr)
        return -1;
    if (!has_native(gfx))
        return 0;
    (void)_ui_gfx_region_delete(&gfx->clip);
    // Flag and handle are read before the slot gets gfx, and the bitmap is deleted only once the
    // context it is selected into is closed.
    const bool owns = (gfx->flags & UI_GFX_OWNS_BITMAP) != 0;
    ui_gfx_bitmap bitmap = gfx->bitmap;
    int rc = gfx_row().close_memory(gfx, 1);
    if (owns)
        (void)_ui_gfx_bitmap_delete(&bitmap);
    return rc;
}

int _ui_gfx_close(ui_gfx* gfx)
{
    if (gfx == nullptr)
        return -1;
    if (!has_native(gfx) || (gfx->flags & UI_GFX_PASS_THROUGH) != 0)
        return 0;
    if (gfx->target == nullptr)
        return gfx_row().close_window(gfx);
    // Flush the double buffer into its target (or into the after image of a
    // transition recording the same area) and close it.
    ui_gfx target = *gfx;
    // The target starts as a copy of the buffer's record, so what belongs to the buffer (bitmap
    // ownership, clip, own target) is taken off before it is used.
    target.native = gfx->target;
    target.bitmap = gfx->target_bitmap;
    target.flags &= ~UI_GFX_OWNS_BITMAP;
    target.depth = gfx->target_depth;
    target.clip = nullptr;
    target.target = nullptr;
    target.target_bitmap = nullptr;
    target.target_depth = 0;
    gfx->target = nullptr;
    gfx->target_bitmap = nullptr;
    gfx->target_depth = 0;
    const ui_rect bounds{gfx->x, gfx->y, gfx->width, gfx->height};
    // The copy below reads the buffer from 0,0, so the origin set at opening is undone first.
    if (bounds.x != 0 || bounds.y != 0)
        (void)_ui_gfx_set_origin(gfx, 0, 0);
    if (ui_gfx* after = _ui_gfx_transition_recording(target.window, &bounds))
        (void)_ui_gfx_copy_area(after, 0, 0, bounds.width, bounds.height, gfx, 0, 0, UI_GFX_ROP_COPY);
    else
        (void)_ui_gfx_copy_area(&target, bounds.x, bounds.y, bounds.width, bounds.height, gfx, 0, 0,
                                UI_GFX_ROP_COPY);
    (void)_ui_gfx_close_memory(gfx);
    // The flag came over with the copy and says that the open made this window context itself; a
    // target given by the caller stays open.
    if ((target.flags & UI_GFX_OPENED_TARGET) != 0) {
        target.origin_x = 0;
        target.origin_y = 0;
        return gfx_row().close_window(&target);
    }
    return 0;
}

ui_gfx_bitmap _ui_gfx_detach_bitmap(ui_gfx* gfx)
{
    if (!has_native(gfx))
        return nullptr;
    // An owned bitmap that is not in the record is held by the row, which has to hand it out.
    // Ownership is dropped only if that succeeds.
    if (gfx->bitmap == nullptr) {
        if ((gfx->flags & UI_GFX_OWNS_BITMAP) == 0)
            return nullptr;
        ui_gfx_bitmap detached = nullptr;
        if (gfx_row().detach_bitmap(gfx, &detached) != 0)
            return nullptr;
        gfx->flags &= ~UI_GFX_OWNS_BITMAP;
        return detached;
    }
    gfx->flags &= ~UI_GFX_OWNS_BITMAP;
    return gfx->bitmap;
}

int _ui_gfx_get_bounds(ui_gfx* gfx, ui_rect* out)
{
    if (gfx == nullptr || out == nullptr)
        return -1;
    // The client size is asked for only while the bounds are unknown, then kept in gfx; later
    // calls do not notice a resize. If the query fails the stored values are returned, still with
    // 0.
    if (gfx->width < 1 || gfx->height < 1) {
        ui_rect client{};
        if (gfx_row().client_size(gfx->window, &client) == 0) {
            gfx->x = client.x;
            gfx->y = client.y;
            gfx->width = client.width;
            gfx->height = client.height;
        }
    }
    *out = ui_rect{gfx->x, gfx->y, gfx->width, gfx->height};
    return 0;
}

int _ui_gfx_set_origin(ui_gfx* gfx, int32_t x, int32_t y)
{
    if (!has_native(gfx))
        return -1;
    return gfx_row().set_origin(gfx, x, y);
}

int _ui_gfx_set_depth(ui_gfx* gfx, uint32_t depth)
{
    if (!has_native(gfx))
        return -1;
    if (depth == gfx->depth)
        return 0;
    // Only a context with a bitmap can change depth. A plain window context at 24 accepts 24
    // through the check above, but gets -1 for 32.
    if ((gfx->flags & UI_GFX_OWNS_BITMAP) == 0 && gfx->bitmap == nullptr)
        return -1;
    if (depth != 1 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return -1;
    return gfx_row().set_depth(gfx, depth);
}
