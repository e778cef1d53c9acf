// This module implements what the Tree draws of its items: the link pen,
// the row of an item in the tree pane (backgrounds, colour strip, check
// box, image, label, drop and focus marks, grid line and expander), the
// cells of the row in the attribute window, the attribute window's column
// backgrounds and grid, and the double-buffered paint of a damaged area of
// either pane.
#include <algorithm>

#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/kernel/krn_settings.h"
#include "ui/style/style.h"
#include "ui/trees/internal/graph_internal.h"
#include "ui/trees/internal/tree_internal.h"

namespace tree {

namespace {

// These numbers are handed to the style functions as part states, so their values matter and not
// just their order. tree_row_state picks the state of a row; STATE_HOVER serves only for the
// comparison in hot.
enum : int32_t {
    STATE_NORMAL = 0,
    STATE_HOT = 1,
    STATE_SELECTED_NOT_FOCUS = 2,
    STATE_FOCUSED = 3,
    STATE_DISABLED = 4,
    STATE_HOT_SELECTED = 5,
    STATE_SELECTED = 6,
    STATE_HOVER = 7,
};

// Fixed colours: the link pen without the expander style, disabled text where the style names no
// colour, and the frame around a drop target.
enum : int32_t { COLOR_LINK = 18, COLOR_DISABLED_TEXT = 23, COLOR_DROP_FRAME = 26 };

// Unset colours and empty rectangles draw nothing, so callers can pass optional item, cell and
// column colours without testing them.
void fill(ui_gfx* gfx, int32_t color, const ui_rect& rect)
{
    if (!is_color(color) || rect.width <= 0 || rect.height <= 0)
        return;
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, color, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, rect.x, rect.y, rect.width, rect.height);
    (void)_ui_gfx_brush_delete(&brush);
}

// The pen is one pixel wide and lives for this call only. The colour is passed on unchecked,
// unlike in fill and frame.
void line(ui_gfx* gfx, int32_t color, int32_t style, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    ui_gfx_pen pen = _ui_gfx_pen_create(gfx, color, style, 1);
    (void)_ui_gfx_draw_line(gfx, pen, x1, y1, x2, y2);
    (void)_ui_gfx_pen_delete(&pen);
}

// A one-pixel frame just inside the rectangle.
void frame(ui_gfx* gfx, int32_t color, const ui_rect& rect)
{
    if (!is_color(color) || rect.width <= 0 || rect.height <= 0)
        return;
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, color, 0);
    // The far edges sit at size minus one: a frame at 10,10 of 20x8 has its bottom row at y 17 and
    // its right column at x 29. Callers who want the frame around a box enlarge the box by one
    // pixel on each side first.
    const ui_rect edges[4] = {{rect.x, rect.y, rect.width, 1},
                              {rect.x, rect.y + rect.height - 1, rect.width, 1},
                              {rect.x, rect.y, 1, rect.height},
                              {rect.x + rect.width - 1, rect.y, 1, rect.height}};
    (void)_ui_gfx_fill_rects(gfx, brush, edges, 4);
    (void)_ui_gfx_brush_delete(&brush);
}

int32_t tree_style(const uiTreeData* data)
{
    return data->graph->style_id;
}

// Lets callers skip a state background that would look the same as the normal one. The normal
// state never counts as different, and then the style is not queried.
bool looks_different(int32_t style, int32_t part, int32_t state)
{
    return state != STATE_NORMAL && _ui_style_query_states_differ(style, part, STATE_NORMAL, part, state) != 0;
}

// The part's style: the item's own when it defines the part, else the Tree's.
int32_t part_style(const uiTreeData* data, const uiGraphNode* node, int32_t part)
{
    // A null item selects the Tree's style; tree_draw_link relies on this, having no item at hand.
    if (node != nullptr && node->style > 0 && _ui_style_part_owner(node->style, part, 0) == node->style)
        return node->style;
    return tree_style(data);
}

// An item is hot when either the graph or the Tree has it under the pointer. If the Tree's style
// draws the hover state unlike the normal one, no item counts as hot and its row keeps the state
// it would have without the pointer.
bool hot(const uiTreeData* data, const uiGraphNode* node)
{
    const uiGraphTop* graph = data->graph;
    if (graph->hover != node && data->pointer_item != node)
        return false;
    return !looks_different(tree_style(data), PART_TREE_NODE, STATE_HOVER);
}

ui_font tree_font(db_handle component)
{
    return static_cast<ui_font>(int_or(component, ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)));
}

