// The Windows driver's regions and clipping: rectangle, polygon, ellipse
// and arc regions, their rectangles and combinations, the child windows a
// region leaves out, and the clip of a context kept within its own region.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/display/plat_gdi.h"
#include "platform/display/plat_window.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/internal/win_gfx_internal.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Builds, reads, measures and combines platform regions, and sets the clip of a drawing context.
// The functions that make a region hand back a new platform handle, and those that report success
// return 0, or -1 for failure. Reading a region turns the platform's edge-based rectangles into
// position and size, while building one goes the other way. Clip rectangles arrive in logical
// coordinates and are mapped to device ones before selection. For a context with its own region, a
// new clip is selected first and then intersected with that region, so that the order of the two
// steps matters.
constexpr int32_t kCombineModes[] = {PLAT_RGN_COPY, PLAT_RGN_DIFF, PLAT_RGN_AND, PLAT_RGN_OR, PLAT_RGN_XOR};

// The mode is an index into the table, so its order is part of the interface: 1 gives
// PLAT_RGN_DIFF and 2 gives PLAT_RGN_AND. A value outside 0 to 4, such as 5, falls back to a copy.
int32_t combine_mode(int32_t mode) { return mode >= 0 && mode <= 4 ? kCombineModes[mode] : PLAT_RGN_COPY; }

// Turns a creation result into the 0 or -1 convention. On failure *out is left as it was; on
// success the handle passes to the caller.
int made(PlatHrgn region, ui_gfx_region* out)
{
    if (region == nullptr)
        return -1;
    *out = region;
    return 0;
}

// The region data in the scratch (or a getmem block when it does not fit).
// The blocks below are written whole before they are read, so they are
// taken unfilled.
alignas(PlatRgnData) unsigned char s_region_scratch[1024];

} // namespace

// Returns the number of rectangles, 0 for an empty region, or -1 on failure. The buffer must have
// room for 64; a longer list goes into a block returned through *allocated, which the caller
// frees. Read through *rects, which points to whichever of the two was used.
int32_t win_gfx_read_region(PlatHrgn region, ui_rect* buffer, ui_rect** rects, ui_rect** allocated)
{
    *allocated = nullptr;
    *rects = buffer;
    // Asked without a buffer, the platform reports the bytes needed, which decides where the data
    // goes.
    const uint32_t size = plat_get_region_data(region, 0, nullptr);
    if (size < sizeof(PlatRgnDataHeader))
        return -1;
    void* block = size <= sizeof s_region_scratch ? static_cast<void*>(s_region_scratch) : getmem_unfilled(size);
    auto* data = static_cast<PlatRgnData*>(block);
    int32_t count = -1;
    if (data != nullptr && plat_get_region_data(region, size, data) != 0 &&
        data->rdh.iType == PLAT_RDH_RECTANGLES) {
        count = static_cast<int32_t>(data->rdh.nCount);
        if (count > 64) {
            *allocated = static_cast<ui_rect*>(getmem_unfilled(sizeof(ui_rect) * count));
            *rects = *allocated;
        }
        if (*rects == nullptr)
            count = -1;
        // A count of -1 skips the loop. Edges become sizes here: left 10 and right 30 give x 10
        // and width 20.
        for (int32_t i = 0; i < count; ++i) {
            const PlatRect& r = data->Buffer[i];
            (*rects)[i] = ui_rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
        }
    }
    // The scratch is static storage, so only a block from getmem_unfilled goes back to the memory
    // manager.
    if (block != s_region_scratch)
        freemem(block);
    return count;
}

// Returns a copy of the context's clip in logical coordinates, which the caller must delete, or
// null when there is no clip or it can't be read.
PlatHrgn win_gfx_logical_clip(PlatHdc dc)
{
    PlatHrgn clip = plat_create_rect_rgn(0, 0, 0, 0);
    if (clip == nullptr)
        return nullptr;
    // The platform answers 1 only when a clip region exists; 0 means none and -1 an error.
    if (plat_get_clip_rgn(dc, clip) != 1) {
        (void)plat_delete_object(clip);
        return nullptr;
    }
    // The clip comes back in device coordinates. Mapping device point 0,0 gives the shift to
    // logical ones: if it maps to -10,0, a clip starting at 50 then starts at 40. Only the offset
    // is corrected, not a scale.
    PlatPoint origin{0, 0};
    (void)plat_dp_to_lp(dc, &origin, 1);
    if (origin.x != 0 || origin.y != 0)
        (void)plat_offset_rgn(clip, origin.x, origin.y);
    return clip;
}

