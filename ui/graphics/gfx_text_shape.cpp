// The stretches of a line that shaping lays out (joining scripts, Indic
// and South-East Asian scripts, a letter with its combining marks): where
// one starts and ends, and its widths per unit from the text driver, a
// cluster's width shared by its units. Text of other scripts is measured
// from the per-font width caches and never reaches here.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/display/plat_font.h"
#include "ui/graphics/internal/gfx_text_internal.h"
#include "zarevud/rtlcore/memmgr.h"

// The stretches a font has shaped, by their text (and whether it came in
// visual order): UI texts measure the same words again and again, and
// shaping costs far more than a lookup. Emptied when it grows too big.
struct gfx_text_shaped_cache {
    struct Widths {
        std::vector<int32_t> advances;
        std::vector<int32_t> clusters;
    };
    std::unordered_map<std::u16string, Widths> stretches;
};

namespace {

constexpr size_t kMostShapedStretches = 4096;

// The code point at text[at] (a surrogate pair as one) and its units.
uint32_t code_point_at(const char16_t* text, int32_t at, int32_t end, int32_t* units)
{
    const uint32_t c = text[at];
    if (gfx_text_is_high_surrogate(c) && at + 1 < end && gfx_text_is_low_surrogate(text[at + 1])) {
        *units = 2;
        return 0x10000 + ((c - 0xD800) << 10) + (text[at + 1] - 0xDC00u);
    }
    *units = 1;
    return c;
}

} // namespace

int32_t gfx_text_shaped_end(const char16_t* text, int32_t at, int32_t end)
{
    // Nothing below the combining marks needs shaping: the common case
    // costs two comparisons.
    if (text[at] < 0x0300 && (at + 1 >= end || text[at + 1] < 0x0300))
        return at;
    int32_t units = 0;
    const uint32_t first = plat_text_shaping_class(code_point_at(text, at, end, &units));
    int32_t stop = at + units;
    int32_t direction = -1; // of the letters: 0 left to right, 1 right to left
    if ((first & PLAT_SHAPE_NEEDED) != 0) {
        if ((first & PLAT_SHAPE_MARK) == 0)
            direction = (first & PLAT_SHAPE_RTL) != 0 ? 1 : 0;
    } else {
        // A letter that needs no shaping of its own starts a stretch when
        // marks follow it.
        if (stop >= end || (plat_text_shaping_class(text[stop]) & PLAT_SHAPE_MARK) == 0)
            return at;
        direction = (first & PLAT_SHAPE_RTL) != 0 ? 1 : 0;
    }
    while (stop < end) {
        const uint32_t shaping = plat_text_shaping_class(code_point_at(text, stop, end, &units));
        if ((shaping & PLAT_SHAPE_NEEDED) == 0)
            break;
        if ((shaping & PLAT_SHAPE_MARK) == 0) {
            const int32_t letter = (shaping & PLAT_SHAPE_RTL) != 0 ? 1 : 0;
            if (direction >= 0 && letter != direction)
                break;
            direction = letter;
        }
        stop += units;
    }
    return stop;
}

bool gfx_text_shape(const gfx_text_font* font, const char16_t* text, int32_t length, int32_t flags,
                    int32_t* advances, int32_t* clusters)
{
    const int32_t visual = (flags & UI_TEXT_VISUAL) != 0 ? 1 : 0;
    if (font->metrics->shaped == nullptr)
        font->metrics->shaped = new gfx_text_shaped_cache;
    auto& stretches = font->metrics->shaped->stretches;
    std::u16string key(1, static_cast<char16_t>(visual));
    key.append(text, static_cast<size_t>(length));
    const auto found = stretches.find(key);
    const auto n = static_cast<size_t>(length);
    if (found != stretches.end()) {
        std::memcpy(advances, found->second.advances.data(), sizeof(int32_t) * n);
        std::memcpy(clusters, found->second.clusters.data(), sizeof(int32_t) * n);
        return true;
    }
    if (gfx_text_row().shaped_advances(text, length, visual, font->font, advances, clusters) != 0)
        return false;
    if (stretches.size() >= kMostShapedStretches)
        stretches.clear();
    stretches.emplace(std::move(key), gfx_text_shaped_cache::Widths{std::vector<int32_t>(advances, advances + n),
                                                                    std::vector<int32_t>(clusters, clusters + n)});
    return true;
}

void gfx_text_shaped_cache_free(gfx_text_shaped_cache* cache)
{
    delete cache;
}

int32_t gfx_text_shaped_stretch(const gfx_text_font* font, const char16_t* text, int32_t at, int32_t end,
                                int32_t flags, gfx_text_stretch* out)
{
    if (font->unicode == 0)
        return at;
    const int32_t stop = gfx_text_shaped_end(text, at, end);
    if (stop == at)
        return at;
    const size_t n = static_cast<size_t>(stop - at);
    out->advances = static_cast<int32_t*>(getmem(sizeof(int32_t) * n));
    out->clusters = static_cast<int32_t*>(getmem(sizeof(int32_t) * n));
    if (!gfx_text_shape(font, text + at, stop - at, flags, out->advances, out->clusters)) {
        gfx_text_stretch_free(out);
        return at;
    }
    out->width = 0;
    for (size_t i = 0; i < n; ++i)
        out->width += out->advances[i];
    return stop;
}

void gfx_text_stretch_free(gfx_text_stretch* stretch)
{
    freemem(stretch->advances);
    freemem(stretch->clusters);
    stretch->advances = nullptr;
    stretch->clusters = nullptr;
}
