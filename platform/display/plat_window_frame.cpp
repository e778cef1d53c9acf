// The classic non-client frame of the default window procedure, since no
// window manager decorates the layer's windows: borders and edges, the
// caption in the active or inactive caption colours with the window text
// in the caption font, and the caption buttons the styles ask for, pressed
// and greyed. Pointer input over the frame becomes the non-client
// messages, whose default starts the move and size loops or tracks a
// caption button until it is released.
#include <algorithm>

#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_font.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_menu.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"

namespace {

// Works out the frame's geometry afresh from the window's styles and rectangle each time, so that
// hit testing, painting, button tracking and the title bar report agree. Pointer messages pass
// through plat_input_hit_test, which turns those over the frame into non-client ones;
// plat_window_nc_button_down then answers a press with a system command, at once for the caption
// and sizing borders, after track_button for a button. The pressed look lives in nc_pressed, which
// is set before an NCPAINT is sent. Calls into a window procedure may destroy the window, so it is
// looked up again by handle afterwards.
constexpr int32_t WS_EX_CONTEXTHELP = 0x00000400;
constexpr int32_t HTMINBUTTON = 8;
constexpr int32_t HTMAXBUTTON = 9;
// The sizing codes run without a gap from here to HTBOTTOMRIGHT; the press handler tests them as a
// range and computes the size command from them.
constexpr int32_t HTLEFT = 10;
constexpr int32_t HTBOTTOMRIGHT = 17;
constexpr int32_t HTBORDER = 18;
constexpr int32_t HTCLOSE = 20;
constexpr int32_t HTHELP = 21;
constexpr int32_t GRIP = 16; // the corner zones of a sizing border reach this far along the edges

struct Button {
    int32_t hit;
    PlatRect rect;  // window coordinates
    bool enabled;
};

// The buttons are stored from right to left, so the last one is the leftmost. At most three are
// filled in.
struct Layout {
    PlatRect frame;    // the frame's thickness on each side
    int32_t border;    // the border's own thickness
    bool caption;
    PlatRect title;    // the caption bar, window coordinates
    Button buttons[4];
    int count;
};

// PLAT_WS_CAPTION is compared whole, since having just some of its bits doesn't make a caption.
bool has_caption(const PlatWindow* window)
{
    return (window->style & PLAT_WS_CAPTION) == PLAT_WS_CAPTION;
}

// The close button follows the system menu's close item. With no menu, or no such item (state -1),
// it counts as enabled.
bool close_enabled(PlatWindow* window)
{
    PlatHmenu menu = plat_get_system_menu(window->handle, 0);
    const uint32_t state = menu ? plat_get_menu_state(menu, PLAT_SC_CLOSE, PLAT_MF_BYCOMMAND) : 0;
    return state == static_cast<uint32_t>(-1) || !(state & (PLAT_MF_GRAYED | PLAT_MF_DISABLED));
}

// With no caption the title stays empty and count stays 0, so callers can loop over the buttons
// without a further test.
Layout layout_of(PlatWindow* window)
{
    Layout layout{};
    layout.frame = plat_window_frame(window->style, window->ex_style, false);
    layout.border = layout.frame.left;
    layout.caption = has_caption(window);
    if (!layout.caption)
        return layout;
    const int32_t width = window->window_rect.right - window->window_rect.left;
    // The top thickness includes the caption, so the bottom one serves as the height of the border
    // above it.
    const int32_t top = layout.frame.bottom;
    layout.title = PlatRect{layout.border, top, width - layout.border, layout.frame.top};
    if (!(window->style & PLAT_WS_SYSMENU))
        return layout;
    // For a frame of 4 left, right and bottom and 23 on top, in a window 200 wide, the title is
    // {4, 4, 196, 23}. Buttons are then 15 high and 17 wide, and close is {177, 6, 194, 21}.
    const int32_t height = std::max(layout.title.bottom - layout.title.top - 4, 4);
    const int32_t button_width = height + 2;
    int32_t right = layout.title.right - 2;
    // Places a button against right and moves right past it and the gap. Continuing the example,
    // maximize spans 158 to 175 and minimize 141 to 158, touching it.
    auto add = [&](int32_t hit, bool enabled, int32_t gap) {
        layout.buttons[layout.count++] =
            Button{hit, PlatRect{right - button_width, top + 2, right, top + 2 + height}, enabled};
        right -= button_width + gap;
    };
    add(HTCLOSE, close_enabled(window), 2);
    if (window->ex_style & PLAT_WS_EX_TOOLWINDOW)
        return layout;
    // If either style is set both buttons appear, the one not asked for greyed. The help button is
    // shown only when neither is.
    if (window->style & (PLAT_WS_MINIMIZEBOX | PLAT_WS_MAXIMIZEBOX)) {
        add(HTMAXBUTTON, (window->style & PLAT_WS_MAXIMIZEBOX) != 0, 0);
        add(HTMINBUTTON, (window->style & PLAT_WS_MINIMIZEBOX) != 0, 2);
    } else if (window->ex_style & WS_EX_CONTEXTHELP) {
        add(HTHELP, true, 2);
    }
    return layout;
}

// Right and bottom are exclusive, so rectangles that touch never both claim a point.
bool contains_point(const PlatRect& rect, int32_t x, int32_t y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

void fill(PlatHdc dc, const PlatRect& rect, int32_t colour)
{
    PlatHbrush brush = plat_create_solid_brush(plat_get_sys_color(colour));
    (void)plat_fill_rect(dc, &rect, brush);
    (void)plat_delete_object(brush);
}

// A two-line 3D edge: raised (light above and left) or sunken.
void edge(PlatHdc dc, PlatRect r, bool raised)
{
    const int32_t outer_light = raised ? PLAT_COLOR_3DLIGHT : PLAT_COLOR_BTNSHADOW;
    const int32_t outer_dark = raised ? PLAT_COLOR_3DDKSHADOW : PLAT_COLOR_BTNHIGHLIGHT;
    const int32_t inner_light = raised ? PLAT_COLOR_BTNHIGHLIGHT : PLAT_COLOR_3DDKSHADOW;
    const int32_t inner_dark = raised ? PLAT_COLOR_BTNSHADOW : PLAT_COLOR_3DLIGHT;
    // The light lines stop one pixel short and the dark ones run the full length, so dark owns the
    // two shared corners. The loop stops early on a rectangle too thin for another line.
    for (int line = 0; line < 2 && r.right - r.left > 1 && r.bottom - r.top > 1; ++line) {
        const int32_t light = line == 0 ? outer_light : inner_light;
        const int32_t dark = line == 0 ? outer_dark : inner_dark;
        fill(dc, PlatRect{r.left, r.top, r.right - 1, r.top + 1}, light);
        fill(dc, PlatRect{r.left, r.top, r.left + 1, r.bottom - 1}, light);
        fill(dc, PlatRect{r.left, r.bottom - 1, r.right, r.bottom}, dark);
        fill(dc, PlatRect{r.right - 1, r.top, r.right, r.bottom}, dark);
        r = PlatRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
}

// The glyph of a caption button in its box.
void draw_button_glyph(PlatHdc dc, int32_t hit, PlatRect box, int32_t colour, bool zoomed, PlatHfont font)
{
    const int32_t w = box.right - box.left;
    const int32_t h = box.bottom - box.top;
    // The glyph is a centred square of half the box's shorter side, at least 4: a 17 by 15 box
    // gives 7.
    const int32_t size = std::max(std::min(w, h) / 2, 4);
    const int32_t x = box.left + (w - size) / 2;
    const int32_t y = box.top + (h - size) / 2;
    switch (hit) {
    case HTCLOSE:
        // Two diagonals drawn row by row, two pixels wide. At size 7, row 0 covers columns 0-1 and
        // 5-6, and they cross in the middle.
        for (int32_t i = 0; i < size; ++i) {
            fill(dc, PlatRect{x + i, y + i, x + i + 2, y + i + 1}, colour);
            fill(dc, PlatRect{x + size - 2 - i, y + i, x + size - i, y + i + 1}, colour);
        }
        break;
    case HTMINBUTTON:
        fill(dc, PlatRect{x, y + size - 2, x + size - 2, y + size}, colour);
        break;
    case HTMAXBUTTON:
        if (zoomed) {
            // The restore glyph is two overlapping squares. At size 7 each is 4 wide: the back one
            // starts at column 3, row 0, the front one at column 0, row 3.
            const int32_t small = size * 2 / 3;
            const int32_t front = size - small;
            PlatRect back{x + front, y, x + size, y + small};
            PlatRect ahead{x, y + front, x + small, y + size};
            for (const PlatRect& r : {back, ahead}) {
                fill(dc, PlatRect{r.left, r.top, r.right, r.top + 2}, colour);
                fill(dc, PlatRect{r.left, r.top, r.left + 1, r.bottom}, colour);
                fill(dc, PlatRect{r.right - 1, r.top, r.right, r.bottom}, colour);
                fill(dc, PlatRect{r.left, r.bottom - 1, r.right, r.bottom}, colour);
            }
        } else {
            fill(dc, PlatRect{x, y, x + size, y + 2}, colour);
            fill(dc, PlatRect{x, y, x + 1, y + size}, colour);
            fill(dc, PlatRect{x + size - 1, y, x + size, y + size}, colour);
            fill(dc, PlatRect{x, y + size - 1, x + size, y + size}, colour);
        }
        break;
    case HTHELP: {
        PlatHgdiobj old = font ? plat_select_object(dc, font) : nullptr;
        (void)plat_set_bk_mode(dc, PLAT_TRANSPARENT);
        (void)plat_set_text_color(dc, plat_get_sys_color(colour));
        (void)plat_draw_text_w(dc, u"?", 1, &box, PLAT_DT_CENTER | PLAT_DT_VCENTER | PLAT_DT_SINGLELINE);
        // The font belongs to the caller, which deletes it later, so it must not stay selected in
        // the device context.
        if (old)
            (void)plat_select_object(dc, old);
        break;
    }
    default:
        break;
    }
}

void paint_button(PlatHdc dc, const Button& button, bool pressed, bool zoomed, PlatHfont font)
{
    fill(dc, button.rect, PLAT_COLOR_BTNFACE);
    edge(dc, button.rect, !pressed);
    PlatRect box = button.rect;
    // The glyph moves one pixel down and right with the press while the button's face stays put.
    if (pressed)
        box = PlatRect{box.left + 1, box.top + 1, box.right + 1, box.bottom + 1};
    if (!button.enabled) {
        // A light copy one pixel off goes down first and the grey glyph over it, which gives the
        // etched look; the other order would cover the grey.
        draw_button_glyph(dc, button.hit, PlatRect{box.left + 1, box.top + 1, box.right + 1, box.bottom + 1},
              PLAT_COLOR_BTNHIGHLIGHT, zoomed, font);
        draw_button_glyph(dc, button.hit, box, PLAT_COLOR_GRAYTEXT, zoomed, font);
    } else {
        draw_button_glyph(dc, button.hit, box, PLAT_COLOR_BTNTEXT, zoomed, font);
    }
}

// Creates a new font that the caller must delete. Null if the metrics can't be read, and the text
// is then drawn in the device context's current font.
PlatHfont caption_font(PlatWindow* window)
{
    PlatNonClientMetricsW metrics{};
    metrics.size = sizeof metrics;
    if (!plat_system_parameters_info_w(PLAT_SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    return plat_create_font_indirect_w((window->ex_style & PLAT_WS_EX_TOOLWINDOW) ? &metrics.small_caption_font
                                                                                  : &metrics.caption_font);
}

// The loop of a pressed caption button: it shows pressed while the
// pointer is over it and acts when released there.
bool track_button(PlatHwnd hwnd, int32_t hit)
{
    (void)plat_set_capture(hwnd);
    // The press began on the button and the caller has already painted it down, so the first move
    // that stays over it repaints nothing.
    bool over = true;
    bool released = false;
    while (!released) {
        PlatMsg msg;
        const int32_t got = plat_get_message_w(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The quit message was taken off the queue here, so it is posted again for the outer
            // message loop, and the button doesn't act.
            plat_post_quit_message(static_cast<int32_t>(msg.wparam));
            over = false;
            break;
        }
        // Messages dispatched in the previous round may have destroyed the window, so it is looked
        // up each time round.
        PlatWindow* window = plat_window_from_handle(hwnd);
        if (got < 0 || !window)
            return false;
        if (msg.message == PLAT_WM_MOUSEMOVE || msg.message == PLAT_WM_LBUTTONUP) {
            // Laid out anew for each pointer message, as the window's size or styles may have
            // changed during the loop.
            const Layout layout = layout_of(window);
            const int32_t x = msg.pt.x - window->window_rect.left;
            const int32_t y = msg.pt.y - window->window_rect.top;
            bool now = false;
            for (int i = 0; i < layout.count; ++i)
                now = now || (layout.buttons[i].hit == hit && contains_point(layout.buttons[i].rect, x, y));
            // Repaints only when the pointer crosses the button's edge, not on every move.
            if (now != over) {
                over = now;
                window->nc_pressed = over ? hit : 0;
                plat_window_call(window, PLAT_WM_NCPAINT, 1, 0);
            }
            released = msg.message == PLAT_WM_LBUTTONUP;
        } else {
            plat_modal_loop_dispatch(msg);
        }
        // Losing the capture cancels the press: released is still false unless this very message
        // was the button-up.
        if (plat_get_capture() != hwnd)
            break;
    }
    if (plat_get_capture() == hwnd)
        (void)plat_release_capture();
    // Whether the button acts or not, it is drawn up again before the caller sends its command.
    if (PlatWindow* window = plat_window_from_handle(hwnd)) {
        window->nc_pressed = 0;
        plat_window_call(window, PLAT_WM_NCPAINT, 1, 0);
    }
    return released && over;
}

} // namespace

// Takes window coordinates. The first match wins: client area, buttons, sizing border, caption,
// and HTBORDER for whatever else lies in the frame.
int32_t plat_window_nc_hit_test(PlatWindow* window, int32_t x, int32_t y)
{
    const int32_t width = window->window_rect.right - window->window_rect.left;
    const int32_t height = window->window_rect.bottom - window->window_rect.top;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return PLAT_HTNOWHERE;
    const PlatRect& c = window->client_in_window;
    if (contains_point(c, x, y))
        return PLAT_HTCLIENT;
    const Layout layout = layout_of(window);
    for (int i = 0; i < layout.count; ++i) {
        if (contains_point(layout.buttons[i].rect, x, y))
            return layout.buttons[i].hit;
    }
    const int32_t border = layout.border;
    // A maximized or minimized window keeps its thick frame but can't be sized by it.
    const bool sizing = (window->style & PLAT_WS_THICKFRAME) && !(window->style & (PLAT_WS_MAXIMIZE | PLAT_WS_MINIMIZE));
    if (sizing && (x < border || y < border || x >= width - border || y >= height - border)) {
        // Only the border strip sizes, but its corners reach GRIP pixels along it. With a border
        // of 4 in a 200 by 100 window, (10, 2) is top-left (13), (100, 2) is top (12) and (2, 50)
        // is left (10).
        const bool left = x < std::max(border, GRIP);
        const bool right = x >= width - std::max(border, GRIP);
        const bool top = y < std::max(border, GRIP);
        const bool bottom = y >= height - std::max(border, GRIP);
        // Zones in the layout of HTLEFT (10) to HTBOTTOMRIGHT (17).
        if (top)
            return left ? 13 : right ? 14 : 12;
        if (bottom)
            return left ? 16 : right ? HTBOTTOMRIGHT : 15;
        return left ? HTLEFT : 11;
    }
    if (layout.caption && contains_point(layout.title, x, y))
        return PLAT_HTCAPTION;
    return HTBORDER;
}

void plat_window_paint_frame(PlatWindow* window)
{
    // Cleared before the early returns, so a window without a frame doesn't stay marked as needing
    // paint.
    window->nc_dirty = false;
    const Layout layout = layout_of(window);
    const PlatRect& f = layout.frame;
    if (f.left == 0 && f.top == 0 && f.right == 0 && f.bottom == 0)
        return;
    PlatHdc dc = plat_get_window_dc(window->handle);
    if (!dc)
        return;
    const int32_t width = window->window_rect.right - window->window_rect.left;
    const int32_t height = window->window_rect.bottom - window->window_rect.top;
    const PlatRect& c = window->client_in_window;
    const PlatRect all{0, 0, width, height};
    // Only the frame: the client area is the procedure's.
    (void)plat_exclude_clip_rect(dc, c.left, c.top, c.right, c.bottom);
    fill(dc, all, window->nc_active ? PLAT_COLOR_ACTIVEBORDER : PLAT_COLOR_INACTIVEBORDER);
    // A border of two or more has room for the two-line raised edge; a single pixel gets one dark
    // line instead.
    if (layout.border >= 2) {
        edge(dc, all, true);
    } else if (layout.border == 1) {
        PlatHbrush frame = plat_create_solid_brush(plat_get_sys_color(PLAT_COLOR_3DDKSHADOW));
        (void)plat_frame_rect(dc, &all, frame);
        (void)plat_delete_object(frame);
    }
    if (layout.caption) {
        fill(dc, layout.title, window->nc_active ? PLAT_COLOR_ACTIVECAPTION : PLAT_COLOR_INACTIVECAPTION);
        PlatHfont font = caption_font(window);
        PlatRect text = layout.title;
        text.left += 4;
        // The last button is the leftmost, so the text ends two pixels before it. If that leaves
        // no room, no text is drawn.
        if (layout.count > 0)
            text.right = layout.buttons[layout.count - 1].rect.left - 2;
        if (!window->text.empty() && text.right > text.left) {
            PlatHgdiobj old = font ? plat_select_object(dc, font) : nullptr;
            (void)plat_set_bk_mode(dc, PLAT_TRANSPARENT);
            (void)plat_set_text_color(
                dc, plat_get_sys_color(window->nc_active ? PLAT_COLOR_CAPTIONTEXT : PLAT_COLOR_INACTIVECAPTIONTEXT));
            (void)plat_draw_text_w(dc, window->text.c_str(), static_cast<int32_t>(window->text.size()), &text,
                                   PLAT_DT_LEFT | PLAT_DT_VCENTER | PLAT_DT_SINGLELINE | PLAT_DT_NOPREFIX);
            if (old)
                (void)plat_select_object(dc, old);
        }
        const bool zoomed = (window->style & PLAT_WS_MAXIMIZE) != 0;
        for (int i = 0; i < layout.count; ++i)
            paint_button(dc, layout.buttons[i], window->nc_pressed == layout.buttons[i].hit, zoomed, font);
        // Deleted only now because the buttons use the font as well, for the help glyph.
        if (font)
            (void)plat_delete_object(font);
    }
    (void)plat_release_dc(window->handle, dc);
}

// Fills in the caller's structure in screen coordinates. Elements the window doesn't have stay
// marked invisible.
void plat_window_title_bar_info(PlatWindow* window, PlatTitleBarInfoEx* info)
{
    const Layout layout = layout_of(window);
    const PlatPoint origin = plat_window_screen_origin(window);
    auto on_screen = [&](const PlatRect& r) {
        return PlatRect{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
    };
    // The caller's size field is kept across the reset, which would otherwise wipe it.
    const uint32_t size = info->size;
    *info = PlatTitleBarInfoEx{};
    info->size = size;
    for (uint32_t& state : info->state)
        state = PLAT_STATE_SYSTEM_INVISIBLE;
    if (!layout.caption)
        return;
    info->title_bar = on_screen(layout.title);
    info->element[0] = info->title_bar;
    info->state[0] = 0;
    for (int i = 0; i < layout.count; ++i) {
        const Button& button = layout.buttons[i];
        // Fixed places in the arrays: 0 is the title bar, 2 minimize, 3 maximize, 4 help and 5
        // close. Element 1 is never filled in and stays invisible.
        const int element = button.hit == HTMINBUTTON   ? 2
                            : button.hit == HTMAXBUTTON ? 3
                            : button.hit == HTHELP      ? 4
                                                        : 5;
        info->element[element] = on_screen(button.rect);
        info->state[element] = button.enabled ? 0 : PLAT_STATE_SYSTEM_UNAVAILABLE;
    }
}

// Returns only after the button is released or the press is cancelled, since track_button runs its
// own message loop. A greyed button ignores the press.
void plat_window_nc_button_down(PlatWindow* window, int32_t hit, PlatLparam lparam)
{
    const PlatHwnd hwnd = window->handle;
    if (hit == PLAT_HTCAPTION) {
        plat_window_call(window, PLAT_WM_SYSCOMMAND, PLAT_SC_MOVE | PLAT_HTCAPTION, lparam);
        return;
    }
    if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        // The size command carries the edge in its low bits, counted from 1: HTLEFT (10) adds 1
        // and HTBOTTOMRIGHT (17) adds 8.
        plat_window_call(window, PLAT_WM_SYSCOMMAND, PLAT_SC_SIZE + static_cast<uint32_t>(hit - HTLEFT + 1), lparam);
        return;
    }
    if (hit != HTCLOSE && hit != HTMINBUTTON && hit != HTMAXBUTTON && hit != HTHELP)
        return;
    const Layout layout = layout_of(window);
    bool enabled = false;
    for (int i = 0; i < layout.count; ++i)
        enabled = enabled || (layout.buttons[i].hit == hit && layout.buttons[i].enabled);
    if (!enabled)
        return;
    window->nc_pressed = hit;
    plat_window_call(window, PLAT_WM_NCPAINT, 1, 0);
    if (!track_button(hwnd, hit))
        return;
    // The loop dispatches messages, so the window may be gone by now even though the button was
    // released over it.
    if (!(window = plat_window_from_handle(hwnd)))
        return;
    // The maximize button restores a window that is already maximized; the style is read after the
    // loop, so it is the current one.
    const uint32_t command = hit == HTCLOSE ? PLAT_SC_CLOSE
                             : hit == HTMINBUTTON ? PLAT_SC_MINIMIZE
                             : hit == HTHELP ? PLAT_SC_CONTEXTHELP
                             : (window->style & PLAT_WS_MAXIMIZE) ? PLAT_SC_RESTORE
                                                                   : PLAT_SC_MAXIMIZE;
    plat_window_call(window, PLAT_WM_SYSCOMMAND, command, lparam);
}

// Rewrites the message in place when the pointer is over the frame and otherwise leaves it as it
// was. While a window holds the capture nothing is tested, so tracking loops go on getting plain
// mouse messages.
void plat_input_hit_test(PlatThreadQueue* queue, PlatMsg* msg)
{
    const uint32_t message = msg->message;
    if (queue->capture || message < PLAT_WM_MOUSEMOVE || message > PLAT_WM_MBUTTONDBLCLK)
        return;
    PlatWindow* window = plat_window_from_handle(msg->hwnd);
    if (!window || window->queue != queue)
        return;
    // x goes in the low word and y in the high one. The masks keep negative coordinates to 16
    // bits: x = -5 becomes 0xFFFB and doesn't spill into y.
    const PlatLparam screen = static_cast<PlatLparam>((static_cast<uint32_t>(msg->pt.x) & 0xFFFF) |
                                                      ((static_cast<uint32_t>(msg->pt.y) & 0xFFFF) << 16));
    const PlatHwnd hwnd = msg->hwnd;
    const auto hit = static_cast<int32_t>(plat_window_call(window, PLAT_WM_NCHITTEST, 0, screen));
    if (!(window = plat_window_from_handle(hwnd)))
        return;
    // The cursor is settled on moves and on presses, not on releases or double clicks. The low
    // word of the parameter carries the hit code, the high word the mouse message.
    if (message == PLAT_WM_MOUSEMOVE || message == PLAT_WM_LBUTTONDOWN || message == PLAT_WM_RBUTTONDOWN ||
        message == PLAT_WM_MBUTTONDOWN) {
        plat_window_call(window, PLAT_WM_SETCURSOR, reinterpret_cast<PlatWparam>(hwnd),
                         static_cast<PlatLparam>((static_cast<uint32_t>(hit) & 0xFFFF) | (message << 16)));
        if (!plat_window_from_handle(hwnd))
            return;
    }
    if (hit == PLAT_HTCLIENT || hit == PLAT_HTNOWHERE || hit == PLAT_HTTRANSPARENT)
        return;
    // Works by offset, so the client and non-client mouse messages must be numbered in the same
    // order. The hit code replaces the key flags in wparam, and the position is now in screen
    // coordinates.
    msg->message = message - PLAT_WM_MOUSEMOVE + PLAT_WM_NCMOUSEMOVE;
    msg->wparam = static_cast<PlatWparam>(hit);
    msg->lparam = screen;
}
