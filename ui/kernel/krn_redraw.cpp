// The redraw list, the window refresh, redrawing and reparenting views,
// bevels, the active-menu stack and the pending work flushed before the
// event loop waits.
#include "ui/kernel/krn_redraw.h"

#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_bound.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Keeps the components whose redrawing is switched off in a list sorted by depth, and switches
// them back on from the deepest up. krn_redraw_list_add lists a component and the ancestors it
// shares with others, _ui_redraw_list_enable sets KRN_ATTR_REDRAW on the listed ones, and the
// flush does so for all and frees what is left. Positions are found by a depth worked out anew
// from the parents, so krn_redraw_list_remove finds a component only while its depth is the one it
// was listed with. Views are redrawn through the operations view_row picks, bevels are drawn as
// rings of polylines, and s_menus separately records the open menus.
constexpr int32_t GET_COMPONENT_RECT = 2296;
constexpr int32_t MAX_DEPTH = 4096; // a parent chain deeper than this loops

struct redraw_entry {
    int32_t depth;
    db_handle component;
};

redraw_entry** s_redraw = nullptr; // growable array, deepest first; null until the first entry
db_handle* s_menus = nullptr;      // the open menus, first opened first

// Positive when the entry comes before the key: deeper, or as deep with a
// larger handle.
int64_t compare(const redraw_entry& entry, int32_t depth, db_handle component)
{
    // Widened to 64 bits before subtracting, so that distant values cannot overflow and turn the
    // order round.
    if (entry.depth != depth)
        return static_cast<int64_t>(entry.depth) - depth;
    return static_cast<int64_t>(entry.component) - static_cast<int64_t>(component);
}

