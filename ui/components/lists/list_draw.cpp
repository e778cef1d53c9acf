// This module implements the List's drawing: the frame with the corner
// between the bars, the body with its group headings (a heading scrolled
// off stays at the top, half transparent), items with their row colours,
// selection, hot and focus looks, check boxes, tinted images and labels,
// the empty List's Label, the column header with the check-all box and
// sort arrows, and the two kernel slots that draw the whole List or the
// background under a child. A full paint of the body records where each
// entry's label and each cell child were drawn.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/images/img_draw.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_focus.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace list {

namespace {

// Stands for an item with no state of its own: not selected, hot, focused or disabled. It is
// negative, so draw_item raises it to 0 before handing it to the text format.
constexpr int32_t NO_STATE = -1;
constexpr int32_t UI_HIGHLIGHT_ITEM = 1;
constexpr int32_t NO_HIGHLIGHT = 2;
// This and the next five constants are colour indices that go to fill, to the text colour calls or
// in as fallbacks. background_color and text_color use such a fallback when the style answers with
// a negative colour.
constexpr int32_t DISABLED_TEXT = 23;
constexpr int32_t UNFOCUSED_FILL = 20;
constexpr int32_t SELECTED_FILL = 26;
constexpr int32_t SELECTED_TEXT = 27;
constexpr int32_t WINDOW_COLOR = 15;
constexpr int32_t HEADER_TEXT = 36;
constexpr int32_t STICKY_ALPHA = 128;
// The single database record that draw_tinted_copy finds by this name, or adds on first use, and
// fills anew for each tinted image.
constexpr const char* WORKING_IMAGE = "UI List Selected Image";
constexpr int32_t WORKING_IMAGE_FLAGS = 128;

// Does nothing for an empty rectangle or a missing colour, so callers can pass a computed size or
// an unset colour without testing it first. The brush lives for this one call.
void fill(ui_gfx* gfx, int32_t color, const ui_rect& rect)
{
    if (rect.width <= 0 || rect.height <= 0 || color == NO_COLOR || color < 0)
        return;
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, color, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, rect.x, rect.y, rect.width, rect.height);
    (void)_ui_gfx_brush_delete(&brush);
}

// Moves each edge outward by the given amount: {10, 20, 30, 8} grown by 1 becomes {9, 19, 32, 10}.
// Labels use it to get the one-pixel border of their highlight and focus boxes.
ui_rect grown(const ui_rect& rect, int32_t by)
{
    return {rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by};
}

// Disjoint rectangles give a width or height of 0, not a negative one, so callers need to test
// just the size. For example {0, 0, 10, 10} and {6, 4, 10, 10} give {6, 4, 4, 6}.
ui_rect intersection(const ui_rect& a, const ui_rect& b)
{
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// Falls back in two cases: the style does not define the part in this state, or it does but
// reports a negative colour.
int32_t background_color(int32_t style, int32_t part, int32_t state, int32_t fallback)
{
    if (_ui_style_part_defined(style, part, state) == 0)
        return fallback;
    const int32_t color = _ui_style_get_background_color(style, part, state);
    return color >= 0 ? color : fallback;
}

int32_t text_color(int32_t style, int32_t part, int32_t state, int32_t fallback)
{
    const int32_t color = _ui_style_get_text_color(style, part, state);
    return color >= 0 ? color : fallback;
}

// Two conditions must both hold: the List does not hide its focus cues and it does not sit in a
// popup. Callers still report the focus rectangle through focus_out when this is false; just the
// drawing is skipped.
bool focus_cues_shown(db_handle list)
{
    return _ui_hide_focus_cues(list) == 0 && _ui_krn_in_popup(list) == 0;
}

// ---- Image tinting ------------------------------------------------------------------------------

uint8_t blend(uint8_t tint, uint8_t channel)
{
    // Each side is halved before adding, so the sum is at most 127 + 127 = 254 and fits a byte. A
    // tint of 255 over a channel of 0 gives 127.
    return static_cast<uint8_t>(tint / 2 + channel / 2);
}

// The native colour of a colour index as bytes R, G, B.
void color_bytes(int32_t color, uint8_t* rgb)
{
    // Red is in the lowest byte of the native value, then green, then blue. The function writes
    // three bytes, so a caller's fourth byte, the pixel kind, stays as it was.
    const auto native = static_cast<uint32_t>(_ui_color_to_native(color));
    rgb[0] = static_cast<uint8_t>(native & 0xFF);
    rgb[1] = static_cast<uint8_t>((native >> 8) & 0xFF);
    rgb[2] = static_cast<uint8_t>((native >> 16) & 0xFF);
}

// Draws the image at rect tinted by the fill colour through the one
// working record: its pixels go once the copy is drawn, so Lists drawing
// in turn never see each other's tint.
void draw_tinted_copy(const char* name, ui_gfx* gfx, const ui_rect& rect, int32_t tint)
{
    // Works in three steps: fetch the decoded pixels and bring them to four bytes each, blend them
    // with list_tint_pixels, then load them into the working record and draw that. The image
    // stored under name is not changed.
    ui_image_info info{};
    info.flags = UI_IMGINFO_DECODED;
    if (_ui_krn_image_get_info(name, &info, nullptr) != 0 || info.pixels == nullptr)
        return;
    const int32_t count = info.width * info.height;
    std::vector<uint8_t> pixels(static_cast<size_t>(count) * 4);
    int32_t depth = info.depth;
    if (depth >= 24) {
        // At depth 24 and above the source already has four bytes per pixel, so count * 4 bytes
        // are copied as they are.
        std::copy(info.pixels, info.pixels + pixels.size(), pixels.begin());
    } else {
        // Lower depths hold colour indices: they become 24-bit index pixels.
        depth = 24;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t index = info.pixels[i];
            pixels[4 * i] = index;
            // The fourth byte tells list_tint_pixels how to read the pixel. The transparent index
            // is marked so that it is skipped; 0 leaves the other pixels as colour indices, to be
            // turned into colours there.
            pixels[4 * i + 3] = index == UI_IMG_TRANSPARENT_INDEX ? UI_IMG_KIND_TRANSPARENT : 0;
        }
    }
    // The decoded pixels belong to this function after the info call, and the vector now holds
    // what is needed, so they are released before any of the later returns.
    freemem(info.pixels);
    uint8_t rgb[3];
    color_bytes(tint, rgb);
    list_tint_pixels(pixels.data(), count, depth, static_cast<uint32_t>(rgb[0] | rgb[1] << 8 | rgb[2] << 16));
    db_handle working = _ui_image_db_find(WORKING_IMAGE);
    if (working == DB_HANDLE_ERROR) {
        working = _ui_image_db_add(WORKING_IMAGE, 0);
        if (working == DB_HANDLE_ERROR)
            return;
        (void)_ui_image_db_set_flags(working, WORKING_IMAGE_FLAGS);
    }
    // Whether or not this succeeds, the code below goes on to drop the record's system image and
    // reset its geometry to zero size. The next image therefore starts from an empty record.
    if (_ui_image_db_set_geometry(working, info.width, info.height, depth, nullptr, pixels.data()) == 0) {
        ui_image_draw_rec record{};
        record.ref = {working, WORKING_IMAGE};
        record.x = rect.x;
        record.y = rect.y;
        record.hot_x = record.hot_y = -1;
        record.context = gfx;
        (void)imgstore::_ui_image_draw(&record, 0);
    }
    (void)_ui_image_destroy_sysdep(working);
    (void)_ui_image_db_set_geometry(working, 0, 0, 1, nullptr, nullptr);
}

