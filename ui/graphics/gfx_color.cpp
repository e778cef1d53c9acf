// The colour manager: start from the system colours, user colours, aliases
// and resets over the database's native arrays, system colour changes, and
// the reduction palette of the image readers. Changes only set the marks;
// the refresh turns them into redrawing.
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"

#include <cstdio>
#include <cstring>

#include "coretools/services/qor_registry.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/graphics/gfx_label.h"
#include "ui/graphics/gfx_text.h"
#include "ui/graphics/internal/gfx_color_internal.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// The device kind for which _ui_color_get_rgb derives the RGB value from the native colour instead
// of reading the RGB table.
constexpr int32_t kWindowsDisplayDevice = 17;

// Default alias of each index 0-44: the basic colours follow themselves.
constexpr int8_t kDefaultAlias[UI_COLOR_WINDOW_LAST + 1] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    15, 7, 8, 0, 7, 0, 15, 8, 7, 0, 4, 15, 11, 0, 4, 15,
    7, 8, 7, 7, 0, 7, 7, 7, 7, 7, 12, 4, 8,
};

// The basic colours as 0xRRGGBB.
constexpr uint32_t kBasicRgb[UI_COLOR_BASIC_COUNT] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Indexed by colour value. The null entries at 38 to 41 have no name, so _ui_color_value_name
// prints them by number, for example UI_COLOR_38.
constexpr const char* kIndexNames[UI_COLOR_WINDOW_LAST + 1] = {
    "BLACK", "DK_RED", "DK_GREEN", "DK_YELLOW", "DK_BLUE", "DK_MAGENTA", "DK_CYAN", "LT_GREY",
    "DK_GREY", "RED", "GREEN", "YELLOW", "BLUE", "MAGENTA", "CYAN", "WHITE",
    "3D_VERY_LIGHT_SHADOW", "3D_LIGHT_SHADOW", "3D_DARK_SHADOW", "3D_VERY_DARK_SHADOW", "WINDOW_BACKGROUND",
    "WINDOW_TEXT", "SUNKEN_BACKGROUND", "GREY_TEXT", "MENU_BACKGROUND", "MENU_TEXT", "SELECTED_BACKGROUND",
    "SELECTED_TEXT", "POPUPHELP_BACKGROUND", "POPUPHELP_TEXT", "ACTIVE_TITLEBAR", "ACTIVE_TITLEBAR_TEXT",
    "ACTIVE_WINDOW_BORDER", "INACTIVE_TITLEBAR", "INACTIVE_TITLEBAR_TEXT", "INACTIVE_WINDOW_BORDER", "3D_TEXT",
    "SCROLLBAR_BACKGROUND", nullptr, nullptr, nullptr, nullptr, "LINK_TEXT", "ACTIVE_TITLEBAR_GRADIENT",
    "INACTIVE_TITLEBAR_GRADIENT",
};

constexpr ui_hidden_name kVerboseSwitch = ui_hide_name("UI_COLOR_VERBOSE");

using QueryDriverInfoFn = intptr_t(void** driver_data, void** palette);
using DegammaFn = intptr_t(double* first, double* second, double* third);

// Optional functions bound by name. looked_up is set only once a display exists, so an earlier
// start without one does not prevent a later lookup.
struct Hooks {
    bool looked_up = false;
    QueryDriverInfoFn* query_driver_info = nullptr;
    DegammaFn* degamma = nullptr;
};

Hooks s_hooks;

// Covers the application's 8 indices and the scheme's 8, 128 to 143 together.
bool is_user_index(int32_t index)
{
    return index >= UI_COLOR_USER_FIRST && index <= UI_COLOR_USER_LAST;
}

void reset_rgb_table(gfx_color_state& state)
{
    // Only 0 to 15 get a real colour here. The window and user entries start black and change when
    // a user colour, an alias or a reset writes them.
    for (int32_t i = 0; i < UI_COLOR_TABLE_SIZE; ++i)
        state.rgb[i] = i < UI_COLOR_BASIC_COUNT ? gfx_color_basic_rgb(i) : UI_COLOR_BLACK_RGB;
}