// The right and bottom edges lie outside the region: x 10 with width 20 covers columns 10 to 29.
int win_gfx_region_rect(const ui_rect* rect, ui_gfx_region* out)
{
    return made(plat_create_rect_rgn(rect->x, rect->y, rect->x + rect->width, rect->y + rect->height), out);
}

namespace {

static_assert(sizeof(ui_rect) == 4 * sizeof(int32_t) && offsetof(ui_rect, y) == 4 && offsetof(ui_rect, width) == 8 &&
                  offsetof(ui_rect, height) == 12,
              "rectangles go to the drawing layer as x, y, width and height");

// The most rectangles a region is made of: what region data can hold.
constexpr int32_t kMostRects = static_cast<int32_t>((UINT32_MAX - sizeof(PlatRgnDataHeader)) / sizeof(PlatRect));

} // namespace

int win_gfx_region_from_rects(const ui_rect* rects, int32_t count, ui_gfx_region* out)
{
    // A count of zero or less makes an empty region without reading rects, so the pointer may be
    // null then.
    if (count <= 1) {
        const ui_rect none{0, 0, 0, 0};
        return win_gfx_region_rect(count == 1 ? rects : &none, out);
    }
    if (count > kMostRects)
        return -1;
    return made(plat_gdi_create_sized_rect_rgn(rects, count), out);
}

// Replaces the contents of an existing region, so its handle stays valid for whoever holds it. As
// on creation, a count of zero or less empties it.
int win_gfx_region_set_rects(ui_gfx_region region, const ui_rect* rects, int32_t count)
{
    if (count <= 1) {
        const ui_rect r = count == 1 ? rects[0] : ui_rect{0, 0, 0, 0};
        return plat_set_rect_rgn(as_region(region), r.x, r.y, r.x + r.width, r.y + r.height) != 0 ? 0 : -1;
    }
    if (count > kMostRects)
        return -1;
    return plat_gdi_set_sized_rect_rgn(as_region(region), rects, count) != PLAT_RGN_ERROR ? 0 : -1;
}

// Mode 1 fills by the alternate rule, any other value by winding. The cast relies on ui_point
// having the layout of PlatPoint.
int win_gfx_region_polygon(const ui_point* points, int32_t count, int32_t mode, ui_gfx_region* out)
{
    return made(plat_create_polygon_rgn(reinterpret_cast<const PlatPoint*>(points), count,
                                        mode == 1 ? PLAT_ALTERNATE : PLAT_WINDING),
                out);
}

int win_gfx_region_ellipse(const ui_rect* rect, ui_gfx_region* out)
{
    return made(plat_create_elliptic_rgn(rect->x, rect->y, rect->x + rect->width, rect->y + rect->height), out);
}

// Draws the shape as a path on a temporary memory context and converts the path to a region. A
// nonzero chord closes the arc with a straight line, zero closes it through the centre as a pie.
int win_gfx_region_arc(const ui_gfx_arc* arc, int32_t chord, int32_t direction, ui_gfx_region* out)
{
    PlatHwnd desktop = plat_get_desktop_window();
    PlatHdc screen = plat_get_dc(desktop);
    PlatHdc dc = plat_create_compatible_dc(screen);
    if (dc == nullptr) {
        (void)plat_release_dc(desktop, screen);
        return -1;
    }
    (void)plat_set_arc_direction(dc, direction != 0 ? PLAT_AD_COUNTERCLOCKWISE : PLAT_AD_CLOCKWISE);
    (void)plat_begin_path(dc);
    const int32_t right = arc->x + arc->width, bottom = arc->y + arc->height;
    if (chord != 0)
        (void)plat_chord(dc, arc->x, arc->y, right, bottom, arc->x1, arc->y1, arc->x2, arc->y2);
    else
        (void)plat_pie(dc, arc->x, arc->y, right, bottom, arc->x1, arc->y1, arc->x2, arc->y2);
    (void)plat_end_path(dc);
    // The conversion needs the finished path, so it must follow the end of the path and come
    // before the context is deleted. The result is in device coordinates, hence the shift below.
    PlatHrgn region = plat_path_to_region(dc);
    PlatPoint origin{0, 0};
    (void)plat_dp_to_lp(dc, &origin, 1);
    if (region != nullptr && (origin.x != 0 || origin.y != 0))
        (void)plat_offset_rgn(region, origin.x, origin.y);
    (void)plat_abort_path(dc);
    (void)plat_delete_dc(dc);
    (void)plat_release_dc(desktop, screen);
    return made(region, out);
}

