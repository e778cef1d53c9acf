// This module implements the Table's frame: the style part that frames it
// as its bars show, drawn in the Table's focus and hot state, the box where
// the two bars meet and the corner box over the row headers.
#include <algorithm>
#include <vector>

#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/db_key.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/graphics/gfx_rtext.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/loop/loop_focus.h"
#include "ui/style/style.h"

namespace table {

namespace {

// Frame parts for a Table with its horizontal bar, its vertical bar or both showing;
// table_frame_part chooses between these and the plain PART_TABLE.
constexpr int32_t PART_TABLE_HORZ_SCROLL = 79;
constexpr int32_t PART_TABLE_VERT_SCROLL = 80;
constexpr int32_t PART_TABLE_BOTH_SCROLL = 81;

// Bars placed at the right middle, the bottom middle and the bottom right.
enum : int32_t {
    BARS_MIDDLE_RIGHT = 6,
    BARS_BOTTOM_MIDDLE = 8,
    BARS_BOTTOM_RIGHT = 9,
};

// A bar that was never made counts as hidden.
bool bar_shown(db_handle table, int32_t index)
{
    const db_handle bar = _ui_krn_get_sub_component(table, index);
    return bar != DB_HANDLE_ERROR && flag(bar, ATTR_VISIBLE);
}

// The device holds one focus handle, so this is true for the Table itself and not for a child in
// one of its cells.
bool is_focus(db_handle table)
{
    return _ui_get_device_focus(table) == table;
}

// Disabled wins over everything else. Otherwise the state comes from the display flags and is
// adjusted for the focus; states other than hot and normal pass through as they are.
int32_t frame_state(db_handle table, int32_t part)
{
    if (!sensitive(table))
        return STATE_DISABLED;
    int32_t state = int_of(table, ATTR_DISPLAY_FLAGS);
    const bool focused = is_focus(table);
    // Where the focus follows the pointer, a hot Table without the focus is drawn normal. A normal
    // Table with the focus takes the state chosen for a focused part.
    if (state == STATE_HOT && !focused && _ui_krn_focus_follows_pointer(table) != 0)
        state = STATE_NORMAL;
    else if (state == STATE_NORMAL && focused)
        state = _ui_focused_draw_state(table, part, state);
    return state;
}

} // namespace

// An empty rectangle returns before a brush is made, so each brush created here is also deleted
// here.
void table_fill_rect(ui_gfx* gfx, int32_t color, const ui_rect& rect)
{
    if (rect.width <= 0 || rect.height <= 0)
        return;
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, color, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, rect.x, rect.y, rect.width, rect.height);
    (void)_ui_gfx_brush_delete(&brush);
}

// Returns -1 when all four decoration widths are 0, meaning there is no frame to draw; callers
// must test for that before they hand the part to the style.
int32_t table_frame_part(db_handle table)
{
    if (int_of(table, ATTR_LEFT_DECOR) == 0 && int_of(table, ATTR_TOP_DECOR) == 0 &&
        int_of(table, ATTR_RIGHT_DECOR) == 0 && int_of(table, ATTR_BOTTOM_DECOR) == 0)
        return -1;
    const bool horizontal = bar_shown(table, BAR_HORIZONTAL);
    const bool vertical = bar_shown(table, BAR_VERTICAL);
    // The bar position decides which bars matter to the frame. With the bars at the right middle
    // just the vertical one counts, so a visible horizontal bar alone still gives PART_TABLE.
    switch (int_of(table, ATTR_SCROLL_BAR_POSITION)) {
    case BARS_MIDDLE_RIGHT:
        return vertical ? PART_TABLE_VERT_SCROLL : PART_TABLE;
    case BARS_BOTTOM_MIDDLE:
        return horizontal ? PART_TABLE_HORZ_SCROLL : PART_TABLE;
    case BARS_BOTTOM_RIGHT:
        if (horizontal && vertical)
            return PART_TABLE_BOTH_SCROLL;
        if (horizontal)
            return PART_TABLE_HORZ_SCROLL;
        return vertical ? PART_TABLE_VERT_SCROLL : PART_TABLE;
    default:
        return PART_TABLE;
    }
}