// The hooks are bound by name; without a display there is nothing for them
// to describe, so they are not even looked up.
void load_hooks(void** driver_data, void** palette)
{
    gfx_color_state& state = gfx_color();
    if (!s_hooks.looked_up && _ui_get_display_kind() != UI_DISPLAY_NONE) {
        s_hooks.looked_up = true;
        // What qor_call gives back is kept as the function's address; the hook itself runs further
        // down.
        if (qor_is_bound("clrMgrQueryDriverInfo"))
            s_hooks.query_driver_info = reinterpret_cast<QueryDriverInfoFn*>(qor_call("clrMgrQueryDriverInfo"));
        if (qor_is_bound("clrMgrGetDegammaRgb"))
            s_hooks.degamma = reinterpret_cast<DegammaFn*>(qor_call("clrMgrGetDegammaRgb"));
    }
    // The result is ignored: an out value left null makes _ui_color_init take the one stored in
    // the database.
    if (s_hooks.query_driver_info != nullptr)
        (void)s_hooks.query_driver_info(driver_data, palette);
    reset_rgb_table(state);
    for (int32_t level = 0; level < UI_COLOR_TABLE_SIZE; ++level) {
        // Without a degamma hook the table is the identity, so gamma correction changes nothing.
        if (s_hooks.degamma == nullptr) {
            state.gamma[level] = static_cast<uint8_t>(level);
            continue;
        }
        double first = level / 255.0;
        double second = 0;
        double third = 0;
        (void)s_hooks.degamma(&first, &second, &third);
        // Adding 0.5 makes the later cut to int round to nearest, and 1e-9 lifts values that fall
        // just short of a half. With first unchanged, level 128 gives 128.5 and is stored as 128.
        // Results outside 0 to 255 are clamped before the conversion.
        const double scaled = first * 255 + 0.5 + 1e-9;
        state.gamma[level] = static_cast<uint8_t>(scaled <= 0 ? 0 : scaled >= 255 ? 255 : static_cast<int>(scaled));
    }
}

// Gamma is applied here, on the way to the driver, so the RGB table keeps uncorrected values.
// Callers pass slot -1 and animate 0 for a plain conversion, or an existing native and 1 to let
// the driver change that palette entry in place.
int32_t native_of_rgb(uint32_t rgb, int32_t palette_slot, int animate)
{
    return gfx_color_row().to_native(_ui_krn_color_get_driver_data(), _ui_krn_color_get_palette(), palette_slot,
                                     gfx_color_gamma_corrected(rgb), animate);
}

// Every index that follows index takes its native colour; 1 when there was
// one.
int spread_to_followers(int32_t index, int32_t native, const uint32_t* rgb)
{
    // One pass is enough because _ui_color_set_alias stores the end of an alias chain in the map,
    // not the link between. Works on the database's own arrays, so the caller must have checked
    // that both exist.
    int32_t* table = _ui_krn_color_get_table();
    const int32_t* map = _ui_krn_color_get_index_map();
    int found = 0;
    for (int32_t i = 0; i < UI_COLOR_TABLE_SIZE; ++i) {
        // A basic colour maps to itself and must not count as its own follower.
        if (map[i] != index || i == index)
            continue;
        table[i] = native;
        if (rgb != nullptr)
            gfx_color().rgb[i] = *rgb;
        found = 1;
    }
    return found;
}

constexpr int32_t kColorUpdateAction = 74;
// The level tells a component how much changed: 1 when only table colours did, 3 when the system's
// colours did and the role fonts and style were set up again.
constexpr int32_t kLevelColors = 1;
constexpr int32_t kLevelSystem = 3;

// Callback for the walk in _ui_color_refresh_all; level points to that function's local variable,
// so it is valid only during the walk.
int refresh_component(db_handle key, void* level)
{
    (void)_ui_krn_refresh_colors(key, *static_cast<int32_t*>(level));
    return 1;
}

// The arrays are handed out by pointer and stay in static storage. The groups and the cube hold
// entry numbers into palette, not colours.
struct PaletteTables {
    bool built = false;
    uint32_t palette[UI_COLOR_TABLE_SIZE];
    int32_t identity[UI_COLOR_TABLE_SIZE];
    int32_t first_group[UI_COLOR_BASIC_COUNT];
    int32_t second_group[UI_COLOR_BASIC_COUNT];
    int32_t cube[216];
};

PaletteTables s_palette;

