// The system move and size loop (WM_SYSCOMMAND SC_MOVE / SC_SIZE), the
// layer's own as it runs without a window manager: the window captures the
// pointer, follows it between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE (each
// step offered to the procedure as WM_MOVING / WM_SIZING, whose rectangle
// it may change) and ends when the button is released. From the keyboard
// (no button down at the start) the arrows move or size in steps, a click
// or Enter ends it; Escape puts the window back where it was. Other
// messages (timers, paints, posted ones) are dispatched meanwhile; input
// belongs to the loop.
#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t KEY_STEP = 8;  // pixels per arrow key

struct Track {
    PlatHwnd hwnd;
    bool sizing;
    uint32_t edge;         // WMSZ edge being sized (0: not chosen yet)
    bool keyboard;         // started without the button down
    PlatPoint start;       // pointer where the loop started, screen
    PlatPoint pointer;     // where the pointer (or the arrows) has got to
    PlatRect original;     // window rectangle at the start, screen
    PlatMinMaxInfo limits;
};

bool edge_moves_left(uint32_t edge)
{
    return edge == PLAT_WMSZ_LEFT || edge == PLAT_WMSZ_TOPLEFT || edge == PLAT_WMSZ_BOTTOMLEFT;
}
bool edge_moves_right(uint32_t edge)
{
    return edge == PLAT_WMSZ_RIGHT || edge == PLAT_WMSZ_TOPRIGHT || edge == PLAT_WMSZ_BOTTOMRIGHT;
}
bool edge_moves_top(uint32_t edge)
{
    return edge == PLAT_WMSZ_TOP || edge == PLAT_WMSZ_TOPLEFT || edge == PLAT_WMSZ_TOPRIGHT;
}
bool edge_moves_bottom(uint32_t edge)
{
    return edge == PLAT_WMSZ_BOTTOM || edge == PLAT_WMSZ_BOTTOMLEFT || edge == PLAT_WMSZ_BOTTOMRIGHT;
}

// The rectangle the pointer asks for: moved by its travel, or the chosen
// edges moved within the tracking sizes.
PlatRect wanted_rect(const Track& track)
{
    const int32_t dx = track.pointer.x - track.start.x;
    const int32_t dy = track.pointer.y - track.start.y;
    PlatRect r = track.original;
    if (!track.sizing)
        return PlatRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    const PlatPoint& low = track.limits.min_track_size;
    const PlatPoint& high = track.limits.max_track_size;
    if (edge_moves_left(track.edge))
        r.left = std::clamp(r.left + dx, r.right - high.x, r.right - low.x);
    if (edge_moves_right(track.edge))
        r.right = std::clamp(r.right + dx, r.left + low.x, r.left + high.x);
    if (edge_moves_top(track.edge))
        r.top = std::clamp(r.top + dy, r.bottom - high.y, r.bottom - low.y);
    if (edge_moves_bottom(track.edge))
        r.bottom = std::clamp(r.bottom + dy, r.top + low.y, r.top + high.y);
    return r;
}

// Places the window at a screen rectangle (a child in its parent's client
// coordinates).
void place_tracked(PlatHwnd hwnd, PlatRect rect, bool sizing)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (!window)
        return;
    if (window->parent) {
        PlatPoint corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
        (void)plat_map_window_points(nullptr, window->parent, corners, 2);
        rect = PlatRect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    plat_set_window_pos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                        PLAT_SWP_NOZORDER | PLAT_SWP_NOACTIVATE | (sizing ? 0 : PLAT_SWP_NOSIZE));
}

// One step: the procedure sees the rectangle (and may change it) before
// the window goes there.
void step_tracked(const Track& track)
{
    if (track.sizing && track.edge == 0)
        return;
    PlatRect rect = wanted_rect(track);
    PlatRect now{};
    if (!plat_get_window_rect(track.hwnd, &now))
        return;
    plat_send_message_w(track.hwnd, track.sizing ? PLAT_WM_SIZING : PLAT_WM_MOVING, track.sizing ? track.edge : 0,
                        reinterpret_cast<PlatLparam>(&rect));
    if (std::memcmp(&rect, &now, sizeof rect) != 0)
        place_tracked(track.hwnd, rect, track.sizing);
}

enum class MoveOutcome { Going, Accept, Cancel, Quit };

// An arrow from the keyboard: a step of the pointer; sizing without an
// edge chooses the edge first.
void arrow(Track& track, uint32_t vk)
{
    if (track.sizing && track.edge == 0) {
        track.edge = vk == PLAT_VK_LEFT ? PLAT_WMSZ_LEFT : vk == PLAT_VK_RIGHT ? PLAT_WMSZ_RIGHT
                     : vk == PLAT_VK_UP ? PLAT_WMSZ_TOP : PLAT_WMSZ_BOTTOM;
        return;
    }
    track.pointer.x += vk == PLAT_VK_LEFT ? -KEY_STEP : vk == PLAT_VK_RIGHT ? KEY_STEP : 0;
    track.pointer.y += vk == PLAT_VK_UP ? -KEY_STEP : vk == PLAT_VK_DOWN ? KEY_STEP : 0;
    step_tracked(track);
}

