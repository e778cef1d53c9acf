// This module implements the theme class windows through which the rows of
// the visual-styles part map open their theme data: one hidden window per
// theme class, whose destruction forgets the class's handle.
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_theme.h"
#include "ui/platform/plat_winsvc.h"
#include "ui/style/style_theme.h"
#include "ui/style/style_theme_windows.h"

namespace {

// Opens theme data on demand and keeps the result in the rows of ui_theme_part_map, which is the
// state that opening and closing share. An open creates a child window titled with the row's class
// and copies its handle to the other rows of equal class. Destroying that window closes the handle
// and marks its rows as not opened, so the next open starts afresh.
constexpr uint32_t WM_THEMECHANGED = 0x031A;

uint16_t s_themes_class = 0;

bool same_class(const char16_t* a, const char16_t* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    while (*a != u'\0' && *a == *b) {
        ++a;
        ++b;
    }
    // The loop stops at the first difference or at the end of a, so equality here means that both
    // ended together: "Tab" against "Tabs" stops at the terminator and gives false.
    return *a == *b;
}

} // namespace

intptr_t _ui_style_open_theme(int32_t part)
{
    if (part < 0 || part >= UI_STYLE_PART_COUNT)
        return UI_THEME_NONE;
    ui_theme_part_row& row = ui_theme_part_map[part];
    // With theming off the row keeps UI_THEME_NOT_OPENED, so a later call tries again; a stored
    // UI_THEME_NONE is returned without another try.
    if (row.theme_handle != UI_THEME_NOT_OPENED || !_uint_IsThemeActive())
        return row.theme_handle;
    if (s_themes_class == 0) {
        PlatWndClassW wc{};
        wc.wnd_proc = _ui_style_themes_window_proc;
        wc.instance = uiplat::_uint_get_instance();
        wc.class_name = u"Themes";
        s_themes_class = plat_register_class_w(&wc);
        if (s_themes_class != 0)
            (void)_uint_register_window_proc(_ui_style_themes_window_proc, s_themes_class);
    }
    PlatHwnd window = s_themes_class == 0 ? nullptr
                                          : plat_create_window_ex_w(0, reinterpret_cast<const char16_t*>(
                                                                           uintptr_t{s_themes_class}),
                                                                    row.theme_class, PLAT_WS_CHILD, 0, 0, 0, 0,
                                                                    uiplat::_uint_get_app_window(), 0,
                                                                    uiplat::_uint_get_instance(), nullptr);
    UintHtheme theme = window != nullptr ? _uint_OpenThemeData(window, row.theme_class) : nullptr;
    if (theme == nullptr) {
        if (window != nullptr)
            (void)plat_destroy_window(window);
        row.class_window = nullptr;
        row.theme_handle = UI_THEME_NONE;
        return row.theme_handle;
    }
    row.class_window = window;
    row.theme_handle = reinterpret_cast<intptr_t>(theme);
    row.font_cache = 0;
    // Rows of the same class share one window and one handle, so a single close has to serve them
    // all.
    for (ui_theme_part_row& other : ui_theme_part_map)
        if (&other != &row && same_class(other.theme_class, row.theme_class)) {
            other.class_window = window;
            other.theme_handle = row.theme_handle;
            other.font_cache = 0;
        }
    return row.theme_handle;
}

PlatLresult _ui_style_themes_window_proc(PlatHwnd window, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    if (message == PLAT_WM_DESTROY) {
        ui_theme_part_row* first = nullptr;
        for (ui_theme_part_row& row : ui_theme_part_map) {
            if (row.class_window != window)
                continue;
            // The first row found keeps the handle until the loop ends. The others hold copies of
            // it, and closing it per row would close it more than once.
            if (first == nullptr) {
                first = &row;
                continue;
            }
            row.class_window = nullptr;
            row.theme_handle = UI_THEME_NOT_OPENED;
        }
        if (first != nullptr) {
            if (first->theme_handle != UI_THEME_NOT_OPENED && first->theme_handle != UI_THEME_NONE)
                (void)_uint_CloseThemeData(reinterpret_cast<UintHtheme>(first->theme_handle));
            first->class_window = nullptr;
            first->theme_handle = UI_THEME_NOT_OPENED;
        }
    } else if (message == WM_THEMECHANGED) {
        (void)plat_destroy_window(window);
        // Destroying the window has already run the PLAT_WM_DESTROY branch of this same procedure,
        // so the rows are reset by now.
        return 0;
    }
    return plat_def_window_proc_w(window, message, wparam, lparam);
}