// Turns the RichText setting and two FontStyle bits into text flags: 0x8000 underlines and 0x4000
// strikes through, so 0xC000 gives both. tree_measure_label and tree_draw_row both use this, which
// keeps the measured and drawn label alike.
int32_t text_flags(db_handle component, int32_t font_style)
{
    const int32_t rich = int_or(component, ATTR_RICH_TEXT, 0);
    int32_t flags = rich == 1 ? UI_FTEXT_CONTROL_WORDS : rich == 2 ? UI_FTEXT_TAGS : 0;
    if ((font_style & 0x8000) != 0)
        flags |= UI_FTEXT_UNDERLINE;
    if ((font_style & 0x4000) != 0)
        flags |= UI_FTEXT_STRIKE;
    return flags;
}

// Draws a text left-aligned at x, centred in the band of the rectangle.
void draw_text(db_handle component, ui_gfx* gfx, const char16_t* text, int32_t flags, int32_t color, int32_t x,
               const ui_rect& band, int32_t text_height, ui_font font)
{
    if (text == nullptr || text[0] == 0)
        return;
    ui_text_format format{};
    (void)_ui_text_get_symbols(component, &format);
    ui_size size{};
    (void)_ui_ftext_measure(text, &format, flags, font, &size);
    // A height known from an earlier measurement takes precedence over the fresh one, so the text
    // is centred by the same height that the caller worked with.
    const int32_t height = text_height > 0 ? text_height : size.height;
    // A band at y 100 of height 20 puts a text of 13 at y 103. A text taller than the band
    // overhangs it, since nothing is clipped here; tree_draw_cells sets its own clip around the
    // call.
    ui_rect rect{x, band.y + (band.height - height) / 2, size.width, height};
    (void)_ui_gfx_set_fg_color(gfx, color);
    (void)_ui_ftext_draw(text, &format, flags, font, &rect, 0, 3, nullptr, gfx);
}

// Uses the Tree's own font, for cell texts. tree_draw_cells measures with that font too, so
// justified text lands where it was computed.
void draw_text(db_handle component, ui_gfx* gfx, const char16_t* text, int32_t flags, int32_t color, int32_t x,
               const ui_rect& band, int32_t text_height)
{
    draw_text(component, gfx, text, flags, color, x, band, text_height, tree_font(component));
}

// The font of an item's label: the TreeNode font of the item's style (the
// Tree's _Font where the style names none) with the item's FontStyle, less
// the underline and strike bits, which the text flags draw.
ui_font label_font(const uiTreeData* data, const uiGraphNode* node)
{
    const db_handle component = data->component;
    const int32_t style = part_style(data, node, PART_TREE_NODE);
    const auto font = static_cast<ui_font>(
        _ui_style_get_font(style, PART_TREE_NODE, static_cast<int32_t>(tree_font(component))));
    const int32_t bits = node->font_style & ~(0x4000 | 0x8000);
    if (bits == 0 || font == UI_FONT_NONE)
        return font;
    // If no font can be derived for the remaining style bits, the label is still drawn, in the
    // undecorated base font.
    const ui_font derived = _ui_font_derive(font, nullptr, bits, 0);
    return derived != UI_FONT_NONE ? derived : font;
}

// Draws the image at its natural size, centred in the band. The width is reported before the empty
// check, so the caller gets a value even when nothing is drawn.
void draw_image(ui_gfx* gfx, db_handle image, int32_t x, const ui_rect& band, int32_t* width)
{
    int32_t w = 0;
    int32_t h = 0;
    graph::image_size(image, &w, &h);
    *width = w;
    if (w <= 0 || h <= 0)
        return;
    const ui_rect rect{x, band.y + (band.height - h) / 2, w, h};
    (void)_ui_image_draw_stretched(image, gfx, 0, &rect, nullptr, nullptr, 0, 0);
}

// Grid and separator lines take the text colour of the cell separator part. The state only selects
// a colour; no background is drawn for that part.
int32_t grid_color(const uiTreeData* data, int32_t state)
{
    return _ui_style_get_text_color(tree_style(data), PART_TABLE_CELL_SEPARATOR, state);
}

// The expanded part supplies the colour for collapsed items as well, so connectors do not change
// colour when an item opens or closes. tree_draw_link takes its colour from here too.
int32_t expander_color(const uiTreeData* data, const uiGraphNode* node)
{
    return _ui_style_get_text_color(part_style(data, node, PART_TREE_EXPANDED_NODE), PART_TREE_EXPANDED_NODE,
                                    STATE_NORMAL);
}

bool last_child(const uiGraphNode* node)
{
    return _ui_graph_next_sibling(node) == nullptr;
}

// Three cases show a glyph: the item is flagged to indicate children, it has visible children, or
// it is collapsed and has children at all. An expanded item with 3 children of which none is
// visible shows none unless flagged.
bool shows_expander(const uiGraphNode* node)
{
    return (node->flags & NODE_INDICATE_CHILDREN) != 0 || node->visible_children > 0 ||
           ((node->flags & NODE_EXPANDED) == 0 && node->children > 0);
}

