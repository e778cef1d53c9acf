// The Windows colour driver row over the platform's drawing layer: system
// colours by GetSysColor, true colours or a logical palette of 16 reserved
// entries for the user colours, and high contrast from the system parameter
// or the appearance scheme the registry names.
#include <cstring>

#include "platform/display/plat_gdi.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "platform/plat_registry.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/internal/gfx_color_internal.h"
#include "ui/kernel/krn_seams.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// GetSysColor indexes.
enum : int32_t {
    SYS_SCROLLBAR = 0,
    SYS_ACTIVECAPTION = 2,
    SYS_INACTIVECAPTION = 3,
    SYS_MENU = 4,
    SYS_WINDOW = 5,
    SYS_MENUTEXT = 7,
    SYS_WINDOWTEXT = 8,
    SYS_CAPTIONTEXT = 9,
    SYS_ACTIVEBORDER = 10,
    SYS_INACTIVEBORDER = 11,
    SYS_HIGHLIGHT = 13,
    SYS_HIGHLIGHTTEXT = 14,
    SYS_BTNFACE = 15,
    SYS_BTNSHADOW = 16,
    SYS_GRAYTEXT = 17,
    SYS_BTNTEXT = 18,
    SYS_INACTIVECAPTIONTEXT = 19,
    SYS_BTNHIGHLIGHT = 20,
    SYS_3DDKSHADOW = 21,
    SYS_3DLIGHT = 22,
    SYS_INFOTEXT = 23,
    SYS_INFOBK = 24,
    SYS_GRADIENTACTIVECAPTION = 27,
    SYS_GRADIENTINACTIVECAPTION = 28,
    // The value lies outside the range of GetSysColor indexes, so the table below can mark an
    // entry that has a fixed colour; win_fill_window_colors tests for it before it asks the
    // system.
    FIXED_PURE_BLUE = -1,
};

// The system colour behind each window colour 16-44.
constexpr int32_t kSystemColorOf[UI_COLOR_WINDOW_COUNT] = {
    SYS_BTNHIGHLIGHT, SYS_3DLIGHT, SYS_BTNSHADOW, SYS_3DDKSHADOW, SYS_BTNFACE, SYS_WINDOWTEXT,
    SYS_WINDOW, SYS_GRAYTEXT, SYS_MENU, SYS_MENUTEXT, SYS_HIGHLIGHT, SYS_HIGHLIGHTTEXT,
    SYS_INFOBK, SYS_INFOTEXT, SYS_ACTIVECAPTION, SYS_CAPTIONTEXT, SYS_ACTIVEBORDER, SYS_INACTIVECAPTION,
    SYS_INACTIVECAPTIONTEXT, SYS_INACTIVEBORDER, SYS_BTNTEXT, SYS_SCROLLBAR, SYS_BTNFACE, SYS_BTNFACE,
    SYS_BTNFACE, SYS_BTNFACE, FIXED_PURE_BLUE, SYS_GRADIENTACTIVECAPTION, SYS_GRADIENTINACTIVECAPTION,
};

// Red sits in the lowest byte and blue in the third, so 0x00FF0000 is RGB(0,0,255).
constexpr uint32_t kPureBlue = 0x00FF0000;
constexpr int32_t kClassicLook = 1;
// The 14 characters of "High Contrast " include the space at its end.
constexpr int32_t kHighContrastPrefixLength = 14;

uint32_t colorref_of(uint32_t rgb)
{
    // Clears the top byte, where UI_COLOR_RGB_BIT sits, because the platform would read a set top
    // byte as a kind of colour reference. The three colour bytes are already in the platform's
    // order, so nothing is swapped.
    return rgb & 0xFFFFFF;
}

void report_nearest(uint32_t nearest, uint32_t requested)
{
    uimsg_info(UIMSG_UI_INTERNAL, "Using color RGB(%d,%d,%d) for color RGB(%d,%d,%d)", static_cast<int>(nearest & 0xFF),
               static_cast<int>(nearest >> 8 & 0xFF), static_cast<int>(nearest >> 16 & 0xFF),
               static_cast<int>(requested & 0xFF), static_cast<int>(requested >> 8 & 0xFF),
               static_cast<int>(requested >> 16 & 0xFF));
}

