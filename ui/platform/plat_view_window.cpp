// This module implements the native windows that some views own: giving a
// view its window and taking it away, placing the window at the view's
// rectangle, stacking it in view order, moving it under the nearest
// windowed ancestor, and shaping (or hiding) it to the part of the view
// that is visible whenever the tree changes around it.
#include "coretools/services/ct_diag.h"
#include "ui/platform/internal/plat_view_state.h"
#include "ui/platform/plat_view.h"

namespace {

// The nearest ancestor (not the view itself) that has its own window.
ui_view* windowed_ancestor(ui_view* view)
{
    for (ui_view* at = view != nullptr ? view->parent : nullptr; at != nullptr; at = at->parent) {
        if (at->window != nullptr)
            return at;
    }
    return nullptr;
}

ui_window* parent_window_of(ui_view* view)
{
    return view != nullptr && view->parent != nullptr ? _ui_view_window(view->parent) : nullptr;
}

void show_window(ui_window* window, int32_t hide)
{
    _ui_window_set_hidden_many(&window, 1, hide, 0);
}

struct restack_search {
    ui_view* view;
    ui_window* parent_window;
    ui_window* reference;
    bool found;
};

void find_reference(ui_view* at, restack_search* search)
{
    // The view has a window, so a subtree without one holds neither the
    // view nor a reference.
    if (search->found || at->windows == 0)
        return;
    if (at == search->view) {
        search->found = true;
        return;
    }
    if (at->window != nullptr && parent_window_of(at) == search->parent_window && at->parent != nullptr)
        search->reference = at->window;
    for (ui_view* child = at->first_child; child != nullptr && !search->found; child = child->next)
        find_reference(child, search);
}

void move_window(ui_view* view, ui_window* parent_window)
{
    _ui_window_reparent(view->window, parent_window->native);
    _ui_view_restack_windows(view);
}

void reparent_inside(ui_view* view, ui_window* parent_window)
{
    for (ui_view* child = view->first_child; child != nullptr; child = child->next) {
        if (child->windows == 0)
            continue;
        if (child->window != nullptr) {
            if (parent_window_of(child) == parent_window)
                move_window(child, parent_window);
            continue;
        }
        reparent_inside(child, parent_window);
    }
}

void update_shape_of(ui_view* view, void* changed, void* old_rect)
{
    _ui_view_update_window_shape(view, static_cast<ui_view*>(changed), static_cast<const ui_rect*>(old_rect));
}

} // namespace

void _ui_view_add_window(ui_view* view)
{
    if (view == nullptr || view->window != nullptr)
        return;
    ui_window* ancestor = parent_window_of(view);
    if (ancestor == nullptr || ancestor->native == nullptr) {
        (void)dbg_err_crash("_ui_view_add_window", "Error %p %p", static_cast<void*>(ancestor), nullptr);
        return;
    }
    ui_window* window = _ui_window_create(sizeof(ui_window), nullptr, 0, ancestor->native);
    if (window == nullptr)
        return;
    if (window->native == nullptr) {
        _ui_window_destroy(&window);
        return;
    }
    _ui_view_set_window(view, window);
    _ui_view_restack_windows(view);
    if (view->hidden == 0)
        show_window(window, 0);
}

void _ui_view_set_window(ui_view* view, ui_window* window)
{
    if (view == nullptr || view->window == window)
        return;
    if (ui_window* old = view->window) {
        old->root_view = nullptr;
        old->handlers.event = old->defaults->handlers.event;
        _ui_view_count_windows(view, -1);
    }
    view->window = window;
    if (window == nullptr)
        return;
    _ui_view_count_windows(view, 1);
    window->root_view = view;
    window->handlers.event = _ui_view_window_event;
    _ui_view_place_window(view);
    _ui_view_update_windows(view, nullptr);
}

void _ui_view_drop_window(ui_view* view)
{
    if (view == nullptr || view->window == nullptr)
        return;
    ui_window* window = view->window;
    _ui_view_set_window(view, nullptr);
    _ui_window_destroy(&window);
}

void _ui_view_place_window(ui_view* view)
{
    if (view == nullptr || view->window == nullptr)
        return;
    const ui_view* ancestor = windowed_ancestor(view);
    if (ancestor == nullptr)
        return;
    const ui_point offset = _ui_view_offset_in(view, ancestor);
    const ui_rect rect{offset.x, offset.y, view->width, view->height};
    _ui_window_set_rect(view->window, &rect);
}

