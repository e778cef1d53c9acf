// This module implements the view record and the view tree: creation from
// the defaults record, reference counting and destruction into an inert
// record, linking and unlinking among siblings, the ancestor queries,
// coordinate translation, and the geometry, flag, cursor and caret setters
// with the invalidation and native-window updates each change needs.
#include <cstring>

#include "ui/database/queries/img_queries.h"
#include "ui/platform/internal/plat_view_state.h"
#include "ui/platform/plat_view.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Fills each handler slot that a view's table leaves empty, so the slots of a new view are never
// null.
int view_noop(ui_view*, void*)
{
    return 0;
}

// What is not set here stays zero: no parent, no window, an empty rectangle. A new view is hidden
// but has full alpha, so _ui_view_set_hidden with 0 is enough to show it. The cursor value
// DB_HANDLE_ERROR stands for "none of its own" and lets _ui_view_effective_cursor ask the parents.
ui_view make_defaults()
{
    ui_view defaults{};
    for (UiViewHandlerFn*& handler : defaults.handlers)
        handler = view_noop;
    defaults.cursor = static_cast<int32_t>(DB_HANDLE_ERROR);
    defaults.alpha = 255;
    defaults.hidden = 1;
    defaults.opaque = 1;
    defaults.component = DB_HANDLE_ERROR;
    return defaults;
}

// Serves as the template for new views, as the source of the do-nothing handlers during
// destruction, and as the inert content of a destroyed view that is still referenced.
const ui_view s_defaults = make_defaults();

ui_rect rect_of(const ui_view* view)
{
    return ui_rect{view->x, view->y, view->width, view->height};
}

bool same_rect(const ui_rect& a, const ui_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Whether the walk from start along next (or prev) links reaches stop; a
// null stop is the end of the list.
bool reaches(const ui_view* start, const ui_view* stop, bool forward)
{
    for (const ui_view* at = start; at != nullptr; at = forward ? at->next : at->prev) {
        if (at == stop)
            return true;
    }
    return stop == nullptr;
}

// The first sibling from start up to stop (exclusive) that overlaps view.
bool passes_overlap(const ui_view* view, const ui_view* start, const ui_view* stop, bool forward)
{
    // Siblings are placed relative to the same parent, so their rectangles compare without
    // translation.
    const ui_rect area = rect_of(view);
    for (const ui_view* at = start; at != nullptr && at != stop; at = forward ? at->next : at->prev) {
        const ui_rect other = rect_of(at);
        if (_ui_view_rects_overlap(&area, &other))
            return true;
    }
    return false;
}

// Expects a view that is in no list, and a sibling that is null or a child of parent. The first
// child is the front one. With children A and B, UI_VIEW_INSERT_AFTER A gives A, view, B, and
// after null gives view, A, B; the other mode with null gives A, B, view.
void link(ui_view* view, ui_view* parent, int32_t mode, ui_view* sibling)
{
    view->parent = parent;
    if (mode == UI_VIEW_INSERT_AFTER) {
        // Just behind sibling, or at the front.
        view->prev = sibling;
        view->next = sibling != nullptr ? sibling->next : parent->first_child;
    } else {
        // Just in front of sibling, or at the back.
        view->next = sibling;
        view->prev = sibling != nullptr ? sibling->prev : parent->last_child;
    }
    // A missing neighbour means the view is now at that end, so the parent's own pointer has to
    // change instead.
    if (view->prev != nullptr)
        view->prev->next = view;
    else
        parent->first_child = view;
    if (view->next != nullptr)
        view->next->prev = view;
    else
        parent->last_child = view;
    // The count covers the view's whole subtree, so the new parent and everything above it grow by
    // that number.
    if (view->windows != 0)
        _ui_view_count_windows(parent, view->windows);
}

// Children of a destroyed view lose their links to it and each other.
void detach_children(ui_view* view)
{
    ui_view* child = view->first_child;
    while (child != nullptr) {
        // Read before the links are cleared, or the walk would lose the rest of the list.
        ui_view* following = child->next;
        child->parent = nullptr;
        child->prev = nullptr;
        child->next = nullptr;
        child = following;
    }
    view->first_child = nullptr;
    view->last_child = nullptr;
    // The subtree is gone, so only the view's own window still counts.
    view->windows = view->window != nullptr ? 1 : 0;
}

// The closing steps of the geometry setters.
void geometry_changed(ui_view* view, const ui_rect& old_rect, bool invalidate_after)
{
    // The view already holds its new geometry here; old_rect is the only record of where it was.
    // The repaint comes last and so covers the new place.
    _ui_view_place_window(view);
    _ui_view_update_windows(view, &old_rect);
    if (invalidate_after)
        _ui_view_invalidate(view, nullptr);
}

} // namespace

