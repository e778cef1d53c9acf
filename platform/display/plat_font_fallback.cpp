// Characters a font's face lacks (CJK in a Latin face, symbols) drawn from
// another installed face: fontconfig chooses the face for the character
// near the font's family, as desktop programs fall back, so that such text
// never shows as boxes. The choice per character and the faces opened for
// it are kept for the process; the glyphs at the font's sizes in the font.
#include "platform/display/internal/font_internal.h"

#include <map>

namespace plat_font {

namespace {

// A face chosen for characters: its file and index in it.
struct Chosen {
    std::string file;
    int index = 0;
};

// By character and family asked: the face chosen, empty when none has it.
std::map<std::pair<uint32_t, std::string>, Chosen>& choices() {
    static std::map<std::pair<uint32_t, std::string>, Chosen> s_choices;
    return s_choices;
}

// The faces opened for characters, by file and index, for the process.
std::map<std::pair<std::string, int>, FT_Face>& faces() {
    static std::map<std::pair<std::string, int>, FT_Face> s_faces;
    return s_faces;
}

Chosen choose(uint32_t code_point, const std::string& family) {
    Chosen chosen;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    if (!pattern || !wanted || !FcCharSetAddChar(wanted, code_point)) {
        if (wanted) FcCharSetDestroy(wanted);
        if (pattern) FcPatternDestroy(pattern);
        return chosen;
    }
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config(), pattern, &result);
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    // The best match may still lack the character: then none has it.
    if (match && FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, code_point) &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        chosen.file = reinterpret_cast<const char*>(file);
        chosen.index = index;
    }
    if (match) FcPatternDestroy(match);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return chosen;
}

FT_Face face_for(const Chosen& chosen) {
    auto it = faces().find({chosen.file, chosen.index});
    if (it != faces().end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library(), chosen.file.c_str(), chosen.index, &face)) face = nullptr;
    faces().emplace(std::make_pair(chosen.file, chosen.index), face);
    return face;
}

// The face fontconfig chooses for the character, at the font's sizes;
// null when no face has the character.
FT_Face fallback_face(FontObject* font, uint32_t code_point) {
    auto choice = choices().find({code_point, font->family});
    if (choice == choices().end())
        choice = choices().emplace(std::make_pair(code_point, font->family), choose(code_point, font->family)).first;
    const Chosen& chosen = choice->second;
    // A face of a font image in memory has no file to open here.
    if (chosen.file.empty() || chosen.file.find('/') == std::string::npos) return nullptr;
    FT_Face face = face_for(chosen);
    if (!face || FT_Get_Char_Index(face, code_point) == 0 ||
        FT_Set_Pixel_Sizes(face, FT_UInt(font->x_ppem), FT_UInt(font->ppem)))
        return nullptr;
    return face;
}

// The glyph of the character from the face fontconfig chooses, at the
// font's sizes; null when no face has the character.
std::unique_ptr<GlyphImage> fallback(FontObject* font, uint32_t code_point) {
    FT_Face face = fallback_face(font, code_point);
    if (!face) return nullptr;
    return std::make_unique<GlyphImage>(render_glyph(face, FT_Get_Char_Index(face, code_point), font));
}

}  // namespace

FT_Face char_face(FontObject* font, uint32_t code_point) {
    if (glyph_index(font, code_point) != 0) return face_of(font);
    FT_Face face = fallback_face(font, code_point);
    return face ? face : face_of(font);
}

const GlyphImage& face_glyph(FontObject* font, FT_Face face, uint32_t index) {
    if (face == face_of(font)) return glyph(font, index);
    auto it = font->face_glyphs.find({face, index});
    if (it != font->face_glyphs.end()) return it->second;
    // Another font may have set the shared face to its own sizes.
    FT_Set_Pixel_Sizes(face, FT_UInt(font->x_ppem), FT_UInt(font->ppem));
    return font->face_glyphs.emplace(std::make_pair(face, index), render_glyph(face, index, font)).first->second;
}

const GlyphImage& char_glyph(FontObject* font, uint32_t code_point) {
    const uint32_t index = glyph_index(font, code_point);
    if (index != 0) return glyph(font, index);
    auto it = font->fallback_glyphs.find(code_point);
    if (it == font->fallback_glyphs.end())
        it = font->fallback_glyphs.emplace(code_point, fallback(font, code_point)).first;
    return it->second ? *it->second : glyph(font, 0);
}

}  // namespace plat_font
