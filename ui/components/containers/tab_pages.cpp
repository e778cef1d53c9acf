// This module implements the Tab as a page container: switching the page
// on show, laying the pages out in the page area, the Tab's size following
// its pages (all of them, or the one on show when Collapsable) with the
// animated change, the answers to a page's size changes, and making the
// Tab's cell in its parent's grid as resizable as the page on show.
#include <algorithm>

#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/containers/internal/tab_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_anim.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace tab;

namespace {


// The record exists only while an animation is under way: start_animation stores it and
// stop_animation removes it. A null result is therefore the ordinary answer for a Tab at rest, and
// callers must test for it.
tab_animation* tab_animation_of(db_handle tab)
{
    return holds(tab, ATTR_ANIMATION_DATA) ? static_cast<tab_animation*>(_ui_attr_retrieve_ptr(tab, ATTR_ANIMATION_DATA))
                                           : nullptr;
}

ui_size size_of(db_handle component)
{
    return {int_or(component, ATTR_WIDTH, 0), int_or(component, ATTR_HEIGHT, 0)};
}

ui_size minimum_of(db_handle component)
{
    return {int_or(component, ATTR_MIN_WIDTH, 0), int_or(component, ATTR_MIN_HEIGHT, 0)};
}

bool same(const ui_size& a, const ui_size& b)
{
    return a.width == b.width && a.height == b.height;
}

void tab_set_size(db_handle tab, const ui_size& size)
{
    (void)_ui_attr_modify_int(tab, ATTR_WIDTH, size.width);
    (void)_ui_attr_modify_int(tab, ATTR_HEIGHT, size.height);
}

void set_minimum(db_handle tab, const ui_size& minimum)
{
    (void)_ui_attr_modify_int(tab, ATTR_MIN_WIDTH, minimum.width);
    (void)_ui_attr_modify_int(tab, ATTR_MIN_HEIGHT, minimum.height);
}

// Size changes are made at once, without intermediate steps, while a trail is being replayed or
// when animation is disabled.
bool animations_off()
{
    return _ui_krn_trail_is_playing() != 0 || _ui_anim_enabled() == 0;
}

// The data pointer carries the Tab's handle and not the record, so the record is looked up afresh
// at each step. A step arriving after stop_animation finds no record and leaves the size alone.
int tab_animation_step(int32_t progress, void* data)
{
    const auto tab = static_cast<db_handle>(reinterpret_cast<intptr_t>(data));
    tab_animation* record = tab_animation_of(tab);
    if (record == nullptr)
        return 1;
    tab_set_size(tab, {between(record->start.width, record->end.width, progress),
                   between(record->start.height, record->end.height, progress)});
    set_minimum(tab, {between(record->start_minimum.width, record->end_minimum.width, progress),
                      between(record->start_minimum.height, record->end_minimum.height, progress)});
    // The handle is cleared first so that stop_animation does not stop the animation from within
    // its own last step. The record is freed there and must not be used afterwards. The parent is
    // notified after this, so a tab_resize that follows from it no longer sees an animation
    // running and lays the pages out itself.
    if (progress >= PROGRESS_END) {
        record->handle = nullptr;
        stop_animation(tab);
    }
    (void)_ui_krn_child_resized_notify(tab);
    return 1;
}

// The present size and minimum become the start values, so the Tab must still have its old size
// when this is called. An earlier record must already be gone, because the attribute is
// overwritten without freeing what it held.
void start_animation(db_handle tab, const ui_size& end, const ui_size& end_minimum)
{
    auto* record = static_cast<tab_animation*>(getmem(sizeof(tab_animation)));
    if (record == nullptr)
        return;
    *record = tab_animation{nullptr, size_of(tab), end, minimum_of(tab), end_minimum};
    (void)_ui_attr_modify_ptr(tab, ATTR_ANIMATION_DATA, record);
    // The pages get their final size before the first step, since tab_resize leaves them alone
    // while the record exists. The Tab's outer size then moves towards them.
    layout_pages(tab, {0, 0, end.width, end.height});
    if (end.width > record->start.width || end.height > record->start.height)
        redraw(tab);
    void* data = reinterpret_cast<void*>(static_cast<intptr_t>(tab));
    record->handle =
        uiplat::_ui_anim_start(EASE_SINE_OUT, 0, PROGRESS_END, ANIMATION_MS, ANIMATION_FPS, tab_animation_step, data);
    // With no animation to run the steps, the last one is made directly. It sets the end size,
    // frees the record and notifies the parent.
    if (record->handle == nullptr)
        (void)tab_animation_step(PROGRESS_END, data);
}

// Where the focus goes after a switch: into the new page's Focus (or the
// page) when AutoFocus lets it, else the Tab.
db_handle focus_target(db_handle tab, db_handle page)
{
    // The page's own AutoFocus counts only when it is present: a page holding 0 refuses the focus
    // though the Tab allows it, while a page without the attribute follows the Tab.
    if (page == DB_HANDLE_ERROR || int_or(tab, ATTR_AUTO_FOCUS, 0) == 0 ||
        (holds(page, ATTR_AUTO_FOCUS) && int_or(page, ATTR_AUTO_FOCUS, 0) == 0))
        return tab;
    db_handle target = page;
    const char* name = nullptr;
    if (holds(page, ATTR_FOCUS) && _ui_attr_retrieve(page, ATTR_FOCUS, &name) != -1 && name != nullptr && name[0] != 0)
        target = krn_find_in_device_hash(_ui_krn_get_device(tab), name);
    // An unknown name or a component that cannot take the focus falls back to the next focusable
    // one counted from the page.
    if (target == DB_HANDLE_ERROR || _ui_krn_is_focusable(target) != 1)
        target = _ui_krn_get_next_focus(page);
    // The search may run past the page and leave the Tab altogether, in which case the Tab itself
    // takes the focus.
    if (target == DB_HANDLE_ERROR || !lies_inside(tab, target))
        return tab;
    return target;
}

// The sizeability step of one direction (0 columns, 1 rows): 0, or -1.
int direction_sizeability(db_handle tab, db_handle page, ui_grid_t* live, ui_grid_t* resource, db_handle tab_resource,
                          int32_t direction, bool* stop)
{
    static const char* const caller = "tab_set_sizeability";
    const char* const which = direction == 0 ? "horizontal" : "vertical";
    int32_t sum = _ui_grid_sizeability(layout::grid_of(page), DB_HANDLE_ERROR, direction);
    if (sum < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error calculating %s sizeability of Tab page <%s>", caller, which,
                    path(page));
        *stop = direction == 1;
        return -1;
    }
    // The page's total serves only as a yes or no; the value itself comes from the Tab's cell in
    // the parent's resource. A page total of 5 with a resource value of 2 gives the Tab 2, and a
    // page total of 0 gives it 0.
    if (sum > 0) {
        sum = _ui_grid_get_sizeability(resource, tab_resource, direction);
        if (sum < 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting %s sizeability of Tab <%s>", caller, which, path(tab));
            return -1;
        }
    }
    if (_ui_grid_set_sizeability(live, tab, direction, sum) != 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error setting %s sizeability of Tab <%s>", caller, which, path(tab));
        return -1;
    }
    // A parent left without a resizable column (row) keeps the resource's total.
    if (sum == 0 && _ui_grid_sizeability(live, DB_HANDLE_ERROR, direction) == 0) {
        const int32_t total = _ui_grid_sizeability(resource, DB_HANDLE_ERROR, direction);
        if (total > 0)
            (void)_ui_grid_set_sizeability(live, tab, direction, total);
    }
    return 0;
}

