// The drawing layer's records shared by its files: object records (pens,
// brushes, bitmaps, regions, palettes, fonts), device contexts and their
// state, the pixel surfaces they draw on, the effective clip, and the
// combiner that every drawing call ends in. Handles are checked against the
// live sets here; a stale handle is a reported failure, never a crash.
#pragma once

#include "platform/display/plat_gdi.h"
#include "platform/plat_lasterror.h"

#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct _cairo;
namespace plat_gdi {
struct WindowBuffer;
}

// The drawing calls' answer to a bad argument: the last error set, false.
inline bool plat_gdi_invalid_parameter()
{
    plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
    return false;
}

// Every object starts with this head; the kind tells the record apart.
struct PlatGdiObjectRecord {
    uint32_t type = 0;      // PLAT_OBJ_*
    bool stock = false;     // never deleted
    int32_t selected = 0;   // contexts that hold it selected
    virtual ~PlatGdiObjectRecord() = default;
};

namespace plat_gdi {

// Pixels the layer draws on: top row first, rows stride bytes apart (negative
// for bottom-up sections). A monochrome surface holds only 0 and 0x00FFFFFF.
struct Surface {
    uint8_t* top = nullptr;
    ptrdiff_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool mono = false;

    uint32_t* row(int32_t y) const { return reinterpret_cast<uint32_t*>(top + stride * y); }
};

struct Bitmap : PlatGdiObjectRecord {
    Surface surface;
    std::unique_ptr<uint32_t[]> memory;  // the pixels, whatever their row order
    bool dib = false;                    // a section made by CreateDIBSection
    bool bottom_up = false;
    PlatBitmapInfoHeader header{};  // of a section
    PlatHdc owner = nullptr;        // the one context it is selected into
};

struct Pattern {
    int32_t width = 0;
    int32_t height = 0;
    bool mono = false;
    std::vector<uint32_t> pixels;
};

struct Pen : PlatGdiObjectRecord {
    uint32_t style = PLAT_PS_SOLID;  // style, end cap, join and type bits
    uint32_t width = 1;
    PlatColorRef color = 0;
    bool extended = false;  // made by ExtCreatePen
    bool dc_pen = false;    // the stock DC pen: the context's pen colour
    std::vector<uint32_t> user_style;
};

struct Brush : PlatGdiObjectRecord {
    uint32_t style = PLAT_BS_SOLID;
    PlatColorRef color = 0;
    bool dc_brush = false;  // the stock DC brush: the context's brush colour
    std::shared_ptr<const Pattern> pattern;
    uintptr_t pattern_handle = 0;  // the bitmap the brush was made from, for GetObject
};

struct RegionObject : PlatGdiObjectRecord {
    pixman_region32_t region;
    RegionObject();
    ~RegionObject() override;
};

struct Palette : PlatGdiObjectRecord {
    std::vector<PlatPaletteEntry> entries;
};

// One drawing figure in device coordinates, as a path the rasteriser fills
// or strokes; also the unit a recorded path is made of.
using Figure = std::function<void(_cairo*)>;

// A region a record owns: initialised empty, ended with the record.
struct OwnedRegion {
    pixman_region32_t region;
    OwnedRegion() { pixman_region32_init(&region); }
    ~OwnedRegion() { pixman_region32_fini(&region); }
    OwnedRegion(const OwnedRegion&) = delete;
    OwnedRegion& operator=(const OwnedRegion&) = delete;
};

struct DcState {
    PlatHgdiobj pen = nullptr;
    PlatHgdiobj brush = nullptr;
    PlatHgdiobj font = nullptr;
    PlatHgdiobj bitmap = nullptr;
    PlatHgdiobj palette = nullptr;
    PlatColorRef text_color = 0;
    PlatColorRef bk_color = 0x00FFFFFF;
    int32_t bk_mode = PLAT_OPAQUE;
    int32_t rop2 = PLAT_R2_COPYPEN;
    int32_t poly_fill_mode = PLAT_ALTERNATE;
    int32_t stretch_mode = PLAT_BLACKONWHITE;
    int32_t arc_direction = PLAT_AD_COUNTERCLOCKWISE;
    PlatColorRef dc_pen_color = 0;
    PlatColorRef dc_brush_color = 0x00FFFFFF;
    PlatPoint brush_org{0, 0};
    PlatPoint window_org{0, 0};
    PlatPoint position{0, 0};
    uint32_t text_align = 0;
    int32_t char_extra = 0;
    std::shared_ptr<pixman_region32_t> clip;  // device coordinates; null: none
};

enum class DcKind { memory, window, screen };

}  // namespace plat_gdi

