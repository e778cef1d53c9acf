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

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct hb_font_t;

namespace plat_font {

struct GlyphImage {
    int32_t left = 0;     // from the pen to the first column
    int32_t top = 0;      // from the baseline up to the first row
    int32_t width = 0;
    int32_t rows = 0;
    int32_t advance = 0;  // whole pixels
    std::vector<uint8_t> coverage;  // width x rows, 0-255
};

// The characters whose glyph indexes a font keeps: the alphabetic scripts
// of most text, looked up for every character each time it is measured or
// drawn.
inline constexpr uint32_t GLYPH_INDEX_CACHED = 0x800;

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
    // The face's glyph index plus one of each character below
    // GLYPH_INDEX_CACHED asked for so far (0: not asked yet); made at the
    // first question once the face is open, whose character map never
    // changes after.
    std::vector<uint32_t> glyph_indexes;
    // Characters the face lacks, drawn from the faces fontconfig chose for
    // them; by character, null where no face has one.
    std::unordered_map<uint32_t, std::unique_ptr<GlyphImage>> fallback_glyphs;
    // Glyphs of fallback faces that shaping chose, by face and glyph index.
    std::map<std::pair<FT_Face, uint32_t>, GlyphImage> face_glyphs;
    hb_font_t* shaper = nullptr;  // HarfBuzz's font over face, made at the first shaping
    // HarfBuzz's fonts over the fallback faces shaping used, with the
    // font's load flags; let go of with the font.
    std::map<FT_Face, hb_font_t*> fallback_shapers;
    ~FontObject() override;
};

// The process-wide lock of fontconfig, FreeType and the private faces.
std::mutex& lock();
FT_Library library();
// fontconfig's configuration (FONTCONFIG_FILE applies), loaded once.
FcConfig* config();
// The font sets to match and list over: system, application, private.
std::vector<FcFontSet*> font_sets();
// The font's face at the font's sizes, opened at the first call; null when
// it cannot be opened (lock held by the caller).
FT_Face face_of(FontObject* font);

// What a face's Windows metrics rest on, in font units.
struct FaceFacts {
    int32_t upem = 2048;
    int64_t win_ascent = 0;
    int64_t win_descent = 0;
    bool has_hhea = false;
    int64_t hhea_line_gap = 0;
    int64_t hhea_ascender = 0;
    int64_t hhea_descender = 0;
    int64_t max_advance = 0;
    int64_t average = 0;
    int64_t os2_average = 0;  // 0 without an OS/2 table's average width
    bool has_os2 = false;
    int32_t weight_class = PLAT_FW_NORMAL;
    uint8_t family = PLAT_FF_SWISS;
    bool fixed = false;
    char16_t first_char = 0;
    char16_t last_char = 0;
    bool has_white_square = false;
    bool scalable = false;
};

// What is kept of a face once it was read: its facts and its name table,
// the table every family's naming reads.
struct FaceRecord {
    FaceFacts facts;
    bool has_names = false;  // a table of tables with a name table (not a Type 1 face)
    std::vector<uint8_t> names;
};

// The faces read so far, kept across processes in the user's cache folder
// (a face of a font image in memory for this process only), so that
// listing faces and making and naming fonts open no file whose glyphs are
// not drawn. Lock held for each.
// The record of face index of file, null when it was never read or its
// file changed since.
const FaceRecord* known_face(const std::string& file, int index);
// Keeps the record of a face just read; the kept record.
const FaceRecord* remember_face(const std::string& file, int index, FaceRecord record);
// Drops the records of a file (a font image in memory taken away).
void forget_faces(const std::string& file);
// Writes the records to the user's cache when faces were added since it
// was read.
void keep_known_faces();

// Counts changes of the font sets (private faces added or removed), so
// that what was listed from them is listed again.
uint64_t font_sets_generation();

PlatGdiObjectRecord* make_stock_font(int32_t which);
int32_t describe(PlatGdiObjectRecord* font, int32_t size, void* out);
FontObject* font_of(PlatHdc dc);
// The font of a context after checking the context; null (last error set) otherwise.
FontObject* checked_font(PlatHdc dc);
// The glyph of a glyph index, rendered on first use (lock held by the caller).
const GlyphImage& glyph(FontObject* font, uint32_t index);
uint32_t glyph_index(FontObject* font, uint32_t code_point);
// A glyph of a face at its set size, with the font's emboldening, slant and
// grey levels (lock held by the caller).
GlyphImage render_glyph(FT_Face face, uint32_t index, const FontObject* font);
// The glyph drawn for a character: the face's own; where the face has
// none, the glyph of the face fontconfig chooses for that character, as
// desktop programs fall back; else the face's missing-glyph box. Lock held
// by the caller.
const GlyphImage& char_glyph(FontObject* font, uint32_t code_point);
// The face a character is drawn from: the font's own when it has the
// character, else the face fontconfig chooses for it at the font's sizes,
// else the font's own (its missing-glyph box). Lock held by the caller.
FT_Face char_face(FontObject* font, uint32_t code_point);
// The glyph of a glyph index of the font's face or of a fallback face at
// the font's sizes (lock held by the caller).
const GlyphImage& face_glyph(FontObject* font, FT_Face face, uint32_t index);

// ---- Shaping ----
// One glyph of a shaped run, in drawing order.
struct ShapedGlyph {
    uint32_t index = 0;
    const GlyphImage* image = nullptr;
    uint32_t cluster = 0;   // the first code unit of its cluster in the run's (logical) text
    int32_t advance = 0;    // whole pixels
    int32_t x_offset = 0;   // from the pen, pixels right
    int32_t y_offset = 0;   // pixels up
};
// Whether HarfBuzz could be loaded (loaded at the first call).
bool shaping_available();
// Shapes a run of one face in logical order (right to left when rtl): the
// glyphs in drawing order, left to right. False when it cannot be shaped.
// Lock held by the caller.
bool shape_run(FontObject* font, FT_Face face, const char16_t* text, uint32_t count, bool rtl,
               std::vector<ShapedGlyph>* out);
// Lets go of a font's HarfBuzz font (null is fine).
void release_shaper(hb_font_t* shaper);

// The Windows metrics (as GetTextMetricsW gives them) of face index of a
// listed file at the font's sizes, into font->metrics; its em in font
// units, 0 when the face cannot be opened. A face is opened for what its
// metrics rest on only when no font or listing has read it yet.
int32_t listed_metrics(const std::string& file, int index, FontObject* font);
// How many times a face has been opened so far (for its metrics, or for a
// font made of it).
size_t faces_opened();

std::string to_utf8(const char16_t* text, size_t count);
std::u16string to_utf16(const std::string& text);

}  // namespace plat_font