// Step 11 of the row: connector lines and the expander glyph.
void draw_expander(uiTreeData* data, ui_gfx* gfx, uiGraphNode* node, const ui_rect& row, bool full_row, int32_t state)
{
    uiGraphTop* graph = data->graph;
    const uiGraphNode* parent = _ui_graph_parent(node);
    // A root item, and an item directly below a hidden root, has no visible parent to connect to,
    // so it gets neither lines nor glyph.
    if (parent == nullptr || (parent->flags & NODE_HIDDEN_ROOT) != 0)
        return;
    ui_rect box = tree_expander_rect(graph, node);
    // Widening the box first makes the halving for cx round up: a width of 9 gives an offset of 5
    // instead of 4. The glyph is drawn in the widened box as well.
    box.width += 1;
    const int32_t color = expander_color(data, node);
    const bool expander = shows_expander(node);
    const int32_t cx = box.x + box.width / 2;
    const int32_t cy = row.y + row.height / 2;
    // A full-row background is painted over the area of the connectors, so in that mode each row
    // draws its own lines, ancestors included. Otherwise only items without a glyph draw their
    // connector here.
    if ((full_row || !expander) && is_color(color)) {
        line(gfx, color, 1, cx, cy, node->x - graph->h_offset, cy);
        // The start is moved down by a pixel when needed so that it lies an even distance above
        // cy: a row at y 20 of height 18 has cy 29, and the line starts at 21.
        int32_t top = row.y;
        if (((cy - top) & 1) != 0)
            ++top;
        // The last child's line ends at its middle and forms an elbow; other items continue it to
        // the row's bottom, where the next row takes it up.
        line(gfx, color, 1, cx, top, cx, last_child(node) ? cy : row.y + row.height);
        if (full_row) {
            // Walks up the ancestors and draws a line through the whole row for each one that
            // still has a sibling to come, at that ancestor's own connector position. The walk
            // ends at the top level, as that has no connectors.
            for (const uiGraphNode* at = parent; at != nullptr; at = _ui_graph_parent(at)) {
                const uiGraphNode* above = _ui_graph_parent(at);
                if (above == nullptr || (above->flags & NODE_HIDDEN_ROOT) != 0)
                    break;
                if (!last_child(at)) {
                    const int32_t x = above->x + scaled(8) - graph->h_offset;
                    line(gfx, color, 1, x, row.y, x, row.y + row.height);
                }
            }
        }
    }
    if (!expander)
        return;
    const int32_t part = (node->flags & NODE_EXPANDED) != 0 ? PART_TREE_EXPANDED_NODE : PART_TREE_COLLAPSED_NODE;
    const int32_t style = part_style(data, node, part);
    // Only the hot state carries over to the glyph; a selected row keeps the normal glyph. The
    // disabled state depends on the Tree's sensitivity and not on the item's.
    const int32_t glyph_state = comp::sensitive(data->component) ? (state == STATE_HOT ? STATE_HOT : STATE_NORMAL)
                                                                 : STATE_DISABLED;
    // A glyph with transparent parts needs the box cleared, or lines already drawn there would
    // show through. In full-row mode this is left out, as it would punch a block of background
    // colour into the row's highlight.
    if (!full_row && _ui_style_part_is_opaque(style, part, glyph_state) == 0)
        fill(gfx, int_or(data->component, ATTR_BACKGROUND, 22), box);
    (void)_ui_style_draw_background(gfx, style, part, glyph_state, &box, nullptr, nullptr);
}

} // namespace

// The sizes are zeroed first, so empty text, a graph without a Tree and a failed measurement all
// report 0x0. Font and flags must stay those of tree_draw_row, or the label would not fit the
// space laid out for it.
void tree_measure_label(uiGraphTop* graph, uiGraphNode* node, const char16_t* text, int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    auto* data = static_cast<uiTreeData*>(graph->tree);
    if (data == nullptr || text == nullptr || text[0] == 0)
        return;
    const db_handle component = data->component;
    ui_text_format format{};
    (void)_ui_text_get_symbols(component, &format);
    ui_size size{};
    if (_ui_ftext_measure(text, &format, text_flags(component, node->font_style), label_font(data, node), &size) != 0)
        return;
    *width = size.width;
    *height = size.height;
}

// ---- Links --------------------------------------------------------------------------------------

