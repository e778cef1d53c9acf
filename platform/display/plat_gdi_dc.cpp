// Device contexts and drawing objects: the live handle sets, stock objects,
// selection and deletion, pens and brushes, the context's colours, modes,
// origin and clip, saved states and the device's capabilities. A context
// draws on the surface of its selected bitmap (memory contexts) or on the
// back buffer its window layer gave it.
#include "platform/display/internal/gdi_internal.h"

#include "platform/display/internal/font_internal.h"
#include "platform/display/internal/gdi_window.h"
#include "platform/display/plat_screen.h"
#include "platform/plat_lasterror.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace plat_gdi {

namespace {

// A lock held for a handful of instructions: every drawing call checks its
// handles under it, and an uncontended mutex costs several times the
// look-up it guards.
class HandleLock {
public:
    void lock() {
        while (m_held.exchange(true, std::memory_order_acquire))
            while (m_held.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() { m_held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_held{false};
};

// The addresses of live records: open addressing with linear probing in a
// power-of-two table kept at most half full. Erasing moves the entries of
// the cluster behind the hole back into it, so no tombstones build up
// however many regions come and go.
class HandleSet {
public:
    bool contains(const void* handle) const {
        if (m_slots.empty()) return false;
        for (size_t at = home(handle);; at = (at + 1) & mask()) {
            if (m_slots[at] == handle) return true;
            if (m_slots[at] == nullptr) return false;
        }
    }

    void insert(const void* handle) {
        if ((m_count + 1) * 2 > m_slots.size()) grow();
        size_t at = home(handle);
        for (; m_slots[at] != nullptr; at = (at + 1) & mask())
            if (m_slots[at] == handle) return;
        m_slots[at] = handle;
        ++m_count;
    }

    void erase(const void* handle) {
        if (m_slots.empty()) return;
        size_t hole = home(handle);
        for (; m_slots[hole] != handle; hole = (hole + 1) & mask())
            if (m_slots[hole] == nullptr) return;
        --m_count;
        for (size_t at = (hole + 1) & mask(); m_slots[at] != nullptr; at = (at + 1) & mask()) {
            // An entry may fill the hole when its home does not lie in the
            // cyclic stretch (hole, at].
            const size_t wanted = home(m_slots[at]);
            const bool between = hole < at ? hole < wanted && wanted <= at : hole < wanted || wanted <= at;
            if (!between) {
                m_slots[hole] = m_slots[at];
                hole = at;
            }
        }
        m_slots[hole] = nullptr;
    }

private:
    size_t mask() const { return m_slots.size() - 1; }
    size_t home(const void* handle) const {
        // Fibonacci hashing of the address without its always-zero low bits.
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(handle)) >> 4) * 0x9E3779B97F4A7C15ull >> m_shift);
    }
    void grow() {
        std::vector<const void*> old(m_slots.empty() ? 64 : m_slots.size() * 2, nullptr);
        old.swap(m_slots);
        m_shift = 64 - std::countr_zero(m_slots.size());
        m_count = 0;
        for (const void* handle : old)
            if (handle != nullptr) insert(handle);
    }

