// Logical fonts over fontconfig and FreeType: matching a logical font to an
// installed or private face, its pixel size and Windows metrics (ascent and
// descent from the OS/2 table's Win values, internal and external leading,
// average and maximum width), rendered glyphs and their ABC widths, the
// 'kern' table's pairs, the cmap's ranges, raw tables, and private faces
// added from files (fontconfig's application fonts) or from memory (a font
// set of our own, matched and listed beside the others).
#include "platform/display/internal/font_internal.h"

#include "platform/display/plat_screen.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_utf16.h"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_SYNTHESIS_H

#include <fontconfig/fcfreetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace plat_font {

namespace {

// Set up together by ensure_started. s_config doubles as the started flag, so it is the one to
// test before use. FreeType's library object may not open or close faces on two threads at once,
// which is why the functions below work under lock().
FT_Library s_library = nullptr;
FcConfig* s_config = nullptr;
// Fontconfig's configuration does not know this set, so font_sets adds it by hand.
// plat_remove_font_mem_resource_ex replaces the whole set, so a pointer to it must not be kept
// past the lock.
FcFontSet* s_private = nullptr;  // faces of font images in memory
// Font images by the number in their pattern's "memory:N" file name.
std::map<int, std::shared_ptr<const std::vector<uint8_t>>>& images() {
    // Allocated once and not destroyed, so the map is still there for code that runs while the
    // program exits.
    static auto* m = new std::map<int, std::shared_ptr<const std::vector<uint8_t>>>();
    return *m;
}
// Starts at 1 because the number is also the handle given to the caller, and 0 would read as a
// null handle.
int s_next_image = 1;
// Files added as application fonts, to rebuild the set after a removal.
std::vector<std::string>& added_files() {
    // A path added twice is listed twice, and one removal takes out one entry.
    static auto* v = new std::vector<std::string>();
    return *v;
}

constexpr const char* s_memory_prefix = "memory:";
size_t s_faces_opened = 0;
// Raised by each successful add or removal of a font, so that whoever caches a match or a list can
// compare the number and see that it is stale.
uint64_t s_generation = 0;

// Runs its set-up once, on the first call. The extra reference keeps the configuration alive even
// if another one is later made fontconfig's current one.
void ensure_started() {
    if (s_config) return;
    FT_Init_FreeType(&s_library);
    FcInit();
    s_config = FcConfigGetCurrent();
    FcConfigReference(s_config);
    s_private = FcFontSetCreate();
}

// Font units to pixels. With upem 1000 and ppem 20, 900 units give (18000 + 500) / 1000 = 18, and
// -80 units give -((1600 + 500) / 1000) = -2. The sign is handled apart because integer division
// cuts towards zero. upem must not be 0; read_facts puts 2048 in its place.
int32_t scaled(int64_t units, int32_t ppem, int32_t upem) {
    // Rounded to the nearest pixel, halves away from zero.
    int64_t v = units * ppem;
    return int32_t(v >= 0 ? (v + upem / 2) / upem : -((-v + upem / 2) / upem));
}

}  // namespace

// One lock for FreeType, fontconfig and the tables above. It is not recursive: code that holds it
// must not call a function that takes it, nor destroy a FontObject with an open face or a shaper.
// The mutex is not destroyed at exit, so late font clean-up can still take it.
std::mutex& lock() {
    static auto* m = new std::mutex();
    return *m;
}

FT_Library library() {
    ensure_started();
    return s_library;
}

FcConfig* config() {
    ensure_started();
    return s_config;
}

// The sets to match or list, with the private one last. Fontconfig answers null for a set it does
// not have, which is skipped. The pointers are borrowed: adding or removing fonts can invalidate
// them, so use them under the same hold of the lock.
std::vector<FcFontSet*> font_sets() {
    ensure_started();
    std::vector<FcFontSet*> sets;
    for (FcSetName name : {FcSetSystem, FcSetApplication})
        if (FcFontSet* set = FcConfigGetFonts(s_config, name)) sets.push_back(set);
    sets.push_back(s_private);
    return sets;
}

// The text need not be terminated: the copy supplies the terminator the converter reads up to. A
// failed conversion gives an empty string.
std::string to_utf8(const char16_t* text, size_t count) {
    std::u16string copy(text, count);
    char* utf8 = plat_u16_to_utf8_dup(copy.c_str());
    std::string out = utf8 ? utf8 : "";
    std::free(utf8);
    return out;
}

std::u16string to_utf16(const std::string& text) {
    char16_t* wide = plat_utf8_to_u16_dup(text.c_str());
    std::u16string out = wide ? wide : u"";
    std::free(wide);
    return out;
}

namespace {

// Opens face index of a file, or of a private memory image ("memory:N").
FT_Face open_file_face(const char* name, int index) {
    // Counts attempts, so a face that fails to open is counted too.
    ++s_faces_opened;
    FT_Face face = nullptr;
    if (std::strncmp(name, s_memory_prefix, std::strlen(s_memory_prefix)) == 0) {
        auto it = images().find(std::atoi(name + std::strlen(s_memory_prefix)));
        if (it == images().end()) return nullptr;
        // FreeType reads a memory face from the caller's bytes without copying them, so the image
        // must outlive the face. create_font sees to that by storing a shared reference in the
        // font.
        if (FT_New_Memory_Face(library(), it->second->data(), FT_Long(it->second->size()), index, &face)) return nullptr;
        return face;
    }
    if (FT_New_Face(library(), name, index, &face)) return nullptr;
    return face;
}

}  // namespace