// An item image at rect: tinted by tint unless it is NO_COLOR.
void draw_item_image(const char* name, ui_gfx* gfx, const ui_rect& rect, int32_t tint, int32_t state)
{
    // Chooses one of three ways: no tint draws the stored image, dimmed when disabled; a one-bit
    // image is drawn directly in the tint colour; anything deeper goes through a blended copy. The
    // state matters just for the untinted way, which is enough because draw_item passes a tint for
    // selected items alone.
    ui_image_draw_rec record{};
    record.ref = {DB_HANDLE_ERROR, name};
    record.x = rect.x;
    record.y = rect.y;
    record.hot_x = record.hot_y = -1;
    record.context = gfx;
    const int32_t depth = _ui_gfx_image_get_depth(name);
    if (tint == NO_COLOR) {
        (void)imgstore::_ui_image_draw(&record, state == STATE_DISABLED ? imgstore::UI_IMGDRAW_DIM : 0);
        return;
    }
    if (depth == 1) {
        (void)imgstore::_ui_image_draw_colored(&record, 0, tint, tint);
        return;
    }
    draw_tinted_copy(name, gfx, rect, tint);
}

// ---- Colours and states of the body --------------------------------------------------------------

struct body_look {
    int32_t fg;
    int32_t bg;
    int32_t alternate;
    int32_t selected_state; // S: Selected or SelectedNotFocus
    int32_t fill;           // the highlight fill, NO_COLOR: the ListItem part draws the selection
    int32_t highlight_text;
    int32_t disabled_text;
    int32_t body_state;
    int32_t highlight_style;
    bool hot_items;         // the hot look follows the pointer
};

// Settles, once per paint, all colours and states that do not depend on the single item. The order
// matters: the highlight fill is chosen first, because the disabled colours and the hot look
// further down both ask whether there is one.
body_look look_of(db_handle list, bool focused)
{
    const int32_t style = list_style(list);
    body_look look{};
    look.fg = int_of(list, ATTR_FOREGROUND);
    look.bg = int_of(list, ATTR_BACKGROUND);
    look.alternate = int_of(list, ATTR_ALTERNATE_COLOR);
    look.highlight_style = int_of(list, ATTR_HIGHLIGHT_STYLE);
    // The selection keeps its focused look without the focus while a group menu is shown or when
    // the List asks for a visible selection.
    if (focused || int_of(list, ATTR_LIST_GROUP_MENU_SHOWN) != 0 || int_of(list, ATTR_SELECTION_VISIBLE) == 1)
        look.selected_state = STATE_SELECTED;
    else
        look.selected_state = STATE_SELECTED_NOT_FOCUS;
    look.fill = NO_COLOR;
    look.highlight_text = look.fg;
    // With a fill, draw_item paints the highlight itself as a plain colour. Without one, fill
    // stays NO_COLOR and the style's ListItem part draws the selection.
    if (look.highlight_style == UI_HIGHLIGHT_ITEM || is_private(list)) {
        if (_ui_get_look_and_feel() == 1) {
            // In this look and feel the highlight is the List's own two colours swapped.
            look.fill = look.fg;
            look.highlight_text = look.bg;
        } else if (look.selected_state == STATE_SELECTED_NOT_FOCUS) {
            look.fill = UNFOCUSED_FILL;
            look.highlight_text = look.fg;
        } else {
            look.fill = SELECTED_FILL;
            look.highlight_text = SELECTED_TEXT;
        }
    }
    look.disabled_text = DISABLED_TEXT;
    look.body_state = STATE_NORMAL;
    if (!sensitive(list)) {
        look.body_state = STATE_DISABLED;
        // The style's disabled text colour is used just when the style also draws the selection;
        // with a plain fill the fixed colour is taken.
        look.disabled_text = look.fill == NO_COLOR ? text_color(style, PART_LIST_ITEM, STATE_DISABLED, DISABLED_TEXT)
                                                   : DISABLED_TEXT;
        look.bg = background_color(style, PART_LIST, STATE_DISABLED, look.bg);
        // Normal and highlighted text both take the disabled colour, so no item in an insensitive
        // List keeps its active text colour.
        look.fg = look.disabled_text;
        look.highlight_text = look.disabled_text;
    }
    const bool differ_hot =
        _ui_style_states_differ(style, PART_LIST_ITEM, STATE_NORMAL, PART_LIST_ITEM, STATE_HOT) != 0;
    const bool differ_hover =
        _ui_style_states_differ(style, PART_LIST_ITEM, STATE_NORMAL, PART_LIST_ITEM, STATE_HOVER) != 0;
    // Items react to the pointer when the style draws the selection, its Hot state looks different
    // from Normal, and either the List has a trigger action or the style has no separate Hover
    // look.
    look.hot_items = look.fill == NO_COLOR && differ_hot &&
                     (_ui_krn_action_is_set(list, UI_ACTION_TRIGGER) == 1 || !differ_hover);
    return look;
}

// ---- What one paint carries ----------------------------------------------------------------------

struct painter {
    // One painter is filled by list_draw_body and passed by reference through the section, heading
    // and item functions. Pointers in it, such as stops, refer to attribute data and are not
    // copies.
    db_handle list;
    ui_gfx* gfx;
    body_look look;
    ui_rect content;
    // The visible width of one row. cell_width is the full width of a cell and may be larger when
    // the List can scroll sideways.
    int32_t row_width;
    int32_t cell_width;
    int32_t cell_height;
    bool focused;
    // True when the paint may replace the stored label and child rectangles. Partial or background
    // paints leave it false, so they do not disturb the positions recorded by the last full paint.
    bool full_paint;
    int32_t focus_entry;
    int32_t hot_entry;
    ui_rect* focus_out;
    // Five numbers for each drawn entry in one flat list; list_draw_body stores them in a single
    // step at the end of the paint.
    std::vector<int32_t> label_records; // entry, x, y, width, height
    const int32_t* stops;
    int32_t stop_count;
    int32_t label_stop_count; // the stops the label's tab fields take
    ui_text_format format;
    int32_t text_flags;
    int32_t font;
    bool check_list;
    bool check_column_shown;
    // Indexed by check state 0, 1 or 2, in the order unselected, selected, don't care. A missing
    // image leaves its size at zero.
    ui_size check_sizes[3];
};

void record_label(painter& p, int32_t entry, const ui_rect& rect)
{
    if (!p.full_paint)
        return;
    // An entry 3 with its label at {10, 40, 80, 16} adds 3, 10, 40, 80, 16. Headings are recorded
    // with their group reference as the entry.
    p.label_records.insert(p.label_records.end(), {entry, rect.x, rect.y, rect.width, rect.height});
}

// Gives each child placed in the entry's cells its rectangle.
void place_children(painter& p, int32_t entry, const ui_rect& row, const ui_rect& label_clip)
{
    const int32_t* items = nullptr;
    // The entry of every child is compared with the one just drawn, so a child gets its place
    // while its own row or heading is painted.
    const int32_t children = ints_of(p.list, ATTR_LIST_CHILD_ITEMS, &items);
    if (!p.full_paint || children == 0)
        return;
    const int32_t* columns = nullptr;
    (void)ints_of(p.list, ATTR_LIST_CHILD_COLUMNS, &columns);
    const int32_t* stored = nullptr;
    const int32_t stored_count = ints_of(p.list, ATTR_LIST_CHILD_RECTS, &stored);
    // Changes are made in a copy of the stored rectangles and written back whole, which keeps the
    // places already given to children of other entries in this paint.
    std::vector<int32_t> rects(stored, stored + stored_count);
    // Four numbers per child. If children were added since the last paint, their slots start as
    // zero rectangles.
    rects.resize(static_cast<size_t>(children) * 4, 0);
    for (int32_t i = 0; i < children; ++i) {
        if (items[i] != entry)
            continue;
        // Without a column list, or with a negative column, the child takes the label's area of
        // the row.
        const int32_t column = columns != nullptr ? columns[i] : -1;
        ui_rect cell = label_clip;
        if (column >= 0 && !is_group_reference(entry)) {
            // A column runs from the end of the one before it to its own end; column 0 starts at
            // the row's left edge. The last column has no end taken from its stop and reaches to
            // the row's right edge.
            const int32_t left = column == 0 ? row.x : row.x + list_column_x(p.list, column - 1);
            const int32_t right = column < p.stop_count - 1 ? row.x + list_column_x(p.list, column) : row.x + row.width;
            cell = {left, row.y, right - left, row.height};
        } else if (is_group_reference(entry)) {
            cell = row;
        }
        const ui_rect placed = grown(cell, 1);
        // Copies x, y, width and height as four numbers in a row, so this depends on ui_rect
        // keeping them adjacent and in that order.
        std::copy(&placed.x, &placed.x + 4, rects.begin() + 4 * i);
    }
    (void)_ui_attr_modify(p.list, ATTR_LIST_CHILD_RECTS, rects.data(), static_cast<int32_t>(rects.size()));
}

