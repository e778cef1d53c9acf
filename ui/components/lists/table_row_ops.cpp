// This module implements the Table's row attributes read and written
// through an attribute list (the row's label, name, visibility, colours
// and membership in the row selection), and the help text the cell or
// column header under the pointer gives the Table.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/components/lists/internal/message_text.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/components/lists/internal/table_lines.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_modify.h"

namespace table {

namespace {

// Stores one row's label and then has the Table react to the change. A null text is stored as an
// empty label. If the store fails, the method returns -1 before table_post_modify runs.
int modify_row_label(db_handle table, int32_t row, const char16_t* text)
{
    table_kept_rows_changed(table);
    if (replace_text_element<char16_t>(table, ATTR_ROW_LABELS, row, text != nullptr ? text : u"", row_count(table)) != 0)
        return -1;
    return table_post_modify(table, ATTR_ROW_LABELS);
}

// A missing name and a name already in use both return 0, so table_modify_row carries on with the
// attributes that follow. Only a failed store can stop it.
int modify_row_name(db_handle table, int32_t row, const char* name)
{
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "Table RowModify: Row name is NULL for Table: %s", path(table));
        return 0;
    }
    // Its own name again, or another row's: rows keep unique names.
    if (table_name_index(table, ATTR_ROW_NAMES, name) >= 0)
        return 0;
    return replace_text_element<char>(table, ATTR_ROW_NAMES, row, name, row_count(table));
}

// Stores one row's colour in the given colour list and tells the caller through redraw whether a
// repaint is needed. The flag is only ever raised here, so several colour changes in one list
// share a single repaint.
int modify_row_color(db_handle table, int32_t row, int32_t attribute, int32_t color, bool& redraw)
{
    // A row with no stored colour reads as -1, so setting -1 on it ends here without a store.
    const int32_t old_color = int_at(table, attribute, row, -1);
    if (old_color == color)
        return 0;
    if (store_int_element(table, attribute, row, color, -1, row_count(table)) != 0)
        return -1;
    // The values -1 and 255 do not count as named. Going from 255 to -1 is stored but asks for no
    // redraw, while going from 255 to 3, or from 3 to -1, does.
    const auto named = [](int32_t value) { return value != -1 && value != 255; };
    redraw = redraw || named(old_color) || named(color);
    return 0;
}

} // namespace

// Walks the attribute list and writes each value through the address that follows its attribute.
// Expects row to be 0 or more. A row beyond the end of a stored list gets that attribute's
// default: an empty text, visible, or colour -1.
int table_inquire_row(db_handle table, int32_t row, const ui_attr_slot* cursor)
{
    int error = 0;
    for (int32_t attribute = 0; (attribute = _ui_krn_next_attr("RowInquire", table, &cursor, &error)) != 0;) {
        // The slot is consumed before the null test, so a skipped attribute still leaves the
        // cursor on the next one.
        void* address = out_arg<void>(*cursor++);
        if (address == nullptr)
            continue;
        auto* integer = static_cast<int32_t*>(address);
        switch (attribute) {
        case ATTR_LABEL: {
            // The caller is given a duplicate, not the Table's own text, and gets an empty string
            // rather than null when there is no label.
            const std::vector<const char16_t*> labels = texts_vector<char16_t>(table, ATTR_ROW_LABELS);
            const char16_t* label = row < static_cast<int32_t>(labels.size()) ? labels[static_cast<size_t>(row)]
                                                                              : nullptr;
            *static_cast<char16_t**>(address) = wcstr_dup(label != nullptr ? label : u"");
            break;
        }
        case ATTR_NAME: {
            const std::vector<const char*> names = texts_vector<char>(table, ATTR_ROW_NAMES);
            const char* name = row < static_cast<int32_t>(names.size()) ? names[static_cast<size_t>(row)] : nullptr;
            *static_cast<char**>(address) = cstr_dup(name != nullptr ? name : "");
            break;
        }
        case ATTR_VISIBLE:
            *integer = int_at(table, ATTR_ROW_VISIBILITIES, row, 1);
            break;
        case ATTR_FOREGROUND:
            *integer = int_at(table, ATTR_ROW_FOREGROUND_COLORS, row, -1);
            break;
        case ATTR_BACKGROUND:
            *integer = int_at(table, ATTR_ROW_BACKGROUND_COLORS, row, -1);
            break;
        case ATTR_SELECTED:
            *integer = index_set_has(read_index_set(table, ATTR_SELECTED_ROWS), row) ? 1 : 0;
            break;
        case ATTR_INDEX:
            *integer = row;
            break;
        case ATTR_RECTANGLE: {
            // Zeroed first because the result of the rectangle call is ignored.
            ui_rect rect{0, 0, 0, 0};
            (void)table_position_rectangle(table, row_header_position(row), false, &rect);
            *static_cast<ui_rect*>(address) = rect;
            break;
        }
        default:
            // An unknown attribute ends the walk at once; values already written to earlier
            // addresses stay written.
            uimsg_error(UIMSG_APPLICATION, "Table RowInquire: Cannot inquire %s", _ui_krn_attr_name(table, attribute));
            return -1;
        }
    }
    // The loop ends on attribute 0 whether the list is finished or faulty; error tells the two
    // apart.
    return error == -1 ? -1 : 0;
}