struct PlatDcRecord {
    plat_gdi::DcKind kind = plat_gdi::DcKind::memory;
    plat_gdi::DcState state;
    std::vector<plat_gdi::DcState> saved;
    // A window's context: its back buffer and the visible part, both set by
    // the window layer through the hooks; null for memory contexts.
    PlatHwnd window = nullptr;
    plat_gdi::WindowBuffer* buffer = nullptr;
    plat_gdi::Surface window_surface;
    std::shared_ptr<pixman_region32_t> system_clip;
    PlatPoint device_offset{0, 0};  // the window's client origin in its buffer
    // Fetches the pixels of a context that reads them only when it is first
    // drawn on or read from (the screen's): run once, by surface_of.
    std::function<void()> fetch_pixels;
    // The path being recorded (open) or closed and waiting to be used.
    bool path_open = false;
    bool path_closed = false;
    std::vector<plat_gdi::Figure> path;
    // The effective clip in device pixels (surface, clip, system clip), rebuilt
    // when one of them changes: the rectangles of the clip region itself when
    // that lies inside the surface, else of clipped, which the context keeps.
    bool clip_dirty = true;
    PlatGdiRects clip_rects;
    PlatRect clip_extents{0, 0, 0, 0};
    plat_gdi::OwnedRegion clipped;
};

namespace plat_gdi {

// ---- Handles ----
void register_object(PlatGdiObjectRecord* object);
void register_dc(PlatHdc dc);
void unregister_dc(PlatHdc dc);
bool object_alive(const void* object);
// The record when the handle is live and of that type (0: any), else null
// with the last error set to an invalid handle.
PlatGdiObjectRecord* check_object(PlatHgdiobj handle, uint32_t type);
template <typename T>
T* check(PlatHgdiobj handle, uint32_t type) {
    return static_cast<T*>(check_object(handle, type));
}
PlatHdc check_dc(PlatHdc dc);
// Whether the context is live; sets no error.
bool live_dc(PlatHdc dc);
// Whether the context and the object (of that type, 0: any) are both live,
// checked under one hold of the handle lock. Sets no error: a caller that
// finds them not live checks them one at a time to report which failed.
bool live_dc_and_object(PlatHdc dc, PlatHgdiobj handle, uint32_t type);
Bitmap* stock_bitmap();

// ---- Context state ----
void init_state(PlatHdc dc);
// Puts an object in a selection slot of a context's state; the one before.
PlatHgdiobj select_into(PlatHgdiobj* slot, PlatHgdiobj object);
void release_state(PlatHdc dc);
// Recorded into an open path instead of drawn.
void path_move_to(PlatHdc dc, int32_t x, int32_t y);
const Surface& surface_of(PlatHdc dc);
// The clip rectangles in y-x bands, device pixels, inside the surface;
// valid until the clip is invalidated.
PlatGdiRects clip_rects(PlatHdc dc);
const PlatRect& clip_extents(PlatHdc dc);
void invalidate_clip(PlatHdc dc);
inline PlatPoint to_device(PlatHdc dc, int32_t x, int32_t y) {
    return {x - dc->state.window_org.x + dc->device_offset.x, y - dc->state.window_org.y + dc->device_offset.y};
}
// 0x00RRGGBB of a colour reference (palette indices through the selected
// palette); on a monochrome surface, black or white by brightness.
uint32_t resolve_color(PlatHdc dc, PlatColorRef color);
uint32_t to_pixel(PlatColorRef color);
PlatColorRef to_colorref(uint32_t pixel);
inline uint32_t mono_of(uint32_t pixel) {
    uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return (r * 30 + g * 59 + b * 11) >= 128 * 100 ? 0x00FFFFFFu : 0u;
}
Pen* current_pen(PlatHdc dc);
Brush* current_brush(PlatHdc dc);

// ---- Paint sources and the combiner ----
// What a drawing operation lays down: nothing, one colour, or a brush pattern
// tiled from the brush origin (monochrome patterns in the text and
// background colours).
struct Paint {
    enum Kind { none, solid, pattern } kind = none;
    uint32_t pixel = 0;
    const Pattern* tile = nullptr;
    PlatPoint origin{0, 0};
    uint32_t fore = 0;  // monochrome pattern: clear bits
    uint32_t back = 0;  // and set bits
    bool to_mono = false;  // a colour pattern on a monochrome surface
    uint32_t at(int32_t x, int32_t y) const;
};
Paint pen_paint(PlatHdc dc);
Paint brush_paint(PlatHdc dc, const Brush* brush);
uint32_t rop2_apply(int32_t rop2, uint32_t pen, uint32_t destination);
uint32_t rop3_apply(uint8_t code, uint32_t pattern, uint32_t source, uint32_t destination);

// True for the binary operations whose result does not depend on the
// destination (black, white, the pen and its inverse).
inline bool rop2_is_solid(int32_t rop2) {
    const int32_t table = rop2 - 1;  // truth table: pen is bit value 2, destination bit value 1
    return rop2 >= 1 && rop2 <= 16 && (((table >> 1) ^ table) & 0x5) == 0;
}
// Sets every pixel of the device rectangle (inside the surface) to pixel,
// with the widest stores the machine has.
inline void fill_pixels(const Surface& surface, const PlatRect& area, uint32_t pixel) {
    plat_gdi_fill_pixels(surface.top, surface.stride, PlatGdiRects(&area, 1), pixel);
}

// Lays a paint over the device span [x0, x1) of row y, inside the clip.
void fill_span(PlatHdc dc, int32_t y, int32_t x0, int32_t x1, const Paint& paint, int32_t rop2);
void fill_rect(PlatHdc dc, const PlatRect& rect, const Paint& paint, int32_t rop2);
void fill_region(PlatHdc dc, const pixman_region32_t* region, const Paint& paint, int32_t rop2);
// A one-pixel line from (x1, y1) up to (x2, y2) with the pen (styles,
// background colour in the gaps); style_position carries across segments.
void draw_thin_line(PlatHdc dc, PlatPoint from, PlatPoint to, const Paint& paint, const Pen* pen,
                    uint32_t* style_position);
// Walks the points a thin line covers, the last one excluded; with a limit,
// only those whose major-axis coordinate lies inside it.
template <typename Fn>
void walk_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Fn&& fn, const PlatRect* limit = nullptr);

