// This module implements the Table's two ScrollBar sub-components,
// ".TableHorzScroll" and ".TableVertScroll": made as ScrollBarPosition
// provides them, with the Table's cursor, style and tracking shared, the
// horizontal one stepping by an average character of the cell font and
// the vertical one by a row on the inverted scale.
#include "ui/components/internal/scrolling_internal.h"
#include "ui/components/internal/table_internal.h"
#include "ui/database/ids/krn_ids.h"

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
    };
    return scrolling::make_owned_bars(table, bars, manage);
}

} // namespace table
