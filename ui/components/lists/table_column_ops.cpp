// This module implements the Table's column attributes read and written
// through an attribute list: the column's entries in the per-column arrays
// (label, help text, width, resizing, visibility, colours, sort arrow,
// menus, name) and its membership in the column selection.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/components/lists/internal/message_text.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/components/lists/internal/table_lines.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_validate.h"

namespace table {

namespace {

// What a column modify repaints when it ends.
struct repaints {
    // all outranks headers when table_column_vmodify picks the update. The modifiers only raise
    // these flags, so a list that changes several attributes asks for one repaint at its end.
    bool all = false;
    bool headers = false;
};

// The name of the MenuPane of a per-column menu array's element; a handle
// whose key has gone is forgotten first.
const char* column_menu_name(db_handle table, int32_t attribute, int32_t column)
{
    // Menu handles are stored as int32_t, so DB_HANDLE_ERROR is cast on the way in and back on the
    // way out. It stands for a column without a menu.
    const auto menu = static_cast<db_handle>(int_at(table, attribute, column, static_cast<int32_t>(DB_HANDLE_ERROR)));
    if (menu == DB_HANDLE_ERROR)
        return "";
    // An inquiry can write to the Table here: the entry of a menu that is gone becomes
    // DB_HANDLE_ERROR, and the next inquiry leaves at the test above.
    if (db_is_key_handle(menu) != 1) {
        (void)store_int_element(table, attribute, column, static_cast<int32_t>(DB_HANDLE_ERROR),
                                static_cast<int32_t>(DB_HANDLE_ERROR), column_count(table));
        return "";
    }
    const char* name = _ui_krn_get_name(menu);
    return name != nullptr ? name : "";
}

int modify_label(db_handle table, int32_t column, const char16_t* text)
{
    // A null text means that a message id gave no text, which is a failure. A null passed for
    // ATTR_LABEL itself does not arrive here: table_column_vmodify has already made it an empty
    // text.
    if (text == nullptr)
        return -1;
    if (replace_text_element<char16_t>(table, ATTR_COLUMN_LABELS, column, text, column_count(table)) != 0)
        return -1;
    // The reaction is that of the whole label attribute. As the array now has entries,
    // header_labels_changed switches the column headers on, even when the new label is blank.
    return table_post_modify(table, ATTR_COLUMN_LABELS);
}

int modify_help_text(db_handle table, int32_t column, const char16_t* text)
{
    if (text == nullptr)
        return -1;
    // Clearing the help text in a Table that has none is done already, and returning here keeps
    // the optional array from being created just for empty texts.
    if (_ui_attr_count(table, ATTR_COLUMN_HELP_TEXT) <= 0 && text[0] == 0)
        return 0;
    return replace_text_element<char16_t>(table, ATTR_COLUMN_HELP_TEXT, column, text, column_count(table));
}

// _Width and _Resizing: the widths derived again from ColumnWidths, then a
// managed Table laid out.
int relayout_column(db_handle table, int32_t column, bool width)
{
    // Only this column's derived width is reset to -1; the other columns keep theirs. A change of
    // resizing passes width as false and keeps this one too. If the array is empty there is
    // nothing to reset, and the layout alone does the work.
    if (width && _ui_attr_count(table, ATTR_INIT_COLUMN_WIDTHS) > 0)
        (void)store_int_element(table, ATTR_INIT_COLUMN_WIDTHS, column, -1, -1, column_count(table));
    if (_ui_attr_count(table, ATTR_INIT_COLUMN_WIDTHS) > 0)
        (void)table_compute_column_widths(table, false);
    table_relayout(table);
    return 0;
}

int modify_width(db_handle table, int32_t column, int32_t width)
{
    // The limits are those of check_column_widths, applied to one element: CONTENT_WIDTH passes
    // although it is below 0, and so do 0 and WIDTH_LIMIT themselves.
    if (width < 0 && width != CONTENT_WIDTH) {
        uimsg_error(UIMSG_APPLICATION, "Table ColumnModify: %s must be >= 0, modifying Table: %s",
                    _ui_krn_attr_name(table, ATTR_WIDTH), path(table));
        return -1;
    }
    if (width > WIDTH_LIMIT) {
        uimsg_error(UIMSG_APPLICATION, "Table ColumnModify: %s must be <= %d, modifying Table: %s",
                    _ui_krn_attr_name(table, ATTR_WIDTH), WIDTH_LIMIT, path(table));
        return -1;
    }
    if (store_int_element(table, ATTR_COLUMN_WIDTHS, column, width, int_of(table, ATTR_DEFAULT_COLUMN_WIDTH),
                          column_count(table)) != 0)
        return -1;
    return relayout_column(table, column, true);
}

int modify_color(db_handle table, int32_t column, int32_t attribute, int32_t color, repaints& r)
{
    // A column without an entry reads as -1, so setting -1 on it is no change and stores nothing.
    const int32_t old_color = int_at(table, attribute, column, -1);
    if (old_color == color)
        return 0;
    if (store_int_element(table, attribute, column, color, -1, column_count(table)) != 0)
        return -1;
    // -1 and 255 both count as no colour. Going from -1 to 12 asks for a repaint; going from -1 to
    // 255 is stored but shows no difference, so it does not. A repaint asked for by an earlier
    // attribute is kept.
    const auto none = [](int32_t value) { return value == -1 || value == 255; };
    r.all = r.all || !(none(old_color) && none(color));
    return 0;
}

int modify_sort_arrow(db_handle table, int32_t column, int32_t arrow, repaints& r)
{
    // Checked ahead of the shortcuts below, so an invalid value fails even where nothing would
    // have changed.
    if (_ui_krn_validate_int(ATTR_SORT_ARROW, arrow) != 0)
        return -1;
    if (_ui_attr_count(table, ATTR_COLUMN_SORT_ARROWS) <= 0 && arrow == 0)
        return 0;
    if (int_at(table, ATTR_COLUMN_SORT_ARROWS, column, 0) == arrow)
        return 0;
    if (store_int_element(table, ATTR_COLUMN_SORT_ARROWS, column, arrow, 0, column_count(table)) != 0)
        return -1;
    // The arrow is part of the header, so the cells need no repaint.
    r.headers = true;
    return 0;
}

int modify_menu(db_handle table, int32_t column, int32_t attribute, const char* name)
{
    db_handle menu = DB_HANDLE_ERROR;
    // A null or empty name asks for the menu to be removed: menu stays DB_HANDLE_ERROR, and that
    // is what gets stored. A name that finds no MenuPane is an error and leaves the old menu in
    // place.
    if (name != nullptr && name[0] != 0) {
        menu = table_find_menu_pane(table, name);
        if (menu == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_APPLICATION, "Table ColumnModify: Dialog %s has no MenuPane named %s",
                        path(_ui_krn_get_device(table)), name);
            return -1;
        }
    }
    // Removing a menu where no column has one must not create the array.
    if (_ui_attr_count(table, attribute) <= 0 && menu == DB_HANDLE_ERROR)
        return 0;
    return store_int_element(table, attribute, column, static_cast<int32_t>(menu),
                             static_cast<int32_t>(DB_HANDLE_ERROR), column_count(table));
}

int modify_name(db_handle table, int32_t column, const char* name)
{
    // A missing name is reported, but 0 is returned, so the attributes that follow in the list are
    // still applied.
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "Table ColumnModify: Column name is NULL for Table: %s", path(table));
        return 0;
    }
    const std::vector<const char*> names = texts_vector<char>(table, ATTR_COLUMN_NAMES);
    // Giving a column the name it already has is no change. This is tested before the lookup,
    // which would find the column itself and take the name as used.
    if (column < static_cast<int32_t>(names.size()) && names[static_cast<size_t>(column)] != nullptr &&
        std::string_view(names[static_cast<size_t>(column)]) == name)
        return 0;
    // An index of 0 or more means another column has the name. The change is dropped with a result
    // of 0, which keeps the names unique and lets the list go on.
    if (table_column_index(table, name, NameLookup::MustBeNew) >= 0)
        return 0;
    // One element is replaced and table_post_modify is deliberately not called: its reaction to
    // ATTR_COLUMN_NAMES resets every column array and the selections, which a mere renaming must
    // not do.
    return replace_text_element<char>(table, ATTR_COLUMN_NAMES, column, name, column_count(table));
}