// Draws the frame into rect, then the box between the bars and the header corner. With
// parent_background set, whatever shows through the Table is painted first. Returns -1 when the
// frame's own drawing fails.
int table_draw_frame(db_handle table, const ui_rect& rect, const ui_rect* clip, ui_gfx* gfx, bool parent_background)
{
    const int32_t style = int_of(table, ATTR_STYLE_ID);
    const int32_t part = table_frame_part(table);
    const int32_t state = frame_state(table, part);
    const ui_point origin = {rect.x, rect.y};
    int result = 0;
    // A Table without a frame part paints the inherited background if asked for one, and otherwise
    // leaves the surface alone.
    if (parent_background && part == -1) {
        KrnDrawBackgroundFn* inherited = table_superclass_background();
        if (inherited != nullptr)
            result = inherited(table, table, &rect, clip, &origin, gfx);
    } else if (part != -1) {
        // A part that is not opaque lets the surface under it show, so the parent's background has
        // to be there before the part is drawn.
        if (parent_background && _ui_style_part_is_opaque(style, part, state) == 0)
            (void)_ui_krn_parent_draw_background(table, &rect, clip, &origin, gfx);
        result = _ui_style_draw_background(gfx, style, part, state, &rect, clip, nullptr);
    }
    // After a failed frame neither the box nor the corner is drawn.
    if (result == -1)
        return -1;

    table_rects rects{};
    // The layout is worked out for the size alone and starts at 0, 0, which is why rect.x and
    // rect.y are added below. Without a layout the frame's result still stands.
    if (table_layout(table, {rect.width, rect.height}, &rects) != 0)
        return result;
    // The column comes from the vertical bar and the row from the horizontal one. A vertical bar
    // at x 180, 20 wide, and a horizontal bar at y 80, 20 high, meet in a 20 by 20 box at 180, 80.
    const ui_rect box = {rect.x + rects.vertical_bar.x, rect.y + rects.horizontal_bar.y, rects.vertical_bar.width,
                         rects.horizontal_bar.height};
    const int32_t background = int_or(table, ATTR_BACKGROUND, NO_COLOR);
    // Without a background colour of its own the Table fills the box just when parent backgrounds
    // are wanted, and then with the parent's.
    if (box.width > 0 && box.height > 0 && (table_is_color(background) || parent_background)) {
        if (!table_is_color(background)) {
            (void)_ui_krn_parent_draw_background(table, &box, clip, &origin, gfx);
        } else {
            // The Table's colour decides that the box is filled, but the fill itself is the
            // style's colour for the scrolled area, or the window background where the style
            // answers with a negative value.
            const int32_t own = _ui_style_get_background_color(style, PART_SCROLLED_AREA, state);
            table_fill_rect(gfx, own >= 0 ? own : WINDOW_BACKGROUND, box);
        }
    }
    // Built like the box above: across from the row headers, down from the column headers. If
    // either kind of header has no extent, the corner is empty and is skipped.
    const ui_rect corner = {rect.x + rects.row_header[0].x, rect.y + rects.column_header[0].y,
                            rects.row_header[0].width, rects.column_header[0].height};
    if (corner.width > 0 && corner.height > 0)
        (void)_ui_style_draw_background(gfx, style, PART_HEADER_VERT_BUTTON, STATE_NORMAL, &corner, clip,
                                                nullptr);
    return result;
}