// An empty region is not an error: it returns 0 with an empty rectangle.
int win_gfx_region_box(ui_gfx_region region, ui_rect* out)
{
    PlatRect box{};
    if (plat_get_rgn_box(as_region(region), &box) == PLAT_RGN_ERROR)
        return -1;
    *out = ui_rect{box.left, box.top, box.right - box.left, box.bottom - box.top};
    return 0;
}

// With a null out only the count is reported, so a caller can ask once for the size and again with
// an array that large. An empty region returns -1 and leaves *count unchanged.
int win_gfx_region_rects(ui_gfx_region region, int32_t* count, ui_rect* out)
{
    ui_rect buffer[64];
    ui_rect* rects = nullptr;
    ui_rect* allocated = nullptr;
    const int32_t found = win_gfx_read_region(as_region(region), buffer, &rects, &allocated);
    if (found > 0 && out != nullptr)
        std::copy(rects, rects + found, out);
    freemem(allocated);
    if (found <= 0)
        return -1;
    *count = found;
    return 0;
}

int win_gfx_region_offset(ui_gfx_region region, int32_t dx, int32_t dy)
{
    return plat_offset_rgn(as_region(region), dx, dy) == PLAT_RGN_ERROR ? -1 : 0;
}

// The destination must already hold a region, because the platform writes the result into it
// instead of making a new one. An empty result still counts as success.
int win_gfx_region_combine(ui_gfx_region* destination, ui_gfx_region a, ui_gfx_region b, int32_t mode)
{
    return plat_combine_rgn(as_region(*destination), as_region(a), as_region(b), combine_mode(mode)) ==
                   PLAT_RGN_ERROR
               ? -1
               : 0;
}

// Applies the visible, non-transparent children one after another: a difference gives region minus
// the first child, minus the second, and so on. Copy ignores region and gathers the union of the
// children. If no child takes part, the result is -1 and the destination is untouched.
int win_gfx_region_combine_children(ui_gfx_region* destination, ui_gfx_region region, void* window, int32_t mode,
                                    int32_t flag)
{
    auto* hwnd = static_cast<PlatHwnd>(window);
    if (hwnd == nullptr || plat_is_window(hwnd) == 0)
        return -1;
    // A window with this style already keeps its children out of its own drawing, so the
    // subtraction is skipped unless flag asks for it.
    if (mode == UI_GFX_RGN_DIFF && flag == 0 &&
        (plat_get_window_long_ptr_w(hwnd, PLAT_GWL_STYLE) & PLAT_WS_CLIPCHILDREN) != 0)
        return -1;
    bool first = true;
    for (PlatHwnd child = plat_get_window(hwnd, PLAT_GW_CHILD); child != nullptr;
         child = plat_get_window(child, PLAT_GW_HWNDNEXT)) {
        if (plat_is_window_visible(child) == 0 ||
            (plat_get_window_long_ptr_w(child, PLAT_GWL_EXSTYLE) & PLAT_WS_EX_TRANSPARENT) != 0)
            continue;
        // The client rectangle starts at 0,0 in the child's own coordinates; mapping its two
        // corners places it in the parent's.
        PlatRect client{};
        (void)plat_get_client_rect(child, &client);
        (void)plat_map_window_points(child, hwnd, reinterpret_cast<PlatPoint*>(&client), 2);
        PlatHrgn part = plat_create_rect_rgn(client.left, client.top, client.right, client.bottom);
        // A child's window region replaces the contents of part and is relative to the child, so
        // it is moved into place. For any other result part is set back to the client rectangle,
        // since the call may have changed it.
        const int32_t kind = plat_get_window_rgn(child, part);
        if (kind == PLAT_SIMPLEREGION || kind == PLAT_COMPLEXREGION)
            (void)plat_offset_rgn(part, client.left, client.top);
        else
            (void)plat_set_rect_rgn(part, client.left, client.top, client.right, client.bottom);
        PlatHrgn target = as_region(*destination);
        // Combining part with itself is a plain copy into the target; later children are then
        // added to it.
        if (first && mode == UI_GFX_RGN_COPY)
            (void)plat_combine_rgn(target, part, part, PLAT_RGN_OR);
        else if (first)
            (void)plat_combine_rgn(target, as_region(region), part, combine_mode(mode));
        else
            (void)plat_combine_rgn(target, target, part, mode == UI_GFX_RGN_COPY ? PLAT_RGN_OR : combine_mode(mode));
        (void)plat_delete_object(part);
        first = false;
    }
    return first ? -1 : 0;
}

// Returns 0 when the rectangle overlaps the region and -1 when it doesn't, so the result can't be
// used as a truth value.
int win_gfx_region_touches(ui_gfx_region region, const ui_rect* rect)
{
    const PlatRect area{rect->x, rect->y, rect->x + rect->width, rect->y + rect->height};
    return plat_rect_in_region(as_region(region), &area) != 0 ? 0 : -1;
}

