// The window stack: the toolkit's own order of its top-level and hosted
// windows, topmost first, which the native order follows when windows are
// restacked, shown and hidden; and the Windows row's restacking and
// showing, each done in one pass.
#include <vector>

#include "platform/display/plat_input.h"
#include "platform/display/plat_window.h"
#include "ui/platform/internal/plat_wnd_state.h"
#include "ui/platform/plat_winsvc.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Keeps a doubly linked stack of windows, topmost first, in the shared window module, and pushes
// its order and the windows' hidden flags out to native windows. Walks and hit tests read the list
// through common hidden and disabled filters. Restacking, showing and hiding update the list or
// flags first and then call the window row, because the native placement code reads both to decide
// where a window goes. The functions at the end do the native work, batching moves so that several
// windows change in one pass.
bool passes(const ui_window* window, int32_t include_hidden, int32_t include_disabled)
{
    return (include_hidden || !window->hidden) && (include_disabled || !window->disabled);
}

// The test starts with from itself, so callers wanting a neighbour pass node->below or
// node->above. A null from gives null, which covers both an empty stack and a walk off either end.
ui_window* first_passing(ui_window_node* from, bool downward, int32_t include_hidden, int32_t include_disabled)
{
    for (ui_window_node* node = from; node != nullptr; node = downward ? node->below : node->above) {
        if (passes(node->window, include_hidden, include_disabled))
            return node->window;
    }
    return nullptr;
}

// The position right below the nearest shown window above window in the
// stack that has a plain top-level window; HWND_TOP when none.
PlatHwnd place_below_shown_above(const ui_window* window)
{
    ui_window_node* node = _ui_window_stack_node(const_cast<ui_window*>(window));
    for (ui_window_node* at = node != nullptr ? node->above : nullptr; at != nullptr; at = at->above) {
        // Hidden flags are updated before any native call, so a window being shown in the same
        // batch already counts as shown here and can serve as the position for the ones below it.
        if (at->window->hidden)
            continue;
        if (PlatHwnd top = _uint_plain_top_level(at->window))
            return top;
    }
    return PLAT_HWND_TOP;
}

} // namespace

// Resolves a window to the native top-level window that can take part in ordinary restacking, or
// null. Topmost windows are refused because the system keeps them in a band above all others, so
// they cannot be chained or positioned with the rest. The handle is also checked to be still
// alive.
PlatHwnd _uint_plain_top_level(const ui_window* window)
{
    if (window == nullptr || window->native == nullptr)
        return nullptr;
    const PlatHwnd top = _uint_window_top_level(window);
    if (top == nullptr || !plat_is_window(top) || (_uint_ex_style(top) & PLAT_WS_EX_TOPMOST))
        return nullptr;
    return top;
}

// ---- Walks ------------------------------------------------------------------------------

ui_window* _ui_window_stack_top(int32_t include_hidden, int32_t include_disabled)
{
    return first_passing(_ui_window_module().top, true, include_hidden, include_disabled);
}

// A window that is not in the stack gives null, the same answer as a stacked window with nothing
// suitable beneath it.
ui_window* _ui_window_stack_below(ui_window* window, int32_t include_hidden, int32_t include_disabled)
{
    ui_window_node* node = _ui_window_stack_node(window);
    return node != nullptr ? first_passing(node->below, true, include_hidden, include_disabled) : nullptr;
}

ui_window* _ui_window_stack_above(ui_window* window, int32_t include_hidden, int32_t include_disabled)
{
    ui_window_node* node = _ui_window_stack_node(window);
    return node != nullptr ? first_passing(node->above, false, include_hidden, include_disabled) : nullptr;
}

// Walks from the top, so where windows overlap the upper one wins. A window rejected by the
// filters does not block the point; the search goes on to what lies beneath it.
ui_window* _ui_window_at_screen_point(ui_point point, int32_t include_hidden, int32_t include_disabled)
{
    for (ui_window_node* node = _ui_window_module().top; node != nullptr; node = node->below) {
        const ui_window* window = node->window;
        if (!passes(window, include_hidden, include_disabled))
            continue;
        const ui_rect& r = window->rect;
        // Right and bottom edges are exclusive: with x 10 and width 5, points 10 to 14 hit and 15
        // misses. Windows that touch therefore never both claim a point, and an empty rectangle
        // matches nothing.
        if (point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height)
            return node->window;
    }
    return nullptr;
}