void _ui_view_walk_windows(ui_view* start, UiViewWalkFn* function, void* argument, void* data)
{
    // A subtree without native windows has nothing to visit.
    if (start == nullptr || function == nullptr || start->windows == 0)
        return;
    _ui_view_retain(start);
    if (start->window != nullptr)
        function(start, argument, data);
    for (ui_view* child = start->first_child; child != nullptr; child = child->next)
        _ui_view_walk_windows(child, function, argument, data);
    _ui_view_release(start);
}

void _ui_view_restack_windows(ui_view* view)
{
    if (view == nullptr || view->window == nullptr || view->parent == nullptr)
        return;
    ui_view* anchor = view->parent;
    while (anchor->window == nullptr && anchor->parent != nullptr)
        anchor = anchor->parent;
    restack_search search{view, _ui_view_window(view->parent), nullptr, false};
    find_reference(anchor, &search);
    ui_window* window = view->window;
    _ui_window_restack(&window, 1, 1, search.reference);
}

void _ui_view_reparent_windows(ui_view* view, ui_window* parent_window, ui_view*)
{
    if (view == nullptr || parent_window == nullptr || parent_window->native == nullptr)
        return;
    if (view->window != nullptr) {
        move_window(view, parent_window);
        return;
    }
    reparent_inside(view, parent_window);
}

void _ui_view_update_windows(ui_view* view, const ui_rect* old_rect)
{
    if (view == nullptr)
        return;
    // The windows of the view's subtree and of the siblings behind it (and
    // their subtrees): the walk ends once every window below the parent
    // has been met, and skips subtrees without one, so that hiding or
    // moving one view of many siblings costs no walk over all of them.
    ui_view* parent = view->parent;
    if (parent == nullptr) {
        _ui_view_walk_windows(view, update_shape_of, view, const_cast<ui_rect*>(old_rect));
    } else {
        int32_t unmet = parent->windows - (parent->window != nullptr ? 1 : 0);
        for (ui_view* at = view; at != nullptr && unmet > 0; at = at->next) {
            const int32_t here = at->windows;
            if (here == 0)
                continue;
            unmet -= here;
            _ui_view_walk_windows(at, update_shape_of, view, const_cast<ui_rect*>(old_rect));
        }
    }
    if (view->window == nullptr && parent != nullptr && parent->window != nullptr && parent->clip_window != 0)
        _ui_view_update_window_shape(parent, view, old_rect);
    ui_view* caret_owner = *_ui_view_pointer(UI_VIEW_CARET_OWNER);
    if (caret_owner != nullptr && _ui_view_root(caret_owner) == _ui_view_root(view))
        _ui_view_update_caret(caret_owner);
}

void _ui_view_update_window_shape(ui_view* windowed, ui_view* changed, const ui_rect* old_rect)
{
    if (windowed == nullptr || windowed->window == nullptr || windowed->parent == nullptr)
        return;
    if (changed != nullptr && windowed != changed) {
        // Only a change over the window's area can cover or uncover it.
        ui_point corner{0, 0};
        _ui_view_translate_coords(windowed, changed, &corner.x, &corner.y);
        const ui_rect mine{0, 0, windowed->width, windowed->height};
        const ui_rect now{corner.x, corner.y, changed->width, changed->height};
        bool touches = _ui_view_rects_overlap(&now, &mine);
        if (!touches && old_rect != nullptr) {
            const ui_rect before{corner.x + old_rect->x - changed->x, corner.y + old_rect->y - changed->y,
                                 old_rect->width, old_rect->height};
            touches = _ui_view_rects_overlap(&before, &mine);
        }
        if (!touches)
            return;
    }
    const ui_rect whole{0, 0, windowed->width, windowed->height};
    ui_gfx_region area = _ui_gfx_region_create_rect(&whole);
    ui_view* shows = nullptr;
    ui_gfx_region visible = _ui_view_visible_region(windowed, area, windowed->clip_window, 1, &shows);
    (void)_ui_gfx_region_delete(&area);
    if (visible == nullptr)
        show_window(windowed->window, 1);
    _ui_view_place_window(windowed);
    if (visible != nullptr) {
        // The window's region is in its own coordinates.
        const ui_point offset = _ui_view_offset_in(windowed, shows);
        (void)_ui_gfx_region_offset(visible, -offset.x, -offset.y);
    }
    _ui_window_set_region(windowed->window, visible);
    if (visible != nullptr && windowed->hidden == 0)
        show_window(windowed->window, 0);
}