// ---- Creation and lifetime -------------------------------------------------------------------

const ui_view* _ui_view_defaults()
{
    return &s_defaults;
}

// The size lets a larger record begin with a ui_view; a size not above UI_VIEW_BASE_SIZE, 0
// included, gives a plain one. Only the ui_view part is filled from the defaults. The caller holds
// the first reference.
ui_view* _ui_view_create(int32_t size, const ui_view_handler_table* table)
{
    const size_t bytes = size > UI_VIEW_BASE_SIZE ? static_cast<size_t>(size) : sizeof(ui_view);
    auto* view = static_cast<ui_view*>(getmem_null(bytes));
    if (view == nullptr)
        return nullptr;
    std::memcpy(view, &s_defaults, sizeof(ui_view));
    view->defaults = &s_defaults;
    view->refs = 1;
    if (table != nullptr) {
        for (int32_t i = 0; i < UI_VIEW_HANDLER_COUNT; ++i) {
            // A null slot in the table keeps the do-nothing handler.
            if (table->slots[i] != nullptr)
                view->handlers[i] = table->slots[i];
        }
    }
    return view;
}

void _ui_view_retain(ui_view* view)
{
    if (view != nullptr)
        ++view->refs;
}

// Frees the record when the count reaches 0. Children are not freed with it; they only lose their
// links and become roots of their own trees.
void _ui_view_release(ui_view* view)
{
    if (view == nullptr || --view->refs > 0)
        return;
    if (view->shape != nullptr)
        (void)_ui_gfx_region_delete(&view->shape);
    detach_children(view);
    freemem(view);
}

// The defaults pointer doubles as the sign of life: _ui_view_destroy clears it, while the memory
// stays valid for those who still hold a reference.
int _ui_view_is_live(const ui_view* view)
{
    return view != nullptr && view->defaults != nullptr ? 1 : 0;
}

// Takes the view apart, clears the caller's variable and drops one reference. Others may still
// hold the record, so it stays behind as an inert view until the last release.
void _ui_view_destroy(ui_view** variable)
{
    if (variable == nullptr || *variable == nullptr)
        return;
    ui_view* view = *variable;
    // A view that was already destroyed skips the taking apart, but the reference is still
    // dropped.
    if (view->defaults != nullptr) {
        // The handlers go first, so that nothing in the steps below can call back into the owner's
        // code.
        std::memcpy(view->handlers, view->defaults->handlers, sizeof view->handlers);
        _ui_view_drop_window(view);
        _ui_view_clear_pointers(view);
        // Hiding comes before _ui_view_forget, because the view must still be linked to its parent
        // when its area is invalidated.
        _ui_view_set_hidden(view, 1);
        _ui_view_forget(view);
        if (view->shape != nullptr)
            (void)_ui_gfx_region_delete(&view->shape);
        detach_children(view);
        // With other holders the ui_view part is reset to the defaults and only the count
        // survives. With 3 references the count stays 3 here and the release below makes it 2.
        // With 1 the record is about to be freed, so the reset is left out.
        if (view->refs >= 2) {
            const int32_t refs = view->refs;
            std::memcpy(view, &s_defaults, sizeof(ui_view));
            view->refs = refs;
        }
        view->defaults = nullptr;
    }
    *variable = nullptr;
    _ui_view_release(view);
}