// Opens the face on first need and keeps it. A failure is remembered as well, so a missing file is
// not tried again for each glyph. The caller holds lock().
FT_Face face_of(FontObject* font) {
    if (font->face || font->face_failed) return font->face;
    // A font made from a memory image opens its own reference to the bytes, so it still works
    // after the image was removed from images().
    if (font->image) {
        ++s_faces_opened;
        if (FT_New_Memory_Face(library(), font->image->data(), FT_Long(font->image->size()), font->index, &font->face))
            font->face = nullptr;
    } else {
        font->face = open_file_face(font->file.c_str(), font->index);
    }
    if (!font->face) {
        font->face_failed = true;
        return nullptr;
    }
    // FreeType takes the width first. x_ppem differs from ppem when the logical font asked for a
    // character width.
    FT_Set_Pixel_Sizes(font->face, FT_UInt(font->x_ppem), FT_UInt(font->ppem));
    return font->face;
}

FontObject::~FontObject() {
    // A font that opened nothing is destroyed without the lock. create_font relies on this when it
    // drops an unusable font while holding the lock.
    if (!face && !shaper && fallback_shapers.empty()) return;
    std::lock_guard<std::mutex> hold(lock());
    release_shaper(shaper);
    for (const auto& kept : fallback_shapers) release_shaper(kept.second);
    if (face) FT_Done_Face(face);
}

namespace {

// Collects, in font units, what the metrics need, so that a font of any size can be described
// later without opening the face again.
FaceFacts read_facts(FT_Face face) {
    FaceFacts f;
    f.upem = face->units_per_EM ? face->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // FreeType marks an absent OS/2 table with version 0xFFFF.
    f.has_os2 = os2 && os2->version != 0xFFFF;
    f.win_ascent = f.has_os2 ? os2->usWinAscent : face->ascender;
    // FreeType's descender is negative below the baseline while usWinDescent is positive, hence
    // the change of sign.
    f.win_descent = f.has_os2 ? os2->usWinDescent : -face->descender;
    if (hhea) {
        f.has_hhea = true;
        f.hhea_line_gap = hhea->Line_Gap;
        f.hhea_ascender = hhea->Ascender;
        f.hhea_descender = hhea->Descender;
    }
    // os2_average stays 0 when the table gives no width, and create_font then ignores lfWidth.
    // average falls back to half the em so that tmAveCharWidth still has a value.
    f.os2_average = f.has_os2 ? os2->xAvgCharWidth : 0;
    f.average = f.os2_average ? f.os2_average : f.upem / 2;
    f.max_advance = hhea ? hhea->advance_Width_Max : face->max_advance_width;
    if (f.has_os2) f.weight_class = os2->usWeightClass;
    FT_UInt gi = 0;
    FT_ULong first = FT_Get_First_Char(face, &gi), last = first;
    // FreeType walks the characters in rising order and sets gi to 0 at the end. Characters past
    // 0xFFFF are passed over because the metrics hold 16-bit ones.
    for (FT_ULong c = first; gi != 0; c = FT_Get_Next_Char(face, c, &gi))
        if (c <= 0xFFFF) last = c;
    f.first_char = char16_t(std::min<FT_ULong>(first, 0xFFFF));
    f.last_char = char16_t(last);
    f.has_white_square = FT_Get_Char_Index(face, 0x25A1) != 0;
    if (f.has_os2) {
        // The high byte is the family class: 0x0201 gives 2, a roman face, and 0x0805 gives 8,
        // which matches no case and leaves the default. The order of the tests matters: a
        // monospaced PANOSE value overrides the class, and the fixed-width flag below overrides
        // both.
        uint8_t kind = uint8_t(os2->sFamilyClass >> 8);
        if (kind >= 1 && kind <= 7) f.family = PLAT_FF_ROMAN;
        else if (kind == 10) f.family = PLAT_FF_SCRIPT;
        else if (kind == 9 || kind == 12) f.family = PLAT_FF_DECORATIVE;
        if (os2->panose[3] == 9) f.family = PLAT_FF_MODERN;  // monospaced proportion
    }
    f.fixed = FT_IS_FIXED_WIDTH(face);
    if (f.fixed) f.family = PLAT_FF_MODERN;
    f.scalable = FT_IS_SCALABLE(face);
    return f;
}

// Asks for the length with a null buffer, then reads the table. A missing table, an empty one and
// a failed read all give an empty vector.
std::vector<uint8_t> load_table(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0) return {};
    std::vector<uint8_t> data(length);
    if (FT_Load_Sfnt_Table(face, tag, 0, data.data(), &length) != 0) return {};
    return data;
}

// The facts of face index of a file (a path or "memory:N"), the face
// opened only when no record of it is known: then handed to the caller
// through *opened when it asks for it, else closed. Null when the face
// cannot be opened.
const FaceFacts* facts_of(const std::string& name, int index, FT_Face* opened) {
    // A known face leaves *opened untouched, so the font's face stays null and face_of opens it
    // when it is needed.
    if (const FaceRecord* known = known_face(name, index)) return &known->facts;
    FT_Face face = open_file_face(name.c_str(), index);
    if (!face) return nullptr;
    FaceRecord record;
    record.facts = read_facts(face);
    FT_ULong length = 0;
    // Asked apart from load_table, whose empty answer does not tell a missing table from an empty
    // one. plat_get_font_data fails for the first and answers 0 bytes for the second.
    record.has_names = FT_Load_Sfnt_Table(face, TTAG_name, 0, nullptr, &length) == 0;
    if (record.has_names) record.names = load_table(face, TTAG_name);
    if (opened) *opened = face;
    else FT_Done_Face(face);
    return &remember_face(name, index, std::move(record))->facts;
}