// tab_follow_page_resize: the outer size shifted by how much the reported
// page outgrew it, limited by the other pages' initial sizes.
void follow_page_resize(db_handle tab, db_handle child, ui_size* outer)
{
    // The page's size is compared directly with the outer size. With an outer size of 100 by 50
    // and a page of 120 by 60, the differences are 20 and 10, and the outer size becomes 120 by
    // 60.
    int32_t dw = int_or(child, ATTR_WIDTH, 0) - outer->width;
    int32_t dh = int_or(child, ATTR_HEIGHT, 0) - outer->height;
    if (dw < 0 || dh < 0) {
        for (db_handle other = db_first_subkey(tab); other != DB_HANDLE_ERROR; other = db_next_subkey(tab, other)) {
            if (other == child || _ui_krn_is_sub_component(other) == 1)
                continue;
            if (dw < 0)
                dw = std::min(dw, outer->width - int_or(other, ATTR_INIT_WIDTH, 0));
            if (dh < 0)
                dh = std::min(dh, outer->height - int_or(other, ATTR_INIT_HEIGHT, 0));
        }
    }
    outer->width += dw;
    outer->height += dh;
}

// Converts an outer size into the size left for a page. It passes -1 as the number of button
// lines, where layout_pages passes the stored VisibleLines.
ui_size page_area(db_handle tab, const ui_size& outer)
{
    ui_rect whole = {0, 0, outer.width, outer.height};
    ui_rect page{0, 0, 0, 0};
    (void)convert_size(tab, 1, -1, &whole, &page);
    return {page.width, page.height};
}