// Lays out the palette as 4 to 11 and 244 to 251 for the first basic group, 12 to 19 and 236 to
// 243 for the second, and 20 to 235 for the cube. Entries 0 to 3 and 252 to 255 stay 0, without
// even the RGB bit.
void build_palette_tables()
{
    PaletteTables& p = s_palette;
    for (int32_t i = 0; i < UI_COLOR_TABLE_SIZE; ++i) {
        p.palette[i] = 0;
        p.identity[i] = i;
    }
    int32_t at = 0;
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t g = 0; g < 6; ++g)
            for (int32_t b = 0; b < 6; ++b) {
                // Six steps per channel, blue running fastest. Red 5, green 0, blue 2 gives entry
                // 20 + 180 + 0 + 2 = 202 with colour (255, 0, 102), and its number lands in
                // cube[182].
                const int32_t entry = 20 + 36 * r + 6 * g + b;
                p.palette[entry] = ui_color_rgb(r * 0x33, g * 0x33, b * 0x33);
                p.cube[at++] = entry;
            }
    for (int32_t i = 0; i < UI_COLOR_BASIC_COUNT; ++i) {
        // The basic colours are split in halves around the cube: index 1 goes to entries 5 and 13,
        // index 9 to entries 245 and 237.
        const int32_t first = i < 8 ? 4 + i : 244 + i - 8;
        const int32_t second = i < 8 ? 12 + i : 236 + i - 8;
        p.palette[first] = gfx_color_basic_rgb(i);
        p.palette[second] = gfx_color_basic_rgb(i);
        p.first_group[i] = first;
        p.second_group[i] = second;
    }
    p.built = true;
}

} // namespace

// The single state shared by the colour functions, created at the first call.
gfx_color_state& gfx_color()
{
    static gfx_color_state s_state;
    return s_state;
}

// The index must be 0 to 15; it is not checked here.
uint32_t gfx_color_basic_rgb(int32_t index)
{
    // The shifts leave higher bytes in place and ui_color_rgb masks them off. Index 1, 0x800000,
    // becomes 0x01000080, because colour values keep red in the low byte.
    const uint32_t rrggbb = kBasicRgb[index];
    return ui_color_rgb(rrggbb >> 16, rrggbb >> 8, rrggbb);
}

int gfx_color_verbose()
{
    // -1 means not read yet. The setting is read once, so a later change of the environment has no
    // effect; only a value starting with T or t turns it on.
    static int s_verbose = -1;
    if (s_verbose == -1) {
        const char* value = _ui_getenv_hidden(kVerboseSwitch);
        s_verbose = value != nullptr && (value[0] == 'T' || value[0] == 't') ? 1 : 0;
    }
    return s_verbose;
}

// -1 means the index follows nothing, which holds for the user indices and everything else above
// 44.
int32_t gfx_color_default_alias(int32_t index)
{
    return index >= 0 && index <= UI_COLOR_WINDOW_LAST ? kDefaultAlias[index] : -1;
}

// Corrects each channel through the same table and keeps the top byte, so the RGB and transparent
// marks survive.
uint32_t gfx_color_gamma_corrected(uint32_t rgb)
{
    const uint8_t* gamma = gfx_color().gamma;
    return (rgb & 0xFF000000u) | static_cast<uint32_t>(gamma[rgb >> 16 & 0xFF]) << 16 |
           static_cast<uint32_t>(gamma[rgb >> 8 & 0xFF]) << 8 | gamma[rgb & 0xFF];
}

const char* _ui_color_value_name(int32_t color)
{
    static char s_name[64];
    const auto value = static_cast<uint32_t>(color);
    // This test must come first: -1 has all its bits set and would otherwise be printed as an RGB
    // value.
    if (color == UI_COLOR_NONE)
        return "UI_BAD_COLOR";
    if ((value & UI_COLOR_RGB_BIT) != 0) {
        // Red is the low byte, so 0x03030201 prints as UI_COLOR_TRANSPARENT_RGB (1, 2, 3).
        std::snprintf(s_name, sizeof s_name, "UI_COLOR_%sRGB (%d, %d, %d)",
                      (value & UI_COLOR_TRANSPARENT_BIT) != 0 ? "TRANSPARENT_" : "", static_cast<int>(value & 0xFF),
                      static_cast<int>(value >> 8 & 0xFF), static_cast<int>(value >> 16 & 0xFF));
    } else if (color == UI_COLOR_TRANSPARENT) {
        return "UI_COLOR_TRANSPARENT";
    } else if (color >= UI_COLOR_USER_FIRST && color < UI_COLOR_SCHEME_USER_FIRST) {
        // Only the application's indices 128 to 135 are named this way, counted from 0. The
        // scheme's 136 to 143 fall through to the numbered form.
        std::snprintf(s_name, sizeof s_name, "UI_USER_DEFINED_COLOR (%d)", color - UI_COLOR_USER_FIRST);
    } else if (color >= 0 && color <= UI_COLOR_WINDOW_LAST && kIndexNames[color] != nullptr) {
        std::snprintf(s_name, sizeof s_name, "UI_COLOR_%s", kIndexNames[color]);
    } else {
        std::snprintf(s_name, sizeof s_name, "UI_COLOR_%d", color);
    }
    return s_name;
}

