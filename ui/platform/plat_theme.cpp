// The visual-styles and composition wrappers over the libraries loaded by
// name through the platform layer.
#include "ui/platform/plat_theme.h"

#include "platform/plat_library.h"

namespace {

// Entry points, required ones first in the order they are looked up.
enum Entry : int {
    OPEN_THEME_DATA,
    CLOSE_THEME_DATA,
    DRAW_THEME_BACKGROUND,
    DRAW_THEME_EDGE,
    DRAW_THEME_TEXT,
    GET_THEME_BACKGROUND_CONTENT_RECT,
    GET_THEME_BACKGROUND_EXTENT,
    GET_THEME_COLOR,
    GET_THEME_SYS_COLOR,
    GET_THEME_FONT,
    GET_THEME_SYS_FONT,
    GET_THEME_INT,
    GET_THEME_ENUM_VALUE,
    GET_THEME_MARGINS,
    GET_THEME_PART_SIZE,
    GET_THEME_TEXT_EXTENT,
    GET_THEME_BACKGROUND_REGION,
    HIT_TEST_THEME_BACKGROUND,
    IS_APP_THEMED,
    IS_THEME_ACTIVE,
    IS_THEME_PART_DEFINED,
    IS_THEME_BACKGROUND_PARTIALLY_TRANSPARENT,
    GET_CURRENT_THEME_NAME,
    GET_THEME_DOCUMENTATION_PROPERTY,
    REQUIRED_COUNT,
    // Optional ones of the visual-styles library.
    BUFFERED_PAINT_INIT = REQUIRED_COUNT,
    DRAW_THEME_TEXT_EX,
    GET_THEME_TRANSITION_DURATION,
    // The composition library's.
    DWM_IS_COMPOSITION_ENABLED,
    DWM_EXTEND_FRAME_INTO_CLIENT_AREA,
    DWM_SET_WINDOW_ATTRIBUTE,
    ENTRY_COUNT,
};

const char* const kEntryNames[ENTRY_COUNT] = {
    "OpenThemeData", "CloseThemeData", "DrawThemeBackground", "DrawThemeEdge", "DrawThemeText",
    "GetThemeBackgroundContentRect", "GetThemeBackgroundExtent", "GetThemeColor", "GetThemeSysColor",
    "GetThemeFont", "GetThemeSysFont", "GetThemeInt", "GetThemeEnumValue", "GetThemeMargins", "GetThemePartSize",
    "GetThemeTextExtent", "GetThemeBackgroundRegion", "HitTestThemeBackground", "IsAppThemed", "IsThemeActive",
    "IsThemePartDefined", "IsThemeBackgroundPartiallyTransparent", "GetCurrentThemeName",
    "GetThemeDocumentationProperty", "BufferedPaintInit", "DrawThemeTextEx", "GetThemeTransitionDuration",
    "DwmIsCompositionEnabled", "DwmExtendFrameIntoClientArea", "DwmSetWindowAttribute",
};

bool s_loaded = false;
void* s_entries[ENTRY_COUNT] = {};

template <typename Fn>
Fn* entry(Entry which)
{
    return reinterpret_cast<Fn*>(s_entries[which]);
}

void resolve(PlatLibrary* library, int first, int end)
{
    for (int i = first; i < end; ++i)
        s_entries[i] = plat_library_symbol(library, kEntryNames[i]);
}

// The entry point when the application is themed and the library has it.
template <typename Fn>
Fn* themed(Entry which)
{
    return _uint_load_theme_library() ? entry<Fn>(which) : nullptr;
}

} // namespace

int _uint_load_theme_library()
{
    if (s_loaded) {
        auto* is_app_themed = entry<int32_t()>(IS_APP_THEMED);
        return is_app_themed != nullptr ? is_app_themed() : 0;
    }
    s_loaded = true;
    PlatLibrary* library = plat_library_load("UXTHEME");
    if (library == nullptr)
        return 0;
    for (int i = 0; i < REQUIRED_COUNT; ++i) {
        s_entries[i] = plat_library_symbol(library, kEntryNames[i]);
        if (s_entries[i] == nullptr) {
            (void)plat_library_free(library);
            for (void*& slot : s_entries)
                slot = nullptr;
            return 0;
        }
    }
    resolve(library, BUFFERED_PAINT_INIT, DWM_IS_COMPOSITION_ENABLED);
    if (PlatLibrary* composition = plat_library_load("DWMAPI"))
        resolve(composition, DWM_IS_COMPOSITION_ENABLED, ENTRY_COUNT);
    return 1;
}

UintHtheme _uint_OpenThemeData(PlatHwnd window, const char16_t* class_list)
{
    auto* fn = themed<UintHtheme(PlatHwnd, const char16_t*)>(OPEN_THEME_DATA);
    return fn != nullptr ? fn(window, class_list) : nullptr;
}

