// This module implements the ScrollBar's platform level: the root view and
// its three part views, the rectangles of the parts computed from the value
// model, and the drawing of each part through the style manager with the
// state transitions between its looks.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/values/internal/scrollbar_internal.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/images/img_record.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace scrollbar;

namespace {

// Slots of _StyleStates, in screen order.
enum : int32_t { SLOT_START = 0, SLOT_BEFORE = 1, SLOT_THUMB = 2, SLOT_AFTER = 3, SLOT_END = 4 };
// Length of the stored look array. scrollbar_draw_part writes the attribute back as a whole with
// this many values, even when one slot changed.
constexpr int32_t SLOT_COUNT = 5;

// The two style parts that still get a picture when ATTR_LABEL_POS is positive. In that mode
// scrollbar_draw_part draws nothing for other parts.
constexpr int32_t PART_UP_BUTTON = 45;
constexpr int32_t PART_DOWN_BUTTON = 49;

constexpr int32_t IMAGE_DISABLED_FLAGS = 9;
// Lowest length of a proportional thumb. With page 1, 1000 intervals and a trough of 100 the share
// rounds down to 0, and this keeps the thumb at 8.
constexpr int32_t MIN_THUMB = 8;

// The parts record of _ClassParts.
struct bar_parts {
    ui_view* root;
    // A separate allocation from the record itself, so native_destroy frees it before the record
    // that points to it.
    ui_view** part_views; // the three part views in index order
    // Holds the same pointer as root, so it owns nothing: the view is destroyed once, through
    // root.
    ui_view* root_again;
};

// Gives null until bar_native_create has stored the record and again after native_destroy has
// cleared it. Callers test for null and treat it as a bar without views.
bar_parts* bar_parts_of(db_handle bar)
{
    return holds(bar, ATTR_CLASS_PARTS) ? static_cast<bar_parts*>(_ui_attr_retrieve_ptr(bar, ATTR_CLASS_PARTS))
                                                : nullptr;
}

// Both tables are indexed by slot, that is in screen order from top or left, so a slot must be
// worked out for the bar's direction before it is used here.
int32_t style_part_of_slot(db_handle bar, int32_t slot)
{
    return (is_vertical(bar) ? VERTICAL_PARTS : HORIZONTAL_PARTS)[slot];
}

// The increment button sits at the top of a vertical bar but at the right of a horizontal one, so
// the same part lands in opposite slots. Whatever is not a button maps to the thumb, which is why
// style_defines deals with the trough before calling this.
int32_t slot_of_part(db_handle bar, int32_t part)
{
    switch (part) {
    case PART_INCREMENT:
        return is_vertical(bar) ? SLOT_START : SLOT_END;
    case PART_DECREMENT:
        return is_vertical(bar) ? SLOT_END : SLOT_START;
    default:
        return SLOT_THUMB;
    }
}

bool bar_sensitive(db_handle bar)
{
    return int_of(bar, ATTR_SENSITIVE) != 0;
}

// ---- Geometry ---------------------------------------------------------------------------------

// The length along the bar of a style part at the bar's thickness.
int32_t style_length(db_handle bar, int32_t part, int32_t thickness)
{
    ui_size size = {0, 0};
    // A failed query counts as length 0, so the part takes no room in the layout.
    if (_ui_style_get_size(int_of(bar, ATTR_STYLE_ID), part, &size) != 0)
        return 0;
    // With the aspect kept, the length scales with the bar's thickness. A 16 by 20 button in a
    // vertical bar 24 wide becomes 20 * 24 / 16 = 30 long. The size test guards the division, and
    // a zero size falls back to the unscaled length.
    const bool aspect = int_of(bar, ATTR_BUTTON_ASPECT) != 0;
    if (is_vertical(bar))
        return aspect && size.width > 0 ? size.height * thickness / size.width : size.height;
    return aspect && size.height > 0 ? thickness * size.width / size.height : size.width;
}

// ---- Part states --------------------------------------------------------------------------------

int32_t bar_button_state(db_handle bar, int32_t part, int32_t bits)
{
    // Under ATTR_AUTO_SENSITIVE a button goes disabled by itself once the value has reached the
    // end it moves toward, while the opposite button stays usable.
    const bool at_end = int_of(bar, ATTR_AUTO_SENSITIVE) != 0 &&
                        (part == PART_INCREMENT ? at_maximum(bar) : at_minimum(bar));
    if (!bar_sensitive(bar) || at_end)
        return STATE_DISABLED;
    const bool highlight = int_of(bar, ATTR_HIGHLIGHT) != 0;
    const bool inside = (bits & UI_VIEW_STATE_INSIDE) != 0;
    const bool pressed = (bits & UI_VIEW_STATE_PRESSED) != 0;
    if (inside && pressed)
        return STATE_PRESSED;
    if (inside)
        return STATE_HOT;
    // The button is held but the pointer has left it, so it does not look pressed. It shows as
    // pressed again when the pointer returns.
    if (pressed)
        return highlight ? STATE_HOT : STATE_NORMAL;
    return highlight ? STATE_HOVER : STATE_NORMAL;
}

// Pressed is tested before inside, so a thumb keeps its pressed look while the pointer strays off
// it during a drag. The buttons need both bits for that look.
int32_t thumb_state(db_handle bar, int32_t bits)
{
    if (!bar_sensitive(bar))
        return STATE_DISABLED;
    if ((bits & UI_VIEW_STATE_PRESSED) != 0)
        return STATE_PRESSED;
    if ((bits & UI_VIEW_STATE_INSIDE) != 0)
        return STATE_HOT;
    return int_of(bar, ATTR_HIGHLIGHT) != 0 ? STATE_HOVER : STATE_NORMAL;
}

// Both tracks are drawn in the one root view and share its state bits, so the bits alone cannot
// tell which track is meant. The key held in ATTR_KEY_PRESSED decides: only the track whose paging
// key matches gets the hot or pressed look.
int32_t track_state(db_handle bar, int32_t slot, int32_t bits)
{
    if (!bar_sensitive(bar))
        return STATE_DISABLED;
    const bool first = slot == SLOT_BEFORE;
    // Up belongs to the track on the increment side. A vertical bar has it before the thumb (true
    // == true), a horizontal bar after it (false == false). The other two combinations give page
    // down.
    const int32_t page_key = is_vertical(bar) == first ? KEY_PAGE_UP : KEY_PAGE_DOWN;
    const bool active = key_number_of(int_of(bar, ATTR_KEY_PRESSED)) == page_key;
    if ((bits & UI_VIEW_STATE_PRESSED) != 0)
        return active ? STATE_PRESSED : STATE_NORMAL;
    if ((bits & UI_VIEW_STATE_INSIDE) != 0)
        return active ? STATE_HOT : STATE_NORMAL;
    return STATE_NORMAL;
}

// ---- Drawing one part -------------------------------------------------------------------------

struct draw_target {
    ui_gfx* gfx;
    ui_point origin; // the bar's origin in the context
};

// The parent's background under rect (context coordinates) drawn into a
// context whose origin lies at shift from the target's.
void bar_parent_background(db_handle bar, const draw_target& target, const ui_rect& rect, ui_gfx* into,
                       const ui_point& shift)
{
    // The parent is asked for an area in the bar's own coordinates, while the offset tells where
    // the bar's origin lies in the context drawn into. With the origin at 10, rect.x at 30 and a
    // buffer shifted by 30, the area starts at 20 and the offset is -20, so the background lands
    // at 0 in the buffer.
    const ui_rect area = {rect.x - target.origin.x, rect.y - target.origin.y, rect.width, rect.height};
    const ui_point offset = {target.origin.x - shift.x, target.origin.y - shift.y};
    (void)_ui_krn_parent_draw_background(bar, &area, nullptr, &offset, into);
}

// Paints the parent's background and then the arrow. The size query has to come first because
// centring needs record.height. If it fails, the background alone remains.
void draw_arrow_image(db_handle bar, const draw_target& target, int32_t part, int32_t state, const ui_rect& rect)
{
    bar_parent_background(bar, target, rect, target.gfx, {0, 0});
    ui_image_draw_rec record{};
    record.ref = {DB_HANDLE_ERROR, part == PART_UP_BUTTON ? "UI Menu ScrollBar up image" : "UI Menu ScrollBar down image"};
    record.hot_x = record.hot_y = -1;
    if (_ui_img_ref_get_size(&record) != 0)
        return;
    // Across, the image starts ATTR_LABEL_POS from the left edge; down, it is centred. An image 12
    // high in a rectangle 20 high starts 4 below the top.
    record.x = rect.x + int_of(bar, ATTR_LABEL_POS);
    record.y = rect.y + (rect.height - record.height) / 2;
    record.context = target.gfx;
    (void)_ui_img_draw(&record, state == STATE_DISABLED ? IMAGE_DISABLED_FLAGS : 0);
}

// Draws one look of a part into a context, the parent's background first
// when the part does not cover it.
void draw_look(db_handle bar, const draw_target& target, ui_gfx* into, int32_t part, int32_t state,
               const ui_rect& rect, const ui_rect* clip, bool live)
{
    const int32_t style = int_of(bar, ATTR_STYLE_ID);
    // A copy that is not live gets no parent background here, so what the context already holds
    // shows through a part that is not opaque.
    if (live && _ui_style_part_is_opaque(style, part, state) == 0)
        bar_parent_background(bar, target, rect, into, {0, 0});
    (void)_ui_style_draw_background(into, style, part, state, &rect, clip, nullptr);
}

// The common path for buttons, thumb and tracks. With live set, the part may animate from its
// previous look and gets the parent's background behind it. With store set, the new look is
// written to ATTR_STYLE_STATES, which is what the next draw compares against.
void scrollbar_draw_part(db_handle bar, const draw_target& target, int32_t slot, int32_t state, const ui_rect& rect,
                         const ui_rect* clip, bool live, bool store)
{
    const int32_t part = style_part_of_slot(bar, slot);
    int32_t* states = nullptr;
    const int count = holds(bar, ATTR_STYLE_STATES) ? _ui_attr_retrieve(bar, ATTR_STYLE_STATES, &states) : 0;
    // A missing or too short array leaves old at -1. That turns off both the store and the
    // transition, and the requested state is drawn as given.
    const bool kept = states != nullptr && count > slot;
    // Read before the store below replaces the slot, since the transition needs the previous look
    // next to the new one.
    const int32_t old = kept ? states[slot] : -1;
    if (store && kept) {
        // The change is made in a local copy, so the stored array is replaced only through the
        // attribute call.
        int32_t updated[SLOT_COUNT];
        std::copy_n(states, SLOT_COUNT, updated);
        updated[slot] = state;
        (void)_ui_attr_modify(bar, ATTR_STYLE_STATES, updated, SLOT_COUNT);
    } else if (!store && old != -1) {
        // An off-screen copy shows the last drawn look.
        state = old;
    }
    // A positive ATTR_LABEL_POS switches the bar to plain arrow images: no style parts, no thumb,
    // no tracks and no transitions. The state is already stored by now, so the record stays
    // current in this mode too.
    if (int_of(bar, ATTR_LABEL_POS) > 0) {
        if (part == PART_UP_BUTTON || part == PART_DOWN_BUTTON)
            draw_arrow_image(bar, target, part, state, rect);
        return;
    }
    const int32_t style = int_of(bar, ATTR_STYLE_ID);
    // The tracks change their look at once; only the buttons and the thumb fade.
    const bool animated_part = slot == SLOT_START || slot == SLOT_END || slot == SLOT_THUMB;
    if (live && animated_part && old != -1 && old != state) {
        // Asked for this exact pair of looks. A duration of 0, or a transition that cannot begin,
        // falls through to the plain drawing below.
        const int32_t duration = _ui_style_get_transition_duration(style, part, old, part, state);
        ui_gfx* before = nullptr;
        ui_gfx* after = nullptr;
        if (duration > 0 && _ui_gfx_transition_begin(target.gfx, &rect, nullptr, duration, &before, &after) == 0) {
            // Either context may be null, and then that look is left out. Both looks use the same
            // rectangle and clip, so they cover each other exactly.
            if (before != nullptr)
                draw_look(bar, target, before, part, old, rect, clip, live);
            if (after != nullptr)
                draw_look(bar, target, after, part, state, rect, clip, live);
            (void)_ui_gfx_transition_end(&before, &after);
            return;
        }
    }
    // A part that lets its surroundings through is put together off screen over the parent's
    // background and copied in one go, so the bare background does not flash up. If the buffer
    // cannot be opened, the part is drawn straight into the target.
    if (live && _ui_style_part_is_opaque(style, part, state) == 0) {
        ui_gfx buffer;
        if (_ui_gfx_open_offscreen(target.gfx, rect.width, rect.height, &buffer) == 0) {
            // The shift is the rectangle's own corner, because that corner is the buffer's origin.
            // The part is then drawn at 0, 0 to match.
            bar_parent_background(bar, target, rect, &buffer, {rect.x, rect.y});
            const ui_rect at_origin = {0, 0, rect.width, rect.height};
            (void)_ui_style_draw_background(&buffer, style, part, state, &at_origin, nullptr, nullptr);
            constexpr int32_t copy = 0xCC0020;
            (void)_ui_gfx_copy_area(target.gfx, rect.x, rect.y, rect.width, rect.height, &buffer, 0, 0, copy);
            (void)_ui_gfx_close(&buffer);
            return;
        }
    }
    (void)_ui_style_draw_background(target.gfx, style, part, state, &rect, clip, nullptr);
}

// The two tracks of the trough, from the working lengths given.
void draw_tracks(db_handle bar, const draw_target& target, const part_geometry& geometry, int32_t bits, bool live,
                 bool store, const ui_size& size)
{
    // Lengths that do not fit in the trough are not drawn. Equal lengths pass: the two tracks then
    // meet with no thumb between them.
    if (geometry.trough < geometry.before + geometry.after)
        return;
    const bool vertical = is_vertical(bar);
    // Turns a start and length along the bar into a rectangle across its whole thickness, so the
    // code below need not care about direction.
    auto along = [&](int32_t start, int32_t length) {
        return vertical ? ui_rect{target.origin.x, target.origin.y + start, size.width, length}
                        : ui_rect{target.origin.x + start, target.origin.y, length, size.height};
    };
    // An insensitive bar has no thumb to split the trough, so a single disabled rectangle covers
    // all of it, drawn in the slot before the thumb.
    if (!bar_sensitive(bar)) {
        const ui_rect whole = along(geometry.start_button, geometry.trough);
        if (whole.width > 0 && whole.height > 0)
            scrollbar_draw_part(bar, target, SLOT_BEFORE, STATE_DISABLED, whole, nullptr, live, store);
        return;
    }
    // The second track is placed from the far end of the trough. With a start button of 16, a
    // trough of 200 and an after length of 60, it starts at 16 + 200 - 60 = 156.
    if (geometry.trough >= 1 && geometry.after >= 1)
        scrollbar_draw_part(bar, target, SLOT_AFTER, track_state(bar, SLOT_AFTER, bits),
                            along(geometry.start_button + geometry.trough - geometry.after, geometry.after), nullptr,
                            live, store);
    const ui_rect before = along(geometry.start_button, geometry.before);
    if (before.width > 0 && before.height > 0)
        scrollbar_draw_part(bar, target, SLOT_BEFORE, track_state(bar, SLOT_BEFORE, bits), before, nullptr, live,
                            store);
}

int32_t part_state(db_handle bar, int32_t part, int32_t bits)
{
    return part == PART_THUMB ? thumb_state(bar, bits) : bar_button_state(bar, part, bits);
}

// The geometry as the working attributes hold it.
part_geometry stored_geometry(db_handle bar)
{
    // Mirrors store_geometry attribute for attribute, so the two must change together. The part
    // rectangles stay zero here; callers may use the lengths only.
    part_geometry geometry{};
    geometry.start_button = int_of(bar, ATTR_TOP_POS);
    geometry.end_button = int_of(bar, ATTR_BOTTOM_POS);
    geometry.trough = int_of(bar, ATTR_MAX_WIDTH);
    geometry.before = int_of(bar, ATTR_LEFT_POS);
    geometry.after = int_of(bar, ATTR_RIGHT_POS);
    return geometry;
}

// ---- The native platform row ------------------------------------------------------------------

struct part_view_record {
    // Has to stay the first member, because part_of_view casts a ui_view pointer straight to this
    // record.
    ui_view view;
    // The view's index in part_views, set once at creation. The handlers learn from it which part
    // they serve.
    int32_t part;
};

// Brings the views in line with one changed attribute. A bar without views returns 0, as there is
// nothing to update yet.
int bar_native_attribute_changed(db_handle bar, int32_t attribute)
{
    ui_view* root = root_view(bar);
    if (root == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE: {
        const bool visible = int_of(bar, ATTR_VISIBLE) != 0;
        // The two flags have opposite senses, so equality means that they disagree. Only then is
        // the view touched.
        if (visible == (root->hidden != 0))
            _ui_view_set_hidden(root, visible ? 0 : 1);
        return 0;
    }
    // The cursor depends on sensitivity, so it is refreshed first. The case then falls through to
    // the redraw, since the looks change as well.
    case ATTR_SENSITIVE:
        (void)bar_native_attribute_changed(bar, ATTR_CURSOR);
        [[fallthrough]];
    case ATTR_STYLE_AWARE:
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
    case ATTR_STYLE:
    case ATTR_AUTO_SENSITIVE:
        invalidate_views(bar);
        (void)_ui_krn_redraw_overlapping(bar, nullptr);
        return 0;
    case ATTR_CURSOR:
        comp::show_cursor(root, text_or_null(bar, ATTR_CURSOR), bar_sensitive(bar));
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(bar, root);
        return 0;
    default:
        return 0;
    }
}

// Allocates everything before linking anything into the parent, so a failure at any step can be
// undone without touching the parent's tree. Returns -1 in that case.
int bar_native_create(db_handle parent, db_handle bar, const char*)
{
    ui_view* nursery = comp::parent_nursery(parent, bar);
    if (nursery == nullptr)
        return -1;
    auto* parts = static_cast<bar_parts*>(getmem(sizeof(bar_parts)));
    auto* views = static_cast<ui_view**>(getmem(3 * sizeof(ui_view*)));
    ui_view* root = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &root_handlers());
    bool made = parts != nullptr && views != nullptr && root != nullptr;
    // Stops at the first view that cannot be made; the cleanup below then takes back the earlier
    // ones.
    for (int32_t part = 0; made && part < 3; ++part) {
        views[part] = _ui_view_create(static_cast<int32_t>(sizeof(part_view_record)), &part_handlers());
        made = views[part] != nullptr;
        if (made) {
            reinterpret_cast<part_view_record*>(views[part])->part = part;
            views[part]->component = bar;
            // Views start hidden; the parts show with their root.
            _ui_view_set_hidden(views[part], 0);
        }
    }
    if (!made) {
        for (int32_t part = 0; views != nullptr && part < 3; ++part)
            _ui_view_destroy(&views[part]);
        _ui_view_destroy(&root);
        freemem(views);
        freemem(parts);
        return -1;
    }
    // The root stays hidden until bar_native_set_geometry has placed it, which is also where a
    // visible bar is first shown.
    root->component = bar;
    // Shown once it has its geometry.
    _ui_view_set_hidden(root, 1);
    _ui_view_add_child(nursery, root, UI_VIEW_INSERT_AFTER, nullptr);
    // Once the parts are attached, the record is stored in ATTR_CLASS_PARTS before the two
    // attribute calls. They find the root through it and would do nothing if it came later.
    for (int32_t part = 0; part < 3; ++part)
        _ui_view_add_child(root, views[part], UI_VIEW_INSERT_AFTER, nullptr);
    *parts = {root, views, root};
    (void)_ui_attr_modify_ptr(bar, ATTR_CLASS_PARTS, parts);
    (void)bar_native_attribute_changed(bar, ATTR_MOUSE_INPUT);
    (void)bar_native_attribute_changed(bar, ATTR_CURSOR);
    return 0;
}

