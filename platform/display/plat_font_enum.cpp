// Font enumeration: fontconfig lists the outline faces (installed,
// application and private), and each face is offered once per Windows
// character set whose language its language set covers, with its weight on
// the Windows scale. An empty face name gives each family once per
// character set (its most regular face); a name gives every face of that
// family.
#include "platform/display/internal/font_internal.h"

#include "platform/plat_lasterror.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

using namespace plat_font;

namespace {

struct Charset {
    uint8_t code;
    const char* language;  // fontconfig's language that stands for it
    const char16_t* script;
};

const Charset s_charsets[] = {
    {PLAT_ANSI_CHARSET, "en", u"Western"},
    {PLAT_EASTEUROPE_CHARSET, "pl", u"Central European"},
    {PLAT_RUSSIAN_CHARSET, "ru", u"Cyrillic"},
    {PLAT_GREEK_CHARSET, "el", u"Greek"},
    {PLAT_TURKISH_CHARSET, "tr", u"Turkish"},
    {PLAT_BALTIC_CHARSET, "lt", u"Baltic"},
    {PLAT_HEBREW_CHARSET, "he", u"Hebrew"},
    {PLAT_ARABIC_CHARSET, "ar", u"Arabic"},
    {PLAT_VIETNAMESE_CHARSET, "vi", u"Vietnamese"},
    {PLAT_THAI_CHARSET, "th", u"Thai"},
    {PLAT_SHIFTJIS_CHARSET, "ja", u"Japanese"},
    {PLAT_HANGUL_CHARSET, "ko", u"Hangul"},
    {PLAT_GB2312_CHARSET, "zh-cn", u"CHINESE_GB2312"},
    {PLAT_CHINESEBIG5_CHARSET, "zh-tw", u"CHINESE_BIG5"},
};

struct Face {
    std::string family;
    std::string style;
    int weight = 400;  // Windows scale
    bool italic = false;
    bool fixed = false;
    std::vector<const Charset*> charsets;
    std::string file;  // the face's file and index in it
    int index = 0;
    int format_rank = 0;  // the lower, the more preferred
};

std::string get_string(FcPattern* p, const char* object) {
    FcChar8* s = nullptr;
    return FcPatternGetString(p, object, 0, &s) == FcResultMatch ? reinterpret_cast<const char*>(s) : "";
}

bool equal_nocase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Outline formats by preference: TrueType and OpenType outlines before
// Type 1 and the rest (slower to open, and without the tables the Windows
// metrics come from).
int format_rank(const std::string& format) {
    if (format == "TrueType") return 0;
    if (format == "CFF") return 1;
    return 2;
}

std::vector<Face> list_faces(FcFontSet* listed) {
    std::vector<Face> faces;
    for (int i = 0; i < listed->nfont; ++i) {
        FcPattern* p = listed->fonts[i];
        Face f;
        f.file = get_string(p, FC_FILE);
        FcPatternGetInteger(p, FC_INDEX, 0, &f.index);
        f.family = get_string(p, FC_FAMILY);
        // A face whose name starts with '@' is a vertical face: never listed.
        if (f.family.empty() || f.family[0] == '@') continue;
        f.style = get_string(p, FC_STYLE);
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
        f.weight = FcWeightToOpenType(weight);
        f.italic = slant != FC_SLANT_ROMAN;
        f.fixed = spacing == FC_MONO;
        f.format_rank = format_rank(get_string(p, FC_FONTFORMAT));
        FcLangSet* langs = nullptr;
        if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch) {
            for (const Charset& c : s_charsets)
                if (FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(c.language)) == FcLangEqual)
                    f.charsets.push_back(&c);
        }
        if (f.charsets.empty()) {
            static const Charset symbol = {PLAT_SYMBOL_CHARSET, "", u"Symbol"};
            f.charsets.push_back(&symbol);
        }
        faces.push_back(std::move(f));
    }
    // A stable order: family, then weight, then upright before italic; the
    // same face in several files (a font installed in more than one format)
    // comes once, from its preferred file.
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
        if (a.family != b.family) return a.family < b.family;
        if (a.weight != b.weight) {
            const int from_a = std::abs(a.weight - 400), from_b = std::abs(b.weight - 400);
            return from_a != from_b ? from_a < from_b : a.weight < b.weight;
        }
        if (a.italic != b.italic) return !a.italic;
        if (a.style != b.style) return a.style < b.style;
        return a.format_rank < b.format_rank;
    });
    faces.erase(std::unique(faces.begin(), faces.end(),
                            [](const Face& a, const Face& b) {
                                return a.family == b.family && a.weight == b.weight && a.italic == b.italic &&
                                       a.style == b.style;
                            }),
                faces.end());
    return faces;
}