// ---- Changes -----------------------------------------------------------------------------

ui_window_node* _ui_window_stack_node(ui_window* window)
{
    if (window == nullptr)
        return nullptr;
    for (ui_window_node* node = _ui_window_module().top; node != nullptr; node = node->below) {
        if (node->window == window)
            return node;
    }
    return nullptr;
}

// Detaches the node but neither frees it nor releases its window, so insert can reuse it for a
// move. The module's top and bottom change only if they point at this node, so a node that is
// already detached leaves them alone.
void _ui_window_stack_unlink(ui_window_node* node)
{
    if (node == nullptr)
        return;
    ui_window_module& m = _ui_window_module();
    if (node->above != nullptr)
        node->above->below = node->below;
    else if (m.top == node)
        m.top = node->below;
    if (node->below != nullptr)
        node->below->above = node->above;
    else if (m.bottom == node)
        m.bottom = node->above;
    node->above = nullptr;
    node->below = nullptr;
}

// Puts the window directly below anchor, or at the top when anchor is null, moving its existing
// node if it has one. The stack holds one reference per node, taken when the node is created and
// not on a move. If no memory is left the stack stays as it was, without a report.
void _ui_window_stack_insert(ui_window* window, ui_window_node* anchor)
{
    if (window == nullptr)
        return;
    ui_window_module& m = _ui_window_module();
    ui_window_node* node = _ui_window_stack_node(window);
    if (node != nullptr) {
        // Already in place, or asked to go below itself. The second case must stop here, since
        // unlinking the node would leave the anchor outside the list.
        if (node == anchor || (anchor != nullptr ? node->above == anchor : m.top == node))
            return;
        // Must come before the anchor's links are read below, because unlinking may change
        // anchor->below or the module's top.
        _ui_window_stack_unlink(node);
    } else {
        node = static_cast<ui_window_node*>(getmem(sizeof(ui_window_node)));
        if (node == nullptr)
            return;
        node->window = window;
        _ui_window_retain(window);
    }
    if (anchor == nullptr) {
        node->below = m.top;
        node->above = nullptr;
        if (m.top != nullptr)
            m.top->above = node;
        m.top = node;
        // The list was empty, so the new node is both ends.
        if (m.bottom == nullptr)
            m.bottom = node;
        return;
    }
    node->above = anchor;
    node->below = anchor->below;
    if (anchor->below != nullptr)
        anchor->below->above = node;
    else
        m.bottom = node;
    anchor->below = node;
}

// Undoes an insert: the release balances the retain made when the node was created. It comes last,
// after the list has stopped pointing at the window.
void _ui_window_stack_remove(ui_window* window)
{
    ui_window_node* node = _ui_window_stack_node(window);
    if (node == nullptr)
        return;
    _ui_window_stack_unlink(node);
    freemem(node);
    _ui_window_release(window);
}

// ---- Front end -------------------------------------------------------------------------------

