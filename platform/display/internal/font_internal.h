// The font records shared by the font files: the face a logical font was
// matched to, opened with FreeType at its pixel size, its Windows metrics
// and its rendered glyphs. fontconfig and FreeType state is process-wide
// under one lock; a font record is used by one thread at a time.
#pragma once

#include "platform/display/internal/gdi_internal.h"
#include "platform/display/plat_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat_font {

struct GlyphImage {
    int32_t left = 0;     // from the pen to the first column
    int32_t top = 0;      // from the baseline up to the first row
    int32_t width = 0;
    int32_t rows = 0;
    int32_t advance = 0;  // whole pixels
    std::vector<uint8_t> coverage;  // width x rows, 0-255
};

struct FontObject : PlatGdiObjectRecord {
    PlatLogFontW log{};
    std::string file;  // the matched face's file (or "memory:N") and index in it
    int index = 0;
    FT_Face face = nullptr;  // opened at its first need (face_of)
    bool face_failed = false;  // the face could not be opened
    std::shared_ptr<const std::vector<uint8_t>> image;  // a private memory face's bytes
    std::string family;  // of the face used
    int32_t ppem = 0;
    int32_t x_ppem = 0;
    bool embolden = false;
    bool oblique = false;
    bool mono = false;  // drawn without grey levels
    PlatTextMetricW metrics{};
    std::unordered_map<uint32_t, GlyphImage> glyphs;  // by glyph index
    ~FontObject() override;
};

// The process-wide lock of fontconfig, FreeType and the private faces.
std::mutex& lock();
FT_Library library();
// fontconfig's configuration (FONTCONFIG_FILE applies), loaded once.
FcConfig* config();
// The font sets to match and list over: system, application, private.
std::vector<FcFontSet*> font_sets();
// Opens a matched pattern's face (a private memory face through its image).
FT_Face open_face(FcPattern* pattern, std::shared_ptr<const std::vector<uint8_t>>* image);
// The font's face at the font's sizes, opened at the first call; null when
// it cannot be opened (lock held by the caller).
FT_Face face_of(FontObject* font);

PlatGdiObjectRecord* make_stock_font(int32_t which);
int32_t describe(PlatGdiObjectRecord* font, int32_t size, void* out);
FontObject* font_of(PlatHdc dc);
// The font of a context after checking the context; null (last error set) otherwise.
FontObject* checked_font(PlatHdc dc);
// The glyph of a glyph index, rendered on first use (lock held by the caller).
const GlyphImage& glyph(FontObject* font, uint32_t index);
uint32_t glyph_index(FontObject* font, uint32_t code_point);
// The Windows metrics (as GetTextMetricsW gives them) of a listed face at
// the font's sizes, into font->metrics; its em in font units, 0 when the
// face cannot be opened. A face is opened once per process for what its
// metrics rest on, and only when no font or listing has read it yet.
int32_t listed_metrics(FcPattern* pattern, FontObject* font);
// How many times a face has been opened so far (for its metrics, or for a
// font made of it).
size_t faces_opened();

std::string to_utf8(const char16_t* text, size_t count);
std::u16string to_utf16(const std::string& text);

}  // namespace plat_font
