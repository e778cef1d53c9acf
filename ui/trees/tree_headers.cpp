// The Tree's frame and column headers: which style part draws the border
// and in which state, and each header button's part, state and sort arrow,
// drawn into the header views.
#include <algorithm>

#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/loop/loop_focus.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/kernel/krn_settings.h"
#include "ui/style/style.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

namespace {

// Picks the style parts and states for the Tree's frame and its column headers, and draws the
// headers. The frame's part follows from which scroll bars have a size and its state from
// sensitivity, highlight and focus; the event handler asks the same function for the part, so it
// posts a redraw only if the style has a different look for that very part. For the headers, the
// row function lays the columns out along the scrolled pane, asks for each drawn column's state
// and passes both to the button function, which paints background, drop-down part, sort arrow and
// title in that order.
constexpr int32_t PART_HEADER_HORZ_UP_BUTTON = 38;
constexpr int32_t PART_HEADER_HORZ_DOWN_BUTTON = 40;
constexpr int32_t PART_TREE_HORZ_SCROLL = 169;
constexpr int32_t PART_TREE_VERT_SCROLL = 170;
constexpr int32_t PART_TREE_BOTH_SCROLL = 171;
constexpr int32_t STATE_INSENSITIVE = 4;
constexpr int32_t ATTR_FOCUS_FOLLOWS_POINTER = 129; // _FocusFollowsPointer

// One side with a nonzero decoration is enough; an attribute without a value counts as 0.
bool decorated(db_handle tree)
{
    for (int32_t attribute : {ATTR_LEFT_DECOR, ATTR_TOP_DECOR, ATTR_RIGHT_DECOR, ATTR_BOTTOM_DECOR}) {
        if (int_or(tree, attribute, 0) != 0)
            return true;
    }
    return false;
}

} // namespace

TreeBorder tree_border(db_handle tree, uiTreeData* data)
{
    TreeBorder border{};
    // Without decoration no part is chosen, and tree_highlight_for does nothing for a border whose
    // part is 0.
    if (!decorated(tree))
        return border;
    const uiGraphTop* graph = data->graph;
    // The horizontal bar that counts is the attribute pane's while that pane shows, else the
    // graph's own.
    const bool horizontal = (attribute_pane_shows(data) ? graph->attr_bar_height : graph->h_bar_height) > 0;
    const bool vertical = graph->v_bar_width > 0;
    // The vertical variants as the List and the Table choose theirs, for
    // every placement of the vertical bar.
    border.part = horizontal && vertical ? PART_TREE_BOTH_SCROLL
                  : vertical             ? PART_TREE_VERT_SCROLL
                  : horizontal           ? PART_TREE_HORZ_SCROLL
                                         : static_cast<int32_t>(PART_TREE);
    // Insensitivity is settled first, so neither highlight nor focus can change the frame of an
    // insensitive Tree.
    if (!comp::sensitive(tree)) {
        border.state = STATE_INSENSITIVE;
        return border;
    }
    const bool focused = _ui_get_focus_component() == tree;
    // The highlight gives state 1 at once when focus does not follow the pointer; when it does,
    // the Tree must also hold the focus. A Tree with both highlight and focus takes state 1, and
    // the focused state is used only when this test fails.
    if (flag(tree, ATTR_HIGHLIGHT) && (focused || int_or(tree, ATTR_FOCUS_FOLLOWS_POINTER, 0) == 0))
        border.state = 1;
    else if (focused)
        border.state = _ui_focused_draw_state(tree, border.part, 3);
    return border;
}

void tree_highlight_for(uiTreeData* data, int32_t action)
{
    const db_handle tree = data->component;
    const TreeBorder border = tree_border(tree, data);
    const int32_t style = data->graph->style_id;
    // The part already includes the scroll bar variant, so the style is asked below about the part
    // that is really drawn.
    if (border.part == 0 || style <= 0)
        return;
    switch (action) {
    case UI_ACTION_FOCUS_IN:
    case UI_ACTION_FOCUS_OUT:
        // The frame looks different with the focus: it is drawn again.
        if (_ui_style_part_defined(style, border.part, _ui_focused_draw_state(tree, border.part, 3)) != 0)
            (void)tree_post_modify(tree, ATTR_HIGHLIGHT);
        return;
    case UI_ACTION_ENTER:
    case UI_ACTION_EXIT:
        // A style without a look for state 1 leaves ATTR_HIGHLIGHT alone. Otherwise the attribute
        // is set before the redraw is posted, because tree_border reads it to choose the state.
        if (_ui_style_part_defined(style, border.part, 1) != 0) {
            (void)_ui_attr_modify_int(tree, ATTR_HIGHLIGHT, action == UI_ACTION_ENTER ? 1 : 0);
            (void)tree_post_modify(tree, ATTR_HIGHLIGHT);
        }
        return;
    default:
        return;
    }
}