namespace {

constexpr int32_t PART_HEADER_HORZ_UP_BUTTON = 38;
constexpr int32_t PART_HEADER_HORZ_DOWN_BUTTON = 40;
// Styles need not define this state, so the code below asks the style first and falls back to
// STATE_HOT.
constexpr int32_t STATE_HOVER = 7;
// Label colour for when the style's answer is not a colour.
constexpr int32_t HEADER_TEXT = 36;
constexpr int32_t NO_SELECTION = 0;

// Returns a copy, so the drawing loops do not depend on the attribute's own array staying in
// place. A missing or empty array gives an empty vector.
std::vector<int32_t> int_elements(db_handle table, int32_t attribute)
{
    const int32_t* elements = nullptr;
    const int32_t count = ints_of(table, attribute, &elements);
    return elements != nullptr && count > 0 ? std::vector<int32_t>(elements, elements + count)
                                            : std::vector<int32_t>{};
}

// Per-column arrays may be shorter than the number of columns; a column past the end reads as the
// fallback.
int32_t at(const std::vector<int32_t>& values, int32_t index, int32_t fallback)
{
    return index >= 0 && index < static_cast<int32_t>(values.size()) ? values[static_cast<size_t>(index)]
                                                                      : fallback;
}

// The text still belongs to the attribute and must not be freed or kept. Null means no label,
// which draw_header accepts.
const char16_t* label_at(db_handle table, int32_t attribute, int32_t index)
{
    const char16_t* const* labels = nullptr;
    const int32_t count = texts_of(table, attribute, &labels);
    return labels != nullptr && index >= 0 && index < count ? labels[index] : nullptr;
}

// Values other than 1 and 2 become 0, so the text call gets nothing outside 0 to 2.
int32_t alignment_of(db_handle table)
{
    switch (int_of(table, ATTR_ALIGNMENT)) {
    case 2:
        return 2; // centred
    case 1:
        return 1; // right
    default:
        return 0;
    }
}

// The menu button of a header whose column has a column menu: menu_room
// pixels at its right (none without a menu) and their state.
struct menu_button {
    // May be wider than the header; draw_header limits it.
    int32_t room;
    int32_t state;
};

// One header: its part under the label (the Table's own background first
// where the part lets it through), the label inside the part's content
// margins in the part's text colour, and a sort arrow's glyph at the right.
// A header with a menu keeps the menu's room free of the label: the split
// part (where the style has one) under the label, the menu button's part
// in the room.
void draw_header(db_handle table, ui_gfx* gfx, const ui_rect& box, int32_t part, int32_t state, int32_t glyph_part,
                 const char16_t* label, const menu_button& menu = {0, STATE_NORMAL})
{
    const int32_t style = int_of(table, ATTR_STYLE_ID);
    // A header 10 pixels wide with a menu room of 16 gives all 10 to the button. The label box is
    // then 0 wide and the label is left out.
    const int32_t room = std::clamp(menu.room, 0, box.width);
    const ui_rect label_box = {box.x, box.y, box.width - room, box.height};
    // Without a split part the ordinary part covers the whole header, and the button is drawn over
    // its right end.
    if (room > 0 && _ui_style_part_defined(style, PART_HEADER_HORZ_SPLIT_BUTTON, STATE_NORMAL) == 1) {
        if (_ui_style_part_is_opaque(style, PART_HEADER_HORZ_SPLIT_BUTTON, state) == 0)
            (void)table_draw_frame(table, label_box, &label_box, gfx, true);
        (void)_ui_style_draw_background(gfx, style, PART_HEADER_HORZ_SPLIT_BUTTON, state, &label_box, nullptr,
                                        nullptr);
    } else {
        if (_ui_style_part_is_opaque(style, part, state) == 0)
            (void)table_draw_frame(table, box, &box, gfx, true);
        (void)_ui_style_draw_background(gfx, style, part, state, &box, nullptr, nullptr);
    }
    // The button comes after the header's part, because in the unsplit case the two overlap.
    if (room > 0) {
        const ui_rect button = {box.x + box.width - room, box.y, room, box.height};
        (void)_ui_style_draw_background(gfx, style, PART_HEADER_HORZ_SPLIT_VERT_BUTTON, menu.state, &button, nullptr,
                                        nullptr);
    }
    ui_style_margins margins{};
    (void)_ui_style_get_content_margins(style, part, &margins);
    // The margins are those of the ordinary part even when the split part was drawn. A header 100
    // wide with a room of 16 and side margins of 3 leaves 84 - 6 = 78 pixels for text.
    ui_rect text = {label_box.x + margins.left, label_box.y + margins.top,
                    label_box.width - margins.left - margins.right, label_box.height - margins.top - margins.bottom};
    ui_size glyph{0, 0};
    // The glyph sits at the right end of the text area, centred in its height, and the label gives
    // up that width: a glyph 9 wide turns 78 pixels into 69. This comes before the label test, so
    // a header without a label still shows its arrow.
    if (glyph_part != -1 && _ui_style_get_image_size(style, glyph_part, nullptr, 0, &glyph) == 0 && glyph.width > 0 &&
        glyph.height > 0) {
        const ui_rect room = {text.x + text.width - glyph.width, text.y + (text.height - glyph.height) / 2,
                              glyph.width, glyph.height};
        (void)_ui_style_draw_image(gfx, style, glyph_part, state, nullptr, 0, &room);
        text.width -= glyph.width;
    }
    // Leaving here, before the clip is set, means there is no clip to undo.
    if (label == nullptr || label[0] == 0 || text.width <= 0 || text.height <= 0)
        return;
    int32_t color = _ui_style_get_text_color(style, part, state);
    if (!table_is_color(color))
        color = HEADER_TEXT;
    // The clip holds a long label inside its header and is lifted again right after the text.
    ui_text_format format{};
    (void)_ui_text_get_symbols(table, &format);
    (void)_ui_gfx_set_clip_rects(gfx, &box, 1);
    (void)_ui_gfx_set_fg_color(gfx, color);
    (void)_ui_ftext_draw(label, &format, 0, int_of(table, ATTR_FONT), &text, alignment_of(table), 0, nullptr, gfx);
    (void)_ui_gfx_set_clip_rects(gfx, nullptr, 0);
}

// The menu button's state: pressed while its menu is open; while its
// column is held hot with _TableColumnMenu set, else hovered (hot where the
// style has no hovered look); else disabled or normal with the Table.
int32_t menu_state(db_handle table, int32_t column, bool held)
{
    // The open menu is tested first, so its button looks pressed whatever the Table's own state
    // is.
    if (int_of(table, ATTR_TABLE_COLUMN_MENU_OPEN) == column)
        return STATE_PRESSED;
    if (held) {
        if (flag(table, ATTR_TABLE_COLUMN_MENU))
            return STATE_HOT;
        return _ui_style_part_defined(int_of(table, ATTR_STYLE_ID), PART_HEADER_HORZ_SPLIT_VERT_BUTTON, STATE_HOVER) ==
                       1
                   ? STATE_HOVER
                   : STATE_HOT;
    }
    return sensitive(table) ? STATE_NORMAL : STATE_DISABLED;
}

} // namespace