// Fills figures with the brush and strokes them with the pen; stroked
// pixels take the pen, the others inside the fill the brush.
struct ShapeDraw {
    std::vector<Figure> fill;
    std::vector<Figure> stroke;
    bool even_odd = false;
    double stroke_width = 1;
    uint32_t pen_style = 0;
    PlatRect bounds{0, 0, 0, 0};  // device pixels the shape may touch
};
void draw_shape(PlatHdc dc, const ShapeDraw& shape, const Paint& fill_paint, const Paint& stroke_paint);
// A region of the pixels the figures cover (device coordinates).
void rasterise_region(const std::vector<Figure>& figures, bool even_odd, const PlatRect& bounds,
                      pixman_region32_t* out);

// ---- Bitmaps and DIBs ----
// A zeroed bitmap (rows bottom-up in memory when asked), registered.
Bitmap* new_bitmap(int32_t width, int32_t height, bool mono, bool bottom_up);
struct DibFormat {
    int32_t width = 0;
    int32_t height = 0;
    bool top_down = false;
    uint16_t bits = 0;
    size_t stride = 0;  // bytes per row, padded to 32 bits
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    std::vector<uint32_t> colors;  // 0x00RRGGBB, for 8 bits or fewer
};
// False for a header the layer cannot read (it does not set the last error).
bool read_dib_format(PlatHdc dc, const PlatBitmapInfo* info, uint32_t usage, DibFormat* out);
void decode_dib_row(const DibFormat& format, const uint8_t* row, uint32_t* out);

// ---- Regions ----
RegionObject* make_region();
// Ends a region record that is no longer registered; its memory serves a
// region made later.
void release_region(RegionObject* region);
int32_t region_kind(const pixman_region32_t* region);

}  // namespace plat_gdi

template <typename Fn>
void plat_gdi::walk_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Fn&& fn, const PlatRect* limit) {
    // Bresenham along the major axis; ties round toward the end point so that
    // a line and its reverse cover the same pixels but for the end. With a
    // limit only the steps whose major coordinate lies inside it are walked,
    // starting from the state the walk would have reached there.
    int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    bool x_major = adx >= ady;
    int64_t major_length = x_major ? adx : ady, minor_length = x_major ? ady : adx;
    if (major_length == 0) return;
    int32_t major_step = (x_major ? dx : dy) < 0 ? -1 : 1, minor_step = (x_major ? dy : dx) < 0 ? -1 : 1;
    int64_t major0 = x_major ? x1 : y1, minor0 = x_major ? y1 : x1;
    int64_t first = 0, last = major_length;
    if (limit) {
        int64_t low = x_major ? limit->left : limit->top, high = int64_t(x_major ? limit->right : limit->bottom) - 1;
        if (major_step > 0) {
            first = std::max(first, low - major0);
            last = std::min(last, high - major0 + 1);
        } else {
            first = std::max(first, major0 - high);
            last = std::min(last, major0 - low + 1);
        }
        if (first >= last) return;
    }
    int64_t d = 2 * minor_length, m = 2 * major_length;
    // Minor steps taken before step j: (2 j minor + major - tie) / (2 major).
    int64_t tie = minor_step > 0 ? 0 : 1;
    auto k = int64_t((__int128(first) * d + major_length - tie) / m);
    auto err = int64_t(__int128(d) - major_length + __int128(first) * d - __int128(k) * m);
    int64_t major = major0 + major_step * first, minor = minor0 + minor_step * k;
    for (int64_t j = first; j < last; ++j) {
        if (x_major) fn(int32_t(major), int32_t(minor));
        else fn(int32_t(minor), int32_t(major));
        if (err > 0 || (err == 0 && minor_step > 0)) {
            minor += minor_step;
            err -= m;
        }
        err += d;
        major += major_step;
    }
}