int tree_draw_link(uiGraphTop* graph, ui_gfx* gfx, const ui_point* points, int32_t count)
{
    auto* data = static_cast<uiTreeData*>(graph->tree);
    int32_t color = COLOR_LINK;
    int32_t style = 0;
    // The link hook tells whether the Tree uses the expander style. Only then do links follow the
    // style's colour and pen style 1; when the style has no such colour the links are left
    // undrawn, yet the result is still 1.
    if (graph->hooks.link_redraw == _ui_tree_95link_redraw && data != nullptr) {
        color = expander_color(data, nullptr);
        if (!is_color(color))
            return 1;
        style = 1;
    }
    ui_gfx_pen pen = _ui_gfx_pen_create(gfx, color, style, 1);
    (void)_ui_gfx_draw_polyline(gfx, pen, points, count);
    (void)_ui_gfx_pen_delete(&pen);
    return 1;
}

// ---- Rows ----------------------------------------------------------------------------------------

int32_t tree_row_state(uiTreeData* data, const uiGraphNode* node, bool focused)
{
    const db_handle component = data->component;
    const bool selected = (node->flags & NODE_SELECTED) != 0;
    // An insensitive Tree or item is never hot or focused, and its selection shows in the
    // unfocused form. tree_draw_row adds the disabled look through the text colour.
    if (!comp::sensitive(component) || (node->flags & NODE_SENSITIVE) == 0)
        return selected ? STATE_SELECTED_NOT_FOCUS : STATE_NORMAL;
    const bool is_hot = hot(data, node);
    // Selection outranks hot, and hot outranks focus. A selected row keeps its full look without
    // the focus when SelectionVisible is set.
    if (selected) {
        if (is_hot)
            return STATE_HOT_SELECTED;
        return focused || flag(component, ATTR_SELECTION_VISIBLE) ? STATE_SELECTED : STATE_SELECTED_NOT_FOCUS;
    }
    if (is_hot)
        return STATE_HOT;
    return focused && data->graph->current == node ? STATE_FOCUSED : STATE_NORMAL;
}

ui_rect tree_color_strip_box(uiTreeData* data, const uiGraphNode* node)
{
    const uiGraphTop* graph = data->graph;
    // The strip is centred in a band of scaled(16): without scaling it covers x 4 to 11. It
    // scrolls horizontally with the items and leaves the row's last pixel to the grid line.
    const int32_t grid = flag(data->component, ATTR_SHOW_GRID) ? 1 : 0;
    return {-graph->h_offset + (scaled(16) - scaled(8)) / 2, node->y - graph->v_offset, scaled(8), node->height - grid};
}