// ---- Tree --------------------------------------------------------------------------------------

int _ui_view_insert(ui_view* view, ui_view* parent, int32_t mode, ui_view* sibling)
{
    // The answer 1 means only that the view changed places among its siblings and passed one it
    // overlaps. A refused call answers 0, and so does a successful insert under a new parent, so 0
    // does not tell failure from success.
    if (parent == nullptr || view == nullptr || view == sibling || (sibling != nullptr && sibling->parent != parent))
        return 0;
    // A view never goes under itself or its own subtree.
    if (_ui_view_is_ancestor(parent, view))
        return 0;
    // The view already stands where it is asked to go.
    if (view->parent == parent && (mode == UI_VIEW_INSERT_AFTER ? view->prev == sibling : view->next == sibling))
        return 0;
    ui_view* old_parent = view->parent;
    ui_window* remembered = nullptr;
    ui_view* old_prev = nullptr;
    ui_view* old_next = nullptr;
    // remembered is set when the native windows in the subtree need another parent window: for a
    // view that had no parent, or when the nearest window above it changes. Otherwise it stays
    // null and only the stacking order may need work.
    if (old_parent == nullptr) {
        remembered = _ui_view_window(parent);
    } else if (old_parent == parent) {
        // Saved now because _ui_view_unlink clears them, and the test at the end needs the old
        // place.
        old_prev = view->prev;
        old_next = view->next;
        (void)_ui_view_unlink(view);
    } else {
        ui_window* old_window = _ui_view_window(old_parent);
        (void)_ui_view_unlink(view);
        ui_window* new_window = _ui_view_window(parent);
        if (new_window != old_window)
            remembered = new_window;
    }
    link(view, parent, mode, sibling);
    if (remembered != nullptr)
        _ui_view_reparent_windows(view, remembered, sibling);
    else if (view->window != nullptr)
        _ui_view_restack_windows(view);
    if (old_parent != parent)
        return 0;
    // Only the siblings the view passed over can change what shows.
    if (reaches(view->next, old_next, true))
        return passes_overlap(view, view->next, old_next, true) ? 1 : 0;
    // Reached when the old next sibling is not ahead, so the view moved towards the back. If V, A,
    // B becomes A, B, V, the old next is A and the walk goes back over B and A. If A, B, V becomes
    // V, A, B, the old next is null, the forward walk above is taken and checks A and B.
    return passes_overlap(view, view->prev, old_prev, false) ? 1 : 0;
}

// Repaints only for the answer 1, a move within the same parent that changes what shows. For a
// view new to the parent the caller has to invalidate, as _ui_view_set_parent does.
void _ui_view_add_child(ui_view* parent, ui_view* view, int32_t mode, ui_view* sibling)
{
    if (_ui_view_insert(view, parent, mode, sibling) == 1) {
        _ui_view_invalidate(view, nullptr);
        _ui_view_update_windows(view, nullptr);
    }
}

int _ui_view_unlink(ui_view* view)
{
    if (view == nullptr || view->parent == nullptr)
        return 0;
    ui_view* parent = view->parent;
    if (view->prev != nullptr)
        view->prev->next = view->next;
    else
        parent->first_child = view->next;
    if (view->next != nullptr)
        view->next->prev = view->prev;
    else
        parent->last_child = view->prev;
    // Must run before the parent link is cleared; the ancestors lose the count of the whole
    // subtree, not just the view's own window.
    if (view->windows != 0)
        _ui_view_count_windows(parent, -view->windows);
    view->parent = nullptr;
    view->prev = nullptr;
    view->next = nullptr;
    return 1;
}

// The pointers are cleared only if the view really was in a tree; one without a parent is left as
// it is.
void _ui_view_forget(ui_view* view)
{
    if (_ui_view_unlink(view) != 0)
        _ui_view_clear_pointers(view);
}