// Draws one band of headers from left to right: the locked columns from the band's edge, or the
// remaining columns shifted by the horizontal scroll.
int table_draw_column_headers(db_handle table, ui_gfx* gfx, const ui_rect& band, bool locked)
{
    if (band.width <= 0 || band.height <= 0)
        return 0;
    const std::vector<int32_t> widths = int_elements(table, ATTR_FINE_COLUMN_WIDTHS);
    const std::vector<int32_t> arrows = int_elements(table, ATTR_COLUMN_SORT_ARROWS);
    const std::vector<int32_t> menus = int_elements(table, ATTR_COLUMN_CHILD_MENUS);
    const std::vector<int32_t> selected = int_elements(table, ATTR_SELECTED_COLUMNS);
    const int32_t columns = column_count(table);
    const int32_t locked_columns = table_locked_columns(table);
    const int32_t shadow = int_of(table, ATTR_LIST_INNER_SHADOW);
    // Holds a position code rather than a plain column number, so it is compared with
    // column_header_position; -1 stands in when it is not set.
    const int32_t drag = int_or(table, ATTR_DRAG_ITEM_INDEX, -1);
    const bool selectable = int_of(table, ATTR_COLUMN_SELECTION_POLICY) != NO_SELECTION;
    const bool menu_hot = flag(table, ATTR_TABLE_COLUMN_MENU);
    const int32_t menu_width = int_of(table, ATTR_TABLE_COLUMN_MENU_WIDTH);
    const int32_t style = int_of(table, ATTR_STYLE_ID);
    // With a scroll of 30 the first unlocked column starts 30 pixels left of the band. Columns
    // that end before the band are stepped over without being drawn.
    int32_t x = band.x + (locked ? 0 : -int_of(table, ATTR_HORZ_SCROLL));
    const int32_t right = band.x + band.width;
    const int32_t first = locked ? 0 : locked_columns;
    const int32_t end = locked ? locked_columns : columns;
    // Moves through the selected columns in step with the loop, which saves a search for each
    // column but needs the selection in ascending order.
    size_t walk = 0;
    for (int32_t column = first; column < end && x < right; ++column) {
        while (walk < selected.size() && selected[walk] < column)
            ++walk;
        // A hidden column takes no room, so x stays where it is.
        if (!table_column_shown(table, column))
            continue;
        // The first column also covers the inner shadow: a width of 50 with a shadow of 2 gives a
        // header 52 wide.
        const int32_t width = at(widths, column, 0) + (column == 0 ? shadow : 0);
        if (width > 0 && x + width > band.x) {
            const int32_t arrow = at(arrows, column, 0);
            // A sort value of 1 means up, any other value except 0 means down, and 0 gives the
            // plain button.
            const int32_t part = arrow == 1   ? PART_HEADER_HORZ_UP_BUTTON
                                 : arrow != 0 ? PART_HEADER_HORZ_DOWN_BUTTON
                                              : PART_HEADER_HORZ_BUTTON;
            // Selection wins over the drag position, and both replace the normal or disabled state
            // set first.
            int32_t state = sensitive(table) ? STATE_NORMAL : STATE_DISABLED;
            if (walk < selected.size() && selected[walk] == column)
                state = STATE_PRESSED;
            else if (selectable && drag == column_header_position(column))
                state = menu_hot ? STATE_HOVER : STATE_HOT;
            if (state == STATE_HOVER && _ui_style_part_defined(style, part, STATE_HOVER) == 0)
                state = STATE_HOT;
            // The last header is cut at the band's edge: at x 90 with a width of 40 and a right
            // edge of 100 it is 10 wide. The menu button is placed from the right of this cut box.
            const ui_rect box = {x, band.y, std::min(width, right - x), band.height};
            const int32_t menu = at(menus, column, 0);
            menu_button button{0, STATE_NORMAL};
            // The array stores handles as integers. Zero, or a number that is not a key handle,
            // gives no menu button and leaves the whole header to the label.
            if (menu != 0 && db_is_key_handle(static_cast<db_handle>(menu)) != 0) {
                button.room = menu_width;
                button.state = menu_state(table, column, selectable && drag == column_header_position(column));
            }
            const int32_t glyph = arrow == 1 ? PART_HEADER_HORZ_UP_ARROW : arrow != 0 ? PART_HEADER_HORZ_DOWN_ARROW : -1;
            draw_header(table, gfx, box, part, state, glyph, label_at(table, ATTR_COLUMN_LABELS, column), button);
        }
        // Advances by the full width rather than the cut one, so x passes the edge and the loop
        // ends.
        x += width;
    }
    // The scrolling band ends in one header without a label to its edge.
    if (!locked && x < right)
        draw_header(table, gfx, {x, band.y, right - x, band.height}, PART_HEADER_HORZ_BUTTON,
                    sensitive(table) ? STATE_NORMAL : STATE_DISABLED, -1, nullptr);
    return 0;
}