int modify_selected(db_handle table, int32_t column, bool select, repaints& r)
{
    // The change is made on a local set. set_line_selected returns -1 for a failure and 0 when the
    // column already had the wanted state, and in both cases nothing is written back.
    index_set selected = read_index_set(table, ATTR_SELECTED_COLUMNS);
    const int32_t changed = set_line_selected(selected, int_of(table, ATTR_COLUMN_SELECTION_POLICY), column, select);
    if (changed == -1)
        return -1;
    if (changed == 0)
        return 0;
    r.all = true;
    // The names follow at once: the steps that reorder or delete columns
    // rebuild the indices from them.
    if (write_index_set(table, ATTR_SELECTED_COLUMNS, selected) != 0 || table_sync_selected_column_names(table) != 0)
        return -1;
    return 0;
}

} // namespace

// The search covers the device the Table belongs to, and only a component of the MenuPane class
// counts. Another component with that name gives DB_HANDLE_ERROR like a missing one, so callers
// need a single test.
db_handle table_find_menu_pane(db_handle table, const char* name)
{
    if (name == nullptr || name[0] == 0)
        return DB_HANDLE_ERROR;
    const db_handle menu = _ui_krn_find_component(_ui_krn_get_device(table), name);
    return menu != DB_HANDLE_ERROR && _ui_krn_get_class_id(menu) == KRN_CLASS_MENU_PANE ? menu : DB_HANDLE_ERROR;
}