int _ui_view_set_parent(ui_view* view, ui_view* parent)
{
    // A view under itself or under one of its own children would close a
    // loop in the tree.
    if (view == nullptr || parent == nullptr || _ui_view_is_ancestor(parent, view) != 0)
        return -1;
    if (view->parent == parent)
        return 0;
    // Once forgotten, the view has no parent, so the insert below treats it as new and looks for
    // the window its native windows now belong to. It becomes the front child.
    _ui_view_forget(view);
    _ui_view_add_child(parent, view, UI_VIEW_INSERT_AFTER, nullptr);
    // A view new to its parent repaints nowhere by itself.
    _ui_view_invalidate(view, nullptr);
    return 0;
}

// Changes the given view as well as everything above it. Unlinking a subtree with 2 windows adds
// -2 to its former parent and on up to the root.
void _ui_view_count_windows(ui_view* view, int32_t delta)
{
    for (ui_view* at = view; at != nullptr; at = at->parent)
        at->windows += delta;
}

ui_view* _ui_view_root(ui_view* view)
{
    if (view == nullptr)
        return nullptr;
    while (view->parent != nullptr)
        view = view->parent;
    return view;
}

// Answers the root's own window only, null if it has none, whereas _ui_view_window takes the
// nearest window on the way up.
ui_window* _ui_view_root_window(ui_view* view)
{
    ui_view* root = _ui_view_root(view);
    return root != nullptr ? root->window : nullptr;
}

ui_window* _ui_view_window(ui_view* view)
{
    for (ui_view* at = view; at != nullptr; at = at->parent) {
        if (at->window != nullptr)
            return at->window;
    }
    return nullptr;
}

// A view counts as its own ancestor here, so if b lies below a the answer is a itself. Views in
// separate trees have none and give null.
ui_view* _ui_view_common_ancestor(ui_view* a, ui_view* b)
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    for (ui_view* at = a; at != nullptr; at = at->parent) {
        if (_ui_view_is_ancestor(b, at))
            return at;
    }
    return nullptr;
}

// A view is its own ancestor too. _ui_view_insert and _ui_view_set_parent rely on that to refuse
// putting a view under itself.
int _ui_view_is_ancestor(const ui_view* view, const ui_view* candidate)
{
    if (candidate == nullptr)
        return 0;
    for (const ui_view* at = view; at != nullptr; at = at->parent) {
        if (at == candidate)
            return 1;
    }
    return 0;
}

// ---- Coordinates -----------------------------------------------------------------------------------

ui_point _ui_view_offset_in_root(const ui_view* view)
{
    ui_point offset{0, 0};
    // The root's own position is left out, since it does not lie within itself. With the root at
    // (100, 50), a child at (10, 20) and its child at (3, 4), the innermost view gives (13, 24).
    for (const ui_view* at = view; at != nullptr && at->parent != nullptr; at = at->parent) {
        offset.x += at->x;
        offset.y += at->y;
    }
    return offset;
}

ui_point _ui_view_offset_in(const ui_view* view, const ui_view* ancestor)
{
    ui_point offset{0, 0};
    // If ancestor is not above the view, the walk ends at the root and the answer equals that of
    // _ui_view_offset_in_root.
    for (const ui_view* at = view; at != nullptr && at != ancestor && at->parent != nullptr; at = at->parent) {
        offset.x += at->x;
        offset.y += at->y;
    }
    return offset;
}