int table_retrieve_row(db_handle table, int32_t row, const ui_attr_slot* cursor)
{
    // The cursor is passed by value, so the inquiry leaves this copy at the start of the list and
    // the saving step below can walk the same list again.
    if (table_inquire_row(table, row, cursor) != 0)
        return -1;
    return _ui_krn_save_inquired_values(cursor) == 0 ? 0 : -1;
}

// Applies the attributes in list order and stops at the first failure. Changes made before it are
// kept, not rolled back.
int table_modify_row(db_handle table, int32_t row, const ui_attr_slot* cursor)
{
    bool redraw = false;
    int result = 0;
    int error = 0;
    for (int32_t attribute = 0;
         result == 0 && (attribute = _ui_krn_next_attr("RowModify", table, &cursor, &error)) != 0;) {
        const ui_attr_slot value = *cursor++;
        switch (attribute) {
        case ATTR_LABEL:
            result = modify_row_label(table, row, reinterpret_cast<const char16_t*>(static_cast<intptr_t>(value)));
            break;
        case ATTR_LABEL_MSG_ID: {
            const char16_t* text = message_text_or_report(table, int_arg(value));
            result = text != nullptr ? modify_row_label(table, row, text) : -1;
            break;
        }
        case ATTR_VISIBLE: {
            const int32_t visible = int_arg(value);
            // A row with no stored visibility counts as visible, so setting 1 on it neither stores
            // nor triggers the post-modify step.
            if (visible != int_at(table, ATTR_ROW_VISIBILITIES, row, 1)) {
                result = store_int_element(table, ATTR_ROW_VISIBILITIES, row, visible, 1, row_count(table));
                if (result == 0)
                    result = table_post_modify(table, ATTR_ROW_VISIBILITIES);
            }
            break;
        }
        case ATTR_FOREGROUND:
            result = modify_row_color(table, row, ATTR_ROW_FOREGROUND_COLORS, int_arg(value), redraw);
            break;
        case ATTR_BACKGROUND:
            result = modify_row_color(table, row, ATTR_ROW_BACKGROUND_COLORS, int_arg(value), redraw);
            break;
        case ATTR_NAME:
            result = modify_row_name(table, row, text_arg(value));
            break;
        case ATTR_SELECTED: {
            // Works on a copy of the selection: set_line_selected applies the row selection policy
            // to it, and it is written back only when the result is 1. A result of -1 fails the
            // whole call.
            index_set selected = read_index_set(table, ATTR_SELECTED_ROWS);
            const int32_t changed =
                set_line_selected(selected, int_of(table, ATTR_ROW_SELECTION_POLICY), row, int_arg(value) != 0);
            if (changed == -1)
                result = -1;
            // The names follow at once: the steps that reorder or delete
            // rows rebuild the indices from them.
            else if (changed == 1 && (write_index_set(table, ATTR_SELECTED_ROWS, selected) != 0 ||
                                      table_sync_selected_row_names(table) != 0))
                result = -1;
            redraw = redraw || changed == 1;
            break;
        }
        default:
            uimsg_error(UIMSG_APPLICATION, "Table RowModify: Cannot modify %s", _ui_krn_attr_name(table, attribute));
            result = -1;
            break;
        }
    }
    // Runs after a failure too, so that colours or selections already changed are still shown.
    // Labels and visibility do not raise redraw; they go through table_post_modify instead.
    if (redraw && is_managed(table))
        (void)table_update(table, UPDATE_ALL);
    return result == 0 && error != -1 ? 0 : -1;
}

// Chooses the help text in order of precedence: the cell's own text when row is 0 or more, the
// column's text when only column is, and otherwise the default. Returns 0 only when the Table has
// no columns and its help text is already right.
int32_t table_help_from_cell(db_handle table, int32_t row, int32_t column)
{
    const char16_t* fallback = wide_text_or_null(table, ATTR_DEFAULT_HELP_TEXT);
    const char16_t* text = fallback;
    const bool has_columns = column_count(table) > 0;
    if (has_columns && row >= 0) {
        const TableCellRecord* cell = table_cell_record(table, row, column);
        // Only a null help text falls back to the default; an empty one replaces it, which leaves
        // the cell without help.
        if (cell != nullptr && cell->help_text != nullptr)
            text = cell->help_text;
    } else if (has_columns && column >= 0) {
        const std::vector<const char16_t*> helps = texts_vector<char16_t>(table, ATTR_COLUMN_HELP_TEXT);
        if (column < static_cast<int32_t>(helps.size()) && helps[static_cast<size_t>(column)] != nullptr)
            text = helps[static_cast<size_t>(column)];
    }
    // Compared by content, with null taken as empty, so moving between cells that share a text
    // does not modify the attribute again.
    const char16_t* now = wide_text_or_null(table, ATTR_HELP_TEXT);
    if (std::u16string_view(now != nullptr ? now : u"") == std::u16string_view(text != nullptr ? text : u""))
        return has_columns ? 1 : 0;
    (void)_ui_attr_modify(table, ATTR_HELP_TEXT, text != nullptr ? text : u"", 1);
    return 1;
}

} // namespace table