// Reads the font's ppem, x_ppem, embolden and log, so these must be set first. With upem 1000,
// ppem 20, Win ascent 900 and Win descent 300, the ascent is 18, the descent 6, the height 24 and
// the internal leading 24 - 20 = 4.
void metrics_from_facts(FontObject* font, const FaceFacts& f) {
    PlatTextMetricW& tm = font->metrics;
    tm = {};
    tm.tmAscent = scaled(f.win_ascent, font->ppem, f.upem);
    tm.tmDescent = scaled(f.win_descent, font->ppem, f.upem);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max(0, tm.tmHeight - font->ppem);
    if (f.has_hhea) {
        // The hhea line gap less what the Win cell already takes beyond the hhea one. A gap of
        // 250, a Win cell of 1200 and an hhea cell of 900 + 200 leave 250 - 100 = 150 units, 3
        // pixels at ppem 20 and upem 1000. A negative rest counts as 0.
        int64_t gap = f.hhea_line_gap - ((f.win_ascent + f.win_descent) - (f.hhea_ascender - f.hhea_descender));
        tm.tmExternalLeading = std::max(0, scaled(gap, font->ppem, f.upem));
    }
    tm.tmAveCharWidth = scaled(f.average, font->x_ppem, f.upem);
    tm.tmMaxCharWidth = scaled(f.max_advance, font->x_ppem, f.upem);
    if (font->embolden) tm.tmMaxCharWidth += 1;
    // A face made bold here reports the weight asked for, raised to at least bold; any other face
    // reports its own weight, whatever was asked.
    tm.tmWeight = font->embolden ? std::max<int32_t>(font->log.lfWeight, PLAT_FW_BOLD) : f.weight_class;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = f.first_char;
    tm.tmLastChar = f.last_char;
    tm.tmDefaultChar = f.has_white_square ? u'\x25A1' : u'?';
    tm.tmBreakChar = u' ';
    tm.tmItalic = font->log.lfItalic ? 1 : 0;
    tm.tmUnderlined = font->log.lfUnderline ? 1 : 0;
    tm.tmStruckOut = font->log.lfStrikeOut ? 1 : 0;
    // In the Windows API the TMPF_FIXED_PITCH bit means the opposite of its name: it is set for a
    // face of variable pitch.
    tm.tmPitchAndFamily =
        uint8_t(f.family | PLAT_TMPF_VECTOR | PLAT_TMPF_TRUETYPE | (f.fixed ? 0 : PLAT_TMPF_FIXED_PITCH));
    // DEFAULT_CHARSET is a request rather than a character set, so it is answered as ANSI.
    tm.tmCharSet = font->log.lfCharSet == PLAT_DEFAULT_CHARSET ? PLAT_ANSI_CHARSET : font->log.lfCharSet;
}

}  // namespace

// Fills the metrics of a font object the caller prepared (sizes, logical font, embolden) and
// answers the face's units per em, or 0 when the face cannot be opened. It takes no lock itself,
// and a face it had to open is closed again.
int32_t listed_metrics(const std::string& file, int index, FontObject* font) {
    const FaceFacts* facts = facts_of(file, index, nullptr);
    if (!facts) return 0;
    metrics_from_facts(font, *facts);
    return facts->upem;
}

size_t faces_opened() { return s_faces_opened; }

uint64_t font_sets_generation() { return s_generation; }

// Glyph 0 means the face lacks the character or could not be opened. The caller holds lock(), as
// the call may open the face and fills the cache.
uint32_t glyph_index(FontObject* font, uint32_t code_point) {
    FT_Face face = face_of(font);
    if (!face) return 0;
    if (code_point >= GLYPH_INDEX_CACHED) return FT_Get_Char_Index(face, code_point);
    if (font->glyph_indexes.empty()) font->glyph_indexes.assign(GLYPH_INDEX_CACHED, 0);
    // The cache holds the index plus one, so that 0 can mean "not asked yet": glyph 36 is kept as
    // 37, and a missing glyph as 1, which is not looked up again.
    uint32_t& known = font->glyph_indexes[code_point];
    if (known == 0) known = FT_Get_Char_Index(face, code_point) + 1;
    return known - 1;
}

// Renders a glyph on first use and keeps it with the font. If the face cannot be opened, the empty
// image is kept in the same way.
const GlyphImage& glyph(FontObject* font, uint32_t index) {
    auto it = font->glyphs.find(index);
    if (it != font->glyphs.end()) return it->second;
    return font->glyphs.emplace(index, render_glyph(face_of(font), index, font)).first->second;
}