// Goes from source up to its root, across to the other root if the trees differ, then down to
// target. A null view stands for the root of the other one. With source at (13, 24) and target at
// (10, 5) in one tree, the point (1, 1) becomes (14, 25) and then (4, 20).
void _ui_view_translate_coords(ui_view* target, ui_view* source, int32_t* x, int32_t* y)
{
    if (target == source || x == nullptr || y == nullptr)
        return;
    ui_view* target_root = _ui_view_root(target != nullptr ? target : source);
    ui_view* source_root = _ui_view_root(source != nullptr ? source : target);
    const ui_point from = _ui_view_offset_in_root(source);
    const ui_point to = _ui_view_offset_in_root(target);
    *x += from.x;
    *y += from.y;
    if (target_root != source_root)
        _ui_window_translate_coords(target_root != nullptr ? target_root->window : nullptr,
                                    source_root != nullptr ? source_root->window : nullptr, x, y);
    *x -= to.x;
    *y -= to.y;
}

// ---- Geometry ------------------------------------------------------------------------------------

void _ui_view_set_position(ui_view* view, const ui_point* position, int32_t after, int32_t before)
{
    if (view == nullptr || position == nullptr || (position->x == view->x && position->y == view->y))
        return;
    // Has to run while the fields still hold the old position, so that the area being left is
    // repainted. A view with its own window is left out, because geometry_changed places that
    // window.
    if (before != 0 && view->window == nullptr)
        _ui_view_invalidate(view, nullptr);
    const ui_rect old_rect = rect_of(view);
    view->x = position->x;
    view->y = position->y;
    geometry_changed(view, old_rect, after != 0 && view->window == nullptr);
}

void _ui_view_set_geometry(ui_view* view, const ui_rect* rect, int32_t after, int32_t before)
{
    if (view == nullptr || rect == nullptr || same_rect(*rect, rect_of(view)))
        return;
    if (before != 0 && view->window == nullptr)
        _ui_view_invalidate(view, nullptr);
    const ui_rect old_rect = rect_of(view);
    // A view with its own window needs no repaint when it only moves, but does when its size
    // changes.
    const bool resized = rect->width != view->width || rect->height != view->height;
    view->x = rect->x;
    view->y = rect->y;
    view->width = rect->width;
    view->height = rect->height;
    geometry_changed(view, old_rect, after != 0 && (view->window == nullptr || resized));
}

void _ui_view_set_size(ui_view* view, const ui_size* size, int32_t after, int32_t before)
{
    if (view == nullptr || size == nullptr || (size->width == view->width && size->height == view->height))
        return;
    if (before != 0 && view->window == nullptr)
        _ui_view_invalidate(view, nullptr);
    const ui_rect old_rect = rect_of(view);
    view->width = size->width;
    view->height = size->height;
    // Each call that gets here changes the size, so a view with its own window is invalidated too.
    geometry_changed(view, old_rect, after != 0);
}

// ---- Flags and properties ----------------------------------------------------------------------------

void _ui_view_set_hidden(ui_view* view, int32_t hidden)
{
    // Any non-zero value becomes 1, so that the comparison with the stored flag holds.
    hidden = hidden != 0 ? 1 : 0;
    if (view == nullptr || view->hidden == hidden)
        return;
    // Hiding invalidates before the flag changes and showing invalidates after it, so both happen
    // while the view counts as visible. With alpha 0 it shows nothing either way, and both are
    // skipped.
    if (hidden != 0 && view->alpha > 0)
        _ui_view_invalidate(view, nullptr);
    view->hidden = hidden;
    if (hidden == 0 && view->alpha > 0)
        _ui_view_invalidate(view, nullptr);
    _ui_view_update_windows(view, nullptr);
}

void _ui_view_set_alpha(ui_view* view, int32_t alpha)
{
    // Values outside the range are clamped: -5 becomes 0 and 300 becomes 255.
    alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    if (view == nullptr || view->alpha == alpha)
        return;
    const int32_t old_alpha = view->alpha;
    // A view turning invisible is invalidated while it still shows, so that
    // what it painted goes away.
    if (alpha == 0)
        _ui_view_invalidate(view, nullptr);
    view->alpha = alpha;
    if (alpha != 0)
        _ui_view_invalidate(view, nullptr);
    // The native windows are updated only when the view crosses between invisible and visible; 255
    // to 128 needs a repaint but no window update.
    if (old_alpha == 0 || alpha == 0)
        _ui_view_update_windows(view, nullptr);
}