int _ui_color_init()
{
    gfx_color_state& state = gfx_color();
    void* driver_data = nullptr;
    void* palette = nullptr;
    load_hooks(&driver_data, &palette);
    // A value from the hook wins over the stored one. The driver may replace either below, and the
    // result is stored again.
    if (driver_data == nullptr)
        driver_data = _ui_krn_color_get_driver_data();
    if (palette == nullptr)
        palette = _ui_krn_color_get_palette();
    const int verbose = gfx_color_verbose();

    // The driver works on a local copy, with -1 standing for each colour when nothing is stored
    // yet.
    int32_t basic[UI_COLOR_BASIC_COUNT];
    const int32_t* stored_basic = _ui_krn_color_get_basic();
    for (int32_t i = 0; i < UI_COLOR_BASIC_COUNT; ++i)
        basic[i] = stored_basic != nullptr ? stored_basic[i] : -1;
    int32_t depth = 0;
    const int result =
        gfx_color_row().system_colors(&driver_data, &palette, &depth, basic, state.user_natives, verbose);
    // A failure is reported but does not stop the start: the table, the map and the schemes are
    // still set up from what the arrays hold, and the caller gets -1.
    if (result == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "Failed to get system dependent colors");
    (void)_ui_krn_color_set_driver_data(driver_data);
    (void)_ui_krn_color_set_palette(palette);
    (void)_ui_krn_color_set_depth(depth);
    (void)_ui_krn_color_set_basic(basic);

    // Each entry first takes the basic colour it follows, so index 20 starts as basic[7]. User
    // indices take the driver's user natives and the rest basic[0]. The driver then overwrites the
    // window colours, and the same array becomes both table and defaults, so nothing counts as
    // modified yet.
    int32_t natives[UI_COLOR_TABLE_SIZE];
    int32_t map[UI_COLOR_TABLE_SIZE];
    for (int32_t i = 0; i < UI_COLOR_TABLE_SIZE; ++i) {
        map[i] = gfx_color_default_alias(i);
        if (map[i] >= 0)
            natives[i] = basic[map[i]];
        else if (is_user_index(i))
            natives[i] = state.user_natives[i - UI_COLOR_USER_FIRST];
        else
            natives[i] = basic[0];
    }
    (void)gfx_color_row().fill_window_colors(natives);
    (void)_ui_krn_color_set_table(natives);
    (void)_ui_krn_color_set_default_table(natives);
    // The map is changed in place in the database. It and the table must be in place before the
    // schemes are set up, since that step applies a scheme to them.
    int32_t* stored_map = _ui_krn_color_get_index_map();
    if (stored_map != nullptr)
        std::memcpy(stored_map, map, sizeof map);
    (void)_ui_color_init_schemes();
    return result;
}

int32_t _ui_color_to_native(int32_t color)
{
    auto value = static_cast<uint32_t>(color);
    // Both values are replaced before the RGB test: -1 would pass it with all channels at 255, and
    // 255 would be looked up as an ordinary index.
    if (color == UI_COLOR_NONE || color == UI_COLOR_TRANSPARENT)
        value = UI_COLOR_NO_COLOR_RGB;
    if ((value & UI_COLOR_RGB_BIT) != 0)
        return native_of_rgb(value, -1, 0);
    return _ui_krn_color_lookup(color);
}

int32_t _ui_color_from_native(int32_t native)
{
    uint32_t rgb = 0;
    if (gfx_color_row().from_native(_ui_krn_color_get_driver_data(), _ui_krn_color_get_palette(), native, &rgb) == -1)
        return -1;
    return static_cast<int32_t>(rgb);
}