// font gives just the style (mono, embolden, oblique); the glyph comes from face, whose pixel size
// must be set already. On failure the image stays empty, though a glyph that loads but does not
// render keeps its advance.
GlyphImage render_glyph(FT_Face face, uint32_t index, const FontObject* font) {
    GlyphImage g;
    FT_Int32 flags = font->mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    if (face && FT_Load_Glyph(face, index, flags) == 0) {
        // Both effects work on the outline, so they must come before FT_Render_Glyph. Emboldening
        // also widens the advance, which is therefore read after it.
        if (font->embolden) FT_GlyphSlot_Embolden(face->glyph);
        if (font->oblique) FT_GlyphSlot_Oblique(face->glyph);
        // FreeType's advance is in 64ths of a pixel, rounded here to the nearest: 544 (8.5 pixels)
        // gives 576 >> 6 = 9.
        g.advance = int32_t((face->glyph->advance.x + 32) >> 6);
        if (FT_Render_Glyph(face->glyph, font->mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bm = face->glyph->bitmap;
            g.left = face->glyph->bitmap_left;
            g.top = face->glyph->bitmap_top;
            g.width = int32_t(bm.width);
            g.rows = int32_t(bm.rows);
            // The bitmap belongs to the face's glyph slot and is overwritten by the next load, so
            // it is copied, as one byte per pixel without row padding.
            g.coverage.resize(size_t(g.width) * size_t(g.rows));
            for (int32_t y = 0; y < g.rows; ++y) {
                // pitch is the distance in bytes between rows and can differ from the width, so
                // rows are found by it. It is signed, hence the signed arithmetic.
                const uint8_t* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
                for (int32_t x = 0; x < g.width; ++x) {
                    // A mono bitmap packs eight pixels in a byte, the leftmost in the highest bit:
                    // pixel 10 is bit 5 of byte 1. Its bits become 0 or 255, so both modes give
                    // the same kind of coverage.
                    uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0)
                                                                     : row[x];
                    g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = v;
                }
            }
        }
    }
    return g;
}

namespace {

// The generic family standing in for a face the host lacks, from the
// logical font's pitch and family, as the Windows font mapper falls back.
const char* generic_family(uint8_t pitch_and_family) {
    // The low two bits are the pitch and the high four the family. Fixed pitch is tested first, so
    // a fixed-pitch roman font becomes monospace.
    if ((pitch_and_family & 3) == PLAT_FIXED_PITCH || (pitch_and_family & 0xF0) == PLAT_FF_MODERN) return "monospace";
    if ((pitch_and_family & 0xF0) == PLAT_FF_ROMAN) return "serif";
    return "sans-serif";
}

// The face a logical font asks for: its family (fontconfig's aliases answer
// the Windows names), weight and slant. A family the host lacks falls back
// to the generic family of its pitch and family: left to fontconfig alone,
// a configuration without a generic fallback of its own picks whichever
// face scores best on the other properties (a math face, whose ascent and
// descent are twice its em, made every text cell of a dialog huge).
FcPattern* match(const PlatLogFontW& log) {
    // lfFaceName may fill its array without a terminator, so its length is counted up to the
    // array's size.
    std::string family = to_utf8(log.lfFaceName, [&] {
        size_t n = 0;
        while (n < size_t(PLAT_LF_FACESIZE) && log.lfFaceName[n]) ++n;
        return n;
    }());
    const char* generic = generic_family(log.lfPitchAndFamily);
    if (family.empty()) family = generic;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig prefers families in the order they were added, so the generic one counts when the
    // first is not found.
    if (family != generic) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    // A weight of 0 means the caller does not care, taken as normal. Fontconfig has its own weight
    // scale (bold is 200 there, not 700), hence the conversion, which create_font reverses.
    int weight = log.lfWeight > 0 ? std::clamp(log.lfWeight, 1, 1000) : PLAT_FW_NORMAL;
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, log.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // Fontconfig needs both substitutions before a match, the configuration's rules first and the
    // defaults for what is still unset after them.
    FcConfigSubstitute(config(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    std::vector<FcFontSet*> sets = font_sets();
    FcResult result = FcResultNoMatch;
    // Matched over an explicit list of sets, since a plain FcFontMatch would not see the private
    // faces. The pattern found is the caller's to destroy.
    FcPattern* found = FcFontSetMatch(config(), sets.data(), int(sets.size()), pattern, &result);
    FcPatternDestroy(pattern);
    return found;
}

// A font of the face that best matches a logical font. Its face is opened
// when it is first drawn or measured glyph by glyph, unless reading the
// face's metrics opened it now.
FontObject* create_font(const PlatLogFontW& log) {
    std::lock_guard<std::mutex> hold(lock());
    FcPattern* found = match(log);
    if (!found) return nullptr;
    auto font = std::make_unique<FontObject>();
    font->type = PLAT_OBJ_FONT;
    font->log = log;
    // The strings read here belong to the pattern, so they are copied into the font before
    // FcPatternDestroy.
    FcChar8* file = nullptr;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) font->file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(found, FC_INDEX, 0, &font->index);
    FcChar8* family = nullptr;
    if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch)
        font->family = reinterpret_cast<const char*>(family);
    int weight = 0, slant = 0;
    FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &slant);
    FcPatternDestroy(found);
    const FaceFacts* facts = font->file.empty() ? nullptr : facts_of(font->file, font->index, &font->face);
    keep_known_faces();
    // A private memory face keeps its bytes for the font's life.
    if (facts && std::strncmp(font->file.c_str(), s_memory_prefix, std::strlen(s_memory_prefix)) == 0) {
        auto it = images().find(std::atoi(font->file.c_str() + std::strlen(s_memory_prefix)));
        // This shared reference keeps the bytes alive after plat_remove_font_mem_resource_ex,
        // which drops just the table's own.
        if (it != images().end()) font->image = it->second;
        else facts = nullptr;
    }
    if (!facts || !facts->scalable) {
        // Closed here: the record's own clean-up takes the lock held now.
        if (font->face) FT_Done_Face(font->face);
        font->face = nullptr;
        return nullptr;
    }
    // Bold and italic the face lacks are made by FreeType.
    font->embolden = log.lfWeight >= PLAT_FW_SEMIBOLD && FcWeightToOpenType(weight) < PLAT_FW_SEMIBOLD;
    font->oblique = log.lfItalic && slant == FC_SLANT_ROMAN;
    font->mono = log.lfQuality == PLAT_NONANTIALIASED_QUALITY;
    const int32_t upem = facts->upem;
    int64_t cell = facts->win_ascent + facts->win_descent;
    // Keeps the division below from a zero or negative cell.
    if (cell <= 0) cell = upem;
    // Negative heights are the em, positive ones the cell (ascent + descent);
    // 0 is the default 12-pixel em.
    int32_t height = log.lfHeight == 0 ? -12 : log.lfHeight;
    if (height < 0) font->ppem = std::clamp(-height, 1, 2000);
    else font->ppem = std::clamp(int32_t((int64_t(height) * upem + cell / 2) / cell), 1, 2000);
    font->x_ppem = font->ppem;
    // lfWidth asks for an average character width. With upem 1000 and an average of 500, a width
    // of 10 gives (10000 + 250) / 500 = 20 pixels per em across. With no width asked or no average
    // known, the face keeps its proportions.
    if (log.lfWidth > 0 && facts->has_os2 && facts->os2_average > 0)
        font->x_ppem = std::clamp(int32_t((int64_t(log.lfWidth) * upem + facts->os2_average / 2) / facts->os2_average),
                                  1, 2000);
    // A face that facts_of opened has no size yet, and face_of returns an open face as it is, so
    // the size must be set here.
    if (font->face) FT_Set_Pixel_Sizes(font->face, FT_UInt(font->x_ppem), FT_UInt(font->ppem));
    metrics_from_facts(font.get(), *facts);
    return font.release();
}

}  // namespace