void _ui_view_set_opaque(ui_view* view, int32_t opaque)
{
    opaque = opaque != 0 ? 1 : 0;
    if (view == nullptr || view->opaque == opaque)
        return;
    view->opaque = opaque;
    // The flag leads to a repaint only at full alpha; a view at 254 or less just stores it.
    if (view->alpha > 254)
        _ui_view_invalidate(view, nullptr);
}

void _ui_view_set_clip_window(ui_view* view, int32_t on)
{
    on = on != 0 ? 1 : 0;
    if (view == nullptr || view->clip_window == on)
        return;
    view->clip_window = on;
    _ui_view_update_windows(view, nullptr);
}

void _ui_view_set_ignore_input(ui_view* view, int32_t on)
{
    if (view != nullptr)
        view->ignore_input = on != 0 ? 1 : 0;
}

void _ui_view_set_chorded(ui_view* view, int32_t on)
{
    if (view != nullptr)
        view->chorded = on != 0 ? 1 : 0;
}

void _ui_view_set_text_input(ui_view* view, int32_t on)
{
    on = on != 0 ? 1 : 0;
    if (view == nullptr || view->text_input == on)
        return;
    view->text_input = on;
    // The flag takes effect at once only for the view with the focus; for others it is just
    // stored.
    if (view == _ui_view_get_focus())
        _ui_view_update_text_input(view);
}

void _ui_view_set_cursor(ui_view* view, const char* image_name)
{
    if (view == nullptr)
        return;
    // A null or empty name takes the view's own cursor away, so that it uses its parents' cursor
    // again.
    const auto cursor = static_cast<int32_t>(image_name != nullptr && image_name[0] != '\0'
                                                 ? _ui_image_db_find(image_name)
                                                 : DB_HANDLE_ERROR);
    if (cursor == view->cursor)
        return;
    view->cursor = cursor;
    // The view may be the one whose cursor shows now: under the pointer, grabbing or pressed.
    // Otherwise the view under the pointer may inherit from this one, so its cursor is worked out
    // again.
    ui_view* hover = _ui_view_get_hover();
    if (view == hover || view == _ui_view_get_grab() || view == _ui_view_get_pressed())
        _ui_view_apply_cursor(view);
    else if (hover != nullptr && _ui_view_is_ancestor(hover, view))
        _ui_view_apply_cursor(hover);
}

int32_t _ui_view_effective_cursor(const ui_view* view)
{
    for (const ui_view* at = view; at != nullptr; at = at->parent) {
        if (at->cursor != static_cast<int32_t>(DB_HANDLE_ERROR))
            return at->cursor;
    }
    return static_cast<int32_t>(DB_HANDLE_ERROR);
}

// The cursor is worked out from the given view, but set on the nearest window at or above it. A
// window whose view has clip_window set is passed over in favour of one further up.
void _ui_view_apply_cursor(ui_view* view)
{
    for (ui_view* at = view; at != nullptr; at = at->parent) {
        if (at->window != nullptr && at->clip_window == 0) {
            _ui_window_set_cursor(at->window, _ui_view_effective_cursor(view));
            return;
        }
    }
}

void _ui_view_set_caret(ui_view* view, const ui_rect* caret, const ui_rect* ime_area)
{
    if (view == nullptr)
        return;
    const ui_rect new_caret = caret != nullptr ? *caret : ui_rect{};
    const ui_rect new_area = ime_area != nullptr ? *ime_area : ui_rect{};
    // Equal rectangles are no reason to stop unless this view already owns the caret; a view that
    // takes it over must still go through the update.
    if (view == *_ui_view_pointer(UI_VIEW_CARET_OWNER) && same_rect(new_caret, view->caret) &&
        same_rect(new_area, view->ime_area))
        return;
    view->caret = new_caret;
    view->ime_area = new_area;
    _ui_view_update_caret(view);
}