// The counterpart of table_draw_column_headers for rows, going from top to bottom; row headers
// have neither sort arrows nor menu buttons.
int table_draw_row_headers(db_handle table, ui_gfx* gfx, const ui_rect& band, bool locked)
{
    if (band.width <= 0 || band.height <= 0)
        return 0;
    const std::vector<int32_t> selected = int_elements(table, ATTR_SELECTED_ROWS);
    const int32_t rows = row_count(table);
    // At least one pixel, so that every row shown moves y on even while no row height is set.
    const int32_t height = std::max(1, int_of(table, ATTR_LIST_ITEM_HEIGHT));
    const int32_t shadow = int_of(table, ATTR_LIST_INNER_SHADOW);
    const int32_t drag = int_or(table, ATTR_DRAG_ITEM_INDEX, -1);
    const bool selectable = int_of(table, ATTR_ROW_SELECTION_POLICY) != NO_SELECTION;
    int32_t first = 0;
    int32_t last = table_locked_rows(table) - 1;
    if (!locked) {
        // The first row comes from the scroll position. The range's last row is replaced by the
        // Table's last, and the loop stops at the bottom of the band instead.
        table_visible_row_range(table, &first, &last);
        last = rows - 1;
    }
    int32_t y = band.y;
    const int32_t bottom = band.y + band.height;
    size_t walk = 0;
    for (int32_t row = first; row <= last && row < rows && y < bottom; ++row) {
        while (walk < selected.size() && selected[walk] < row)
            ++walk;
        if (!table_row_shown(table, row))
            continue;
        // As with the first column, the first row takes the inner shadow into its header.
        const int32_t tall = height + (row == 0 ? shadow : 0);
        int32_t state = sensitive(table) ? STATE_NORMAL : STATE_DISABLED;
        if (walk < selected.size() && selected[walk] == row)
            state = STATE_PRESSED;
        else if (selectable && drag == row_header_position(row))
            state = STATE_HOT;
        draw_header(table, gfx, {band.x, y, band.width, std::min(tall, bottom - y)}, PART_HEADER_VERT_BUTTON, state, -1,
                    label_at(table, ATTR_ROW_LABELS, row));
        // Adds the full height although the header drawn may have been cut at the bottom.
        y += tall;
    }
    if (!locked && y < bottom)
        draw_header(table, gfx, {band.x, y, band.width, bottom - y}, PART_HEADER_VERT_BUTTON,
                    sensitive(table) ? STATE_NORMAL : STATE_DISABLED, -1, nullptr);
    return 0;
}

