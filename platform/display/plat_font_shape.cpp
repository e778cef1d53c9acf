// Shaping of the pieces of a text that need it, with HarfBuzz over the
// font's own FreeType face (or the face a character falls back to): which
// characters need shaping (joining scripts, the Indic and South-East Asian
// scripts, combining marks), and one font run shaped into glyphs with
// whole-pixel advances. HarfBuzz is loaded when a text first needs it, so
// that a program that draws no such text maps no shaping library.
#include "platform/display/internal/font_internal.h"
#include "platform/internal/plat_optional_library.h"

#include <hb-ft.h>
#include <hb.h>

namespace {

// HarfBuzz's calls, or null when the library or a call is missing.
struct ShapeCalls {
    decltype(&hb_buffer_create) buffer_create;
    decltype(&hb_buffer_clear_contents) buffer_clear_contents;
    decltype(&hb_buffer_add_utf16) buffer_add_utf16;
    decltype(&hb_buffer_set_direction) buffer_set_direction;
    decltype(&hb_buffer_guess_segment_properties) buffer_guess_segment_properties;
    decltype(&hb_buffer_set_flags) buffer_set_flags;
    decltype(&hb_buffer_set_cluster_level) buffer_set_cluster_level;
    decltype(&hb_buffer_get_glyph_infos) buffer_get_glyph_infos;
    decltype(&hb_buffer_get_glyph_positions) buffer_get_glyph_positions;
    decltype(&hb_shape) shape;
    decltype(&hb_font_destroy) font_destroy;
    decltype(&hb_font_get_glyph_h_advance) font_get_glyph_h_advance;
    decltype(&hb_ft_font_create_referenced) ft_font_create_referenced;
    decltype(&hb_ft_font_set_load_flags) ft_font_set_load_flags;
    decltype(&hb_ft_font_changed) ft_font_changed;
};

const ShapeCalls* shape_calls() {
    static const ShapeCalls* const s_calls = []() -> const ShapeCalls* {
        PlatOptionalCalls library("libharfbuzz.so.0");
        if (!library.found()) return nullptr;
        static ShapeCalls calls;
        library.take(calls.buffer_create, "hb_buffer_create");
        library.take(calls.buffer_clear_contents, "hb_buffer_clear_contents");
        library.take(calls.buffer_add_utf16, "hb_buffer_add_utf16");
        library.take(calls.buffer_set_direction, "hb_buffer_set_direction");
        library.take(calls.buffer_guess_segment_properties, "hb_buffer_guess_segment_properties");
        library.take(calls.buffer_set_flags, "hb_buffer_set_flags");
        library.take(calls.buffer_set_cluster_level, "hb_buffer_set_cluster_level");
        library.take(calls.buffer_get_glyph_infos, "hb_buffer_get_glyph_infos");
        library.take(calls.buffer_get_glyph_positions, "hb_buffer_get_glyph_positions");
        library.take(calls.shape, "hb_shape");
        library.take(calls.font_destroy, "hb_font_destroy");
        library.take(calls.font_get_glyph_h_advance, "hb_font_get_glyph_h_advance");
        library.take(calls.ft_font_create_referenced, "hb_ft_font_create_referenced");
        library.take(calls.ft_font_set_load_flags, "hb_ft_font_set_load_flags");
        library.take(calls.ft_font_changed, "hb_ft_font_changed");
        return library.found() ? &calls : nullptr;
    }();
    return s_calls;
}

hb_font_t* make_shaper(const ShapeCalls& hb, FT_Face face, const plat_font::FontObject* font) {
    hb_font_t* shaper = hb.ft_font_create_referenced(face);
    // The advances HarfBuzz starts from are the hinted ones the glyphs are
    // drawn with.
    if (shaper) hb.ft_font_set_load_flags(shaper, font->mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    return shaper;
}

bool in(uint32_t c, uint32_t low, uint32_t high) { return c >= low && c <= high; }

bool is_arabic_mark(uint32_t c) {
    return in(c, 0x0610, 0x061A) || in(c, 0x064B, 0x065F) || c == 0x0670 || in(c, 0x06D6, 0x06DC) ||
           in(c, 0x06DF, 0x06E4) || in(c, 0x06E7, 0x06E8) || in(c, 0x06EA, 0x06ED) || in(c, 0x08D3, 0x08FF);
}

}  // namespace

uint32_t plat_text_shaping_class(uint32_t c) {
    if (c < 0x0300) return 0;
    // Marks that combine with the character before them, and the joiners.
    if (in(c, 0x0300, 0x036F) || in(c, 0x0483, 0x0489) || in(c, 0x1AB0, 0x1AFF) || in(c, 0x1DC0, 0x1DFF) ||
        in(c, 0x20D0, 0x20FF) || in(c, 0xFE20, 0xFE2F) || c == 0x200C || c == 0x200D)
        return PLAT_SHAPE_NEEDED | PLAT_SHAPE_MARK;
    // Hebrew reads right to left but needs no shaping: its points keep the
    // zero width the measuring gives them.
    if (in(c, 0x0590, 0x05FF) || in(c, 0xFB1D, 0xFB4F)) return PLAT_SHAPE_RTL;
    if (in(c, 0x0600, 0x08FF)) {
        // Digits and their separators read left to right inside the text's
        // order and join nothing.
        if (in(c, 0x0660, 0x066C) || in(c, 0x06F0, 0x06F9)) return PLAT_SHAPE_RTL;
        return PLAT_SHAPE_NEEDED | PLAT_SHAPE_RTL | (is_arabic_mark(c) ? PLAT_SHAPE_MARK : 0);
    }
    // Presentation forms are shaped already.
    if (in(c, 0xFB50, 0xFDFF) || in(c, 0xFE70, 0xFEFE) || in(c, 0x10800, 0x10FFF) || in(c, 0x1E800, 0x1EFFF))
        return PLAT_SHAPE_RTL;
    // Indic, Thai, Lao, Tibetan, Myanmar, Khmer, Mongolian.
    if (in(c, 0x0900, 0x0FFF) || in(c, 0x1000, 0x109F) || in(c, 0x1780, 0x18AF)) return PLAT_SHAPE_NEEDED;
    return 0;
}

namespace plat_font {

bool shaping_available() { return shape_calls() != nullptr; }

void release_shaper(hb_font_t* shaper) {
    if (shaper && shape_calls()) shape_calls()->font_destroy(shaper);
}

bool shape_run(FontObject* font, FT_Face face, const char16_t* text, uint32_t count, bool rtl,
               std::vector<ShapedGlyph>* out) {
    const ShapeCalls* calls = shape_calls();
    if (!calls || !face) return false;
    const ShapeCalls& hb = *calls;
    hb_font_t* shaper = nullptr;
    if (face == face_of(font)) {
        if (!font->shaper) font->shaper = make_shaper(hb, face, font);
        shaper = font->shaper;
    } else {
        // The fallback face is shared by every font falling back to it:
        // its size is set again for each use.
        hb_font_t*& kept = font->fallback_shapers[face];
        if (!kept) kept = make_shaper(hb, face, font);
        shaper = kept;
        if (shaper && FT_Set_Pixel_Sizes(face, FT_UInt(font->x_ppem), FT_UInt(font->ppem)) == 0)
            hb.ft_font_changed(shaper);
    }
    if (!shaper) return false;
    static hb_buffer_t* s_buffer = hb.buffer_create();
    hb_buffer_t* buffer = s_buffer;
    hb.buffer_clear_contents(buffer);
    hb.buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text), int(count), 0, int(count));
    hb.buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb.buffer_guess_segment_properties(buffer);
    hb.buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    hb.buffer_set_flags(buffer, hb_buffer_flags_t(HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES));
    hb.shape(shaper, buffer, nullptr, 0);
    unsigned int n = 0;
    const hb_glyph_info_t* infos = hb.buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* positions = hb.buffer_get_glyph_positions(buffer, &n);
    out->clear();
    out->reserve(n);
    for (unsigned int i = 0; i < n; ++i) {
        const uint32_t index = infos[i].codepoint;
        const GlyphImage& image = face_glyph(font, face, index);
        // The glyph's own whole-pixel advance, moved by what the shaping
        // changed of it (kerning, marks made zero-width), rounded.
        const int32_t nominal = hb.font_get_glyph_h_advance(shaper, index);
        const int32_t change = positions[i].x_advance - nominal;
        ShapedGlyph g;
        g.index = index;
        g.image = &image;
        g.cluster = infos[i].cluster;
        g.advance = change == 0 ? image.advance : image.advance + ((change + 32) >> 6);
        g.x_offset = (positions[i].x_offset + 32) >> 6;
        g.y_offset = (positions[i].y_offset + 32) >> 6;
        out->push_back(g);
    }
    return true;
}

}  // namespace plat_font
