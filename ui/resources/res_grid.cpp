// The grid keywords of resources: Rows, Cols, Pos, Size and Grid build the
// kernel's grid record directly, nested grids through the grid stack.
#include <cstring>

#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_grid.h"
#include "ui/resources/internal/res_handlers.h"
#include "ui/resources/internal/res_parse.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Turns the grid keywords of a resource into a ui_grid_t. Rows and Cols each store a strip list in
// the top pair of context->grids, columns in the lower slot and rows in the upper one. Pos and
// Size are checked against that pair and become nodes, so both lists must come before them. The
// grid handler then takes the pair, fills the cells from the remaining arguments and pops the
// pair, which puts an enclosing grid's pair back on top. A nested grid is finished first and
// reaches the outer one as a node. A handler that fails reports a message and returns null.
constexpr int32_t MAX_STRIPS = 128;
constexpr int32_t MAX_NUMBERED_GRIDS = 1024;
const char* const GRID_STACK_ERROR = "%s: Grid stack empty or has invalid format.";

// The strips of one Rows or Cols object.
struct strip_list {
    GridStrip* entries;
    int16_t count;
};

// The same pair serves Pos and Size; first is measured against the rows and second against the
// columns.
struct grid_point {
    int32_t first;  // position: row - 1; span: rows
    int32_t second; // position: column - 1; span: columns
};

// Accepts null, so the grid handler can test the end of the argument list directly.
bool is_strips(const ui_parse_node* node)
{
    return node != nullptr && (node->kind == UI_NODE_ROWS || node->kind == UI_NODE_COLUMNS);
}

// The topmost pair of the grid stack when it holds both lists.
bool top_pair(ui_parser_context* context, strip_list** columns, strip_list** rows)
{
    // A pair takes two slots, so 1 is the lowest top index that can hold one.
    if (context->grids_top < 1)
        return false;
    *columns = static_cast<strip_list*>(context->grids[context->grids_top - 1]);
    *rows = static_cast<strip_list*>(context->grids[context->grids_top]);
    // A slot stays null until its keyword is handled, so a pair with only Rows or only Cols is
    // refused here.
    return *columns != nullptr && *rows != nullptr;
}

// The payload has to be complete beforehand. The node is allocated in the head's cluster and
// carries its cluster number; its remaining fields keep their defaults.
ui_parse_node* new_node(ui_parser_context* context, const ui_parse_node* head, int32_t kind, void* payload,
                        const char* function)
{
    auto* node = static_cast<ui_parse_node*>(ClusterAlloc(context, res_cluster_of(head), sizeof(ui_parse_node)));
    if (node == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory.", function);
        return nullptr;
    }
    *node = ui_parse_node{};
    node->kind = kind;
    node->payload = payload;
    node->cluster = head->cluster;
    return node;
}

// Releases the cells of a grid that the parse still holds: their names and
// the array.
void release_cells(void* block)
{
    // Works on a local copy of the pointer because the xar calls take its address. Sub-grid cells
    // free nothing here, since the nested grid's blocks are recorded on their own.
    auto* cells = static_cast<GridCell*>(block);
    const int32_t count = xar_count(&cells);
    for (int32_t i = 0; i < count; ++i) {
        if (cells[i].kind == UI_CELL_NAME)
            freemem(cells[i].value.name);
    }
    xar_free(&cells);
}

// Reads Pos and Size: two integers into point; false after the message.
bool two_values(ui_parser_context* context, ui_parse_node* head, int32_t count, const char* function, grid_point* point)
{
    ui_parse_node* first = head->next;
    ui_parse_node* second = first != nullptr ? first->next : nullptr;
    if (count != 2) {
        uimsg_error(UIMSG_USER, "%s Line %d: Invalid number of arguments (must be 2)", context->file_name, context->line);
        return false;
    }
    if (!res_is_word(first) || !res_is_word(second)) {
        uimsg_error(UIMSG_USER, "%s Line %d: Invalid argument type (must be a value)", context->file_name, context->line);
        return false;
    }
    // The limits come from the pair on top of the stack, so the values are judged against the
    // innermost grid still being built.
    strip_list* columns = nullptr;
    strip_list* rows = nullptr;
    if (!top_pair(context, &columns, &rows)) {
        uimsg_error(UIMSG_UI_INTERNAL, GRID_STACK_ERROR, function);
        return false;
    }
    if (res_leading_int(first->text, &point->first) != 0 || res_leading_int(second->text, &point->second) != 0) {
        uimsg_error(UIMSG_USER, "%s Line %d: Invalid value format. Must be an intger.", context->file_name, context->line);
        return false;
    }
    // Both values lie between 1 and the grid's dimension, so a span is never zero or negative.
    // Whether a span fits from its actual cell is only known in grid_builder::place.
    if (point->first < 1 || point->first > rows->count || point->second < 1 || point->second > columns->count) {
        // The function name also picks the wording, so this literal must stay equal to the one
        // point_handler passes.
        uimsg_error(UIMSG_USER,
                    std::strcmp(function, "_ui_PosPF") == 0 ? "%s Line %d: Row/Col number too big or too small (< 1)"
                                                            : "%s Line %d: Rows/Cols number too big or too small (< 1)",
                    context->file_name, context->line);
        return false;
    }
    return true;
}

