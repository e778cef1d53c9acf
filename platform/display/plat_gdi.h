// GDI-shaped drawing on client buffers of 32-bit 0xAARRGGBB pixels: device
// contexts over bitmaps and DIB sections (and windows' back buffers), pens,
// brushes, regions, palettes, the binary and ternary raster operations, blits,
// alpha blending and gradients. Colours are 0x00BBGGRR at the interface;
// coordinates are logical (device = logical - window origin). Calls return
// nonzero or a handle on success, 0 or null on failure with the last error
// set. Objects are process-wide; one context is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/display/plat_wintypes.h"

// ---- Object kinds (GetObjectType) and stock objects ----
constexpr uint32_t PLAT_OBJ_PEN = 1;
constexpr uint32_t PLAT_OBJ_BRUSH = 2;
constexpr uint32_t PLAT_OBJ_DC = 3;
constexpr uint32_t PLAT_OBJ_PAL = 5;
constexpr uint32_t PLAT_OBJ_FONT = 6;
constexpr uint32_t PLAT_OBJ_BITMAP = 7;
constexpr uint32_t PLAT_OBJ_REGION = 8;
constexpr uint32_t PLAT_OBJ_MEMDC = 10;
constexpr uint32_t PLAT_OBJ_EXTPEN = 11;

constexpr int32_t PLAT_WHITE_BRUSH = 0;
constexpr int32_t PLAT_LTGRAY_BRUSH = 1;
constexpr int32_t PLAT_GRAY_BRUSH = 2;
constexpr int32_t PLAT_DKGRAY_BRUSH = 3;
constexpr int32_t PLAT_BLACK_BRUSH = 4;
constexpr int32_t PLAT_NULL_BRUSH = 5;
constexpr int32_t PLAT_WHITE_PEN = 6;
constexpr int32_t PLAT_BLACK_PEN = 7;
constexpr int32_t PLAT_NULL_PEN = 8;
constexpr int32_t PLAT_OEM_FIXED_FONT = 10;
constexpr int32_t PLAT_ANSI_FIXED_FONT = 11;
constexpr int32_t PLAT_ANSI_VAR_FONT = 12;
constexpr int32_t PLAT_SYSTEM_FONT = 13;
constexpr int32_t PLAT_DEVICE_DEFAULT_FONT = 14;
constexpr int32_t PLAT_DEFAULT_PALETTE = 15;
constexpr int32_t PLAT_SYSTEM_FIXED_FONT = 16;
constexpr int32_t PLAT_DEFAULT_GUI_FONT = 17;
constexpr int32_t PLAT_DC_BRUSH = 18;
constexpr int32_t PLAT_DC_PEN = 19;

// ---- Raster operations ----
// Binary (SetROP2).
constexpr int32_t PLAT_R2_BLACK = 1;
constexpr int32_t PLAT_R2_NOTMERGEPEN = 2;
constexpr int32_t PLAT_R2_MASKNOTPEN = 3;
constexpr int32_t PLAT_R2_NOTCOPYPEN = 4;
constexpr int32_t PLAT_R2_MASKPENNOT = 5;
constexpr int32_t PLAT_R2_NOT = 6;
constexpr int32_t PLAT_R2_XORPEN = 7;
constexpr int32_t PLAT_R2_NOTMASKPEN = 8;
constexpr int32_t PLAT_R2_MASKPEN = 9;
constexpr int32_t PLAT_R2_NOTXORPEN = 10;
constexpr int32_t PLAT_R2_NOP = 11;
constexpr int32_t PLAT_R2_MERGENOTPEN = 12;
constexpr int32_t PLAT_R2_COPYPEN = 13;
constexpr int32_t PLAT_R2_MERGEPENNOT = 14;
constexpr int32_t PLAT_R2_MERGEPEN = 15;
constexpr int32_t PLAT_R2_WHITE = 16;

