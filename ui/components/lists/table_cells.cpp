// This module implements the drawing of one of the Table's four cell
// regions: the body, each cell's background, selection and focus state and
// label (overflowing into empty cells to its right, or cut with "..."),
// the grid with the edge of a locked band, and the Table's Label where it
// has no cells. Children shown in cells draw themselves; their cells stay
// empty here.
#include <algorithm>
#include <vector>

#include "ui/components/items/internal/item_text.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/kernel/krn_menu.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/graphics/gfx_rtext.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_settings.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace table {

namespace {

constexpr int32_t PART_TABLE_CELL_SEPARATOR = 84;
constexpr int32_t STATE_READ_ONLY = 5;
constexpr int32_t STATE_FOCUS_CELL = 3;
constexpr int32_t DEFAULT_TEXT = 21;
constexpr int32_t DISABLED_TEXT = 23;
// One numbering serves both alignment arguments of _ui_ftext_draw. A horizontal 0 is used for
// labels attached left or too wide for their cell, a vertical 0 is ALIGN_MIDDLE.
constexpr int32_t ALIGN_RIGHT = 1;
constexpr int32_t ALIGN_CENTRE = 2;
constexpr int32_t ALIGN_TOP = 3;
constexpr int32_t ALIGN_BOTTOM = 4;
constexpr int32_t ALIGN_MIDDLE = 0;

// Lets colour and width lists be shorter than the Table: asking a list of 3 colours for row 5 with
// fallback -1 gives -1, "no colour".
int32_t element(const std::vector<int32_t>& values, int32_t index, int32_t fallback)
{
    return index >= 0 && index < static_cast<int32_t>(values.size()) ? values[static_cast<size_t>(index)]
                                                                      : fallback;
}

// Copies the attribute's array, so the drawing does not hold on to the Table's storage. A missing
// or empty attribute becomes an empty vector, for which element returns its fallback.
std::vector<int32_t> ints(db_handle table, int32_t attribute)
{
    const int32_t* elements = nullptr;
    const int32_t count = ints_of(table, attribute, &elements);
    return elements != nullptr && count > 0 ? std::vector<int32_t>(elements, elements + count)
                                            : std::vector<int32_t>{};
}

void line(ui_gfx* gfx, int32_t color, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    ui_gfx_pen pen = _ui_gfx_pen_create(gfx, color, 0, 1);
    (void)_ui_gfx_draw_line(gfx, pen, x1, y1, x2, y2);
    (void)_ui_gfx_pen_delete(&pen);
}

// Callers pass -1 as the fallback when they need to know that the style has no colour of its own
// for this state.
int32_t style_text(int32_t style, int32_t part, int32_t state, int32_t fallback)
{
    const int32_t color = _ui_style_get_text_color(style, part, state);
    return table_is_color(color) ? color : fallback;
}

// What a region's drawing reads once.
struct region_look {
    int32_t style;
    int32_t base_state;
    // The state of selected cells: STATE_SELECTED while the Table has the focus or keeps its
    // selection visible, otherwise STATE_PRESSED.
    int32_t selected_state;
    int32_t text;
    int32_t background; // the Table's, or -1
    int32_t alternate;
    int32_t link;
    ui_font font;
    ui_text_format format;
    int32_t text_flags; // the rich-text mode of RichText
    // When set, one selected cell makes its whole row look selected.
    bool whole_rows;
    bool focused;
    // The horizontal spacing, kept free on both sides of a label; v below is the same above and
    // under it.
    int32_t h;
    int32_t v;
    int32_t row_height;
    // 1 with a grid, else 0, so it can be subtracted directly from a cell's width and height to
    // spare the line's pixel.
    int32_t grid;
};

// Gathers the attributes and style values that stay the same for all cells, and reduces unusable
// background and alternate colours to -1 so the drawing can compare against that one value.
region_look look_of(db_handle table, bool focused)
{
    region_look look{};
    look.style = int_of(table, ATTR_STYLE_ID);
    look.focused = focused;
    const int32_t foreground = int_or(table, ATTR_FOREGROUND, -1);
    // The Table's own foreground wins, then the style's normal cell text, then DEFAULT_TEXT.
    look.text = table_is_color(foreground) ? foreground : style_text(look.style, PART_TABLE_CELL, STATE_NORMAL, DEFAULT_TEXT);
    look.selected_state = focused || flag(table, ATTR_SELECTION_VISIBLE) ? STATE_SELECTED : STATE_PRESSED;
    look.base_state = STATE_NORMAL;
    look.background = int_or(table, ATTR_BACKGROUND, -1);
    // Has to follow the normal choices, since it replaces them, and precede the check below, which
    // also covers the background it may set.
    if (!sensitive(table)) {
        look.base_state = STATE_DISABLED;
        look.text = style_text(look.style, PART_TABLE_CELL, STATE_DISABLED, DISABLED_TEXT);
        const int32_t disabled = _ui_style_get_background_color(look.style, PART_TABLE, STATE_DISABLED);
        if (table_is_color(disabled))
            look.background = disabled;
    }
    if (!table_is_color(look.background))
        look.background = -1;
    look.alternate = int_or(table, ATTR_ALTERNATE_COLOR, -1);
    if (!table_is_color(look.alternate))
        look.alternate = -1;
    look.link = int_or(table, ATTR_LINK_COLOR, -1);
    look.font = int_of(table, ATTR_FONT);
    (void)_ui_text_get_symbols(table, &look.format);
    look.text_flags = item_rich_text_flags(table);
    look.whole_rows = table_highlights_rows(table);
    look.h = int_of(table, ATTR_TABLE_HORZ_SPACING);
    look.v = int_of(table, ATTR_TABLE_VERT_SPACING);
    look.row_height = int_of(table, ATTR_LIST_ITEM_HEIGHT);
    look.grid = flag(table, ATTR_SHOW_GRID) ? 1 : 0;
    return look;
}

// The Table's background over rect, the body part over it where the style
// draws one.
void fill_body(db_handle table, const region_look& look, const ui_rect& rect, ui_gfx* gfx)
{
    if (rect.width <= 0 || rect.height <= 0)
        return;
    // An opaque body part hides whatever is under it, so it is drawn alone. Otherwise the Table's
    // colour, or the parent's background if it has none, goes down first and a defined body part
    // is laid over it.
    if (_ui_style_part_defined(look.style, PART_TABLE_BODY, look.base_state) != 0 &&
        _ui_style_part_is_opaque(look.style, PART_TABLE_BODY, look.base_state) != 0) {
        (void)_ui_style_draw_background(gfx, look.style, PART_TABLE_BODY, look.base_state, &rect, nullptr, nullptr);
        return;
    }
    if (look.background != -1)
        table_fill_rect(gfx, look.background, rect);
    else
        (void)_ui_krn_parent_draw_background(table, &rect, nullptr, nullptr, gfx);
    if (_ui_style_part_defined(look.style, PART_TABLE_BODY, look.base_state) != 0)
        (void)_ui_style_draw_background(gfx, look.style, PART_TABLE_BODY, look.base_state, &rect, nullptr, nullptr);
}

// The Table's Label where it has no rows or no columns; a focus rectangle
// round the body instead when the Label is empty and the Table focused.
int draw_empty(db_handle table, const region_look& look, const ui_rect& body, bool locked, ui_gfx* gfx,
               ui_rect* focus)
{
    // A locked region passes over the Label, so it is not repeated in each of the Table's regions.
    const char16_t* label = locked ? nullptr : wide_text_or_null(table, ATTR_LABEL);
    if (label != nullptr && label[0] != 0) {
        // A copy, because the look is const and the text calls take the format by a pointer they
        // may write through.
        ui_text_format format = look.format;
        char16_t* wrapped = _ui_ftext_wrap(label, &format, look.text_flags, look.font, body.width);
        const char16_t* shown = wrapped != nullptr ? wrapped : label;
        ui_size size{};
        (void)_ui_ftext_measure(shown, &format, look.text_flags, look.font, &size);
        // Centred across and one row height down: with body.x 10, a body 200 wide and a text 80
        // wide, the text starts at 10 + 60 = 70.
        ui_rect rect = {body.x + (body.width - size.width) / 2, body.y + look.row_height, size.width, size.height};
        (void)_ui_gfx_set_fg_color(gfx, look.text);
        (void)_ui_ftext_draw(shown, &format, look.text_flags, look.font, &rect, 0, ALIGN_TOP, nullptr, gfx);
        // If wrapping hands back the label itself, it belongs to the Table and must not be freed.
        if (wrapped != label)
            freemem(wrapped);
        return look.focused ? 0 : -1;
    }
    if (!look.focused || _ui_hide_focus_cues(table) != 0 || _ui_krn_in_popup(table) != 0)
        return -1;
    (void)_ui_gfx_set_fg_color(gfx, look.text);
    (void)_ui_gfx_draw_focus_rect(gfx, &body);
    if (focus != nullptr)
        *focus = body;
    return 0;
}

// One column to draw, placed relative to the body. A cell's left edge is therefore body.x + x - h,
// an expression the grid, overflow and box code below all rely on.
struct drawn_column {
    int32_t column;
    int32_t x;     // the text's left edge: the cell's left edge plus h
    int32_t width; // the column's width
};

} // namespace

