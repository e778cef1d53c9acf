// This module implements the Table's two ScrollBar sub-components,
// ".TableHorzScroll" and ".TableVertScroll": made as ScrollBarPosition
// provides them, with the Table's cursor, style and tracking shared, the
// horizontal one stepping by an average character of the cell font and
// the vertical one by a row on the inverted scale, and kept in step with
// the Table's scrolling.
#include <algorithm>

#include "ui/components/scrolling/internal/scrolling_internal.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_instances.h"

namespace table {

namespace {

// The Table's shared bar keyclass of this start of the kernel.
uint16_t& shared_bar_keyclass()
{
    static uint16_t keyclass = KRN_NO_KEYCLASS;
    return keyclass;
}

} // namespace

void table_forget_shared_bar_keyclass()
{
    shared_bar_keyclass() = KRN_NO_KEYCLASS;
}

int table_make_scroll_bars(db_handle table, bool manage)
{
    static const int32_t shared[] = {ATTR_CURSOR, ATTR_STYLE, ATTR_STYLE_AWARE, ATTR_STYLE_ID, ATTR_TRACKING};
    const scrolling::owned_bars bars = {
        .names = {".TableHorzScroll", ".TableVertScroll"},
        .line_intervals = {table_char_width(table), 1},
        .shared = shared,
        .shared_count = count_of(shared),
        .keyclass = &shared_bar_keyclass(),
        .own_tracking = false,
        .update = table_scroll_bar_callback,
        .update_extra = {EVENT_HORIZONTAL_BAR, EVENT_VERTICAL_BAR},
    };
    return scrolling::make_owned_bars(table, bars, manage);
}

namespace {

// The bar takes input only while it has somewhere to go and the Table is
// sensitive.
void set_bar_sensitive(db_handle bar, bool on)
{
    if (bar != DB_HANDLE_ERROR && flag(bar, ATTR_SENSITIVE) != on)
        (void)_ui_krn_class_modify(bar, ATTR_SENSITIVE, db_int_data(on ? 1 : 0), 1);
}

} // namespace

void table_sync_horizontal_bar(db_handle table)
{
    const db_handle bar = _ui_krn_get_sub_component(table, BAR_HORIZONTAL);
    if (bar == DB_HANDLE_ERROR)
        return;
    const int32_t total = std::max(1, int_of(table, ATTR_MAX_WIDTH));
    const int32_t page = std::max(1, int_of(table, ATTR_MAX_WIDTH) - int_of(table, ATTR_RIGHT_POS));
    (void)scrolling::set_bar_values(bar, ATTR_MAX_INTEGER, total, page, int_of(table, ATTR_HORZ_SCROLL));
    set_bar_sensitive(bar, int_of(table, ATTR_RIGHT_POS) > 0 && sensitive(table));
}

void table_sync_vertical_bar(db_handle table)
{
    const db_handle bar = _ui_krn_get_sub_component(table, BAR_VERTICAL);
    if (bar == DB_HANDLE_ERROR)
        return;
    const int32_t lines = table_visible_rows_before(table, -1) - table_locked_rows(table);
    const int32_t bottom = int_of(table, ATTR_BOTTOM_POS);
    const int32_t page = std::max(1, lines - bottom);
    (void)scrolling::set_bar_values(bar, ATTR_MIN_INTEGER, std::max(1, lines), page,
                                    scrolling::vertical_value(int_of(table, ATTR_VERT_SCROLL), lines - bottom));
    set_bar_sensitive(bar, bottom > 0 && sensitive(table));
}

} // namespace table