// Ternary (blits): bits 16-23 are the truth table over pattern 0xF0, source
// 0xCC and destination 0xAA.
constexpr uint32_t PLAT_SRCCOPY = 0x00CC0020;
constexpr uint32_t PLAT_SRCPAINT = 0x00EE0086;
constexpr uint32_t PLAT_SRCAND = 0x008800C6;
constexpr uint32_t PLAT_SRCINVERT = 0x00660046;
constexpr uint32_t PLAT_SRCERASE = 0x00440328;
constexpr uint32_t PLAT_NOTSRCCOPY = 0x00330008;
constexpr uint32_t PLAT_NOTSRCERASE = 0x001100A6;
constexpr uint32_t PLAT_MERGECOPY = 0x00C000CA;
constexpr uint32_t PLAT_MERGEPAINT = 0x00BB0226;
constexpr uint32_t PLAT_PATCOPY = 0x00F00021;
constexpr uint32_t PLAT_PATPAINT = 0x00FB0A09;
constexpr uint32_t PLAT_PATINVERT = 0x005A0049;
constexpr uint32_t PLAT_DSTINVERT = 0x00550009;
constexpr uint32_t PLAT_BLACKNESS = 0x00000042;
constexpr uint32_t PLAT_WHITENESS = 0x00FF0062;

// A MaskBlt code: the foreground operation (mask bit set) in the low 24 bits,
// the background operation's truth table (mask bit clear) in the top byte.
constexpr uint32_t plat_make_rop4(uint32_t fore, uint32_t back) {
    return ((back << 8) & 0xFF000000u) | fore;
}

// ---- Modes ----
constexpr int32_t PLAT_TRANSPARENT = 1;  // background modes
constexpr int32_t PLAT_OPAQUE = 2;
constexpr int32_t PLAT_ALTERNATE = 1;  // polygon fill modes
constexpr int32_t PLAT_WINDING = 2;
constexpr int32_t PLAT_AD_COUNTERCLOCKWISE = 1;
constexpr int32_t PLAT_AD_CLOCKWISE = 2;
constexpr int32_t PLAT_BLACKONWHITE = 1;  // stretch modes
constexpr int32_t PLAT_WHITEONBLACK = 2;
constexpr int32_t PLAT_COLORONCOLOR = 3;
constexpr int32_t PLAT_HALFTONE = 4;

// ---- Pens and brushes ----
constexpr uint32_t PLAT_PS_SOLID = 0;
constexpr uint32_t PLAT_PS_DASH = 1;
constexpr uint32_t PLAT_PS_DOT = 2;
constexpr uint32_t PLAT_PS_DASHDOT = 3;
constexpr uint32_t PLAT_PS_DASHDOTDOT = 4;
constexpr uint32_t PLAT_PS_NULL = 5;
constexpr uint32_t PLAT_PS_INSIDEFRAME = 6;
constexpr uint32_t PLAT_PS_USERSTYLE = 7;
constexpr uint32_t PLAT_PS_ALTERNATE = 8;
constexpr uint32_t PLAT_PS_STYLE_MASK = 0x0000000F;
constexpr uint32_t PLAT_PS_ENDCAP_ROUND = 0x00000000;
constexpr uint32_t PLAT_PS_ENDCAP_SQUARE = 0x00000100;
constexpr uint32_t PLAT_PS_ENDCAP_FLAT = 0x00000200;
constexpr uint32_t PLAT_PS_ENDCAP_MASK = 0x00000F00;
constexpr uint32_t PLAT_PS_JOIN_ROUND = 0x00000000;
constexpr uint32_t PLAT_PS_JOIN_BEVEL = 0x00001000;
constexpr uint32_t PLAT_PS_JOIN_MITER = 0x00002000;
constexpr uint32_t PLAT_PS_JOIN_MASK = 0x0000F000;
constexpr uint32_t PLAT_PS_COSMETIC = 0x00000000;
constexpr uint32_t PLAT_PS_GEOMETRIC = 0x00010000;
constexpr uint32_t PLAT_PS_TYPE_MASK = 0x000F0000;

constexpr uint32_t PLAT_BS_SOLID = 0;
constexpr uint32_t PLAT_BS_NULL = 1;
constexpr uint32_t PLAT_BS_HATCHED = 2;
constexpr uint32_t PLAT_BS_PATTERN = 3;

struct PlatLogBrush {
    uint32_t lbStyle;
    PlatColorRef lbColor;
    uintptr_t lbHatch;  // the bitmap handle of a pattern brush
};

struct PlatLogPen {
    uint32_t lopnStyle;
    PlatPoint lopnWidth;  // x is the width
    PlatColorRef lopnColor;
};