// Paints from back to front, so the order of the numbered steps decides what covers what. The
// label box is shared by steps 4 to 9: the check box and the image each move its left edge to the
// right while its width stays the same, and background, text and both marks then use the moved
// box.
void tree_draw_row(uiTreeData* data, ui_gfx* gfx, bool focused, uiGraphNode* node)
{
    uiGraphTop* graph = data->graph;
    const db_handle component = data->component;
    const int32_t style = tree_style(data);
    const bool insensitive = !comp::sensitive(component) || (node->flags & NODE_SENSITIVE) == 0;
    const int32_t state = tree_row_state(data, node, focused);
    // Text and background states differ for insensitive items: a selected one keeps its selection
    // background while its text takes the disabled colour.
    const int32_t text_state = insensitive ? STATE_DISABLED : state;
    const bool selected = (node->flags & NODE_SELECTED) != 0;
    const bool show_grid = flag(component, ATTR_SHOW_GRID);
    const int32_t grid = show_grid ? 1 : 0;
    const int32_t pane_width = graph->visible_width > 0 ? graph->visible_width : graph->view_width;
    const ui_rect row{0, node->y - graph->v_offset, pane_width, node->height};
    // The highlight spans the row when the item asks for it or HighlightStyle is 0. An unset
    // HighlightStyle counts as 1, which highlights the label only.
    const bool full_row =
        (node->flags & NODE_HIGHLIGHT_OFF) != 0 || int_or(component, ATTR_HIGHLIGHT_STYLE, 1) == 0;
    // 2: the row's backgrounds.
    if (full_row || (node->flags & NODE_OWN_BACKGROUND) != 0) {
        fill(gfx, node->row_background, row);
        // The row part is drawn only when the item's own style defines it; an inherited definition
        // does not count.
        if (node->style > 0 && _ui_style_part_owner(node->style, PART_TREE_ROW, 0) == node->style)
            (void)_ui_style_draw_background(gfx, node->style, PART_TREE_ROW, state, &row, nullptr, nullptr);
        if (full_row && state != STATE_NORMAL && (selected || looks_different(style, PART_TREE_NODE, state))) {
            // The highlight is as wide as the content and scrolls with it: an offset of 50,
            // content of 400 and a pane of 200 give -50 to 350, which covers the pane. The maximum
            // keeps short content from leaving a gap at the right.
            const ui_rect across{-graph->h_offset, row.y, std::max(graph->content_width, pane_width), row.height};
            (void)_ui_style_draw_background(gfx, style, PART_TREE_NODE, state, &across, nullptr, nullptr);
        }
    }
    // 3: the colour strip.
    int32_t grid_left = 0;
    if (flag(component, ATTR_TREE_COLOR_STRIP)) {
        const ui_rect strip = tree_color_strip_box(data, node);
        fill(gfx, node->color_strip, strip);
        if (show_grid)
            frame(gfx, grid_color(data, comp::sensitive(component) ? 0 : STATE_DISABLED),
                  {strip.x - 1, strip.y - 1, strip.width + 2, strip.height + 2});
        // The grid line starts to the right of the strip's frame: a strip at x 4 of width 8 has
        // its frame's right edge at 12, so the line begins at 13.
        grid_left = strip.x + strip.width + 1;
    }
    // 4: the label box.
    int32_t margins[4] = {};
    (void)_ui_style_query_content_margins(style, PART_TREE_NODE, margins);
    // Only the top and bottom content margins shrink the box. A row of 20 with a grid line and
    // margins of 2 leaves a height of 15.
    ui_rect label{node->x - graph->h_offset, row.y + margins[1], node->width + 1,
                  row.height - grid - margins[1] - margins[3]};
    // 5: the check box.
    if (graph->checks_shown != 0 && (node->flags & NODE_CHECK_VISIBLE) != 0) {
        const int32_t check = _ui_graph_check_state(node);
        const int32_t at = check == 2 ? 2 : check == 1 ? 1 : 0;
        // Each check state falls back on its own, so an item may replace the image of one state
        // and keep the Tree's images for the others.
        const db_handle image = node->check_images[at] != UI_GRAPH_NO_HANDLE && node->check_images[at] != 0
                                    ? node->check_images[at]
                                    : graph->check_images[at];
        int32_t drawn = 0;
        draw_image(gfx, image, label.x, label, &drawn);
        // The step uses the reserved check width, not the drawn one, so labels line up even where
        // an image is missing or smaller.
        label.x += graph->check_width + scaled(4);
    }
    // 6: the item's image.
    db_handle image = node->image != UI_GRAPH_NO_HANDLE ? node->image : UI_GRAPH_NO_HANDLE;
    // An item without an image of its own takes its type's, chosen by whether it is expanded.
    if ((image == UI_GRAPH_NO_HANDLE || image == 0) && node->type != nullptr) {
        const char* name = (node->flags & NODE_EXPANDED) != 0 ? node->type->expanded_image : node->type->collapsed_image;
        image = graph::load_image(component, name);
    }
    // With no image width reserved, no image is drawn, even if the item has one.
    if (graph->image_width > 0 && image != UI_GRAPH_NO_HANDLE && image != 0) {
        int32_t drawn = 0;
        draw_image(gfx, image, label.x, label, &drawn);
        // An image wider than the reserved width pushes the label further right instead of running
        // into it: 16 reserved and 24 drawn moves it by 24 plus the gap.
        label.x += std::max(graph->image_width, drawn) + scaled(4);
    }
    // 7: the label.
    if (!full_row && state != STATE_NORMAL && (selected || looks_different(style, PART_TREE_NODE, state)))
        (void)_ui_style_draw_background(gfx, style, PART_TREE_NODE, state, &label, nullptr, nullptr);
    const int32_t foreground = int_or(component, ATTR_FOREGROUND, 21);
    int32_t color = _ui_style_get_text_color(style, PART_TREE_NODE, text_state);
    const int32_t normal = _ui_style_get_text_color(style, PART_TREE_NODE, STATE_NORMAL);
    // Foreground replaces the style's colour where the state has no distinct one. If the style
    // gives 7 for both normal and hot, Foreground is used; if selected gives 9, the 9 stays so
    // that the text remains readable on the selection background.
    if (is_color(foreground) && (text_state == STATE_NORMAL || color == normal))
        color = foreground;
    if (!is_color(color))
        color = text_state == STATE_DISABLED ? COLOR_DISABLED_TEXT : foreground;
    // The item's own colour comes last and beats the others, but not on a selected or insensitive
    // item, whose state must stay visible.
    if (!insensitive && !selected && is_color(node->foreground))
        color = node->foreground;
    draw_text(component, gfx, _ui_graph_node_label(graph, node), text_flags(component, node->font_style), color,
              label.x, label, node->text_height, label_font(data, node));
    // 8: the drop target.
    if (graph->drop == node && flag(component, ATTR_AUTO_HIGHLIGHT))
        frame(gfx, COLOR_DROP_FRAME, {label.x - 1, label.y - 1, label.width + 2, label.height + 2});
    // 9: the focus mark.
    if (focused && graph->current == node && _ui_hide_focus_cues(component) == 0)
        (void)_ui_gfx_draw_focus_rect(gfx, &label);
    // 10: the grid line.
    if (show_grid)
        line(gfx, grid_color(data, comp::sensitive(component) ? 0 : STATE_DISABLED), 0, grid_left,
             row.y + row.height - 1, pane_width, row.y + row.height - 1);
    // 11: the expander style's connectors and glyph.
    if (graph->hooks.link_redraw == _ui_tree_95link_redraw)
        draw_expander(data, gfx, node, row, full_row, state);
    // 12: the separator from the attribute window.
    if (attribute_pane_shows(data)) {
        // tree_paint picks the separator's state in the same way for the area outside the rows;
        // the two must agree or the line changes colour where the rows end.
        const int32_t separator_state = show_grid ? 5 : comp::sensitive(component) ? 0 : STATE_DISABLED;
        line(gfx, grid_color(data, separator_state), 0, pane_width - 1, row.y, pane_width - 1, row.y + row.height);
    }
}