// Serves both the first start and later refreshes. Each run fills the depth and the basic colours
// anew, while the palette and the user colours are set up on the first start alone. Without a
// screen context it returns -1 and leaves the output arguments untouched.
int win_system_colors(void**, void** palette, int32_t* depth, int32_t* basic, int32_t* user_natives, int verbose)
{
    (void)_uint_app_window_set_handler(PLAT_WM_SYSCOLORCHANGE, _ui_color_sys_color_change_handler);
    const PlatHwnd desktop = plat_get_desktop_window();
    const PlatHdc dc = plat_get_dc(desktop);
    if (dc == nullptr)
        return -1;
    // A palette made earlier keeps the driver in palette mode even if the screen no longer reports
    // one, since the user colours are then still palette indexes.
    const bool true_colors = *palette == nullptr && (plat_get_device_caps(dc, PLAT_RASTERCAPS) & PLAT_RC_PALETTE) == 0;
    const int32_t bits = plat_get_device_caps(dc, PLAT_BITSPIXEL);
    // With true colours, 16 bits per pixel are reported as depth 24 and 32 as 32; with a palette,
    // 8 bits become 4 and 16 become 24.
    if (true_colors)
        *depth = bits < 32 ? 24 : 32;
    else
        *depth = bits < 14 ? 4 : 24;
    if (verbose)
        uimsg_info(UIMSG_UI_INTERNAL, true_colors ? "Using True Colors" : "Using Logical Color Palette");
    // Must be read before the loop below overwrites basic[0]; the caller marks a first start with
    // -1 there.
    const bool first_start = basic[0] == -1;
    for (int32_t i = 0; i < UI_COLOR_BASIC_COUNT; ++i) {
        const uint32_t requested = colorref_of(gfx_color_basic_rgb(i));
        // The stored value is the colour the screen can really show, which may differ from the one
        // requested on a palette device.
        const uint32_t nearest = plat_get_nearest_color(dc, requested);
        basic[i] = static_cast<int32_t>(nearest);
        if (verbose)
            report_nearest(nearest, requested);
    }
    (void)plat_release_dc(desktop, dc);
    // A refresh ends here, so the palette handle and the user colours that refer to its entries
    // stay valid.
    if (!first_start)
        return 0;
    if (true_colors) {
        for (int32_t i = 0; i < UI_COLOR_USER_COUNT; ++i)
            user_natives[i] = 0;
        return 0;
    }
    // The user colours live in reserved palette entries, so that changing
    // one changes the entry in place.
    unsigned char storage[sizeof(PlatLogPalette) + (UI_COLOR_USER_COUNT - 1) * sizeof(PlatPaletteEntry)] = {};
    // PlatLogPalette itself holds one entry, which is why the storage adds room for one less than
    // the user colours. The storage is zeroed, so each entry starts as black.
    auto* logical = reinterpret_cast<PlatLogPalette*>(storage);
    // The version number Windows expects in a logical palette.
    logical->palVersion = 0x300;
    logical->palNumEntries = UI_COLOR_USER_COUNT;
    // Palette animation changes reserved entries alone; without this flag win_to_native could not
    // recolour the entry.
    for (int32_t i = 0; i < UI_COLOR_USER_COUNT; ++i)
        logical->palPalEntry[i].peFlags = PLAT_PC_RESERVED;
    *palette = plat_create_palette(logical);
    // The native value is a palette reference with the entry number in its low 16 bits, which
    // win_to_native and win_from_native mask out again.
    for (int32_t i = 0; i < UI_COLOR_USER_COUNT; ++i)
        user_natives[i] = static_cast<int32_t>(plat_palette_index(static_cast<uint16_t>(i)));
    return 0;
}

int win_fill_window_colors(int32_t* natives)
{
    // In the classic look the window colours keep what the caller put into natives, and the call
    // still succeeds.
    if (_ui_krn_seam_get_look_and_feel() == kClassicLook)
        return 0;
    for (int32_t i = 0; i < UI_COLOR_WINDOW_COUNT; ++i) {
        const int32_t system = kSystemColorOf[i];
        natives[UI_COLOR_WINDOW_FIRST + i] =
            static_cast<int32_t>(system == FIXED_PURE_BLUE ? kPureBlue : plat_get_sys_color(system));
    }
    return 0;
}

