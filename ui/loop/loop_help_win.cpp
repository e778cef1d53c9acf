// This module implements the Windows driver of popup help: one view drawing
// the part's background and the text, and its native window, made when the
// popup is first shown and remade when the drop-shadow setting changes.
#include "ui/loop/internal/loop_help_driver.h"

#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/kernel/krn_settings.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// One content record and one view serve all popups. build_and_show fills s_content and then calls
// show, which records the style, sets size and shape and makes the window visible; draw_handler
// reads both when it paints. Open must come before show because it creates the view. Hiding keeps
// the window for the next popup, and close drops it before the view.
constexpr int32_t TOOLTIP_EFFECT = 1;
constexpr int32_t FADE_IN_TIME = 200;
constexpr int32_t SLIDE_TIME = 100;
constexpr int32_t FADE_OUT_TIME = 500;
constexpr int32_t SLIDE_UP = 2;
constexpr int32_t SLIDE_DOWN = 8;
constexpr int32_t SHOW_NOW = 2;
constexpr int32_t SHOW_ABOVE = 3;

ui_help_content s_content = {};
ui_view* s_view = nullptr;
uint32_t s_style = 0;
int32_t s_part = 0;
uint32_t s_state = 0;

// Draws the background even without a text. It reads what the last show stored, so a repaint needs
// nothing from the state machine.
int draw_handler(ui_view* view, void* argument)
{
    auto* gfx = static_cast<ui_gfx*>(argument);
    const ui_rect whole{0, 0, view->width, view->height};
    (void)_ui_style_draw_background(gfx, static_cast<int32_t>(s_style), s_part, static_cast<int32_t>(s_state), &whole,
                                    nullptr, nullptr);
    if (s_content.text == nullptr)
        return 0;
    // The area runs from the text offset to the right and bottom edges: a view 88 wide with offset
    // 4 leaves 84.
    ui_rect area{s_content.offset.x, s_content.offset.y, view->width - s_content.offset.x,
                 view->height - s_content.offset.y};
    if (s_content.html)
        return _ui_ftext_engine_draw(s_content.text, &s_content.format, static_cast<int32_t>(s_content.flags),
                                     s_content.font, &area, &whole, gfx);
    return _ui_ftext_draw(s_content.text, &s_content.format, static_cast<int32_t>(s_content.flags), s_content.font,
                          &area, s_content.alignment, 3, &whole, gfx);
}

// The view holds the window's creation reference: dropping the window
// destroys it with that one.
void drop_window()
{
    _ui_view_drop_window(s_view);
}

} // namespace

ui_help_content& _ui_help_content()
{
    return s_content;
}

void _ui_help_content_free()
{
    freemem(s_content.text);
    // Cleared so that a later repaint draws only the background and a second call does not free
    // the string again.
    s_content.text = nullptr;
    s_content.html = false;
}

int _uint_help_open()
{
    if (s_view != nullptr)
        return 0;
    ui_view_handler_table table = {};
    table.slots[0] = draw_handler;
    s_view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &table);
    if (s_view == nullptr)
        return -1;
    // Views start hidden; this one is the whole content of its window,
    // which would otherwise show only its empty buffer.
    _ui_view_set_hidden(s_view, 0);
    return 0;
}

int _uint_help_close()
{
    drop_window();
    _ui_view_destroy(&s_view);
    return 0;
}

int _uint_help_show(db_handle, uint32_t style, int32_t part, uint32_t state, const ui_rect* rect, int32_t kind)
{
    // Fails before open, without a rectangle or when no foreground window is reported; the popup
    // then does not count as shown.
    if (s_view == nullptr || rect == nullptr || _ui_window_get_foreground() == nullptr)
        return -1;
    // Stored before the window appears, because the draw handler reads them.
    s_style = style;
    s_part = part;
    s_state = state;
    const bool shadow = _ui_get_drop_shadow() != 0;
    // The shadow flag is given at creation, so a window made under the other setting is dropped
    // and made anew below.
    if (s_view->window != nullptr && ((s_view->window->flags & UI_WINDOW_DROP_SHADOW) != 0) != shadow)
        drop_window();
    if (s_view->window == nullptr) {
        ui_window* window = _ui_window_create(static_cast<int32_t>(sizeof(ui_window)), nullptr,
                                              UI_WINDOW_SAVE_BITS | (shadow ? UI_WINDOW_DROP_SHADOW : 0u), nullptr);
        if (window == nullptr)
            return -1;
        _ui_view_set_window(s_view, window);
    }
    ui_window* window = s_view->window;
    const ui_rect local{0, 0, rect->width, rect->height};
    _ui_view_set_geometry(s_view, &local, 1, 0);
    _ui_window_set_rect(window, rect);
    (void)_ui_style_query_shape_window(window, static_cast<int32_t>(style), part, static_cast<int32_t>(state),
                                       &local);
    int32_t slide = 0;
    int32_t fade = 0;
    // Fade wins over slide when both are reported; a popup placed above slides up, one below
    // slides down.
    if (kind == SHOW_NOW || _ui_get_platform_effect(TOOLTIP_EFFECT, &slide, &fade) == 0)
        _ui_window_set_hidden_many(&window, 1, 0, 1);
    else if (fade != 0)
        _ui_window_set_hidden_animated(window, 0, FADE_IN_TIME, 0);
    else
        _ui_window_set_hidden_animated(window, 0, SLIDE_TIME, kind == SHOW_ABOVE ? SLIDE_UP : SLIDE_DOWN);
    return 0;
}

int _uint_help_hide(int32_t fade)
{
    if (s_view == nullptr || s_view->window == nullptr)
        return 0;
    ui_window* window = s_view->window;
    int32_t slide = 0;
    int32_t fading = 0;
    // The fade needs both the caller's request and the platform effect; hide_popup passes 0 and so
    // hides at once.
    if (fade != 0 && _ui_get_platform_effect(TOOLTIP_EFFECT, &slide, &fading) != 0 && fading != 0)
        _ui_window_set_hidden_animated(window, 1, FADE_OUT_TIME, 0);
    else
        _ui_window_set_hidden_many(&window, 1, 1, 0);
    return 0;
}