int _ui_color_get_rgb(int32_t index, uint32_t* rgb)
{
    if (rgb == nullptr || index < 0 || index >= UI_COLOR_TABLE_SIZE)
        return -1;
    // The driver's window colours reach only the native table, not the RGB table, so here the
    // value is read back from the native. On failure *rgb is left unchanged.
    if (_ui_get_display_device_kind() == kWindowsDisplayDevice) {
        uint32_t value = 0;
        if (gfx_color_row().from_native(_ui_krn_color_get_driver_data(), _ui_krn_color_get_palette(),
                                        _ui_krn_color_lookup(index), &value) == -1)
            return -1;
        *rgb = value;
        return 0;
    }
    *rgb = gfx_color().rgb[index];
    return 0;
}

int _ui_color_set_user(int32_t index, uint32_t rgb)
{
    int32_t* table = _ui_krn_color_get_table();
    if (!is_user_index(index) || table == nullptr || _ui_krn_color_get_index_map() == nullptr)
        return -1;
    gfx_color_state& state = gfx_color();
    state.rgb[index] = rgb;
    // The current native goes in as the palette slot to animate. With a palette the driver
    // recolours that entry and answers the same slot.
    const int32_t native = native_of_rgb(rgb, table[index], 1);
    // The same native needs no table change, no spreading and no mark, though the RGB table
    // already holds the new value.
    if (native == table[index])
        return 0;
    table[index] = native;
    // The redraw mark is set only when some other index follows this one.
    if (spread_to_followers(index, native, nullptr))
        state.colors_changed = 1;
    return 0;
}

int _ui_color_set_alias(int32_t index, int32_t target)
{
    // User indices 128 to 143 hold colours of their own and basic colours are fixed, so neither
    // can be made an alias, though both can be targets.
    const bool index_ok = (index >= UI_COLOR_WINDOW_FIRST && index < UI_COLOR_USER_FIRST) ||
                          (index > UI_COLOR_USER_LAST && index < UI_COLOR_TABLE_SIZE);
    int32_t* table = _ui_krn_color_get_table();
    int32_t* map = _ui_krn_color_get_index_map();
    if (!index_ok || target < 0 || target >= UI_COLOR_TABLE_SIZE || table == nullptr || map == nullptr)
        return -1;
    gfx_color_state& state = gfx_color();
    if (table[index] != table[target]) {
        table[index] = table[target];
        state.colors_changed = 1;
    }
    // Chains are flattened when set. With the default map, aliasing 50 to 20 stores 7, the basic
    // colour that 20 follows, while the native is copied from 20 itself. A user or basic target is
    // stored as it is.
    int32_t follows = target;
    if (target >= UI_COLOR_BASIC_COUNT && !is_user_index(target))
        follows = map[target];
    map[index] = follows;
    // A target that follows nothing gives -1, which cannot index the table, so its own RGB value
    // is used instead.
    const uint32_t rgb = state.rgb[follows == -1 ? target : follows];
    if (state.rgb[index] != rgb) {
        state.rgb[index] = rgb;
        state.colors_changed = 1;
    }
    return 0;
}

int _ui_color_reset(int32_t index)
{
    int32_t* table = _ui_krn_color_get_table();
    const int32_t* defaults = _ui_krn_color_get_default_table();
    int32_t* map = _ui_krn_color_get_index_map();
    if (index < UI_COLOR_WINDOW_FIRST || index >= UI_COLOR_TABLE_SIZE || table == nullptr || defaults == nullptr ||
        map == nullptr)
        return -1;
    gfx_color_state& state = gfx_color();
    table[index] = defaults[index];
    // A window colour gets its default alias back first, because the RGB value is then read
    // through the restored map entry.
    if (index <= UI_COLOR_WINDOW_LAST) {
        map[index] = gfx_color_default_alias(index);
        state.rgb[index] = state.rgb[map[index]];
        state.colors_changed = 1;
        return 0;
    }
    map[index] = -1;
    state.rgb[index] = UI_COLOR_BLACK_RGB;
    // The spread runs only for a user index, handing its default native and black to the
    // followers, and the mark is then set only if there were any. Other indices above 44 set the
    // mark regardless.
    if (!is_user_index(index) || spread_to_followers(index, table[index], &state.rgb[index]))
        state.colors_changed = 1;
    return 0;
}