PlatGdiObjectRecord* make_stock_font(int32_t which) {
    PlatLogFontW log{};
    const char16_t* face = u"";
    // Heights in points of the system DPI, as the non-client fonts have
    // them, so that the fonts describe in the same points at any DPI.
    const int32_t dpi = int32_t(plat_get_dpi_for_system());
    // Negative, so that the height is taken as the em. At 96 DPI, 9 points give (864 + 36) / 72 =
    // 12, and at 144 DPI 18.
    auto em_of_points = [dpi](int32_t points) { return -((points * dpi + 36) / 72); };
    switch (which) {
    case PLAT_OEM_FIXED_FONT:
    case PLAT_ANSI_FIXED_FONT:
    case PLAT_SYSTEM_FIXED_FONT:
        face = u"monospace";
        log.lfHeight = em_of_points(10);
        log.lfPitchAndFamily = PLAT_FIXED_PITCH | PLAT_FF_MODERN;
        break;
    case PLAT_SYSTEM_FONT:
    case PLAT_DEVICE_DEFAULT_FONT:
        face = u"sans-serif";
        log.lfHeight = em_of_points(10);
        log.lfWeight = PLAT_FW_BOLD;
        break;
    default:
        // The GUI font: 9 points.
        face = u"sans-serif";
        log.lfHeight = em_of_points(9);
        break;
    }
    // Stops one unit short of the array, so the zero from the initialisation remains as the
    // terminator.
    for (size_t i = 0; face[i] && i < size_t(PLAT_LF_FACESIZE) - 1; ++i) log.lfFaceName[i] = face[i];
    log.lfCharSet = PLAT_DEFAULT_CHARSET;
    FontObject* font = create_font(log);
    // A stock font describes itself by the family it got, so that its
    // logical font names a family enumeration knows.
    if (font) {
        std::u16string family = to_utf16(font->family);
        // Cleared first, or the end of the generic name would stay behind a shorter family name.
        std::fill(std::begin(font->log.lfFaceName), std::end(font->log.lfFaceName), u'\0');
        for (size_t i = 0; i < family.size() && i < size_t(PLAT_LF_FACESIZE) - 1; ++i) font->log.lfFaceName[i] = family[i];
    }
    return font;
}

// With a null buffer it answers the size needed; otherwise it copies as much of the logical font
// as fits. The object must be a font, as the cast does not check.
int32_t describe(PlatGdiObjectRecord* object, int32_t size, void* out) {
    auto* font = static_cast<FontObject*>(object);
    if (!out) return int32_t(sizeof(PlatLogFontW));
    int32_t n = std::min<int32_t>(size, sizeof(PlatLogFontW));
    if (n <= 0) return 0;
    std::memcpy(out, &font->log, size_t(n));
    return n;
}

// Reads the context without checking it, so it is for contexts already checked; entry points use
// checked_font.
FontObject* font_of(PlatHdc dc) {
    auto* font = static_cast<FontObject*>(dc->state.font);
    if (!font) plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
    return font;
}

FontObject* checked_font(PlatHdc dc) {
    if (!plat_gdi::check_dc(dc)) return nullptr;
    return font_of(dc);
}

}  // namespace plat_font

using namespace plat_font;