// ---- Group headings ------------------------------------------------------------------------------

struct heading_out {
    // The box the label was drawn in, while label is the same box grown by one pixel. Both stay
    // zero when no label was drawn, which heading_in_section uses to put the focus around the
    // whole heading.
    ui_rect text;
    ui_rect label;
};

// Lays the heading out from left to right. The button, image and label each take their share from
// content, and the separator line gets whatever width is left.
heading_out draw_group_heading(painter& p, int32_t group, const ui_rect& rect, const ui_rect& clip)
{
    const db_handle list = p.list;
    heading_out out{{0, 0, 0, 0}, {0, 0, 0, 0}};
    // The List's style is the default; a group with a style of its own replaces it in the next
    // call.
    int32_t style = list_style(list);
    (void)list_group_style_id(list, group, &style);
    int32_t expanded = 1;
    const char* image = nullptr;
    const char16_t* label = nullptr;
    list_group_info(list, group, {.image = &image, .label = &label, .expanded = &expanded});
    const bool heading_sensitive = list_group_sensitive(list, group) != 0 && sensitive(list);
    // The parts that belong to a heading are found by offset from this one: + 1 is the button on
    // the left, + 2 the button on the right and + 3 the line. The offsets rely on the expanded and
    // collapsed parts being numbered alike.
    const int32_t part = expanded != 0 ? PART_GROUP_HEADER_EXPANDED : PART_GROUP_HEADER_COLLAPSED;
    const bool hot = p.hot_entry == group_reference(group);
    int32_t button_state = STATE_NORMAL;
    bool heading_hot = false;
    // While the pointer is over the group's button, the button alone shows the hot or pressed
    // look; otherwise the heading itself is hot.
    if (hot) {
        if (int_of(list, ATTR_LIST_GROUP_MENU_DOWN) != 0)
            button_state = 2;
        else if (int_of(list, ATTR_LIST_GROUP_MENU_HOT) != 0)
            button_state = STATE_HOT;
        else
            heading_hot = true;
    }
    // A collapsed heading shows as selected when an item hidden beneath it is selected. An
    // expanded one does not, because the items show that themselves.
    const bool holds_selection = list_group_has_selection(list, group) != 0;
    int32_t state = STATE_NORMAL;
    if (!heading_sensitive)
        state = STATE_DISABLED;
    else if (expanded != 0 || !holds_selection)
        state = heading_hot ? STATE_HOT : STATE_NORMAL;
    else
        state = heading_hot ? int32_t{STATE_HOT_SELECTED} : int32_t{STATE_SELECTED};
    (void)_ui_style_draw_background(p.gfx, style, part, state, &rect, &clip, nullptr);
    ui_rect content = rect;
    (void)_ui_style_get_content_rect(style, part, &rect, &content);
    const int32_t gap = _ui_scale(8);
    if (heading_sensitive) {
        const int32_t left_part = part + 1;
        const bool left = _ui_style_part_defined(style, left_part, STATE_NORMAL) != 0;
        const int32_t button_part = left ? left_part : part + 2;
        ui_size size{0, 0};
        // The button appears just when the style has an image for it and the group holds at least
        // one item. An insensitive heading does not get this far.
        if (_ui_style_get_image_size(style, button_part, nullptr, 0, &size) == 0 && size.width > 0 &&
            list_group_range(list, group, nullptr) > 0) {
            const ui_rect at = {left ? content.x : content.x + content.width - size.width,
                                content.y + (content.height - size.height) / 2, size.width, size.height};
            (void)_ui_style_draw_image(p.gfx, style, button_part, button_state, nullptr, 0, &at);
            // The width shrinks for a button on either side, but the start moves just for one on
            // the left. With content at x 10 and width 200, a 16-pixel button and a gap of 8, a
            // left button leaves x 34 and width 176; a right one is drawn at 194 and leaves x 10
            // and width 176.
            content.width -= size.width + gap;
            if (left)
                content.x += size.width + gap;
        }
    }
    if (image != nullptr && image[0] != 0) {
        ui_image_draw_rec record{};
        record.ref = {DB_HANDLE_ERROR, image};
        record.hot_x = record.hot_y = -1;
        // An image whose size cannot be read is left out and takes no room, so the label moves up
        // to its place.
        if (_ui_img_ref_get_size(&record) == 0) {
            record.x = content.x;
            record.y = content.y + (content.height - record.height) / 2;
            record.context = p.gfx;
            (void)imgstore::_ui_image_draw(&record, 0);
            content.x += record.width + gap;
            content.width -= record.width + gap;
        }
    }
    if (label != nullptr && label[0] != 0 && content.width > 0) {
        ui_text_format format = item_text_format(list, part);
        // The state goes into the format before measuring, so the label is measured with the same
        // state it is drawn with.
        format.part_state = static_cast<uint32_t>(state);
        ui_size size{0, 0};
        (void)_ui_ftext_measure(label, &format, p.text_flags, p.font, &size);
        char16_t* cut = nullptr;
        const char16_t* shown = label;
        // A label that is too wide is shortened to the room left. If shortening returns nothing,
        // the full label is drawn in a box of the limited width and cut by the clip.
        if (size.width > content.width) {
            cut = _ui_ftext_truncate(label, &format, p.text_flags, p.font, content.width);
            if (cut != nullptr)
                shown = cut;
            size.width = content.width;
        }
        ui_rect box = {content.x, content.y + (content.height - size.height) / 2, size.width, size.height};
        (void)_ui_gfx_set_fg_color(p.gfx, text_color(style, part, state, p.look.fg));
        (void)_ui_ftext_draw(shown, &format, p.text_flags, p.font, &box, 0, 3, &clip, p.gfx);
        // shown may point into this buffer, so it is released after the drawing.
        freemem(cut);
        out.text = box;
        out.label = grown(box, 1);
        content.x += size.width + gap;
        content.width -= size.width + gap;
    }
    ui_size line{content.width, 0};
    if (content.width > 0 && _ui_style_part_defined(style, part + 3, STATE_NORMAL) != 0 &&
        _ui_style_get_size(style, part + 3, &line) == 0) {
        const ui_rect at = {content.x, content.y + (content.height - line.height) / 2, content.width, line.height};
        // The line differs from the heading's background: it shows the selected state whenever the
        // group holds a selected item, even when the group is expanded.
        const int32_t line_state = !heading_sensitive ? STATE_DISABLED : (holds_selection ? STATE_SELECTED : state);
        (void)_ui_style_draw_background(p.gfx, style, part + 3, line_state, &at, &clip, nullptr);
    }
    return out;
}

// A heading in the section's rectangle: focus rectangle and records.
void heading_in_section(painter& p, int32_t group, const ui_rect& rect)
{
    // The heading may be wider than the content and start left of it when the List is scrolled
    // sideways; this clip keeps it within the content's left and right edges.
    const ui_rect clip = {p.content.x, rect.y, p.content.width, rect.height};
    const heading_out out = draw_group_heading(p, group, rect, clip);
    const int32_t entry = group_reference(group);
    if (p.focused && p.focus_entry == entry) {
        // The focus goes around the text, or around the whole heading when there is no text.
        const ui_rect around = out.text.width > 0 ? out.text : rect;
        if (focus_cues_shown(p.list))
            (void)_ui_gfx_draw_focus_rect(p.gfx, &around);
        if (p.focus_out != nullptr)
            *p.focus_out = around;
    }
    record_label(p, entry, out.label);
    place_children(p, entry, rect, out.label);
}

// ---- Items ----------------------------------------------------------------------------------------