// The first position whose entry does not come before the key.
int32_t search(int32_t depth, db_handle component)
{
    int32_t low = 0;
    int32_t high = xar_count(&s_redraw);
    // Narrows the half-open range until both ends meet. With entries of depth 3, 2 and 1, the
    // middle one with handle 10, a key of depth 2 and handle 20 compares as 10 - 20 at position 1,
    // then as 3 - 2 at position 0, and gets position 1, in front of the smaller handle.
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (compare(*s_redraw[middle], depth, component) > 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool found_at(int32_t index, int32_t depth, db_handle component)
{
    // search returns the count when the key belongs at the end, so the index is tested before the
    // entry is read.
    return index < xar_count(&s_redraw) && compare(*s_redraw[index], depth, component) == 0;
}

void drop_entry(int32_t index)
{
    // The array holds pointers, so the removed one is handed back through entry and its memory is
    // freed here.
    redraw_entry* entry = nullptr;
    (void)xar_remove(&s_redraw, index, 1, &entry);
    freemem(entry);
}

void drop_component(db_handle component)
{
    // Goes by the handle alone, since the depth of a dead component can no longer be worked out
    // reliably from its parents.
    for (int32_t i = 0; i < xar_count(&s_redraw); ++i)
        if (s_redraw[i]->component == component) {
            drop_entry(i);
            return;
        }
}

void* main_view(db_handle component, void** second)
{
    // A component that is not live or holds no class parts has neither view; second is still
    // written then, as null.
    const auto* parts = krn_live(component) && krn_holds(component, UI_ATTR_CLASS_PARTS)
                            ? static_cast<const ui_class_parts*>(_ui_attr_retrieve_ptr(component, UI_ATTR_CLASS_PARTS))
                            : nullptr;
    if (second != nullptr)
        *second = parts != nullptr ? parts->second_view : nullptr;
    return parts != nullptr ? parts->main_view : nullptr;
}

const ui_view_ops_table& view_row()
{
    const ui_view_ops_table* row = _ui_view_ops(_ui_get_sysdep_row());
    // The fallback row is dereferenced without a test, so UI_SYSDEP_ROW_NONE must have a table.
    return row != nullptr ? *row : *_ui_view_ops(UI_SYSDEP_ROW_NONE);
}

// ---- Bevels ---------------------------------------------------------------------------------

// The outer top-left, inner top-left, outer bottom-right and inner
// bottom-right colours of styles 0 to 3, by block.
constexpr int32_t kBevelColors[3][4][4] = {
    {{18, 18, 16, 16}, {16, 16, 18, 18}, {18, 18, 16, 16}, {16, 16, 18, 18}},
    {{18, 19, 16, 17}, {17, 16, 19, 18}, {18, 18, 16, 16}, {16, 16, 18, 18}},
    {{18, 19, 16, 17}, {17, 16, 19, 18}, {19, 18, 16, 17}, {16, 17, 19, 18}},
};
constexpr int32_t BUTTON_HIGHLIGHT = 16;
constexpr int32_t BUTTON_SHADOW = 18;
constexpr int32_t SOLID_PEN = 0;

// Rings of one colour: each polyline drawn, then its points moved.
template <int N>
void draw_rings(ui_gfx* gfx, int32_t color, int32_t rings, ui_point (&points)[N], const ui_point (&steps)[N])
{
    if (rings <= 0)
        return;
    uintptr_t pen = _ui_krn_gfx_pen_create(gfx, color, SOLID_PEN, 1);
    for (int32_t ring = 0; ring < rings; ++ring) {
        (void)_ui_krn_gfx_draw_polyline(gfx, pen, points, N);
        // The caller's points are moved in place, so a second call with the same array goes on
        // where the first one stopped. That is how the inner rings end up inside the outer ones.
        for (int i = 0; i < N; ++i) {
            points[i].x += steps[i].x;
            points[i].y += steps[i].y;
        }
    }
    (void)_ui_krn_gfx_pen_delete(&pen);
}

void draw_shadow_bevel(ui_gfx* gfx, const ui_rect& r, int32_t outer, int32_t inner, const int32_t (&colors)[4])
{
    // For a rectangle of 10 by 10 at (0, 0) the first ring runs (0,9), (0,0), (8,0) and the next
    // (1,8), (1,1), (7,1). The top line stops one column short because the last column belongs to
    // the bottom-right polyline, which runs (9,0), (9,9), (0,9).
    ui_point top_left[3] = {{r.x, r.y + r.height - 1}, {r.x, r.y}, {r.x + r.width - 2, r.y}};
    const ui_point top_left_steps[3] = {{1, -1}, {1, 1}, {-1, 1}};
    draw_rings(gfx, colors[0], outer, top_left, top_left_steps);
    draw_rings(gfx, colors[1], inner, top_left, top_left_steps);
    ui_point bottom_right[3] = {
        {r.x + r.width - 1, r.y}, {r.x + r.width - 1, r.y + r.height - 1}, {r.x, r.y + r.height - 1}};
    const ui_point bottom_right_steps[3] = {{-1, 1}, {-1, -1}, {1, -1}};
    draw_rings(gfx, colors[2], outer, bottom_right, bottom_right_steps);
    draw_rings(gfx, colors[3], inner, bottom_right, bottom_right_steps);
}

void draw_etched_bevel(ui_gfx* gfx, const ui_rect& r, int32_t outer, int32_t inner, int32_t style)
{
    const int32_t first = style == UI_SHADOW_ETCHED_IN ? BUTTON_HIGHLIGHT : BUTTON_SHADOW;
    const int32_t second = first == BUTTON_HIGHLIGHT ? BUTTON_SHADOW : BUTTON_HIGHLIGHT;
    // The fifth point repeats the first and has the same step, so each frame stays closed as it
    // shrinks.
    const ui_point steps[5] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    const int32_t k = outer;
    // The first frame starts outer pixels in from the top left, and the second, drawn over it,
    // ends inner pixels earlier at the right and bottom. With a 10 by 10 rectangle at (0, 0) and
    // one ring each, the first spans (1,1) to (9,8) and the second (0,0) to (8,7).
    ui_point ring[5] = {{r.x + k, r.y + r.height - 2},
                        {r.x + k, r.y + k},
                        {r.x + r.width - 1, r.y + k},
                        {r.x + r.width - 1, r.y + r.height - 2},
                        {r.x + k, r.y + r.height - 2}};
    draw_rings(gfx, first, outer, ring, steps);
    const int32_t m = inner;
    ui_point other[5] = {{r.x, r.y + r.height - m - 2},
                         {r.x, r.y},
                         {r.x + r.width - m - 1, r.y},
                         {r.x + r.width - m - 1, r.y + r.height - m - 2},
                         {r.x, r.y + r.height - m - 2}};
    draw_rings(gfx, second, inner, other, steps);
}

} // namespace

// ---- Redraw list ----------------------------------------------------------------------------

int32_t _ui_redraw_depth(db_handle component)
{
    int32_t depth = 0;
    // The depth counts the steps taken so far: a button in a form in a dialog passes the button at
    // 0 and the form at 1, and returns 2 at the dialog. MAX_DEPTH ends the walk if the parents
    // form a circle.
    for (db_handle at = component; at != DB_HANDLE_ERROR && depth < MAX_DEPTH; ++depth) {
        const int32_t class_id = krn_get_class_id(at);
        if (class_id == KRN_CLASS_DESKTOP || class_id == KRN_CLASS_DIALOG)
            return depth;
        if (class_id == KRN_CLASS_MENU_PANE && _ui_krn_in_popup(at) != 0)
            return depth + 1;
        const db_handle parent = _ui_krn_get_parent(at);
        // A component that is its own parent ends the walk here instead of running on to
        // MAX_DEPTH.
        if (parent == at)
            return depth;
        at = parent;
    }
    return depth;
}

int _ui_redraw_list_insert(db_handle component)
{
    const int32_t depth = _ui_redraw_depth(component);
    const int32_t index = search(depth, component);
    if (found_at(index, depth, component))
        return 0;
    auto* entry = static_cast<redraw_entry*>(getmem(sizeof(redraw_entry)));
    // Without memory the component stays unlisted, and the caller still gets 0.
    if (entry == nullptr)
        return 0;
    *entry = {depth, component};
    // Without an array the position is 0, so appending puts the first entry in its sorted place.
    if (s_redraw == nullptr)
        xar_alloc_or_append(&s_redraw, 1, sizeof(redraw_entry*), 16, &entry);
    else
        (void)xar_insert(&s_redraw, index, 1, &entry);
    return 0;
}

int krn_redraw_list_add(db_handle component)
{
    (void)_ui_redraw_list_insert(component);
    // A MenuPane is listed by itself; no common ancestor is looked for.
    if (krn_get_class_id(component) == KRN_CLASS_MENU_PANE)
        return 0;
    const db_handle device = _ui_krn_get_real_device(component);
    // The walk covers the components listed before this one; their common
    // ancestors join the list as the walk goes.
    db_handle* listed = nullptr;
    // The handles are copied first because the loop below drops and inserts entries, which shifts
    // the positions in s_redraw.
    for (int32_t i = 0; i < xar_count(&s_redraw); ++i)
        xar_alloc_or_append(&listed, 1, sizeof(db_handle), 16, &s_redraw[i]->component);
    for (int32_t i = 0; i < xar_count(&listed); ++i) {
        const db_handle other = listed[i];
        if (!krn_live(other)) {
            drop_component(other);
            continue;
        }
        if (other == component || _ui_krn_get_real_device(other) != device)
            continue;
        const db_handle ancestor = _ui_krn_common_ancestor(component, other);
        // With two buttons of one form listed, the form is switched off and listed too, and being
        // less deep it comes after both when the list is enabled. An ancestor that already reads
        // 0, or has no such attribute, is left as it is.
        if (krn_live(ancestor) && krn_int_or(ancestor, KRN_ATTR_REDRAW, 0) != 0) {
            // Written directly: the modification path would list it again.
            (void)_ui_attr_modify_int(ancestor, KRN_ATTR_REDRAW, 0);
            (void)_ui_redraw_list_insert(ancestor);
        }
    }
    xar_free(&listed);
    return 0;
}

int krn_redraw_list_remove(db_handle component)
{
    // With no list at all the call fails without a report.
    if (s_redraw == nullptr)
        return -1;
    // The entry is looked up under the present depth, so a component moved to another depth since
    // it was listed is not found.
    const int32_t depth = _ui_redraw_depth(component);
    const int32_t index = search(depth, component);
    if (!found_at(index, depth, component)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: component '%s' is not on redraw list", "_ui_redraw_list_remove",
                    _ui_msg_component_path(component));
        return -1;
    }
    drop_entry(index);
    return 0;
}