int32_t tree_header_part(const TreeColumn* column)
{
    // A sort_arrow of 0 is a plain header, 1 the up variant, and every other value the down
    // variant.
    if (column->sort_arrow == 0)
        return static_cast<int32_t>(PART_HEADER_HORZ_BUTTON);
    return column->sort_arrow == 1 ? PART_HEADER_HORZ_UP_BUTTON : PART_HEADER_HORZ_DOWN_BUTTON;
}

int32_t tree_header_arrow(int32_t style, const TreeColumn* column)
{
    if (column->sort_arrow == 0)
        return 0;
    const int32_t part = column->sort_arrow == 1 ? static_cast<int32_t>(PART_HEADER_HORZ_UP_ARROW)
                                                 : static_cast<int32_t>(PART_HEADER_HORZ_DOWN_ARROW);
    // An arrow without a usable size in the style counts as no arrow. The caller can thus take a
    // nonzero result as a part it can place, with a width and height above 0.
    ui_size size{};
    if (_ui_style_get_size(style, part, &size) != 0 || size.width <= 0 || size.height <= 0)
        return 0;
    return part;
}

// The first match wins: insensitive, then selected, then under the pointer. A selected header thus
// keeps state 2 while it is hovered or pressed.
int32_t tree_header_state(uiTreeData* data, const TreeColumn* column, bool pressed)
{
    const db_handle tree = data->component;
    if (!comp::sensitive(tree))
        return STATE_INSENSITIVE;
    // The selection attribute holds column numbers and not pointers, so the column is turned into
    // its number before the search.
    const int32_t number = column_number(data, column);
    const int32_t* selected = nullptr;
    const int32_t count = comp::ints_of(tree, ATTR_SELECTED_COLUMNS, &selected);
    if (std::find(selected, selected + count, number) != selected + count)
        return 2;
    int32_t state = 0;
    // A recorded item means the pointer is on a cell, where pointer_column must not light up the
    // header. A pressed column that the pointer has left also falls back to 0.
    if (data->pointer_item == nullptr && data->pointer_column == column)
        state = pressed ? 7 : 1;
    // Without column selection a header never looks hot.
    if ((state == 1 || state == 7) && int_or(tree, ATTR_COLUMN_SELECTION_POLICY, 0) == 0)
        state = 0;
    return state;
}

