// Fonts in GDI's shapes over fontconfig and FreeType: logical fonts matched
// by fontconfig (Windows face names answered by its metric-compatible
// aliases), enumeration once per Windows character set a face's languages
// cover, private fonts from files and memory, metrics the Windows way (the
// OS/2 table's Win ascent and descent, ABC widths, 'kern' pairs, cmap
// ranges) and text drawn through the combiner, one glyph per character
// except where a script needs shaping (HarfBuzz). Fonts are drawing
// objects (select, GetObjectW, delete).
// Thread-safe; one context is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display/plat_gdi.h"

// ---- Logical fonts ----
constexpr int32_t PLAT_LF_FACESIZE = 32;
constexpr int32_t PLAT_LF_FULLFACESIZE = 64;

struct PlatLogFontW {
    int32_t lfHeight;  // < 0: character height (em) in pixels; > 0: cell height; 0: default
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char16_t lfFaceName[PLAT_LF_FACESIZE];
};
static_assert(sizeof(PlatLogFontW) == 92);

constexpr int32_t PLAT_FW_DONTCARE = 0;
constexpr int32_t PLAT_FW_THIN = 100;
constexpr int32_t PLAT_FW_LIGHT = 300;
constexpr int32_t PLAT_FW_NORMAL = 400;
constexpr int32_t PLAT_FW_MEDIUM = 500;
constexpr int32_t PLAT_FW_SEMIBOLD = 600;
constexpr int32_t PLAT_FW_BOLD = 700;
constexpr int32_t PLAT_FW_HEAVY = 900;

constexpr uint8_t PLAT_ANSI_CHARSET = 0;
constexpr uint8_t PLAT_DEFAULT_CHARSET = 1;
constexpr uint8_t PLAT_SYMBOL_CHARSET = 2;
constexpr uint8_t PLAT_SHIFTJIS_CHARSET = 128;
constexpr uint8_t PLAT_HANGUL_CHARSET = 129;
constexpr uint8_t PLAT_GB2312_CHARSET = 134;
constexpr uint8_t PLAT_CHINESEBIG5_CHARSET = 136;
constexpr uint8_t PLAT_OEM_CHARSET = 255;
constexpr uint8_t PLAT_GREEK_CHARSET = 161;
constexpr uint8_t PLAT_TURKISH_CHARSET = 162;
constexpr uint8_t PLAT_VIETNAMESE_CHARSET = 163;
constexpr uint8_t PLAT_HEBREW_CHARSET = 177;
constexpr uint8_t PLAT_ARABIC_CHARSET = 178;
constexpr uint8_t PLAT_BALTIC_CHARSET = 186;
constexpr uint8_t PLAT_RUSSIAN_CHARSET = 204;
constexpr uint8_t PLAT_THAI_CHARSET = 222;
constexpr uint8_t PLAT_EASTEUROPE_CHARSET = 238;

constexpr uint8_t PLAT_DEFAULT_QUALITY = 0;
constexpr uint8_t PLAT_DRAFT_QUALITY = 1;
constexpr uint8_t PLAT_PROOF_QUALITY = 2;
constexpr uint8_t PLAT_NONANTIALIASED_QUALITY = 3;
constexpr uint8_t PLAT_ANTIALIASED_QUALITY = 4;
constexpr uint8_t PLAT_CLEARTYPE_QUALITY = 5;  // drawn grey

constexpr uint8_t PLAT_DEFAULT_PITCH = 0;
constexpr uint8_t PLAT_FIXED_PITCH = 1;
constexpr uint8_t PLAT_VARIABLE_PITCH = 2;
constexpr uint8_t PLAT_FF_DONTCARE = 0x00;
constexpr uint8_t PLAT_FF_ROMAN = 0x10;
constexpr uint8_t PLAT_FF_SWISS = 0x20;
constexpr uint8_t PLAT_FF_MODERN = 0x30;
constexpr uint8_t PLAT_FF_SCRIPT = 0x40;
constexpr uint8_t PLAT_FF_DECORATIVE = 0x50;

// ---- Metrics ----
struct PlatTextMetricW {
    int32_t tmHeight;
    int32_t tmAscent;
    int32_t tmDescent;
    int32_t tmInternalLeading;
    int32_t tmExternalLeading;
    int32_t tmAveCharWidth;
    int32_t tmMaxCharWidth;
    int32_t tmWeight;
    int32_t tmOverhang;
    int32_t tmDigitizedAspectX;
    int32_t tmDigitizedAspectY;
    char16_t tmFirstChar;
    char16_t tmLastChar;
    char16_t tmDefaultChar;
    char16_t tmBreakChar;
    uint8_t tmItalic;
    uint8_t tmUnderlined;
    uint8_t tmStruckOut;
    uint8_t tmPitchAndFamily;
    uint8_t tmCharSet;
};

