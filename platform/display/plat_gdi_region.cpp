// Regions as handles over pixman's 32-bit regions, which keep their
// rectangles in y-x bands as GDI does; right and bottom edges are outside.
// Elliptic and polygon regions are the pixels cairo's mask covers.
#include "platform/display/internal/gdi_internal.h"

#include "platform/plat_lasterror.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

namespace plat_gdi {

RegionObject::RegionObject() {
    type = PLAT_OBJ_REGION;
    pixman_region32_init(&region);
}

RegionObject::~RegionObject() { pixman_region32_fini(&region); }

namespace {

// The memory of records of deleted regions, kept for the next regions the
// same thread makes: drawing makes and deletes regions by the thousand a
// frame, and an allocation costs more than most of the region work done
// with it. Kept per thread, so that keeping and taking take no lock.
struct RegionMemory {
    void* kept[64];
    int count;  // -1 once the thread's end freed what it kept: later records are freed at once
};
thread_local RegionMemory t_region_memory = {{}, 0};

// Frees what a thread kept when the thread ends (t_region_memory itself
// has no destructor, so that it can still be read afterwards).
struct RegionMemoryRelease {
    ~RegionMemoryRelease() {
        while (t_region_memory.count > 0) ::operator delete(t_region_memory.kept[--t_region_memory.count]);
        t_region_memory.count = -1;
    }
};
thread_local RegionMemoryRelease t_region_memory_release;

}  // namespace

RegionObject* make_region() {
    stock_bitmap();
    RegionMemory& memory_kept = t_region_memory;
    void* memory = memory_kept.count > 0 ? memory_kept.kept[--memory_kept.count] : nullptr;
    auto* region = memory ? new (memory) RegionObject() : new RegionObject();
    register_object(region);
    return region;
}

void release_region(RegionObject* region) {
    region->~RegionObject();
    RegionMemory& kept = t_region_memory;
    if (kept.count >= 0 && kept.count < int(std::size(kept.kept))) {
        // The first record kept on a thread makes its end free them.
        if (kept.count == 0) (void)&t_region_memory_release;
        kept.kept[kept.count++] = region;
        return;
    }
    ::operator delete(region);
}

int32_t region_kind(const pixman_region32_t* region) {
    int count = pixman_region32_n_rects(const_cast<pixman_region32_t*>(region));
    return count == 0 ? PLAT_NULLREGION : count == 1 ? PLAT_SIMPLEREGION : PLAT_COMPLEXREGION;
}

}  // namespace plat_gdi

using namespace plat_gdi;

namespace {

void set_rect(pixman_region32_t* region, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    PlatRect r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    pixman_region32_fini(region);
    if (r.left == r.right || r.top == r.bottom) pixman_region32_init(region);
    else pixman_region32_init_rect(region, r.left, r.top, uint32_t(r.right - r.left), uint32_t(r.bottom - r.top));
}

// Whether the boxes lie as a region keeps them: bands from top to bottom
// that do not overlap, each band's boxes of one height, from left to right
// and apart, and two bands that touch differing in their spans (so that
// none would be joined).
bool in_bands(const pixman_box32_t* boxes, int count) {
    // Whether the band [start, end) would be joined to the one before it.
    auto joins = [boxes](int before, int start, int end) {
        if (before < 0 || boxes[before].y2 != boxes[start].y1 || start - before != end - start) return false;
        for (int k = 0; k < end - start; ++k)
            if (boxes[before + k].x1 != boxes[start + k].x1 || boxes[before + k].x2 != boxes[start + k].x2)
                return false;
        return true;
    };
    int before = -1;  // first box of the band before the current one
    int band = 0;     // first box of the current band
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& b = boxes[i];
        if (b.x1 >= b.x2 || b.y1 >= b.y2) return false;
        if (i == band) continue;
        if (b.y1 == boxes[band].y1) {
            if (b.y2 != boxes[band].y2 || b.x1 <= boxes[i - 1].x2) return false;
            continue;
        }
        if (b.y1 < boxes[band].y2 || joins(before, band, i)) return false;
        before = band;
        band = i;
    }
    return !joins(before, band, count);
}