// Undoes bar_native_create and clears ATTR_CLASS_PARTS, so a second call finds no record and
// returns 0.
int native_destroy(db_handle bar)
{
    bar_parts* parts = bar_parts_of(bar);
    if (parts == nullptr)
        return 0;
    // A running transition is cancelled before its view goes, and the part views go before the
    // root that contains them.
    for (int32_t part = 0; part < 3; ++part) {
        _ui_gfx_transition_cancel(parts->part_views[part], 0);
        _ui_view_destroy(&parts->part_views[part]);
    }
    _ui_view_destroy(&parts->root);
    freemem(parts->part_views);
    freemem(parts);
    (void)_ui_attr_modify_ptr(bar, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

// Moves those views for which a rectangle is given. Null leaves a view where it is, which lets
// bar_relayout move the thumb alone. Returns -1 when there are no views.
int bar_native_set_geometry(db_handle bar, const ui_rect* whole, const ui_rect* increment, const ui_rect* decrement,
                        const ui_rect* thumb)
{
    bar_parts* parts = bar_parts_of(bar);
    if (parts == nullptr)
        return -1;
    // The root and the thumb pass 1 for the last two arguments of the geometry call, the buttons
    // 0.
    const struct {
        ui_view* view;
        const ui_rect* rect;
        int32_t invalidate;
    } placements[] = {
        {parts->root, whole, 1},
        {parts->part_views[PART_INCREMENT], increment, 0},
        {parts->part_views[PART_DECREMENT], decrement, 0},
        {parts->part_views[PART_THUMB], thumb, 1},
    };
    for (const auto& placement : placements) {
        if (placement.rect == nullptr)
            continue;
        // A transition still running was begun for the old rectangle, so it ends before the view
        // moves.
        _ui_gfx_transition_cancel(placement.view, 0);
        _ui_view_set_geometry(placement.view, placement.rect, placement.invalidate, placement.invalidate);
    }
    // Reveals a root that was created hidden, now that its place is known. A bar with ATTR_VISIBLE
    // off stays hidden.
    if (int_of(bar, ATTR_VISIBLE) != 0 && parts->root->hidden != 0) {
        _ui_view_set_hidden(parts->root, 0);
        (void)_ui_krn_redraw_overlapping(bar, nullptr);
    }
    return 0;
}

// Keyboard focus rests on the thumb's view, not on the root. Without views this does nothing and
// still reports success.
int bar_native_set_focus(db_handle bar)
{
    if (ui_view* thumb = part_view(bar, PART_THUMB))
        _ui_view_set_focus(thumb);
    return 0;
}

// Rows 0 to 3 do nothing.
int idle_create(db_handle, db_handle, const char*)
{
    return 0;
}
int idle_attribute(db_handle, int32_t)
{
    return 0;
}
int idle_bar(db_handle)
{
    return 0;
}
int idle_geometry(db_handle, const ui_rect*, const ui_rect*, const ui_rect*, const ui_rect*)
{
    return 0;
}
int idle_press(db_handle, int32_t, int32_t)
{
    return 0;
}

// Fills each entry with a function that returns 0, so callers can go through the row without
// testing for null.
constexpr bar_platform_row s_idle_row = {idle_create, idle_attribute, idle_bar, idle_geometry, idle_bar, idle_bar,
                                     idle_press};
// Chosen by the platform row number in bar_platform. Row 4 is the native one, so the order and
// count of the idle rows before it matter.
constexpr bar_platform_row s_bar_rows[] = {
    s_idle_row,
    s_idle_row,
    s_idle_row,
    s_idle_row,
    {bar_native_create, bar_native_attribute_changed, native_destroy, bar_native_set_geometry, idle_bar, bar_native_set_focus,
     scrollbar_synthetic_press},
};

} // namespace

namespace scrollbar {

// Splits the bar into two buttons, a trough and a thumb. For a horizontal bar 232 long with
// buttons of 16, the trough is 200. With 100 intervals, a page of 10 and index 30, the thumb is 20
// long and lies 60 into the trough, at x = 76, leaving 60 before it and 120 after.
void scrollbar_compute_geometry(db_handle bar, const ui_size& size, part_geometry* out)
{
    const bool vertical = is_vertical(bar);
    const int32_t length = vertical ? size.height : size.width;
    const int32_t thickness = vertical ? size.width : size.height;
    const int32_t* parts = vertical ? VERTICAL_PARTS : HORIZONTAL_PARTS;
    int32_t start = 0;
    int32_t end = 0;
    int32_t minimum_thumb = 0;
    int32_t margin = 0;
    // A list item height of 1 or more replaces the style's lengths for both buttons and the
    // smallest thumb. The style is not asked, so the margin stays 0.
    if (const int32_t item = int_of(bar, ATTR_LIST_ITEM_HEIGHT); item >= 1) {
        start = end = minimum_thumb = item;
    } else {
        start = style_length(bar, parts[SLOT_START], thickness);
        end = style_length(bar, parts[SLOT_END], thickness);
        minimum_thumb = style_length(bar, parts[SLOT_THUMB], thickness);
        int32_t margins[4] = {0, 0, 0, 0};
        // The thumb's content margins along the bar are a lower bound for its length, so that it
        // does not shrink below its own borders.
        if (_ui_style_query_content_margins(int_of(bar, ATTR_STYLE_ID), parts[SLOT_THUMB], margins) == 0)
            margin = vertical ? margins[1] + margins[3] : margins[0] + margins[2];
    }
    // The buttons do not fit, so they share the whole length and the trough becomes 0. An odd
    // length gives the extra unit to the favoured button: 15 becomes 8 at the top and 7 below, or
    // 7 at the left and 8 at the right.
    if (length < start + end) {
        // A horizontal bar favours its right button, a vertical one its top button.
        if (vertical) {
            end = length / 2;
            start = length - end;
        } else {
            start = length / 2;
            end = length - start;
        }
    }
    const int32_t trough = length - start - end;
    int32_t thumb = 0;
    int32_t distance = 0;
    const value_model model = model_of(bar);
    // An insensitive bar, or one without a trough, keeps thumb and distance at 0.
    if (bar_sensitive(bar) && trough > 0) {
        if (model.page < model.intervals) {
            // The thumb takes the page's share of the trough: 10 * 200 / 100 = 20. The product is
            // formed in 64 bits so that large ranges do not overflow. A page of 0 has no share and
            // takes the style's or the list item's length.
            thumb = model.page != 0
                        ? std::max(static_cast<int32_t>(int64_t{model.page} * trough / model.intervals),
                                   std::max(margin, MIN_THUMB))
                        : minimum_thumb;
            // A thumb as long as the trough could not move, so it is dropped altogether and the
            // buttons remain.
            if (thumb < trough) {
                const int32_t value = int_of(bar, ATTR_INTEGER);
                const int64_t index =
                    value == UNSET_VALUE ? 0 : value_to_index(model, value, model.intervals - model.page);
                // Spreads the index over the free travel: 30 * (200 - 20) / (100 - 10) = 60. The
                // divisor cannot be 0, because this branch requires the page to be smaller than
                // the intervals.
                distance = static_cast<int32_t>(index * (trough - thumb) / (model.intervals - model.page));
            } else {
                thumb = 0;
            }
        } else {
            // The page covers the whole range, so the thumb fills the trough and there is nowhere
            // to move.
            thumb = trough;
        }
    }
    out->start_button = start;
    out->end_button = end;
    out->trough = trough;
    if (vertical) {
        // A vertical bar counts from the bottom, so distance is the length below the thumb. With a
        // height of 232, buttons of 16, distance 60 and thumb 20, the thumb starts at 232 - 16 -
        // 60 - 20 = 136, which equals the top button plus a before length of 120.
        out->parts[PART_INCREMENT] = {0, 0, size.width, start};
        out->parts[PART_DECREMENT] = {0, size.height - end, size.width, end};
        out->parts[PART_THUMB] = {0, size.height - end - distance - thumb, size.width, thumb};
        out->before = trough - distance - thumb;
        out->after = distance;
    } else {
        out->parts[PART_INCREMENT] = {size.width - end, 0, end, size.height};
        out->parts[PART_DECREMENT] = {0, 0, start, size.height};
        out->parts[PART_THUMB] = {start + distance, 0, thumb, size.height};
        out->before = distance;
        out->after = trough - distance - thumb;
    }
}

// Keeps the lengths that the root view's drawing and style_defines read back through
// stored_geometry, so that a repaint does not work them out again.
void store_geometry(db_handle bar, const part_geometry& geometry)
{
    (void)_ui_attr_modify_int(bar, ATTR_MAX_WIDTH, geometry.trough);
    (void)_ui_attr_modify_int(bar, ATTR_TOP_POS, geometry.start_button);
    (void)_ui_attr_modify_int(bar, ATTR_BOTTOM_POS, geometry.end_button);
    (void)_ui_attr_modify_int(bar, ATTR_LEFT_POS, geometry.before);
    (void)_ui_attr_modify_int(bar, ATTR_RIGHT_POS, geometry.after);
}

void bar_relayout(db_handle bar)
{
    // While ATTR_REDRAW is off or the bar has no realized views, the stored lengths are left as
    // they were.
    if (int_of(bar, ATTR_REDRAW) == 0 || !is_realized(bar))
        return;
    part_geometry geometry{};
    scrollbar_compute_geometry(bar, {int_of(bar, ATTR_WIDTH), int_of(bar, ATTR_HEIGHT)}, &geometry);
    // Stored before the thumb moves, because drawing the tracks relies on these lengths and must
    // agree with the thumb's new place. Only the thumb gets a rectangle; the root and the buttons
    // stay put.
    store_geometry(bar, geometry);
    (void)bar_platform().set_geometry(bar, nullptr, nullptr, nullptr, &geometry.parts[PART_THUMB]);
}

const bar_platform_row& bar_platform()
{
    return comp::row_for(s_bar_rows, _ui_get_sysdep_row());
}

ui_view* root_view(db_handle bar)
{
    const bar_parts* parts = bar_parts_of(bar);
    return parts != nullptr ? parts->root : nullptr;
}

// An index outside 0 to 2 gives null, as does a bar without views.
ui_view* part_view(db_handle bar, int32_t part)
{
    const bar_parts* parts = bar_parts_of(bar);
    return parts != nullptr && part >= 0 && part < 3 ? parts->part_views[part] : nullptr;
}

// Valid for the three part views only. The root is created as a plain ui_view without this field,
// so draw_bar_view rules it out first.
int32_t part_of_view(const ui_view* view)
{
    return reinterpret_cast<const part_view_record*>(view)->part;
}

void invalidate_views(db_handle bar)
{
    bar_parts* parts = bar_parts_of(bar);
    if (parts == nullptr)
        return;
    _ui_view_invalidate(parts->root, nullptr);
    for (int32_t part = 0; part < 3; ++part)
        _ui_view_invalidate(parts->part_views[part], nullptr);
}

// Tells whether the style has its own look for a part in a state. An insensitive bar answers false
// for every part.
bool style_defines(db_handle bar, int32_t part, int32_t state)
{
    if (!bar_sensitive(bar))
        return false;
    const int32_t style = int_of(bar, ATTR_STYLE_ID);
    if (part != PART_TROUGH)
        return _ui_style_part_defined(style, style_part_of_slot(bar, slot_of_part(bar, part)), state) != 0;
    const part_geometry geometry = stored_geometry(bar);
    // Tracks that fill the trough leave no thumb between them, and the answer for the trough is
    // then false.
    if (geometry.before + geometry.after >= geometry.trough)
        return false;
    // The trough consists of two style parts, and one of them having the look is enough.
    return _ui_style_part_defined(style, style_part_of_slot(bar, SLOT_AFTER), state) != 0 ||
           _ui_style_part_defined(style, style_part_of_slot(bar, SLOT_BEFORE), state) != 0;
}

// The draw handler shared by the root and the part views. The root paints the tracks from the
// stored lengths, and each part view paints its own part.
int draw_bar_view(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    auto* gfx = static_cast<ui_gfx*>(argument);
    // While a transition runs it supplies the picture itself, and drawing the part again would
    // cover it.
    if (_ui_gfx_transition_draw(gfx) == 1)
        return 0;
    ui_rect bounds = {0, 0, 0, 0};
    (void)_ui_gfx_get_bounds(gfx, &bounds);
    if (view == root_view(bar)) {
        const draw_target target = {gfx, {0, 0}};
        draw_tracks(bar, target, stored_geometry(bar), view->state, true, true,
                    {int_of(bar, ATTR_WIDTH), int_of(bar, ATTR_HEIGHT)});
    } else {
        const int32_t part = part_of_view(view);
        // A part view's context starts at the view's own corner, so the bar's origin lies at the
        // negative of its position: -136 for a thumb placed at y = 136.
        const draw_target target = {gfx, {-view->x, -view->y}};
        scrollbar_draw_part(bar, target, slot_of_part(bar, part), part_state(bar, part, view->state),
                            {0, 0, view->width, view->height}, &bounds, true, true);
    }
    (void)_ui_krn_redraw_overlapping(bar, nullptr);
    return 0;
}

// Draws a copy of the bar into a foreign context at any size. The geometry is computed afresh from
// the area and not stored, and live and store are both off, so the copy neither starts transitions
// nor changes the looks remembered for the real views.
int scrollbar_draw_foreground(db_handle bar, ui_gfx* gfx, const ui_rect* area)
{
    part_geometry geometry{};
    const ui_size size = {area->width, area->height};
    scrollbar_compute_geometry(bar, size, &geometry);
    const draw_target target = {gfx, {area->x, area->y}};
    draw_tracks(bar, target, geometry, 0, false, false, size);
    for (int32_t part = 0; part < 3; ++part) {
        ui_rect rect = geometry.parts[part];
        // A part may be empty, such as a thumb that did not fit, and is then skipped.
        if (rect.width <= 0 || rect.height <= 0)
            continue;
        rect.x += area->x;
        rect.y += area->y;
        scrollbar_draw_part(bar, target, slot_of_part(bar, part), part_state(bar, part, 0), rect, nullptr, false,
                            false);
    }
    return 0;
}

} // namespace scrollbar