int _ui_redraw_list_enable(db_handle device)
{
    int result = 0;
    db_handle previous = DB_HANDLE_ERROR;
    for (int32_t i = 0; i < xar_count(&s_redraw);) {
        const db_handle component = s_redraw[i]->component;
        // A successful modification is expected to take the entry off the list, so the next
        // component moves up to position i, which is why i is not advanced. Meeting the same
        // component again means its entry stayed, and without this drop the loop would not end.
        if (component == previous) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: looping on component '%s'\n", "_ui_redraw_list_enable",
                        _ui_msg_component_path(component));
            drop_entry(i);
            continue;
        }
        previous = component;
        if (!krn_live(component)) {
            drop_entry(i);
            continue;
        }
        // Components of other devices stay listed and are stepped over.
        if (device != DB_HANDLE_ERROR && _ui_krn_get_real_device(component) != device) {
            ++i;
            continue;
        }
        // The modification redraws the component and takes it off the list.
        if (_ui_krn_class_modify(component, KRN_ATTR_REDRAW, db_int_data(1), 0) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to enable redraw on component %d", "_ui_redraw_list_enable",
                        static_cast<int>(component));
            result = -1;
            // The failed entry is still at this position, so the walk has to pass it to reach the
            // next one.
            ++i;
        }
    }
    return result;
}