void draw_item(painter& p, int32_t item, int32_t x, int32_t y)
{
    // Works from the back to the front: measure image and label, paint the row colour, settle the
    // state, paint the highlight, then check box, image, text and focus rectangle. Each later step
    // uses the state and text colour settled before it.
    const db_handle list = p.list;
    const int32_t style = list_style(list);
    const ui_rect row = {x, y, p.row_width, p.cell_height};
    const char* const* images = nullptr;
    const int32_t image_count = texts_of(list, ATTR_ITEM_IMAGE, &images);
    // An index past the end of the array, a null entry and an empty name all mean that the item
    // has no image.
    const char* image = item < image_count && images[item] != nullptr && images[item][0] != 0 ? images[item] : nullptr;
    ui_size image_size{0, 0};
    if (image != nullptr) {
        ui_image_draw_rec record{};
        record.ref = {DB_HANDLE_ERROR, image};
        record.hot_x = record.hot_y = -1;
        if (_ui_img_ref_get_size(&record) == 0)
            image_size = {record.width, record.height};
    }
    const char16_t* const* labels = nullptr;
    const int32_t label_count = texts_of(list, ATTR_LABELS, &labels);
    // The label array may be shorter than the item count; the items beyond it have no label.
    const char16_t* label = item < label_count ? labels[item] : nullptr;
    char16_t* cut = nullptr;
    if (label != nullptr && label[0] != 0 && int_of(list, ATTR_TRUNCATE_LABEL) == 1) {
        cut = _ui_ftext_truncate(label, &p.format, p.text_flags, p.font, p.row_width);
        if (cut != nullptr)
            label = cut;
    }
    ui_size text_size{0, 0};
    if (label != nullptr && label[0] != 0)
        (void)_ui_ftext_measure_lines(label, &p.format, p.text_flags, p.label_stop_count, p.stops, 0, p.font, &text_size);
    text_size.width = std::min(text_size.width, p.row_width);
    // Image and text start at 0, 0 with just their sizes set; list_place_label then moves them
    // into the cell. The image area has the List's common image width, not that of this image, so
    // labels line up.
    ui_rect image_rect = {0, 0, int_of(list, ATTR_LIST_IMAGE_WIDTH), image_size.height};
    ui_rect text_rect = {0, 0, text_size.width, text_size.height};
    (void)list_place_label(list, {x, y, p.cell_width, p.cell_height}, image_size, &image_rect, &text_rect);

    // Row background.
    const int32_t* backgrounds = nullptr;
    const int32_t background_count = ints_of(list, ATTR_ITEM_BACKGROUND_COLORS, &backgrounds);
    // An item's own colour comes first, then the alternate colour on odd items, then the
    // background. Odd is taken from the item's index in the whole List, so the stripes do not
    // restart in each group.
    int32_t row_color = p.look.bg;
    if (item < background_count && backgrounds[item] != -1 && backgrounds[item] != NO_COLOR)
        row_color = backgrounds[item];
    else if (item % 2 == 1 && p.look.alternate != NO_COLOR)
        row_color = p.look.alternate;
    // The body is already painted, so a row in the normal background needs no fill of its own.
    if (row_color != p.look.bg)
        fill(p.gfx, row_color, row);
    (void)_ui_gfx_set_bg_color(p.gfx, row_color != NO_COLOR ? row_color : WINDOW_COLOR);

    const bool selectable = sensitive(list) && list_item_selectable(list, item) != 0;
    const bool selected = list_item_selected(list, item) != 0;
    // The disabled colour is the starting value; the block below replaces it just for items that
    // can be selected.
    int32_t text = p.look.disabled_text;
    // An item's own text colour wins over the style's ListItem colour,
    // unless a highlight replaces it.
    bool own_text = false;
    if (selectable) {
        const int32_t* foregrounds = nullptr;
        const int32_t foreground_count = ints_of(list, ATTR_ITEM_FOREGROUND_COLORS, &foregrounds);
        own_text = item < foreground_count && foregrounds[item] != -1 && foregrounds[item] != NO_COLOR;
        text = own_text ? foregrounds[item] : p.look.fg;
    }
    // Later assignments win: a selected item becomes hot and selected under the pointer, the
    // focused state goes to an item that is not selected, and an item that cannot be selected is
    // disabled even when it is part of the selection.
    int32_t state = NO_STATE;
    if (selected)
        state = p.look.selected_state;
    if (selectable) {
        if (item == p.hot_entry)
            state = selected ? int32_t{STATE_HOT_SELECTED} : int32_t{STATE_HOT};
        else if (item == p.focus_entry && p.focused && !selected)
            state = STATE_FOCUSED;
    } else {
        state = STATE_DISABLED;
    }
    int32_t tint = NO_COLOR;
    const ui_rect label_box = grown(text_rect, 1);
    // This highlight style covers the label's box alone, not the row, and marks the selection
    // through a tint on the image as well.
    if (p.look.highlight_style == UI_HIGHLIGHT_ITEM) {
        if (state == p.look.selected_state || state == STATE_HOT_SELECTED) {
            if (text_rect.width > 0)
                fill(p.gfx, p.look.fill, label_box);
            text = p.look.highlight_text;
            own_text = false;
            // The tint is meant for the focused selection; an unfocused or hot selection keeps the
            // image's own colours.
            if (state == STATE_SELECTED)
                tint = p.look.fill;
        }
    } else if (p.look.highlight_style != NO_HIGHLIGHT && state != NO_STATE && state != STATE_DISABLED) {
        if (p.look.fill == NO_COLOR) {
            // The hot and focused states are drawn just when the style really shows them
            // differently from Normal. Otherwise the row keeps its colour and the item keeps its
            // own text colour.
            const bool shows = (state != STATE_HOT && state != STATE_FOCUSED) ||
                               _ui_style_states_differ(style, PART_LIST_ITEM, STATE_NORMAL, PART_LIST_ITEM, state) != 0;
            if (shows) {
                // Without wrapping, the background is laid out over the full cell but clipped to
                // the row. With a row of 100 and a cell of 300, the part is drawn 300 wide and its
                // first 100 pixels show, so its right border stays out of sight until it is really
                // reached.
                const int32_t width = int_of(list, ATTR_WRAP) != 0 ? p.row_width : std::max(p.row_width, p.cell_width);
                const ui_rect band = {x, y, width, p.cell_height};
                (void)_ui_style_draw_background(p.gfx, style, PART_LIST_ITEM, state, &band, &row, nullptr);
                text = text_color(style, PART_LIST_ITEM, state, p.look.highlight_text);
                own_text = false;
            }
        } else {
            fill(p.gfx, p.look.fill, row);
            text = p.look.highlight_text;
            own_text = false;
        }
    }
    // Check box.
    if (p.check_column_shown && list_item_check_visible(list, item) != 0) {
        const int32_t* states = nullptr;
        const int32_t state_count = ints_of(list, ATTR_ITEM_STATES, &states);
        // A missing state counts as 0, and a value outside 0 to 2 is brought into that range,
        // because it indexes both the image table and check_sizes.
        const int32_t check = item < state_count ? std::clamp(states[item], 0, 2) : 0;
        static const int32_t images_by_state[3] = {ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE, ATTR_DONT_CARE_IMAGE};
        const char* name = text_or_null(list, images_by_state[check]);
        const margins m = style_part_margins(list, PART_LIST_ITEM);
        const int32_t check_width = int_of(list, ATTR_LIST_CHECK_WIDTH);
        const ui_size size = p.check_sizes[check];
        // The image is centred between the left margin and the end of the check column. With a
        // margin of 2, a column of 20 and an image of 12, it starts at x + 2 + 3.
        const ui_rect at = {x + m.left + check_width + (check_width - m.left - size.width) / 2 - check_width,
                            y + (p.cell_height - size.height) / 2, size.width, size.height};
        // The box is dimmed when the item cannot be selected or when its check box alone is
        // disabled.
        const bool disabled = !selectable || list_item_check_enabled(list, item) == 0;
        if (name != nullptr)
            draw_item_image(name, p.gfx, at, NO_COLOR, disabled ? STATE_DISABLED : STATE_NORMAL);
    }
    // Skips an image that lies wholly left or right of the content, which saves the costly tinted
    // copy for something that would be clipped away.
    if (image != nullptr && image_rect.width > 0 && image_rect.x < p.content.x + p.content.width &&
        image_rect.x + image_rect.width > p.content.x)
        draw_item_image(image, p.gfx, image_rect, tint, state);
    // Runs from the start of the text to the right edge of the row at full cell height. Besides
    // clipping the text, it is what gets recorded as the label's rectangle and the default place
    // for children.
    const ui_rect label_clip = {text_rect.x, y, x + p.row_width - text_rect.x, p.cell_height};
    if (label != nullptr && label[0] != 0) {
        ui_text_format format = p.format;
        // std::max turns NO_STATE into 0; without it, -1 would become a huge unsigned state.
        format.part_state = static_cast<uint32_t>(
            !selectable && int_of(list, ATTR_AUTO_SENSITIVE) == 1 ? STATE_DISABLED : std::max(state, 0));
        (void)_ui_gfx_set_fg_color(p.gfx, text);
        ui_rect box = text_rect;
        (void)_ui_ftext_draw_lines(label, &format, own_text ? p.text_flags | UI_FTEXT_RUN_COLOR : p.text_flags,
                                   p.label_stop_count, p.stops, 0, p.font, &box,
                                   int_of(list, ATTR_LABEL_ALIGNMENT), 3, &label_clip, p.gfx);
    }
    // label may point into this buffer, so it has to live until the text is drawn.
    freemem(cut);
    if (item == p.focus_entry && p.focused) {
        // The focus covers the full cell, or the label's box in the item highlight style. An item
        // without text in that style gets it around its image.
        ui_rect around = {x, y, std::max(p.row_width, p.cell_width), p.cell_height};
        if (p.look.highlight_style == UI_HIGHLIGHT_ITEM)
            around = text_rect.width > 0 ? label_box : image_rect;
        if (focus_cues_shown(list))
            (void)_ui_gfx_draw_focus_rect(p.gfx, &around);
        if (p.focus_out != nullptr)
            *p.focus_out = around;
    }
    record_label(p, item, label_clip);
    place_children(p, item, row, label_clip);
}