// Places one item (a component name or a sub-grid) from the current cell.
struct grid_builder {
    ui_parser_context* context;
    ui_grid_t* grid;
    int32_t index;
    // Applies to the next placed item only; place sets it back to 1 by 1.
    grid_point span;

    bool place(const char* name, ui_grid_t* sub_grid);
};

// Searches in row order from index for a free cell, then fills the whole span. With 3 columns and
// 2 rows, index 1 and a span of 1 row by 2 columns, the item takes cells 1 and 2 and index becomes
// 2; the next item skips the taken cell 2 and lands in cell 3.
bool grid_builder::place(const char* name, ui_grid_t* sub_grid)
{
    const int32_t columns = grid->column_count;
    const int32_t cells = columns * grid->row_count;
    // After the last cell is filled index equals cells, so a further item without a new Pos ends
    // here.
    if (index >= cells) {
        uimsg_error(UIMSG_USER, "%s Line %d: No cell for component. Position outside grid", context->file_name,
                    context->line);
        return false;
    }
    // A position is where the search starts, not a fixed cell: when it is taken, the next free one
    // is used.
    int32_t at = index;
    while (at < cells && grid->cells[at].kind != UI_CELL_EMPTY)
        ++at;
    const int32_t row = at / (columns > 0 ? columns : 1);
    const int32_t column = at - row * columns;
    // The span may not wrap into the next row. Only the first free cell is tried; if the rectangle
    // does not fit there, no later cell is searched.
    bool fits = at < cells && column + span.second <= columns && row + span.first <= grid->row_count;
    // Every cell of the rectangle must be free: an item over a taken cell
    // would overwrite it.
    for (int32_t r = 0; fits && r < span.first; ++r) {
        for (int32_t c = 0; fits && c < span.second; ++c)
            fits = grid->cells[(row + r) * columns + column + c].kind == UI_CELL_EMPTY;
    }
    if (!fits) {
        uimsg_error(UIMSG_USER, "%s Line %d: No empty cells.", context->file_name, context->line);
        return false;
    }
    const bool spans = span.first * span.second > 1;
    for (int32_t r = 0; r < span.first; ++r) {
        for (int32_t c = 0; c < span.second; ++c) {
            GridCell& cell = grid->cells[(row + r) * columns + column + c];
            if (sub_grid != nullptr) {
                cell.kind = UI_CELL_SUBGRID;
                cell.value.grid = sub_grid;
            } else {
                const size_t length = std::strlen(name);
                // Each cell of a span gets its own copy, because release_cells frees the name cell
                // by cell.
                cell.value.name = static_cast<char*>(getmem_null(length + 1));
                if (cell.value.name == nullptr) {
                    uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory.", "_ui_GridPF");
                    return false;
                }
                std::memcpy(cell.value.name, name, length + 1);
                // Set only once the name is stored, so that release_cells never frees the pointer
                // of a cell whose allocation failed.
                cell.kind = UI_CELL_NAME;
            }
            // The top left cell is the origin and the bottom right one the last; a 1 by 1 item has
            // both flags and no span flag.
            cell.flags = static_cast<uint8_t>((r == 0 && c == 0 ? UI_CELL_ORIGIN : 0) |
                                              (r == span.first - 1 && c == span.second - 1 ? UI_CELL_LAST : 0) |
                                              (spans ? UI_CELL_SPAN : 0));
            // Spans are bounded by the strip counts, at most MAX_STRIPS (128), so they fit in 8
            // bits.
            cell.column_span = static_cast<uint8_t>(span.second);
            cell.row_span = static_cast<uint8_t>(span.first);
        }
    }
    // Moves just past the origin, not past the span; the next search steps over the cells filled
    // here.
    index = at + 1;
    span = grid_point{1, 1};
    return true;
}