    std::vector<const void*> m_slots;
    size_t m_count = 0;
    int m_shift = 64;
};

HandleLock s_handle_lock;
HandleSet& live_objects() {
    static auto* set = new HandleSet();
    return *set;
}
HandleSet& live_dcs() {
    static auto* set = new HandleSet();
    return *set;
}

PlatGdiObjectRecord* s_stock[PLAT_DC_PEN + 1];
std::once_flag s_stock_once;
std::atomic<bool> s_stock_made{false};  // set once the stock objects exist
Bitmap* s_stock_bitmap = nullptr;  // the 1x1 monochrome bitmap of new memory contexts

Brush* stock_brush(PlatColorRef color, uint32_t style) {
    auto* brush = new Brush();
    brush->type = PLAT_OBJ_BRUSH;
    brush->stock = true;
    brush->style = style;
    brush->color = color;
    return brush;
}

Pen* stock_pen(PlatColorRef color, uint32_t style) {
    auto* pen = new Pen();
    pen->type = PLAT_OBJ_PEN;
    pen->stock = true;
    pen->style = style;
    pen->color = color;
    return pen;
}

void make_stock_objects() {
    s_stock[PLAT_WHITE_BRUSH] = stock_brush(0x00FFFFFF, PLAT_BS_SOLID);
    s_stock[PLAT_LTGRAY_BRUSH] = stock_brush(0x00C0C0C0, PLAT_BS_SOLID);
    s_stock[PLAT_GRAY_BRUSH] = stock_brush(0x00808080, PLAT_BS_SOLID);
    s_stock[PLAT_DKGRAY_BRUSH] = stock_brush(0x00404040, PLAT_BS_SOLID);
    s_stock[PLAT_BLACK_BRUSH] = stock_brush(0, PLAT_BS_SOLID);
    s_stock[PLAT_NULL_BRUSH] = stock_brush(0, PLAT_BS_NULL);
    s_stock[PLAT_WHITE_PEN] = stock_pen(0x00FFFFFF, PLAT_PS_SOLID);
    s_stock[PLAT_BLACK_PEN] = stock_pen(0, PLAT_PS_SOLID);
    s_stock[PLAT_NULL_PEN] = stock_pen(0, PLAT_PS_NULL);
    auto* dc_brush = stock_brush(0x00FFFFFF, PLAT_BS_SOLID);
    dc_brush->dc_brush = true;
    s_stock[PLAT_DC_BRUSH] = dc_brush;
    auto* dc_pen = stock_pen(0, PLAT_PS_SOLID);
    dc_pen->dc_pen = true;
    s_stock[PLAT_DC_PEN] = dc_pen;

    // The default palette: the twenty static colours of a palette display.
    static const uint8_t colours[20][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    auto* palette = new Palette();
    palette->type = PLAT_OBJ_PAL;
    palette->stock = true;
    for (const auto& c : colours) palette->entries.push_back({c[0], c[1], c[2], 0});
    s_stock[PLAT_DEFAULT_PALETTE] = palette;

    for (int32_t which : {PLAT_OEM_FIXED_FONT, PLAT_ANSI_FIXED_FONT, PLAT_ANSI_VAR_FONT, PLAT_SYSTEM_FONT,
                          PLAT_DEVICE_DEFAULT_FONT, PLAT_SYSTEM_FIXED_FONT, PLAT_DEFAULT_GUI_FONT}) {
        PlatGdiObjectRecord* font = plat_font::make_stock_font(which);
        if (font) font->stock = true;
        s_stock[which] = font;
    }
    auto* bitmap = new Bitmap();
    bitmap->type = PLAT_OBJ_BITMAP;
    bitmap->stock = true;
    bitmap->memory.reset(new uint32_t[1]{0});
    bitmap->surface = {reinterpret_cast<uint8_t*>(bitmap->memory.get()), 4, 1, 1, true};
    std::lock_guard<HandleLock> hold(s_handle_lock);
    for (PlatGdiObjectRecord* object : s_stock)
        if (object) live_objects().insert(object);
    live_objects().insert(bitmap);
    s_stock_bitmap = bitmap;
}

// Makes the stock objects on first use; afterwards one load.
void make_stock_once() {
    if (s_stock_made.load(std::memory_order_acquire)) return;
    std::call_once(s_stock_once, make_stock_objects);
    s_stock_made.store(true, std::memory_order_release);
}

}  // namespace

Bitmap* stock_bitmap() {
    make_stock_once();
    return s_stock_bitmap;
}

void register_object(PlatGdiObjectRecord* object) {
    std::lock_guard<HandleLock> hold(s_handle_lock);
    live_objects().insert(object);
}

void register_dc(PlatHdc dc) {
    std::lock_guard<HandleLock> hold(s_handle_lock);
    live_dcs().insert(dc);
}

void unregister_dc(PlatHdc dc) {
    std::lock_guard<HandleLock> hold(s_handle_lock);
    live_dcs().erase(dc);
}

bool object_alive(const void* object) {
    std::lock_guard<HandleLock> hold(s_handle_lock);
    return live_objects().contains(object);
}

namespace {

bool of_type(PlatHgdiobj handle, uint32_t type) {
    return type == 0 || handle->type == type || (type == PLAT_OBJ_PEN && handle->type == PLAT_OBJ_EXTPEN);
}

}  // namespace

PlatGdiObjectRecord* check_object(PlatHgdiobj handle, uint32_t type) {
    make_stock_once();
    if (handle && object_alive(handle) && of_type(handle, type)) return handle;
    plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
    return nullptr;
}

bool live_dc_and_object(PlatHdc dc, PlatHgdiobj handle, uint32_t type) {
    make_stock_once();
    std::lock_guard<HandleLock> hold(s_handle_lock);
    return dc && handle && live_dcs().contains(dc) && live_objects().contains(handle) && of_type(handle, type);
}

bool live_dc(PlatHdc dc) {
    make_stock_once();
    std::lock_guard<HandleLock> hold(s_handle_lock);
    return dc && live_dcs().contains(dc);
}

PlatHdc check_dc(PlatHdc dc) {
    make_stock_once();
    {
        std::lock_guard<HandleLock> hold(s_handle_lock);
        if (dc && live_dcs().contains(dc)) return dc;
    }
    plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
    return nullptr;
}

const Surface& surface_of(PlatHdc dc) {
    if (dc->kind != DcKind::memory) {
        if (dc->fetch_pixels) {
            const std::function<void()> fetch = std::move(dc->fetch_pixels);
            dc->fetch_pixels = nullptr;
            fetch();
        }
        return dc->window_surface;
    }
    return static_cast<Bitmap*>(dc->state.bitmap)->surface;
}

void invalidate_clip(PlatHdc dc) { dc->clip_dirty = true; }



namespace {

// The region library's boxes are read as the clip's rectangles in place.
static_assert(sizeof(pixman_box32_t) == sizeof(PlatRect) && offsetof(pixman_box32_t, x1) == offsetof(PlatRect, left) &&
                  offsetof(pixman_box32_t, y1) == offsetof(PlatRect, top) &&
                  offsetof(pixman_box32_t, x2) == offsetof(PlatRect, right) &&
                  offsetof(pixman_box32_t, y2) == offsetof(PlatRect, bottom),
              "a box has a rectangle's layout");

// Takes the rectangles of a region as the clip, where the region keeps them:
// the context's clip region or its own clipped region, either of which
// changes only with an invalidation of the clip.
void take_clip_rects(PlatHdc dc, const pixman_region32_t* region) {
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(region), &count);
    dc->clip_rects = PlatGdiRects(boxes, count);
    const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(region));
    dc->clip_extents = count ? PlatRect{e->x1, e->y1, e->x2, e->y2} : PlatRect{0, 0, 0, 0};
    dc->clip_dirty = false;
}

void rebuild_clip(PlatHdc dc) {
    const Surface& surface = surface_of(dc);
    if (dc->state.clip && !dc->system_clip && dc->device_offset.x == 0 && dc->device_offset.y == 0) {
        // A clip inside the surface, as one selected for drawing mostly is,
        // is the clip as it stands.
        const pixman_box32_t* e = pixman_region32_extents(dc->state.clip.get());
        if (e->x1 >= 0 && e->y1 >= 0 && e->x2 <= surface.width && e->y2 <= surface.height) {
            take_clip_rects(dc, dc->state.clip.get());
            return;
        }
    }
    pixman_region32_t* clip = &dc->clipped.region;
    pixman_region32_fini(clip);
    pixman_region32_init_rect(clip, 0, 0, uint32_t(std::max(surface.width, 0)), uint32_t(std::max(surface.height, 0)));
    if (dc->system_clip) pixman_region32_intersect(clip, clip, dc->system_clip.get());
    if (dc->state.clip) {
        // The clip is kept relative to the device origin of the context; a
        // window context's origin lies at its client corner in the buffer.
        if (dc->device_offset.x == 0 && dc->device_offset.y == 0) {
            pixman_region32_intersect(clip, clip, dc->state.clip.get());
        } else {
            pixman_region32_t moved;
            pixman_region32_init(&moved);
            pixman_region32_copy(&moved, dc->state.clip.get());
            pixman_region32_translate(&moved, dc->device_offset.x, dc->device_offset.y);
            pixman_region32_intersect(clip, clip, &moved);
            pixman_region32_fini(&moved);
        }
    }
    take_clip_rects(dc, clip);
}

}  // namespace

