// This module implements the scrolling steps the kinds with ScrollBar
// sub-components share: reading the inverted scale of a vertical bar and
// writing a bar's range, page and value at once.
#include "ui/components/internal/scrolling_internal.h"

#include "ui/components/internal/comp_attrs.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/krn_queries.h"

namespace scrolling {

namespace {

int write_bar_attribute(db_handle bar, int32_t attribute, int32_t value)
{
    return _ui_krn_class_modify(bar, attribute, db_int_data(value), 1);
}

} // namespace

int32_t vertical_position(db_handle bar)
{
    if (bar == DB_HANDLE_ERROR)
        return 0;
    return comp::int_or(bar, comp::ATTR_INTEGER, 0) - comp::int_or(bar, comp::ATTR_PAGE_INTERVALS, 0);
}

bool set_bar_values(db_handle bar, int32_t range_attribute, int32_t range, int32_t page, int32_t value)
{
    if (bar == DB_HANDLE_ERROR)
        return false;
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

} // namespace scrolling

void _ui_scrollbars_from_position(db_handle component, int32_t* horizontal, int32_t* vertical)
{
    constexpr int32_t SCROLL_BAR_POSITION = 270;
    const int32_t p = comp::int_or(component, SCROLL_BAR_POSITION, 9);
    const bool known = p >= 1 && p <= 9;
    if (horizontal != nullptr)
        *horizontal = known && (p <= 3 || p >= 7) ? 1 : 0;
    if (vertical != nullptr)
        *vertical = known && (p - 1) % 3 != 1 ? 1 : 0;
}