MoveOutcome handle_tracked(Track& track, const PlatMsg& msg)
{
    switch (msg.message) {
    case PLAT_WM_MOUSEMOVE:
        track.pointer = msg.pt;
        step_tracked(track);
        return MoveOutcome::Going;
    case PLAT_WM_LBUTTONUP:
        return track.keyboard ? MoveOutcome::Going : MoveOutcome::Accept;
    case PLAT_WM_LBUTTONDOWN:
        return track.keyboard ? MoveOutcome::Accept : MoveOutcome::Going;
    case PLAT_WM_KEYDOWN:
    case PLAT_WM_SYSKEYDOWN:
        if (msg.wparam == PLAT_VK_ESCAPE)
            return MoveOutcome::Cancel;
        if (msg.wparam == PLAT_VK_RETURN)
            return MoveOutcome::Accept;
        if (msg.wparam >= PLAT_VK_LEFT && msg.wparam <= PLAT_VK_DOWN)
            arrow(track, static_cast<uint32_t>(msg.wparam));
        return MoveOutcome::Going;
    default:
        break;
    }
    plat_modal_loop_dispatch(msg);
    return MoveOutcome::Going;
}

}  // namespace

void plat_modal_loop_dispatch(const PlatMsg& msg)
{
    const bool input = (msg.message >= PLAT_WM_KEYFIRST && msg.message <= PLAT_WM_KEYLAST) ||
                       (msg.message >= PLAT_WM_MOUSEFIRST && msg.message <= PLAT_WM_MOUSELAST) ||
                       (msg.message >= PLAT_WM_NCMOUSEMOVE && msg.message <= PLAT_WM_NCLBUTTONUP);
    if (input)
        return;
    plat_translate_message(&msg);
    plat_dispatch_message_w(&msg);
}

void plat_window_move_size_loop(PlatWindow* window, uint32_t command, PlatLparam lparam)
{
    if (window->style & (PLAT_WS_MINIMIZE | PLAT_WS_MAXIMIZE))
        return;
    Track track{};
    track.hwnd = window->handle;
    track.sizing = (command & 0xFFF0) == PLAT_SC_SIZE;
    track.edge = track.sizing && (command & 0xF) <= PLAT_WMSZ_BOTTOMRIGHT ? command & 0xF : 0;
    track.keyboard = !(plat_get_key_state(static_cast<int32_t>(PLAT_VK_LBUTTON)) & 0x8000);
    if (!plat_get_window_rect(track.hwnd, &track.original))
        return;
    plat_window_min_max_info(window, &track.limits);
    if (!track.keyboard && lparam != 0)
        track.start = PlatPoint{static_cast<int16_t>(lparam & 0xFFFF), static_cast<int16_t>((lparam >> 16) & 0xFFFF)};
    else if (!track.keyboard)
        track.start = plat_queue_current()->last_message.pt;
    else
        (void)plat_get_cursor_pos(&track.start);
    track.pointer = track.start;

    // The loop is the thread's move-size state from its first message to
    // its last, as GetGUIThreadInfo reports it.
    PlatThreadQueue* queue = plat_queue_current();
    const PlatHwnd outer = queue->move_size;
    queue->move_size = track.hwnd;
    plat_send_message_w(track.hwnd, PLAT_WM_ENTERSIZEMOVE, 0, 0);
    if (!plat_is_window(track.hwnd)) {
        queue->move_size = outer;
        return;
    }
    plat_set_capture(track.hwnd);
    MoveOutcome outcome = MoveOutcome::Going;
    while (outcome == MoveOutcome::Going) {
        PlatMsg msg;
        const int32_t got = plat_get_message_w(&msg, nullptr, 0, 0);
        if (got == 0) {
            outcome = MoveOutcome::Quit;
            plat_post_quit_message(static_cast<int32_t>(msg.wparam));
            break;
        }
        if (got < 0)
            break;
        outcome = handle_tracked(track, msg);
        // Another window took the capture, or the window went: the loop ends
        // where the window is.
        if (!plat_is_window(track.hwnd)) {
            queue->move_size = outer;
            return;
        }
        if (plat_get_capture() != track.hwnd)
            break;
    }
    if (outcome == MoveOutcome::Cancel)
        place_tracked(track.hwnd, track.original, track.sizing);
    if (plat_get_capture() == track.hwnd)
        plat_release_capture();
    queue->move_size = outer;
    if (plat_is_window(track.hwnd))
        plat_send_message_w(track.hwnd, PLAT_WM_EXITSIZEMOVE, 0, 0);
}