// Compares natives, so a colour set to a value with the same native counts as unmodified. Indices
// outside 16 to 127 and missing tables answer 0.
int _ui_color_is_modified(int32_t index)
{
    const int32_t* table = _ui_krn_color_get_table();
    const int32_t* defaults = _ui_krn_color_get_default_table();
    if (index < UI_COLOR_WINDOW_FIRST || index >= UI_COLOR_USER_FIRST || table == nullptr || defaults == nullptr)
        return 0;
    return table[index] != defaults[index] ? 1 : 0;
}

int _ui_color_get_palette_tables(const uint32_t** palette, const int32_t** identity, const int32_t** first_group,
                                 const int32_t** second_group, const int32_t** cube)
{
    // The pointers handed out refer to static storage: callers must not free them, and they stay
    // valid between calls.
    if (!s_palette.built)
        build_palette_tables();
    if (palette != nullptr)
        *palette = s_palette.palette;
    if (identity != nullptr)
        *identity = s_palette.identity;
    if (first_group != nullptr)
        *first_group = s_palette.first_group;
    if (second_group != nullptr)
        *second_group = s_palette.second_group;
    if (cube != nullptr)
        *cube = s_palette.cube;
    return 0;
}

// Both marks are set; the system mark alone decides that the refresh takes its fuller path.
int _ui_color_mark_system_changed()
{
    gfx_color().colors_changed = 1;
    gfx_color().system_changed = 1;
    return 0;
}

int _ui_color_colors_changed()
{
    return gfx_color().colors_changed;
}

int _ui_color_system_changed()
{
    return gfx_color().system_changed;
}

intptr_t _ui_color_sys_color_change_handler(void*, uint32_t, uintptr_t, intptr_t)
{
    int32_t* table = _ui_krn_color_get_table();
    int32_t* defaults = _ui_krn_color_get_default_table();
    if (table == nullptr || defaults == nullptr)
        return 0;
    int32_t fresh[UI_COLOR_TABLE_SIZE];
    // Starting from a copy makes the entries that the driver does not fill compare equal below.
    std::memcpy(fresh, table, sizeof fresh);
    (void)gfx_color_row().fill_window_colors(fresh);
    // Only entries still at their default follow the system. With default 5 and a fresh 9, a table
    // entry of 5 becomes 9, while one set to 7 stays 7. The defaults are refilled after this loop,
    // because the comparison needs their old values.
    for (int32_t i = 0; i < UI_COLOR_TABLE_SIZE; ++i) {
        if (table[i] == defaults[i] && table[i] != fresh[i])
            table[i] = fresh[i];
    }
    (void)gfx_color_row().fill_window_colors(defaults);
    (void)_ui_color_mark_system_changed();
    return 0;
}

int _ui_color_refresh_all()
{
    gfx_color_state& state = gfx_color();
    int32_t level = kLevelColors;
    // The system mark is tested first because its path includes the work of a plain colour change.
    // Fonts and style are renewed before the images and components that are refreshed below.
    if (state.system_changed) {
        state.system_changed = 0;
        (void)_ui_font_refresh_roles();
        (void)_ui_krn_style_init(_ui_krn_seam_get_look_and_feel());
        level = kLevelSystem;
    } else if (!state.colors_changed) {
        return 0;
    }
    // Cleared before the images and components are refreshed, so a change marked during that work
    // stays for the next refresh.
    state.colors_changed = 0;
    (void)_ui_image_refresh_all();
    (void)_ui_krn_global_invoke(kColorUpdateAction);
    db_handle* devices = nullptr;
    const int32_t count = _ui_mgr_list_devices(&devices);
    // Devices whose handle is no longer a key or that are not realised are passed over; the level
    // chosen above goes to each component reached.
    for (int32_t i = 0; i < count; ++i) {
        if (!db_is_key_handle(devices[i]) || !_ui_krn_is_realized(devices[i]))
            continue;
        db_handle stop = DB_HANDLE_ERROR;
        (void)_ui_mgr_descend(devices[i], &stop, nullptr, refresh_component, &level);
    }
    // Releases the array of handles only, not the devices.
    freemem(devices);
    return 0;
}

// Writes 256 entries into the caller's array; a null map is ignored.
void _ui_color_init_index_map(int32_t* map)
{
    if (map == nullptr)
        return;
    for (int32_t i = 0; i < UI_COLOR_TABLE_SIZE; ++i)
        map[i] = i <= UI_COLOR_WINDOW_LAST ? kDefaultAlias[i] : -1;
}

