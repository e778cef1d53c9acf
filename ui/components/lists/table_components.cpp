// This module implements the Table's child components as its operations
// make, copy and delete them: a new child waits unplaced until a cell shows
// it, a child taller than the rows makes the rows taller, and deleting the
// child that set the row height lets the Table size its rows again. The
// cell forms put the new child into a cell or delete the cell's child.
#include <cstdint>
#include <string>

#include "ui/components/class_steps/internal/comp_copy.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_instances.h"

namespace table {

namespace {

constexpr const char* REPORTER = "table_do_operation";

// A new child taller than the rows makes every row as tall as it.
void fit_rows_to(db_handle table, db_handle child)
{
    if (!is_managed(table))
        return;
    const int32_t needed = table_child_height(table, child);
    const int32_t height = int_of(table, ATTR_LIST_ITEM_HEIGHT);
    if (height == 0 || height >= needed)
        return;
    (void)_ui_attr_modify_int(table, ATTR_LIST_ITEM_HEIGHT, needed);
    (void)table_row_geometry(table, false);
    (void)table_update(table, UPDATE_LAYOUT);
}

// The cell shows the named child.
int show_in_cell(db_handle table, int32_t row, int32_t column, ui_attr_slot name)
{
    const ui_attr_slot list[] = {ATTR_COMPONENT, name, 0};
    return table_cell_vmodify(table, row, column, list);
}

} // namespace

int table_add_component(db_handle table, const ui_attr_slot* a)
{
    const db_handle child = add_unplaced_child(table, "Table AddComponent", REPORTER, a);
    if (child == DB_HANDLE_ERROR)
        return -1;
    fit_rows_to(table, child);
    return 0;
}

int table_copy_component(db_handle table, const ui_attr_slot* a)
{
    const db_handle child = copy_unplaced_child(table, "Table CopyComponent", REPORTER, a);
    if (child == DB_HANDLE_ERROR)
        return -1;
    fit_rows_to(table, child);
    return 0;
}

int table_delete_component(db_handle table, const char* name)
{
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: Component name is NULL", "Table DeleteComponent");
        return -1;
    }
    const db_handle child = _ui_krn_find_component(_ui_krn_get_device(table), name);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: Could not find component named <%s>", "Table DeleteComponent", name);
        return -1;
    }
    const bool managed = is_managed(table);
    const int32_t needed = managed ? table_child_height(table, child) : 0;
    const int32_t height = managed ? int_of(table, ATTR_LIST_ITEM_HEIGHT) : 0;
    if (_ui_krn_delete_component_by_handle(_ui_krn_get_parent(child), child) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to delete component instance of %s under %s", REPORTER, name,
                    path(table));
        return -1;
    }
    int32_t row = 0;
    int32_t column = 0;
    if (TableCellRecord* cell = table_find_component_cell(table, child, &row, &column))
        cell->component = DB_HANDLE_ERROR;
    // The rows were as tall as this child: the Table sizes them again.
    if (height != 0 && needed >= height) {
        (void)_ui_attr_modify_int(table, ATTR_LIST_ITEM_HEIGHT, 0);
        (void)table_row_geometry(table, false);
        (void)table_update(table, UPDATE_LAYOUT);
    }
    return 0;
}

int table_cell_add_component(db_handle table, const ui_attr_slot* a, bool by_index)
{
    int32_t row = -1;
    int32_t column = -1;
    if (!table_cell_argument(table, a, by_index, &row, &column) || table_add_component(table, a + 2) != 0)
        return -1;
    return show_in_cell(table, row, column, a[2]);
}

int table_cell_copy_component(db_handle table, const ui_attr_slot* a, bool by_index)
{
    int32_t row = -1;
    int32_t column = -1;
    if (!table_cell_argument(table, a, by_index, &row, &column) || table_copy_component(table, a + 2) != 0)
        return -1;
    return show_in_cell(table, row, column, a[4]);
}

int table_cell_delete_component(db_handle table, const ui_attr_slot* a, bool by_index)
{
    int32_t row = -1;
    int32_t column = -1;
    if (!table_cell_argument(table, a, by_index, &row, &column))
        return -1;
    const TableCellRecord* cell = table_cell_record(table, row, column);
    if (cell == nullptr || cell->component == DB_HANDLE_ERROR)
        return -1;
    const std::string name = db_key_name(cell->component);
    return table_delete_component(table, name.c_str());
}

} // namespace table