// ---- Cells ---------------------------------------------------------------------------------------

int32_t tree_cell_text_x(const TreeColumn* column, int32_t cell_x, int32_t text_width)
{
    // The text keeps scaled(1) free on each side. Without scaling, a column of 100 at x 0 has room
    // for 98, so a text of 40 starts at 1, at 30 when centred (justify 2) and at 59 when
    // right-aligned (justify 3).
    const int32_t room = column->pixels - scaled(2);
    const int32_t x = cell_x + scaled(1);
    if (column->justify == 2)
        return x + (room - text_width) / 2;
    if (column->justify == 3)
        return x + room - text_width;
    return x;
}

int32_t tree_cell_text_flags(const uiGraphNode* node, const TreeCell* cell)
{
    int32_t flags = 0;
    // A cell with a non-empty link is underlined whatever the item's FontStyle says. RichText has
    // no effect on cells, unlike on labels.
    if ((cell != nullptr && cell->link != nullptr && cell->link[0] != 0) || (node->font_style & 0x8000) != 0)
        flags |= UI_FTEXT_UNDERLINE;
    if ((node->font_style & 0x4000) != 0)
        flags |= UI_FTEXT_STRIKE;
    return flags;
}

void tree_draw_cells(uiTreeData* data, ui_gfx* gfx, bool focused, uiGraphNode* node)
{
    uiGraphTop* graph = data->graph;
    const db_handle component = data->component;
    const int32_t style = tree_style(data);
    const bool show_grid = flag(component, ATTR_SHOW_GRID);
    const int32_t grid = show_grid ? 1 : 0;
    const int32_t y = node->y - graph->v_offset;
    // Highlighting by cell applies only while the Tree has the focus; without it the whole row is
    // highlighted by the item's selection.
    const bool by_cell = flag(component, ATTR_SELECT_BY_CELL) && focused;
    const bool tree_sensitive = comp::sensitive(component) && (node->flags & NODE_SENSITIVE) != 0;
    const int32_t row_state = tree_row_state(data, node, focused);
    // A single cell can be highlighted while its item is not selected, and then the row state is
    // no selection state; such a cell gets the full selected look. Only the unfocused form is
    // taken over from the row.
    const int32_t selected_state = row_state == STATE_SELECTED_NOT_FOCUS ? STATE_SELECTED_NOT_FOCUS : STATE_SELECTED;
    auto* record = static_cast<uiTreeNode*>(node->tree_node);
    int32_t x = -data->attr_offset;
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if ((column->flags & COLUMN_TREE) != 0 || (column->flags & COLUMN_VISIBLE) == 0)
            continue;
        if (x > data->attr_width)
            break;
        const ui_rect box{x, y, column->pixels, node->height - grid};
        // The position moves on before the visibility test below, so a column skipped at the left
        // still counts towards the next one's place.
        x += column->pixels;
        if (box.x + box.width < 0)
            continue;
        const TreeCell* cell = record != nullptr ? _ui_tree_find_cell(record->cells, column) : nullptr;
        // A cell can be insensitive within a sensitive row, but not the other way round. A missing
        // cell follows its row.
        const bool sensitive = tree_sensitive && (cell == nullptr || cell->sensitive != 0);
        if (cell != nullptr)
            fill(gfx, cell->background, box);
        bool highlighted = false;
        bool is_hot = false;
        if (by_cell) {
            highlighted = _ui_tree_cell_is_highlighted(data, node, column) != 0;
            is_hot = data->pointer_item == node && data->pointer_column == column;
        } else {
            highlighted = (node->flags & NODE_SELECTED) != 0;
            is_hot = data->pointer_item == node || graph->hover == node;
        }
        const bool focus_cell = focused && _ui_tree_cell_selected(data, node->name, column->name) != 0;
        int32_t state = STATE_NORMAL;
        if (highlighted)
            state = is_hot && sensitive ? STATE_HOT_SELECTED : selected_state;
        else
            state = is_hot && sensitive ? STATE_HOT : focus_cell ? STATE_FOCUSED : STATE_NORMAL;
        // A highlighted cell gets its background even if the style draws that state like the
        // normal one; hot and focused cells only when there is a difference to see.
        if (state != STATE_NORMAL && (highlighted || looks_different(style, PART_TABLE_CELL, state)))
            (void)_ui_style_draw_background(gfx, style, PART_TABLE_CELL, state, &box, nullptr, nullptr);
        const int32_t text_state = sensitive ? state : STATE_DISABLED;
        int32_t color = _ui_style_get_text_color(style, PART_TABLE_CELL, text_state);
        if (!is_color(color))
            color = text_state == STATE_DISABLED ? COLOR_DISABLED_TEXT : int_or(component, ATTR_FOREGROUND, 21);
        if (!highlighted && sensitive) {
            // The first real colour wins, from the most specific to the most general: cell, item,
            // column. If none is set, the style's colour or its fallback stays.
            for (int32_t candidate : {cell != nullptr ? cell->foreground : -1, node->foreground, column->foreground}) {
                if (is_color(candidate)) {
                    color = candidate;
                    break;
                }
            }
        }
        const char16_t* label = cell != nullptr ? cell->label : nullptr;
        if (label != nullptr && label[0] != 0) {
            ui_text_format format{};
            (void)_ui_text_get_symbols(component, &format);
            const int32_t flags = tree_cell_text_flags(node, cell);
            ui_size size{};
            (void)_ui_ftext_measure(label, &format, flags, tree_font(component), &size);
            // Right-aligned or centred text wider than the column starts left of the cell, so the
            // clip to the box keeps it out of the neighbours. The clip is lifted again before the
            // focus mark and the grid line.
            const int32_t text_x = tree_cell_text_x(column, box.x, size.width);
            (void)_ui_gfx_set_clip_rects(gfx, &box, 1);
            draw_text(component, gfx, label, flags, color, text_x, box, size.height);
            (void)_ui_gfx_set_clip_rects(gfx, nullptr, 0);
        }
        if (focus_cell && _ui_hide_focus_cues(component) == 0)
            (void)_ui_gfx_draw_focus_rect(gfx, &box);
        // The line takes the last pixel of the column's own width and the full row height, so the
        // lines of successive rows join up. It is drawn last, over the cell's background.
        if (show_grid)
            line(gfx, grid_color(data, comp::sensitive(component) ? 0 : STATE_DISABLED), 0, box.x + box.width - 1, y,
                 box.x + box.width - 1, y + node->height);
    }
}