void _ui_window_restack(ui_window* const* windows, int32_t count, int32_t below, ui_window* reference)
{
    if (windows == nullptr || count <= 0)
        return;
    bool any_stacked = false;
    for (int32_t i = 0; i < count && !any_stacked; ++i)
        any_stacked = _ui_window_stack_node(windows[i]) != nullptr;
    // With none of the windows stacked, the request goes to the row unchanged and the stack is not
    // touched. One stacked window is enough to take the other path, where insert gives the rest
    // nodes too.
    if (!any_stacked) {
        (void)_ui_window_row().restack(windows, count, below, reference);
        return;
    }
    ui_window_module& m = _ui_window_module();
    ui_window_node* anchor = nullptr;
    if (reference != nullptr) {
        if (ui_window_node* node = _ui_window_stack_node(reference))
            anchor = below ? node : node->above;
    } else if (!below) {
        anchor = m.bottom;
    }
    // An anchor among the moved windows moves with them: insert below the
    // first window above it that stays.
    for (;;) {
        // With A, B, C stacked and B, C moving below C, the anchor steps from C to B to A, and the
        // order stays A, B, C. Running off the top leaves a null anchor, meaning the top.
        bool moved = false;
        for (int32_t i = 0; anchor != nullptr && i < count; ++i)
            moved = moved || anchor->window == windows[i];
        if (!moved || anchor == nullptr)
            break;
        anchor = anchor->above;
    }
    // Backwards, because each insert lands right below the same anchor and pushes the earlier ones
    // down: X, Y below A goes A, Y and then A, X, Y.
    for (int32_t i = count - 1; i >= 0; --i)
        _ui_window_stack_insert(windows[i], anchor);
    if (anchor == nullptr) {
        (void)_ui_window_row().restack(windows, count, 1, nullptr);
        return;
    }
    // The native call gets everything from the top down to the anchor, followed by the moved
    // windows, as one chain placed at the top. Moving D below B in A, B, C, D passes A, B, D,
    // which leaves C beneath them. No window appears twice through the anchor part, since the
    // moved ones now sit below it.
    std::vector<ui_window*> list;
    for (ui_window_node* node = anchor; node != nullptr; node = node->above)
        list.insert(list.begin(), node->window);
    list.insert(list.end(), windows, windows + count);
    (void)_ui_window_row().restack(list.data(), static_cast<int32_t>(list.size()), 1, nullptr);
}

// Windows that are null or already in the wanted state are dropped, so the row sees only real
// changes. When raising, each shown window goes to the top in turn, so the last one in the array
// ends up topmost.
void _ui_window_set_hidden_many(ui_window* const* windows, int32_t count, int32_t hide, int32_t raise)
{
    if (windows == nullptr || count <= 0)
        return;
    std::vector<ui_window*> changed;
    ui_window* activate = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        ui_window* window = windows[i];
        if (window == nullptr || (window->hidden != 0) == (hide != 0))
            continue;
        window->hidden = hide ? 1 : 0;
        if (hide) {
            // A replacement for the focus is looked up only when this is the sole change, which
            // matches show_many: it uses activate for a single window and ignores it for a batch.
            // The focus is read before the window is forgotten.
            if (i == count - 1 && changed.empty() && window == _ui_window_get_focus()) {
                ui_window* fallback = _ui_window_get_fallback_focus();
                if (fallback != nullptr && !fallback->hidden && !fallback->disabled)
                    activate = fallback;
            }
            _ui_window_forget(window);
        } else if (raise && _ui_window_stack_node(window) != nullptr) {
            _ui_window_stack_insert(window, nullptr);
        }
        changed.push_back(window);
    }
    if (!changed.empty())
        (void)_ui_window_row().show_many(changed.data(), static_cast<int32_t>(changed.size()), activate);
}

// Unlike the many-window form, showing here raises a stacked window without being asked. Flag and
// stack are settled before the row is called.
void _ui_window_set_hidden_animated(ui_window* window, int32_t hide, int32_t duration, int32_t direction)
{
    if (window == nullptr || (window->hidden != 0) == (hide != 0))
        return;
    window->hidden = hide ? 1 : 0;
    if (hide)
        _ui_window_forget(window);
    else if (_ui_window_stack_node(window) != nullptr)
        _ui_window_stack_insert(window, nullptr);
    (void)_ui_window_row().show_animated(window, duration, direction);
}

// ---- The Windows row ---------------------------------------------------------------------------