// Region data (pixman's, so that a region can own it) with room for
// count boxes after its header; null when memory fails.
pixman_region32_data_t* region_data(uint32_t count) {
    auto* data = static_cast<pixman_region32_data_t*>(
        std::malloc(sizeof(pixman_region32_data_t) + sizeof(pixman_box32_t) * size_t(count)));
    if (data) data->size = long(count);
    return data;
}

pixman_box32_t* boxes_of(pixman_region32_data_t* data) { return reinterpret_cast<pixman_box32_t*>(data + 1); }

// Makes region (initialised, empty) own data, whose count boxes lie in
// bands (more than one), as they are: without the sort and merge pixman's
// general construction spends on them.
void adopt_bands(pixman_region32_t* region, pixman_region32_data_t* data, int count) {
    const pixman_box32_t* boxes = boxes_of(data);
    data->numRects = count;
    int32_t left = boxes[0].x1, right = boxes[0].x2;
    for (int i = 1; i < count; ++i) {
        left = std::min(left, boxes[i].x1);
        right = std::max(right, boxes[i].x2);
    }
    pixman_region32_fini(region);
    region->extents = pixman_box32_t{left, boxes[0].y1, right, boxes[count - 1].y2};
    region->data = data;
}

void xor_regions(pixman_region32_t* out, pixman_region32_t* a, pixman_region32_t* b) {
    pixman_region32_t left, right;
    pixman_region32_init(&left);
    pixman_region32_init(&right);
    pixman_region32_subtract(&left, a, b);
    pixman_region32_subtract(&right, b, a);
    pixman_region32_union(out, &left, &right);
    pixman_region32_fini(&left);
    pixman_region32_fini(&right);
}

}  // namespace

PlatHrgn plat_create_rect_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    RegionObject* region = make_region();
    set_rect(&region->region, left, top, right, bottom);
    return region;
}

PlatHrgn plat_create_rect_rgn_indirect(const PlatRect* rect) {
    if (!rect) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return plat_create_rect_rgn(rect->left, rect->top, rect->right, rect->bottom);
}

PlatHrgn plat_create_elliptic_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    PlatRect box{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    RegionObject* region = make_region();
    if (box.right - box.left < 1 || box.bottom - box.top < 1) return region;
    Figure ellipse = [box](cairo_t* cr) {
        double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
        cairo_save(cr);
        cairo_translate(cr, box.left + rx, box.top + ry);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_close_path(cr);
        cairo_restore(cr);
    };
    rasterise_region({ellipse}, false, box, &region->region);
    return region;
}

PlatHrgn plat_create_elliptic_rgn_indirect(const PlatRect* rect) {
    if (!rect) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return plat_create_elliptic_rgn(rect->left, rect->top, rect->right, rect->bottom);
}