bool is_palette_index(int32_t native)
{
    // The whole top byte has to match, not just the one bit. Pass native values here: the rgb
    // values win_from_native hands out carry the same bit and would be taken for palette indexes.
    return (static_cast<uint32_t>(native) & 0xFF000000u) == UI_COLOR_RGB_BIT;
}

int32_t win_to_native(void*, void* palette, int32_t palette_slot, uint32_t rgb, int animate)
{
    // Without a palette, without a request to animate, or with a slot that is no palette
    // reference, the colour itself becomes the native value.
    if (palette == nullptr || !animate || !is_palette_index(palette_slot))
        return static_cast<int32_t>(colorref_of(rgb));
    // The reserved flag is written again with the new colour, so the entry can be animated the
    // next time too.
    PlatPaletteEntry entry{static_cast<uint8_t>(rgb & 0xFF), static_cast<uint8_t>(rgb >> 8 & 0xFF),
                           static_cast<uint8_t>(rgb >> 16 & 0xFF), PLAT_PC_RESERVED};
    (void)plat_animate_palette(static_cast<PlatHpalette>(palette), static_cast<uint32_t>(palette_slot) & 0xFFFF, 1,
                               &entry);
    // The slot number stays the same; what changed is the colour behind it.
    return palette_slot;
}

int win_from_native(void*, void* palette, int32_t native, uint32_t* rgb)
{
    // A palette reference says nothing about its colour, so the entry is read back. If the palette
    // does not deliver exactly one entry, the result is -1 and rgb stays unset.
    if (palette != nullptr && is_palette_index(native)) {
        PlatPaletteEntry entry{};
        if (plat_get_palette_entries(static_cast<PlatHpalette>(palette), static_cast<uint32_t>(native) & 0xFFFF, 1,
                                     &entry) != 1)
            return -1;
        *rgb = ui_color_rgb(entry.peRed, entry.peGreen, entry.peBlue);
        return 0;
    }
    *rgb = (static_cast<uint32_t>(native) & 0xFFFFFF) | UI_COLOR_RGB_BIT;
    return 0;
}

int win_high_contrast()
{
    PlatHighContrastW contrast{};
    // Windows checks the size field to know the structure, so it has to be set before the call.
    contrast.size = sizeof contrast;
    if (plat_system_parameters_info_w(PLAT_SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) != 0 &&
        (contrast.flags & PLAT_HCF_HIGHCONTRASTON) != 0)
        return 1;
    // Reached when the system parameter fails or reports high contrast as off; the name of the
    // current scheme then decides.
    PlatHKey key = nullptr;
    if (plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, "Control Panel\\Appearance", 0, PLAT_KEY_READ, &key) != 0)
        return 0;
    char current[512] = {};
    // One byte is held back so that the zeroed last byte ends the string even when the registry
    // data has no terminator.
    uint32_t size = sizeof current - 1;
    uint32_t type = 0;
    const int32_t status =
        plat_reg_query_value_ex_a(key, "Current", nullptr, &type, reinterpret_cast<uint8_t*>(current), &size);
    (void)plat_reg_close_key(key);
    // A missing value, one too long for the buffer or one that is not a plain string counts as no
    // high contrast.
    if (status != 0 || type != PLAT_REG_SZ)
        return 0;
    // "High Contrast Black" matches in upper or lower case; "High Contrast" with its 13 characters
    // is too short and does not.
    return std::strlen(current) >= kHighContrastPrefixLength &&
                   btk_strncasecmp(current, "High Contrast ", kHighContrastPrefixLength) == 0
               ? 1
               : 0;
}

const ui_color_driver s_windows_colors = {
    .system_colors = win_system_colors,
    .fill_window_colors = win_fill_window_colors,
    .to_native = win_to_native,
    .from_native = win_from_native,
    .tell_scheme = gfx_color_keep_scheme,
    .platform_scheme = gfx_color_no_platform_scheme,
    .high_contrast = win_high_contrast,
};

} // namespace

const ui_color_driver* _uint_color_driver()
{
    // The row is a constant with static lifetime, so the caller must not free it.
    return &s_windows_colors;
}