PlatHfont plat_create_font_indirect_w(const PlatLogFontW* log) {
    if (!log) {
        plat_gdi_invalid_parameter();
        return nullptr;
    }
    plat_gdi::stock_bitmap();
    FontObject* font = create_font(*log);
    if (!font) {
        plat_set_last_error(PLAT_ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    plat_gdi::register_object(font);
    return font;
}

namespace {

}  // namespace

// The answer counts the terminator. For a name of 10 units a null buffer gives 11, and a buffer of
// 5 gets 4 units and the terminator and gives 5.
int32_t plat_get_text_face_w(PlatHdc dc, int32_t count, char16_t* out) {
    FontObject* font = checked_font(dc);
    if (!font) return 0;
    std::u16string name = to_utf16(font->family);
    if (!out) return int32_t(name.size() + 1);
    if (count <= 0) return plat_gdi_invalid_parameter();
    size_t n = std::min(name.size(), size_t(count - 1));
    std::memcpy(out, name.data(), n * sizeof(char16_t));
    out[n] = 0;
    return int32_t(n + 1);
}

int32_t plat_get_text_metrics_w(PlatHdc dc, PlatTextMetricW* out) {
    FontObject* font = checked_font(dc);
    if (!font) return 0;
    if (!out) return plat_gdi_invalid_parameter();
    *out = font->metrics;
    return 1;
}

int32_t plat_get_char_abc_widths_w(PlatHdc dc, uint32_t first, uint32_t last, PlatAbc* out) {
    FontObject* font = checked_font(dc);
    if (!font) return 0;
    // The upper limit also lets the loop end: with last at 0xFFFFFFFF, c would wrap to 0 and stay
    // below it. The caller's array must hold last - first + 1 entries.
    if (!out || last < first || last > 0x10FFFF) return plat_gdi_invalid_parameter();
    std::lock_guard<std::mutex> hold(lock());
    for (uint32_t c = first; c <= last; ++c) {
        // A is the blank before the ink, B the ink's width, C the rest of the
        // advance; a blank glyph is all C.
        const GlyphImage& g = char_glyph(font, c);
        PlatAbc& abc = out[c - first];
        // A glyph with advance 9, left 1 and width 7 gives 1, 7, 1. A and C may be negative where
        // the ink overhangs: advance 6, left -1 and width 8 give -1, 8, -1.
        if (g.width == 0) abc = {0, 0, g.advance};
        else abc = {g.left, uint32_t(g.width), g.advance - g.left - g.width};
    }
    return 1;
}

int32_t plat_get_char_width32_w(PlatHdc dc, uint32_t first, uint32_t last, int32_t* out) {
    FontObject* font = checked_font(dc);
    if (!font) return 0;
    if (!out || last < first || last > 0x10FFFF) return plat_gdi_invalid_parameter();
    std::lock_guard<std::mutex> hold(lock());
    for (uint32_t c = first; c <= last; ++c) out[c - first] = char_glyph(font, c).advance;
    return 1;
}

namespace {

// Font tables are big-endian. The caller checks that two bytes are there.
uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// The characters of every glyph, from the cmap (BMP characters only, as the
// pairs hold 16-bit characters).
std::unordered_map<uint32_t, std::vector<uint16_t>> characters_by_glyph(FT_Face face) {
    std::unordered_map<uint32_t, std::vector<uint16_t>> out;
    // Several characters may share a glyph, such as the space and the no-break space, so a glyph
    // maps to a list.
    FT_UInt gi = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0; c = FT_Get_Next_Char(face, c, &gi))
        if (c <= 0xFFFF) out[gi].push_back(uint16_t(c));
    return out;
}

}  // namespace

// The kern table pairs glyphs while the caller wants characters, so each glyph pair is spread over
// the characters that reach its glyphs. A null buffer asks for the number of pairs; a face without
// a usable table has 0.
uint32_t plat_get_kerning_pairs_w(PlatHdc dc, uint32_t count, PlatKerningPair* out) {
    FontObject* font = checked_font(dc);
    if (!font) return 0;
    std::lock_guard<std::mutex> hold(lock());
    FT_Face face = face_of(font);
    std::vector<uint8_t> kern = face ? load_table(face, TTAG_kern) : std::vector<uint8_t>();
    std::vector<PlatKerningPair> pairs;
    // The table starts with a 16-bit version and a 16-bit count of subtables. Another version lays
    // its header out differently and is left alone.
    if (kern.size() >= 4 && be16(kern.data()) == 0) {
        auto glyph_chars = characters_by_glyph(face);
        int32_t upem = face->units_per_EM ? face->units_per_EM : 2048;
        size_t at = 4;
        for (uint16_t t = 0, tables = be16(kern.data() + 2); t < tables && at + 6 <= kern.size(); ++t) {
            uint16_t length = be16(kern.data() + at + 2), coverage = be16(kern.data() + at + 4);
            // Horizontal format-0 subtables of kerning values (not minimums,
            // not cross-stream).
            bool usable = (coverage >> 8) == 0 && (coverage & 0x1) && !(coverage & 0x6);
            // The pairs start 14 bytes into the subtable: 6 bytes of common header and 8 of the
            // format 0 header, whose first field is the number of pairs.
            if (usable && at + 14 <= kern.size()) {
                uint16_t n = be16(kern.data() + at + 6);
                for (uint16_t i = 0; i < n; ++i) {
                    // A pair takes 6 bytes: left glyph, right glyph and a signed value. In the
                    // first subtable, pair 2 is at 4 + 14 + 12 = 30. The number of pairs may
                    // promise more than the table holds, so reading stops at its end.
                    size_t p = at + 14 + size_t(i) * 6;
                    if (p + 6 > kern.size()) break;
                    uint16_t left = be16(kern.data() + p), right = be16(kern.data() + p + 2);
                    auto value = int16_t(be16(kern.data() + p + 4));
                    auto l = glyph_chars.find(left), r = glyph_chars.find(right);
                    // Glyphs that no 16-bit character maps to, such as many ligatures, cannot be
                    // named in a pair and are left out.
                    if (l == glyph_chars.end() || r == glyph_chars.end()) continue;
                    int32_t amount = scaled(value, font->x_ppem, upem);
                    // Two characters on the left glyph and three on the right give six pairs with
                    // the same amount.
                    for (uint16_t a : l->second)
                        for (uint16_t b : r->second) pairs.push_back({a, b, amount});
                }
            }
            // A length of 0 would leave at in place and read the same subtable again.
            if (length == 0) break;
            at += length;
        }
    }
    if (!out) return uint32_t(pairs.size());
    uint32_t n = std::min<uint32_t>(count, uint32_t(pairs.size()));
    std::copy(pairs.begin(), pairs.begin() + n, out);
    return n;
}

// Call it with a null buffer for the size, then with a buffer of at least that size: no size is
// passed in, so it cannot be checked here.
uint32_t plat_get_font_unicode_ranges(PlatHdc dc, PlatGlyphSet* out) {
    FontObject* font = checked_font(dc);
    if (!font) return 0;
    std::lock_guard<std::mutex> hold(lock());
    std::vector<PlatWcRange> ranges;
    uint32_t glyphs = 0;
    FT_UInt gi = 0;
    FT_Face face = face_of(font);
    // Without a face gi stays 0, and the loop does not run.
    for (FT_ULong c = face ? FT_Get_First_Char(face, &gi) : 0; gi != 0 && c <= 0xFFFF;
         c = FT_Get_Next_Char(face, c, &gi)) {
        ++glyphs;
        // Extends the last run when c follows it directly: 0x20, 0x21, 0x22 and 0x41 give a run of
        // 3 from 0x20 and a run of 1 from 0x41. A run is closed at 0xFFFF characters.
        if (!ranges.empty() && ranges.back().wcLow + ranges.back().cGlyphs == c && ranges.back().cGlyphs < 0xFFFF)
            ++ranges.back().cGlyphs;
        else ranges.push_back({char16_t(c), 1});
    }
    // Counts room for at least one range, even for a face without characters.
    uint32_t size = uint32_t(offsetof(PlatGlyphSet, ranges) + std::max<size_t>(ranges.size(), 1) * sizeof(PlatWcRange));
    if (!out) return size;
    out->cbThis = size;
    out->flAccel = 0;
    out->cGlyphsSupported = glyphs;
    out->cRanges = uint32_t(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) out->ranges[i] = ranges[i];
    return size;
}

// Answers the bytes copied, or with a null buffer the bytes left from offset on. Table 0 stands
// for the whole font file, as it does in FreeType. The tag 'name' arrives as 0x656D616E and is
// turned into 0x6E616D65.
uint32_t plat_get_font_data(PlatHdc dc, uint32_t table, uint32_t offset, void* out, uint32_t size) {
    FontObject* font = checked_font(dc);
    if (!font) return PLAT_GDI_ERROR;
    std::lock_guard<std::mutex> hold(lock());
    // GDI takes the tag's letters in memory order; FreeType wants them as a
    // big-endian number.
    FT_ULong tag = table == 0 ? 0
                              : (FT_ULong(table & 0xFF) << 24) | (FT_ULong((table >> 8) & 0xFF) << 16) |
                                    (FT_ULong((table >> 16) & 0xFF) << 8) | FT_ULong(table >> 24);
    // A face not opened yet gives its name table (or its lack of one) as it
    // was read before: naming a family opens no file.
    if (tag == TTAG_name && !font->face && !font->face_failed) {
        if (const FaceRecord* known = known_face(font->file, font->index)) {
            // An offset equal to the length is allowed and leaves 0 bytes; one past it would make
            // the subtraction below wrap.
            if (!known->has_names || offset > known->names.size()) {
                plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
                return PLAT_GDI_ERROR;
            }
            uint32_t available = uint32_t(known->names.size() - offset);
            if (!out) return available;
            uint32_t n = std::min(available, size);
            std::memcpy(out, known->names.data() + offset, n);
            return n;
        }
    }
    FT_ULong length = 0;
    FT_Face face = face_of(font);
    if (!face || FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || offset > length) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_GDI_ERROR;
    }
    uint32_t available = uint32_t(length - offset);
    if (!out) return available;
    uint32_t n = std::min(available, size);
    FT_ULong got = n;
    // Skipped when there is nothing to copy, as FreeType takes a length of 0 as a question for the
    // size.
    if (n && FT_Load_Sfnt_Table(face, tag, FT_Long(offset), static_cast<FT_Byte*>(out), &got) != 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_GDI_ERROR;
    }
    return n;
}