PlatGdiRects clip_rects(PlatHdc dc) {
    if (dc->clip_dirty) rebuild_clip(dc);
    return dc->clip_rects;
}

const PlatRect& clip_extents(PlatHdc dc) {
    if (dc->clip_dirty) rebuild_clip(dc);
    return dc->clip_extents;
}

uint32_t to_pixel(PlatColorRef color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

PlatColorRef to_colorref(uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
}

uint32_t resolve_color(PlatHdc dc, PlatColorRef color) {
    uint32_t pixel;
    if ((color >> 24) == 1) {
        auto* palette = static_cast<Palette*>(dc->state.palette);
        uint32_t index = color & 0xFFFF;
        if (!palette || index >= palette->entries.size()) index = 0;
        const PlatPaletteEntry& e = palette->entries[index];
        pixel = (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
    } else {
        pixel = to_pixel(color & 0x00FFFFFF);
    }
    return surface_of(dc).mono ? mono_of(pixel) : pixel;
}

Pen* current_pen(PlatHdc dc) { return static_cast<Pen*>(dc->state.pen); }
Brush* current_brush(PlatHdc dc) { return static_cast<Brush*>(dc->state.brush); }

}  // namespace plat_gdi

using namespace plat_gdi;

// ---- Objects ----

PlatHgdiobj plat_get_stock_object(int32_t which) {
    stock_bitmap();
    if (which < 0 || which > PLAT_DC_PEN || !s_stock[which]) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return s_stock[which];
}

namespace {

void hold_object(PlatHgdiobj object) {
    if (object) ++object->selected;
}
void release_object(PlatHgdiobj object) {
    if (object && object->selected > 0) --object->selected;
}

}  // namespace

PlatHgdiobj plat_gdi::select_into(PlatHgdiobj* slot, PlatHgdiobj object) {
    PlatHgdiobj previous = *slot;
    release_object(previous);
    hold_object(object);
    *slot = object;
    return previous;
}

PlatHgdiobj plat_select_object(PlatHdc dc, PlatHgdiobj object) {
    if (!check_dc(dc) || !check_object(object, 0)) return nullptr;
    DcState& s = dc->state;
    PlatHgdiobj* slot = nullptr;
    switch (object->type) {
    case PLAT_OBJ_PEN:
    case PLAT_OBJ_EXTPEN: slot = &s.pen; break;
    case PLAT_OBJ_BRUSH: slot = &s.brush; break;
    case PLAT_OBJ_FONT: slot = &s.font; break;
    case PLAT_OBJ_REGION: {
        int32_t kind = plat_select_clip_rgn(dc, object);
        return reinterpret_cast<PlatHgdiobj>(intptr_t(kind));
    }
    case PLAT_OBJ_BITMAP: {
        if (dc->kind != DcKind::memory) {
            plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto* bitmap = static_cast<Bitmap*>(object);
        // A bitmap lives in one context at a time (the stock one in any).
        if (!bitmap->stock && bitmap->owner && bitmap->owner != dc) {
            plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        PlatHgdiobj previous = s.bitmap;
        auto* old = static_cast<Bitmap*>(previous);
        if (old != bitmap) {
            if (!old->stock) old->owner = nullptr;
            if (!bitmap->stock) bitmap->owner = dc;
            release_object(previous);
            hold_object(bitmap);
            s.bitmap = bitmap;
            invalidate_clip(dc);
        }
        return previous;
    }
    default: plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER); return nullptr;
    }
    return select_into(slot, object);
}

int32_t plat_delete_object(PlatHgdiobj object) {
    make_stock_once();
    enum class Found { none, stock, selected, taken } found = Found::none;
    {
        // The handle is checked and taken out of the live set under one
        // hold of the lock.
        std::lock_guard<HandleLock> hold(s_handle_lock);
        if (object && live_objects().contains(object)) {
            found = object->stock ? Found::stock : object->selected > 0 ? Found::selected : Found::taken;
            if (found == Found::taken) live_objects().erase(object);
        }
    }
    switch (found) {
    case Found::none: plat_set_last_error(PLAT_ERROR_INVALID_HANDLE); return 0;
    case Found::stock: return 1;
    // GDI refuses to delete what a context still uses.
    case Found::selected: plat_set_last_error(PLAT_ERROR_BUSY); return 0;
    case Found::taken: break;
    }
    if (object->type == PLAT_OBJ_REGION)
        release_region(static_cast<RegionObject*>(object));
    else
        delete object;
    return 1;
}

uint32_t plat_get_object_type(PlatHgdiobj object) {
    if (object && object_alive(object)) return object->type;
    {
        std::lock_guard<HandleLock> hold(s_handle_lock);
        if (live_dcs().contains(reinterpret_cast<const void*>(object))) {
            auto dc = reinterpret_cast<PlatHdc>(object);
            return dc->kind == DcKind::memory ? PLAT_OBJ_MEMDC : PLAT_OBJ_DC;
        }
    }
    plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
    return 0;
}

namespace {

template <typename T>
int32_t give(const T& value, int32_t size, void* out) {
    if (!out) return int32_t(sizeof(T));
    int32_t n = std::min<int32_t>(size, sizeof(T));
    if (n <= 0) return 0;
    std::memcpy(out, &value, size_t(n));
    return n;
}

}  // namespace

int32_t plat_get_object_w(PlatHgdiobj object, int32_t size, void* out) {
    if (!check_object(object, 0)) return 0;
    switch (object->type) {
    case PLAT_OBJ_BITMAP: {
        auto* bitmap = static_cast<Bitmap*>(object);
        const Surface& sf = bitmap->surface;
        PlatBitmap bm{};
        bm.bmWidth = sf.width;
        bm.bmHeight = sf.height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = sf.mono ? 1 : 32;
        bm.bmWidthBytes = sf.mono ? ((sf.width + 15) / 16) * 2 : sf.width * 4;
        if (bitmap->dib) {
            bm.bmBits = bitmap->memory.get();
            if (out && size >= int32_t(sizeof(PlatDibSection))) {
                PlatDibSection ds{};
                ds.dsBm = bm;
                ds.dsBmih = bitmap->header;
                if (bitmap->header.biCompression == PLAT_BI_BITFIELDS) {
                    ds.dsBitfields[0] = 0x00FF0000;
                    ds.dsBitfields[1] = 0x0000FF00;
                    ds.dsBitfields[2] = 0x000000FF;
                }
                return give(ds, size, out);
            }
        }
        return give(bm, size, out);
    }
    case PLAT_OBJ_PEN:
    case PLAT_OBJ_EXTPEN: {
        auto* pen = static_cast<Pen*>(object);
        if (!pen->extended) {
            PlatLogPen lp{pen->style, {int32_t(pen->width), 0}, pen->color};
            return give(lp, size, out);
        }
        size_t entries = pen->user_style.size();
        size_t need = offsetof(PlatExtLogPen, elpStyleEntry) + std::max<size_t>(entries, 1) * sizeof(uint32_t);
        if (!out) return int32_t(need);
        if (size_t(size) < need) {
            plat_set_last_error(PLAT_ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        auto* ep = static_cast<PlatExtLogPen*>(out);
        ep->elpPenStyle = pen->style;
        ep->elpWidth = pen->width;
        ep->elpBrushStyle = PLAT_BS_SOLID;
        ep->elpColor = pen->color;
        ep->elpHatch = 0;
        ep->elpNumEntries = uint32_t(entries);
        ep->elpStyleEntry[0] = 0;
        for (size_t i = 0; i < entries; ++i) ep->elpStyleEntry[i] = pen->user_style[i];
        return int32_t(need);
    }
    case PLAT_OBJ_BRUSH: {
        auto* brush = static_cast<Brush*>(object);
        PlatLogBrush lb{brush->style, brush->color, brush->pattern_handle};
        return give(lb, size, out);
    }
    case PLAT_OBJ_PAL: {
        uint16_t count = uint16_t(static_cast<Palette*>(object)->entries.size());
        return give(count, size, out);
    }
    case PLAT_OBJ_FONT: return plat_font::describe(object, size, out);
    case PLAT_OBJ_REGION:
    default: plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER); return 0;
    }
}

PlatHgdiobj plat_get_current_object(PlatHdc dc, uint32_t type) {
    if (!check_dc(dc)) return nullptr;
    switch (type) {
    case PLAT_OBJ_PEN:
    case PLAT_OBJ_EXTPEN: return dc->state.pen;
    case PLAT_OBJ_BRUSH: return dc->state.brush;
    case PLAT_OBJ_FONT: return dc->state.font;
    case PLAT_OBJ_BITMAP: return dc->state.bitmap;
    case PLAT_OBJ_PAL: return dc->state.palette;
    default: plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER); return nullptr;
    }
}

PlatHpen plat_create_pen(int32_t style, int32_t width, PlatColorRef color) {
    if (style < 0 || uint32_t(style) > PLAT_PS_INSIDEFRAME) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    stock_bitmap();
    auto* pen = new Pen();
    pen->type = PLAT_OBJ_PEN;
    pen->style = uint32_t(style);
    // Styled lines are one pixel wide whatever was asked, as on GDI.
    pen->width = uint32_t(std::max(width, 1));
    if (style >= int32_t(PLAT_PS_DASH) && style <= int32_t(PLAT_PS_DASHDOTDOT)) pen->width = 1;
    pen->color = color;
    register_object(pen);
    return pen;
}

PlatHpen plat_ext_create_pen(uint32_t style, uint32_t width, const PlatLogBrush* brush, uint32_t style_count,
                             const uint32_t* style_entries) {
    uint32_t kind = style & PLAT_PS_STYLE_MASK;
    bool geometric = (style & PLAT_PS_TYPE_MASK) == PLAT_PS_GEOMETRIC;
    bool user = kind == PLAT_PS_USERSTYLE;
    if (!brush || kind > PLAT_PS_ALTERNATE || (!geometric && width != 1) || (kind == PLAT_PS_ALTERNATE && geometric) ||
        (user && (style_count == 0 || style_count > 16 || !style_entries)) || (!user && style_count != 0) ||
        brush->lbStyle == PLAT_BS_HATCHED || brush->lbStyle == PLAT_BS_PATTERN) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    stock_bitmap();
    auto* pen = new Pen();
    pen->type = PLAT_OBJ_EXTPEN;
    pen->extended = true;
    pen->style = brush->lbStyle == PLAT_BS_NULL ? (style & ~PLAT_PS_STYLE_MASK) | PLAT_PS_NULL : style;
    pen->width = std::max<uint32_t>(width, 1);
    pen->color = brush->lbColor;
    if (user) pen->user_style.assign(style_entries, style_entries + style_count);
    register_object(pen);
    return pen;
}

PlatHbrush plat_create_solid_brush(PlatColorRef color) {
    stock_bitmap();
    auto* brush = new Brush();
    brush->type = PLAT_OBJ_BRUSH;
    brush->color = color;
    register_object(brush);
    return brush;
}

PlatHbrush plat_create_pattern_brush(PlatHbitmap handle) {
    auto* bitmap = check<Bitmap>(handle, PLAT_OBJ_BITMAP);
    if (!bitmap) return nullptr;
    auto pattern = std::make_shared<Pattern>();
    const Surface& sf = bitmap->surface;
    pattern->width = sf.width;
    pattern->height = sf.height;
    pattern->mono = sf.mono;
    pattern->pixels.resize(size_t(sf.width) * size_t(sf.height));
    for (int32_t y = 0; y < sf.height; ++y)
        for (int32_t x = 0; x < sf.width; ++x)
            pattern->pixels[size_t(y) * size_t(sf.width) + size_t(x)] = sf.row(y)[x] & 0x00FFFFFF;
    auto* brush = new Brush();
    brush->type = PLAT_OBJ_BRUSH;
    brush->style = PLAT_BS_PATTERN;
    brush->pattern = std::move(pattern);
    brush->pattern_handle = reinterpret_cast<uintptr_t>(handle);
    register_object(brush);
    return brush;
}

PlatHbrush plat_create_brush_indirect(const PlatLogBrush* lb) {
    if (!lb) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (lb->lbStyle) {
    case PLAT_BS_SOLID: return plat_create_solid_brush(lb->lbColor);
    case PLAT_BS_NULL: return plat_get_stock_object(PLAT_NULL_BRUSH);
    case PLAT_BS_PATTERN: return plat_create_pattern_brush(reinterpret_cast<PlatHbitmap>(lb->lbHatch));
    default: plat_set_last_error(PLAT_ERROR_NOT_SUPPORTED); return nullptr;
    }
}

// ---- Contexts ----

namespace plat_gdi {

void init_state(PlatHdc dc) {
    DcState& s = dc->state;
    s.pen = s_stock[PLAT_BLACK_PEN];
    s.brush = s_stock[PLAT_WHITE_BRUSH];
    s.font = s_stock[PLAT_SYSTEM_FONT];
    s.bitmap = stock_bitmap();
    s.palette = s_stock[PLAT_DEFAULT_PALETTE];
    for (PlatHgdiobj o : {s.pen, s.brush, s.font, s.bitmap, s.palette}) hold_object(o);
}

void release_state(PlatHdc dc) {
    DcState& s = dc->state;
    auto* bitmap = static_cast<Bitmap*>(s.bitmap);
    if (bitmap && !bitmap->stock) bitmap->owner = nullptr;
    for (PlatHgdiobj o : {s.pen, s.brush, s.font, s.bitmap, s.palette}) release_object(o);
}

}  // namespace plat_gdi

PlatHdc plat_create_compatible_dc(PlatHdc dc) {
    if (dc && !check_dc(dc)) return nullptr;
    stock_bitmap();
    auto* memory = new PlatDcRecord();
    memory->kind = DcKind::memory;
    init_state(memory);
    register_dc(memory);
    return memory;
}

int32_t plat_delete_dc(PlatHdc dc) {
    if (!check_dc(dc)) return 0;
    // A window's context goes back through its window layer.
    if (dc->kind != DcKind::memory) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    unregister_dc(dc);
    release_state(dc);
    delete dc;
    return 1;
}

int32_t plat_save_dc(PlatHdc dc) {
    if (!check_dc(dc)) return 0;
    DcState copy = dc->state;
    if (copy.clip) {
        auto region = std::shared_ptr<pixman_region32_t>(new pixman_region32_t, [](pixman_region32_t* r) {
            pixman_region32_fini(r);
            delete r;
        });
        pixman_region32_init(region.get());
        pixman_region32_copy(region.get(), dc->state.clip.get());
        copy.clip = region;
    }
    dc->saved.push_back(std::move(copy));
    return int32_t(dc->saved.size());
}

int32_t plat_restore_dc(PlatHdc dc, int32_t saved) {
    if (!check_dc(dc)) return 0;
    int32_t depth = int32_t(dc->saved.size());
    int32_t index = saved < 0 ? depth + saved : saved - 1;
    if (index < 0 || index >= depth) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    DcState state = dc->saved[size_t(index)];
    dc->saved.resize(size_t(index));
    // Objects deleted since the save fall back to the defaults.
    const PlatHgdiobj defaults[] = {s_stock[PLAT_BLACK_PEN], s_stock[PLAT_WHITE_BRUSH], s_stock[PLAT_SYSTEM_FONT],
                                    stock_bitmap(), s_stock[PLAT_DEFAULT_PALETTE]};
    PlatHgdiobj* slots[] = {&state.pen, &state.brush, &state.font, &state.bitmap, &state.palette};
    for (size_t i = 0; i < 5; ++i)
        if (!object_alive(*slots[i])) *slots[i] = defaults[i];
    auto* bitmap = static_cast<Bitmap*>(state.bitmap);
    if (!bitmap->stock && bitmap->owner && bitmap->owner != dc) state.bitmap = stock_bitmap();
    release_state(dc);
    dc->state = std::move(state);
    for (PlatHgdiobj o : {dc->state.pen, dc->state.brush, dc->state.font, dc->state.bitmap, dc->state.palette})
        hold_object(o);
    bitmap = static_cast<Bitmap*>(dc->state.bitmap);
    if (!bitmap->stock) bitmap->owner = dc;
    invalidate_clip(dc);
    return 1;
}

int32_t plat_get_device_caps(PlatHdc dc, int32_t index) {
    if (!check_dc(dc)) return 0;
    // The screen as the window layer knows it (its defaults without a
    // display), asked only by the indices that need it.
    auto screen_width = [] { return plat_get_system_metrics(PLAT_SM_CXSCREEN); };
    auto screen_height = [] { return plat_get_system_metrics(PLAT_SM_CYSCREEN); };
    auto dpi = [] {
        auto value = int32_t(plat_get_dpi_for_system());
        return value > 0 ? value : 96;
    };
    switch (index) {
    case PLAT_DRIVERVERSION: return 0x4000;
    case PLAT_TECHNOLOGY: return PLAT_DT_RASDISPLAY;
    case PLAT_HORZRES:
    case PLAT_DESKTOPHORZRES: return screen_width();
    case PLAT_VERTRES:
    case PLAT_DESKTOPVERTRES: return screen_height();
    case PLAT_HORZSIZE: return screen_width() * 254 / (dpi() * 10);
    case PLAT_VERTSIZE: return screen_height() * 254 / (dpi() * 10);
    // Every context reports the display's format, whatever bitmap it holds.
    case PLAT_BITSPIXEL: return 32;
    case PLAT_PLANES: return 1;
    case PLAT_NUMBRUSHES:
    case PLAT_NUMPENS:
    case PLAT_NUMCOLORS: return -1;
    case PLAT_NUMFONTS: return 0;
    case PLAT_RASTERCAPS:
        return PLAT_RC_BITBLT | PLAT_RC_BITMAP64 | PLAT_RC_DI_BITMAP | PLAT_RC_DIBTODEV | PLAT_RC_STRETCHBLT |
               PLAT_RC_STRETCHDIB;
    case PLAT_LOGPIXELSX:
    case PLAT_LOGPIXELSY: return dpi();
    case PLAT_SIZEPALETTE:
    case PLAT_NUMRESERVED: return 0;
    case PLAT_COLORRES: return 24;
    case PLAT_VREFRESH: return 60;
    case PLAT_BLTALIGNMENT: return 0;
    case PLAT_SHADEBLENDCAPS: return PLAT_SB_CONST_ALPHA | PLAT_SB_PIXEL_ALPHA | PLAT_SB_GRAD_RECT;
    default: return 0;
    }
}

int32_t plat_gdi_flush() {
    plat_gdi::window_dcs_present();
    return 1;
}

// ---- State ----

namespace {

template <typename T, typename Check>
T swap_state(PlatHdc dc, T DcState::*field, T value, T failure, Check valid) {
    if (!check_dc(dc)) return failure;
    if (!valid(value)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return failure;
    }
    T previous = dc->state.*field;
    dc->state.*field = value;
    return previous;
}

template <typename T>
T read_state(PlatHdc dc, T DcState::*field, T failure) {
    return check_dc(dc) ? dc->state.*field : failure;
}

auto any_color = [](PlatColorRef) { return true; };

}  // namespace

PlatColorRef plat_set_text_color(PlatHdc dc, PlatColorRef color) {
    return swap_state(dc, &DcState::text_color, color, PLAT_CLR_INVALID, any_color);
}
PlatColorRef plat_get_text_color(PlatHdc dc) { return read_state(dc, &DcState::text_color, PLAT_CLR_INVALID); }
PlatColorRef plat_set_bk_color(PlatHdc dc, PlatColorRef color) {
    return swap_state(dc, &DcState::bk_color, color, PLAT_CLR_INVALID, any_color);
}
PlatColorRef plat_get_bk_color(PlatHdc dc) { return read_state(dc, &DcState::bk_color, PLAT_CLR_INVALID); }
int32_t plat_set_bk_mode(PlatHdc dc, int32_t mode) {
    return swap_state(dc, &DcState::bk_mode, mode, 0, [](int32_t m) { return m == PLAT_TRANSPARENT || m == PLAT_OPAQUE; });
}
int32_t plat_get_bk_mode(PlatHdc dc) { return read_state(dc, &DcState::bk_mode, 0); }
int32_t plat_set_rop2(PlatHdc dc, int32_t mode) {
    return swap_state(dc, &DcState::rop2, mode, 0, [](int32_t m) { return m >= PLAT_R2_BLACK && m <= PLAT_R2_WHITE; });
}
int32_t plat_get_rop2(PlatHdc dc) { return read_state(dc, &DcState::rop2, 0); }
int32_t plat_set_poly_fill_mode(PlatHdc dc, int32_t mode) {
    return swap_state(dc, &DcState::poly_fill_mode, mode, 0,
                      [](int32_t m) { return m == PLAT_ALTERNATE || m == PLAT_WINDING; });
}
int32_t plat_get_poly_fill_mode(PlatHdc dc) { return read_state(dc, &DcState::poly_fill_mode, 0); }
int32_t plat_set_stretch_blt_mode(PlatHdc dc, int32_t mode) {
    return swap_state(dc, &DcState::stretch_mode, mode, 0,
                      [](int32_t m) { return m >= PLAT_BLACKONWHITE && m <= PLAT_HALFTONE; });
}
int32_t plat_get_stretch_blt_mode(PlatHdc dc) { return read_state(dc, &DcState::stretch_mode, 0); }
int32_t plat_set_arc_direction(PlatHdc dc, int32_t direction) {
    return swap_state(dc, &DcState::arc_direction, direction, 0,
                      [](int32_t d) { return d == PLAT_AD_COUNTERCLOCKWISE || d == PLAT_AD_CLOCKWISE; });
}
int32_t plat_get_arc_direction(PlatHdc dc) { return read_state(dc, &DcState::arc_direction, 0); }
PlatColorRef plat_set_dc_pen_color(PlatHdc dc, PlatColorRef color) {
    return swap_state(dc, &DcState::dc_pen_color, color, PLAT_CLR_INVALID, any_color);
}
PlatColorRef plat_get_dc_pen_color(PlatHdc dc) { return read_state(dc, &DcState::dc_pen_color, PLAT_CLR_INVALID); }
PlatColorRef plat_set_dc_brush_color(PlatHdc dc, PlatColorRef color) {
    return swap_state(dc, &DcState::dc_brush_color, color, PLAT_CLR_INVALID, any_color);
}
PlatColorRef plat_get_dc_brush_color(PlatHdc dc) {
    return read_state(dc, &DcState::dc_brush_color, PLAT_CLR_INVALID);
}

namespace {

int32_t swap_point(PlatHdc dc, PlatPoint DcState::*field, PlatPoint value, PlatPoint* previous) {
    if (!check_dc(dc)) return 0;
    if (previous) *previous = dc->state.*field;
    dc->state.*field = value;
    return 1;
}

int32_t read_point(PlatHdc dc, PlatPoint DcState::*field, PlatPoint* out) {
    if (!check_dc(dc)) return 0;
    if (!out) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    *out = dc->state.*field;
    return 1;
}

}  // namespace

int32_t plat_set_brush_org_ex(PlatHdc dc, int32_t x, int32_t y, PlatPoint* previous) {
    return swap_point(dc, &DcState::brush_org, {x, y}, previous);
}
int32_t plat_get_brush_org_ex(PlatHdc dc, PlatPoint* out) { return read_point(dc, &DcState::brush_org, out); }
int32_t plat_set_window_org_ex(PlatHdc dc, int32_t x, int32_t y, PlatPoint* previous) {
    return swap_point(dc, &DcState::window_org, {x, y}, previous);
}
int32_t plat_get_window_org_ex(PlatHdc dc, PlatPoint* out) { return read_point(dc, &DcState::window_org, out); }
int32_t plat_offset_window_org_ex(PlatHdc dc, int32_t dx, int32_t dy, PlatPoint* previous) {
    if (!check_dc(dc)) return 0;
    PlatPoint org = dc->state.window_org;
    return swap_point(dc, &DcState::window_org, {org.x + dx, org.y + dy}, previous);
}
int32_t plat_move_to_ex(PlatHdc dc, int32_t x, int32_t y, PlatPoint* previous) {
    if (!swap_point(dc, &DcState::position, {x, y}, previous)) return 0;
    plat_gdi::path_move_to(dc, x, y);
    return 1;
}
int32_t plat_get_current_position_ex(PlatHdc dc, PlatPoint* out) { return read_point(dc, &DcState::position, out); }

// Logical and device points differ by the window origin alone (the mapping
// mode is always pixels).
int32_t plat_dp_to_lp(PlatHdc dc, PlatPoint* points, int32_t count) {
    if (!check_dc(dc)) return 0;
    if (count < 0 || (count > 0 && !points)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        points[i].x += dc->state.window_org.x;
        points[i].y += dc->state.window_org.y;
    }
    return 1;
}

int32_t plat_lp_to_dp(PlatHdc dc, PlatPoint* points, int32_t count) {
    if (!check_dc(dc)) return 0;
    if (count < 0 || (count > 0 && !points)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        points[i].x -= dc->state.window_org.x;
        points[i].y -= dc->state.window_org.y;
    }
    return 1;
}

// ---- Clipping ----

namespace {

std::shared_ptr<pixman_region32_t> new_clip() {
    auto region = std::shared_ptr<pixman_region32_t>(new pixman_region32_t, [](pixman_region32_t* r) {
        pixman_region32_fini(r);
        delete r;
    });
    pixman_region32_init(region.get());
    return region;
}

// The region a context without a clip draws in, as a region to combine with.
void whole_clip(PlatHdc dc, pixman_region32_t* out) {
    const Surface& sf = surface_of(dc);
    pixman_region32_init_rect(out, -dc->device_offset.x, -dc->device_offset.y, uint32_t(std::max(sf.width, 0)),
                              uint32_t(std::max(sf.height, 0)));
}

int32_t clip_kind(PlatHdc dc) {
    const PlatGdiRects rects = clip_rects(dc);
    return rects.empty() ? PLAT_NULLREGION : rects.size() == 1 ? PLAT_SIMPLEREGION : PLAT_COMPLEXREGION;
}

// The kind and extents (device pixels) of the clip. A clip region that
// lies inside the surface, as one selected for drawing mostly does, is the
// clip as it stands: its kind and extents are the region's own, and its
// rectangles are listed only when something draws through them.
int32_t clip_summary(PlatHdc dc, PlatRect* extents) {
    if (dc->clip_dirty && dc->state.clip && !dc->system_clip) {
        pixman_region32_t* clip = dc->state.clip.get();
        const int count = pixman_region32_n_rects(clip);
        if (count == 0) {
            *extents = PlatRect{0, 0, 0, 0};
            return PLAT_NULLREGION;
        }
        const Surface& surface = surface_of(dc);
        const pixman_box32_t* e = pixman_region32_extents(clip);
        const PlatRect moved{e->x1 + dc->device_offset.x, e->y1 + dc->device_offset.y, e->x2 + dc->device_offset.x,
                             e->y2 + dc->device_offset.y};
        if (moved.left >= 0 && moved.top >= 0 && moved.right <= surface.width && moved.bottom <= surface.height) {
            *extents = moved;
            return count == 1 ? PLAT_SIMPLEREGION : PLAT_COMPLEXREGION;
        }
    }
    *extents = clip_extents(dc);
    return clip_kind(dc);
}

}  // namespace

int32_t plat_select_clip_rgn(PlatHdc dc, PlatHrgn region) {
    return plat_ext_select_clip_rgn(dc, region, PLAT_RGN_COPY);
}

namespace {

// ExtSelectClipRgn with the region moved by shift (logical to device
// pixels) as it is taken; the region itself stays as it is.
// Selects the region (or none) moved by shift as the clip in the mode;
// region_live: the region's handle is known to be live.
int32_t select_clip(PlatHdc dc, PlatHrgn handle, int32_t mode, PlatPoint shift, bool region_live) {
    PlatRect unused{};
    if (mode < PLAT_RGN_AND || mode > PLAT_RGN_COPY) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_RGN_ERROR;
    }
    if (!handle) {
        if (mode != PLAT_RGN_COPY) {
            plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
            return PLAT_RGN_ERROR;
        }
        dc->state.clip.reset();
        invalidate_clip(dc);
        return clip_summary(dc, &unused);
    }
    auto* region = region_live ? static_cast<RegionObject*>(handle) : check<RegionObject>(handle, PLAT_OBJ_REGION);
    if (!region) return PLAT_RGN_ERROR;
    const bool moves = shift.x != 0 || shift.y != 0;
    if (mode == PLAT_RGN_COPY && dc->state.clip && dc->state.clip.use_count() == 1) {
        // No saved state shares the clip: it takes the copy in place.
        pixman_region32_copy(dc->state.clip.get(), &region->region);
        if (moves) pixman_region32_translate(dc->state.clip.get(), shift.x, shift.y);
        invalidate_clip(dc);
        return clip_summary(dc, &unused);
    }
    auto clip = new_clip();
    if (mode == PLAT_RGN_COPY) {
        pixman_region32_copy(clip.get(), &region->region);
        if (moves) pixman_region32_translate(clip.get(), shift.x, shift.y);
    } else {
        pixman_region32_t moved;
        pixman_region32_init(&moved);
        pixman_region32_t* given = &region->region;
        if (moves) {
            pixman_region32_copy(&moved, given);
            pixman_region32_translate(&moved, shift.x, shift.y);
            given = &moved;
        }
        pixman_region32_t current;
        if (dc->state.clip) {
            pixman_region32_init(&current);
            pixman_region32_copy(&current, dc->state.clip.get());
        } else {
            whole_clip(dc, &current);
        }
        switch (mode) {
        case PLAT_RGN_AND: pixman_region32_intersect(clip.get(), &current, given); break;
        case PLAT_RGN_OR: pixman_region32_union(clip.get(), &current, given); break;
        case PLAT_RGN_DIFF: pixman_region32_subtract(clip.get(), &current, given); break;
        case PLAT_RGN_XOR: {
            pixman_region32_t a, b;
            pixman_region32_init(&a);
            pixman_region32_init(&b);
            pixman_region32_subtract(&a, &current, given);
            pixman_region32_subtract(&b, given, &current);
            pixman_region32_union(clip.get(), &a, &b);
            pixman_region32_fini(&a);
            pixman_region32_fini(&b);
            break;
        }
        }
        pixman_region32_fini(&current);
        pixman_region32_fini(&moved);
    }
    dc->state.clip = std::move(clip);
    invalidate_clip(dc);
    return clip_summary(dc, &unused);
}

}  // namespace

int32_t plat_ext_select_clip_rgn(PlatHdc dc, PlatHrgn handle, int32_t mode) {
    // Both handles are checked at once; one at a time only to tell which failed.
    const bool live = handle && live_dc_and_object(dc, handle, PLAT_OBJ_REGION);
    if (!live && !check_dc(dc)) return PLAT_RGN_ERROR;
    return select_clip(dc, handle, mode, PlatPoint{0, 0}, live);
}

int32_t plat_gdi_select_logical_clip_rgn(PlatHdc dc, PlatHrgn handle, int32_t mode) {
    const bool live = handle && live_dc_and_object(dc, handle, PLAT_OBJ_REGION);
    if (!live && !check_dc(dc)) return PLAT_RGN_ERROR;
    return select_clip(dc, handle, mode, PlatPoint{-dc->state.window_org.x, -dc->state.window_org.y}, live);
}

int32_t plat_get_clip_rgn(PlatHdc dc, PlatHrgn handle) {
    if (!check_dc(dc)) return -1;
    auto* region = check<RegionObject>(handle, PLAT_OBJ_REGION);
    if (!region) return -1;
    if (!dc->state.clip) return 0;
    pixman_region32_copy(&region->region, dc->state.clip.get());
    return 1;
}

namespace {

// The clip's kind, and its box in logical coordinates.
int32_t logical_clip_box(PlatHdc dc, PlatRect* out) {
    PlatRect e{};
    const int32_t kind = clip_summary(dc, &e);
    int32_t dx = dc->state.window_org.x - dc->device_offset.x, dy = dc->state.window_org.y - dc->device_offset.y;
    *out = {e.left + dx, e.top + dy, e.right + dx, e.bottom + dy};
    return kind;
}

}  // namespace

int32_t plat_get_clip_box(PlatHdc dc, PlatRect* out) {
    if (!check_dc(dc)) return PLAT_RGN_ERROR;
    if (!out) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_RGN_ERROR;
    }
    return logical_clip_box(dc, out);
}