// Draws count items from first at the section origin: true while the
// drawing reached into the content.
void draw_items(painter& p, int32_t first, int32_t count, int32_t x0, int32_t y0, int32_t skipped_rows)
{
    // Three arrangements share one loop: columns filled downwards, rows filled to the right, and a
    // plain vertical list. Each differs in where it starts and how it steps to the next item.
    const bool column_flow = is_column_flow(p.list);
    const bool vertical = is_vertical(p.list);
    const int32_t per_row = std::max(1, int_of(p.list, ATTR_LIST_CELL_COLUMNS));
    const int32_t per_column = std::max(1, int_of(p.list, ATTR_LIST_CELL_ROWS));
    int32_t index = 0;
    int32_t x = x0;
    int32_t y = y0;
    if (column_flow) {
        // In column flow the horizontal scroll position counts columns. With 5 items in a column
        // and position 2, drawing starts at item 10, at the content's left edge.
        index = per_column * int_of(p.list, ATTR_LIST_H_SCROLL_POS);
        x = p.content.x;
    } else if (!vertical) {
        // The caller has already moved y0 past the skipped rows, so the index must skip the same
        // items: 3 rows of 4 start at item 12.
        index = per_row * skipped_rows;
    } else {
        index = skipped_rows;
    }
    const int32_t right = p.content.x + p.content.width;
    const int32_t bottom = p.content.y + p.content.height;
    int32_t in_line = 0;
    for (; index < count; ++index) {
        if (y >= bottom || x >= right)
            break;
        draw_item(p, first + index, x, y);
        ++in_line;
        if (column_flow) {
            y += p.cell_height;
            // A full column sends the next item back to the top and one cell to the right; the row
            // arrangement below does the same with the axes exchanged.
            if (in_line == per_column) {
                in_line = 0;
                y = y0;
                x += p.cell_width;
            }
        } else if (!vertical) {
            x += p.cell_width;
            if (in_line == per_row) {
                in_line = 0;
                x = x0;
                y += p.cell_height;
            }
        } else {
            y += p.cell_height;
        }
    }
}

void draw_sticky_heading(painter& p, int32_t group, int32_t x, int32_t width)
{
    const int32_t height = int_of(p.list, ATTR_LIST_GROUP_HEIGHT);
    ui_gfx off{};
    // The off-screen context is closed on this way out as well, though opening it failed.
    if (_ui_gfx_open_offscreen(p.gfx, width, height, &off) != 0) {
        (void)_ui_gfx_close(&off);
        return;
    }
    // The off-screen area needs an opaque base under the heading, so a List without a background
    // colour uses the window colour.
    fill(&off, p.look.bg != NO_COLOR ? p.look.bg : WINDOW_COLOR, {0, 0, width, height});
    // A copy of the painter lets draw_group_heading work unchanged: same look, hot entry and
    // fonts, but drawing to the off-screen context in its own coordinates.
    painter inner = p;
    inner.gfx = &off;
    inner.full_paint = false;
    // The content now starts at 0, so the heading's x is made relative to it: a content at 5 and a
    // heading scrolled to -25 give -30. That keeps the sideways scroll the same as in the normal
    // heading.
    inner.content = {0, 0, width, height};
    (void)draw_group_heading(inner, group, {x - p.content.x, 0, width, height}, {0, 0, width, height});
    (void)_ui_gfx_alpha_blend(p.gfx, p.content.x, p.content.y, width, height, &off, 0, 0, width, height,
                              STICKY_ALPHA, 1);
    (void)_ui_gfx_close(&off);
}

// Walks down the sections with y as the running top edge. Every section moves y on by its full
// height, drawn or not, so the sections after it land in the right place; the loop ends once y
// passes the bottom.
void draw_sections(painter& p)
{
    const db_handle list = p.list;
    const int32_t group_height = int_of(list, ATTR_LIST_GROUP_HEIGHT);
    const bool headings = group_height > 0 && headings_shown(list);
    const int32_t x = is_column_flow(list) ? p.content.x : p.content.x - int_of(list, ATTR_LIST_H_SCROLL_POS);
    const int32_t position = int_of(list, ATTR_LIST_V_SCROLL_POS);
    // The vertical position counts pixels when headings are shown and rows otherwise. With a cell
    // height of 20, position 3 moves the start up by 3 pixels in the first case and by 60 in the
    // second.
    int32_t y = p.content.y - (headings ? position : position * p.cell_height);
    // Section -1 is the part without a heading. When headings are off, it is the only section
    // drawn.
    const int32_t last = headings ? group_count(list) - 1 : -1;
    const int32_t per_row = is_vertical(list) ? 1 : std::max(1, int_of(list, ATTR_LIST_CELL_COLUMNS));
    const int32_t bottom = p.content.y + p.content.height;
    // The widest of the three, so that a heading covers the content and also the full scrollable
    // width.
    const int32_t heading_width =
        std::max({p.content.width, int_of(list, ATTR_LIST_CELL_WIDTH), int_of(list, ATTR_LIST_GROUP_WIDTH)});
    for (int32_t section = -1; section <= last && y < bottom; ++section) {
        bool scrolled_off = false;
        int32_t expanded = 1;
        if (section >= 0) {
            list_group_info(list, section, {.expanded = &expanded});
            const ui_rect heading = {x, y, heading_width, group_height};
            // A heading wholly above the content is not drawn, and so leaves no record in this
            // paint.
            if (y + group_height > p.content.y)
                heading_in_section(p, section, heading);
            // Must be taken before y moves past the heading. It is true for a heading that is
            // partly off as well.
            scrolled_off = y < p.content.y;
            y += group_height;
        }
        int32_t first = 0;
        const int32_t count = list_group_range(list, section, &first);
        // Rounds up, so 10 items in rows of 4 take 3 rows. Column flow counts 0 rows, which leaves
        // y unchanged.
        const int32_t rows = is_column_flow(list) ? 0 : (count + per_row - 1) / per_row;
        if (expanded != 0 && count > 0) {
            // The whole rows above the content are skipped without drawing them. If the section
            // starts 50 pixels above and a cell is 20 high, 2 rows are skipped and drawing starts
            // 10 pixels above the edge. The limit keeps the count within the section.
            const int32_t skipped = y < p.content.y && !is_column_flow(list)
                                        ? std::min(rows, (p.content.y - y) / p.cell_height)
                                        : 0;
            if (y + rows * p.cell_height > p.content.y || is_column_flow(list))
                draw_items(p, first, count, x, y + skipped * p.cell_height, skipped);
            y += rows * p.cell_height;
        }
        // Drawn after the section's items so that it lies over them, and just while the section
        // still reaches into the content. Once it has scrolled past, the next section's heading
        // can take the place.
        if (section >= 0 && scrolled_off && int_of(list, ATTR_SHOW_GROUP_HEADING) == 1 && y > p.content.y)
            draw_sticky_heading(p, section, x, std::min(heading_width, p.content.width));
    }
}