// Forgets a block of the grid in whichever cluster records it.
void forget_block(ui_parser_context* context, void* block)
{
    // A negative result means that no cluster records the block, and it is then left alone.
    const int32_t cluster = ClusterByAddress(context, block);
    if (cluster >= 0)
        (void)ReleaseClusterBlock(context, cluster, block);
}

} // namespace

// Reads an optional sign and the digits after it, and ignores what follows: "12px" gives 12.
// Without a digit it returns -1 and leaves *value unchanged. Values out of range are clamped, not
// refused. The word must not be null.
int res_leading_int(const char* word, int32_t* value)
{
    const char* at = word;
    bool negative = false;
    if (*at == '+' || *at == '-')
        negative = *at++ == '-';
    if (*at < '0' || *at > '9')
        return -1;
    int64_t total = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        // Stops adding once the total passes INT32_MAX, while the loop still consumes the digits.
        // The 64-bit total thus cannot overflow: "99999999999" stops at 9999999999 and is clamped
        // to INT32_MAX.
        if (total <= INT32_MAX)
            total = total * 10 + (*at - '0');
    }
    if (negative)
        total = -total;
    *value = total > INT32_MAX ? INT32_MAX : total < INT32_MIN ? INT32_MIN : static_cast<int32_t>(total);
    return 0;
}

ui_parse_node* res_strips_handler(ui_parser_context* context, ui_parse_node* head, int32_t count)
{
    // One handler serves both keywords; anything not named "Rows" is treated as columns.
    const bool rows = std::strcmp(static_cast<const ui_parser_keyword*>(head->payload)->name, "Rows") == 0;
    if (count == 0)
        uimsg_error(UIMSG_USER, "%s Line %d: Invalid arguments number (must be > 0)", context->file_name, context->line);
    for (ui_parse_node* node = head->next; node != nullptr; node = node->next) {
        if (!res_is_word(node)) {
            uimsg_error(UIMSG_USER, "%s Line %d: Invalid argument type (must be a value)", context->file_name,
                        context->line);
            return nullptr;
        }
    }
    // A new pair is pushed only when the stack is empty or the top pair is complete. From -1, Rows
    // moves the top to 1 and fills slot 1, Cols fills slot 0, and the Rows of a nested grid then
    // moves the top to 3.
    const bool full = context->grids_top >= 1 && context->grids[context->grids_top - 1] != nullptr &&
                      context->grids[context->grids_top] != nullptr;
    if (context->grids_top < 0 || full) {
        if (context->grids_top >= UI_GRID_STACK_SIZE - 1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Grids stack overflowed.", "GridGeometry");
            return nullptr;
        }
        context->grids_top += 2;
        // Popping leaves the old pointers in place, so the slots are cleared here; otherwise a new
        // pair could look complete before its second keyword.
        context->grids[context->grids_top - 1] = nullptr;
        context->grids[context->grids_top] = nullptr;
    }
    // This bound also keeps the count within int16_t and later spans within the 8-bit cell fields.
    if (count > MAX_STRIPS) {
        uimsg_error(UIMSG_USER, "%s Line %d: Too many grid's rows/cols.", context->file_name, context->line);
        return nullptr;
    }
    auto* list = static_cast<strip_list*>(ClusterAlloc(context, res_cluster_of(head), sizeof(strip_list)));
    // Sized for at least one strip, so the request is never for zero bytes.
    auto* strips = static_cast<GridStrip*>(
        ClusterAlloc(context, res_cluster_of(head), sizeof(GridStrip) * static_cast<size_t>(count > 0 ? count : 1)));
    if (list == nullptr || strips == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to allocate memory for grid strip", "GridGeometry");
        return nullptr;
    }
    std::memset(strips, 0, sizeof(GridStrip) * static_cast<size_t>(count > 0 ? count : 1));
    int32_t at = 0;
    for (ui_parse_node* node = head->next; node != nullptr; node = node->next, ++at) {
        int32_t value = 0;
        if (res_leading_int(node->text, &value) != 0) {
            uimsg_error(UIMSG_USER, "%s Line %d: Invalid resource format. Must be an integer", context->file_name,
                        context->line);
            return nullptr;
        }
        // Clamped to 16 bits instead of wrapping: 40000 is stored as 32767.
        strips[at].sizeability = static_cast<int16_t>(value > INT16_MAX ? INT16_MAX : value < INT16_MIN ? INT16_MIN : value);
    }
    *list = strip_list{strips, static_cast<int16_t>(count)};
    // Rows go in the upper slot and columns in the lower, the layout top_pair reads. Repeating a
    // keyword before its partner replaces the earlier list.
    context->grids[rows ? context->grids_top : context->grids_top - 1] = list;
    // The arguments may go only now, since the loop above reads their text.
    res_free_arguments(context, head);
    return new_node(context, head, rows ? UI_NODE_ROWS : UI_NODE_COLUMNS, list, "GridGeometry");
}