uint32_t plat_get_glyph_indices_w(PlatHdc dc, const char16_t* text, int32_t count, uint16_t* out, uint32_t flags) {
    FontObject* font = checked_font(dc);
    if (!font) return PLAT_GDI_ERROR;
    if (!text || !out || count < 0) {
        plat_gdi_invalid_parameter();
        return PLAT_GDI_ERROR;
    }
    std::lock_guard<std::mutex> hold(lock());
    for (int32_t i = 0; i < count; ++i) {
        // Each 16-bit unit is looked up alone, so a surrogate pair gives two entries rather than
        // one glyph.
        uint32_t gi = glyph_index(font, text[i]);
        // With bit 0 of flags set a missing character is marked 0xFFFF; without it, it gives glyph
        // 0, the face's own missing glyph.
        out[i] = gi == 0 && (flags & 1) ? 0xFFFF : uint16_t(gi);
    }
    return uint32_t(count);
}

// ---- Private fonts ----

namespace {

// Fontconfig can drop its application fonts only all at once, so a removal clears them and adds
// the remaining files again, in their old order.
void rebuild_application_fonts() {
    FcConfigAppFontClear(config());
    for (const std::string& file : added_files())
        FcConfigAppFontAddFile(config(), reinterpret_cast<const FcChar8*>(file.c_str()));
}

}  // namespace