void draw_empty_label(painter& p)
{
    const char16_t* label = wide_text_or_null(p.list, ATTR_LABEL);
    const int32_t line = std::max(1, int_of(p.list, ATTR_LIST_CELL_HEIGHT) > 0 ? p.cell_height : 1);
    if (label != nullptr && label[0] != 0) {
        ui_size size{0, 0};
        (void)_ui_ftext_measure(label, &p.format, p.text_flags, p.font, &size);
        size.width = std::min(size.width, p.content.width);
        // The height of one line is taken from a sample letter, since the label may have several
        // lines. If that fails, the label's own height serves.
        int32_t font_line = size.height;
        ui_size one{0, 0};
        if (_ui_ftext_measure(u"X", &p.format, p.text_flags, p.font, &one) == 0 && one.height > 0)
            font_line = one.height;
        // The label sits one line below the top if there is room, otherwise it is centred. With a
        // line of 16 and a label of 32, a content 100 high puts it 16 down, while one 40 high puts
        // it 4 down.
        const int32_t top = p.content.height < font_line + size.height ? p.content.y + (p.content.height - size.height) / 2
                                                                       : p.content.y + font_line;
        ui_rect box = {p.content.x + (p.content.width - size.width) / 2, top, size.width, size.height};
        (void)_ui_gfx_set_fg_color(p.gfx, p.look.fg);
        (void)_ui_ftext_draw_in_rect(label, &p.format, p.text_flags, p.font, &box, 2, 3, p.gfx);
    }
    if (p.focused) {
        const int32_t check = int_of(p.list, ATTR_LIST_CHECK_WIDTH);
        // With no item to focus, the first row's place stands in for it, to the right of the check
        // column. The caller gets this rectangle even when a label is shown and no focus rectangle
        // is drawn.
        ui_rect first_row = {p.content.x + check, p.content.y, std::max(p.row_width, p.cell_width), line};
        if ((label == nullptr || label[0] == 0) && focus_cues_shown(p.list))
            (void)_ui_gfx_draw_focus_rect(p.gfx, &first_row);
        if (p.focus_out != nullptr)
            *p.focus_out = first_row;
    }
}

// ---- Header ---------------------------------------------------------------------------------------

void header_column(db_handle list, ui_gfx* gfx, const ui_rect& cell, int32_t column, int32_t state,
                   const ui_rect& whole)
{
    // Draws one header cell for three kinds of caller: a real column, the check-all cell with
    // column -1, and the filler after the last column. The bounds tests below leave an index
    // without data with no arrow and no label.
    const int32_t style = list_style(list);
    const int32_t* arrows = nullptr;
    const int32_t arrow_count = ints_of(list, ATTR_LIST_COLUMN_ARROWS, &arrows);
    const int32_t arrow = column >= 0 && column < arrow_count ? arrows[column] : 0;
    // The sort direction selects the button part, which also supplies the content area and text
    // colour: 0 is unsorted, 1 is up and any other value is down.
    const int32_t part = arrow == 0 ? PART_HEADER_HORZ_BUTTON : (arrow == 1 ? PART_HEADER_HORZ_UP_BUTTON : PART_HEADER_HORZ_DOWN_BUTTON);
    // A button that lets its background through needs the List's frame beneath it first. The frame
    // is laid out over the whole List and clipped to this cell, so its pattern continues across
    // the cells.
    if (_ui_style_part_is_opaque(style, part, state) == 0)
        (void)list_draw_frame(list, whole, &cell, {0, 0}, gfx, false);
    (void)_ui_style_draw_background(gfx, style, part, state, &cell, nullptr, nullptr);
    ui_rect content = cell;
    (void)_ui_style_get_content_rect(style, part, &cell, &content);
    if (arrow != 0) {
        const int32_t arrow_part = arrow == 1 ? PART_HEADER_HORZ_UP_ARROW : PART_HEADER_HORZ_DOWN_ARROW;
        ui_size size{0, 0};
        if (_ui_style_get_image_size(style, arrow_part, nullptr, 0, &size) == 0 && size.width > 0) {
            const ui_rect at = {content.x + content.width - size.width, content.y + (content.height - size.height) / 2,
                                size.width, size.height};
            (void)_ui_style_draw_image(gfx, style, arrow_part, state, nullptr, 0, &at);
            // The arrow takes its width from the right end, so the label cannot run under it.
            content.width -= size.width;
        }
    }
    const char16_t* const* labels = nullptr;
    const int32_t label_count = texts_of(list, ATTR_LIST_COLUMN_LABELS, &labels);
    const char16_t* label = column >= 0 && column < label_count ? labels[column] : nullptr;
    if (label == nullptr || label[0] == 0)
        return;
    const int32_t alignment = int_of(list, ATTR_ALIGNMENT);
    // Alignments 1 and 2 are passed on; every other value becomes 0.
    const int32_t horizontal = alignment == 1 ? 1 : (alignment == 2 ? 2 : 0);
    ui_text_format format = item_text_format(list, part);
    format.part_state = static_cast<uint32_t>(state);
    (void)_ui_gfx_set_fg_color(gfx, text_color(style, part, state, HEADER_TEXT));
    ui_rect box = content;
    (void)_ui_ftext_draw_in_rect(label, &format, item_rich_text_flags(list), int_of(list, ATTR_FONT), &box, horizontal,
                                 3, gfx);
}

} // namespace

// Changes the pixels in place, four bytes each. The tint has red in the lowest byte, the order
// that color_bytes produces.
void list_tint_pixels(uint8_t* pixels, int32_t count, int32_t depth, uint32_t tint_rgb)
{
    const uint8_t tint[3] = {static_cast<uint8_t>(tint_rgb & 0xFF), static_cast<uint8_t>((tint_rgb >> 8) & 0xFF),
                             static_cast<uint8_t>((tint_rgb >> 16) & 0xFF)};
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* pixel = pixels + 4 * static_cast<size_t>(i);
        if (depth == 24) {
            // Transparent pixels keep their bytes; blending them would give them a colour they
            // must not have.
            if ((pixel[3] & UI_IMG_KIND_TRANSPARENT) != 0)
                continue;
            if ((pixel[3] & UI_IMG_KIND_DIRECT) == 0) {
                // A colour index: 255 stays, any other takes its colour.
                if (pixel[0] == UI_IMG_TRANSPARENT_INDEX)
                    continue;
                // The index is passed by value, so it is read before the three colour bytes
                // overwrite it. The kind is changed afterwards, so that the pixel is from then on
                // read as a direct colour.
                color_bytes(pixel[0], pixel);
                pixel[3] = UI_IMG_KIND_DIRECT;
            }
        }
        // The fourth byte is left out, since it holds the pixel's kind at depth 24.
        for (int32_t c = 0; c < 3; ++c)
            pixel[c] = blend(tint[c], pixel[c]);
    }
}

bool list_body_covers_frame(db_handle list)
{
    // As the body's drawing decides: a colour of its own, or an opaque
    // body part; otherwise the frame is drawn under its rows.
    const body_look look = look_of(list, false);
    const int32_t style = list_style(list);
    return look.bg != NO_COLOR || (_ui_style_part_defined(style, PART_LIST_BODY, STATE_NORMAL) != 0 &&
                                   _ui_style_part_is_opaque(style, PART_LIST_BODY, look.body_state) != 0);
}