namespace {

// The draw state of a memory context with a bitmap; false for another.
bool read_draw_state(PlatHdc dc, PlatGdiDrawState* out) {
    if (dc->kind != DcKind::memory || !dc->state.bitmap) return false;
    const Surface& pixels = static_cast<Bitmap*>(dc->state.bitmap)->surface;
    out->bitmap = static_cast<PlatHbitmap>(dc->state.bitmap);
    out->width = pixels.width;
    out->height = pixels.height;
    out->origin = dc->state.window_org;
    out->rop2 = dc->state.rop2;
    out->text_color = dc->state.text_color;
    out->clip_kind = logical_clip_box(dc, &out->clip_box);
    return true;
}

// Whether a memory context's clip is the region given (logical), or is any
// clip for none.
bool clip_is(PlatHdc dc, const RegionObject* given) {
    if (dc->kind != DcKind::memory || !dc->state.clip) return false;
    if (!given) return true;
    // Both regions are canonical: the same area lists the same rectangles.
    int count = 0;
    int given_count = 0;
    const pixman_box32_t* clip = pixman_region32_rectangles(dc->state.clip.get(), &count);
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&given->region), &given_count);
    if (count != given_count) return false;
    const int32_t dx = dc->state.window_org.x;
    const int32_t dy = dc->state.window_org.y;
    for (int i = 0; i < count; ++i) {
        if (clip[i].x1 + dx != boxes[i].x1 || clip[i].y1 + dy != boxes[i].y1 || clip[i].x2 + dx != boxes[i].x2 ||
            clip[i].y2 + dy != boxes[i].y2)
            return false;
    }
    return true;
}

}  // namespace