bool table_column_selected(db_handle table, int32_t column)
{
    return index_set_has(read_index_set(table, ATTR_SELECTED_COLUMNS), column);
}

// The list alternates attribute and output address. The cursor is a copy, so the caller's own
// position does not move, which table_column_retrieve relies on. An attribute that cannot be
// inquired ends the walk with -1, and addresses before it have been filled by then.
int table_column_vinquire(db_handle table, int32_t column, const ui_attr_slot* cursor)
{
    int error = 0;
    for (int32_t attribute = 0; (attribute = _ui_krn_next_attr("ColumnInquire", table, &cursor, &error)) != 0;) {
        void* address = out_arg<void>(*cursor++);
        // The address slot has been consumed already, so skipping a null one keeps the walk in
        // step with the list.
        if (address == nullptr)
            continue;
        // Made for each attribute but written through only by the integer cases; those with a text
        // or a rectangle cast the address to their own type.
        auto* integer = static_cast<int32_t*>(address);
        switch (attribute) {
        case ATTR_INDEX:
            *integer = column;
            break;
        case ATTR_NAME: {
            // The name array may be shorter than the column index, and the result is then an empty
            // text, not null. The caller gets a duplicate made by cstr_dup, separate from the
            // Table's own text.
            const std::vector<const char*> names = texts_vector<char>(table, ATTR_COLUMN_NAMES);
            const char* name = column < static_cast<int32_t>(names.size()) ? names[static_cast<size_t>(column)]
                                                                           : nullptr;
            *static_cast<char**>(address) = cstr_dup(name != nullptr ? name : "");
            break;
        }
        case ATTR_LABEL:
        case ATTR_HELP_TEXT: {
            const std::vector<const char16_t*> texts =
                texts_vector<char16_t>(table, attribute == ATTR_LABEL ? int32_t{ATTR_COLUMN_LABELS} : int32_t{ATTR_COLUMN_HELP_TEXT});
            const char16_t* text = column < static_cast<int32_t>(texts.size()) ? texts[static_cast<size_t>(column)]
                                                                               : nullptr;
            *static_cast<char16_t**>(address) = wcstr_dup(text != nullptr ? text : u"");
            break;
        }
        // The last argument of int_at is the answer for a column without an entry: width 0,
        // visible and resizeable 1, resizing and sort arrow 0, colours -1.
        case ATTR_WIDTH:
            *integer = int_at(table, ATTR_COLUMN_WIDTHS, column, 0);
            break;
        case ATTR_VISIBLE:
            *integer = int_at(table, ATTR_COLUMN_VISIBILITIES, column, 1);
            break;
        case ATTR_RESIZEABLE:
            *integer = int_at(table, ATTR_COLUMN_RESIZABLES, column, 1);
            break;
        case ATTR_RESIZING:
            *integer = int_at(table, ATTR_COLUMN_RESIZINGS, column, 0);
            break;
        case ATTR_SORT_ARROW:
            *integer = int_at(table, ATTR_COLUMN_SORT_ARROWS, column, 0);
            break;
        case ATTR_FOREGROUND:
            *integer = int_at(table, ATTR_COLUMN_FOREGROUND_COLORS, column, -1);
            break;
        case ATTR_BACKGROUND:
            *integer = int_at(table, ATTR_COLUMN_BACKGROUND_COLORS, column, -1);
            break;
        case ATTR_POPUP_MENU:
        case ATTR_CHILD_MENU:
            *static_cast<char**>(address) = cstr_dup(column_menu_name(
                table, attribute == ATTR_POPUP_MENU ? int32_t{ATTR_COLUMN_POPUP_MENUS} : int32_t{ATTR_COLUMN_CHILD_MENUS}, column));
            break;
        case ATTR_SELECTED:
            *integer = table_column_selected(table, column) ? 1 : 0;
            break;
        case ATTR_RECTANGLE: {
            // Set to zeros first because the result of the call below is ignored: if it writes
            // nothing, the caller receives an empty rectangle.
            ui_rect rect{0, 0, 0, 0};
            (void)table_position_rectangle(table, column_header_position(column), false, &rect);
            *static_cast<ui_rect*>(address) = rect;
            break;
        }
        default:
            uimsg_error(UIMSG_APPLICATION, "Table ColumnInquire: Cannot inquire %s",
                        _ui_krn_attr_name(table, attribute));
            return -1;
        }
    }
    // The loop ends at attribute 0 both at the end of the list and after a failed step, so error
    // has to tell the two apart.
    return error == -1 ? -1 : 0;
}