// The opposite conversion to page_area: the second argument 0 makes convert_size fill in the outer
// rectangle from the page's.
ui_size outer_of(db_handle tab, const ui_size& page_size)
{
    ui_rect outer{0, 0, 0, 0};
    ui_rect page = {0, 0, page_size.width, page_size.height};
    (void)convert_size(tab, 0, -1, &outer, &page);
    return {outer.width, outer.height};
}

bool holds_size(const ui_size& area, const ui_size& wanted)
{
    return area.width >= wanted.width && area.height >= wanted.height;
}

} // namespace

namespace tab {

// Does nothing when the page already has the wanted visibility, so layout_pages can call it for
// each page on every pass.
void show_page(db_handle tab, db_handle child, bool show)
{
    if (flag(child, ATTR_VISIBLE) == show)
        return;
    // With the Tab's Redraw at 0, redraw, tab_child_resized and tab_child_min_resized return at
    // once, so changing the visibility cannot set off another layout from here. The hold is taken
    // only if Redraw was on, so a caller that had switched it off does not find it switched on
    // again.
    const bool hold = flag(tab, ATTR_REDRAW) &&
                      (!show || _ui_krn_is_sub_component(child) == 1 || tab_animation_running(tab));
    if (hold)
        (void)_ui_attr_modify_int(tab, ATTR_REDRAW, 0);
    (void)_ui_krn_class_modify(child, ATTR_VISIBLE, db_int_data(show ? 1 : 0), 1);
    if (hold)
        (void)_ui_attr_modify_int(tab, ATTR_REDRAW, 1);
}


bool tab_animation_running(db_handle tab)
{
    return tab_animation_of(tab) != nullptr;
}

// The Tab keeps whatever size the last step gave it. The attribute is cleared before the record is
// freed, so tab_animation_of never returns freed memory.
void stop_animation(db_handle tab)
{
    tab_animation* record = tab_animation_of(tab);
    if (record == nullptr)
        return;
    (void)_ui_attr_modify_ptr(tab, ATTR_ANIMATION_DATA, nullptr);
    // The handle is null when called from the last step or when the animation could not be
    // started; then there is only the record to release.
    if (record->handle != nullptr)
        (void)uiplat::_ui_anim_stop(record->handle);
    freemem(record);
}

// During an animation the shown page already has its end size while the Tab is still between two
// sizes. The page's own size is then returned at the given position, in place of the size derived
// from the Tab.
ui_rect shown_page_rect(db_handle tab, const ui_rect& page)
{
    const db_handle shown = current_page(tab);
    if (!tab_animation_running(tab) || shown == DB_HANDLE_ERROR)
        return page;
    return {page.x, page.y, int_or(shown, ATTR_WIDTH, page.width), int_or(shown, ATTR_HEIGHT, page.height)};
}

// Returns 1 when the selection changed and 0 when the index was already selected or is out of
// range. The steps run in this order: record the new name, work out the size, take the focus out
// of the old page, lay out the pages, then fire the action and set the focus.
int select_page(db_handle tab, int32_t index, bool take_focus, bool force_focus, bool fire)
{
    // This comes before the sizes are read and before start_animation can store a new record. A
    // new animation thus starts from the size the old one had reached.
    stop_animation(tab);
    const name_list items = names_of(tab, ATTR_NAMES);
    const int32_t old_index = selected_index(tab, ATTR_NAMES);
    const db_handle focus = _ui_get_focus_component();
    // Choosing the selected page again can move the focus to the Tab, but fires no action even
    // when fire is set.
    if (index == old_index) {
        if ((take_focus || force_focus) && focus != tab)
            (void)_ui_focus_set(tab);
        return 0;
    }
    if (index < 0 || index >= items.count)
        return 0;
    if (tab_scroll_bar(tab) != DB_HANDLE_ERROR) {
        (void)_ui_attr_modify_int(tab, ATTR_PREV_OUTER_WIDTH, 0);
        (void)_ui_attr_modify_int(tab, ATTR_PREV_OUTER_HEIGHT, 0);
    }
    const db_handle new_page = page_of(tab, index);
    const db_handle old_page = old_index >= 0 ? page_of(tab, old_index) : DB_HANDLE_ERROR;
    const char* name = items.items[index];
    (void)_ui_attr_modify(tab, ATTR_SELECTED_NAMES, &name, 1);
    bool focus_inside = false;
    // An unmanaged Tab only records the selection here; there is no size or layout to bring up to
    // date.
    if (flag(tab, ATTR_MANAGED)) {
        // Two names can lead to the same page, so that only the buttons need drawing again.
        if (new_page == old_page) {
            redraw(tab);
        } else {
            const ui_size before = size_of(tab);
            ui_size natural = before;
            ui_size minimum = minimum_of(tab);
            const bool collapsable = flag(tab, ATTR_COLLAPSABLE);
            if (collapsable) {
                natural_size(tab, &natural, &minimum);
                // With animation on, the size and minimum are left unchanged here, because
                // start_animation takes the current values as its starting point.
                if (animations_off()) {
                    tab_set_size(tab, natural);
                    set_minimum(tab, minimum);
                }
                (void)set_sizeability(tab, new_page);
            }
            // The focus must leave the old page before layout_pages hides it. The focused
            // component, and its owner if it is a sub-component, is notified of the action first.
            if ((take_focus || force_focus) && focus != DB_HANDLE_ERROR && focus != tab && lies_inside(tab, focus)) {
                (void)_ui_krn_action_notify(focus);
                if (_ui_krn_is_sub_component(focus) == 1)
                    (void)_ui_krn_action_notify(_ui_krn_get_owner(focus));
                (void)_ui_focus_out_now(focus);
                focus_inside = true;
            }
            // A Collapsable Tab that goes from 300 by 200 to 300 by 260 takes this branch. If both
            // pages need 300 by 200, the next one merely swaps them within the present size.
            if (collapsable && !same(natural, before)) {
                if (animations_off())
                    (void)_ui_krn_child_resized_notify(tab);
                else
                    start_animation(tab, natural, minimum);
            } else if (flag(tab, ATTR_RESIZED) && before.width >= 0 && before.height >= 0) {
                // The width and height are unchanged, but this pass is still needed: it shows the
                // new page and hides the old one. A Tab not yet placed is skipped, as its first
                // tab_resize does the same work.
                layout_pages(tab, {0, 0, before.width, before.height});
                redraw(tab);
            }
        }
    }
    bool fired = false;
    // take_focus alone does not bring the focus here; it must also have been inside the Tab.
    // force_focus needs no such condition.
    if (force_focus || focus_inside) {
        const db_handle target = focus_target(tab, new_page);
        // The action is fired before the focus is set, and fired records it so that the call below
        // does not fire it a second time.
        if (fire) {
            (void)_ui_krn_fire_action(tab, UI_ACTION_SELECT);
            fired = true;
        }
        (void)_ui_focus_set(target);
    }
    if (fire && !fired)
        (void)_ui_krn_fire_action(tab, UI_ACTION_SELECT);
    return 1;
}

// Works in three passes: give the hidden pages their size, resize and show the selected page, then
// hide the rest. The old page disappears only once the new one is visible. If no page is selected,
// the last pass hides them all.
void layout_pages(db_handle tab, const ui_rect& outer_rect)
{
    ui_rect outer = outer_rect;
    ui_rect page{0, 0, 0, 0};
    (void)convert_size(tab, 1, int_or(tab, ATTR_VISIBLE_LINES, 0), &outer, &page);
    // Pages of a Tab that is not Collapsable share one size. In a Collapsable Tab a hidden page
    // keeps its own width or height, unless that direction is fixed, so that its size is still
    // there when it is selected.
    const bool collapsable = flag(tab, ATTR_COLLAPSABLE);
    const bool fixed_width = !collapsable || flag(tab, ATTR_FIXED_WIDTH);
    const bool fixed_height = !collapsable || flag(tab, ATTR_FIXED_HEIGHT);
    const db_handle shown = current_page(tab);
    for (db_handle child = db_first_subkey(tab); child != DB_HANDLE_ERROR; child = db_next_subkey(tab, child)) {
        if (child == shown || _ui_krn_is_sub_component(child) == 1)
            continue;
        // Hidden pages only have the attributes changed; the full resize is done for the page on
        // show.
        if (fixed_width)
            (void)_ui_attr_modify_int(child, ATTR_WIDTH, page.width);
        if (fixed_height)
            (void)_ui_attr_modify_int(child, ATTR_HEIGHT, page.height);
    }
    if (shown != DB_HANDLE_ERROR) {
        (void)_ui_krn_resize(shown, &page);
        show_page(tab, shown, true);
    }
    for (db_handle child = db_first_subkey(tab); child != DB_HANDLE_ERROR; child = db_next_subkey(tab, child)) {
        if (child != shown && _ui_krn_is_sub_component(child) != 1)
            show_page(tab, child, false);
    }
}

// The rectangle's position goes to the platform only; buttons, pages and scroll bar are laid out
// from 0, 0 within the Tab. Clearing InChildResize tells a tab_child_resized still waiting on its
// parent that the new size has been dealt with. The platform's result is returned, but a failure
// does not stop the layout.
int tab_resize(db_handle tab, const ui_rect* rectangle)
{
    (void)_ui_attr_modify_int(tab, ATTR_IN_CHILD_RESIZE, 0);
    const ui_rect outer = {0, 0, rectangle->width, rectangle->height};
    layout_button_rows(tab, outer);
    int result = 0;
    if (!is_realized(tab) && tab_platform().create != nullptr) {
        result = tab_platform().create(tab);
        // The new view takes the rectangle at once: nothing else would
        // place (and show) it until the next resize.
        if (result == 0 && tab_platform().geometry != nullptr)
            result = tab_platform().geometry(tab, rectangle);
    } else if (is_realized(tab) && tab_platform().geometry != nullptr) {
        result = tab_platform().geometry(tab, rectangle);
    }
    // While an animation runs the pages already have their end size, and fitting them to an
    // intermediate one would undo that.
    if (!tab_animation_running(tab))
        layout_pages(tab, outer);
    place_scroll_bar(tab, outer);
    if (is_realized(tab) && tab_platform().redraw != nullptr)
        (void)tab_platform().redraw(tab);
    (void)_ui_attr_modify_int(tab, ATTR_RESIZED, 1);
    return result;
}

void redraw(db_handle tab)
{
    // Nothing is drawn while Redraw is off, without visible button lines, at an empty size or
    // before the view exists.
    if (!flag(tab, ATTR_REDRAW) || int_or(tab, ATTR_VISIBLE_LINES, 0) <= 0 || int_or(tab, ATTR_WIDTH, 0) <= 0 ||
        int_or(tab, ATTR_HEIGHT, 0) <= 0 || !is_realized(tab))
        return;
    if (tab_platform().redraw != nullptr)
        (void)tab_platform().redraw(tab);
    const db_handle bar = tab_scroll_bar(tab);
    // The scroll bar takes over the Tab's Sensitive value, and is modified only when the two
    // differ.
    if (bar != DB_HANDLE_ERROR && flag(bar, ATTR_VISIBLE) && flag(bar, ATTR_SENSITIVE) != flag(tab, ATTR_SENSITIVE))
        (void)_ui_krn_class_modify(bar, ATTR_SENSITIVE, db_int_data(flag(tab, ATTR_SENSITIVE) ? 1 : 0), 1);
}

// For changes to the buttons: they are measured anew, then the size is worked out as if a page had
// changed, with no particular page reported.
void refresh_buttons(db_handle tab)
{
    if (!flag(tab, ATTR_REDRAW) || !flag(tab, ATTR_MANAGED))
        return;
    measure_buttons(tab);
    (void)tab_child_resized(tab, DB_HANDLE_ERROR);
}

// Works out the size the pages need, turns it into an outer size, and either passes the change to
// the parent or lays the Tab out again in place. DB_HANDLE_ERROR as the child means that no page
// reported.
int tab_child_resized(db_handle tab, db_handle child)
{
    if (!flag(tab, ATTR_REDRAW))
        return 0;
    const ui_size size = size_of(tab);
    const ui_size least = minimum_of(tab);
    ui_size natural{0, 0};
    ui_size minimum{0, 0};
    page_sizes(tab, &natural, &minimum);
    const db_handle shown = current_page(tab);
    const bool collapsable = flag(tab, ATTR_COLLAPSABLE);
    const bool resizeable = flag(tab, ATTR_RESIZEABLE);
    // The shown page's actual size counts here, raised to the minimum in each direction. A page of
    // 200 by 100 with a minimum of 240 by 80 gives 240 by 100.
    if (shown != DB_HANDLE_ERROR && (collapsable || resizeable))
        natural = {std::max(int_or(shown, ATTR_WIDTH, 0), minimum.width),
                   std::max(int_or(shown, ATTR_HEIGHT, 0), minimum.height)};
    const bool reported = child != DB_HANDLE_ERROR;
    // A hidden page, or one in a Tab that is not Collapsable, need not change the Tab while there
    // is room for it.
    if (!collapsable || (reported && child != shown)) {
        ui_size candidate = size;
        if (resizeable && reported)
            follow_page_resize(tab, child, &candidate);
        const ui_size area = page_area(tab, candidate);
        const ui_size least_area = page_area(tab, resizeable && reported ? minimum : least);
        // If the area is 300 by 200 and 280 by 150 is needed, the area is kept and the outer size
        // follows from it. If 320 by 150 is needed, both directions take the needed size, so the
        // height goes down to 150 as the width grows.
        if (holds_size(area, natural) && holds_size(least_area, minimum)) {
            natural = area;
            minimum = least_area;
        }
    }
    const ui_size outer = outer_of(tab, natural);
    const ui_size outer_minimum = outer_of(tab, minimum);
    (void)_ui_attr_modify_int(tab, ATTR_IN_CHILD_RESIZE, 1);
    const bool placed = flag(tab, ATTR_RESIZED);
    if (!placed) {
        (void)_ui_attr_modify_int(tab, ATTR_INIT_WIDTH, -1);
        (void)_ui_attr_modify_int(tab, ATTR_INIT_HEIGHT, -1);
    }
    tab_set_size(tab, outer);
    // The shown page's grid may have changed with its size, so the Tab's cell is brought up to
    // date before the parent is notified.
    if (collapsable && reported && child == shown)
        (void)set_sizeability(tab, shown);
    if (!same(outer, size)) {
        measure_buttons(tab);
        set_minimum(tab, outer_minimum);
        const int result = _ui_krn_child_resized_notify(tab);
        // If the flag is still set, no tab_resize ran during the notification. A Tab that has been
        // placed before must then be resized to its new size here.
        if (flag(tab, ATTR_IN_CHILD_RESIZE) && flag(tab, ATTR_RESIZED))
            return _ui_krn_child_resize(tab, &outer);
        return result;
    }
    // The outer size is unchanged but the minimum is not, so the parent is told about the minimum
    // alone.
    if (!same(outer_minimum, least)) {
        set_minimum(tab, outer_minimum);
        (void)_ui_krn_child_min_resized(tab);
    }
    (void)_ui_attr_modify_int(tab, ATTR_IN_CHILD_RESIZE, 0);
    const ui_rect whole = {0, 0, outer.width, outer.height};
    layout_button_rows(tab, whole);
    if (flag(tab, ATTR_RESIZED)) {
        layout_pages(tab, whole);
        redraw(tab);
    }
    return 0;
}

// Recomputes the minimum only; the current size stays as it is. The parent hears of it only if the
// outer minimum really differs.
int tab_child_min_resized(db_handle tab, db_handle child)
{
    if (!flag(tab, ATTR_REDRAW))
        return 0;
    ui_size natural{0, 0};
    ui_size minimum{0, 0};
    page_sizes(tab, &natural, &minimum);
    const ui_size outer_minimum = outer_of(tab, minimum);
    if (same(outer_minimum, minimum_of(tab)))
        return 0;
    set_minimum(tab, outer_minimum);
    // The cell in the parent's grid depends on the shown page, so a report from a hidden one
    // leaves it alone. The grid is updated before the parent is notified.
    if (flag(tab, ATTR_COLLAPSABLE) && child == current_page(tab))
        (void)set_sizeability(tab, child);
    return _ui_krn_child_min_resized(tab);
}

// Returns 0 on success or when a needed parent, page, resource or grid is absent, and -1 if either
// direction fails. Values are read from the parent's resource grid and written to its live grid,
// so a 0 set for one page does not lose the value needed for the next.
int set_sizeability(db_handle tab, db_handle page)
{
    const db_handle parent = _ui_krn_get_parent(tab);
    if (parent == DB_HANDLE_ERROR || page == DB_HANDLE_ERROR)
        return 0;
    ui_grid_t* live = layout::grid_of(parent);
    const db_handle parent_resource = _ui_krn_get_resource(parent);
    const db_handle tab_resource = _ui_krn_get_resource(tab);
    if (live == nullptr || layout::grid_of(page) == nullptr || parent_resource == DB_HANDLE_ERROR ||
        tab_resource == DB_HANDLE_ERROR)
        return 0;
    ui_grid_t* resource = layout::grid_of(parent_resource);
    if (resource == nullptr)
        return 0;
    int result = 0;
    bool stop = false;
    // A failure on the columns does not keep the rows from being tried; it is only remembered in
    // the result.
    for (int32_t direction = 0; direction < 2 && !stop; ++direction) {
        if (direction_sizeability(tab, page, live, resource, tab_resource, direction, &stop) == -1)
            result = -1;
    }
    // The parent's grid changed in place: its key tells whoever keeps what
    // the grid gave.
    db_touch_key(parent);
    return result;
}

} // namespace tab