int _uint_window_restack(ui_window* const* windows, int32_t count, int32_t below, ui_window* reference)
{
    PlatHwnd first = below ? PLAT_HWND_TOP : PLAT_HWND_BOTTOM;
    if (reference != nullptr)
        first = below ? reference->native : plat_get_window(reference->native, PLAT_GW_HWNDPREV);
    // No previous window means reference is already first among its siblings, so above it is the
    // top.
    if (reference != nullptr && !below && first == nullptr)
        first = PLAT_HWND_TOP;
    const uint32_t keep = PLAT_SWP_NOACTIVATE | PLAT_SWP_NOMOVE | PLAT_SWP_NOSIZE;
    if (_uint_is_child(windows[0]->native)) {
        if (count == 1)
            return plat_set_window_pos(windows[0]->native, first, 0, 0, 0, 0, keep) ? 0 : -1;
        PlatHdwp defer = plat_begin_defer_window_pos(count);
        PlatHwnd after = first;
        for (int32_t i = 0; i < count && defer != nullptr; ++i) {
            // A failed defer returns null and the batch is lost, so the loop stops and the batch
            // is not ended.
            defer = plat_defer_window_pos(defer, windows[i]->native, after, 0, 0, 0, 0, keep);
            after = windows[i]->native;
        }
        return defer != nullptr && plat_end_defer_window_pos(defer) ? 0 : -1;
    }
    // The base is the lowest window that can be moved; the ones without a plain top-level window
    // are passed over. If none is left there is nothing to do, which counts as success.
    int32_t base = -1;
    for (int32_t i = count - 1; i >= 0 && base < 0; --i) {
        if (_uint_plain_top_level(windows[i]) != nullptr)
            base = i;
    }
    if (base < 0)
        return 0;
    // Each window is owned for a moment by the one after it, so that the
    // one move of the base carries the chain in order.
    struct Kept {
        PlatHwnd window;
        PlatHwnd owner;
    };
    std::vector<Kept> kept;
    PlatHwnd next = _uint_plain_top_level(windows[base]);
    for (int32_t i = base - 1; i >= 0; --i) {
        const PlatHwnd top = _uint_plain_top_level(windows[i]);
        if (top == nullptr)
            continue;
        // The system keeps an owned window above its owner. For A, B, C the base is C, B becomes
        // owned by C and A by B, so moving C brings along B and then A above it. The real owner is
        // saved first.
        kept.push_back({top, reinterpret_cast<PlatHwnd>(plat_get_window_long_ptr_w(top, PLAT_GWLP_HWNDPARENT))});
        (void)plat_set_window_long_ptr_w(top, PLAT_GWLP_HWNDPARENT, reinterpret_cast<intptr_t>(next));
        next = top;
    }
    const int32_t done = plat_set_window_pos(_uint_plain_top_level(windows[base]), first, 0, 0, 0, 0, keep);
    // The owners are put back whether or not the move succeeded, last change first.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        (void)plat_set_window_long_ptr_w(it->window, PLAT_GWLP_HWNDPARENT, reinterpret_cast<intptr_t>(it->owner));
    return done ? 0 : -1;
}

