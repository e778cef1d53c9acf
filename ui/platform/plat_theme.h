// The visual-styles library "UXTHEME" and the desktop-composition library
// "DWMAPI", loaded at run time by name, behind one wrapper per function.
// The libraries are looked for once; without them, without an entry point,
// or while the application is not themed, every wrapper answers its
// fallback (0, E_HANDLE or E_NOINTERFACE) without calling anything, and
// callers draw in the classic way. Main thread only.
#pragma once

#include <cstdint>

#include "platform/display/plat_wintypes.h"

using UintHtheme = void*;
using UintHresult = int32_t;

constexpr UintHresult UINT_S_OK = 0;
constexpr UintHresult UINT_E_HANDLE = static_cast<UintHresult>(0x80070006);
constexpr UintHresult UINT_E_NOINTERFACE = static_cast<UintHresult>(0x80004002);

struct UintMargins {
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

// The options record of DrawThemeTextEx; flags 0 asks for nothing beyond
// DrawThemeText.
struct UintThemeTextOptions {
    uint32_t size;
    uint32_t flags;
    PlatColorRef text_color;
    PlatColorRef border_color;
    PlatColorRef shadow_color;
    int32_t shadow_type;
    PlatPoint shadow_offset;
    int32_t border_size;
    int32_t font_property;
    int32_t color_property;
    int32_t state;
    int32_t apply_overlay;
    int32_t glow_size;
    void* callback;
    intptr_t callback_data;
};

// 1 while the application is themed: the first call loads the libraries
// (1 when every required entry point is there), later calls ask IsAppThemed.
int _uint_load_theme_library();

[[nodiscard]] UintHtheme _uint_OpenThemeData(PlatHwnd window, const char16_t* class_list);
UintHresult _uint_CloseThemeData(UintHtheme theme);
UintHresult _uint_DrawThemeBackground(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                      const PlatRect* rectangle, const PlatRect* clip);
// Without options, or with options whose flags are 0, DrawThemeText; else
// DrawThemeTextEx (E_HANDLE when the library lacks it).
UintHresult _uint_DrawThemeText(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                const char16_t* text, int32_t count, uint32_t text_flags, uint32_t reserved,
                                PlatRect* rectangle, const UintThemeTextOptions* options);
UintHresult _uint_GetCurrentThemeName(char16_t* name, int32_t name_size, char16_t* color, int32_t color_size,
                                      char16_t* size, int32_t size_size);
UintHresult _uint_GetThemeBackgroundContentRect(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                                const PlatRect* bounds, PlatRect* content);
UintHresult _uint_GetThemeBackgroundExtent(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                           const PlatRect* content, PlatRect* extent);
UintHresult _uint_GetThemeBackgroundRegion(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                           const PlatRect* rectangle, PlatHrgn* region);
UintHresult _uint_GetThemeColor(UintHtheme theme, int32_t part, int32_t state, int32_t property,
                                PlatColorRef* color);
UintHresult _uint_GetThemeEnumValue(UintHtheme theme, int32_t part, int32_t state, int32_t property,
                                    int32_t* value);
// font is a LOGFONTW record.
UintHresult _uint_GetThemeFont(UintHtheme theme, PlatHdc context, int32_t part, int32_t state, int32_t property,
                               void* font);
UintHresult _uint_GetThemeInt(UintHtheme theme, int32_t part, int32_t state, int32_t property, int32_t* value);
UintHresult _uint_GetThemeMargins(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                  int32_t property, const PlatRect* rectangle, UintMargins* margins);
UintHresult _uint_GetThemePartSize(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                   const PlatRect* rectangle, int32_t kind, PlatSize* size);
UintHresult _uint_GetThemeTextExtent(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                     const char16_t* text, int32_t count, uint32_t flags, const PlatRect* bounds,
                                     PlatRect* extent);
UintHresult _uint_GetThemeTransitionDuration(UintHtheme theme, int32_t part, int32_t from_state,
                                             int32_t to_state, int32_t property, uint32_t* duration);
UintHresult _uint_HitTestThemeBackground(UintHtheme theme, PlatHdc context, int32_t part, int32_t state,
                                         uint32_t options, const PlatRect* rectangle, PlatHrgn region,
                                         PlatPoint point, uint16_t* code);
UintHresult _uint_BufferedPaintInit();
[[nodiscard]] int32_t _uint_IsThemeActive();
[[nodiscard]] int32_t _uint_IsThemeBackgroundPartiallyTransparent(UintHtheme theme, int32_t part, int32_t state);
[[nodiscard]] int32_t _uint_IsThemePartDefined(UintHtheme theme, int32_t part, int32_t state);
UintHresult _uint_DwmIsCompositionEnabled(int32_t* enabled);
UintHresult _uint_DwmExtendFrameIntoClientArea(PlatHwnd window, const UintMargins* margins);
UintHresult _uint_DwmSetWindowAttribute(PlatHwnd window, uint32_t attribute, const void* value, uint32_t size);
