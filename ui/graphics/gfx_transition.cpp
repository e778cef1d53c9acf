// View transitions: a table of 256 records, each cross-fading an area from
// its old look (the before image) to its new look (the after image) in
// frames that the platform's animation timer drives, blended in a context
// of their own; the platform row's hooks may take the work over.
#include <initializer_list>

#include "coretools/services/ct_diag.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/ui_init.h"

namespace {

// Runs cross-fades from begin through end to release, using a fixed table of records. Begin offers
// the work to the platform hooks first; if they decline, it claims a record and hands out images
// for the caller to draw the old and new looks into. End finds the record through the index stored
// in the image's flags, draws the first frame and starts the animation. Each animation step sets
// s_drawing and asks for a repaint, during which the draw function blends the images; the last
// step or a cancel releases the record.
struct Transition {
    int32_t in_use;
    int32_t index;
    ui_rect rect;
    ui_rect excluded;
    ui_gfx_region region;
    ui_gfx before;
    ui_gfx after;
    ui_gfx target;   // the context begun on, then the blend context
    bool blending;   // target holds the blend context
    int32_t duration;
    int32_t alpha;
    void* animation;
};

Transition s_records[UI_GFX_TRANSITION_COUNT];
// Searches for a free record start here, just behind the one claimed last, and wrap around.
int32_t s_cursor = 0;
int32_t s_drawing = -1; // the transition whose frame is being drawn

constexpr int32_t kShortest = 100;

// ---- The hooks of the platform row, declining where it has none ----

const ui_view_transition_hooks* hooks() { return _ui_view_transition_hooks(_ui_get_sysdep_row()); }

// A result of -1 means the platform does not take the transition and the code here goes on with
// it; any other result is final.
int hook_begin(ui_gfx* gfx, const ui_rect* rect, const ui_rect* excluded, int32_t duration, ui_gfx** before,
               ui_gfx** after)
{
    const ui_view_transition_hooks* row = hooks();
    return row != nullptr && row->begin != nullptr ? row->begin(gfx, rect, excluded, duration, before, after) : -1;
}

int hook_end(ui_gfx** before, ui_gfx** after)
{
    const ui_view_transition_hooks* row = hooks();
    return row != nullptr && row->end != nullptr ? row->end(before, after) : -1;
}

void hook_cancel(void* view_or_window)
{
    const ui_view_transition_hooks* row = hooks();
    if (row != nullptr && row->cancel != nullptr)
        row->cancel(view_or_window);
}

int hook_show_frame(void* view, const ui_rect* rect, int32_t now)
{
    const ui_view_transition_hooks* row = hooks();
    return row != nullptr && row->show_frame != nullptr ? row->show_frame(view, rect, now) : -1;
}

int hook_draw(ui_gfx* gfx)
{
    const ui_view_transition_hooks* row = hooks();
    return row != nullptr && row->draw != nullptr ? row->draw(gfx) : 0;
}

// Begin asks to keep the view with 1, and the last step, a cancel or a failed animation start lets
// it go with 0. A transition of a bare window has no view, so a null view is skipped.
void hook_keep_view(void* view, int32_t keep)
{
    const ui_view_transition_hooks* row = hooks();
    if (row != nullptr && row->keep_view != nullptr && view != nullptr)
        (void)row->keep_view(view, keep);
}

bool same_rect(const ui_rect& a, const ui_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// An image is recognized by its target pointing to itself, so a copy of the struct at another
// address does not pass until it is marked again.
bool is_image(const ui_gfx* gfx) { return gfx != nullptr && gfx->target == gfx; }

void mark_image(ui_gfx* gfx, int32_t index)
{
    gfx->target = gfx;
    gfx->flags = (gfx->flags & ~UI_GFX_TRANSITION_MASK) | static_cast<uint32_t>(index) << UI_GFX_TRANSITION_SHIFT;
}

// Drops the image mark before a transition image is closed as a memory context.
void close_image(ui_gfx* gfx)
{
    // Half-built records are released too, and an image that was never opened still has a null
    // native.
    if (gfx->native == nullptr)
        return;
    gfx->target = nullptr;
    (void)_ui_gfx_close_memory(gfx);
}

// Also serves as cleanup for failed starts. Stopping the animation comes first, so no step can
// arrive for a record being taken apart, and the final reset clears in_use, which frees the slot.
void release(Transition* record)
{
    if (record->animation != nullptr)
        (void)_ui_anim_stop(record->animation);
    // The target is closed only when it is the blend context. Before that it is a plain copy of
    // the caller's context, which this record does not own.
    if (record->blending)
        (void)_ui_gfx_close_memory(&record->target);
    close_image(&record->after);
    close_image(&record->before);
    (void)_ui_gfx_region_delete(&record->region);
    *record = Transition{};
}

void* shown_by(const Transition& record)
{
    return record.target.view != nullptr ? record.target.view : record.target.window;
}

// Called with values from 0 up to 255; 1 means go on and 0 means finished. The transition also
// finishes at once when it has neither a view nor a window to show.
int step(int32_t value, void* data)
{
    auto* record = static_cast<Transition*>(data);
    if (record->in_use == 0)
        return 0;
    record->alpha = value;
    if (void* shown = shown_by(*record)) {
        s_drawing = record->index;
        (void)hook_show_frame(shown, &record->rect, value < 255 ? 1 : 0);
        // Cleared even if the repaint never reached the draw function, so that a later, unrelated
        // paint is not taken for a frame.
        s_drawing = -1;
        if (value < 255)
            return 1;
    }
    // The view is read before release wipes the record, and the animation is cleared so that
    // release does not stop it from inside its own callback.
    void* view = record->target.view;
    record->animation = nullptr;
    release(record);
    hook_keep_view(view, 0);
    return 0;
}

} // namespace

int _ui_gfx_transition_begin(ui_gfx* gfx, const ui_rect* rect, const ui_rect* excluded, int32_t duration,
                             ui_gfx** before, ui_gfx** after)
{
    // Both results start out null, so a refused transition leaves the caller without stale image
    // pointers.
    if (before != nullptr)
        *before = nullptr;
    if (after != nullptr)
        *after = nullptr;
    if (_ui_gfx_is_drawable(gfx) == 0 || (rect != nullptr && (rect->width < 1 || rect->height < 1)))
        return -1;
    const int hooked = hook_begin(gfx, rect, excluded, duration, before, after);
    // Durations under 100 are declined with the -1 already in hand.
    if (hooked != -1 || duration < kShortest)
        return hooked;
    ui_rect area{};
    if (rect != nullptr)
        area = *rect;
    else
        (void)_ui_gfx_get_bounds(gfx, &area);

    // A transition of the same area still running: its last frame is the
    // new old look.
    ui_gfx taken{};
    bool took = false;
    int32_t start = s_cursor;
    for (int32_t i = 0; i < UI_GFX_TRANSITION_COUNT; ++i) {
        Transition& running = s_records[i];
        if (running.in_use == 0 || running.target.window != gfx->window || running.target.view != gfx->view ||
            !same_rect(running.rect, area))
            continue;
        // The blend context moves to taken; clearing the flag keeps release from closing it along
        // with the old record.
        if (running.blending) {
            taken = running.target;
            running.blending = false;
            took = true;
        }
        running.target = ui_gfx{};
        release(&running);
        // The search below starts at the slot just freed, so the area gets the same record back.
        start = i;
        break;
    }
    int32_t found = -1;
    for (int32_t n = 0; n < UI_GFX_TRANSITION_COUNT; ++n) {
        const int32_t i = (start + n) % UI_GFX_TRANSITION_COUNT;
        if (s_records[i].in_use == 0) {
            found = i;
            break;
        }
    }
    if (found == -1) {
        if (took)
            (void)_ui_gfx_close_memory(&taken);
        return -1;
    }
    s_cursor = (found + 1) % UI_GFX_TRANSITION_COUNT;
    Transition& record = s_records[found];
    record.in_use = 1;
    record.duration = duration;
    record.rect = area;
    record.region = _ui_gfx_region_create_rect(&area);
    record.excluded = excluded != nullptr ? *excluded : ui_rect{};
    const bool see_through = (gfx->flags & UI_GFX_NOT_OPAQUE) != 0;

    if (took) {
        // The old look is already complete here, so the caller gets no before image to draw, and
        // the view stays kept from the earlier transition.
        record.before = taken;
    } else {
        // A cleaned copy serves as the model for the memory context: no clip or origin of the
        // caller's, and no claim on the caller's bitmap.
        ui_gfx copy = *gfx;
        copy.flags &= ~(UI_GFX_OWNS_BITMAP | UI_GFX_NOT_OPAQUE);
        copy.clip = nullptr;
        copy.origin_x = 0;
        copy.origin_y = 0;
        ui_gfx_bitmap bitmap = _ui_gfx_bitmap_create(gfx, area.width, area.height);
        if (bitmap == nullptr || _ui_gfx_open_memory(&copy, bitmap, &record.before) != 0) {
            (void)_ui_gfx_bitmap_delete(&bitmap);
            release(&record);
            return -1;
        }
        // Shifting the origin lets the caller draw with its usual coordinates: for an area at (40,
        // 30), that point lands in the image's top left corner.
        if (area.x != 0 || area.y != 0)
            (void)_ui_gfx_set_origin(&record.before, area.x, area.y);
        record.before.x = area.x;
        record.before.y = area.y;
        record.before.width = area.width;
        record.before.height = area.height;
        record.before.clip = _ui_gfx_region_create_rect(&area);
        record.before.flags |= UI_GFX_OWNS_BITMAP;
        // A context that is not opaque may be drawn only in part, so the image starts with what is
        // there now.
        if (see_through) {
            (void)_ui_gfx_copy_area(&record.before, area.x, area.y, area.width, area.height, gfx, area.x, area.y,
                                    UI_GFX_ROP_COPY);
            record.before.flags |= UI_GFX_NOT_OPAQUE;
        }
        if (before != nullptr)
            *before = &record.before;
        hook_keep_view(gfx->view, 1);
    }
    // Marking waits until the image is in its final place, because the mark is the image's own
    // address.
    mark_image(&record.before, found);

    if (_ui_gfx_open_offscreen(&record.before, area.width, area.height, &record.after) != 0) {
        release(&record);
        // The pointer given out above leads into the record just released, so it is taken back.
        if (before != nullptr)
            *before = nullptr;
        return -1;
    }
    if (area.x != 0 || area.y != 0)
        (void)_ui_gfx_set_origin(&record.after, area.x, area.y);
    record.after.x = area.x;
    record.after.y = area.y;
    if (see_through) {
        (void)_ui_gfx_copy_area(&record.after, area.x, area.y, area.width, area.height, gfx, area.x, area.y,
                                UI_GFX_ROP_COPY);
        record.after.flags |= UI_GFX_NOT_OPAQUE;
    }
    mark_image(&record.after, found);
    if (after != nullptr)
        *after = &record.after;
    // The caller's context is kept by value; end draws the first frame into it, and its view and
    // window identify the transition from now on.
    record.target = *gfx;
    return 0;
}

int _ui_gfx_transition_end(ui_gfx** before, ui_gfx** after)
{
    const int hooked = hook_end(before, after);
    if (hooked != -1)
        return hooked;
    // Release clears the mark, so an image whose transition was cancelled in the meantime is
    // refused here.
    if (after == nullptr || !is_image(*after) || (before != nullptr && *before != nullptr && !is_image(*before)))
        return hooked;
    const int32_t index = static_cast<int32_t>(((*after)->flags & UI_GFX_TRANSITION_MASK) >> UI_GFX_TRANSITION_SHIFT);
    Transition& record = s_records[index];
    if (record.in_use == 0 || &record.after != *after)
        return hooked;
    // Drawing is over, so the images go back to plain coordinates without a clip. Frames can then
    // read them from (0, 0) whatever the area's position.
    if (record.rect.x != 0 || record.rect.y != 0) {
        for (ui_gfx* image : {&record.before, &record.after}) {
            (void)_ui_gfx_region_delete(&image->clip);
            (void)_ui_gfx_set_origin(image, 0, 0);
            (void)_ui_gfx_set_clip_rects(image, nullptr, 0);
        }
    }
    record.index = index;
    record.alpha = 0;
    // With alpha 0 this puts the old look on screen at once. It has to happen before target is
    // replaced by the blend context below.
    s_drawing = index;
    (void)_ui_gfx_transition_draw(&record.target);
    ui_gfx blend{};
    if (_ui_gfx_open_offscreen(&record.after, record.rect.width, record.rect.height, &blend) == 0) {
        (void)_ui_gfx_region_delete(&blend.clip);
        (void)_ui_gfx_copy_area(&blend, 0, 0, record.rect.width, record.rect.height, &record.before, 0, 0,
                                UI_GFX_ROP_COPY);
        // If no blend context could be opened, blending stays false and each frame shows the
        // before image until the last step.
        record.target = blend;
        record.blending = true;
    }
    record.animation = _ui_anim_start(0, 0, 255, record.duration, 20, step, &record);
    if (record.animation == nullptr) {
        void* view = record.target.view;
        release(&record);
        hook_keep_view(view, 0);
    }
    return hooked;
}

// Outside a transition frame the platform hook is asked instead. A result of 1 means a frame was
// drawn.
int _ui_gfx_transition_draw(ui_gfx* gfx)
{
    if (s_drawing == -1)
        return hook_draw(gfx) == 1 ? 1 : 0;
    Transition& record = s_records[s_drawing];
    if (gfx->depth < 32)
        (void)_ui_gfx_set_clip_region(gfx, record.region, UI_GFX_RGN_OR);
    if (record.excluded.width > 0 && record.excluded.height > 0)
        (void)_ui_gfx_exclude_clip_rect(gfx, &record.excluded);
    ui_gfx* source = &record.target;
    // Frames between the two ends start from the before image again and lay the after image over
    // it, so the alphas of successive frames do not add up. At alpha 128 about half of each shows.
    if (record.alpha <= 0 || !record.blending) {
        source = &record.before;
    } else if (record.alpha >= 255) {
        source = &record.after;
    } else {
        (void)_ui_gfx_copy_area(source, 0, 0, record.rect.width, record.rect.height, &record.before, 0, 0,
                                UI_GFX_ROP_COPY);
        (void)_ui_gfx_alpha_blend(source, 0, 0, record.rect.width, record.rect.height, &record.after, 0, 0,
                                  record.rect.width, record.rect.height, record.alpha, 3);
    }
    (void)_ui_gfx_copy_area(gfx, record.rect.x, record.rect.y, record.rect.width, record.rect.height, source, 0, 0,
                            UI_GFX_ROP_COPY);
    // One request draws one frame; further draw calls during the same repaint go to the hook.
    s_drawing = -1;
    return 1;
}

void _ui_gfx_transition_cancel(void* view_or_window, int32_t redraw)
{
    for (Transition& record : s_records) {
        if (record.in_use == 0)
            continue;
        void* view = record.target.view;
        // A transition of a view matches only that view; the window matches only transitions that
        // have no view.
        if (view != view_or_window && (view != nullptr || record.target.window != view_or_window))
            continue;
        // Area and owner are copied out first because release clears the record.
        const ui_rect area = record.rect;
        void* shown = shown_by(record);
        release(&record);
        if (redraw != 0)
            (void)hook_show_frame(shown, &area, 0);
        hook_keep_view(view, 0);
    }
    // The platform is told even if no record matched, since it may be running a transition of its
    // own.
    hook_cancel(view_or_window);
}

// Finds a transition between begin and end, when neither animation nor blend context exists yet,
// and returns its after image. The image still belongs to the record and is gone once that is
// released.
ui_gfx* _ui_gfx_transition_recording(void* window, const ui_rect* rect)
{
    for (Transition& record : s_records)
        if (record.in_use != 0 && record.animation == nullptr && !record.blending && record.target.window == window &&
            same_rect(record.rect, *rect))
            return &record.after;
    return nullptr;
}

int _uiv_gfx_send_animation(void* view, const ui_rect* rect, int32_t now)
{
    (void)rect;
    // A view with neither window nor parent is no longer part of any tree, so it is reported and
    // refused.
    if (_ui_view_get_window(view) == nullptr && _ui_view_get_parent(view) == nullptr) {
        dbg_err_crash("_uiv_gfx_send_animation", "Deleted %p", view);
        return -1;
    }
    // The rectangle is not used: the whole view is redrawn at once, or marked for a later paint
    // when now is 0.
    if (now != 0)
        (void)_ui_view_redraw_now(view, nullptr, 1);
    else
        (void)_ui_krn_view_invalidate(view, nullptr);
    return 0;
}

// Adds or drops a hold on a view, answering -1 for a null view or one with neither window nor
// parent.
int _uiv_gfx_retain_view(void* view, int32_t keep)
{
    if (view == nullptr || (_ui_view_get_window(view) == nullptr && _ui_view_get_parent(view) == nullptr))
        return -1;
    (void)(keep != 0 ? _ui_view_retain(view) : _ui_view_release(view));
    return 0;
}