UintHresult _uint_CloseThemeData(UintHtheme theme)
{
    auto* fn = themed<UintHresult(UintHtheme)>(CLOSE_THEME_DATA);
    return fn != nullptr ? fn(theme) : UINT_E_HANDLE;
}

UintHresult _uint_DrawThemeBackground(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                      const PlatRect* rectangle, const PlatRect* clip)
{
    auto* fn = themed<UintHresult(UintHtheme, PlatHdc, int32_t, int32_t, const PlatRect*, const PlatRect*)>(
        DRAW_THEME_BACKGROUND);
    return fn != nullptr ? fn(theme, context, part, state, rectangle, clip) : UINT_E_HANDLE;
}

UintHresult _uint_DrawThemeText(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                const char16_t* text, int32_t count, uint32_t text_flags, uint32_t,
                                PlatRect* rectangle, const UintThemeTextOptions* options)
{
    if (options == nullptr || options->flags == 0) {
        auto* fn = themed<UintHresult(UintHtheme, PlatHdc, int32_t, int32_t, const char16_t*, int32_t, uint32_t,
                                      uint32_t, const PlatRect*)>(DRAW_THEME_TEXT);
        return fn != nullptr ? fn(theme, context, part, state, text, count, text_flags, 0, rectangle)
                             : UINT_E_HANDLE;
    }
    auto* fn = themed<UintHresult(UintHtheme, PlatHdc, int32_t, int32_t, const char16_t*, int32_t, uint32_t,
                                  PlatRect*, const UintThemeTextOptions*)>(DRAW_THEME_TEXT_EX);
    return fn != nullptr ? fn(theme, context, part, state, text, count, text_flags, rectangle, options)
                         : UINT_E_HANDLE;
}

UintHresult _uint_GetCurrentThemeName(char16_t* name, int32_t name_size, char16_t* color, int32_t color_size,
                                      char16_t* size, int32_t size_size)
{
    auto* fn = themed<UintHresult(char16_t*, int32_t, char16_t*, int32_t, char16_t*, int32_t)>(
        GET_CURRENT_THEME_NAME);
    return fn != nullptr ? fn(name, name_size, color, color_size, size, size_size) : UINT_E_HANDLE;
}

UintHresult _uint_GetThemeBackgroundContentRect(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                                const PlatRect* bounds, PlatRect* content)
{
    auto* fn = themed<UintHresult(UintHtheme, PlatHdc, int32_t, int32_t, const PlatRect*, PlatRect*)>(
        GET_THEME_BACKGROUND_CONTENT_RECT);
    return fn != nullptr ? fn(theme, context, part, state, bounds, content) : UINT_E_HANDLE;
}

UintHresult _uint_GetThemeBackgroundExtent(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                           const PlatRect* content, PlatRect* extent)
{
    auto* fn = themed<UintHresult(UintHtheme, PlatHdc, int32_t, int32_t, const PlatRect*, PlatRect*)>(
        GET_THEME_BACKGROUND_EXTENT);
    return fn != nullptr ? fn(theme, context, part, state, content, extent) : UINT_E_HANDLE;
}

UintHresult _uint_GetThemeBackgroundRegion(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                           const PlatRect* rectangle, PlatHrgn* region)
{
    auto* fn = themed<UintHresult(UintHtheme, PlatHdc, int32_t, int32_t, const PlatRect*, PlatHrgn*)>(
        GET_THEME_BACKGROUND_REGION);
    return fn != nullptr ? fn(theme, context, part, state, rectangle, region) : UINT_E_HANDLE;
}

UintHresult _uint_GetThemeColor(UintHtheme theme, int32_t part, int32_t state, int32_t property,
                                PlatColorRef* color)
{
    auto* fn = themed<UintHresult(UintHtheme, int32_t, int32_t, int32_t, PlatColorRef*)>(GET_THEME_COLOR);
    return fn != nullptr ? fn(theme, part, state, property, color) : UINT_E_HANDLE;
}

UintHresult _uint_GetThemeEnumValue(UintHtheme theme, int32_t part, int32_t state, int32_t property,
                                    int32_t* value)
{
    auto* fn = themed<UintHresult(UintHtheme, int32_t, int32_t, int32_t, int32_t*)>(GET_THEME_ENUM_VALUE);
    return fn != nullptr ? fn(theme, part, state, property, value) : UINT_E_HANDLE;
}

UintHresult _uint_GetThemeFont(UintHtheme theme, PlatHdc context, int32_t part, int32_t state, int32_t property,
                               void* font)
{
    auto* fn = themed<UintHresult(UintHtheme, PlatHdc, int32_t, int32_t, int32_t, void*)>(GET_THEME_FONT);
    return fn != nullptr ? fn(theme, context, part, state, property, font) : UINT_E_HANDLE;
}