// Replaces the clip with up to 8 rectangles; more are refused with the clip unchanged. No
// rectangles leaves region null, which removes the clip.
int win_gfx_set_clip_rects(ui_gfx* gfx, const ui_rect* rects, int32_t count)
{
    constexpr int32_t most = 8;
    if (count > most)
        return -1;
    PlatHdc dc = gfx_dc(gfx);
    PlatHrgn region = nullptr;
    if (count > 0 && rects != nullptr) {
        // Header and rectangles lie together in the order region data has, so the struct can be
        // passed as such without an allocation.
        struct {
            PlatRgnDataHeader header;
            PlatRect rects[most];
        } data{};
        PlatRect bound{};
        for (int32_t i = 0; i < count; ++i) {
            PlatPoint corners[2] = {{rects[i].x, rects[i].y},
                                    {rects[i].x + rects[i].width, rects[i].y + rects[i].height}};
            (void)plat_lp_to_dp(dc, corners, 2);
            data.rects[i] = PlatRect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
            // The header needs the bounds of all rectangles. Starting from the first instead of
            // from zeros keeps 0,0 out of them: spans 20 to 30 and 50 to 60 give 20 to 60.
            if (i == 0) {
                bound = data.rects[0];
            } else {
                bound.left = std::min(bound.left, data.rects[i].left);
                bound.top = std::min(bound.top, data.rects[i].top);
                bound.right = std::max(bound.right, data.rects[i].right);
                bound.bottom = std::max(bound.bottom, data.rects[i].bottom);
            }
        }
        if (count == 1) {
            region = plat_create_rect_rgn_indirect(&data.rects[0]);
        } else {
            data.header = PlatRgnDataHeader{sizeof(PlatRgnDataHeader), PLAT_RDH_RECTANGLES,
                                            static_cast<uint32_t>(count),
                                            static_cast<uint32_t>(sizeof(PlatRect) * count), bound};
            region = plat_ext_create_region(nullptr,
                                            static_cast<uint32_t>(sizeof(PlatRgnDataHeader) + sizeof(PlatRect) * count),
                                            reinterpret_cast<const PlatRgnData*>(&data));
        }
    }
    // The selection above all replaces the old clip, so a bitmap context's own region has to be
    // intersected again afterwards.
    if (gfx->bitmap != nullptr) {
        (void)plat_select_clip_rgn(dc, region);
        if (gfx->clip != nullptr && _ui_get_sysdep_row() == UI_SYSDEP_ROW_NATIVE)
            (void)win_gfx_set_clip_region(gfx, gfx->clip, UI_GFX_RGN_AND);
    } else {
        (void)plat_ext_select_clip_rgn(dc, region, PLAT_RGN_COPY);
    }
    // Selecting a clip copies the region, so this handle is still ours to delete.
    if (region != nullptr)
        (void)plat_delete_object(region);
    return 0;
}

// Applies region to the clip, then narrows the result to the context's own region through a second
// call. That call passes gfx->clip itself, so it takes the flag branch and goes no deeper. With a
// region spanning 0 to 50 and an own clip of 20 to 100, a copy ends as 20 to 50. A null region on
// a context without a bitmap skips all of this.
int win_gfx_set_clip_region(ui_gfx* gfx, ui_gfx_region region, int32_t mode)
{
    const int32_t native_mode = mode >= 1 && mode <= 4 ? kCombineModes[mode] : PLAT_RGN_COPY;
    (void)plat_gdi_select_logical_clip_rgn(gfx_dc(gfx), as_region(region), native_mode);
    if (gfx->bitmap != nullptr || region != nullptr) {
        if (gfx->clip != nullptr) {
            if (region == gfx->clip)
                gfx->flags |= UI_GFX_OWN_CLIP_SELECTED;
            else if (_ui_get_sysdep_row() == UI_SYSDEP_ROW_NATIVE)
                (void)win_gfx_set_clip_region(gfx, gfx->clip, UI_GFX_RGN_AND);
        } else if (region == nullptr) {
            gfx->flags &= ~UI_GFX_OWN_CLIP_SELECTED;
        }
    }
    return 0;
}

// Cuts the rectangle out of the current clip, leaving the rest in place; the platform's result is
// not reported.
int win_gfx_exclude_clip_rect(ui_gfx* gfx, const ui_rect* rect)
{
    (void)plat_exclude_clip_rect(gfx_dc(gfx), rect->x, rect->y, rect->x + rect->width, rect->y + rect->height);
    return 0;
}