void tree_draw_attribute_background(uiTreeData* data, ui_gfx* gfx, const ui_rect& area)
{
    const db_handle component = data->component;
    const bool show_grid = flag(component, ATTR_SHOW_GRID);
    // Columns are summed up exactly as in tree_draw_cells, so each cell lies on its own column's
    // background. The lines run through the whole damaged area, including the part below the last
    // row.
    int32_t x = -data->attr_offset;
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if ((column->flags & COLUMN_TREE) != 0 || (column->flags & COLUMN_VISIBLE) == 0)
            continue;
        fill(gfx, column->background, {x, area.y, column->pixels, area.height});
        if (show_grid)
            line(gfx, grid_color(data, comp::sensitive(component) ? 0 : STATE_DISABLED), 0, x + column->pixels - 1,
                 area.y, x + column->pixels - 1, area.y + area.height);
        x += column->pixels;
    }
}

// ---- Pane backgrounds ------------------------------------------------------------------------------

void tree_fill_background(uiTreeData* data, ui_gfx* gfx, const ui_rect& area, int32_t color, int32_t pane)
{
    uiGraphTop* graph = data->graph;
    const db_handle component = data->component;
    if (area.width <= 0 || area.height <= 0)
        return;
    const int32_t background = int_or(component, ATTR_BACKGROUND, 22);
    const bool opaque = is_color(background);
    if (!opaque) {
        // Pane 1 is the attribute window and has its own body part; other values mean the tree
        // pane. The style's body is used only while Background is not a plain colour.
        const int32_t part = pane == 1 ? PART_TABLE_BODY : PART_TREE_BODY;
        const int32_t state = comp::sensitive(component) ? 0 : STATE_DISABLED;
        const int32_t style = tree_style(data);
        const bool defined = style > 0 && _ui_style_part_defined(style, part, state) != 0;
        if (!defined || _ui_style_part_is_opaque(style, part, state) == 0)
            fill(gfx, background, area);
        if (defined) {
            const ui_rect visible{0, 0, pane == 1 ? data->attr_width : graph->visible_width, graph->visible_height};
            (void)_ui_style_draw_background_alt(gfx, style, part, state, &visible, &area, nullptr);
        }
    }
    const int32_t alternate = int_or(component, ATTR_ALTERNATE_COLOR, 255);
    const int32_t row = graph->row_height;
    // Bands need a positive row height, since it divides below, and a root item to count from.
    if (is_color(alternate) && row > 0 && data->root != nullptr) {
        // Bands one row high from the root item's top: even rows in the
        // given colour, odd ones in AlternateColor.
        const int32_t top = data->root->y - graph->v_offset;
        // Rounds down rather than towards zero, so an area above the root still starts at a band
        // edge. With top 10, rows of 20 and an area at y 0, the quotient 0 becomes -1 and the
        // first band runs from -10 to 10.
        int32_t index = (area.y - top) / row - ((area.y - top) % row < 0 ? 1 : 0);
        for (int32_t y = top + index * row; y < area.y + area.height; y += row, ++index) {
            const bool odd = (index & 1) != 0;
            // Without an opaque background the background shows through
            // the given colour's bands after the first.
            if (!odd && !opaque && y > area.y)
                continue;
            // Bands are cut to the damaged area, so rows outside it are not painted over.
            const int32_t band_top = std::max(y, area.y);
            const int32_t band_bottom = std::min(y + row, area.y + area.height);
            fill(gfx, odd ? alternate : color, {area.x, band_top, area.width, band_bottom - band_top});
        }
        return;
    }
    if (!opaque && color == background)
        return;
    fill(gfx, color, area);
}