// The same list is walked twice, first to fill the addresses and then to save what they hold. A
// failed inquiry returns before the second walk, so incomplete values are not saved.
int table_column_retrieve(db_handle table, int32_t column, const ui_attr_slot* cursor)
{
    if (table_column_vinquire(table, column, cursor) != 0)
        return -1;
    return _ui_krn_save_inquired_values(cursor) == 0 ? 0 : -1;
}

// Applies the attributes in list order and stops at the first that fails; those before it stay
// applied. The modifiers note in r what needs painting, and the repaint comes once at the end.
int table_column_vmodify(db_handle table, int32_t column, const ui_attr_slot* cursor)
{
    repaints r;
    int result = 0;
    int error = 0;
    for (int32_t attribute = 0;
         result == 0 && (attribute = _ui_krn_next_attr("ColumnModify", table, &cursor, &error)) != 0;) {
        // Taken before the switch, so the cursor already stands on the next attribute whichever
        // case runs. A new case must use value and not advance the cursor again.
        const ui_attr_slot value = *cursor++;
        switch (attribute) {
        case ATTR_LABEL: {
            const char16_t* text = wide_arg(value);
            result = modify_label(table, column, text != nullptr ? text : u"");
            break;
        }
        case ATTR_LABEL_MSG_ID:
            result = modify_label(table, column, message_text_or_report(table, int_arg(value)));
            break;
        case ATTR_VISIBLE:
            // Compared first, because the reaction lays a managed Table out again, which setting
            // the present state should not cost.
            if (int_arg(value) != int_at(table, ATTR_COLUMN_VISIBILITIES, column, 1)) {
                result = store_int_element(table, ATTR_COLUMN_VISIBILITIES, column, int_arg(value), 1,
                                           column_count(table));
                if (result == 0)
                    result = table_post_modify(table, ATTR_COLUMN_VISIBILITIES);
            }
            break;
        case ATTR_HELP_TEXT: {
            const char16_t* text = wide_arg(value);
            result = modify_help_text(table, column, text != nullptr ? text : u"");
            break;
        }
        case ATTR_HELP_TEXT_MSG_ID:
            result = modify_help_text(table, column, message_text_or_report(table, int_arg(value)));
            break;
        case ATTR_WIDTH:
            result = modify_width(table, column, int_arg(value));
            break;
        case ATTR_RESIZING:
            result = store_int_element(table, ATTR_COLUMN_RESIZINGS, column, int_arg(value), 0, column_count(table));
            if (result == 0)
                result = relayout_column(table, column, false);
            break;
        case ATTR_RESIZEABLE:
            // Any value other than 0 is stored as 1, so an inquiry gives back 0 or 1.
            result = store_int_element(table, ATTR_COLUMN_RESIZABLES, column, int_arg(value) != 0 ? 1 : 0, 1,
                                       column_count(table));
            break;
        case ATTR_FOREGROUND:
            result = modify_color(table, column, ATTR_COLUMN_FOREGROUND_COLORS, int_arg(value), r);
            break;
        case ATTR_BACKGROUND:
            result = modify_color(table, column, ATTR_COLUMN_BACKGROUND_COLORS, int_arg(value), r);
            break;
        case ATTR_SORT_ARROW:
            result = modify_sort_arrow(table, column, int_arg(value), r);
            break;
        case ATTR_POPUP_MENU:
            result = modify_menu(table, column, ATTR_COLUMN_POPUP_MENUS, text_arg(value));
            break;
        case ATTR_CHILD_MENU:
            result = modify_menu(table, column, ATTR_COLUMN_CHILD_MENUS, text_arg(value));
            break;
        case ATTR_NAME:
            result = modify_name(table, column, text_arg(value));
            break;
        case ATTR_SELECTED:
            result = modify_selected(table, column, int_arg(value) != 0, r);
            break;
        default:
            uimsg_error(UIMSG_APPLICATION, "Table ColumnModify: Cannot modify %s",
                        _ui_krn_attr_name(table, attribute));
            result = -1;
            break;
        }
    }
    // Reached after a failure as well, so that attributes applied before the failing one become
    // visible. An unmanaged Table is not painted.
    if (is_managed(table) && (r.all || r.headers))
        (void)table_update(table, r.all ? UPDATE_ALL : UPDATE_COLUMN_HEADERS);
    // result holds a modifier's failure and error a failure in reading the list; either one makes
    // the whole call fail.
    return result == 0 && error != -1 ? 0 : -1;
}

} // namespace table
