// This module implements the item answers the grid containers share.
#include "ui/kernel/krn_grid_items.h"

#include <algorithm>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_key.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_queries.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

enum : int32_t {
    ITEM_ATTACH_LEFT = 59,
    ITEM_ATTACH_RIGHT = 60,
    ITEM_ATTACH_TOP = 61,
    ITEM_ATTACH_BOTTOM = 62,
    ITEM_RECTANGLE = 144,
    ITEM_CLASS_NAME = 282,
    ITEM_COPY_ACTIONS = 353,
    ITEM_PARENT_GRID_NAME = 376,
    ITEM_GRID_ROW = 429,
    ITEM_GRID_COL = 430,
    ITEM_GRID_HORZ_CELLS = 434,
    ITEM_GRID_VERT_CELLS = 435,
    ITEM_GRID_HORZ_RESIZE = 436,
    ITEM_GRID_VERT_RESIZE = 437,
    ITEM_NAME = 439,
    ITEM_CLASS_ID = 551,
    ITEM_OP_ITEM_INQUIRE = 2202,
    ITEM_NOT_IN_GRID = -32768,
    ITEM_SUB_GRID_CLASS_ID = 38,
};

int32_t item_int(db_handle component, int32_t attribute, int32_t fallback)
{
    return _ui_krn_has_attr(component, attribute) == 1 ? _ui_attr_retrieve_int(component, attribute) : fallback;
}

// The cell's rectangle: the x of its column, the y of its row and the sums
// of the sizes its spans cover.
ui_rect cell_rect(const ui_grid_t* grid, const GridCell& cell, int32_t index)
{
    const int32_t columns = grid->column_count;
    const int32_t row = index / columns;
    const int32_t column = index % columns;
    ui_rect rect = {grid->columns[column].geometry.position, grid->rows[row].geometry.position, 0, 0};
    for (int32_t c = column; c < std::min<int32_t>(columns, column + std::max<int32_t>(1, cell.column_span)); ++c)
        rect.width += grid->columns[c].geometry.size;
    for (int32_t r = row; r < std::min<int32_t>(grid->row_count, row + std::max<int32_t>(1, cell.row_span)); ++r)
        rect.height += grid->rows[r].geometry.size;
    return rect;
}

} // namespace

int _ui_krn_grid_item_answers(db_handle component, ui_grid_t* grid, int32_t index, const ui_attr_slot* list,
                              db_handle container, int32_t audience, const char* operation_name,
                              const char* container_name)
{
    GridCell* cell = grid != nullptr && index >= 0 && index < xar_count(&grid->cells) ? &grid->cells[index] : nullptr;
    const int32_t columns = grid != nullptr ? grid->column_count : 0;
    const bool sub_grid = component == DB_HANDLE_ERROR && cell != nullptr && cell->kind == UI_CELL_SUBGRID;
    for (const ui_attr_slot* at = list; at[0] != 0; at += 2) {
        void* address = reinterpret_cast<void*>(static_cast<intptr_t>(at[1]));
        const auto attribute = static_cast<int32_t>(at[0]);
        if (address == nullptr) {
            if (_ui_krn_op_accepts_attr(container, ITEM_OP_ITEM_INQUIRE, attribute) != 1)
                break;
            continue;
        }
        auto* integer = static_cast<int32_t*>(address);
        auto* text = static_cast<char**>(address);
        switch (attribute) {
        case ITEM_ATTACH_LEFT:
        case ITEM_ATTACH_RIGHT:
        case ITEM_ATTACH_TOP:
        case ITEM_ATTACH_BOTTOM:
            *integer = component != DB_HANDLE_ERROR ? item_int(component, attribute, 1) : 1;
            break;
        case ITEM_RECTANGLE:
            *static_cast<ui_rect*>(address) = cell != nullptr ? cell_rect(grid, *cell, index) : ui_rect{0, 0, 0, 0};
            break;
        case ITEM_GRID_ROW:
            *integer = cell != nullptr ? index / columns : ITEM_NOT_IN_GRID;
            break;
        case ITEM_GRID_COL:
            *integer = cell != nullptr ? index % columns : ITEM_NOT_IN_GRID;
            break;
        case ITEM_GRID_HORZ_CELLS:
            *integer = cell != nullptr ? cell->column_span : 0;
            break;
        case ITEM_GRID_VERT_CELLS:
            *integer = cell != nullptr ? cell->row_span : 0;
            break;
        case ITEM_GRID_HORZ_RESIZE:
            *integer = cell != nullptr ? grid->columns[index % columns].sizeability : 0;
            break;
        case ITEM_GRID_VERT_RESIZE:
            *integer = cell != nullptr ? grid->rows[index / columns].sizeability : 0;
            break;
        case ITEM_PARENT_GRID_NAME:
            *text = cstr_dup(grid != nullptr ? _ui_grid_get_name(grid) : "");
            break;
        case ITEM_CLASS_NAME:
            *text = cstr_dup(component != DB_HANDLE_ERROR ? krn_get_type_name(component) : sub_grid ? "SubGrid" : "");
            break;
        case ITEM_NAME:
            *text = cstr_dup(component != DB_HANDLE_ERROR ? db_key_name(component)
                             : sub_grid                    ? _ui_grid_get_name(cell->value.grid)
                                                           : "");
            break;
        case ITEM_CLASS_ID:
            *integer = component != DB_HANDLE_ERROR ? krn_get_class_id(component) : sub_grid ? ITEM_SUB_GRID_CLASS_ID : -1;
            break;
        default:
            uimsg_error(audience, "%s: Invalid attribute for component '%s'", operation_name, container_name);
            return -1;
        }
    }
    return 0;
}

ui_attr_slot* _ui_krn_without_copy_actions(const ui_attr_slot* list, bool* copy_actions)
{
    int32_t length = 0;
    while (list[length] != 0)
        length += 2;
    auto* rest = static_cast<ui_attr_slot*>(getmem(sizeof(ui_attr_slot) * static_cast<size_t>(length + 1)));
    if (rest == nullptr)
        return nullptr;
    int32_t kept = 0;
    for (int32_t i = 0; i < length; i += 2) {
        if (list[i] == ITEM_COPY_ACTIONS) {
            *copy_actions = list[i + 1] != 0;
            continue;
        }
        rest[kept++] = list[i];
        rest[kept++] = list[i + 1];
    }
    rest[kept] = 0;
    return rest;
}
