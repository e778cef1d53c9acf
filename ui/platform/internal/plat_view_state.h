// What the view layer's files share: the rectangle overlap test, the
// offsets of a view within its tree, and the clearing of the global view
// pointers when a view goes away. Main thread only.
#pragma once

#include "ui/platform/plat_view.h"

// Strict overlap of two half-open rectangles (empty ones never overlap).
// Inline: the painter asks it for every pair of siblings it meets.
[[nodiscard]] inline bool _ui_view_rects_overlap(const ui_rect* a, const ui_rect* b)
{
    return a->width > 0 && a->height > 0 && b->width > 0 && b->height > 0 && a->x < b->x + b->width &&
           b->x < a->x + a->width && a->y < b->y + b->height && b->y < a->y + a->height;
}
// The view's origin in its root's coordinates (a root's own position is
// never added).
[[nodiscard]] ui_point _ui_view_offset_in_root(const ui_view* view);
// The view's origin in the coordinates of its ancestor (or its root when
// ancestor is not one).
[[nodiscard]] ui_point _ui_view_offset_in(const ui_view* view, const ui_view* ancestor);
// Adds delta to the count of native windows of view's subtree and of
// every ancestor's (a window given or taken, a subtree linked or unlinked).
void _ui_view_count_windows(ui_view* view, int32_t delta);
// Clears every global view pointer naming view (the pressed one with its
// button and mask) and forgets it as the last counted press.
void _ui_view_clear_pointers(ui_view* view);
// 1 when the view still has the default handler of the slot.
[[nodiscard]] bool _ui_view_has_default_handler(const ui_view* view, int32_t slot);
// Puts the pointers, the press and click state and the pan back to
// their start (tests).
void _ui_view_reset_input();