namespace {

// One watcher serves all Tables, and null means nobody watches. It is swapped by
// table_watch_bands.
table_band_watch* band_watch = nullptr;

// Called just before a band or bar is drawn, with its place on the target and the surface that is
// about to receive it.
void watch_band(int32_t band, const ui_rect& placed, const ui_gfx& into)
{
    if (band_watch != nullptr)
        band_watch(band, placed, into);
}

// Draws one band whole into a buffer of its size, seeded with what lies
// under it, and copies it over placed at once, so that a repaint never
// shows a band half drawn. Where no buffer opens the band is drawn in
// place, clipped to it.
template <typename Draw>
int draw_band(ui_gfx* gfx, int32_t band, const ui_rect& placed, const Draw& draw)
{
    ui_gfx buffer;
    if (_ui_gfx_is_drawable(gfx) == 1 && _ui_gfx_open_offscreen(gfx, placed.width, placed.height, &buffer) == 0) {
        (void)_ui_gfx_copy_area(&buffer, 0, 0, placed.width, placed.height, gfx, placed.x, placed.y,
                                UI_GFX_ROP_COPY);
        // The watcher is handed the buffer but still the band's place on the target, since inside
        // the buffer every band begins at 0, 0.
        watch_band(band, placed, buffer);
        // The drawing must work from the rectangle it is given and not from placed, because the
        // two differ here and agree in the unbuffered case below.
        const int result = draw(&buffer, ui_rect{0, 0, placed.width, placed.height});
        (void)_ui_gfx_copy_area(gfx, placed.x, placed.y, placed.width, placed.height, &buffer, 0, 0,
                                UI_GFX_ROP_COPY);
        (void)_ui_gfx_close_memory(&buffer);
        return result;
    }
    watch_band(band, placed, *gfx);
    (void)_ui_gfx_set_clip_rects(gfx, &placed, 1);
    const int result = draw(gfx, placed);
    (void)_ui_gfx_set_clip_rects(gfx, nullptr, 0);
    return result;
}

} // namespace

// Returns the watcher that was set before, so a caller can put it back later; passing null stops
// the watching.
table_band_watch* table_watch_bands(table_band_watch* watch)
{
    std::swap(band_watch, watch);
    return watch;
}