int32_t plat_gdi_get_draw_state(PlatHdc dc, PlatGdiDrawState* out) {
    if (!check_dc(dc)) return 0;
    if (!out) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    return read_draw_state(dc, out) ? 1 : 0;
}

int32_t plat_gdi_clip_rects_of(PlatHdc dc, PlatHrgn region, PlatGdiRects* rects) {
    // Both handles are checked at once; one at a time only to tell which failed.
    const bool live = region && live_dc_and_object(dc, region, PLAT_OBJ_REGION);
    if (!live && !check_dc(dc)) return -1;
    if (!rects) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (dc->kind != DcKind::memory || !dc->state.clip) return -1;
    const RegionObject* given = nullptr;
    if (region) {
        given = live ? static_cast<RegionObject*>(region) : check<RegionObject>(region, PLAT_OBJ_REGION);
        if (!given) return -1;
    }
    if (!clip_is(dc, given)) return -1;
    *rects = clip_rects(dc);
    return rects->size();
}

int32_t plat_gdi_get_fill_state(PlatHdc dc, PlatHrgn region, PlatGdiFillState* out) {
    const bool live = region ? live_dc_and_object(dc, region, PLAT_OBJ_REGION) : live_dc(dc);
    if (!live || !out || !read_draw_state(dc, &out->draw)) return 0;
    const auto* own = static_cast<const RegionObject*>(region);
    out->region_kind = own ? region_kind(&own->region) : PLAT_RGN_ERROR;
    out->region_box = PlatRect{0, 0, 0, 0};
    if (out->region_kind == PLAT_SIMPLEREGION || out->region_kind == PLAT_COMPLEXREGION) {
        const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(&own->region));
        out->region_box = PlatRect{e->x1, e->y1, e->x2, e->y2};
    }
    out->clip_count = -1;
    out->clip_rects = PlatGdiRects();
    if ((out->draw.clip_kind == PLAT_COMPLEXREGION || out->region_kind == PLAT_COMPLEXREGION) && clip_is(dc, own)) {
        out->clip_rects = clip_rects(dc);
        out->clip_count = out->clip_rects.size();
    }
    return 1;
}

namespace {

int32_t clip_with_rect(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t mode) {
    if (!check_dc(dc)) return PLAT_RGN_ERROR;
    PlatPoint a = {left - dc->state.window_org.x, top - dc->state.window_org.y};
    PlatPoint b = {right - dc->state.window_org.x, bottom - dc->state.window_org.y};
    RegionObject* region = make_region();
    pixman_region32_fini(&region->region);
    pixman_region32_init_rect(&region->region, std::min(a.x, b.x), std::min(a.y, b.y), uint32_t(std::abs(b.x - a.x)),
                              uint32_t(std::abs(b.y - a.y)));
    int32_t kind = plat_ext_select_clip_rgn(dc, region, mode);
    plat_delete_object(region);
    return kind;
}

}  // namespace

int32_t plat_exclude_clip_rect(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return clip_with_rect(dc, left, top, right, bottom, PLAT_RGN_DIFF);
}

int32_t plat_intersect_clip_rect(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return clip_with_rect(dc, left, top, right, bottom, PLAT_RGN_AND);
}