UintHresult _uint_GetThemeInt(UintHtheme theme, int32_t part, int32_t state, int32_t property, int32_t* value)
{
    auto* fn = themed<UintHresult(UintHtheme, int32_t, int32_t, int32_t, int32_t*)>(GET_THEME_INT);
    return fn != nullptr ? fn(theme, part, state, property, value) : UINT_E_HANDLE;
}

UintHresult _uint_GetThemeMargins(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                  int32_t property, const PlatRect* rectangle, UintMargins* margins)
{
    auto* fn = themed<UintHresult(UintHtheme, PlatHdc, int32_t, int32_t, int32_t, const PlatRect*, UintMargins*)>(
        GET_THEME_MARGINS);
    return fn != nullptr ? fn(theme, context, part, state, property, rectangle, margins) : UINT_E_HANDLE;
}

UintHresult _uint_GetThemePartSize(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                   const PlatRect* rectangle, int32_t kind, PlatSize* size)
{
    auto* fn = themed<UintHresult(UintHtheme, PlatHdc, int32_t, int32_t, const PlatRect*, int32_t, PlatSize*)>(
        GET_THEME_PART_SIZE);
    return fn != nullptr ? fn(theme, context, part, state, rectangle, kind, size) : UINT_E_HANDLE;
}

UintHresult _uint_GetThemeTextExtent(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                     const char16_t* text, int32_t count, uint32_t flags, const PlatRect* bounds,
                                     PlatRect* extent)
{
    auto* fn = themed<UintHresult(UintHtheme, PlatHdc, int32_t, int32_t, const char16_t*, int32_t, uint32_t,
                                  const PlatRect*, PlatRect*)>(GET_THEME_TEXT_EXTENT);
    return fn != nullptr ? fn(theme, context, part, state, text, count, flags, bounds, extent) : UINT_E_HANDLE;
}

UintHresult _uint_GetThemeTransitionDuration(UintHtheme theme, int32_t part, int32_t from_state,
                                             int32_t to_state, int32_t property, uint32_t* duration)
{
    auto* fn = themed<UintHresult(UintHtheme, int32_t, int32_t, int32_t, int32_t, uint32_t*)>(
        GET_THEME_TRANSITION_DURATION);
    return fn != nullptr ? fn(theme, part, from_state, to_state, property, duration) : UINT_E_HANDLE;
}

UintHresult _uint_HitTestThemeBackground(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                         uint32_t options, const PlatRect* rectangle, PlatHrgn region,
                                         PlatPoint point, uint16_t* code)
{
    auto* fn = themed<UintHresult(UintHtheme, PlatHdc, int32_t, int32_t, uint32_t, const PlatRect*, PlatHrgn,
                                  PlatPoint, uint16_t*)>(HIT_TEST_THEME_BACKGROUND);
    return fn != nullptr ? fn(theme, context, part, state, options, rectangle, region, point, code)
                         : UINT_E_HANDLE;
}

UintHresult _uint_BufferedPaintInit()
{
    auto* fn = themed<UintHresult()>(BUFFERED_PAINT_INIT);
    return fn != nullptr ? fn() : UINT_E_HANDLE;
}

int32_t _uint_IsThemeActive()
{
    auto* fn = themed<int32_t()>(IS_THEME_ACTIVE);
    return fn != nullptr ? fn() : 0;
}

int32_t _uint_IsThemeBackgroundPartiallyTransparent(UintHtheme theme, int32_t part, int32_t state)
{
    auto* fn = themed<int32_t(UintHtheme, int32_t, int32_t)>(IS_THEME_BACKGROUND_PARTIALLY_TRANSPARENT);
    return fn != nullptr ? fn(theme, part, state) : 0;
}

int32_t _uint_IsThemePartDefined(UintHtheme theme, int32_t part, int32_t state)
{
    auto* fn = themed<int32_t(UintHtheme, int32_t, int32_t)>(IS_THEME_PART_DEFINED);
    return fn != nullptr ? fn(theme, part, state) : 0;
}

UintHresult _uint_DwmIsCompositionEnabled(int32_t* enabled)
{
    auto* fn = themed<UintHresult(int32_t*)>(DWM_IS_COMPOSITION_ENABLED);
    return fn != nullptr ? fn(enabled) : UINT_E_NOINTERFACE;
}

UintHresult _uint_DwmExtendFrameIntoClientArea(PlatHwnd window, const UintMargins* margins)
{
    auto* fn = themed<UintHresult(PlatHwnd, const UintMargins*)>(DWM_EXTEND_FRAME_INTO_CLIENT_AREA);
    return fn != nullptr ? fn(window, margins) : UINT_E_NOINTERFACE;
}

UintHresult _uint_DwmSetWindowAttribute(PlatHwnd window, uint32_t attribute, const void* value, uint32_t size)
{
    auto* fn = themed<UintHresult(PlatHwnd, uint32_t, const void*, uint32_t)>(DWM_SET_WINDOW_ATTRIBUTE);
    return fn != nullptr ? fn(window, attribute, value, size) : UINT_E_NOINTERFACE;
}