int list_draw_frame(db_handle list, const ui_rect& rect, const ui_rect* clip, ui_point origin, ui_gfx* gfx,
                    bool parent_background)
{
    // Paints from the back: the parent's background where the frame lets it through, the frame
    // part, then the corner. The body, header and bars are left to the callers.
    const int32_t style = list_style(list);
    const int32_t part = list_frame_part(list);
    int32_t state = STATE_NORMAL;
    const bool is_focus = _ui_get_focus_component() == list;
    if (!sensitive(list))
        state = STATE_DISABLED;
    else if (int_of(list, ATTR_HIGHLIGHT) == 1 && (is_focus || _ui_krn_focus_follows_pointer(list) == 0))
        state = STATE_HOT;
    else if (is_focus)
        state = _ui_focused_draw_state(list, part, STATE_FOCUSED);
    // The clip is set on the context for the calls that take no clip of their own, and has to be
    // lifted again before returning.
    if (clip != nullptr)
        (void)_ui_gfx_set_clip_rects(gfx, clip, 1);
    // A negative part means the List has no frame, and then the parent's background is needed just
    // as for a frame that is not opaque.
    if (parent_background && (part < 0 || _ui_style_part_is_opaque(style, part, state) == 0))
        (void)_ui_krn_parent_draw_background(list, &rect, nullptr, &origin, gfx);
    if (part >= 0)
        (void)_ui_style_draw_background(gfx, style, part, state, &rect, clip, nullptr);
    list_rects rects{};
    if (list_layout_rects(list, {int_of(list, ATTR_WIDTH), int_of(list, ATTR_HEIGHT)}, &rects) == 0) {
        // The corner takes its x and width from the vertical bar and its y and height from the
        // horizontal one. If either bar has no size, the corner is empty and nothing is painted.
        ui_rect corner = {rect.x + rects.vertical_bar.x, rect.y + rects.horizontal_bar.y, rects.vertical_bar.width,
                          rects.horizontal_bar.height};
        if (clip != nullptr)
            corner = intersection(corner, *clip);
        const int32_t background = int_of(list, ATTR_BACKGROUND);
        // Without a background colour the corner can be painted just through the parent, so it is
        // left alone when the caller did not ask for the parent's background.
        if (corner.width > 0 && corner.height > 0 && !(background == NO_COLOR && !parent_background)) {
            if (background == NO_COLOR)
                (void)_ui_krn_parent_draw_background(list, &corner, nullptr, &origin, gfx);
            else
                fill(gfx, background_color(style, PART_SCROLLED_AREA, state, UNFOCUSED_FILL), corner);
        }
    }
    if (clip != nullptr)
        (void)_ui_gfx_set_clip_rects(gfx, nullptr, 0);
    return 0;
}

int list_draw_body(db_handle list, const ui_rect& rect, ui_gfx* gfx, bool focused, bool full_paint, ui_rect* focus)
{
    // Cleared first, so the caller gets an empty rectangle when the focused entry is not drawn in
    // this paint.
    if (focus != nullptr)
        *focus = {0, 0, 0, 0};
    painter p{};
    p.list = list;
    p.gfx = gfx;
    p.look = look_of(list, focused);
    const int32_t style = list_style(list);
    const bool body_defined = _ui_style_part_defined(style, PART_LIST_BODY, STATE_NORMAL) != 0;
    // An opaque body part covers everything, so painting beneath it would be wasted. Otherwise the
    // List's colour, or the parent's background if it has none, goes first.
    if (!body_defined || _ui_style_part_is_opaque(style, PART_LIST_BODY, p.look.body_state) == 0) {
        if (p.look.bg != NO_COLOR) {
            fill(gfx, p.look.bg, rect);
        } else {
            const ui_point origin = {0, 0};
            (void)_ui_krn_parent_draw_background(list, &rect, nullptr, &origin, gfx);
        }
    }
    if (body_defined)
        (void)_ui_style_draw_background(gfx, style, PART_LIST_BODY, p.look.body_state, &rect, nullptr, nullptr);
    p.content = list_content_rect(list, rect);
    p.cell_width = int_of(list, ATTR_LIST_CELL_WIDTH);
    p.cell_height = cell_height_divisor(list);
    // A vertical List that does not wrap has rows as wide as the content; in the other cases a row
    // is one cell, limited to the content's width.
    p.row_width = is_vertical(list) && int_of(list, ATTR_WRAP) == 0 ? p.content.width
                                                                    : std::min(p.content.width, p.cell_width);
    p.focused = focused;
    p.full_paint = full_paint;
    p.focus_entry = int_of(list, ATTR_FOCUS_ITEM);
    // Hot items count just when look_of allows the hot look. A hot heading is taken over by the
    // test below in any case, since its style is its own.
    p.hot_entry = p.look.hot_items ? int_of(list, ATTR_LIST_HOT_ITEM) : NO_ENTRY;
    // Headings are hot by their own parts.
    if (is_group_reference(int_of(list, ATTR_LIST_HOT_ITEM)))
        p.hot_entry = int_of(list, ATTR_LIST_HOT_ITEM);
    p.focus_out = focus;
    p.stop_count = ints_of(list, ATTR_LIST_COLUMN_STOPS, &p.stops);
    p.label_stop_count = list_label_stop_count(p.stop_count, p.stops);
    p.format = item_text_format(list, PART_LIST_ITEM);
    p.text_flags = item_rich_text_flags(list);
    p.font = int_of(list, ATTR_FONT);
    p.check_list = (list_get_type(list) & LIST_CHECK_BIT) != 0;
    // The check column counts as shown until the List has scrolled past its full width: with a
    // column of 20, it is still drawn at position 19 and no longer at 20.
    p.check_column_shown = p.check_list && int_of(list, ATTR_LIST_H_SCROLL_POS) < int_of(list, ATTR_LIST_CHECK_WIDTH);
    static const int32_t check_images[3] = {ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE, ATTR_DONT_CARE_IMAGE};
    // The three sizes are measured once here and not again for every item. Other List types skip
    // the loop.
    for (int32_t i = 0; i < 3 && p.check_list; ++i) {
        ui_image_draw_rec record{};
        record.ref = {DB_HANDLE_ERROR, text_or_null(list, check_images[i])};
        record.hot_x = record.hot_y = -1;
        if (record.ref.name != nullptr && _ui_img_ref_get_size(&record) == 0)
            p.check_sizes[i] = {record.width, record.height};
    }
    // All child rectangles are set to zero before drawing. place_children then fills in those
    // whose entries are drawn, so a child on a row scrolled out of view keeps an empty rectangle
    // and not its old place.
    if (full_paint) {
        const int32_t* rects = nullptr;
        const int32_t count = ints_of(list, ATTR_LIST_CHILD_RECTS, &rects);
        if (count > 0) {
            const std::vector<int32_t> zeros(static_cast<size_t>(count), 0);
            (void)_ui_attr_modify(list, ATTR_LIST_CHILD_RECTS, zeros.data(), count);
        }
    }
    (void)_ui_gfx_set_clip_rects(gfx, &p.content, 1);
    // A List that has groups but no items still goes through the sections, so its headings are
    // drawn.
    if (item_count(list) == 0 && group_count(list) == 0)
        draw_empty_label(p);
    else
        draw_sections(p);
    (void)_ui_gfx_set_clip_rects(gfx, nullptr, 0);
    // Replaces the records of the last full paint as a whole. After painting an empty List this
    // stores an empty list of records.
    if (full_paint)
        (void)_ui_attr_modify(list, ATTR_LIST_LABEL_RECTS, p.label_records.data(),
                              static_cast<int32_t>(p.label_records.size()));
    return 0;
}

