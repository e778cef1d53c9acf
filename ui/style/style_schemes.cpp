// This module implements the built-in schemes that fill layers 0 and 1
// before any style file is loaded: their table, the Windows Classic
// constructors with and without a named colour scheme, the Standard
// constructor over the style platform row, No Graphics, and the Windows
// row's constructors of the Standard scheme and the Glass layer.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "coretools/files/dka.h"
#include "coretools/files/dka_name.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_printf.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/ui_query_table.h"
#include "ui/graphics/gfx_color.h"
#include "ui/kernel/krn_settings.h"
#include "ui/platform/plat_theme.h"
#include "ui/style/internal/style_data.h"
#include "ui/style/style_startup.h"
#include "ui/style/style_theme.h"
#include "ui/style/style_theme_windows.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

constexpr int32_t CLASSIC_NAME_SIZE = 256;
constexpr int32_t SCHEMES_DISPLAY_WINDOWS = 17;
const char* const STANDARD_SCHEME = "Standard";
const char* const MODERN_SCHEME = "Modern";

constexpr int32_t THEME_NAME_CHARS = 1024;
constexpr int32_t THEME_PATH_BYTES = 1560;
constexpr int32_t STANDARD_NAME_SIZE = 1024;
constexpr int32_t VERSION_NEWER = 0x600;
// The application window's message when desktop composition is switched.
constexpr uint32_t COMPOSITION_CHANGED_MESSAGE = 0x031E;

char s_classic_name[CLASSIC_NAME_SIZE];
// The Standard scheme's name: the theme file's name, the composition
// suffix and the colour scheme. It keeps its last value when the theme's
// name cannot be read.
char s_standard_name[STANDARD_NAME_SIZE];
bool s_composition_routed = false;
// The "Modern" default of Windows Classic applies once; the high-contrast
// branches count as that choice. A rebuild after a system change so keeps a
// colour scheme the user chose meanwhile.
bool s_color_chosen = false;
// The named colour scheme is looked up and made current once.
bool s_scheme_looked_up = false;

template <typename Fn>
constexpr Fn* refuse = ui_query_answer<Fn, -1>::call;

bool is_current_scheme(const char* name)
{
    const char* current = nullptr;
    return _ui_color_get_scheme_name(&current) == 0 && current != nullptr && std::strcmp(current, name) == 0;
}

void make_current(const char* name)
{
    if (!is_current_scheme(name))
        (void)_ui_color_set_scheme(name);
}

// The current scheme is a high-contrast one, or "Standard" while the
// system runs in high contrast.
bool current_is_high_contrast()
{
    return _ui_color_is_high_contrast(0) != 0;
}

char* format_bounded(char* out, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* result = ct_vsprintf_utf8(out, size, format, args);
    va_end(args);
    return result;
}

// "<theme file name> Glass (<colour scheme>)" and the like into the
// Standard name; nothing changes when a step fails.
void name_standard_scheme(const char* suffix)
{
    char16_t file[THEME_NAME_CHARS] = {};
    char16_t color[THEME_NAME_CHARS] = {};
    if (_uint_GetCurrentThemeName(file, THEME_NAME_CHARS, color, THEME_NAME_CHARS, nullptr, 0) != UINT_S_OK)
        return;
    char path[THEME_PATH_BYTES];
    if (wcstr_to_cstr_buf(file, path, sizeof path) < 0)
        return;
    dka* object = dka_new_file_from_path(path);
    if (object == nullptr)
        return;
    char16_t name[DKA_NAME_MAX] = {};
    char narrow[DKA_LONG_NAME_MAX];
    const bool named = dka_get_file_name(object, DKA_C_NAME, name) == DKA_OK &&
                       wcstr_to_cstr_buf(name, narrow, sizeof narrow) >= 0;
    (void)dka_dispose(&object);
    if (named)
        (void)format_bounded(s_standard_name, sizeof s_standard_name, "%s%s (%ws)", narrow, suffix, color);
}

} // namespace

const ui_style_methods ui_style_no_graphics_methods = {
    .part_defined = refuse<StylePartDefinedFn>,
    .part_opaque = refuse<StylePartFlagFn>,
    .part_solid = refuse<StylePartFlagFn>,
    .sizing_margins = refuse<StyleMarginsFn>,
    .content_margins = refuse<StyleMarginsFn>,
    .image_margins = refuse<StyleMarginsFn>,
    .part_size = refuse<StyleSizeFn>,
    .image_size = refuse<StyleImageSizeFn>,
    .measure_text = refuse<StyleMeasureTextFn>,
    .part_font = refuse<StyleFontFn>,
    .content_offset = refuse<StyleOffsetFn>,
    .text_color = refuse<StylePartFlagFn>,
    .background_color = refuse<StylePartFlagFn>,
    .part_image = refuse<StylePartFlagFn>,
    .states_differ = refuse<StyleStatesFn>,
    .transition_duration = refuse<StyleStatesFn>,
    .hit_test = refuse<StyleHitTestFn>,
    .shape_region = refuse<StyleShapeRegionFn>,
    .set_window_shape = refuse<StyleWindowShapeFn>,
    .draw_background = refuse<StyleDrawBackgroundFn>,
    .draw_image = refuse<StyleDrawImageFn>,
    .draw_text = refuse<StyleDrawTextFn>,
};

