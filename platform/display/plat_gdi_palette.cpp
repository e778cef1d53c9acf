// Logical palettes on a true-colour display: a palette only gives meaning
// to the palette-index colours (0x01000000 | index) of the contexts it is
// selected into; realising maps nothing, and animating changes the entries
// made with PC_RESERVED.
#include "platform/display/internal/gdi_internal.h"

#include "platform/plat_lasterror.h"

#include <algorithm>

using namespace plat_gdi;

PlatHpalette plat_create_palette(const PlatLogPalette* log) {
    if (!log || log->palVersion != 0x300 || log->palNumEntries == 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    stock_bitmap();
    auto* palette = new Palette();
    palette->type = PLAT_OBJ_PAL;
    palette->entries.assign(log->palPalEntry, log->palPalEntry + log->palNumEntries);
    register_object(palette);
    return palette;
}

PlatHpalette plat_select_palette(PlatHdc dc, PlatHpalette handle, int32_t force_background) {
    (void)force_background;
    if (!check_dc(dc) || !check<Palette>(handle, PLAT_OBJ_PAL)) return nullptr;
    return select_into(&dc->state.palette, handle);
}

uint32_t plat_realize_palette(PlatHdc dc) {
    if (!check_dc(dc)) return 0xFFFFFFFFu;
    // True colour: no system palette entries change.
    return 0;
}

uint32_t plat_get_palette_entries(PlatHpalette handle, uint32_t start, uint32_t count, PlatPaletteEntry* out) {
    auto* palette = check<Palette>(handle, PLAT_OBJ_PAL);
    if (!palette) return 0;
    uint32_t size = uint32_t(palette->entries.size());
    if (!out) return size;
    if (start >= size) return 0;
    uint32_t n = std::min(count, size - start);
    std::copy(palette->entries.begin() + start, palette->entries.begin() + start + n, out);
    return n;
}

uint32_t plat_set_palette_entries(PlatHpalette handle, uint32_t start, uint32_t count,
                                  const PlatPaletteEntry* entries) {
    auto* palette = check<Palette>(handle, PLAT_OBJ_PAL);
    if (!palette || palette->stock) return 0;
    uint32_t size = uint32_t(palette->entries.size());
    if (!entries || start >= size) return 0;
    uint32_t n = std::min(count, size - start);
    std::copy(entries, entries + n, palette->entries.begin() + start);
    return n;
}

int32_t plat_animate_palette(PlatHpalette handle, uint32_t start, uint32_t count, const PlatPaletteEntry* entries) {
    auto* palette = check<Palette>(handle, PLAT_OBJ_PAL);
    if (!palette || palette->stock) return 0;
    uint32_t size = uint32_t(palette->entries.size());
    if (!entries || start >= size) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    uint32_t n = std::min(count, size - start);
    for (uint32_t i = 0; i < n; ++i) {
        PlatPaletteEntry& e = palette->entries[start + i];
        if (e.peFlags & PLAT_PC_RESERVED) e = {entries[i].peRed, entries[i].peGreen, entries[i].peBlue, e.peFlags};
    }
    return 1;
}

PlatColorRef plat_get_nearest_color(PlatHdc dc, PlatColorRef color) {
    if (!check_dc(dc)) return PLAT_CLR_INVALID;
    // Every colour is its own nearest on a true-colour surface; palette
    // indices give the entry's colour, a one-bit surface black or white.
    return to_colorref(resolve_color(dc, color));
}