// tmPitchAndFamily bits (the pitch bit set means variable pitch, as on GDI).
constexpr uint8_t PLAT_TMPF_FIXED_PITCH = 0x01;
constexpr uint8_t PLAT_TMPF_VECTOR = 0x02;
constexpr uint8_t PLAT_TMPF_TRUETYPE = 0x04;

struct PlatNewTextMetricW {
    PlatTextMetricW tm;
    uint32_t ntmFlags;
    uint32_t ntmSizeEM;
    uint32_t ntmCellHeight;
    uint32_t ntmAvgWidth;
};

struct PlatFontSignature {
    uint32_t fsUsb[4];
    uint32_t fsCsb[2];
};

struct PlatNewTextMetricExW {
    PlatNewTextMetricW ntmTm;
    PlatFontSignature ntmFontSig;
};

struct PlatEnumLogFontExW {
    PlatLogFontW elfLogFont;
    char16_t elfFullName[PLAT_LF_FULLFACESIZE];
    char16_t elfStyle[PLAT_LF_FACESIZE];
    char16_t elfScript[PLAT_LF_FACESIZE];
};

constexpr uint32_t PLAT_NTM_ITALIC = 0x00000001;
constexpr uint32_t PLAT_NTM_BOLD = 0x00000020;
constexpr uint32_t PLAT_NTM_REGULAR = 0x00000040;
constexpr uint32_t PLAT_NTM_TT_OPENTYPE = 0x00040000;
constexpr uint32_t PLAT_RASTER_FONTTYPE = 0x0001;
constexpr uint32_t PLAT_DEVICE_FONTTYPE = 0x0002;
constexpr uint32_t PLAT_TRUETYPE_FONTTYPE = 0x0004;

struct PlatAbc {
    int32_t abcA;
    uint32_t abcB;
    int32_t abcC;
};

struct PlatKerningPair {
    uint16_t wFirst;
    uint16_t wSecond;
    int32_t iKernAmount;
};

struct PlatWcRange {
    char16_t wcLow;
    uint16_t cGlyphs;
};

// A header followed by cRanges ranges.
struct PlatGlyphSet {
    uint32_t cbThis;
    uint32_t flAccel;
    uint32_t cGlyphsSupported;
    uint32_t cRanges;
    PlatWcRange ranges[1];
};

constexpr uint32_t PLAT_GDI_ERROR = 0xFFFFFFFF;

// ---- Text ----
constexpr uint32_t PLAT_TA_NOUPDATECP = 0;
constexpr uint32_t PLAT_TA_UPDATECP = 1;
constexpr uint32_t PLAT_TA_LEFT = 0;
constexpr uint32_t PLAT_TA_RIGHT = 2;
constexpr uint32_t PLAT_TA_CENTER = 6;
constexpr uint32_t PLAT_TA_TOP = 0;
constexpr uint32_t PLAT_TA_BOTTOM = 8;
constexpr uint32_t PLAT_TA_BASELINE = 24;

constexpr uint32_t PLAT_ETO_OPAQUE = 0x0002;
constexpr uint32_t PLAT_ETO_CLIPPED = 0x0004;
constexpr uint32_t PLAT_ETO_GLYPH_INDEX = 0x0010;

constexpr uint32_t PLAT_DT_TOP = 0x00000000;
constexpr uint32_t PLAT_DT_LEFT = 0x00000000;
constexpr uint32_t PLAT_DT_CENTER = 0x00000001;
constexpr uint32_t PLAT_DT_RIGHT = 0x00000002;
constexpr uint32_t PLAT_DT_VCENTER = 0x00000004;
constexpr uint32_t PLAT_DT_BOTTOM = 0x00000008;
constexpr uint32_t PLAT_DT_WORDBREAK = 0x00000010;
constexpr uint32_t PLAT_DT_SINGLELINE = 0x00000020;
constexpr uint32_t PLAT_DT_EXPANDTABS = 0x00000040;
constexpr uint32_t PLAT_DT_NOCLIP = 0x00000100;
constexpr uint32_t PLAT_DT_CALCRECT = 0x00000400;
constexpr uint32_t PLAT_DT_NOPREFIX = 0x00000800;
constexpr uint32_t PLAT_DT_HIDEPREFIX = 0x00100000;
constexpr uint32_t PLAT_DT_PREFIXONLY = 0x00200000;

// GetCharacterPlacementW's results; any array may be null.
struct PlatGcpResultsW {
    uint32_t lStructSize;
    char16_t* lpOutString;
    uint32_t* lpOrder;
    int32_t* lpDx;
    int32_t* lpCaretPos;
    char* lpClass;
    char16_t* lpGlyphs;
    uint32_t nGlyphs;
    int32_t nMaxFit;
};

constexpr uint32_t PLAT_FR_PRIVATE = 0x10;
constexpr uint32_t PLAT_FR_NOT_ENUM = 0x20;