// The faces as last listed, listed again once the font sets change: a
// family's listing (as a toolkit makes one per family) costs no pass over
// every installed face. Lock held.
const std::vector<Face>& listed_faces() {
    static auto* s_faces = new std::vector<Face>();
    static bool s_listed = false;
    static uint64_t s_generation = 0;
    if (s_listed && s_generation == font_sets_generation()) return *s_faces;
    FcPattern* pattern = FcPatternBuild(nullptr, FC_OUTLINE, FcTypeBool, FcTrue, nullptr);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_LANG, FC_FILE,
                                            FC_INDEX, FC_FONTFORMAT, nullptr);
    std::vector<FcFontSet*> sets = font_sets();
    FcFontSet* listed = FcFontSetList(config(), sets.data(), int(sets.size()), pattern, objects);
    FcPatternDestroy(pattern);
    FcObjectSetDestroy(objects);
    *s_faces = listed ? list_faces(listed) : std::vector<Face>();
    if (listed) FcFontSetDestroy(listed);
    s_listed = true;
    s_generation = font_sets_generation();
    return *s_faces;
}

void copy_name(char16_t* out, size_t capacity, const std::u16string& text) {
    size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n * sizeof(char16_t));
    out[n] = 0;
}

// The face's metrics at its em size in pixels of 12, as the callback gets
// them, without opening a face whose metrics are known.
bool face_metrics(const Face& face, const Charset& charset, PlatEnumLogFontExW* elf, PlatNewTextMetricExW* ntm) {
    FontObject font;
    font.type = PLAT_OBJ_FONT;
    font.ppem = font.x_ppem = 12;
    font.log.lfWeight = face.weight;
    font.log.lfItalic = face.italic ? 1 : 0;
    font.log.lfCharSet = charset.code;
    const int32_t upem = listed_metrics(face.file, face.index, &font);
    if (upem == 0) return false;
    PlatLogFontW& lf = elf->elfLogFont;
    lf = {};
    lf.lfWeight = face.weight;
    lf.lfItalic = face.italic ? 1 : 0;
    lf.lfCharSet = charset.code;
    lf.lfOutPrecision = 3;  // stroke precision, as outline faces report
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfHeight = font.metrics.tmHeight;
    lf.lfWidth = font.metrics.tmAveCharWidth;
    lf.lfPitchAndFamily = uint8_t((face.fixed ? PLAT_FIXED_PITCH : PLAT_VARIABLE_PITCH) |
                                  (font.metrics.tmPitchAndFamily & 0xF0));
    copy_name(lf.lfFaceName, PLAT_LF_FACESIZE, to_utf16(face.family));
    std::string full = face.family;
    if (!face.style.empty() && face.style != "Regular" && face.style != "Book") full += " " + face.style;
    copy_name(elf->elfFullName, PLAT_LF_FULLFACESIZE, to_utf16(full));
    copy_name(elf->elfStyle, PLAT_LF_FACESIZE, to_utf16(face.style));
    copy_name(elf->elfScript, PLAT_LF_FACESIZE, charset.script);
    *ntm = {};
    ntm->ntmTm.tm = font.metrics;
    ntm->ntmTm.tm.tmCharSet = charset.code;
    uint32_t flags = 0;
    if (face.italic) flags |= PLAT_NTM_ITALIC;
    if (face.weight >= PLAT_FW_BOLD) flags |= PLAT_NTM_BOLD;
    if (!face.italic && face.weight < PLAT_FW_BOLD) flags |= PLAT_NTM_REGULAR;
    ntm->ntmTm.ntmFlags = flags;
    ntm->ntmTm.ntmSizeEM = uint32_t(upem);
    ntm->ntmTm.ntmCellHeight = uint32_t(font.metrics.tmHeight);
    ntm->ntmTm.ntmAvgWidth = uint32_t(font.metrics.tmAveCharWidth);
    return true;
}

}  // namespace

int32_t plat_enum_font_families_ex_w(PlatHdc dc, const PlatLogFontW* want, PlatFontEnumProcW proc, PlatLparam data,
                                     uint32_t flags) {
    (void)flags;
    if (!plat_gdi::check_dc(dc)) return 0;
    if (!want || !proc) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t name_length = 0;
    while (name_length < size_t(PLAT_LF_FACESIZE) && want->lfFaceName[name_length]) ++name_length;
    std::string name = to_utf8(want->lfFaceName, name_length);
    // Collect the entries under the lock, call back outside it: the callback
    // may create fonts.
    struct Entry {
        PlatEnumLogFontExW elf;
        PlatNewTextMetricExW ntm;
    };
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> hold(lock());
        const std::vector<Face>& faces = listed_faces();
        std::set<std::pair<std::string, uint8_t>> seen;
        for (const Face& face : faces) {
            if (!name.empty() && !equal_nocase(face.family, name)) continue;
            for (const Charset* c : face.charsets) {
                if (want->lfCharSet != PLAT_DEFAULT_CHARSET && c->code != want->lfCharSet) continue;
                // Without a name each family comes once per character set.
                if (name.empty() && !seen.insert({face.family, c->code}).second) continue;
                Entry e;
                if (face_metrics(face, *c, &e.elf, &e.ntm)) entries.push_back(e);
            }
        }
        keep_known_faces();
    }
    int32_t result = 1;
    for (const Entry& e : entries) {
        result = proc(&e.elf, &e.ntm, PLAT_TRUETYPE_FONTTYPE, data);
        if (result == 0) break;
    }
    return result;
}