int table_draw_foreground(db_handle table, ui_gfx* gfx, const ui_rect* area)
{
    // Without the Table's parts or an area there is nothing to draw, which counts as success.
    if (table_parts_of(table) == nullptr || area == nullptr)
        return 0;
    // The frame goes first, because the bars, headers and cells are painted over it. A failure
    // here ends the drawing.
    int result = table_draw_frame(table, *area, nullptr, gfx, false);
    if (result == -1)
        return result;
    table_rects rects{};
    if (table_layout(table, {area->width, area->height}, &rects) != 0)
        return result;
    // The layout counts from the Table's corner: with an area at 10, 20, a rectangle at 0, 5 lands
    // at 10, 25.
    auto placed = [&](ui_rect rect) {
        rect.x += area->x;
        rect.y += area->y;
        return rect;
    };
    auto drawn = [](const ui_rect& rect) { return rect.width > 0 && rect.height > 0; };
    // Indexed by the bar constants, so the order must stay horizontal, then vertical.
    const ui_rect bars[2] = {rects.horizontal_bar, rects.vertical_bar};
    for (int32_t index : {BAR_HORIZONTAL, BAR_VERTICAL}) {
        const db_handle bar = _ui_krn_get_sub_component(table, index);
        const ui_rect rect = placed(bars[index]);
        if (bar != DB_HANDLE_ERROR && flag(bar, ATTR_VISIBLE) && drawn(rect)) {
            watch_band(index == BAR_HORIZONTAL ? BAND_HORIZONTAL_BAR : BAND_VERTICAL_BAR, rect, *gfx);
            result = _ui_krn_draw_foreground(bar, &rect, gfx);
        }
    }
    // A band without extent is skipped, and neither a buffer nor a watcher call is spent on it.
    auto band = [&](int32_t which, const ui_rect& rect, const auto& draw) {
        if (drawn(rect))
            result = draw_band(gfx, which, rect, draw);
    };
    // In the layout's header pairs entry 1 is the locked part and entry 0 the scrolling one; the
    // flag must match the entry chosen.
    const struct {
        int32_t band;
        ui_rect rect;
        bool locked;
    } headers[] = {
        {BAND_LOCKED_COLUMN_HEADERS, rects.column_header[1], true},
        {BAND_COLUMN_HEADERS, rects.column_header[0], false},
        {BAND_LOCKED_ROW_HEADERS, rects.row_header[1], true},
        {BAND_ROW_HEADERS, rects.row_header[0], false},
    };
    for (const auto& header : headers)
        band(header.band, placed(header.rect), [&](ui_gfx* into, const ui_rect& rect) {
            return header.band == BAND_LOCKED_COLUMN_HEADERS || header.band == BAND_COLUMN_HEADERS
                       ? table_draw_column_headers(table, into, rect, header.locked)
                       : table_draw_row_headers(table, into, rect, header.locked);
        });
    // Read once, so that the four cell bands agree on the focus during one repaint.
    const bool focused = is_focus(table);
    // The region number adds 1 for locked rows and 2 for locked columns: 3 is the corner locked
    // both ways and 0 the cells that scroll both ways. It also picks the rectangle in cell_area.
    const struct {
        int32_t band;
        int32_t region;
    } cells[] = {{BAND_LOCKED_CELLS, 3}, {BAND_LOCKED_ROW_CELLS, 1}, {BAND_LOCKED_COLUMN_CELLS, 2}, {BAND_CELLS, 0}};
    for (const auto& cell : cells)
        band(cell.band, placed(rects.cell_area[cell.region]), [&](ui_gfx* into, const ui_rect& rect) {
            return table_draw_cells(table, rect, into, cell.region, focused, nullptr);
        });
    return result;
}

// Paints what lies under a child that asks its parent for a background. The Table and its two bars
// get the frame, any other child gets the body.
int table_parent_draw_background(db_handle table, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                                 const ui_point* offset, ui_gfx* gfx)
{
    // A missing offset counts as 0, 0, and a missing area means the Table's full size from that
    // offset.
    const ui_point origin = offset != nullptr ? *offset : ui_point{0, 0};
    const ui_rect whole = area != nullptr ? *area
                                          : ui_rect{origin.x, origin.y, int_of(table, ATTR_WIDTH),
                                                    int_of(table, ATTR_HEIGHT)};
    // The frame's result is reduced to -1 or 0.
    if (child == table || child == _ui_krn_get_sub_component(table, BAR_HORIZONTAL) ||
        child == _ui_krn_get_sub_component(table, BAR_VERTICAL))
        return table_draw_frame(table, whole, leave_out, gfx, true) == -1 ? -1 : 0;
    // A child shown in a cell: the body under it.
    const int32_t style = int_of(table, ATTR_STYLE_ID);
    const int32_t state = sensitive(table) ? STATE_NORMAL : STATE_DISABLED;
    const bool body = _ui_style_part_defined(style, PART_TABLE_BODY, state) != 0;
    // Something has to lie under a body that is undefined or not opaque: the Table's own colour if
    // it has one, otherwise the inherited background.
    if (!body || _ui_style_part_is_opaque(style, PART_TABLE_BODY, state) == 0) {
        const int32_t background = int_or(table, ATTR_BACKGROUND, NO_COLOR);
        if (table_is_color(background)) {
            table_fill_rect(gfx, background, whole);
        } else if (KrnDrawBackgroundFn* inherited = table_superclass_background()) {
            (void)inherited(table, child, &whole, leave_out, &origin, gfx);
        }
    }
    // Drawn last, over the colour or inherited background, with leave_out passed on to the style.
    if (body)
        (void)_ui_style_draw_background(gfx, style, PART_TABLE_BODY, state, &whole, leave_out, nullptr);
    return 0;
}

} // namespace table