// ---- Fonts ----
PlatHfont plat_create_font_indirect_w(const PlatLogFontW* font);
// The family of the face actually used (a character count with the null).
int32_t plat_get_text_face_w(PlatHdc dc, int32_t count, char16_t* out);
int32_t plat_get_text_metrics_w(PlatHdc dc, PlatTextMetricW* out);
int32_t plat_get_char_abc_widths_w(PlatHdc dc, uint32_t first, uint32_t last, PlatAbc* out);
int32_t plat_get_char_width32_w(PlatHdc dc, uint32_t first, uint32_t last, int32_t* out);
// The pairs of the face's 'kern' table in pixels; with no buffer the count.
uint32_t plat_get_kerning_pairs_w(PlatHdc dc, uint32_t count, PlatKerningPair* out);
// The size of the glyph set; filled when out is given.
uint32_t plat_get_font_unicode_ranges(PlatHdc dc, PlatGlyphSet* out);
// A table of the font file (tag as GDI takes it: the four letters in memory
// order; 0 for the whole file); the size with no buffer, PLAT_GDI_ERROR on failure.
uint32_t plat_get_font_data(PlatHdc dc, uint32_t table, uint32_t offset, void* out, uint32_t size);
// What a character needs of the text layout: shaping (joining scripts,
// Indic and South-East Asian scripts, combining marks and joiners), being
// a mark that combines with its neighbour, reading right to left. Text
// with none of these is laid out one glyph per character.
constexpr uint32_t PLAT_SHAPE_NEEDED = 0x1;
constexpr uint32_t PLAT_SHAPE_MARK = 0x2;
constexpr uint32_t PLAT_SHAPE_RTL = 0x4;
uint32_t plat_text_shaping_class(uint32_t code_point);
// Glyph indices of the characters (0xFFFF for missing ones with flag 1).
uint32_t plat_get_glyph_indices_w(PlatHdc dc, const char16_t* text, int32_t count, uint16_t* out, uint32_t flags);

// ---- Text ----
uint32_t plat_set_text_align(PlatHdc dc, uint32_t align);  // previous, PLAT_GDI_ERROR on failure
uint32_t plat_get_text_align(PlatHdc dc);
int32_t plat_set_text_character_extra(PlatHdc dc, int32_t extra);
int32_t plat_get_text_extent_point32_w(PlatHdc dc, const char16_t* text, int32_t count, PlatSize* out);
// Glyphs, advances and caret positions of the characters in the given order
// (no reordering; a right-to-left piece is taken as drawn and shaped back to
// front); the extent as (height << 16) | width. With lpGlyphs, nGlyphs and
// lpDx count glyphs (a surrogate pair is one, a format control none, a
// shaped cluster what shaping gave it), as ExtTextOut takes them with
// ETO_GLYPH_INDEX; without, lpDx is per unit (a cluster's width shared by
// its units) and lpOrder gives each unit its cluster's first unit. Every
// unit of a cluster has the cluster's caret position.
uint32_t plat_get_character_placement_w(PlatHdc dc, const char16_t* text, int32_t count, int32_t max_extent,
                                        PlatGcpResultsW* results, uint32_t flags);
// The text laid out as placement lays it out, from (x, y) by the text
// alignment; dx gives advances per unit when not null; ETO_GLYPH_INDEX
// takes glyph indices.
int32_t plat_ext_text_out_w(PlatHdc dc, int32_t x, int32_t y, uint32_t options, const PlatRect* rect,
                            const char16_t* text, uint32_t count, const int32_t* dx);
int32_t plat_text_out_w(PlatHdc dc, int32_t x, int32_t y, const char16_t* text, int32_t count);
// Lines split at line feeds (unless single-line), aligned in the rectangle;
// '&' underlines the next character unless DT_NOPREFIX. The text height.
int32_t plat_draw_text_w(PlatHdc dc, const char16_t* text, int32_t count, PlatRect* rect, uint32_t format);

// ---- Enumeration and private fonts ----
using PlatFontEnumProcW = int32_t (*)(const PlatEnumLogFontExW* font, const PlatNewTextMetricExW* metric,
                                      uint32_t font_type, PlatLparam data);
// An empty face name lists each family once per character set; a name lists
// that family's styles. DEFAULT_CHARSET takes every character set. The last
// callback result (it stops at 0).
int32_t plat_enum_font_families_ex_w(PlatHdc dc, const PlatLogFontW* font, PlatFontEnumProcW proc, PlatLparam data,
                                     uint32_t flags);
// The number of faces added from the file (0 on failure).
int32_t plat_add_font_resource_ex_w(const char16_t* path, uint32_t flags, void* reserved);
int32_t plat_remove_font_resource_ex_w(const char16_t* path, uint32_t flags, void* reserved);
// The faces of a font image copied into the process; null on failure.
void* plat_add_font_mem_resource_ex(const void* data, uint32_t size, void* reserved, uint32_t* faces);
int32_t plat_remove_font_mem_resource_ex(void* handle);