int list_draw_header(db_handle list, const ui_rect& rect, ui_gfx* gfx)
{
    if (rect.width <= 0 || rect.height <= 0)
        return 0;
    const int32_t state = sensitive(list) ? STATE_NORMAL : STATE_DISABLED;
    const int32_t shadow = int_of(list, ATTR_LIST_INNER_SHADOW);
    const int32_t check_width = int_of(list, ATTR_LIST_CHECK_WIDTH);
    const bool check_list = (list_get_type(list) & LIST_CHECK_BIT) != 0;
    const int32_t* stops = nullptr;
    const int32_t stop_count = ints_of(list, ATTR_LIST_COLUMN_STOPS, &stops);
    // The List's outer rectangle, worked back from the header's position. header_column needs it
    // to draw the frame in its true place behind each cell.
    const ui_rect whole = {rect.x - int_of(list, ATTR_LEFT_DECOR), rect.y - int_of(list, ATTR_TOP_DECOR),
                           int_of(list, ATTR_WIDTH), int_of(list, ATTR_HEIGHT)};
    // The header scrolls sideways with the rows. Cells that end left of the header are skipped but
    // still move the position on.
    int32_t x = rect.x - int_of(list, ATTR_LIST_H_SCROLL_POS);
    const int32_t right = rect.x + rect.width;
    (void)_ui_gfx_set_clip_rects(gfx, &rect, 1);
    if (check_list) {
        const ui_rect cell = {x, rect.y, shadow + check_width, rect.height};
        // The check-all cell includes the inner shadow, and everything after it starts to its
        // right.
        if (cell.x + cell.width > rect.x && cell.width > 0) {
            header_column(list, gfx, cell, -1, state, whole);
            const int32_t checks = list_check_count(list);
            const int32_t balance = int_of(list, ATTR_LIST_CHECK_STATE);
            // Compares the stored balance with the number of check boxes. With 5 boxes, 5 shows
            // the selected image, -5 the unselected one, and any value between them the don't care
            // image. With no boxes the first test already decides.
            int32_t image = ATTR_DONT_CARE_IMAGE;
            if (checks == 0 || balance == checks)
                image = ATTR_SELECTED_IMAGE;
            else if (balance == -checks)
                image = ATTR_UNSELECTED_IMAGE;
            if (const char* name = text_or_null(list, image)) {
                ui_image_draw_rec record{};
                record.ref = {DB_HANDLE_ERROR, name};
                record.hot_x = record.hot_y = -1;
                if (_ui_img_ref_get_size(&record) == 0) {
                    const ui_rect at = {cell.x + (cell.width - record.width) / 2,
                                        cell.y + (cell.height - record.height) / 2, record.width, record.height};
                    // With no check boxes to act on, the box is dimmed even in a sensitive List.
                    draw_item_image(name, gfx, at, NO_COLOR, checks == 0 || state == STATE_DISABLED ? STATE_DISABLED
                                                                                                     : STATE_NORMAL);
                }
            }
        }
        x += cell.width;
    }
    int32_t left = x;
    for (int32_t column = 0; column < stop_count && left < right; ++column) {
        int32_t width = 0;
        if (column == 0) {
            // The first column also covers the images, and the shadow and check width when no
            // check cell has taken them already.
            width = stops[0] + int_of(list, ATTR_LIST_IMAGE_WIDTH) + (check_list ? 0 : shadow + check_width);
            if (stops[0] < 0)
                width = list_last_column_extent(list, stop_count, stops) + int_of(list, ATTR_LIST_IMAGE_WIDTH);
        } else if (stops[column] < 0) {
            // A negative stop has no end of its own, so the width comes from the computed extent.
            // Stops of 50, 120 and -1 give column 1 a width of 70 and column 2 the extent less
            // 120.
            width = list_last_column_extent(list, stop_count, stops) - stops[column - 1];
        } else {
            width = stops[column] - stops[column - 1];
        }
        const ui_rect cell = {left, rect.y, width, rect.height};
        if (width > 0 && cell.x + cell.width > rect.x)
            header_column(list, gfx, cell, column, state, whole);
        // A column with a negative width is not drawn and must not pull the next ones back to the
        // left.
        left += std::max(0, width);
    }
    // Fills the rest of the header with an empty button, using the index after the last column.
    if (left < right)
        header_column(list, gfx, {left, rect.y, right - left, rect.height}, stop_count, state, whole);
    (void)_ui_gfx_set_clip_rects(gfx, nullptr, 0);
    return 0;
}

int list_draw_foreground(db_handle list, ui_gfx* gfx, const ui_rect* rect)
{
    // Draws the frame first, then the bars, header and body over it. Parts without a size are
    // skipped, and a layout that cannot be computed leaves the frame alone on the screen.
    const ui_point origin = {rect->x, rect->y};
    const ui_rect outer = {rect->x, rect->y, int_of(list, ATTR_WIDTH), int_of(list, ATTR_HEIGHT)};
    if (const int result = list_draw_frame(list, outer, nullptr, origin, gfx, false); result != 0)
        return result;
    list_rects rects{};
    if (list_layout_rects(list, {outer.width, outer.height}, &rects) != 0)
        return 0;
    // The loop indexes this array with BAR_HORIZONTAL and BAR_VERTICAL, so its order must match
    // their values.
    const ui_rect bars[2] = {rects.horizontal_bar, rects.vertical_bar};
    for (int32_t which : {BAR_HORIZONTAL, BAR_VERTICAL}) {
        const db_handle bar = _ui_krn_get_sub_component(list, which);
        // A bar is skipped when it has no room, does not exist or is marked invisible. A bar
        // without the attribute counts as visible.
        if (bars[which].width <= 0 || bars[which].height <= 0 || bar == DB_HANDLE_ERROR ||
            int_or(bar, ATTR_VISIBLE, 1) == 0)
            continue;
        const ui_rect at = {bars[which].x + origin.x, bars[which].y + origin.y, bars[which].width, bars[which].height};
        (void)_ui_krn_draw_foreground(bar, &at, gfx);
    }
    if (rects.header.width > 0 && rects.header.height > 0) {
        const ui_rect at = {rects.header.x + origin.x, rects.header.y + origin.y, rects.header.width,
                            rects.header.height};
        (void)list_draw_header(list, at, gfx);
    }
    if (rects.body.width > 0 && rects.body.height > 0) {
        // The body is drawn off screen and copied over in one step, so the background and rows are
        // not seen being built up. Its coordinates start at 0, 0, and the rectangles recorded by
        // this full paint are therefore relative to the body.
        ui_gfx off{};
        if (_ui_gfx_open_offscreen(gfx, rects.body.width, rects.body.height, &off) == 0) {
            (void)list_draw_body(list, {0, 0, rects.body.width, rects.body.height}, &off,
                                 _ui_get_focus_component() == list, true, nullptr);
            (void)_ui_gfx_copy_area(gfx, rects.body.x + origin.x, rects.body.y + origin.y, rects.body.width,
                                    rects.body.height, &off, 0, 0, 0);
        }
        (void)_ui_gfx_close(&off);
    }
    return 0;
}

int list_parent_draw_background(db_handle list, db_handle asking, const ui_rect* rect, const ui_rect* clip,
                                const ui_point* origin, ui_gfx* gfx)
{
    // A missing origin counts as 0, 0. It shifts the whole layout, so that the part of the List
    // beneath the child falls into the child's own context.
    const ui_point at = origin != nullptr ? *origin : ui_point{0, 0};
    const ui_rect whole = {at.x, at.y, int_of(list, ATTR_WIDTH), int_of(list, ATTR_HEIGHT)};
    // The List and its two bars lie on the frame and get that, with the parent's background where
    // it shows through. Any other child lies on the body and gets the rows behind it.
    if (asking == list || asking == _ui_krn_get_sub_component(list, BAR_HORIZONTAL) ||
        asking == _ui_krn_get_sub_component(list, BAR_VERTICAL))
        return list_draw_frame(list, whole, rect != nullptr ? rect : clip, at, gfx, true);
    list_rects rects{};
    if (list_layout_rects(list, {whole.width, whole.height}, &rects) != 0)
        return 0;
    const ui_rect body = {rects.body.x + at.x, rects.body.y + at.y, rects.body.width, rects.body.height};
    // Not a full paint: these coordinates are shifted by the origin, and recording them would
    // overwrite the positions of the real body. The focus is left out too, so the focus rectangle
    // is not drawn behind the child.
    return list_draw_body(list, body, gfx, false, false, nullptr);
}

} // namespace list
