// This module implements the caption metrics measured on two hidden
// captioned windows, the composition test and its change handler, the
// checked-part mapping and the pixel operations of the visual-styles
// drawing.
#include <cmath>
#include <initializer_list>

#include "coretools/services/ct_color.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "ui/database/ui_getenv.h"
#include "ui/graphics/gfx_color.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_theme.h"
#include "ui/style/style_theme_windows.h"

namespace {

constexpr ui_hidden_name COMPOSITION_SWITCH = ui_hide_name("UI_STYLE_COMPOSITION");
constexpr uint32_t WM_DWMCOMPOSITIONCHANGED = 798;
constexpr uint32_t WS_EX_CONTEXTHELP = 0x00000400;
constexpr int32_t HELP_ELEMENT = 4;
// Slot 0 is the whole title bar and the later slots follow the element order of the title bar
// query, so an index is usable from 0 to ELEMENTS - 1.
constexpr int32_t ELEMENTS = PLAT_CCHILDREN_TITLEBAR + 1;

enum : int32_t {
    PART_TOGGLE_BUTTON = 2,
    PART_TOOL_BUTTON = 3,
    PART_FIRST_SPLIT = 9,
    PART_LAST_SPLIT = 15,
    PART_FIRST_SPLIT_TOOL = 23,
};

uint16_t s_caption_class = 0;
PlatHwnd s_overlapped = nullptr; // measures every element but help
// Windows shows no context-help button on a window with minimize and maximize boxes, so the help
// element needs this second window without them.
PlatHwnd s_context_help = nullptr;
// The last non-empty rectangles measured; they outlive a failed or empty measurement and are
// zeroed only by a call with index -1.
PlatRect s_cached[ELEMENTS] = {};

bool is_empty(const PlatRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Works on a reference to the static handle, so a created window is reused by later calls, while a
// failed creation leaves null and is tried again next time.
PlatHwnd caption_window(bool help)
{
    PlatHwnd& window = help ? s_context_help : s_overlapped;
    if (window != nullptr)
        return window;
    const uint32_t style = help ? PLAT_WS_CAPTION | PLAT_WS_SYSMENU | PLAT_WS_THICKFRAME : PLAT_WS_OVERLAPPEDWINDOW;
    // The class atom travels in the class name pointer, and a 400 by 100 window at -400, -100 ends
    // at 0, 0, outside the primary screen.
    window = plat_create_window_ex_w(help ? WS_EX_CONTEXTHELP : 0,
                                     reinterpret_cast<const char16_t*>(uintptr_t{s_caption_class}), nullptr, style,
                                     -400, -100, 400, 100, uiplat::_uint_get_app_window(), 0,
                                     uiplat::_uint_get_instance(), nullptr);
    if (window == nullptr)
        return nullptr;
    // Visible in its style bits for one frame paint only, so that the
    // caption is laid out without the window appearing.
    const intptr_t bits = plat_get_window_long_ptr_w(window, PLAT_GWL_STYLE);
    (void)plat_set_window_long_ptr_w(window, PLAT_GWL_STYLE, bits | PLAT_WS_VISIBLE);
    (void)plat_def_window_proc_w(window, PLAT_WM_NCPAINT, 1, 0);
    (void)plat_set_window_long_ptr_w(window, PLAT_GWL_STYLE, bits & ~intptr_t{PLAT_WS_VISIBLE});
    return window;
}

void keep_unless_empty(int32_t element, const PlatRect& answer)
{
    if (!is_empty(answer))
        s_cached[element] = answer;
}

// Red in the low byte, then green and blue, as native colours and RGB
// colour values hold them.
ct_hsl hsl_of(uint32_t color)
{
    return rgb_to_hsl(ct_rgb{(color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0});
}

uint32_t channel(double value)
{
    // The clamp comes before scaling so that an overshoot from the colour conversion cannot spill
    // into a neighbouring channel; 0.5 becomes 127.5 and rounds to 128.
    return static_cast<uint32_t>(std::lround(std::fmin(std::fmax(value, 0.0), 1.0) * 255.0));
}

} // namespace

int _ui_style_caption_button_size(int32_t index, int32_t* width, int32_t* height)
{
    // Index -1 drops both windows and all rectangles but keeps the registered class, so the next
    // call creates its window afresh and measures under the current composition state.
    if (index == -1) {
        for (PlatHwnd* window : {&s_overlapped, &s_context_help})
            if (*window != nullptr) {
                (void)plat_destroy_window(*window);
                *window = nullptr;
            }
        for (PlatRect& rect : s_cached)
            rect = {};
        return 0;
    }
    // Registration happens once; a failure leaves 0, so the next call tries again and this one
    // answers from the cache.
    if (s_caption_class == 0) {
        PlatWndClassW wc{};
        wc.wnd_proc = plat_def_window_proc_w;
        wc.instance = uiplat::_uint_get_instance();
        wc.class_name = u"Caption";
        s_caption_class = plat_register_class_w(&wc);
    }
    const bool help = index == HELP_ELEMENT;
    PlatHwnd window = s_caption_class != 0 ? caption_window(help) : nullptr;
    if (window != nullptr) {
        PlatTitleBarInfoEx info{};
        info.size = sizeof info;
        (void)plat_def_window_proc_w(window, PLAT_WM_GETTITLEBARINFOEX, 0, reinterpret_cast<PlatLparam>(&info));
        if (help) {
            keep_unless_empty(HELP_ELEMENT, info.element[HELP_ELEMENT]);
        } else {
            keep_unless_empty(0, info.title_bar);
            for (int32_t element = 1; element < ELEMENTS; ++element)
                keep_unless_empty(element, info.element[element]);
        }
    }
    // An index outside the table, or an element never measured, yields a zero rectangle, so the
    // caller gets 0 by 0 and still the result 0.
    const PlatRect rect = index >= 0 && index < ELEMENTS ? s_cached[index] : PlatRect{};
    if (width != nullptr)
        *width = rect.right - rect.left;
    if (height != nullptr)
        *height = rect.bottom - rect.top;
    return 0;
}

intptr_t _ui_style_caption_window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // The measured sizes belong to the old composition state, so they are dropped here rather than
    // remeasured; the next size query rebuilds them.
    if (message != WM_DWMCOMPOSITIONCHANGED)
        return plat_def_window_proc_w(static_cast<PlatHwnd>(window), message, wparam, lparam);
    (void)_ui_style_caption_button_size(-1, nullptr, nullptr);
    (void)_ui_color_mark_system_changed();
    return 0;
}

int32_t _ui_style_composition_enabled()
{
    if (_ui_getenv_hidden(COMPOSITION_SWITCH) == nullptr)
        return 0;
    int32_t enabled = 0;
    return _uint_DwmIsCompositionEnabled(&enabled) == UINT_S_OK && enabled != 0 ? 1 : 0;
}

// Parts move only for states 5, 6 and 8: 2 becomes 3, and 9 to 15 shift by 14, so 9 becomes 23 and
// 15 becomes 29. Other parts stay as they are.
void _ui_style_map_checked_part(int32_t* part, int32_t state)
{
    if (part == nullptr || (state != 5 && state != 6 && state != 8))
        return;
    if (*part == PART_TOGGLE_BUTTON)
        *part = PART_TOOL_BUTTON;
    else if (*part >= PART_FIRST_SPLIT && *part <= PART_LAST_SPLIT)
        *part += PART_FIRST_SPLIT_TOOL - PART_FIRST_SPLIT;
}

double _ui_style_average_saturation(PlatHdc dc, const PlatRect* rect)
{
    if (rect == nullptr || is_empty(*rect))
        return 0.0;
    double sum = 0.0;
    for (int32_t y = rect->top; y < rect->bottom; ++y)
        for (int32_t x = rect->left; x < rect->right; ++x)
            sum += hsl_of(plat_get_pixel(dc, x, y)).saturation;
    // The empty test above keeps this divisor from being zero; the sides are widened to double
    // before multiplying, so a large area does not overflow.
    return sum / (static_cast<double>(rect->right - rect->left) * static_cast<double>(rect->bottom - rect->top));
}

void _ui_style_tint_pixels(PlatHdc dc, const PlatRect* rect, int32_t color)
{
    if (rect == nullptr || is_empty(*rect))
        return;
    const double hue = hsl_of(static_cast<uint32_t>(color)).hue;
    for (int32_t y = rect->top; y < rect->bottom; ++y)
        for (int32_t x = rect->left; x < rect->right; ++x) {
            ct_hsl hsl = hsl_of(plat_get_pixel(dc, x, y));
            // Only the hue is replaced, so a grey pixel, having no saturation, keeps its look
            // whatever the tint colour.
            hsl.hue = hue;
            const ct_rgb tinted = hsl_to_rgb(hsl);
            (void)plat_set_pixel_v(dc, x, y, channel(tinted.r) | channel(tinted.g) << 8 | channel(tinted.b) << 16);
        }
}