const ui_style_scheme ui_style_scheme_table[] = {
    {UI_STYLE_LOOK_COLOR_SCHEME, _ui_style_scheme_by_color},
    {UI_STYLE_LOOK_STANDARD, _ui_style_scheme_standard},
    {UI_STYLE_LOOK_CLASSIC, _ui_style_scheme_classic},
    {UI_STYLE_LOOK_NO_GRAPHICS, _ui_style_scheme_no_graphics},
    {-1, nullptr},
};

int _ui_style_scheme_by_color(const char* text, ui_style_layer* record)
{
    if (s_scheme_looked_up)
        return _ui_style_scheme_classic(text, record);
    s_scheme_looked_up = true;
    const char* chosen = text;
    int32_t count = 0;
    const char** names = nullptr;
    if (text != nullptr && text[0] != '\0') {
        // The names are the database's own: they outlive the list.
        if (_ui_krn_color_list_schemes(&count, nullptr, &names) == 0)
            for (int32_t i = count - 1; i >= 0; --i)
                if (names[i] != nullptr && btk_strcasecmp(names[i], text) == 0) {
                    chosen = names[i];
                    break;
                }
        freemem(names);
        (void)_ui_color_set_scheme(chosen);
    }
    return _ui_style_scheme_classic(chosen, record);
}

int _ui_style_scheme_standard(const char* text, ui_style_layer* record)
{
    (void)text;
    const int result = _ui_style_platform_row()->create_theme_scheme(record);
    if (result == 0)
        make_current(STANDARD_SCHEME);
    return result;
}

int _ui_style_scheme_classic(const char* text, ui_style_layer* record)
{
    if (_ui_color_is_high_contrast(1) != 0) {
        s_color_chosen = true;
        make_current(STANDARD_SCHEME);
    } else if (current_is_high_contrast()) {
        s_color_chosen = true;
    } else if (!s_color_chosen) {
        s_color_chosen = true;
        const bool asked = text != nullptr && text[0] != '\0' && is_current_scheme(text);
        if (_ui_get_display_device_kind() != SCHEMES_DISPLAY_WINDOWS && !asked)
            make_current(MODERN_SCHEME);
    }
    (void)std::snprintf(s_classic_name, sizeof s_classic_name, "Windows Classic%s",
                        current_is_high_contrast() ? " (High Contrast)" : "");
    return _ui_style_layer_init(record, _ui_style_classic_data(), nullptr, s_classic_name, 1);
}

void _ui_style_schemes_close()
{
    s_composition_routed = false;
    s_color_chosen = false;
    s_scheme_looked_up = false;
}

int _ui_style_scheme_no_graphics(const char* text, ui_style_layer* record)
{
    (void)text;
    *record = ui_style_layer{};
    record->methods = ui_style_no_graphics_methods;
    record->name = "No Graphics";
    return 0;
}

int _ui_style_theme_scheme_create(ui_style_layer* record)
{
    if (_uint_IsThemeActive() == 0)
        return -1;
    const bool newer = _uint_get_os_version() >= VERSION_NEWER;
    _ui_style_theme_map_fill(newer ? 1 : 0);
    const char* suffix = !newer ? "" : _ui_style_composition_enabled() != 0 ? " Glass" : " Basic";
    name_standard_scheme(suffix);
    *record = ui_style_layer{};
    record->methods = ui_style_theme_methods;
    record->name = s_standard_name;
    record->builtin = 1;
    // Every metric of the library is scaled by the toolkit's display
    // scaling over the system's, both in 1/256.
    const intptr_t system = krn_get_attr_default(UI_DEFAULT_SYSTEM_DPI_SCALING);
    ui_style_theme_ratio =
        system > 0 ? static_cast<int32_t>(krn_get_attr_default(UI_DEFAULT_DISPLAY_SCALE) * 256 / system) : 256;
    return 0;
}

int _ui_style_glass_scheme_create(ui_style_layer* record)
{
    if (!s_composition_routed) {
        s_composition_routed = true;
        (void)_uint_app_window_set_handler(COMPOSITION_CHANGED_MESSAGE, _ui_style_caption_window_proc);
    }
    if (_ui_style_composition_enabled() == 0)
        return -1;
    _ui_style_theme_map_fill(1);
    *record = ui_style_layer{};
    record->methods = ui_style_glass_methods;
    record->name = "Glass";
    record->builtin = 1;
    return 0;
}