PlatHrgn plat_create_polygon_rgn(const PlatPoint* points, int32_t count, int32_t fill_mode) {
    if (!points || count < 2 || (fill_mode != PLAT_ALTERNATE && fill_mode != PLAT_WINDING)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<PlatPoint> copy(points, points + count);
    PlatRect box{copy[0].x, copy[0].y, copy[0].x, copy[0].y};
    for (const PlatPoint& p : copy) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    RegionObject* region = make_region();
    Figure polygon = [copy](cairo_t* cr) {
        for (const PlatPoint& p : copy) cairo_line_to(cr, p.x, p.y);
        cairo_close_path(cr);
    };
    rasterise_region({polygon}, fill_mode == PLAT_ALTERNATE, box, &region->region);
    return region;
}

namespace {

// Makes region the union of the count rectangles rect_at(i) gives, those
// without area left out; false when memory fails, the region then empty.
// The rectangles are gathered where the region can keep them when they lie
// in bands already, one alone on the stack.
template <typename RectAt>
bool set_union(pixman_region32_t* region, uint32_t count, RectAt rect_at) {
    pixman_box32_t one;
    pixman_region32_data_t* gathered = count > 1 ? region_data(count) : nullptr;
    bool made = count <= 1 || gathered;
    pixman_box32_t* boxes = gathered ? boxes_of(gathered) : &one;
    int kept = 0;
    for (uint32_t i = 0; made && i < count; ++i) {
        const PlatRect r = rect_at(i);
        if (r.left < r.right && r.top < r.bottom) boxes[kept++] = {r.left, r.top, r.right, r.bottom};
    }
    if (made && kept > 1 && in_bands(boxes, kept)) {
        adopt_bands(region, gathered, kept);
        return true;
    }
    // Rectangles may overlap or come in any order: pixman sorts and unions
    // them into bands in one pass.
    pixman_region32_fini(region);
    if (made && kept > 0) made = pixman_region32_init_rects(region, boxes, kept);
    else pixman_region32_init(region);
    std::free(gathered);
    if (!made) {
        pixman_region32_fini(region);
        pixman_region32_init(region);
    }
    return made;
}

// The rectangle of the record i of rectangles given as x, y, width and
// height, read by copying.
PlatRect sized_rect(const void* rects, uint32_t i) {
    int32_t edges[4];
    std::memcpy(edges, static_cast<const uint8_t*>(rects) + size_t(i) * sizeof edges, sizeof edges);
    return PlatRect{edges[0], edges[1], edges[0] + edges[2], edges[1] + edges[3]};
}

bool sized_count_valid(const void* rects, int32_t count) {
    return count >= 0 && (rects || count == 0) && uint64_t(count) <= UINT32_MAX / sizeof(PlatRect);
}

}  // namespace

PlatHrgn plat_ext_create_region(const void* transform, uint32_t size, const PlatRgnData* data) {
    // World transforms are not kept by this layer: only the identity (none).
    if (transform || !data || size < sizeof(PlatRgnDataHeader) || data->rdh.dwSize < sizeof(PlatRgnDataHeader) ||
        data->rdh.iType != PLAT_RDH_RECTANGLES ||
        data->rdh.nCount > (size - data->rdh.dwSize) / sizeof(PlatRect)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto* rects = reinterpret_cast<const uint8_t*>(data) + data->rdh.dwSize;
    RegionObject* region = make_region();
    if (!set_union(&region->region, data->rdh.nCount, [rects](uint32_t i) {
            PlatRect r;
            std::memcpy(&r, rects + size_t(i) * sizeof r, sizeof r);
            return r;
        })) {
        plat_delete_object(region);
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return region;
}

PlatHrgn plat_gdi_create_sized_rect_rgn(const void* rects, int32_t count) {
    if (!sized_count_valid(rects, count)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RegionObject* region = make_region();
    if (!set_union(&region->region, uint32_t(count), [rects](uint32_t i) { return sized_rect(rects, i); })) {
        plat_delete_object(region);
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return region;
}

int32_t plat_gdi_set_sized_rect_rgn(PlatHrgn handle, const void* rects, int32_t count) {
    auto* region = check<RegionObject>(handle, PLAT_OBJ_REGION);
    if (!region) return PLAT_RGN_ERROR;
    if (!sized_count_valid(rects, count)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_RGN_ERROR;
    }
    if (!set_union(&region->region, uint32_t(count), [rects](uint32_t i) { return sized_rect(rects, i); })) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return PLAT_RGN_ERROR;
    }
    return region_kind(&region->region);
}

int32_t plat_combine_rgn(PlatHrgn destination, PlatHrgn a_handle, PlatHrgn b_handle, int32_t mode) {
    auto* out = check<RegionObject>(destination, PLAT_OBJ_REGION);
    auto* a = check<RegionObject>(a_handle, PLAT_OBJ_REGION);
    if (!out || !a) return PLAT_RGN_ERROR;
    if (mode == PLAT_RGN_COPY) {
        pixman_region32_copy(&out->region, &a->region);
        return region_kind(&out->region);
    }
    auto* b = check<RegionObject>(b_handle, PLAT_OBJ_REGION);
    if (!b) return PLAT_RGN_ERROR;
    // pixman's operations take their destination among their sources.
    pixman_region32_t* into = &out->region;
    switch (mode) {
    case PLAT_RGN_AND: pixman_region32_intersect(into, &a->region, &b->region); break;
    case PLAT_RGN_OR: pixman_region32_union(into, &a->region, &b->region); break;
    case PLAT_RGN_XOR: xor_regions(into, &a->region, &b->region); break;
    case PLAT_RGN_DIFF: pixman_region32_subtract(into, &a->region, &b->region); break;
    default:
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_RGN_ERROR;
    }
    return region_kind(into);
}

int32_t plat_set_rect_rgn(PlatHrgn handle, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    auto* region = check<RegionObject>(handle, PLAT_OBJ_REGION);
    if (!region) return 0;
    set_rect(&region->region, left, top, right, bottom);
    return 1;
}

int32_t plat_offset_rgn(PlatHrgn handle, int32_t dx, int32_t dy) {
    auto* region = check<RegionObject>(handle, PLAT_OBJ_REGION);
    if (!region) return PLAT_RGN_ERROR;
    pixman_region32_translate(&region->region, dx, dy);
    return region_kind(&region->region);
}

int32_t plat_get_rgn_box(PlatHrgn handle, PlatRect* out) {
    auto* region = check<RegionObject>(handle, PLAT_OBJ_REGION);
    if (!region) return PLAT_RGN_ERROR;
    if (!out) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_RGN_ERROR;
    }
    int32_t kind = region_kind(&region->region);
    const pixman_box32_t* e = pixman_region32_extents(&region->region);
    *out = kind == PLAT_NULLREGION ? PlatRect{0, 0, 0, 0} : PlatRect{e->x1, e->y1, e->x2, e->y2};
    return kind;
}

uint32_t plat_get_region_data(PlatHrgn handle, uint32_t size, PlatRgnData* out) {
    auto* region = check<RegionObject>(handle, PLAT_OBJ_REGION);
    if (!region) return 0;
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&region->region, &count);
    uint32_t need = uint32_t(sizeof(PlatRgnDataHeader) + size_t(count) * sizeof(PlatRect));
    if (!out) return need;
    if (size < need) {
        plat_set_last_error(PLAT_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    out->rdh.dwSize = sizeof(PlatRgnDataHeader);
    out->rdh.iType = PLAT_RDH_RECTANGLES;
    out->rdh.nCount = uint32_t(count);
    out->rdh.nRgnSize = uint32_t(size_t(count) * sizeof(PlatRect));
    plat_get_rgn_box(handle, &out->rdh.rcBound);
    auto* rects = reinterpret_cast<uint8_t*>(out) + sizeof(PlatRgnDataHeader);
    for (int i = 0; i < count; ++i) {
        PlatRect r{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
        std::memcpy(rects + size_t(i) * sizeof(PlatRect), &r, sizeof r);
    }
    return need;
}

int32_t plat_pt_in_region(PlatHrgn handle, int32_t x, int32_t y) {
    auto* region = check<RegionObject>(handle, PLAT_OBJ_REGION);
    if (!region) return 0;
    return pixman_region32_contains_point(&region->region, x, y, nullptr) ? 1 : 0;
}

int32_t plat_rect_in_region(PlatHrgn handle, const PlatRect* rect) {
    auto* region = check<RegionObject>(handle, PLAT_OBJ_REGION);
    if (!region) return 0;
    if (!rect) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    pixman_box32_t box{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                       std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
    if (box.x1 == box.x2 || box.y1 == box.y2) return 0;
    return pixman_region32_contains_rectangle(&region->region, &box) != PIXMAN_REGION_OUT ? 1 : 0;
}

int32_t plat_equal_rgn(PlatHrgn a_handle, PlatHrgn b_handle) {
    auto* a = check<RegionObject>(a_handle, PLAT_OBJ_REGION);
    auto* b = check<RegionObject>(b_handle, PLAT_OBJ_REGION);
    if (!a || !b) return PLAT_RGN_ERROR;
    return pixman_region32_equal(&a->region, &b->region) ? 1 : 0;
}

// ---- Painting regions (region coordinates are logical) ----

namespace {

// A copy of the region moved from logical to device coordinates.
void device_copy(PlatHdc dc, const RegionObject* region, pixman_region32_t* out) {
    pixman_region32_init(out);
    pixman_region32_copy(out, const_cast<pixman_region32_t*>(&region->region));
    pixman_region32_translate(out, -dc->state.window_org.x, -dc->state.window_org.y);
}

int32_t paint_region(PlatHdc dc, PlatHrgn handle, const Paint& paint, int32_t rop2) {
    auto* region = check<RegionObject>(handle, PLAT_OBJ_REGION);
    if (!region) return 0;
    pixman_region32_t device;
    device_copy(dc, region, &device);
    fill_region(dc, &device, paint, rop2);
    pixman_region32_fini(&device);
    return 1;
}

}  // namespace

int32_t plat_fill_rgn(PlatHdc dc, PlatHrgn region, PlatHbrush handle) {
    if (!check_dc(dc)) return 0;
    auto* brush = check<Brush>(handle, PLAT_OBJ_BRUSH);
    if (!brush) return 0;
    return paint_region(dc, region, brush_paint(dc, brush), PLAT_R2_COPYPEN);
}

int32_t plat_paint_rgn(PlatHdc dc, PlatHrgn region) {
    if (!check_dc(dc)) return 0;
    return paint_region(dc, region, brush_paint(dc, current_brush(dc)), dc->state.rop2);
}

int32_t plat_invert_rgn(PlatHdc dc, PlatHrgn region) {
    if (!check_dc(dc)) return 0;
    Paint any;
    any.kind = Paint::solid;
    return paint_region(dc, region, any, PLAT_R2_NOT);
}

int32_t plat_frame_rgn(PlatHdc dc, PlatHrgn handle, PlatHbrush brush_handle, int32_t width, int32_t height) {
    if (!check_dc(dc)) return 0;
    auto* region = check<RegionObject>(handle, PLAT_OBJ_REGION);
    auto* brush = check<Brush>(brush_handle, PLAT_OBJ_BRUSH);
    if (!region || !brush) return 0;
    if (width < 1 || height < 1) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The frame is the region less the region shrunk by the frame's width
    // and height on every side.
    pixman_region32_t inner, moved, frame;
    pixman_region32_init(&inner);
    pixman_region32_copy(&inner, &region->region);
    pixman_region32_init(&moved);
    const int32_t shifts[4][2] = {{width, 0}, {-width, 0}, {0, height}, {0, -height}};
    for (const auto& s : shifts) {
        pixman_region32_copy(&moved, &region->region);
        pixman_region32_translate(&moved, s[0], s[1]);
        pixman_region32_intersect(&inner, &inner, &moved);
    }
    pixman_region32_init(&frame);
    pixman_region32_subtract(&frame, &region->region, &inner);
    pixman_region32_translate(&frame, -dc->state.window_org.x, -dc->state.window_org.y);
    fill_region(dc, &frame, brush_paint(dc, brush), PLAT_R2_COPYPEN);
    pixman_region32_fini(&inner);
    pixman_region32_fini(&moved);
    pixman_region32_fini(&frame);
    return 1;
}
