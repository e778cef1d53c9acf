// What the visual-styles scheme and the Glass layer stand on: one hidden
// window per theme class, so that a class's theme data is opened once and
// shared by its parts; the caption buttons' sizes measured on two hidden
// captioned windows; whether desktop composition is to be used; the
// checked-part mapping; and two pixel operations on a device context.
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/display/plat_wintypes.h"

// The theme data handle of the part's row of the visual-styles part map,
// opened on its first use: -1 while no theme is active (nothing opened,
// no window made), 0 when the class cannot be opened.
[[nodiscard]] intptr_t _ui_style_open_theme(int32_t part);
// The "Themes" windows' procedure: their destruction forgets the class's
// handle in every row that shares it; a theme change destroys them.
PlatLresult _ui_style_themes_window_proc(PlatHwnd window, uint32_t message, PlatWparam wparam, PlatLparam lparam);
// The size of a caption element (0 title bar, 2 minimize, 3 maximize, 4
// help, 5 close) of a real captioned frame; an empty answer of the window
// system keeps the size measured before. Index -1 destroys the measuring
// windows and forgets the sizes instead. 0.
int _ui_style_caption_button_size(int32_t index, int32_t* width, int32_t* height);
// The application window's handler of the composition change: the caption
// windows go and the system settings are marked changed (0); any other
// message gets the default processing.
intptr_t _ui_style_caption_window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// 1 when the composition switch is set and the window manager composes.
[[nodiscard]] int32_t _ui_style_composition_enabled();
// Checked toggle and split buttons (states 5, 6 and 8) as the tool-button
// parts: ToggleButton becomes ToolButton, split parts 9-15 become 23-29.
void _ui_style_map_checked_part(int32_t* part, int32_t state);
// The mean saturation (0..1) of the rectangle's pixels; 0 when empty.
[[nodiscard]] double _ui_style_average_saturation(PlatHdc dc, const PlatRect* rect);
// Gives every pixel of the rectangle the hue of the colour (an RGB value
// 0x01BBGGRR; the top byte is not looked at), keeping its own lightness
// and saturation.
void _ui_style_tint_pixels(PlatHdc dc, const PlatRect* rect, int32_t color);