int _ui_redraw_list_flush()
{
    const int result = _ui_redraw_list_enable(DB_HANDLE_ERROR);
    // Entries whose modification failed are still listed here. They are dropped from the end, so
    // nothing has to move up, and their memory is freed before the array that points to them.
    while (xar_count(&s_redraw) > 0)
        drop_entry(xar_count(&s_redraw) - 1);
    xar_free(&s_redraw);
    return result;
}

int _ui_redraw_list_pending()
{
    return xar_count(&s_redraw) > 0 ? 1 : 0;
}

int32_t _ui_redraw_list_components(db_handle* components, int32_t capacity)
{
    const int32_t count = xar_count(&s_redraw);
    for (int32_t i = 0; i < count && i < capacity; ++i)
        components[i] = s_redraw[i]->component;
    // The count may be larger than capacity: with 5 listed and room for 3, three handles are
    // written and 5 is returned.
    return count;
}

int krn_refresh_windows()
{
    if (_ui_krn_trail_is_playing() == 0 || _ui_krn_trail_tutorial_mode() != 0) {
        const ui_system_settings_table* row = _ui_settings_row();
        return row != nullptr ? row->refresh_windows() : 0;
    }
    // During playback nothing is painted while components still wait on the redraw list. The
    // result is 0 whatever the deferral answers.
    if (_ui_get_sysdep_row() == UI_SYSDEP_ROW_NATIVE && _ui_redraw_list_pending() == 0)
        (void)_ui_krn_view_defer_paint(nullptr);
    return 0;
}

// ---- Views ------------------------------------------------------------------------------------

int _ui_view_redraw(void* view, int32_t flags)
{
    return view_row().redraw_view(view, nullptr, flags);
}

