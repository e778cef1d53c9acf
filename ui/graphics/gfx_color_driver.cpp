// The colour driver rows: without graphics the natives are the RGB values
// themselves; display kinds 1 and 3 fail; kind 2 is the Windows row.
#include "ui/graphics/internal/gfx_color_internal.h"

#include "ui/kernel/ui_init.h"

namespace {

// The natives handed out here are plain RGB values, which keeps them in step with none_to_native:
// a basic colour and a converted one of the same RGB value compare equal.
int none_system_colors(void**, void**, int32_t* depth, int32_t* basic, int32_t* user_natives, int)
{
    *depth = 24;
    for (int32_t i = 0; i < UI_COLOR_BASIC_COUNT; ++i)
        basic[i] = static_cast<int32_t>(gfx_color_basic_rgb(i));
    for (int32_t i = 0; i < UI_COLOR_USER_COUNT; ++i)
        user_natives[i] = static_cast<int32_t>(UI_COLOR_BLACK_RGB);
    return 0;
}

int none_fill_window_colors(int32_t*)
{
    return 0;
}

// The cast keeps all 32 bits, so none_from_native gives back exactly the value that went in, high
// bits included.
int32_t none_to_native(void*, void*, int32_t, uint32_t rgb, int)
{
    return static_cast<int32_t>(rgb);
}

int none_from_native(void*, void*, int32_t native, uint32_t* rgb)
{
    *rgb = static_cast<uint32_t>(native);
    return 0;
}

int no_high_contrast()
{
    return 0;
}

int failing_system_colors(void**, void**, int32_t*, int32_t*, int32_t*, int)
{
    return -1;
}

int failing_fill_window_colors(int32_t*)
{
    return -1;
}

// The return value is the native itself, so the -1 of this row arrives where a caller expects a
// colour.
int32_t failing_to_native(void*, void*, int32_t, uint32_t, int)
{
    return -1;
}

int failing_from_native(void*, void*, int32_t, uint32_t*)
{
    return -1;
}

int failing_tell_scheme(const ui_color_scheme*)
{
    return -1;
}

const ui_color_driver s_none = {
    .system_colors = none_system_colors,
    .fill_window_colors = none_fill_window_colors,
    .to_native = none_to_native,
    .from_native = none_from_native,
    .tell_scheme = gfx_color_keep_scheme,
    .platform_scheme = gfx_color_no_platform_scheme,
    .high_contrast = no_high_contrast,
};

// The high contrast entry is shared with s_none: it answers 0, because a -1 would pass for "yes"
// in the callers' tests against 0.
const ui_color_driver s_failing = {
    .system_colors = failing_system_colors,
    .fill_window_colors = failing_fill_window_colors,
    .to_native = failing_to_native,
    .from_native = failing_from_native,
    .tell_scheme = failing_tell_scheme,
    .platform_scheme = gfx_color_no_platform_scheme,
    .high_contrast = no_high_contrast,
};

} // namespace

int gfx_color_keep_scheme(const ui_color_scheme*)
{
    return 0;
}

// The record is left untouched on this -1, so callers clear theirs beforehand and test the result
// before using it.
int gfx_color_no_platform_scheme(ui_color_scheme*)
{
    return -1;
}

const ui_color_driver* _ui_color_driver(int32_t display_kind)
{
    if (display_kind == UI_DISPLAY_NONE)
        return &s_none;
    if (display_kind == UI_DISPLAY_WINDOWS)
        return _uint_color_driver();
    return &s_failing;
}

// The row is looked up afresh on each call, so a changed display kind counts from the next call
// on.
const ui_color_driver& gfx_color_row()
{
    return *_ui_color_driver(_ui_get_display_kind());
}