// ---- The paint of a damaged area -------------------------------------------------------------------

int tree_paint(uiTreeData* data, int32_t variant, ui_gfx* target, const ui_rect& damaged, bool focused,
               ui_gfx** kept)
{
    uiGraphTop* graph = data->graph;
    const db_handle component = data->component;
    if (damaged.width <= 0 || damaged.height <= 0)
        return 0;
    // The caller's pointer refers to this local buffer and is valid only during the paint, so it
    // is reset to null before the buffer is closed. If the buffer cannot be opened, the pointer is
    // not touched and -1 is returned.
    ui_gfx buffered{};
    if (_ui_gfx_open_double_buffered(nullptr, target, &buffered) != 0)
        return -1;
    *kept = &buffered;
    // Background first, then the columns or rows on top, all in the buffer. The variant doubles as
    // the pane number: 1 is the attribute window.
    tree_fill_background(data, &buffered, damaged, int_or(component, ATTR_BACKGROUND, 22), variant);
    if (variant == 1) {
        tree_draw_attribute_background(data, &buffered, damaged);
        // Rows are kept in content coordinates, so the damaged top is converted by adding the
        // vertical offset; top below converts back.
        uiGraphNode* node = tree_first_row_below(graph, damaged.y + graph->v_offset);
        for (; node != nullptr; node = tree_next_shown(node)) {
            const int32_t top = node->y - graph->v_offset;
            // Rows without a position and rows ending above the damage are passed over. The first
            // row that starts at or past its lower edge ends the loop, which relies on the rows
            // coming from top to bottom.
            if (node->x == -1 || top + node->height <= damaged.y)
                continue;
            if (top >= damaged.y + damaged.height)
                break;
            tree_draw_cells(data, &buffered, focused, node);
        }
    } else {
        (void)_ui_graph_process_expose(graph, damaged.x + graph->h_offset, damaged.y + graph->v_offset,
                                       damaged.x + damaged.width + graph->h_offset,
                                       damaged.y + damaged.height + graph->v_offset);
        const int32_t pane_width = graph->visible_width > 0 ? graph->visible_width : graph->view_width;
        // The separator occupies the pane's last pixel column, so it is repainted only when the
        // damage reaches that far. It is drawn over the damaged height, which also covers the
        // space where there are no rows.
        if (attribute_pane_shows(data) && damaged.x + damaged.width >= pane_width) {
            const bool grid = flag(component, ATTR_SHOW_GRID);
            const int32_t state = grid ? 5 : comp::sensitive(component) ? 0 : STATE_DISABLED;
            line(&buffered, grid_color(data, state), 0, pane_width - 1, damaged.y, pane_width - 1,
                 damaged.y + damaged.height);
        }
    }
    *kept = nullptr;
    (void)_ui_gfx_close(&buffered);
    return 0;
}

} // namespace tree