int32_t plat_add_font_resource_ex_w(const char16_t* path, uint32_t flags, void* reserved) {
    (void)flags;
    if (reserved) return plat_gdi_invalid_parameter();
    PlatU8Path file(path);
    if (!file.ok()) return plat_gdi_invalid_parameter();
    std::lock_guard<std::mutex> hold(lock());
    FT_Face face = nullptr;
    // Face index -1 opens the file just to learn how many faces it holds.
    if (FT_New_Face(library(), file.get(), -1, &face) != 0) {
        plat_set_last_error(PLAT_ERROR_FILE_NOT_FOUND);
        return 0;
    }
    int32_t faces = int32_t(face->num_faces);
    FT_Done_Face(face);
    if (faces <= 0 || !FcConfigAppFontAddFile(config(), reinterpret_cast<const FcChar8*>(file.get()))) {
        plat_set_last_error(PLAT_ERROR_INVALID_DATA);
        return 0;
    }
    // Listed after fontconfig took the file, so a rebuild does not bring in one that was refused.
    added_files().push_back(file.get());
    ++s_generation;
    return faces;
}

int32_t plat_remove_font_resource_ex_w(const char16_t* path, uint32_t flags, void* reserved) {
    (void)flags;
    if (reserved) return plat_gdi_invalid_parameter();
    PlatU8Path file(path);
    if (!file.ok()) return plat_gdi_invalid_parameter();
    std::lock_guard<std::mutex> hold(lock());
    auto& files = added_files();
    // The path must convert to the same text as when it was added: another spelling of the same
    // file is not found.
    auto it = std::find(files.begin(), files.end(), std::string(file.get()));
    if (it == files.end()) {
        plat_set_last_error(PLAT_ERROR_FILE_NOT_FOUND);
        return 0;
    }
    files.erase(it);
    rebuild_application_fonts();
    ++s_generation;
    return 1;
}

void* plat_add_font_mem_resource_ex(const void* data, uint32_t size, void* reserved, uint32_t* faces) {
    if (!data || size == 0 || reserved || !faces) {
        plat_gdi_invalid_parameter();
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(lock());
    // The bytes are copied, so the caller may free its data after the call.
    auto image = std::make_shared<const std::vector<uint8_t>>(static_cast<const uint8_t*>(data),
                                                              static_cast<const uint8_t*>(data) + size);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library(), image->data(), FT_Long(image->size()), -1, &face) != 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_DATA);
        return nullptr;
    }
    FT_Long count = face->num_faces;
    FT_Done_Face(face);
    // Numbers are not given out again after a removal, so an old handle or "memory:N" name does
    // not reach a newer image.
    int number = s_next_image++;
    images()[number] = image;
    std::string name = std::string(s_memory_prefix) + std::to_string(number);
    uint32_t added = 0;
    for (FT_Long i = 0; i < count; ++i) {
        // A face that does not open is passed over, so *faces can be less than the number the file
        // declares.
        if (FT_New_Memory_Face(library(), image->data(), FT_Long(image->size()), i, &face) != 0) continue;
        // The made-up name becomes the pattern's file, which is how a match later leads
        // open_file_face and create_font back to the image.
        FcPattern* pattern =
            FcFreeTypeQueryFace(face, reinterpret_cast<const FcChar8*>(name.c_str()), unsigned(i), nullptr);
        FT_Done_Face(face);
        // The set takes over the pattern when the add succeeds; otherwise it is still ours to
        // destroy.
        if (pattern && FcFontSetAdd(s_private, pattern)) ++added;
        else if (pattern) FcPatternDestroy(pattern);
    }
    if (added == 0) {
        images().erase(number);
        plat_set_last_error(PLAT_ERROR_INVALID_DATA);
        return nullptr;
    }
    *faces = added;
    ++s_generation;
    return reinterpret_cast<void*>(intptr_t(number));
}

int32_t plat_remove_font_mem_resource_ex(void* handle) {
    std::lock_guard<std::mutex> hold(lock());
    int number = int(reinterpret_cast<intptr_t>(handle));
    if (!images().count(number)) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return 0;
    }
    std::string name = std::string(s_memory_prefix) + std::to_string(number);
    // Fonts made from the image keep their own reference to its bytes.
    FcFontSet* kept = FcFontSetCreate();
    // Builds a new set of the patterns from other images, leaving out the faces of this one.
    for (int i = 0; i < s_private->nfont; ++i) {
        FcChar8* file = nullptr;
        FcPattern* p = s_private->fonts[i];
        if (FcPatternGetString(p, FC_FILE, 0, &file) == FcResultMatch && name == reinterpret_cast<const char*>(file))
            continue;
        // Destroying the old set drops a reference on each of its patterns, so those carried over
        // need one more to survive it.
        FcPatternReference(p);
        FcFontSetAdd(kept, p);
    }
    FcFontSetDestroy(s_private);
    s_private = kept;
    images().erase(number);
    forget_faces(name);
    ++s_generation;
    return 1;
}
