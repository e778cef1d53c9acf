// This module implements the List's answers built on its geometry: the
// height of a section, the entry under a point, the rectangle of an entry,
// the column stops and the column under an x position, the link under the
// pointer in a rich-text label, the placement of an item's image and text,
// and the style part and margins of the frame. The one parsed label
// document of the link test is process-wide (there is one pointer).
#include <algorithm>
#include <string>

#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/lists/list.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_screen.h"
#include "ui/richtext/rt_html.h"

namespace list {

namespace {

// Distance from a column boundary that still counts as being on it, before list_column_from_x
// scales it for the screen.
constexpr int32_t NEAR_BORDER = 5;
constexpr int32_t LABEL_RECORD = 5; // entry reference, x, y, width, height

// A per_row of 0 means the current column count. The result is used as a divisor, so it is never
// below 1.
int32_t per_row_or_columns(db_handle list, int32_t per_row)
{
    return std::max(1, per_row != 0 ? per_row : int_of(list, ATTR_LIST_CELL_COLUMNS));
}

// The sections in force: every group while headings show, else only -1.
int32_t last_section(db_handle list)
{
    // Section -1 holds the items outside any group, and loops run from -1 up to this value. With
    // three groups and headings shown that is -1, 0, 1, 2; without headings the loop runs just
    // once, for -1.
    return headings_shown(list) ? group_count(list) - 1 : -1;
}

// Section -1 has no heading, so its height here is 0 and its items start right at its top.
int32_t heading_height(db_handle list, int32_t section)
{
    return section >= 0 && headings_shown(list) ? int_of(list, ATTR_LIST_GROUP_HEIGHT) : 0;
}

// Section -1 can't be collapsed and keeps the initial 1.
bool expanded(db_handle list, int32_t section)
{
    int32_t state = 1;
    if (section >= 0)
        list_group_info(list, section, {.expanded = &state});
    return state != 0;
}

// The vertical scroll position in pixels.
int32_t scrolled_pixels(db_handle list)
{
    // The stored position is in pixels while headings show and in rows otherwise. Position 3 with
    // cells 20 high is 60 pixels without headings, but 3 pixels with them.
    const int32_t position = int_of(list, ATTR_LIST_V_SCROLL_POS);
    return headings_shown(list) ? position : position * int_of(list, ATTR_LIST_CELL_HEIGHT);
}

// The stop at index as a position: the last at its computed extent.
int32_t stop_at(db_handle list, int32_t index, int32_t count, const int32_t* stops)
{
    // The index must lie within 0 and count - 1. The last stop's stored value is not used as a
    // position here.
    return index == count - 1 ? list_last_column_extent(list, count, stops) : stops[index];
}

// Chooses the frame's style part from the scroll bars that can be seen. A bar that doesn't exist
// counts as hidden, and the position attribute decides which bars are considered at all.
int32_t frame_part_by_bars(db_handle list)
{
    const auto shown = [&](int32_t which) {
        const db_handle bar = _ui_krn_get_sub_component(list, which);
        return bar != DB_HANDLE_ERROR && int_or(bar, ATTR_VISIBLE, 0) != 0;
    };
    const bool horizontal = shown(BAR_HORIZONTAL);
    const bool vertical = shown(BAR_VERTICAL);
    switch (int_of(list, ATTR_SCROLL_BAR_POSITION)) {
    case 6:
        return vertical ? PART_LIST_VERT_SCROLL : PART_LIST;
    case 8:
        return horizontal ? PART_LIST_HORZ_SCROLL : PART_LIST;
    case 9:
        if (horizontal && vertical)
            return PART_LIST_BOTH_SCROLL;
        if (horizontal)
            return PART_LIST_HORZ_SCROLL;
        return vertical ? PART_LIST_VERT_SCROLL : PART_LIST;
    default:
        return PART_LIST;
    }
}

// The document of the last label field hit-tested, kept while the same
// text is tested at the same place.
struct link_document {
    // Owned here and released through _ui_html_document_free. The text and place below are the key
    // it was built for, so they have to change together with it.
    rt_box* document = nullptr;
    std::u16string text;
    ui_rect place{0, 0, 0, 0};
    int32_t parses = 0;
};

// A function-local static, so the one instance is shared by every list in the process.
link_document& kept_document()
{
    static link_document kept;
    return kept;
}

bool same_place(const ui_rect& a, const ui_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Returns the laid-out document for a label field, parsing again only when the text or the place
// differs from the last call. The result still belongs to the cache: callers must not free it, and
// it is valid only until the next call with another text or place or until
// list_forget_link_document.
rt_box* document_for(db_handle list, const std::u16string& text, const ui_rect& place)
{
    link_document& kept = kept_document();
    if (kept.document != nullptr && kept.text == text && same_place(kept.place, place))
        return kept.document;
    // The previous document is released before the pointer is overwritten below, otherwise it
    // would leak.
    _ui_html_document_free(&kept.document, 0);
    // Laid out as the drawing lays the label out: the engine's own margins
    // round the text.
    ui_html_params params{};
    params.zoom = 100;
    params.style_id = -1;
    params.style_part = -1;
    params.style_state = -1;
    for (int32_t& margin : params.margins)
        margin = -1;
    params.text_color = -1;
    params.background_color = -1;
    params.link_color = -1;
    params.base_font = int_of(list, ATTR_FONT);
    params.size_index = 7;
    params.encoding = 2;
    params.image_alignment = 0;
    kept.document = _ui_html_parse(text.c_str(), &params);
    // The key is stored even when parsing fails, but a null document never matches above, so the
    // next call tries again.
    kept.text = text;
    kept.place = place;
    ++kept.parses;
    if (kept.document == nullptr)
        return nullptr;
    // The layout needs the width first; the extent then starts at the place's own x and y.
    // list_link_at can therefore hit-test with the pointer position untranslated.
    _ui_html_layout(kept.document, place.width);
    ui_rect extent = {place.x, place.y, 0, 0};
    _ui_html_get_extent(kept.document, &extent);
    return kept.document;
}

// The tab-separated field of a label at index (the last field takes the rest).
std::u16string field_of(const char16_t* text, int32_t index)
{
    // For "ab", "cd", "ef" joined by tabs, index 1 skips one tab, collects "cd" and stops at the
    // second tab. An index beyond the last field gives an empty string.
    std::u16string field;
    int32_t at = 0;
    for (const char16_t* c = text; *c != 0; ++c) {
        if (*c == u'\t' && at < index) {
            ++at;
            continue;
        }
        if (*c == u'\t' && at == index)
            break;
        if (at == index)
            field.push_back(*c);
    }
    return field;
}

} // namespace

// Gives a section's full height, heading included. list_entry_from_point and list_entry_rect both
// add these heights up to find where a section starts, so a change here moves both answers alike.
int32_t list_section_height(db_handle list, int32_t section, int32_t per_row)
{
    const int32_t heading = heading_height(list, section);
    const int32_t count = list_group_range(list, section, nullptr);
    // A collapsed or empty section takes up only its heading, which is 0 for section -1.
    if (!expanded(list, section) || count == 0)
        return heading;
    // In column flow items fill downwards, so the height is the item count up to the visible rows:
    // 3 items with 10 rows take 3. Otherwise the division rounds up: 7 items at 3 per row take 3
    // rows.
    const int32_t rows = is_column_flow(list) ? std::min(count, int_of(list, ATTR_LIST_CELL_ROWS))
                                              : (count + per_row_or_columns(list, per_row) - 1) /
                                                    per_row_or_columns(list, per_row);
    return heading + rows * int_of(list, ATTR_LIST_CELL_HEIGHT);
}

// Finds the entry under a point by removing the inner shadow, walking the sections by height and
// then computing the cell within the section found. It returns an item index, a group reference
// for a heading, or NO_ENTRY, in which case where may tell the direction of the miss.
int32_t list_entry_from_point(db_handle list, ui_point point, bool clip, const hit_out& out)
{
    int32_t where = 0;
    // Every return goes through this lambda so that the requested outputs are filled in on each
    // path. The marker is cleared only for a miss, since a hit sets it beforehand, and the link
    // test runs only when a caller asked for it and there is an entry.
    const auto answer = [&](int32_t entry) {
        if (out.where != nullptr)
            *out.where = where;
        if (out.on_marker != nullptr && entry == NO_ENTRY)
            *out.on_marker = 0;
        if ((out.on_link != nullptr || out.link_help != nullptr) && entry != NO_ENTRY) {
            int32_t help = 0;
            const int32_t link = list_link_at(list, point, entry, &help);
            if (out.on_link != nullptr)
                *out.on_link = link;
            if (out.link_help != nullptr)
                *out.link_help = help;
        } else {
            if (out.on_link != nullptr)
                *out.on_link = 0;
            if (out.link_help != nullptr)
                *out.link_help = 0;
        }
        return entry;
    };
    const int32_t cell_height = int_of(list, ATTR_LIST_CELL_HEIGHT);
    // An unmeasured List has no cells to be in.
    if (cell_height <= 0)
        return answer(NO_ENTRY);
    const int32_t cell_width = cell_width_divisor(list);
    const bool flow = is_column_flow(list);
    const int32_t shadow = int_of(list, ATTR_LIST_INNER_SHADOW);
    const int32_t x = point.x - shadow;
    const int32_t y = point.y - shadow;
    const int32_t cell_rows = std::max(1, int_of(list, ATTR_LIST_CELL_ROWS));
    const int32_t cell_columns = std::max(1, int_of(list, ATTR_LIST_CELL_COLUMNS));
    const int32_t visible_width = cell_columns * cell_width;
    const int32_t visible_height =
        headings_shown(list) ? int_of(list, ATTR_LIST_V_SCROLL_SIZE) : cell_rows * cell_height;
    // Clipping applies along the scrolling direction: left and right for column flow, up and down
    // for the other layouts. Without it, a point outside the visible area can still reach an entry
    // scrolled out of view.
    if (clip) {
        if (flow && (x < 0 || x >= visible_width)) {
            where = x < 0 ? WHERE_LEFT : WHERE_RIGHT;
            return answer(NO_ENTRY);
        }
        if (!flow && (y < 0 || y >= visible_height)) {
            where = y < 0 ? WHERE_UP : WHERE_DOWN;
            return answer(NO_ENTRY);
        }
    }
    // The top of the content relative to the view, negative once scrolled. Scrolled by 40 with
    // sections 60 and 100 high, y = 30 passes the first, which ends at 20, and falls in the
    // second, which ends at 120.
    int32_t top = -scrolled_pixels(list);
    if (y < top) {
        where = flow ? 0 : WHERE_UP;
        return answer(NO_ENTRY);
    }
    int32_t section = -1;
    for (; section <= last_section(list); ++section) {
        const int32_t height = list_section_height(list, section, 0);
        if (y < top + height)
            break;
        top += height;
    }
    // The point is below the last section.
    if (section > last_section(list)) {
        where = flow ? 0 : WHERE_END;
        return answer(NO_ENTRY);
    }
    const int32_t heading = heading_height(list, section);
    if (heading > 0 && y < top + heading) {
        if (out.on_marker != nullptr) {
            const int32_t* button = nullptr;
            const int32_t h_scroll = int_of(list, ATTR_LIST_H_SCROLL_POS);
            // The button rectangle is relative to the heading's own top left, so the horizontal
            // scroll is added to x and the section's top is taken off y. Fewer than four stored
            // values means there is no button to hit, and the size test must come first because it
            // also fills in the pointer.
            const bool on = ints_of(list, ATTR_LIST_GROUP_BUTTON_RECT, &button) >= 4 &&
                            x + h_scroll >= button[0] && x + h_scroll < button[0] + button[2] &&
                            y - top >= button[1] && y - top < button[1] + button[3];
            *out.on_marker = on ? 1 : 0;
        }
        return answer(group_reference(section));
    }
    if (!expanded(list, section))
        return answer(NO_ENTRY);
    const int32_t row = (y - top - heading) / cell_height;
    int32_t index = 0;
    if (flow) {
        // The horizontal position counts columns here, not pixels. With 10 rows per column, row 2
        // in the second visible column while scrolled by 3 columns gives 2 + (1 + 3) * 10 = 42.
        index = row + (x / cell_width + int_of(list, ATTR_LIST_H_SCROLL_POS)) * cell_rows;
    } else if (is_vertical(list)) {
        index = row;
    } else {
        // Space to the right of the last column belongs to no item; without this test the division
        // would run on into the next row's items.
        if (x >= cell_columns * cell_width)
            return answer(NO_ENTRY);
        // Items fill each row from the left, so row 2 and column 1 of 4 columns give index 9.
        index = row * cell_columns + x / cell_width;
    }
    int32_t first = 0;
    const int32_t count = list_group_range(list, section, &first);
    // The cell exists in the grid but lies past the section's last item, as in a partly filled
    // last row or column.
    if (index >= count) {
        where = flow ? WHERE_END : WHERE_DOWN;
        return answer(NO_ENTRY);
    }
    // A point far enough left of the content, possible when not clipped, gives a negative column
    // and so a negative index.
    if (index < 0)
        return answer(NO_ENTRY);
    // The index counts within the section; adding the section's first item makes it an index into
    // the whole list.
    const int32_t item = first + index;
    if (out.on_marker != nullptr) {
        const int32_t offset = x + int_of(list, ATTR_LIST_H_SCROLL_POS);
        const bool in_box = list_item_check_visible(list, item) != 0 && offset >= 0 &&
                            offset < int_of(list, ATTR_LIST_CHECK_WIDTH);
        // In a check list that allows neither selection nor dragging, a press has nothing else to
        // do, so the whole item counts as its marker.
        const bool check_only = list_get_type(list) == UI_CHECK_LIST &&
                                int_of(list, ATTR_SELECTION_POLICY) == UI_NO_SELECT &&
                                int_of(list, ATTR_VALID_DRAG_SITE) == 0;
        *out.on_marker = in_box || check_only ? 1 : 0;
    }
    return answer(item);
}

// The counterpart of list_entry_from_point: the rectangle of an item or heading. With origin it is
// placed within the list's content area, otherwise it starts from 0, and with scrolled the scroll
// position is taken off. Returns -1 and leaves out untouched when the entry is in no section in
// force.
int list_entry_rect(db_handle list, int32_t entry, bool origin, bool scrolled, ui_rect* out)
{
    if (entry == NO_ENTRY)
        return -1;
    list_rects rects{};
    (void)list_layout_rects(list, {int_of(list, ATTR_WIDTH), int_of(list, ATTR_HEIGHT)}, &rects);
    const ui_rect body = list_content_rect(list, rects.body);
    const int32_t cell_width = int_of(list, ATTR_LIST_CELL_WIDTH);
    const int32_t cell_height = int_of(list, ATTR_LIST_CELL_HEIGHT);
    ui_rect rect = {origin ? body.x : 0, origin ? body.y : 0, cell_width, cell_height};
    int32_t top = rect.y - (scrolled ? scrolled_pixels(list) : 0);
    const bool group = is_group_reference(entry);
    for (int32_t section = -1; section <= last_section(list); ++section) {
        int32_t first = 0;
        const int32_t count = list_group_range(list, section, &first);
        const int32_t heading = heading_height(list, section);
        // A heading spans the whole content width, whatever the width of a cell.
        if (group && group_of_reference(entry) == section) {
            *out = {rect.x, top, body.width, heading};
            return 0;
        }
        if (!group && entry >= first && entry < first + count) {
            const int32_t index = entry - first;
            const int32_t items_top = top + heading;
            if (is_column_flow(list)) {
                const int32_t rows = std::max(1, int_of(list, ATTR_LIST_CELL_ROWS));
                // Index 23 with 10 rows is column 2, row 3. As in the hit test, the horizontal
                // position counts whole columns here.
                const int32_t column = index / rows - (scrolled ? int_of(list, ATTR_LIST_H_SCROLL_POS) : 0);
                rect.x += column * cell_width;
                rect.y = items_top + index % rows * cell_height;
            } else if (is_vertical(list)) {
                rect.y = items_top + index * cell_height;
                rect.width = body.width;
            } else {
                // The inverse of the hit test's formula: index 9 with 4 columns is column 1 of row
                // 2.
                const int32_t columns = std::max(1, int_of(list, ATTR_LIST_CELL_COLUMNS));
                rect.x += index % columns * cell_width;
                rect.y = items_top + index / columns * cell_height;
            }
            *out = rect;
            return 0;
        }
        top += list_section_height(list, section, 0);
    }
    return -1;
}

// Turns a column stop into an x position in the list. A stop equal to the count is the right end
// of the cell, and one out of range, such as the -1 that the header passes for the left edge of
// column 0, is the content's left edge.
int32_t list_column_x(db_handle list, int32_t stop)
{
    const int32_t* stops = nullptr;
    const int32_t count = ints_of(list, ATTR_LIST_COLUMN_STOPS, &stops);
    int32_t value = 0;
    if (stop > count || stop < 0)
        value = 0;
    else if (stop == count)
        value = int_of(list, ATTR_LIST_CELL_WIDTH);
    else
        value = stop_at(list, stop, count, stops);
    // With three stops beginning at 50, scrolled by 10, a shadow of 2 and a left decoration of 1,
    // stop 0 lies at 50 - 10 + 2 + 1 = 43.
    return value - int_of(list, ATTR_LIST_H_SCROLL_POS) + int_of(list, ATTR_LIST_INNER_SHADOW) +
           int_of(list, ATTR_LEFT_DECOR);
}

// Finds the column at an x position. Asking for near_border also changes the answer: a point just
// right of a boundary reports the column to its left, and a point beyond the last column gives -1.
// Without it, such a point gives the column count.
int32_t list_column_from_x(db_handle list, int32_t x, int32_t* near_border, int32_t* check_column)
{
    const int32_t* stops = nullptr;
    const int32_t count = ints_of(list, ATTR_LIST_COLUMN_STOPS, &stops);
    const int32_t shadow = int_of(list, ATTR_LIST_INNER_SHADOW);
    const int32_t check_width = int_of(list, ATTR_LIST_CHECK_WIDTH);
    // Stops are measured from where the label text begins, so the scroll is added and the image,
    // shadow and check box widths are taken off before comparing.
    const int32_t c = x + int_of(list, ATTR_LIST_H_SCROLL_POS) - int_of(list, ATTR_LIST_IMAGE_WIDTH) - shadow -
                      check_width;
    int32_t r = count;
    for (int32_t i = 0; i < count; ++i)
        if (c <= stop_at(list, i, count, stops)) {
            r = i;
            break;
        }
    int32_t answer = r;
    int32_t near = 0;
    if (near_border != nullptr) {
        const int32_t slack = _ui_scale(NEAR_BORDER);
        if (count == 0)
            answer = -1;
        else if (r > 0 && c - stop_at(list, r - 1, count, stops) < slack) {
            // The boundary belongs to the column it ends, the one a drag resizes. With stops 50,
            // 120, 200 and a slack of 5, 53 lies in column 1 but answers column 0 near its border,
            // and 47 answers column 0 as well.
            answer = r - 1;
            near = 1;
        } else if (r < count && stop_at(list, r, count, stops) - c < slack) {
            near = 1;
        } else if (r == count) {
            answer = -1;
        }
    }
    int32_t in_check = 0;
    if (check_column != nullptr) {
        // The scroll is left out here: the check column is tested against the unscrolled x.
        in_check = list_get_type(list) == UI_TAB_CHECK_LIST && x - shadow - check_width < 0 ? 1 : 0;
        *check_column = in_check;
    }
    // The check column wins over a nearby boundary, so a press there toggles the check boxes and
    // doesn't start a resize.
    if (near_border != nullptr)
        *near_border = in_check != 0 ? 0 : near;
    return answer;
}

// Tests whether a point in an entry's label is on a link. It returns 1 only for a link target,
// which it stores in ATTR_LINK; help text found at the point is stored and reported separately
// through help, even where there is no target.
int32_t list_link_at(db_handle list, ui_point point, int32_t entry, int32_t* help)
{
    if (help != nullptr)
        *help = 0;
    const int32_t* records = nullptr;
    const int32_t count = ints_of(list, ATTR_LIST_LABEL_RECTS, &records) / LABEL_RECORD;
    const int32_t* record = nullptr;
    // The loop doesn't stop at a match, so the last record for the entry is the one used.
    for (int32_t i = 0; i < count; ++i)
        if (records[i * LABEL_RECORD] == entry)
            record = records + i * LABEL_RECORD;
    if (record == nullptr)
        return 0;
    const ui_rect box = {record[1], record[2], record[3], record[4]};
    if (point.x < box.x || point.y < box.y || point.x >= box.x + box.width || point.y >= box.y + box.height)
        return 0;
    const bool group = is_group_reference(entry);
    const char16_t* label = nullptr;
    if (group)
        list_group_info(list, group_of_reference(entry), {.label = &label});
    else {
        const char16_t* const* labels = nullptr;
        if (entry >= 0 && entry < texts_of(list, ATTR_LABELS, &labels))
            label = labels[entry];
    }
    // The test takes the pointer's address, so it gets a copy; label must keep its start because
    // field_of counts tabs from there.
    const char16_t* rich = label;
    if (rich == nullptr || _ui_html_is_html_text(&rich) == 0)
        return 0;
    // The field under the point, between the column stops.
    int32_t field = 0;
    // A heading's label is one field over the whole box; only item labels are split at the column
    // stops.
    int32_t left = 0;
    int32_t right = box.width;
    if (!group) {
        const int32_t* stops = nullptr;
        const int32_t stop_count = ints_of(list, ATTR_LIST_COLUMN_STOPS, &stops);
        const int32_t offset = point.x - box.x;
        // A negative stop ends the walk and leaves the field open to the box's right edge. With
        // stops 50, 120, -1 and a box 300 wide, offset 130 gives field 2 from 120 to 300.
        for (int32_t i = 0; i < stop_count && stops[i] >= 0; ++i) {
            if (offset < stops[i]) {
                right = stops[i];
                break;
            }
            left = stops[i];
            ++field;
        }
    }
    const std::u16string text = field_of(label, field);
    // Each field is its own document, placed and laid out in its column, so moving the pointer to
    // another column means a new parse.
    rt_box* document = document_for(list, text, {box.x + left, box.y, right - left, box.height});
    if (document == nullptr)
        return 0;
    const char* target = nullptr;
    const char16_t* help_text = nullptr;
    _ui_html_box_link(_ui_html_hit_test(document, point.x, point.y), &target, &help_text);
    if (help_text != nullptr) {
        (void)_ui_attr_modify_str(list, ATTR_LIST_LINK_HELP_TEXT, help_text);
        if (help != nullptr)
            *help = 1;
    }
    if (target == nullptr)
        return 0;
    (void)_ui_attr_modify_str(list, ATTR_LINK, target);
    return 1;
}

// The count of parses since the process started, failed ones included; forgetting the document
// doesn't reset it.
int32_t list_link_parses()
{
    return kept_document().parses;
}

// Frees the shared document and clears its key. The next link test then parses afresh.
void list_forget_link_document()
{
    link_document& kept = kept_document();
    _ui_html_document_free(&kept.document, 0);
    kept.text.clear();
    kept.place = {0, 0, 0, 0};
}

// Places an item's image and text within its cell. The two rectangles are both input and output:
// on entry their sizes give the image box and the text size, on return they hold the final
// positions, or zeros for a part that is absent.
int list_place_label(db_handle list, const ui_rect& cell, ui_size image_size, ui_rect* image, ui_rect* text)
{
    const margins m = style_part_margins(list, PART_LIST_ITEM);
    const int32_t check_width = int_of(list, ATTR_LIST_CHECK_WIDTH);
    // Both sizes are copied out first because the rectangles are overwritten at the end.
    const ui_size image_box = {image->width, image->height};
    const ui_size text_size = {text->width, text->height};
    const bool with_image = image_box.width > 0 || image_box.height > 0;
    const bool with_text = text_size.width > 0 || text_size.height > 0;
    ui_label_content label{};
    // The check box takes its width off the left of the cell before the label is laid out in the
    // rest.
    label.rect = {cell.x + check_width, cell.y, cell.width - check_width, cell.height};
    // A part without margins gives no negative one.
    label.left_margin = std::max(0, m.left - 1);
    label.top_margin = std::max(0, m.top - 1);
    label.right_margin = m.right;
    label.bottom_margin = m.bottom;
    label.format.style_part = -1;
    label.alignment = int_of(list, ATTR_BUTTON_ALIGNMENT);
    label.image = with_image ? "" : nullptr;
    label.text = with_text ? u"" : nullptr;
    // The layout works with the image box and not the image itself, so labels line up whatever
    // each image's size. The image is then centred in the box: one 16 wide in a box of 32 moves 8
    // to the right.
    label.image_size = with_image ? image_box : ui_size{0, 0};
    label.text_size = with_text ? text_size : ui_size{0, 0};
    (void)_ui_label_layout(&label, UI_LABEL_MEASURED);
    *image = with_image ? ui_rect{label.rect.x + label.image_position.x + (image_box.width - image_size.width) / 2,
                                  label.rect.y + label.image_position.y + (image_box.height - image_size.height) / 2,
                                  image_size.width, image_size.height}
                        : ui_rect{0, 0, 0, 0};
    *text = with_text ? ui_rect{label.rect.x + label.text_position.x, label.rect.y + label.text_position.y,
                                text_size.width, text_size.height}
                      : ui_rect{0, 0, 0, 0};
    return 0;
}

// Returns the style part that draws the frame, or -1 when all four decoration widths are 0 and
// there is no frame to draw.
int32_t list_frame_part(db_handle list)
{
    if (int_of(list, ATTR_LEFT_DECOR) == 0 && int_of(list, ATTR_TOP_DECOR) == 0 &&
        int_of(list, ATTR_RIGHT_DECOR) == 0 && int_of(list, ATTR_BOTTOM_DECOR) == 0)
        return -1;
    return frame_part_by_bars(list);
}

// All four outputs are written without a test, so none may be null. An undecorated list gets
// zeros.
int list_frame_margins(db_handle list, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom)
{
    // The frame widths come from these margins, so the part is chosen by
    // the bars alone here.
    const margins m = int_of(list, ATTR_DECORATED) != 0 ? style_part_margins(list, frame_part_by_bars(list))
                                                        : margins{0, 0, 0, 0};
    *left = m.left;
    *top = m.top;
    *right = m.right;
    *bottom = m.bottom;
    return 0;
}

} // namespace list

// Releases what the lists keep for the whole process rather than per list: the link test's
// document and the typed text.
void _ui_lists_close()
{
    list::list_forget_link_document();
    list::list_forget_typed_text();
}