int _ui_component_redraw(db_handle component, void* view, int32_t flags)
{
    if (view != nullptr)
        return _ui_view_redraw(view, flags);
    void* second = nullptr;
    void* main = main_view(component, &second);
    int result = 0;
    if (main != nullptr)
        result = _ui_view_redraw(main, flags);
    // The second view is drawn only when bit 0 is clear, and only if it is not the main view
    // again. The result is then that of the second view, and that of the main one is lost.
    if ((flags & 0x1) == 0 && second != nullptr && second != main)
        result = _ui_view_redraw(second, flags);
    return result;
}

int _ui_component_redraw_rect(db_handle component, void* view, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t flags)
{
    if (view == nullptr)
        view = main_view(component, nullptr);
    if (view == nullptr)
        return 0;
    ui_rect area = {x, y, width, height};
    // The view takes the rectangle in its own coordinates, so this call has to come before the
    // offset is added. The shifted rectangle is then used for whatever overlaps the component in
    // its device.
    const int result = view_row().redraw_view(view, &area, flags);
    if (component != DB_HANDLE_ERROR) {
        int32_t dx = 0;
        int32_t dy = 0;
        (void)_ui_component_offset_in_device(component, component, view, &dx, &dy);
        area.x += dx;
        area.y += dy;
        (void)_ui_krn_redraw_overlapping(component, &area);
    }
    return result;
}

int _ui_view_reparent(void* view, void* parent)
{
    return view_row().reparent_view(view, parent);
}

// ---- Bevels -----------------------------------------------------------------------------------

int _ui_draw_bevel(void* view, ui_gfx* gfx, const ui_rect* rect, int32_t width, int32_t style)
{
    ui_gfx* opened = nullptr;
    // A context opened here is closed and deleted here; one handed in stays open and remains the
    // caller's.
    if (gfx == nullptr) {
        opened = _ui_krn_gfx_new();
        if (opened == nullptr)
            return -1;
        if (_ui_krn_open_view_gfx(view, 0, opened) != 0) {
            _ui_krn_gfx_delete(opened);
            return -1;
        }
        gfx = opened;
    }
    ui_rect area = {};
    if (rect != nullptr && rect->width != 0 && rect->height != 0)
        area = *rect;
    else
        (void)_ui_krn_gfx_get_bounds(gfx, &area);
    const bool outer_first = style == UI_SHADOW_IN || style == UI_SHADOW_BUTTON_IN || style == UI_SHADOW_ETCHED_IN;
    // Splits the width between two colours, and the odd ring goes to the outer one for the styles
    // pressed in. A width of 3 gives 2 outer and 1 inner for UI_SHADOW_IN, but 1 and 2 for
    // UI_SHADOW_OUT. A width of 0 or less draws no rings.
    const int32_t outer = outer_first ? width - width / 2 : width / 2;
    const int32_t inner = width - outer;
    if (style >= UI_SHADOW_IN && style <= UI_SHADOW_BUTTON_OUT) {
        const int32_t look = _ui_krn_seam_get_look_and_feel();
        // A width of 1 leaves one of the two parts empty, and which one depends on the style.
        // Block 0 has equal outer and inner colours, so the single ring gets the same colour
        // either way.
        const int block = width == 1 ? 0 : (look >= 4 && look <= 6 ? 2 : 1);
        draw_shadow_bevel(gfx, area, outer, inner, kBevelColors[block][style]);
    } else if (style == UI_SHADOW_ETCHED_IN || style == UI_SHADOW_ETCHED_OUT) {
        draw_etched_bevel(gfx, area, outer, inner, style);
    }
    if (opened != nullptr) {
        (void)_ui_krn_gfx_close(opened);
        _ui_krn_gfx_delete(opened);
    }
    return 0;
}

// ---- Active menus -----------------------------------------------------------------------------