namespace {

// Pos and Size: the two values as a position (from 0) or a span node.
ui_parse_node* point_handler(ui_parser_context* context, ui_parse_node* head, int32_t count, bool position)
{
    const char* function = position ? "_ui_PosPF" : "_ui_SizePF";
    grid_point point{};
    if (!two_values(context, head, count, function, &point))
        return nullptr;
    auto* record = static_cast<grid_point*>(ClusterAlloc(context, res_cluster_of(head), sizeof(grid_point)));
    if (record == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory.", function);
        return nullptr;
    }
    *record = position ? grid_point{point.first - 1, point.second - 1} : point;
    res_free_arguments(context, head);
    return new_node(context, head, position ? UI_NODE_POSITION : UI_NODE_SPAN, record, function);
}

} // namespace

// Stores the position counted from 0, so "Pos 2 3" becomes row 1, column 2.
ui_parse_node* res_position_handler(ui_parser_context* context, ui_parse_node* head, int32_t count)
{
    return point_handler(context, head, count, true);
}

// Keeps the values as given, since they are numbers of rows and columns and not indexes.
ui_parse_node* res_span_handler(ui_parser_context* context, ui_parse_node* head, int32_t count)
{
    return point_handler(context, head, count, false);
}

// Expects an optional string name, the strip nodes, then the contents: component names, sub-grids,
// and Pos or Size nodes that steer the items after them. The strip nodes are only checked for
// kind; the data comes from the top pair of the stack.
ui_parse_node* res_grid_handler(ui_parser_context* context, ui_parse_node* head, int32_t count)
{
    ui_parse_node* list = _ui_CurrentLayoutComponentsList(context);
    if (list == nullptr)
        return nullptr;
    if (count < 2) {
        uimsg_error(UIMSG_USER, "%s Line %d: Invalid number of arguments (must be > 2)", context->file_name, context->line);
        return nullptr;
    }
    ui_parse_node* first = head->next;
    const bool named = first->kind == UI_NODE_ARGUMENT && first->type == UI_ARG_STRING;
    ui_parse_node* strips = named ? first->next : first;
    ui_parse_node* second = is_strips(strips) ? strips->next : nullptr;
    // A name with a single strip node passes this test and has no contents; top_pair still
    // requires both lists.
    const bool second_needed = !named || count > 2;
    if (!is_strips(strips) || (second_needed && !is_strips(second))) {
        uimsg_error(UIMSG_USER, "%s Line %d: Invalid argument type (must be an optional grid name and rows or cols)",
                    context->file_name, context->line);
        return nullptr;
    }
    ui_parse_node* contents = second_needed ? second->next : nullptr;
    strip_list* columns = nullptr;
    strip_list* rows = nullptr;
    if (!top_pair(context, &columns, &rows)) {
        uimsg_error(UIMSG_UI_INTERNAL, GRID_STACK_ERROR, "_ui_GridPF");
        return nullptr;
    }
    const int32_t cluster = res_cluster_of(head);
    auto* grid = static_cast<ui_grid_t*>(ClusterAlloc(context, cluster, sizeof(ui_grid_t)));
    if (grid == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory.", "_ui_GridPF");
        return nullptr;
    }
    *grid = ui_grid_t{};
    // The strip arrays are taken over by pointer, not copied, and _ui_parser_release_grid releases
    // them with the grid.
    grid->columns = columns->entries;
    grid->column_count = columns->count;
    grid->rows = rows->entries;
    grid->row_count = rows->count;
    const int32_t cell_count = grid->column_count * grid->row_count;
    // The cells are an xar array and not cluster memory, so they are registered with the cluster
    // together with release_cells, which also frees the names in them.
    grid->cells = static_cast<GridCell*>(xar_alloc(cell_count, sizeof(GridCell), 4));
    if (grid->cells == nullptr || xar_count(&grid->cells) != cell_count ||
        ClusterAddOwned(context, cluster, grid->cells, release_cells) != 0) {
        // Not registered at this point, so the array has to be freed here.
        xar_free(&grid->cells);
        uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory for grid cells.", "_ui_GridPF");
        return nullptr;
    }
    if (named) {
        // Copied because the argument that holds the text is released before the handler returns.
        char* name = res_cluster_strdup(context, cluster, first->text);
        if (name == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory.", "_ui_GridPF");
            return nullptr;
        }
        grid->name = reinterpret_cast<intptr_t>(name);
    } else {
        // The name field holds either a pointer or a number; once the numbers below
        // MAX_NUMBERED_GRIDS run out, further unnamed grids get -1.
        grid->name = context->next_grid_number < MAX_NUMBERED_GRIDS ? context->next_grid_number++ : -1;
    }

    // The components declared so far hang on this node's next chain; a name in the grid must match
    // one of them exactly.
    auto* top = static_cast<ui_parse_node*>(list->payload);
    grid_builder builder{context, grid, 0, grid_point{1, 1}};
    for (ui_parse_node* node = contents; node != nullptr; node = node->next) {
        if (node->kind == UI_NODE_POSITION) {
            const auto* position = static_cast<const grid_point*>(node->payload);
            // In a grid of 4 columns, "Pos 2 3" arrives as row 1, column 2 and gives index 1 * 4 +
            // 2 = 6.
            builder.index = position->first * grid->column_count + position->second;
        } else if (node->kind == UI_NODE_SPAN) {
            builder.span = *static_cast<const grid_point*>(node->payload);
        } else if (res_is_word(node)) {
            bool declared = false;
            for (ui_parse_node* component = top->next; component != nullptr && !declared; component = component->next)
                declared = component->text != nullptr && std::strcmp(component->text, node->text) == 0;
            if (!declared) {
                uimsg_error(UIMSG_USER, "%s Line %d: No such component (%s).", context->file_name, context->line,
                            node->text);
                return nullptr;
            }
            if (!builder.place(node->text, nullptr))
                return nullptr;
        } else if (node->kind == UI_NODE_GRID) {
            // Every cell of the span points to the same sub-grid; only the origin flag tells which
            // cell stands for it.
            if (!builder.place(nullptr, static_cast<ui_grid_t*>(node->payload)))
                return nullptr;
        } else {
            uimsg_error(UIMSG_USER, "%s Line %d: Invalid argument type (must be %s)", context->file_name, context->line,
                        "component name, next position or subgrid");
            return nullptr;
        }
    }
    res_free_arguments(context, head);
    // Reached only on success, after the last use of the pair; an enclosing grid's lists become
    // the top pair again.
    context->grids_top -= 2;
    return new_node(context, head, UI_NODE_GRID, grid, "_ui_GridPF");
}

// Releases a grid and, depth first, its sub-grids. The cells must be walked before their block is
// released, and the record goes last because its fields are read up to then.
void _ui_parser_release_grid(ui_parser_context* context, void* record)
{
    auto* grid = static_cast<ui_grid_t*>(record);
    if (grid == nullptr)
        return;
    const int32_t count = xar_count(&grid->cells);
    for (int32_t i = 0; i < count; ++i) {
        const GridCell& cell = grid->cells[i];
        // A sub-grid over 2 by 2 cells is stored four times; taking only the origin cell releases
        // it once.
        if (cell.kind == UI_CELL_SUBGRID && (cell.flags & UI_CELL_ORIGIN) != 0)
            _ui_parser_release_grid(context, cell.value.grid);
    }
    forget_block(context, grid->cells);
    forget_block(context, grid->columns);
    forget_block(context, grid->rows);
    // Smaller values are grid numbers, not pointers, and have no block to release.
    if (grid->name >= UI_GRID_NUMBER_LIMIT)
        forget_block(context, reinterpret_cast<void*>(grid->name));
    forget_block(context, grid);
}