// Draws in layers: body background, grid, then the cells row by row. Bit 1 of flags picks the
// locked rows and bit 2 the locked columns, so 3 is the corner and 0 the scrolling part. With
// cells present, the result is 0 only if the focus ring was drawn here, and *focus, when given,
// then holds its rectangle.
int table_draw_cells(db_handle table, const ui_rect& region, ui_gfx* gfx, int32_t flags, bool focused, ui_rect* focus)
{
    const region_look look = look_of(table, focused);
    const int32_t shadow = int_of(table, ATTR_LIST_INNER_SHADOW);
    // The shadow is taken off both sides: a region 100 wide with a shadow of 2 leaves a body of
    // 96.
    ui_rect body = {region.x + shadow, region.y + shadow, region.width - 2 * shadow, region.height - 2 * shadow};
    if (body.width <= 0 || body.height <= 0)
        return -1;
    const int32_t rows = row_count(table);
    const int32_t columns = column_count(table);
    const bool locked_rows = (flags & 1) != 0;
    const bool locked_columns = (flags & 2) != 0;
    if (rows == 0 || columns == 0) {
        fill_body(table, look, body, gfx);
        return draw_empty(table, look, body, locked_rows || locked_columns, gfx, focus);
    }

    int32_t first_row = 0;
    // With no locked rows this is -1, and the row loop below does not run.
    int32_t last_row = table_locked_rows(table) - 1;
    if (!locked_rows)
        table_visible_row_range(table, &first_row, &last_row);
    const std::vector<int32_t> widths = ints(table, ATTR_FINE_COLUMN_WIDTHS);
    std::vector<drawn_column> drawn;
    if (locked_columns) {
        // Locked columns start at the body's edge and ignore the horizontal scroll.
        int32_t x = 0;
        for (int32_t column = 0; column < table_locked_columns(table); ++column)
            if (table_column_shown(table, column)) {
                drawn.push_back({column, x + look.h, element(widths, column, 0)});
                x += element(widths, column, 0);
            }
    } else {
        int32_t first = 0;
        int32_t last = -1;
        table_visible_column_range(table, &first, &last);
        // Starts off to the left by the scroll and is moved on by each shown column before the
        // first visible one. With a scroll of 50 and one skipped column of 40, the first drawn
        // column starts at -10, partly cut off.
        int32_t x = -int_of(table, ATTR_HORZ_SCROLL);
        for (int32_t column = table_locked_columns(table); column < first; ++column)
            if (table_column_shown(table, column))
                x += element(widths, column, 0);
        for (int32_t column = first; column <= last && column < columns; ++column)
            if (table_column_shown(table, column)) {
                drawn.push_back({column, x + look.h, element(widths, column, 0)});
                x += element(widths, column, 0);
            }
    }
    // Hidden rows take no space: a row's height on screen comes from its index in this list, not
    // its number. With rows 0, 1 and 3 shown, row 3 is drawn as the third.
    std::vector<int32_t> shown_rows;
    for (int32_t row = first_row; row <= last_row && row < rows; ++row)
        if (table_row_shown(table, row))
            shown_rows.push_back(row);
    if (locked_rows && drawn.empty() && shown_rows.empty())
        return -1;

    // The body: the Table's background below the rows and right of the
    // columns, then under the cells.
    const int32_t row_height = std::max(1, look.row_height);
    const int32_t rows_bottom = body.y + static_cast<int32_t>(shown_rows.size()) * row_height;
    // x includes h, which must come off again to get back to the cell's edge.
    const int32_t columns_right =
        drawn.empty() ? body.x : body.x + drawn.back().x - look.h + drawn.back().width;
    // The fill needs the full body, so it comes before the body shrinks to the area the cells
    // cover. From there on grid lines and overflowing labels end at the last cell: 3 rows of 20 in
    // a body of 100 leave a height of 60, while 8 rows leave it at 100.
    fill_body(table, look, body, gfx);
    body.height = std::min(body.height, rows_bottom - body.y);
    body.width = std::min(body.width, columns_right - body.x);

    if (look.grid != 0) {
        // Falls back in steps: the edge of a locked band uses the ordinary separator colour if it
        // has none of its own, and that uses the text colour.
        const int32_t pen = style_text(look.style, PART_TABLE_CELL_SEPARATOR, look.base_state, look.text);
        const int32_t edge = style_text(look.style, PART_TABLE_CELL_SEPARATOR, STATE_READ_ONLY, pen);
        const int32_t locked_row_count = table_locked_rows(table);
        for (size_t i = 0; i < shown_rows.size(); ++i) {
            // The line lies on the last pixel row of its cell: with rows of 20, the first is at
            // body.y + 19.
            const int32_t y = body.y + static_cast<int32_t>(i + 1) * row_height - 1;
            const bool edge_line = locked_rows && shown_rows[i] == locked_row_count - 1;
            line(gfx, edge_line ? edge : pen, body.x, y, body.x + body.width, y);
        }
        const int32_t locked_column_count = table_locked_columns(table);
        for (const drawn_column& c : drawn) {
            const int32_t x = body.x + c.x - look.h + c.width - 1;
            // Only the last locked column marks the band's edge; if that column is hidden, no line
            // here gets the edge colour.
            const bool edge_line = locked_columns && c.column == locked_column_count - 1;
            line(gfx, edge_line ? edge : pen, x, body.y, x, body.y + body.height);
        }
    }

    // The positions must be in ascending order, since both the walk along the rows and the binary
    // search below depend on it.
    const std::vector<int32_t> selected = ints(table, ATTR_SELECTED_ITEMS);
    const std::vector<int32_t> row_fore = ints(table, ATTR_ROW_FOREGROUND_COLORS);
    const std::vector<int32_t> row_back = ints(table, ATTR_ROW_BACKGROUND_COLORS);
    const std::vector<int32_t> column_fore = ints(table, ATTR_COLUMN_FOREGROUND_COLORS);
    const std::vector<int32_t> column_back = ints(table, ATTR_COLUMN_BACKGROUND_COLORS);
    const int32_t focus_item = int_or(table, ATTR_FOCUS_ITEM, -1);
    const bool table_sensitive = sensitive(table);
    // A Table in a popup shows its focus by its selection alone.
    const bool cues = _ui_hide_focus_cues(table) == 0 && _ui_krn_in_popup(table) == 0;
    int result = -1;
    // These three are reused from row to row; each pass over a row rewrites every entry before it
    // is read.
    std::vector<char> cell_selected(drawn.size());
    std::vector<char> has_component(drawn.size());
    std::vector<int32_t> overflow_limit(drawn.size());
    // Only moves forward through the selection, which works because the shown rows ascend too.
    size_t walk = 0;
    for (size_t r = 0; r < shown_rows.size(); ++r) {
        const int32_t row = shown_rows[r];
        const int32_t y = body.y + static_cast<int32_t>(r) * row_height + look.v;
        // Left to right: selection and components.
        while (walk < selected.size() && selected[walk] < row * columns)
            ++walk;
        // walk to row_end brackets this row's selected positions. With 5 columns, row 2 owns 10 to
        // 14: walk stops at the first position of 10 or more, row_end at the first of 15 or more.
        size_t row_end = walk;
        while (row_end < selected.size() && selected[row_end] < (row + 1) * columns)
            ++row_end;
        const bool row_has_selection = row_end > walk;
        for (size_t i = 0; i < drawn.size(); ++i) {
            const int32_t index = cell_position(row, drawn[i].column, columns);
            cell_selected[i] = look.whole_rows ? row_has_selection
                                               : std::binary_search(selected.begin() + static_cast<std::ptrdiff_t>(walk),
                                                                    selected.begin() + static_cast<std::ptrdiff_t>(row_end),
                                                                    index);
            const TableCellRecord* cell = table_cell_record(table, row, drawn[i].column);
            // Only a live, visible component takes the cell over; with a hidden one the cell draws
            // its own label as usual.
            has_component[i] = cell != nullptr && cell->component != DB_HANDLE_ERROR &&
                               db_is_key_handle(cell->component) != 0 && flag(cell->component, ATTR_VISIBLE);
        }
        // Right to left: how far each label may overflow.
        int32_t limit = body.x + body.width + look.h;
        for (size_t k = drawn.size(); k-- > 0;) {
            // Taken before this cell can lower the limit, so a cell is bound only by those to its
            // right. With columns of 50 and a label in the third, the first two get body.x + 100
            // and the third is not limited by itself.
            overflow_limit[k] = limit;
            const TableCellRecord* cell = table_cell_record(table, row, drawn[k].column);
            // A label may not run over a cell that shows something of its own. Row colours and the
            // alternate colour do not stop it, since they run along the entire row.
            const bool stops = cell_selected[k] != 0 || has_component[k] != 0 ||
                               (cell != nullptr && cell->label != nullptr && cell->label[0] != 0) ||
                               (cell != nullptr && table_is_color(cell->background)) ||
                               table_is_color(element(column_back, drawn[k].column, -1));
            if (stops)
                limit = body.x + drawn[k].x - look.h;
        }
        // The cells, right to left, so an overflowing label covers the
        // empty cells it reaches.
        for (size_t k = drawn.size(); k-- > 0;) {
            const drawn_column& c = drawn[k];
            const TableCellRecord* cell = table_cell_record(table, row, c.column);
            // Skipped cells get no ring either, so a focus cell with a visible component leaves
            // the result at -1.
            if (cell == nullptr || has_component[k] != 0)
                continue;
            const int32_t index = cell_position(row, c.column, columns);
            const bool is_link = cell->link != nullptr && cell->link[0] != 0;
            int32_t foreground = look.text;
            // The link colour beats any foreground set for the cell, row or column; without a link
            // the first usable of those three wins, in that order.
            if (is_link && table_is_color(look.link))
                foreground = look.link;
            else
                for (int32_t candidate : {cell->foreground, element(row_fore, row, -1), element(column_fore, c.column, -1)})
                    if (table_is_color(candidate)) {
                        foreground = candidate;
                        break;
                    }
            int32_t background = -1;
            // First usable colour wins, from cell to row to column to alternate. The alternate
            // goes by the real row number, so with row 1 hidden, rows 0 and 2 both go without it.
            for (int32_t candidate : {cell->background, element(row_back, row, -1), element(column_back, c.column, -1),
                                      (row & 1) != 0 ? look.alternate : -1})
                if (table_is_color(candidate)) {
                    background = candidate;
                    break;
                }
            // A colour equal to the Table's background does not count as the cell's own and is not
            // filled.
            const bool own_background = background != -1 && background != look.background;
            int32_t state = look.base_state;
            bool fill_cell = own_background;
            const int32_t normal_text = style_text(look.style, PART_TABLE_CELL, STATE_NORMAL, -1);
            const bool focus_cell = look.focused && index == focus_item;
            // Selection takes precedence over the focus state, but focus_cell stays set, so a
            // selected focus cell can still get its ring.
            if (cell_selected[k] != 0) {
                state = look.selected_state;
                const int32_t state_text = style_text(look.style, PART_TABLE_CELL, state, -1);
                // The state's text colour is used only if the style sets it apart from the normal
                // one; otherwise the cell's, row's or link's colour is kept.
                if (state_text != -1 && state_text != normal_text)
                    foreground = state_text;
                if (_ui_style_part_is_opaque(look.style, PART_TABLE_CELL, state) != 0)
                    fill_cell = false;
            } else if (focus_cell) {
                state = STATE_FOCUS_CELL;
                const int32_t state_text = style_text(look.style, PART_TABLE_CELL, state, -1);
                if (state_text != -1 && state_text != normal_text)
                    foreground = state_text;
                // The cell's fill may be dropped only if the focus state will really be drawn over
                // it, and the drawing below skips that state when it looks the same as normal.
                if (_ui_style_states_differ(look.style, PART_TABLE_CELL, STATE_FOCUS_CELL, PART_TABLE_CELL, STATE_NORMAL) !=
                        0 &&
                    _ui_style_part_is_opaque(look.style, PART_TABLE_CELL, STATE_FOCUS_CELL) != 0)
                    fill_cell = false;
            }
            // The grid pixel is left out at the right and bottom, so fills do not paint over lines
            // already drawn: a column of 60 with a grid gives a box 59 wide.
            ui_rect box = {body.x + c.x - look.h, y - look.v, c.width - look.grid, row_height - look.grid};
            const char16_t* label = cell->label;
            ui_size size{};
            const int32_t space = c.width - 2 * look.h;
            if (label != nullptr && label[0] != 0)
                (void)_ui_ftext_measure(label, &look.format, look.text_flags, look.font, &size);
            ui_rect text_box = box;
            const bool truncating = (cell->flags & CELL_TRUNCATE_LABEL) != 0;
            // Only plain cells overflow. Selected and focus cells, and all cells of an insensitive
            // Table, whose state is not STATE_NORMAL, have a long label cut instead.
            if (label != nullptr && label[0] != 0 && size.width > space && !truncating && state == STATE_NORMAL &&
                !focus_cell) {
                // Grows over the columns to the right, up to the limit.
                int32_t right = box.x + box.width;
                // Takes in one column after another until the label fits or the limit is reached.
                // With columns of 50, h 2, a grid and a label 80 wide, the first box offers 49 - 4
                // = 45, which is too little; adding the next column gives 99 - 4 = 95, and the
                // loop ends.
                for (size_t next = k + 1; next < drawn.size() && right - box.x - 2 * look.h < size.width &&
                                          body.x + drawn[next].x - look.h < overflow_limit[k];
                     ++next)
                    right = body.x + drawn[next].x - look.h + drawn[next].width - look.grid;
                text_box.width = std::min(right, overflow_limit[k] - look.grid) - box.x;
            }
            // Fills the widened box, so the cell's colour follows its label across the empty
            // cells, while the state's background below keeps to the cell itself.
            if (fill_cell)
                table_fill_rect(gfx, background, text_box);
            // A state equal to the base state has no drawing of its own. The selected state is
            // drawn without comparing it to normal; the focus state only if the style makes it
            // differ.
            if (state != STATE_NORMAL && state != look.base_state &&
                (state == look.selected_state ||
                 _ui_style_states_differ(look.style, PART_TABLE_CELL, state, PART_TABLE_CELL, STATE_NORMAL) != 0))
                (void)_ui_style_draw_background(gfx, look.style, PART_TABLE_CELL, state, &box, nullptr, nullptr);
            if (label != nullptr && label[0] != 0) {
                // Either the Table or the cell can disable the label, and the disabled colour then
                // replaces even the selection's text colour.
                const bool disabled = !table_sensitive || (cell->flags & CELL_SENSITIVE) == 0;
                const int32_t color =
                    disabled ? style_text(look.style, PART_TABLE_CELL, STATE_DISABLED, DISABLED_TEXT) : foreground;
                const int32_t room = text_box.width - 2 * look.h;
                // Cutting depends on the room after any overflow, so a label that found enough
                // empty cells is drawn whole.
                char16_t* cut = size.width > room
                                    ? _ui_ftext_truncate(label, &look.format, look.text_flags, look.font, room)
                                    : nullptr;
                const char16_t* shown = cut != nullptr ? cut : label;
                int32_t horizontal = 0;
                // ATTACH_LEFT wins over ATTACH_RIGHT, and with neither the label is centred. One
                // wider than its own cell starts at the left, so that it overflows to the right
                // only.
                if ((cell->flags & CELL_ATTACH_LEFT) == 0 && size.width <= space)
                    horizontal = (cell->flags & CELL_ATTACH_RIGHT) != 0 ? ALIGN_RIGHT : ALIGN_CENTRE;
                const int32_t vertical = (cell->flags & CELL_ATTACH_TOP) != 0      ? ALIGN_TOP
                                         : (cell->flags & CELL_ATTACH_BOTTOM) != 0 ? ALIGN_BOTTOM
                                                                                   : ALIGN_MIDDLE;
                // The text is inset by h and v but clipped to the whole text box, which keeps it
                // out of the neighbouring cells. The clip is lifted afterwards because later cells
                // draw through the same gfx.
                ui_rect text_rect = {text_box.x + look.h, text_box.y + look.v, room, text_box.height - 2 * look.v};
                (void)_ui_gfx_set_clip_rects(gfx, &text_box, 1);
                (void)_ui_gfx_set_fg_color(gfx, color);
                (void)_ui_ftext_draw(shown, &look.format, look.text_flags, look.font, &text_rect, horizontal, vertical,
                                     nullptr, gfx);
                (void)_ui_gfx_set_clip_rects(gfx, nullptr, 0);
                // Must wait until after the drawing, as shown may point into this buffer.
                freemem(cut);
            }
            if (focus_cell && cues) {
                // One pixel inside the cell, drawn after the label so that neither fill nor text
                // covers it; the colour is the cell's foreground even if its label is disabled.
                ui_rect ring = {box.x + 1, box.y + 1, box.width - 2, box.height - 2};
                (void)_ui_gfx_set_fg_color(gfx, foreground);
                (void)_ui_gfx_draw_focus_rect(gfx, &ring);
                if (focus != nullptr)
                    *focus = ring;
                result = 0;
            }
        }
        // The next shown row goes on from the end of this row's selection, so the list is gone
        // through once for the whole region.
        walk = row_end;
    }
    return result;
}

} // namespace table