int _ui_push_active_menu(db_handle menu)
{
    using ClearFn = void();
    static ClearFn* s_clear = nullptr;
    static bool s_looked = false;
    // The function is looked up by name and its result kept in the two statics; when it is not
    // found, the step is skipped.
    if (ClearFn* clear = krn_bound_once("_ui_keyboard_macro_clear", s_clear, s_looked); clear != nullptr)
        clear();
    // The menu is on the stack before the open action runs, so an action that asks for the top
    // menu gets this one. The pop keeps to the mirror order and runs the close action while the
    // menu is still listed.
    xar_alloc_or_append(&s_menus, 1, sizeof(db_handle), 8, &menu);
    (void)_ui_krn_global_invoke(UI_ACTION_MENU_OPEN);
    if (uimsg_get_audience() > 0)
        uimsg_info(UIMSG_UI_INTERNAL, "%s: name = '%s', menu count = %d\n", "_ui_push_active_menu",
                   _ui_msg_component_path(menu), xar_count(&s_menus));
    return 0;
}

int _ui_pop_active_menu()
{
    const int32_t depth = xar_count(&s_menus);
    if (depth == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - stack is empty", "_ui_pop_active_menu");
        return -1;
    }
    (void)_ui_krn_global_invoke(UI_ACTION_MENU_CLOSE);
    if (uimsg_get_audience() > 0) {
        // The menu may be gone by the time it is popped, so its path is asked for only while the
        // handle is live. The count in the message still includes it.
        const db_handle top = s_menus[depth - 1];
        uimsg_info(UIMSG_UI_INTERNAL, "%s: name = '%s', menu count = %d\n", "_ui_pop_active_menu",
                   krn_live(top) ? _ui_msg_component_path(top) : "", depth);
    }
    (void)xar_remove(&s_menus, xar_count(&s_menus) - 1, 1, nullptr);
    return 0;
}

db_handle _ui_top_active_menu()
{
    const int32_t depth = xar_count(&s_menus);
    return depth > 0 ? s_menus[depth - 1] : DB_HANDLE_ERROR;
}

db_handle _ui_bottom_active_menu()
{
    return xar_count(&s_menus) > 0 ? s_menus[0] : DB_HANDLE_ERROR;
}

int32_t _ui_get_active_menus(const db_handle** menus)
{
    // A push may replace the array when it grows, so the pointer is good only until the stack
    // changes.
    if (menus != nullptr)
        *menus = s_menus;
    return xar_count(&s_menus);
}

db_handle _ui_active_menu_at_point(db_handle lowest, int32_t x, int32_t y)
{
    const int32_t depth = xar_count(&s_menus);
    int32_t bottom = 0;
    if (lowest != DB_HANDLE_ERROR) {
        bottom = -1;
        // The search goes on after a match, so for a menu listed twice the higher place counts. A
        // lowest that is not on the stack gives no menu at all.
        for (int32_t i = 0; i < depth; ++i)
            if (s_menus[i] == lowest)
                bottom = i;
        if (bottom == -1)
            return DB_HANDLE_ERROR;
    }
    for (int32_t i = depth - 1; i >= bottom; --i) {
        const db_handle menu = s_menus[i];
        if (_ui_krn_is_managed(menu) == 0)
            continue;
        ui_rect area = {};
        // The operation writes the rectangle through the address in the slot, and a menu that
        // fails it is passed over.
        ui_attr_slot arguments[1] = {reinterpret_cast<intptr_t>(&area)};
        if (_ui_krn_class_do_operation(menu, GET_COMPONENT_RECT, arguments) != 0)
            continue;
        // The right and bottom edges are outside: a menu at x 10 of width 5 holds 10 to 14.
        if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height)
            return menu;
    }
    return DB_HANDLE_ERROR;
}

int krn_flush_pending()
{
    (void)_ui_krn_color_refresh_all();
    (void)_ui_krn_revert_focus_flush();
    (void)_ui_krn_cursor_set(nullptr, 0);
    // The results of the steps before this are dropped, so a failure in one does not keep the
    // timer running.
    _ui_krn_loop_idle_timer_stop();
    return 0;
}