struct PlatExtLogPen {
    uint32_t elpPenStyle;
    uint32_t elpWidth;
    uint32_t elpBrushStyle;
    PlatColorRef elpColor;
    uintptr_t elpHatch;
    uint32_t elpNumEntries;
    uint32_t elpStyleEntry[1];
};

// ---- Bitmaps and DIBs ----
struct PlatBitmap {
    int32_t bmType;
    int32_t bmWidth;
    int32_t bmHeight;
    int32_t bmWidthBytes;
    uint16_t bmPlanes;
    uint16_t bmBitsPixel;
    void* bmBits;
};

struct PlatBitmapInfoHeader {
    uint32_t biSize;  // 40; the version-4 (108) and version-5 (124) headers extend it
    int32_t biWidth;
    int32_t biHeight;  // negative: rows top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(PlatBitmapInfoHeader) == 40);

// The colour masks and colour space of the version-4 and version-5 headers.
struct PlatBitmapV5Header {
    PlatBitmapInfoHeader base;
    uint32_t bV5RedMask;
    uint32_t bV5GreenMask;
    uint32_t bV5BlueMask;
    uint32_t bV5AlphaMask;
    uint32_t bV5CSType;
    int32_t bV5Endpoints[9];
    uint32_t bV5GammaRed;
    uint32_t bV5GammaGreen;
    uint32_t bV5GammaBlue;
    uint32_t bV5Intent;  // from here on version 5 only
    uint32_t bV5ProfileData;
    uint32_t bV5ProfileSize;
    uint32_t bV5Reserved;
};
static_assert(sizeof(PlatBitmapV5Header) == 124);
constexpr uint32_t PLAT_BITMAPV4HEADER_SIZE = 108;

struct PlatRgbQuad {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

// A header followed by the colour table (or, for bit fields with a 40-byte
// header, the three masks).
struct PlatBitmapInfo {
    PlatBitmapInfoHeader bmiHeader;
    PlatRgbQuad bmiColors[1];
};

struct PlatDibSection {
    PlatBitmap dsBm;
    PlatBitmapInfoHeader dsBmih;
    uint32_t dsBitfields[3];
    void* dshSection;
    uint32_t dsOffset;
};

constexpr uint32_t PLAT_BI_RGB = 0;
constexpr uint32_t PLAT_BI_BITFIELDS = 3;
constexpr uint32_t PLAT_DIB_RGB_COLORS = 0;
constexpr uint32_t PLAT_DIB_PAL_COLORS = 1;
constexpr uint32_t PLAT_CBM_INIT = 4;

// ---- Regions ----
constexpr int32_t PLAT_RGN_AND = 1;
constexpr int32_t PLAT_RGN_OR = 2;
constexpr int32_t PLAT_RGN_XOR = 3;
constexpr int32_t PLAT_RGN_DIFF = 4;
constexpr int32_t PLAT_RGN_COPY = 5;
constexpr uint32_t PLAT_RDH_RECTANGLES = 1;

struct PlatRgnDataHeader {
    uint32_t dwSize;  // 32
    uint32_t iType;   // PLAT_RDH_RECTANGLES
    uint32_t nCount;
    uint32_t nRgnSize;
    PlatRect rcBound;
};

// A header followed by nCount rectangles in y-x bands.
struct PlatRgnData {
    PlatRgnDataHeader rdh;
    PlatRect Buffer[1];
};

// ---- Palettes ----
constexpr uint8_t PLAT_PC_RESERVED = 0x01;
constexpr uint8_t PLAT_PC_EXPLICIT = 0x02;
constexpr uint8_t PLAT_PC_NOCOLLAPSE = 0x04;

struct PlatPaletteEntry {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};

struct PlatLogPalette {
    uint16_t palVersion;  // 0x300
    uint16_t palNumEntries;
    PlatPaletteEntry palPalEntry[1];
};

// A colour naming an entry of the selected palette.
constexpr PlatColorRef plat_palette_index(uint16_t index) { return 0x01000000u | index; }

// ---- Alpha blending and gradients ----
constexpr uint8_t PLAT_AC_SRC_OVER = 0x00;
constexpr uint8_t PLAT_AC_SRC_ALPHA = 0x01;

struct PlatBlendFunction {
    uint8_t BlendOp;
    uint8_t BlendFlags;
    uint8_t SourceConstantAlpha;
    uint8_t AlphaFormat;
};

struct PlatTriVertex {
    int32_t x;
    int32_t y;
    uint16_t Red;  // 16-bit channels
    uint16_t Green;
    uint16_t Blue;
    uint16_t Alpha;
};

struct PlatGradientRect {
    uint32_t UpperLeft;  // vertex indices
    uint32_t LowerRight;
};

constexpr uint32_t PLAT_GRADIENT_FILL_RECT_H = 0;
constexpr uint32_t PLAT_GRADIENT_FILL_RECT_V = 1;
constexpr uint32_t PLAT_GRADIENT_FILL_TRIANGLE = 2;

// ---- Device capabilities (GetDeviceCaps) ----
constexpr int32_t PLAT_DRIVERVERSION = 0;
constexpr int32_t PLAT_TECHNOLOGY = 2;
constexpr int32_t PLAT_HORZSIZE = 4;
constexpr int32_t PLAT_VERTSIZE = 6;
constexpr int32_t PLAT_HORZRES = 8;
constexpr int32_t PLAT_VERTRES = 10;
constexpr int32_t PLAT_BITSPIXEL = 12;
constexpr int32_t PLAT_PLANES = 14;
constexpr int32_t PLAT_NUMBRUSHES = 16;
constexpr int32_t PLAT_NUMPENS = 18;
constexpr int32_t PLAT_NUMFONTS = 22;
constexpr int32_t PLAT_NUMCOLORS = 24;
constexpr int32_t PLAT_RASTERCAPS = 38;
constexpr int32_t PLAT_LOGPIXELSX = 88;
constexpr int32_t PLAT_LOGPIXELSY = 90;
constexpr int32_t PLAT_SIZEPALETTE = 104;
constexpr int32_t PLAT_NUMRESERVED = 106;
constexpr int32_t PLAT_COLORRES = 108;
constexpr int32_t PLAT_VREFRESH = 116;
constexpr int32_t PLAT_DESKTOPVERTRES = 117;
constexpr int32_t PLAT_DESKTOPHORZRES = 118;
constexpr int32_t PLAT_BLTALIGNMENT = 119;
constexpr int32_t PLAT_SHADEBLENDCAPS = 120;
constexpr int32_t PLAT_DT_RASDISPLAY = 1;
constexpr int32_t PLAT_RC_BITBLT = 0x0001;
constexpr int32_t PLAT_RC_BITMAP64 = 0x0008;
constexpr int32_t PLAT_RC_DI_BITMAP = 0x0080;
constexpr int32_t PLAT_RC_PALETTE = 0x0100;
constexpr int32_t PLAT_RC_DIBTODEV = 0x0200;
constexpr int32_t PLAT_RC_STRETCHBLT = 0x0800;
constexpr int32_t PLAT_RC_STRETCHDIB = 0x2000;
constexpr int32_t PLAT_SB_CONST_ALPHA = 0x01;
constexpr int32_t PLAT_SB_PIXEL_ALPHA = 0x02;
constexpr int32_t PLAT_SB_GRAD_RECT = 0x10;

// ---- Objects ----
PlatHgdiobj plat_get_stock_object(int32_t which);
// The object selected before (null on failure). Selecting a region sets the
// clip to a copy of it and returns the region kind cast to a handle, as GDI does.
PlatHgdiobj plat_select_object(PlatHdc dc, PlatHgdiobj object);
// Fails for an object selected into a context; stock objects stay.
int32_t plat_delete_object(PlatHgdiobj object);
uint32_t plat_get_object_type(PlatHgdiobj object);
// Fills the object's description (BITMAP, DIBSECTION, LOGPEN, EXTLOGPEN,
// LOGBRUSH, LOGFONTW, palette entry count); with no buffer, the size needed.
int32_t plat_get_object_w(PlatHgdiobj object, int32_t size, void* out);
PlatHgdiobj plat_get_current_object(PlatHdc dc, uint32_t type);

PlatHpen plat_create_pen(int32_t style, int32_t width, PlatColorRef color);
PlatHpen plat_ext_create_pen(uint32_t style, uint32_t width, const PlatLogBrush* brush,
                             uint32_t style_count, const uint32_t* style_entries);
PlatHbrush plat_create_solid_brush(PlatColorRef color);
// The bitmap is copied: it may be deleted at once. A one-bit bitmap draws its
// clear bits in the text colour and set bits in the background colour.
PlatHbrush plat_create_pattern_brush(PlatHbitmap bitmap);
PlatHbrush plat_create_brush_indirect(const PlatLogBrush* brush);

// ---- Device contexts ----
// A memory context holding the stock 1x1 monochrome bitmap; dc may be null.
PlatHdc plat_create_compatible_dc(PlatHdc dc);
int32_t plat_delete_dc(PlatHdc dc);
int32_t plat_save_dc(PlatHdc dc);
int32_t plat_restore_dc(PlatHdc dc, int32_t saved);
int32_t plat_get_device_caps(PlatHdc dc, int32_t index);
// Waits for nothing: drawing is synchronous. Kept for the callers that flush
// before touching pixels directly.
int32_t plat_gdi_flush();

PlatColorRef plat_set_text_color(PlatHdc dc, PlatColorRef color);  // previous, or PLAT_CLR_INVALID
PlatColorRef plat_get_text_color(PlatHdc dc);
PlatColorRef plat_set_bk_color(PlatHdc dc, PlatColorRef color);
PlatColorRef plat_get_bk_color(PlatHdc dc);
int32_t plat_set_bk_mode(PlatHdc dc, int32_t mode);  // previous, 0 on failure
int32_t plat_get_bk_mode(PlatHdc dc);
int32_t plat_set_rop2(PlatHdc dc, int32_t mode);
int32_t plat_get_rop2(PlatHdc dc);
int32_t plat_set_poly_fill_mode(PlatHdc dc, int32_t mode);
int32_t plat_get_poly_fill_mode(PlatHdc dc);
int32_t plat_set_stretch_blt_mode(PlatHdc dc, int32_t mode);
int32_t plat_get_stretch_blt_mode(PlatHdc dc);
int32_t plat_set_arc_direction(PlatHdc dc, int32_t direction);
int32_t plat_get_arc_direction(PlatHdc dc);
PlatColorRef plat_set_dc_pen_color(PlatHdc dc, PlatColorRef color);
PlatColorRef plat_get_dc_pen_color(PlatHdc dc);
PlatColorRef plat_set_dc_brush_color(PlatHdc dc, PlatColorRef color);
PlatColorRef plat_get_dc_brush_color(PlatHdc dc);
constexpr PlatColorRef PLAT_CLR_INVALID = 0xFFFFFFFF;
// The brush origin is in device pixels.
int32_t plat_set_brush_org_ex(PlatHdc dc, int32_t x, int32_t y, PlatPoint* previous);
int32_t plat_get_brush_org_ex(PlatHdc dc, PlatPoint* out);

// ---- Coordinates ----
int32_t plat_set_window_org_ex(PlatHdc dc, int32_t x, int32_t y, PlatPoint* previous);
int32_t plat_get_window_org_ex(PlatHdc dc, PlatPoint* out);
int32_t plat_offset_window_org_ex(PlatHdc dc, int32_t dx, int32_t dy, PlatPoint* previous);
int32_t plat_dp_to_lp(PlatHdc dc, PlatPoint* points, int32_t count);
int32_t plat_lp_to_dp(PlatHdc dc, PlatPoint* points, int32_t count);

// ---- Clipping (clip regions are in device coordinates) ----
int32_t plat_select_clip_rgn(PlatHdc dc, PlatHrgn region);  // region kind
int32_t plat_ext_select_clip_rgn(PlatHdc dc, PlatHrgn region, int32_t mode);
// plat_ext_select_clip_rgn with the region in logical coordinates, moved to
// device pixels as the context takes it (the region itself is left as it is).
int32_t plat_gdi_select_logical_clip_rgn(PlatHdc dc, PlatHrgn region, int32_t mode);
// 1 and a copy of the clip in region, 0 when there is none, -1 on failure.
int32_t plat_get_clip_rgn(PlatHdc dc, PlatHrgn region);
int32_t plat_get_clip_box(PlatHdc dc, PlatRect* out);  // logical; region kind
int32_t plat_exclude_clip_rect(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t plat_intersect_clip_rect(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Rectangles read where the drawing layer keeps them: count records of four
// 32-bit edges (left, top, right, bottom), laid out as PlatRect but kept by
// the region library as objects of its own type. Each is copied out, never
// read through a PlatRect pointer. Valid until the keeper changes them.
class PlatGdiRects {
public:
    class iterator {
    public:
        explicit iterator(const unsigned char* at) : m_at(at) {}
        PlatRect operator*() const {
            PlatRect r;
            std::memcpy(&r, m_at, sizeof r);
            return r;
        }
        iterator& operator++() {
            m_at += sizeof(PlatRect);
            return *this;
        }
        bool operator!=(const iterator& other) const { return m_at != other.m_at; }

    private:
        const unsigned char* m_at;
    };

    PlatGdiRects() = default;
    PlatGdiRects(const void* first, int32_t count) : m_first(static_cast<const unsigned char*>(first)), m_count(count) {}
    int32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    PlatRect operator[](int32_t i) const { return *iterator(m_first + size_t(i) * sizeof(PlatRect)); }
    iterator begin() const { return iterator(m_first); }
    iterator end() const { return iterator(m_first + size_t(m_count) * sizeof(PlatRect)); }

private:
    const unsigned char* m_first = nullptr;
    int32_t m_count = 0;
};
// The rectangles drawing on a memory context meets (y-x bands, device
// pixels, within its bitmap) when its clip is region (logical coordinates)
// itself, or is any clip for a null region: their count, *rects valid until
// the clip or the selection changes; -1 for another clip or none.
int32_t plat_gdi_clip_rects_of(PlatHdc dc, PlatHrgn region, PlatGdiRects* rects);
// What drawing straight into a memory context's pixels reads, under one
// check of the handle: the selected bitmap and its size, the window origin,
// the raster operation, the text colour, and the clip's kind and logical
// box as plat_get_clip_box gives them.
struct PlatGdiDrawState {
    PlatHbitmap bitmap;
    int32_t width;  // of the bitmap's pixels
    int32_t height;
    PlatPoint origin;
    int32_t rop2;
    PlatColorRef text_color;
    int32_t clip_kind;
    PlatRect clip_box;
};
// 1 and *out filled for a memory context; 0 for any other context, or for a
// bad handle (the last error then set as by the other calls).
int32_t plat_gdi_get_draw_state(PlatHdc dc, PlatGdiDrawState* out);
// What a fill straight into a memory context's pixels reads, with a region
// the caller keeps as its own clip (logical coordinates; null for none),
// under one check of both handles: the draw state; the region's kind and
// box as plat_get_rgn_box gives them (PLAT_RGN_ERROR and an empty box for
// none); and, where the clip or the region is more than one rectangle, the
// count and rectangles plat_gdi_clip_rects_of gives (else -1 and none).
struct PlatGdiFillState {
    PlatGdiDrawState draw;
    int32_t region_kind;
    PlatRect region_box;
    int32_t clip_count;
    PlatGdiRects clip_rects;
};
// 1 and *out filled; 0 for any other context, a context or region that is
// not live, or a handle that is no region. It sets no last error: the calls
// one at a time tell which failed.
int32_t plat_gdi_get_fill_state(PlatHdc dc, PlatHrgn region, PlatGdiFillState* out);
// Writes value into each rectangle [left, right) x [top, bottom) of the
// 32-bit pixels whose rows lie stride bytes apart from bits, with the
// widest stores the processor has: the pixel loop of solid fills straight
// into a bitmap's bits. The rectangles lie within the pixels; empty ones
// are skipped.
void plat_gdi_fill_pixels(uint8_t* bits, ptrdiff_t stride, PlatGdiRects rects, uint32_t value);

// ---- Lines and shapes ----
int32_t plat_move_to_ex(PlatHdc dc, int32_t x, int32_t y, PlatPoint* previous);
int32_t plat_get_current_position_ex(PlatHdc dc, PlatPoint* out);
// Draws from the current position up to, not including, (x, y).
int32_t plat_line_to(PlatHdc dc, int32_t x, int32_t y);
int32_t plat_polyline(PlatHdc dc, const PlatPoint* points, int32_t count);
int32_t plat_polyline_to(PlatHdc dc, const PlatPoint* points, int32_t count);
int32_t plat_polygon(PlatHdc dc, const PlatPoint* points, int32_t count);
// Pen inside [left, right) x [top, bottom); without a pen one pixel smaller.
int32_t plat_rectangle(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t plat_ellipse(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The arc runs from the ray through (xs, ys) to the ray through (xe, ye) in
// the context's arc direction; equal rays give the whole ellipse.
int32_t plat_arc(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 int32_t xs, int32_t ys, int32_t xe, int32_t ye);
int32_t plat_chord(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t xs, int32_t ys, int32_t xe, int32_t ye);
int32_t plat_pie(PlatHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 int32_t xs, int32_t ys, int32_t xe, int32_t ye);
PlatColorRef plat_set_pixel(PlatHdc dc, int32_t x, int32_t y, PlatColorRef color);
int32_t plat_set_pixel_v(PlatHdc dc, int32_t x, int32_t y, PlatColorRef color);
// PLAT_CLR_INVALID outside the clip or the bitmap.
PlatColorRef plat_get_pixel(PlatHdc dc, int32_t x, int32_t y);

// The points of a line as LineTo steps them, the last one excluded.
using PlatLineDdaProc = void (*)(int32_t x, int32_t y, PlatLparam data);
int32_t plat_line_dda(int32_t x1, int32_t y1, int32_t x2, int32_t y2, PlatLineDdaProc proc, PlatLparam data);

// Window-manager drawing helpers that work on contexts alone.
int32_t plat_fill_rect(PlatHdc dc, const PlatRect* rect, PlatHbrush brush);
int32_t plat_invert_rect(PlatHdc dc, const PlatRect* rect);
int32_t plat_frame_rect(PlatHdc dc, const PlatRect* rect, PlatHbrush brush);
// The dotted XOR frame of keyboard focus; drawing it twice removes it.
int32_t plat_draw_focus_rect(PlatHdc dc, const PlatRect* rect);

// ---- Paths ----
int32_t plat_begin_path(PlatHdc dc);
int32_t plat_end_path(PlatHdc dc);
int32_t plat_abort_path(PlatHdc dc);
// The closed path's interior under the fill mode, in device coordinates; the
// path is used up.
PlatHrgn plat_path_to_region(PlatHdc dc);
int32_t plat_fill_path(PlatHdc dc);
int32_t plat_stroke_path(PlatHdc dc);

// ---- Regions (right and bottom edges excluded) ----
PlatHrgn plat_create_rect_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
PlatHrgn plat_create_rect_rgn_indirect(const PlatRect* rect);
PlatHrgn plat_create_elliptic_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
PlatHrgn plat_create_elliptic_rgn_indirect(const PlatRect* rect);
PlatHrgn plat_create_polygon_rgn(const PlatPoint* points, int32_t count, int32_t fill_mode);
// transform must be null (no world transforms); size covers header and rectangles.
PlatHrgn plat_ext_create_region(const void* transform, uint32_t size, const PlatRgnData* data);
// Regions of count rectangles given as four 32-bit values each, x, y, width
// and height, in whatever type the caller keeps them (each is read by
// copying): their union, those without area left out, as
// plat_ext_create_region makes it of the same rectangles as edges.
PlatHrgn plat_gdi_create_sized_rect_rgn(const void* rects, int32_t count);
// Sets a region to such a union; the region's kind, or PLAT_RGN_ERROR for a
// handle that is no live region, a bad count or memory failing (the region
// then empty).
int32_t plat_gdi_set_sized_rect_rgn(PlatHrgn region, const void* rects, int32_t count);
int32_t plat_combine_rgn(PlatHrgn destination, PlatHrgn a, PlatHrgn b, int32_t mode);
int32_t plat_set_rect_rgn(PlatHrgn region, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t plat_offset_rgn(PlatHrgn region, int32_t dx, int32_t dy);
int32_t plat_get_rgn_box(PlatHrgn region, PlatRect* out);
// The bytes needed with no buffer (or one too small, then 0 is returned).
uint32_t plat_get_region_data(PlatHrgn region, uint32_t size, PlatRgnData* out);
int32_t plat_pt_in_region(PlatHrgn region, int32_t x, int32_t y);
int32_t plat_rect_in_region(PlatHrgn region, const PlatRect* rect);
int32_t plat_equal_rgn(PlatHrgn a, PlatHrgn b);
int32_t plat_fill_rgn(PlatHdc dc, PlatHrgn region, PlatHbrush brush);
int32_t plat_paint_rgn(PlatHdc dc, PlatHrgn region);
int32_t plat_invert_rgn(PlatHdc dc, PlatHrgn region);
int32_t plat_frame_rgn(PlatHdc dc, PlatHrgn region, PlatHbrush brush, int32_t width, int32_t height);

// ---- Bitmaps ----
// bits_per_pixel 1 or 32 (24 and 16 are converted); rows of bits are padded
// to 16 bits. Bits may be null.
PlatHbitmap plat_create_bitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bits_per_pixel,
                               const void* bits);
// Of the context's format: monochrome for a memory context holding its stock
// bitmap, 32 bits otherwise. A zero size gives the stock 1x1 bitmap.
PlatHbitmap plat_create_compatible_bitmap(PlatHdc dc, int32_t width, int32_t height);
// A 32-bit (or one-bit) section whose pixels the caller addresses through
// *bits; they start at zero.
PlatHbitmap plat_create_dib_section(PlatHdc dc, const PlatBitmapInfo* info, uint32_t usage, void** bits,
                                    void* section, uint32_t offset);
PlatHbitmap plat_create_di_bitmap(PlatHdc dc, const PlatBitmapInfoHeader* header, uint32_t init,
                                  const void* bits, const PlatBitmapInfo* info, uint32_t usage);
int32_t plat_get_bitmap_bits(PlatHbitmap bitmap, int32_t size, void* out);
int32_t plat_set_bitmap_bits(PlatHbitmap bitmap, uint32_t size, const void* bits);
// Rows converted from or to a device-independent layout; the line count
// done. GetDIBits with no bits fills the header (and masks) only.
int32_t plat_get_di_bits(PlatHdc dc, PlatHbitmap bitmap, uint32_t start, uint32_t lines, void* bits,
                         PlatBitmapInfo* info, uint32_t usage);
int32_t plat_set_di_bits(PlatHdc dc, PlatHbitmap bitmap, uint32_t start, uint32_t lines, const void* bits,
                         const PlatBitmapInfo* info, uint32_t usage);
int32_t plat_stretch_di_bits(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sx,
                             int32_t sy, int32_t source_width, int32_t source_height, const void* bits,
                             const PlatBitmapInfo* info, uint32_t usage, uint32_t rop);

// ---- Blits ----
int32_t plat_pat_blt(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop);
int32_t plat_bit_blt(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height, PlatHdc source,
                     int32_t sx, int32_t sy, uint32_t rop);
int32_t plat_stretch_blt(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height, PlatHdc source,
                         int32_t sx, int32_t sy, int32_t source_width, int32_t source_height, uint32_t rop);
// mask: a one-bit bitmap or null (the foreground operation everywhere).
int32_t plat_mask_blt(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height, PlatHdc source,
                      int32_t sx, int32_t sy, PlatHbitmap mask, int32_t mask_x, int32_t mask_y, uint32_t rop4);
// Source over destination with premultiplied source pixels (AC_SRC_ALPHA) or
// the constant alpha alone; fails when the source rectangle leaves the source.
int32_t plat_alpha_blend(PlatHdc dc, int32_t x, int32_t y, int32_t width, int32_t height, PlatHdc source,
                         int32_t sx, int32_t sy, int32_t source_width, int32_t source_height,
                         PlatBlendFunction blend);
// Rectangles only; triangles fail.
int32_t plat_gradient_fill(PlatHdc dc, const PlatTriVertex* vertices, uint32_t vertex_count, const void* meshes,
                           uint32_t mesh_count, uint32_t mode);

// ---- Palettes (the display is true colour: palettes only map indices) ----
PlatHpalette plat_create_palette(const PlatLogPalette* palette);
PlatHpalette plat_select_palette(PlatHdc dc, PlatHpalette palette, int32_t force_background);
uint32_t plat_realize_palette(PlatHdc dc);
uint32_t plat_get_palette_entries(PlatHpalette palette, uint32_t start, uint32_t count, PlatPaletteEntry* out);
uint32_t plat_set_palette_entries(PlatHpalette palette, uint32_t start, uint32_t count,
                                  const PlatPaletteEntry* entries);
// Changes only entries that carry PC_RESERVED.
int32_t plat_animate_palette(PlatHpalette palette, uint32_t start, uint32_t count, const PlatPaletteEntry* entries);
PlatColorRef plat_get_nearest_color(PlatHdc dc, PlatColorRef color);