int _uint_window_show_many(ui_window* const* windows, int32_t count, ui_window* activate)
{
    const uint32_t keep = PLAT_SWP_NOACTIVATE | PLAT_SWP_NOMOVE | PLAT_SWP_NOSIZE;
    if (count > 1) {
        PlatHdwp defer = plat_begin_defer_window_pos(count);
        // Last to first suits raised windows, whose last entry is topmost in the stack: for A, B
        // the stack reads B, A, so B is placed first and A can then go below it.
        for (int32_t i = count - 1; i >= 0 && defer != nullptr; --i) {
            ui_window* window = windows[i];
            if (window->hidden)
                defer = plat_defer_window_pos(defer, window->native, nullptr, 0, 0, 0, 0,
                                              PLAT_SWP_HIDEWINDOW | PLAT_SWP_NOZORDER | keep);
            else
                defer = plat_defer_window_pos(defer, window->native, place_below_shown_above(window), 0, 0, 0, 0,
                                              PLAT_SWP_SHOWWINDOW | keep);
        }
        return defer != nullptr && plat_end_defer_window_pos(defer) ? 0 : -1;
    }
    ui_window* window = windows[0];
    const PlatHwnd hwnd = window->native;
    if (window->hidden) {
        // Hides the window and brings its successor forward in one batch, rather than leaving a
        // gap between the two steps. A child window qualifies as successor only if it has a host,
        // and it is then the top-level window that is raised.
        if (activate != nullptr && activate->native != nullptr &&
            (activate->host != nullptr || !_uint_is_child(activate->native))) {
            const PlatHwnd top = _uint_window_top_level(activate);
            const PlatHwnd foreground = plat_get_foreground_window();
            // The successor is activated only if the foreground window belongs to the same thread
            // as the window being hidden. Otherwise its call changes neither order nor activation,
            // so focus is not pulled from elsewhere.
            const bool ours = foreground != nullptr &&
                              plat_get_window_thread_process_id(foreground, nullptr) ==
                                  plat_get_window_thread_process_id(hwnd, nullptr);
            PlatHdwp defer = plat_begin_defer_window_pos(2);
            defer = plat_defer_window_pos(defer, hwnd, nullptr, 0, 0, 0, 0,
                                          PLAT_SWP_HIDEWINDOW | PLAT_SWP_NOZORDER | keep);
            if (defer != nullptr)
                defer = plat_defer_window_pos(defer, top, PLAT_HWND_TOP, 0, 0, 0, 0,
                                              PLAT_SWP_NOMOVE | PLAT_SWP_NOSIZE |
                                                  (ours ? 0 : PLAT_SWP_NOACTIVATE | PLAT_SWP_NOZORDER));
            return defer != nullptr && plat_end_defer_window_pos(defer) ? 0 : -1;
        }
        (void)plat_show_window(hwnd, PLAT_SW_HIDE);
        // ShowWindow reports the earlier visibility, not success, so its result is ignored here
        // and below.
        return 0;
    }
    if (window->maximised && !window->full_screen) {
        (void)plat_show_window(hwnd, PLAT_SW_SHOWMAXIMIZED);
        return 0;
    }
    if (!_uint_is_child(hwnd)) {
        // Showing at the stack's position keeps the native order in step. When no shown window
        // lies above, the plain show below is enough, and it does not activate.
        const PlatHwnd after = place_below_shown_above(window);
        if (after != PLAT_HWND_TOP)
            return plat_set_window_pos(hwnd, after, 0, 0, 0, 0, PLAT_SWP_SHOWWINDOW | keep) ? 0 : -1;
    }
    (void)plat_show_window(hwnd, PLAT_SW_SHOWNA);
    return 0;
}

// Child and layered windows are not animated and go through the ordinary show or hide. The hidden
// flag must already hold the new state, since it picks the direction of the change.
int _uint_window_show_animated(ui_window* window, int32_t duration, int32_t direction)
{
    const PlatHwnd hwnd = window->native;
    if (_uint_is_child(hwnd) || (_uint_ex_style(hwnd) & PLAT_WS_EX_LAYERED))
        return _uint_window_show_many(&window, 1, nullptr);
    uint32_t flags = 0;
    if (window->hidden) {
        flags = PLAT_AW_HIDE;
    } else {
        // Directions 1 to 9 read as a 3 by 3 grid, row by row: 1 slides up and to the left, 5
        // opens from the centre, 6 slides to the right, 9 down and to the right. Anything outside
        // that range blends.
        static constexpr uint32_t slides[10] = {
            PLAT_AW_BLEND,
            PLAT_AW_SLIDE | PLAT_AW_HOR_NEGATIVE | PLAT_AW_VER_NEGATIVE,
            PLAT_AW_SLIDE | PLAT_AW_VER_NEGATIVE,
            PLAT_AW_SLIDE | PLAT_AW_HOR_POSITIVE | PLAT_AW_VER_NEGATIVE,
            PLAT_AW_SLIDE | PLAT_AW_HOR_NEGATIVE,
            PLAT_AW_SLIDE | PLAT_AW_CENTER,
            PLAT_AW_SLIDE | PLAT_AW_HOR_POSITIVE,
            PLAT_AW_SLIDE | PLAT_AW_HOR_NEGATIVE | PLAT_AW_VER_POSITIVE,
            PLAT_AW_SLIDE | PLAT_AW_VER_POSITIVE,
            PLAT_AW_SLIDE | PLAT_AW_HOR_POSITIVE | PLAT_AW_VER_POSITIVE,
        };
        flags = direction >= 1 && direction <= 9 ? slides[direction] : PLAT_AW_BLEND;
        (void)_uint_window_restack(&window, 1, 1, nullptr);
    }
    (void)_uint_animate_window(hwnd, static_cast<uint32_t>(duration), flags);
    return 0;
}
