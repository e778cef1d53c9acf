// This module implements the scrolling steps the kinds with ScrollBar
// sub-components share: reading the inverted scale of a vertical bar and
// writing a bar's range, page and value at once.
#include "ui/components/scrolling/internal/scrolling_internal.h"

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_instances.h"

namespace scrolling {

namespace {

// Passes one integer to the bar's class modify as a single value (count 1). The result is handed
// back, though set_bar_values drops it, so one refused attribute does not stop the writes that
// follow.
int write_bar_attribute(db_handle bar, int32_t attribute, int32_t value)
{
    return _ui_krn_class_modify(bar, attribute, db_int_data(value), 1);
}

} // namespace

// Undoes vertical_value: the bar's value is position plus page, so a value of 30 with a page of 10
// gives first position 20.
int32_t vertical_position(db_handle bar)
{
    if (bar == DB_HANDLE_ERROR)
        return 0;
    return comp::int_or(bar, comp::ATTR_INTEGER, 0) - comp::int_or(bar, comp::ATTR_PAGE_INTERVALS, 0);
}

// Returns true once the writes have been issued, whatever each one answered, and false when there
// is no bar or nothing differs.
bool set_bar_values(db_handle bar, int32_t range_attribute, int32_t range, int32_t page, int32_t value)
{
    if (bar == DB_HANDLE_ERROR)
        return false;
    // Comparing first keeps an unchanged bar from having its redraw switched off and on again. The
    // intervals are not compared because they are written with the same number as the range.
    if (comp::int_or(bar, range_attribute, 0) == range && comp::int_or(bar, comp::ATTR_INTEGER, 0) == value &&
        comp::int_or(bar, comp::ATTR_PAGE_INTERVALS, 0) == page)
        return false;
    (void)write_bar_attribute(bar, comp::ATTR_REDRAW, 0);
    // The range first: the intervals may not pass it.
    (void)write_bar_attribute(bar, range_attribute, range);
    (void)write_bar_attribute(bar, comp::ATTR_INTERVALS, range);
    (void)write_bar_attribute(bar, comp::ATTR_PAGE_INTERVALS, page);
    (void)write_bar_attribute(bar, comp::ATTR_INTEGER, value);
    (void)write_bar_attribute(bar, comp::ATTR_REDRAW, 1);
    return true;
}

// A bar that fails does not stop the other: the loop goes on and -1 is returned at the end. Only a
// missing keyclass ends the work at once, since no new bar can be created without it.
int make_owned_bars(db_handle owner, const owned_bars& bars, bool manage)
{
    constexpr int32_t HORZ_SCROLL_HEIGHT = 293;
    constexpr int32_t VERT_SCROLL_WIDTH = 294;
    int32_t exists[2] = {0, 0};
    _ui_scrollbars_from_position(owner, &exists[0], &exists[1]);
    int result = 0;
    for (int32_t which : {0, 1}) {
        if (!exists[which])
            continue;
        const bool vertical = which == 1;
        const int32_t thickness_attribute = vertical ? VERT_SCROLL_WIDTH : HORZ_SCROLL_HEIGHT;
        const int32_t bar_side = vertical ? comp::ATTR_WIDTH : comp::ATTR_HEIGHT;
        const db_handle existing = _ui_krn_get_sub_component(owner, which);
        if (existing != DB_HANDLE_ERROR) {
            // An initial size below 1, or none (-1), marks a bar that exists but was never sized.
            // Its thickness is copied to the owner only after managing.
            if (manage && comp::int_or(existing, vertical ? comp::ATTR_INIT_WIDTH : comp::ATTR_INIT_HEIGHT, -1) < 1) {
                if (_ui_krn_manage_sub_tree(existing) == -1)
                    result = -1;
                (void)_ui_attr_modify_int(owner, thickness_attribute, comp::int_or(existing, bar_side, 0));
            }
            continue;
        }
        // Made once and kept through the caller's pointer, so later owners using the same variable
        // reuse it until it is reset to KRN_NO_KEYCLASS.
        if (*bars.keyclass == KRN_NO_KEYCLASS) {
            *bars.keyclass =
                _ui_krn_make_shared_attr_keyclass(owner, comp::SCROLL_BAR_CLASS, bars.shared_count, bars.shared);
            if (*bars.keyclass == KRN_NO_KEYCLASS)
                return -1;
        }
        // Pairs of attribute id and value, ended by an id of 0. Without own_tracking the Tracking
        // id itself becomes that 0, so the 1 behind it is not read as a value.
        const ui_attr_slot attributes[] = {
            comp::ATTR_BUTTON_ASPECT, 0, comp::ATTR_ORIENTATION, vertical ? 1 : 0, comp::ATTR_LENGTH, 1,
            comp::ATTR_MIN_INTEGER, vertical ? 100 : 0, comp::ATTR_MAX_INTEGER, vertical ? 0 : 100,
            comp::ATTR_INTERVALS, 100, comp::ATTR_LINE_INTERVALS, bars.line_intervals[which],
            comp::ATTR_PAGE_INTERVALS, 0, comp::ATTR_ALLOW_MOUSE_WHEEL, 0, comp::ATTR_KEYBOARD_INPUT, 0,
            comp::ATTR_ALWAYS_AVAILABLE, 1,
            // Last: where the bars share Tracking, the list ends here.
            bars.own_tracking ? comp::ATTR_TRACKING : 0, 1, 0};
        const db_handle bar = _ui_krn_create_sub_component(owner, bars.names[which], comp::SCROLL_BAR_CLASS,
                                                           *bars.keyclass, which, attributes);
        if (bar == DB_HANDLE_ERROR) {
            result = -1;
            continue;
        }
        (void)_ui_krn_create_instance(bar);
        // A failure here is only noted: the bar exists, so it still gets its callback and its
        // thickness is still stored.
        if (_ui_krn_manage_sub_tree(bar) == -1)
            result = -1;
        // Reached only for a bar created in this call, so repeated calls do not add the callback
        // to the same bar twice.
        if (bars.update != nullptr)
            (void)_ui_krn_add_action(bar, UI_ACTION_UPDATE, bars.update, static_cast<intptr_t>(owner),
                                     bars.update_extra[which]);
        (void)_ui_attr_modify_int(owner, thickness_attribute, comp::int_or(bar, bar_side, 0));
    }
    return result;
}

} // namespace scrolling

// Either output may be null when the caller needs just one of the bars.
void _ui_scrollbars_from_position(db_handle component, int32_t* horizontal, int32_t* vertical)
{
    constexpr int32_t SCROLL_BAR_POSITION = 270;
    const int32_t p = comp::int_or(component, SCROLL_BAR_POSITION, 9);
    // Needed for the remainder test below: position 0 would give -1 % 3 = -1, which is not 1, and
    // so ask for a vertical bar.
    const bool known = p >= 1 && p <= 9;
    if (horizontal != nullptr)
        *horizontal = known && (p <= 3 || p >= 7) ? 1 : 0;
    // Positions run in rows of three and the middle column has remainder 1. Position 8 gives 7 % 3
    // = 1, so no vertical bar; position 6 gives 5 % 3 = 2, so a vertical bar, and it fails the
    // horizontal test.
    if (vertical != nullptr)
        *vertical = known && (p - 1) % 3 != 1 ? 1 : 0;
}