void tree_draw_header_button(uiTreeData* data, ui_gfx* gfx, const TreeColumn* column, const ui_rect& rect,
                             int32_t state)
{
    const db_handle tree = data->component;
    const int32_t style = data->graph->style_id;
    const int32_t part = tree_header_part(column);
    (void)_ui_style_draw_background_alt(gfx, style, part, state, &rect, nullptr, nullptr);
    // A column with a menu: the button less its drop-down part, and that
    // part at the right end, pressed while the menu is open.
    int32_t split = 0;
    // Either of the two invalid handle values means that the column has no menu; split then stays
    // 0 and the title may use the whole width.
    if (column->child_menu != DB_HANDLE_ERROR && column->child_menu != UI_GRAPH_NO_HANDLE) {
        split = std::min(tree_header_split_width(data), rect.width);
        const ui_rect button{rect.x, rect.y, rect.width - split, rect.height};
        // The plain button is already painted over the full width, so a style without this part
        // for the state still shows a complete header.
        if (_ui_style_part_defined(style, PART_HEADER_HORZ_SPLIT_BUTTON, state) != 0)
            (void)_ui_style_draw_background_alt(gfx, style, PART_HEADER_HORZ_SPLIT_BUTTON, state, &button, nullptr,
                                                nullptr);
        // An open menu forces state 2 on the drop-down part whatever the rest of the header shows.
        // A pressed state of 7 falls back to the hover state 1 where the style has no look for 7.
        int32_t part_state = state;
        if ((column->flags & COLUMN_MENU_OPEN) != 0)
            part_state = 2;
        else if (state == 7 && _ui_style_part_defined(style, PART_HEADER_HORZ_SPLIT_VERT_BUTTON, 7) == 0)
            part_state = 1;
        const ui_rect drop{rect.x + rect.width - split, rect.y, split, rect.height};
        if (split > 0)
            (void)_ui_style_draw_background_alt(gfx, style, PART_HEADER_HORZ_SPLIT_VERT_BUTTON, part_state, &drop,
                                                nullptr, nullptr);
    }
    const char16_t* title = column->title;
    // The sort arrow is drawn along with the title, so a header without a title shows neither.
    if (title == nullptr || title[0] == 0)
        return;
    ui_rect content{};
    const ui_rect label{rect.x, rect.y, rect.width - split, rect.height};
    // The content is taken from the label without the drop-down part: a header 100 wide with a
    // split of 16 leaves 84. If the style gives no content rectangle, the whole label is used.
    if (_ui_style_get_content_rect(style, part, &label, &content) != 0)
        content = label;
    const int32_t arrow = tree_header_arrow(style, column);
    if (arrow != 0) {
        ui_size size{};
        (void)_ui_style_get_size(style, arrow, &size);
        // The arrow sits at the right end, centred in height, and its width is taken from the
        // title's room. Content at x 4 with width 76 and an arrow 8 wide put the arrow at 72 and
        // leave 68 for the title.
        const ui_rect arrow_rect{content.x + content.width - size.width, content.y + (content.height - size.height) / 2,
                                 size.width, size.height};
        (void)_ui_style_draw_background_alt(gfx, style, arrow, state, &arrow_rect, nullptr, nullptr);
        content.width = std::max(content.width - size.width, 0);
    }
    ui_text_format format{};
    (void)_ui_text_get_symbols(tree, &format);
    // A justify of 2 becomes alignment 1 and 3 becomes 2; any other value is drawn with alignment
    // 0.
    const int32_t align = column->justify == 2 ? 1 : column->justify == 3 ? 2 : 0;
    // The Tree's own font is handed to the style's font lookup below, and the title is drawn with
    // the font that lookup returns.
    const auto font = static_cast<ui_font>(int_or(tree, ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)));
    (void)_ui_gfx_set_fg_color(gfx, _ui_style_get_text_color(style, part, state));
    (void)_ui_ftext_draw(title, &format, align, static_cast<ui_font>(_ui_style_get_font(style, part, font)), &content, 0,
                         3, nullptr, gfx);
}

void tree_draw_header_row(uiTreeData* data, ui_gfx* gfx, int32_t variant, const ui_rect& area)
{
    // Used just for the empty stretch after the last column; the real headers get their state from
    // tree_header_state.
    const int32_t insensitive = comp::sensitive(data->component) ? 0 : STATE_INSENSITIVE;
    if (variant == 0) {
        TreeColumn* column = tree_column(data);
        if (column != nullptr)
            tree_draw_header_button(data, gfx, column, area, tree_header_state(data, column, (column->flags & COLUMN_PRESSED) != 0));
        return;
    }
    // The row starts left of the area by the scroll offset. With area.x 0, attr_offset 50 and
    // columns of 40 and 60, the first spans -50 to -10 and is skipped, and the second spans -10 to
    // 50 and is drawn.
    int32_t x = area.x - data->attr_offset;
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        // The tree column has its own header view and a column not visible takes no width, so
        // neither moves x forward.
        if ((column->flags & COLUMN_TREE) != 0 || (column->flags & COLUMN_VISIBLE) == 0)
            continue;
        const ui_rect rect{x, area.y, column->pixels, area.height};
        if (x + column->pixels > area.x && x < area.x + area.width)
            tree_draw_header_button(data, gfx, column, rect, tree_header_state(data, column, (column->flags & COLUMN_PRESSED) != 0));
        x += column->pixels;
    }
    // Columns that end before the right edge leave a gap, which is filled with a plain header
    // button so that the bar looks unbroken.
    if (x < area.x + area.width) {
        const ui_rect rest{x, area.y, area.x + area.width - x, area.height};
        (void)_ui_style_draw_background_alt(gfx, data->graph->style_id, PART_HEADER_HORZ_BUTTON, insensitive, &rest,
                                            nullptr, nullptr);
    }
}

} // namespace tree
