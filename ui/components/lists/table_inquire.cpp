// This module implements the Table's check of a resource's per-row and
// per-column arrays against its names, its inquire method, and the names
// of the rows in view.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/class_steps/internal/inquire_answers.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_screen.h"
#include "zarevud/rtlcore/memmgr.h"

namespace table {

namespace {

// The name that table_inquire puts in its error text and hands to the mixed-value inquiry.
const char* const INQUIRE = "table_inquire";

// The rows in view: the shown locked rows, then the shown rows of the
// scrolled range; none while the Table is unmanaged or has no row
// visibilities.
std::vector<int32_t> viewable_rows(db_handle table)
{
    std::vector<int32_t> rows;
    const void* visibilities = nullptr;
    if (!is_managed(table) || array_of(table, ATTR_ROW_VISIBILITIES, &visibilities) <= 0)
        return rows;
    // Locked rows are gathered before the scrolled ones, so the result is in ascending row order.
    const int32_t locked = table_locked_rows(table);
    for (int32_t row = 0; row < locked; ++row)
        if (table_row_shown(table, row))
            rows.push_back(row);
    // The range starts out empty: with last at -1 the loop below runs zero times unless the call
    // raises it.
    int32_t first = 0;
    int32_t last = -1;
    table_visible_row_range(table, &first, &last);
    // Starting no lower than the locked count keeps a locked row from being listed twice: with 2
    // locked rows and a range of 0 to 4, this loop looks at rows 2, 3 and 4.
    for (int32_t row = std::max(first, locked); row <= last; ++row)
        if (table_row_shown(table, row))
            rows.push_back(row);
    return rows;
}

// The name of the row or column a remembered position holds: "" for none
// or a position of the other kind.
const char* position_name(db_handle table, int32_t position, bool row)
{
    const char* const* names = nullptr;
    const int32_t count = texts_of(table, row ? ATTR_ROW_NAMES : ATTR_COLUMN_NAMES, &names);
    const int32_t columns = column_count(table);
    int32_t index = -1;
    // The negative test comes first so that a position meaning none is never divided. A cell
    // position counts along the rows: with 4 columns, position 9 is row 2 (9 / 4) and column 1 (9
    // % 4).
    if (position < 0)
        index = -1;
    else if (is_row_header(position))
        index = row ? position_index(position) : -1;
    else if (is_column_header(position))
        index = row ? -1 : position_index(position);
    else if (columns > 0)
        index = row ? position / columns : position % columns;
    // The index is checked against the names held now, so a remembered position past their end
    // gives "" and not a read beyond the array.
    return index >= 0 && index < count && names[index] != nullptr ? names[index] : "";
}

} // namespace

// With null names this is a pure count. Otherwise the caller receives a block of copied names and
// owns both the block and the texts in it. A result of 0 leaves *names null and stands for no rows
// in view as well as for a failed allocation.
int32_t table_viewable_names(db_handle table, char*** names)
{
    const std::vector<int32_t> rows = viewable_rows(table);
    const auto count = static_cast<int32_t>(rows.size());
    if (names == nullptr)
        return count;
    *names = nullptr;
    if (count == 0)
        return 0;
    // The block holds exactly count pointers with no null at the end, so a caller needs the
    // returned count to walk it.
    auto* block = static_cast<char**>(getmem(sizeof(char*) * rows.size()));
    if (block == nullptr)
        return 0;
    const char* const* row_names = nullptr;
    (void)texts_of(table, ATTR_ROW_NAMES, &row_names);
    for (int32_t i = 0; i < count; ++i) {
        block[i] = copy_text(row_names[rows[static_cast<size_t>(i)]]);
        if (block[i] == nullptr) {
            // Entry i is the one that failed; the copies 0 to i - 1 are released before the block
            // that holds them.
            for (int32_t j = 0; j < i; ++j)
                freemem(block[j]);
            freemem(block);
            return 0;
        }
    }
    *names = block;
    return count;
}

// A count that does not match is reported and its result dropped, so setup goes on and the method
// returns 0 regardless.
int table_init_resource(db_handle table, db_handle)
{
    for (int32_t attribute : std::initializer_list<int32_t>{ATTR_ROW_LABELS, ATTR_ROW_VISIBILITIES,
                                                            ATTR_ROW_FOREGROUND_COLORS, ATTR_ROW_BACKGROUND_COLORS})
        (void)report_resource_count(table, attribute, ATTR_ROW_NAMES, "Table", true);
    for (int32_t attribute : std::initializer_list<int32_t>{
             ATTR_COLUMN_LABELS, ATTR_COLUMN_VISIBILITIES, ATTR_COLUMN_FOREGROUND_COLORS,
             ATTR_COLUMN_BACKGROUND_COLORS, ATTR_COLUMN_WIDTHS, ATTR_COLUMN_RESIZINGS, ATTR_COLUMN_RESIZABLES})
        (void)report_resource_count(table, attribute, ATTR_COLUMN_NAMES, "Table", true);
    // A non-empty help text from the resource also becomes the default help text; an empty one
    // leaves the default as it is.
    const char16_t* help = wide_text_or_null(table, ATTR_HELP_TEXT);
    if (help != nullptr && help[0] != 0)
        (void)_ui_attr_modify(table, ATTR_DEFAULT_HELP_TEXT, help, 1);
    // A touch display adds half its padding to each spacing.
    for (int32_t spacing : std::initializer_list<int32_t>{ATTR_TABLE_HORZ_SPACING, ATTR_TABLE_VERT_SPACING}) {
        const int32_t scaled = _ui_scale_init(int_of(table, spacing));
        (void)_ui_attr_modify_int(table, spacing, (scaled + _ui_touch_padding(scaled)) / 2);
    }
    return 0;
}

int table_inquire(db_handle table, int32_t attribute, void* value, int32_t* count)
{
    switch (attribute) {
    // The request is renamed and then answered by the general inquiry below, so a failure report
    // names the visible-rows attribute, not the one asked for.
    case ATTR_ROWS:
        attribute = ATTR_VISIBLE_ROWS;
        break;
    case ATTR_SELECTED_NAMES:
        return btn::inquire_unless_mixed(table, ATTR_SELECTED_NAMES, INQUIRE, attribute, value, count);
    case ATTR_VIEWABLE_NAMES: {
        // A null value asks for the number alone, and count may be null too. A failed allocation
        // shows up here as a count of 0 with a result of 0.
        const int32_t viewable = table_viewable_names(table, static_cast<char***>(value));
        if (count != nullptr)
            *count = viewable;
        return 0;
    }
    case ATTR_TABLE_LAST_ENTERED_ROW:
    case ATTR_TABLE_LAST_ENTERED_COLUMN:
        // Both attributes read one stored position. A cell yields a row name and a column name; a
        // header yields the name of its own kind and "" for the other.
        return answer_text(position_name(table, int_of(table, ATTR_LAST_ENTERED_ITEM_ID),
                                         attribute == ATTR_TABLE_LAST_ENTERED_ROW),
                           value, count);
    default:
        break;
    }
    if (_ui_genclass_inquire(table, attribute, value, count) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", INQUIRE,
                    _ui_krn_attr_name(table, attribute), path(table));
        return -1;
    }
    return 0;
}

} // namespace table