void _ui_graphics_install()
{
    // Over the slots in force: the rich text engine fills its own.
    ui_gfx_queries queries{};
    // The whole table is read, changed and written back, so slots not assigned here keep their
    // present functions.
    _ui_gfx_get_queries(&queries);
    _ui_font_fill_queries(&queries);
    _ui_text_fill_queries(&queries);
    _ui_ftext_fill_queries(&queries);
    _ui_label_fill_queries(&queries);
    queries.color_init = _ui_color_init;
    // A null context is accepted and gives null; the depth and clip slots below likewise give 0
    // and null.
    queries.context_native = [](const ui_gfx* gfx) { return gfx != nullptr ? gfx->native : nullptr; };
    queries.color_refresh_all = _ui_color_refresh_all;
    queries.color_to_native = _ui_color_to_native;
    queries.open_offscreen = _ui_gfx_open_offscreen;
    queries.detach_bitmap = _ui_gfx_detach_bitmap;
    queries.bitmap_delete = _ui_gfx_bitmap_delete;
    queries.context_depth = [](const ui_gfx* gfx) { return gfx != nullptr ? static_cast<int32_t>(gfx->depth) : 0; };
    // getmem gives raw memory, so the context is reset before it is handed out. When the
    // allocation fails the caller gets null.
    queries.context_new = [] {
        auto* gfx = static_cast<ui_gfx*>(getmem(sizeof(ui_gfx)));
        if (gfx != nullptr)
            _ui_gfx_reset(gfx);
        return gfx;
    };
    // Frees the memory and nothing more; it does not go through the close slot.
    queries.context_delete = [](ui_gfx* gfx) { freemem(gfx); };
    queries.close = _ui_gfx_close;
    queries.get_bounds = _ui_gfx_get_bounds;
    queries.pen_create = _ui_gfx_pen_create;
    queries.pen_delete = _ui_gfx_pen_delete;
    queries.draw_polyline = _ui_gfx_draw_polyline;
    queries.set_fg_color = _ui_gfx_set_fg_color;
    queries.get_native_fg_color = _ui_gfx_get_native_fg_color;
    queries.set_native_fg_color = _ui_gfx_set_native_fg_color;
    queries.fill_rect = _ui_gfx_fill_rect;
    queries.fill_region = _ui_gfx_fill_region;
    queries.region_create_rect = _ui_gfx_region_create_rect;
    queries.region_combine = _ui_gfx_region_combine;
    queries.region_combine_rect = _ui_gfx_region_combine_rect;
    queries.region_delete = _ui_gfx_region_delete;
    queries.clip_region = [](const ui_gfx* gfx) -> void* { return gfx != nullptr ? gfx->clip : nullptr; };
    queries.color_set_user = _ui_color_set_user;
    queries.color_get_rgb = _ui_color_get_rgb;
    queries.color_set_alias = _ui_color_set_alias;
    queries.color_reset = _ui_color_reset;
    queries.color_is_modified = _ui_color_is_modified;
    queries.color_get_scheme_colors = _ui_color_get_scheme_colors;
    queries.color_add_scheme = _ui_color_add_scheme;
    queries.color_delete_scheme = _ui_color_delete_scheme;
    queries.color_scheme_flags = _ui_color_scheme_is_user;
    queries.color_parse_scheme = _ui_color_parse_scheme;
    queries.color_write_scheme = _ui_color_write_scheme;
    queries.set_temp_color_scheme = _ui_krn_set_temp_color_scheme;
    queries.color_set_scheme = _ui_color_set_scheme;
    queries.color_get_scheme_name = _ui_color_get_scheme_name;
    queries.color_list_schemes = _ui_color_list_schemes;
    queries.font_list_families = _ui_font_list_families;
    queries.font_list_styles = _ui_font_list_styles;
    queries.font_list_sizes = _ui_font_list_sizes;
    queries.font_add_fallback = _ui_font_add_fallback;
    queries.font_remove_fallback = _ui_font_remove_fallback;
    queries.font_add_private_file = _ui_font_add_private_file;
    queries.font_add_private = _ui_font_add_private;
    // Nothing set above takes effect until this call puts the finished table in force.
    _ui_gfx_set_queries(&queries);
}
