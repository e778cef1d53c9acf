// This module implements the List's geometry: the one cell size of all
// items (labels, images and the check column), the column header and group
// heading sizes, the column stops in pixels, the preferred and minimum
// size, the rectangles of header, body and bars, the cell grid that fits
// the body, the scroll ranges, and the two ScrollBar sub-components. All
// sizes are display pixels; an average character is the character width of
// the ListItem font.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/components/items/internal/item_text.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/scrolling/internal/scrolling_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/graphics/gfx_label.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_screen.h"

namespace list {

namespace {

// Upper bound for computed widths and heights. list_compute_preferred_size adds up in 64 bits and
// cuts the sum down to this only at the end.
constexpr int32_t SIZE_LIMIT = 32767;
// Space set beside a group heading's image and beside its button. It is scaled for the display and
// added only when the image or button has a width.
constexpr int32_t GROUP_GAP = 8;

// The displayed size of a part's glyph, or nothing when the style gives the
// part no image.
bool part_glyph(int32_t style, int32_t part, ui_size* size)
{
    *size = {0, 0};
    // A successful query is not enough: a style may answer with an empty size, which counts as no
    // image. One positive side is enough to count as a glyph.
    return _ui_style_get_image_size(style, part, nullptr, 0, size) == 0 && (size->width > 0 || size->height > 0);
}

// An ImageWidth or ImageHeight value as pixels: unset 0, a computed size
// as it is, any other value scaled for the display.
int32_t image_extent(int32_t value)
{
    // NOT_SET is tested before the flag bit, so it is neither stripped as a computed size nor
    // scaled.
    if (value == NOT_SET)
        return 0;
    // list_compute_cell_size marks the sizes it measures itself with COMPUTED_SIZE. Those are
    // already display pixels, so only the flag is removed: 48 | COMPUTED_SIZE gives 48, while a
    // plain 48 goes through _ui_scale. Scaling a computed size would enlarge it twice.
    if ((value & COMPUTED_SIZE) != 0)
        return value & ~COMPUTED_SIZE;
    return _ui_scale(value);
}

// True only for a size the application gave. A size carrying the COMPUTED_SIZE flag counts as not
// set, so that list_compute_cell_size measures the images again rather than taking its own earlier
// result for a request.
bool application_set(int32_t value)
{
    return value != NOT_SET && (value & COMPUTED_SIZE) == 0;
}

// Rounds up for the non-negative counts and pixel extents used here: 10 items in lines of 4 give
// (10 + 3) / 4 = 3 lines. A divisor of 0 or less returns the value itself instead of dividing by
// zero.
int32_t ceil_div(int32_t value, int32_t divisor)
{
    return divisor <= 0 ? value : (value + divisor - 1) / divisor;
}

// The order left, top, right, bottom matters, because callers unpack the result by position.
margins frame_widths(db_handle list)
{
    return {int_of(list, ATTR_LEFT_DECOR), int_of(list, ATTR_TOP_DECOR), int_of(list, ATTR_RIGHT_DECOR),
            int_of(list, ATTR_BOTTOM_DECOR)};
}

// Negative results become 0, for instance when the borders take more than there is.
int32_t clamp_size(int32_t value)
{
    return std::clamp(value, 0, SIZE_LIMIT);
}

// The List's shared bar keyclass of this start of the kernel.
uint16_t& shared_bar_keyclass()
{
    // One value serves every List in the process. list_make_scroll_bars passes its address on, so
    // the keyclass can be kept here between Lists, and list_forget_shared_bar_keyclass resets it.
    static uint16_t keyclass = KRN_NO_KEYCLASS;
    return keyclass;
}

// Counts a measure into an extreme and the number of labels at it.
void take_extreme(int32_t value, int32_t& extreme, int32_t& count)
{
    // A new extreme restarts the count at 1 and an equal value adds to it; smaller values change
    // nothing. After 5, 7, 7 the extreme is 7 with a count of 2.
    if (value > extreme) {
        extreme = value;
        count = 1;
    } else if (value == extreme) {
        ++count;
    }
}

// The widest and tallest label measured with the first d stops: the kept
// extents with the labels added since measured, else every label.
ui_size label_extent(db_handle list, int32_t d, const int32_t* stops)
{
    // Measures as few labels as it can. Without kept measures each call goes through every label;
    // with them, only the labels noted as added since the last call are measured and merged into
    // the kept extremes.
    const char16_t* const* labels = nullptr;
    const int32_t label_count = texts_of(list, ATTR_LABELS, &labels);
    // Read once: every label is measured alike.
    const ui_text_format format = item_text_format(list, PART_LIST_ITEM);
    const int32_t flags = item_rich_text_flags(list);
    const int32_t font = int_of(list, ATTR_FONT);
    list_kept_measures* kept = list_kept(list);
    // The stops are copied because they are part of the key of the kept measures: a label with
    // tabs changes its width when a stop moves, so extents taken with other stops cannot be
    // extended and everything is measured anew.
    const std::vector<int32_t> used(stops, stops + d);
    list_label_extents fresh;
    const bool adding = kept != nullptr && kept->labels.known && kept->labels.stops == used;
    list_label_extents& extents = adding ? kept->labels : fresh;
    // The range covers just the added labels, cut to the current label count. With
    // first_unmeasured 100 and unmeasured 3, labels 100 to 102 are measured.
    const int32_t first = adding ? std::max(0, extents.first_unmeasured) : 0;
    const int32_t end = adding ? std::min(label_count, first + extents.unmeasured) : label_count;
    // A width of -1 marks that no empty label has been measured yet. 0 would not do, since an
    // empty label may really measure 0 wide.
    ui_size empty_size{-1, -1};
    for (int32_t i = first; i < end; ++i) {
        ui_size size{0, 0};
        if (labels[i] == nullptr)
            continue;
        // Empty labels all measure alike: once is enough.
        const bool empty = labels[i][0] == 0;
        if (empty && empty_size.width >= 0) {
            size = empty_size;
        } else if (_ui_ftext_measure_lines(labels[i], &format, flags, d, stops, 0, font, &size) != 0) {
            // A label that cannot be measured is left out of both extremes and their counts; the
            // remaining labels are still measured.
            continue;
        } else if (empty) {
            empty_size = size;
        }
        // Width and height are tracked apart and may come from different labels: 100 by 10 and 40
        // by 30 give an extent of 100 by 30.
        take_extreme(size.width, extents.widest, extents.widest_count);
        take_extreme(size.height, extents.tallest, extents.tallest_count);
    }
    // When adding, extents refers to the kept measures themselves, so this marks the new labels as
    // done and the next call does not count them twice. Otherwise it refers to fresh, which is
    // stored just below.
    extents.unmeasured = 0;
    if (!adding && kept != nullptr) {
        fresh.known = true;
        fresh.stops = used;
        kept->labels = fresh;
    }
    return {extents.widest, extents.tallest};
}

// The most tabs in a label: kept with the labels added since counted, else
// counted in every label.
int32_t most_label_tabs(db_handle list)
{
    // Works like label_extent, but tab counts do not depend on the column stops, so the kept count
    // stays usable when a column is resized.
    const char16_t* const* labels = nullptr;
    const int32_t label_count = texts_of(list, ATTR_LABELS, &labels);
    list_kept_measures* kept = list_kept(list);
    list_tab_extent fresh;
    const bool adding = kept != nullptr && kept->tabs.known;
    list_tab_extent& tabs = adding ? kept->tabs : fresh;
    const int32_t first = adding ? std::max(0, tabs.first_uncounted) : 0;
    const int32_t end = adding ? std::min(label_count, first + tabs.uncounted) : label_count;
    for (int32_t i = first; i < end; ++i)
        take_extreme(count_tabs(labels[i]), tabs.most, tabs.most_count);
    // Clears the pending range in the kept record when adding, so labels already counted are not
    // added to most_count again.
    tabs.uncounted = 0;
    if (!adding && kept != nullptr) {
        fresh.known = true;
        kept->tabs = fresh;
    }
    return tabs.most;
}

} // namespace

int32_t count_tabs(const char16_t* text)
{
    // A null text counts as having no tabs, so callers may pass an unset column label directly.
    int32_t tabs = 0;
    for (const char16_t* c = text; c != nullptr && *c != 0; ++c)
        tabs += *c == u'\t' ? 1 : 0;
    return tabs;
}

int32_t list_item_font(db_handle list)
{
    return _ui_component_style_font(list, PART_LIST_ITEM);
}

int32_t list_char_width(db_handle list)
{
    // Held to at least 1 because list_sync_column_widths divides by it.
    return std::max(1, _ui_font_get_char_width(list_item_font(list)));
}

int list_measure_text(db_handle list, const char16_t* text, int32_t stop_count, const int32_t* stops, ui_size* out)
{
    // Uses the same format, rich text flags and font as label_extent, so a single text measured
    // here can be compared with the kept extents as long as the stops are the same.
    const ui_text_format format = item_text_format(list, PART_LIST_ITEM);
    return _ui_ftext_measure_lines(text, &format, item_rich_text_flags(list), stop_count, stops, 0,
                                   int_of(list, ATTR_FONT), out);
}

// Leaves the arithmetic to the label layout: the margins, alignment, spacing and already known
// part sizes go in, and the natural size of the whole box comes out. A part whose width and height
// are both 0 is treated as absent and brings no spacing with it.
ui_size list_item_box_size(db_handle list, ui_size image, ui_size text)
{
    const margins m = style_part_margins(list, PART_LIST_ITEM);
    const bool with_text = text.width > 0 || text.height > 0;
    const bool with_image = image.width > 0 || image.height > 0;
    ui_label_content label{};
    label.left_margin = m.left;
    label.top_margin = m.top;
    label.right_margin = m.right;
    label.bottom_margin = m.bottom;
    label.format.style_part = -1;
    label.alignment = int_of(list, ATTR_BUTTON_ALIGNMENT);
    // A negative spacing would mean scaled pixels to the label layout.
    label.horizontal_spacing = with_text ? std::max(0, m.left - 1) : 0;
    // The gaps are one pixel less than the margin and held at 0: a margin of 4 gives 3, a margin
    // of 0 gives 0 and not -1.
    label.vertical_spacing = image.height > 0 ? std::max(0, m.top - 1) : 0;
    // Present parts only: the sizes are given, nothing is measured.
    label.image = with_image ? "" : nullptr;
    // The empty strings only mark the parts as present. Their real extents are given in image_size
    // and text_size.
    label.text = with_text ? u"" : nullptr;
    label.image_size = with_image ? image : ui_size{0, 0};
    label.text_size = with_text ? text : ui_size{0, 0};
    (void)_ui_label_get_size(&label, UI_LABEL_MEASURED);
    return {label.natural_width, label.natural_height};
}

int32_t list_label_stop_count(int32_t count, const int32_t* stops)
{
    // A negative last stop stands for a stretching column and is no position a tab can go to, so
    // it is not counted: {80, 160, -50} gives 2, {80, 160, 240} gives 3. The count is tested
    // first, so stops may be null when it is 0.
    return count > 0 && stops[count - 1] < 0 ? count - 1 : count;
}

// Derives the size shared by all cells from labels, images and check column, and stores it with
// the image and check column widths. It reads the stored column stops and column labels, so both
// must be up to date before it runs.
int list_compute_cell_size(db_handle list)
{
    const bool wrap = int_of(list, ATTR_WRAP) != 0;
    const int32_t* stops = nullptr;
    // A wrapping List has no columns, so its labels are measured without stops even if some are
    // stored.
    int32_t stop_count = wrap ? 0 : ints_of(list, ATTR_LIST_COLUMN_STOPS, &stops);
    const bool stretching_last = stop_count > 0 && stops[stop_count - 1] < 0;
    const int32_t d = list_label_stop_count(stop_count, stops);

    const ui_size extent = label_extent(list, d, stops);
    int32_t widest = extent.width;
    int32_t tallest = extent.height;
    // Wrapped cells stand side by side, so the label spacing is made part of the cell width.
    // Labels without any width get none.
    if (widest > 0 && wrap)
        widest += int_of(list, ATTR_LIST_LABEL_SPACING);

    const margins item = style_part_margins(list, PART_LIST_ITEM);
    const bool check_list = (list_get_type(list) & LIST_CHECK_BIT) != 0;
    const int32_t kept_height = int_of(list, ATTR_LIST_CELL_HEIGHT);
    ui_size image{0, 0};
    int32_t check_width = 0;
    int32_t check_height = 0;
    // A nonzero stored height means the cell height holds and only the width is worked out again.
    // Image and check widths then come from their attributes, and no image is measured. Storing 0
    // in the height makes the next call measure everything.
    if (kept_height != 0) {
        // The box height is not used on this path, because the stored cell height stays as it is.
        tallest = 0;
        image = {image_extent(int_of(list, ATTR_IMAGE_WIDTH)), image_extent(int_of(list, ATTR_IMAGE_HEIGHT))};
        check_width = check_list ? int_of(list, ATTR_LIST_CHECK_WIDTH) : 0;
    } else {
        // The font height is the lower bound, so a List with no labels, or only empty ones, still
        // gets rows as tall as a line of text.
        tallest = std::max(tallest, _ui_font_get_height(list_item_font(list)));
        const char* const* symbols = nullptr;
        const int32_t symbol_count = texts_of(list, ATTR_SYMBOL_IMAGES, &symbols);
        // Symbol images count for the height alone; their widths do not enter the cell width here.
        for (int32_t i = 0; i < symbol_count; ++i)
            tallest = std::max(tallest, named_image_size(symbols[i]).height);

        const char* const* item_images = nullptr;
        const int32_t image_count = texts_of(list, ATTR_ITEM_IMAGE, &item_images);
        ui_size measured{0, 0};
        for (int32_t i = 0; i < image_count; ++i) {
            const ui_size one = named_image_size(item_images[i]);
            // The sides grow independently, so the image area fits every item image: 16 by 32 and
            // 24 by 24 give 24 by 32.
            measured = {std::max(measured.width, one.width), std::max(measured.height, one.height)};
        }
        const struct {
            int32_t attribute;
            int32_t measured;
            int32_t* into;
        } sides[] = {{ATTR_IMAGE_WIDTH, measured.width, &image.width},
                     {ATTR_IMAGE_HEIGHT, measured.height, &image.height}};
        // Each side is settled on its own. A size from the application is scaled for use but left
        // untouched in the attribute; with no item images the attribute returns to NOT_SET;
        // otherwise the measured size is stored with COMPUTED_SIZE, so a later pass can tell it
        // from an application's and replace it.
        for (const auto& side : sides) {
            const int32_t value = int_of(list, side.attribute);
            if (application_set(value)) {
                *side.into = _ui_scale(value);
            } else if (image_count == 0) {
                (void)_ui_attr_modify_int(list, side.attribute, NOT_SET);
                *side.into = 0;
            } else {
                (void)_ui_attr_modify_int(list, side.attribute, side.measured | COMPUTED_SIZE);
                *side.into = side.measured;
            }
        }
        // The image column includes the gap to the text, the same one list_item_box_size uses when
        // there is text beside an image. With an image 16 wide and a left margin of 4 it is 19;
        // with no label of any width it stays 16.
        const int32_t image_column = image.width + (image.width > 0 && widest > 0 ? std::max(0, item.left - 1) : 0);
        (void)_ui_attr_modify_int(list, ATTR_LIST_IMAGE_WIDTH, image_column);

        if (check_list) {
            ui_size check{0, 0};
            // The column takes the largest width and height over the three states, so an item that
            // changes state needs no other cell size.
            for (int32_t attribute : {ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE, ATTR_DONT_CARE_IMAGE}) {
                const ui_size one = named_image_size(text_or_null(list, attribute));
                check = {std::max(check.width, one.width), std::max(check.height, one.height)};
            }
            // Only the left margin is added to the width, as the item box that follows has margins
            // of its own. The height takes both margins because it competes with the box height
            // for the cell height.
            check_width = check.width + item.left;
            check_height = check.height + item.top + item.bottom;
        }
        (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_WIDTH, check_width);
    }

    const ui_size box = list_item_box_size(list, image, {widest, tallest});
    // The height is at least 1, since a stored 0 would be read as no kept height on the next call.
    if (kept_height == 0)
        (void)_ui_attr_modify_int(list, ATTR_LIST_CELL_HEIGHT, std::max({box.height, check_height, 1}));

    int32_t box_width = box.width;
    if (d > 0) {
        // Stops count from the left edge of the cell and so include the check column, which is
        // taken off here and added back to cell_width below. With a last label stop of 200 and a
        // check column of 20 the box must be at least 180 wide.
        int32_t extent = stops[d - 1] - check_width;
        const char16_t* const* column_labels = nullptr;
        const int32_t columns = texts_of(list, ATTR_LIST_COLUMN_LABELS, &column_labels);
        // column_labels[d] heads the column after the last label stop. Its text is added so that
        // this header has room too, even when the items have little or nothing in that column.
        if ((list_get_type(list) & LIST_TAB_BIT) != 0 && columns > d)
            extent += item_line_size(list, column_labels[d], PART_HEADER_HORZ_BUTTON).width;
        box_width = std::max(box_width, extent);
    }
    int32_t cell_width = box_width + check_width;
    const int32_t default_width = int_of(list, ATTR_DEFAULT_COLUMN_WIDTH);
    // A default column width fixes the cell width in characters, and wider contents win only when
    // labels are not truncated. With margins of 2 and 2, 10 characters of 7 pixels give 74.
    // Contents of 90 make the cell 90, or 74 with truncation; contents of 50 give 74 either way.
    if (wrap && default_width > 0) {
        const int32_t fixed = item.left + item.right + default_width * list_char_width(list);
        cell_width = cell_width > fixed && int_of(list, ATTR_TRUNCATE_LABEL) == 0 ? cell_width : fixed;
    }
    (void)_ui_attr_modify_int(list, ATTR_LIST_CELL_WIDTH, cell_width);
    // A stretching last stop stays negative and carries the width the contents need: a cell of 220
    // with a check column of 20 stores -200. list_last_column_extent uses it as the least width.
    // The value is written straight into the retrieved array, so list_sync_column_widths is not
    // involved.
    if (stretching_last) {
        int32_t* stored = nullptr;
        if (_ui_attr_retrieve(list, ATTR_LIST_COLUMN_STOPS, &stored) == stop_count && stored != nullptr)
            stored[stop_count - 1] = check_width - cell_width;
    }
    return 0;
}

int list_split_column_labels(db_handle list)
{
    std::vector<std::u16string> fields;
    // Without the tab bit no field is collected and an empty array is stored, which clears labels
    // left from before. "Name\tSize" gives two fields.
    if ((list_get_type(list) & LIST_TAB_BIT) != 0) {
        const char16_t* text = wide_text_or_null(list, ATTR_COLUMN_LABEL);
        std::u16string field;
        bool pending = true;
        for (const char16_t* c = text != nullptr ? text : u""; *c != 0; ++c) {
            if (*c == u'\t') {
                fields.push_back(field);
                field.clear();
                pending = false;
            } else {
                field.push_back(*c);
                pending = true;
            }
        }
        // A trailing tab adds no field; an empty text is one empty field.
        if (pending)
            fields.push_back(field);
    }
    // The pointers are taken only after the last field has been added. Growing the vector of
    // strings could move them and leave earlier pointers dangling.
    std::vector<const char16_t*> texts;
    for (const std::u16string& field : fields)
        texts.push_back(field.c_str());
    return _ui_attr_modify(list, ATTR_LIST_COLUMN_LABELS, texts.data(), static_cast<int32_t>(texts.size())) == -1
               ? -1
               : 0;
}

int list_compute_group_size(db_handle list)
{
    const char16_t* const* labels = nullptr;
    const int32_t count = texts_of(list, ATTR_GROUP_LABELS, &labels);
    // Both sizes are set to 0 and not just left alone, because the preferred size, the scroll
    // range and the bar test read them without asking whether there are groups.
    if (is_column_flow(list) || count == 0) {
        (void)_ui_attr_modify_int(list, ATTR_LIST_GROUP_WIDTH, 0);
        (void)_ui_attr_modify_int(list, ATTR_LIST_GROUP_HEIGHT, 0);
        return 0;
    }
    const int32_t style = int_of(list, ATTR_STYLE_ID);
    int32_t text_width = 0;
    int32_t tallest = 0;
    for (int32_t g = 0; g < count; ++g) {
        // Labels are measured with the expanded part's style only, while the margins below take
        // both states into account.
        const ui_size size = item_line_size(list, labels[g], PART_GROUP_HEADER_EXPANDED);
        text_width = std::max(text_width, size.width);
        tallest = std::max(tallest, size.height);
    }
    const char* const* images = nullptr;
    const int32_t image_count = texts_of(list, ATTR_GROUP_IMAGES, &images);
    int32_t image_width = 0;
    for (int32_t g = 0; g < image_count; ++g) {
        const ui_size size = named_image_size(images[g]);
        tallest = std::max(tallest, size.height);
        image_width = std::max(image_width, size.width);
    }
    // The gap belongs to the image, so headings without images do not lose that space.
    if (image_width > 0)
        image_width += _ui_scale(GROUP_GAP);

    int32_t button_width = 0;
    const int32_t button_pairs[2][2] = {
        {PART_GROUP_HEADER_COLLAPSED_LEFT_BUTTON, PART_GROUP_HEADER_COLLAPSED_RIGHT_BUTTON},
        {PART_GROUP_HEADER_EXPANDED_LEFT_BUTTON, PART_GROUP_HEADER_EXPANDED_RIGHT_BUTTON}};
    for (const auto& pair : button_pairs) {
        ui_size glyph{0, 0};
        // The right button's glyph is asked for only when the left one has none, so a pair
        // contributes one glyph. Taking the maximum over both pairs leaves room for the wider of
        // the collapsed and expanded buttons.
        if (part_glyph(style, pair[0], &glyph) || part_glyph(style, pair[1], &glyph)) {
            button_width = std::max(button_width, glyph.width);
            tallest = std::max(tallest, glyph.height);
        }
    }
    if (button_width > 0)
        button_width += _ui_scale(GROUP_GAP);

    const margins collapsed = style_part_margins(list, PART_GROUP_HEADER_COLLAPSED);
    const margins expanded = style_part_margins(list, PART_GROUP_HEADER_EXPANDED);
    // The larger margin of the two states is used on each side, never below 0, so one stored size
    // fits a heading whether it is collapsed or expanded.
    const auto side = [](int32_t a, int32_t b) { return std::max({a, b, 0}); };
    const int32_t left = side(collapsed.left, expanded.left);
    const int32_t top = side(collapsed.top, expanded.top);
    const int32_t right = side(collapsed.right, expanded.right);
    const int32_t bottom = side(collapsed.bottom, expanded.bottom);
    (void)_ui_attr_modify_int(list, ATTR_LIST_GROUP_HEIGHT, tallest + top + bottom);
    (void)_ui_attr_modify_int(list, ATTR_LIST_GROUP_WIDTH, left + right + button_width + image_width + text_width);
    return 0;
}

int list_compute_header_height(db_handle list)
{
    // Stays 0 without the tab bit. list_set_column_stop takes a height above 0 as the sign that a
    // header is there. The labels come from list_split_column_labels, which has to run first.
    int32_t height = 0;
    if ((list_get_type(list) & LIST_TAB_BIT) != 0) {
        const char16_t* const* labels = nullptr;
        const int32_t count = texts_of(list, ATTR_LIST_COLUMN_LABELS, &labels);
        for (int32_t i = 0; i < count; ++i)
            height = std::max(height, item_line_size(list, labels[i], PART_HEADER_HORZ_BUTTON).height);
        const margins m = style_part_margins(list, PART_HEADER_HORZ_BUTTON);
        height += m.top + m.bottom;
        ui_size part{0, 0};
        // The size the style gives the part is a lower bound on the finished height, margins
        // included. A label 15 high with margins of 3 and 3 makes 21; a style height of 24 then
        // gives 24.
        if (_ui_style_get_size(int_of(list, ATTR_STYLE_ID), PART_HEADER_HORZ_BUTTON, &part) == 0)
            height = std::max(height, part.height);
    }
    return _ui_attr_modify_int(list, ATTR_LIST_HEADER_HEIGHT, height) == -1 ? -1 : 0;
}

// Rebuilds the column stops for the number of tabs now in use. There is one more column than there
// are tabs, so d tabs give d + 1 stops, the last one being the last column's own. A result of no
// tabs stores an empty array.
int list_compute_column_stops(db_handle list, bool keep)
{
    if (int_of(list, ATTR_WRAP) != 0)
        return 0;
    const int32_t label_tabs = most_label_tabs(list);
    const int32_t header_tabs = count_tabs(wide_text_or_null(list, ATTR_COLUMN_LABEL));
    const int32_t* tab_stops = nullptr;
    const int32_t t = ints_of(list, ATTR_TAB_STOPS, &tab_stops);
    // Labels, header text and given tab stops may each ask for more columns than the others; the
    // largest demand decides.
    const int32_t d = std::max({label_tabs, header_tabs, t});

    const int32_t* stored = nullptr;
    const int32_t k = ints_of(list, ATTR_LIST_COLUMN_STOPS, &stored);
    const std::vector<int32_t> old(stored, stored + k);
    std::vector<int32_t> stops;
    if (d + 1 > 1) {
        const int32_t cw = list_char_width(list);
        const int32_t g = int_of(list, ATTR_DEFAULT_TAB);
        const margins item = style_part_margins(list, PART_LIST_ITEM);
        const int32_t m = item.left + item.right;
        for (int32_t i = 0; i < d; ++i) {
            // A stop comes from the first source that has it: the stored stops, the given tab
            // stops, or steps of the default tab. The old last stop is not reused as an inner one,
            // as it may be negative. With cw 7, m 4, g 8, no stored stops and one tab stop of 10,
            // three tabs give 74, then 56 + 4 + 74 = 134, then 112 + 4 + 74 = 190.
            if (i < k - 1)
                stops.push_back(old[static_cast<size_t>(i)]);
            else if (i < t)
                stops.push_back(cw * tab_stops[i] + m);
            else
                stops.push_back((i - t + 1) * g * cw + m + (t > 0 ? stops[static_cast<size_t>(t - 1)] : 0));
        }
        // The last column keeps the stop stored at its place only if the caller asks for it and
        // there was one. Otherwise it becomes NOT_SET and has no width of its own.
        stops.push_back(keep && d < k ? old[static_cast<size_t>(d)] : NOT_SET);
    }
    if (_ui_attr_modify(list, ATTR_LIST_COLUMN_STOPS, stops.data(), static_cast<int32_t>(stops.size())) == -1)
        return -1;
    // Must follow the store above, because the tab stops are derived from the stored column stops.
    if (list_sync_column_widths(list) != 0)
        return -1;
    std::vector<int32_t> arrows;
    if ((list_get_type(list) & LIST_TAB_BIT) != 0) {
        const int32_t* kept = nullptr;
        const int32_t kept_count = ints_of(list, ATTR_LIST_COLUMN_ARROWS, &kept);
        // One arrow entry per column: entries already there keep their place, added columns start
        // at 0, and surplus ones are dropped.
        arrows.assign(static_cast<size_t>(d + 1), 0);
        std::copy(kept, kept + std::min(kept_count, d + 1), arrows.begin());
    }
    return _ui_attr_modify(list, ATTR_LIST_COLUMN_ARROWS, arrows.data(), static_cast<int32_t>(arrows.size())) == -1
               ? -1
               : 0;
}

int list_sync_column_widths(db_handle list)
{
    const int32_t* stops = nullptr;
    const int32_t count = ints_of(list, ATTR_LIST_COLUMN_STOPS, &stops);
    // The resource copy remembers the widths for the next List made from it.
    if (holds(list, ATTR_RESOURCE_ID)) {
        // A List without a usable resource is no error; only the copy is skipped.
        const db_handle resource = _ui_krn_get_resource(list);
        if (resource != DB_HANDLE_ERROR && db_is_key_handle(resource) == 1)
            (void)_ui_attr_modify(resource, ATTR_LIST_COLUMN_STOPS, stops, count);
    }
    const int32_t cw = list_char_width(list);
    const margins item = style_part_margins(list, PART_LIST_ITEM);
    std::vector<int32_t> tabs;
    // Turns pixel stops back into character counts, rounding to the nearest, the reverse of the
    // step in list_compute_column_stops. With cw 7 and margins of 4 in all, a stop of 74 gives (74
    // + 3 - 4) / 7 = 10, and 7 * 10 + 4 is 74 again. The last stop is left out, since no tab leads
    // to it.
    for (int32_t i = 0; i + 1 < count; ++i)
        tabs.push_back((stops[i] + cw / 2 - item.left - item.right) / cw);
    return _ui_attr_modify(list, ATTR_TAB_STOPS, tabs.data(), static_cast<int32_t>(tabs.size())) == -1 ? -1 : 0;
}

int32_t list_column_content_width(db_handle list, int32_t column)
{
    // Finds the width a column needs to show its header and its field in every label in full. Both
    // include their own part's margins, and the wider one wins. Each label is scanned again, so
    // the cost grows with the length of the List.
    int32_t widest = 0;
    if ((list_get_type(list) & LIST_TAB_BIT) != 0) {
        const char16_t* const* headers = nullptr;
        const int32_t header_count = texts_of(list, ATTR_LIST_COLUMN_LABELS, &headers);
        if (column < header_count) {
            const margins header = style_part_margins(list, PART_HEADER_HORZ_BUTTON);
            int32_t width = item_line_size(list, headers[column], PART_HEADER_HORZ_BUTTON).width + header.left + header.right;
            const int32_t* arrows = nullptr;
            const int32_t arrow_count = ints_of(list, ATTR_LIST_COLUMN_ARROWS, &arrows);
            // Room for the arrow is added only while the column shows one, using the glyph for its
            // current direction.
            if (column < arrow_count && arrows[column] != 0) {
                ui_size arrow{0, 0};
                const int32_t part = arrows[column] == 1 ? PART_HEADER_HORZ_UP_ARROW : PART_HEADER_HORZ_DOWN_ARROW;
                if (_ui_style_get_image_size(int_of(list, ATTR_STYLE_ID), part, nullptr, 0, &arrow) == 0)
                    width += std::max(0, arrow.width);
            }
            // The header rectangle is not inset by the inner shadow while the items are, so the
            // first header needs that much more to reach the same stop.
            if (column == 0)
                width += int_of(list, ATTR_LIST_INNER_SHADOW);
            widest = width;
        }
    }
    const margins item = style_part_margins(list, PART_LIST_ITEM);
    const char16_t* const* labels = nullptr;
    const int32_t label_count = texts_of(list, ATTR_LABELS, &labels);
    for (int32_t i = 0; i < label_count; ++i) {
        const char16_t* field = labels[i] != nullptr ? labels[i] : u"";
        // Steps past as many tabs as there are columns before this one. In "a\tbb\tc" column 1
        // starts at "bb" and ends at the next tab. A label with too few tabs stops at its end and
        // yields an empty field.
        for (int32_t tab = 0; tab < column && *field != 0; ++field)
            if (*field == u'\t')
                ++tab;
        if (column > 0 && field == labels[i])
            continue;
        const char16_t* end = field;
        while (*end != 0 && *end != u'\t')
            ++end;
        const std::u16string text(field, end);
        // An empty field asks for no width, not even its margins, so a column without contents can
        // shrink to its header or to 0.
        if (!text.empty())
            widest = std::max(widest, item_line_size(list, text.c_str(), PART_LIST_ITEM).width + item.left + item.right);
    }
    return widest;
}

// Sets the right edge of one column. The stops are running totals, so later columns move along and
// keep their widths: in {80, 160, 240}, giving column 1 a width of 100 puts its stop at 180 and
// the result is {80, 180, 260}. A column out of range changes nothing and returns 0.
int list_set_column_stop(db_handle list, int32_t column, int32_t width, bool automatic, bool redraw)
{
    const int32_t* stored = nullptr;
    const int32_t count = ints_of(list, ATTR_LIST_COLUMN_STOPS, &stored);
    if (column < 0 || column >= count)
        return 0;
    std::vector<int32_t> stops(stored, stored + count);
    const int32_t previous = column > 0 ? stops[static_cast<size_t>(column - 1)] : 0;
    int32_t stop = 0;
    if (automatic) {
        // The content width is turned into a position by adding where the column begins. For the
        // first column that is the check column's width if there is no header, and 0 if there is
        // one.
        const int32_t base = column > 0 ? previous
                                        : (int_of(list, ATTR_LIST_HEADER_HEIGHT) > 0 ? 0 : int_of(list, ATTR_LIST_CHECK_WIDTH));
        stop = list_column_content_width(list, column) + base;
    } else {
        stop = std::max(0, width + previous);
    }
    const auto at = static_cast<size_t>(column);
    // Nothing is stored, measured or redrawn when the stop stays where it is.
    if (stop == stops[at])
        return 0;
    // A stretching last column gets a fixed stop here. Its negative value is no position, so it is
    // replaced and not shifted: {80, 160, -90} with a width of 100 for column 2 becomes {80, 160,
    // 260}.
    if (column == count - 1 && stops[at] < 0) {
        stops[at] = stop;
    } else {
        const int32_t shift = stop - stops[at];
        // A last stop that stretches to the view's edge keeps stretching.
        for (size_t i = at; i < stops.size(); ++i)
            if (stops[i] >= 0)
                stops[i] += shift;
    }
    // The order counts: the cell size reads the stored stops, and the scroll ranges read the cell
    // width that results. Drawing comes last, when all of them agree.
    if (_ui_attr_modify(list, ATTR_LIST_COLUMN_STOPS, stops.data(), count) == -1 || list_sync_column_widths(list) != 0)
        return -1;
    (void)list_compute_cell_size(list);
    (void)list_compute_scroll_ranges(list);
    if (redraw)
        (void)list_update(list, UPDATE_LAYOUT);
    return 0;
}

// Gives the effective last stop. A fixed one is returned as it is; a stretching one takes the room
// left in the body, but no less than the width its contents need. With room for 300, a stop of
// -200 gives 300 and a stop of -350 gives 350.
int32_t list_last_column_extent(db_handle list, int32_t count, const int32_t* stops)
{
    if (count < 1)
        return 0;
    const int32_t s = stops[count - 1];
    if (s >= 0)
        return s;
    list_rects rects{};
    (void)list_layout_rects(list, {int_of(list, ATTR_WIDTH), int_of(list, ATTR_HEIGHT)}, &rects);
    const int32_t room = rects.body.width - int_of(list, ATTR_LIST_INNER_SHADOW) -
                         int_of(list, ATTR_LIST_CHECK_WIDTH) - int_of(list, ATTR_LIST_IMAGE_WIDTH);
    return s != NOT_SET && -s >= room ? -s : room;
}

int list_compute_preferred_size(db_handle list, ui_size* preferred, ui_size* minimum, bool by_contents_width,
                                bool by_contents_height, bool room_for_bars)
{
    const int32_t min_rows = int_of(list, ATTR_MIN_ROWS);
    const int32_t min_columns = int_of(list, ATTR_MIN_COLUMNS);
    // The minimum rows and columns also bind the preferred size, so a smaller visible count is
    // raised to them.
    const int32_t rows = std::max(int_of(list, ATTR_VISIBLE_ROWS), min_rows);
    const int32_t cols = std::max(int_of(list, ATTR_COLUMNS), min_columns);
    const int32_t cw = list_char_width(list);
    const int32_t ch = int_of(list, ATTR_LIST_CELL_HEIGHT);
    const int32_t s = int_of(list, ATTR_LIST_INNER_SHADOW);
    const auto [left, top, right, bottom] = frame_widths(list);
    const bool when_needed = int_of(list, ATTR_SCROLL_BARS_WHEN_NEEDED) != 0;
    int32_t horizontal = 0;
    int32_t vertical = 0;
    _ui_scrollbars_from_position(list, &horizontal, &vertical);
    // Bars shown permanently are added here from the start. Those shown when needed stay at 0,
    // because whether they appear depends on the size still being worked out; they are added near
    // the end.
    const int32_t hs = !when_needed && horizontal ? int_of(list, ATTR_HORZ_SCROLL_HEIGHT) : 0;
    const int32_t vs = !when_needed && vertical ? int_of(list, ATTR_VERT_SCROLL_WIDTH) : 0;

    // The sums are 64-bit because counts from the application times a cell or character size can
    // go past 32 bits. Without a minimum count that side starts from 0, with no borders or bars
    // added.
    int64_t min_width = min_columns < 1 ? 0 : int64_t{vs} + int64_t{min_columns} * cw + 2 * s + right + left;
    int64_t min_height = min_rows < 1 ? 0 : 2 * s + int64_t{hs} + int64_t{min_rows} * ch + bottom + top;

    const bool by_contents = int_of(list, ATTR_SIZE_BY_CONTENTS) != 0;
    const bool wrap = int_of(list, ATTR_WRAP) != 0;
    const int32_t cell_width = int_of(list, ATTR_LIST_CELL_WIDTH);
    int64_t width = 0;
    int64_t height = 0;
    // A side that does not follow the contents is sized from the requested rows and columns. In a
    // wrapping List the width also fits the requested number of cells across.
    if (!(by_contents && by_contents_width)) {
        width = int64_t{cols} * cw;
        const int32_t horz_cells = int_of(list, ATTR_HORZ_CELLS);
        if (wrap && horz_cells > 0)
            width = std::max(width, int64_t{cell_width} * horz_cells);
    }
    if (!(by_contents && by_contents_height))
        height = int64_t{ch} * rows;
    if (by_contents) {
        // An empty List is sized as if it had one item. From here on o stands for the number of
        // rows that the height must hold.
        int32_t o = std::max(1, item_count(list));
        if (by_contents_width)
            width = cell_width;
        if (wrap) {
            // Filling column by column, 10 items with 4 cells down take 3 cells of width and 4
            // rows. Filling row by row, 10 items with 4 cells across take 4 cells of width and 3
            // rows. An unset count puts all items in one line.
            if (is_vertical(list)) {
                int32_t v = int_of(list, ATTR_VERT_CELLS);
                if (v < 1)
                    v = o;
                if (by_contents_width)
                    width *= ceil_div(o, v);
                o = v;
            } else {
                int32_t u = int_of(list, ATTR_HORZ_CELLS);
                if (u < 1)
                    u = o;
                if (by_contents_width)
                    width *= u;
                o = ceil_div(o, u);
            }
        }
        if (by_contents_width) {
            // The widest group heading can widen the contents, but the cap in columns is applied
            // afterwards and so wins over it. Bars and borders come on top of the capped width.
            width = std::max<int64_t>(width, int_of(list, ATTR_LIST_GROUP_WIDTH));
            const int32_t max_columns = int_of(list, ATTR_MAX_COLUMNS);
            if (max_columns > 0)
                width = std::min<int64_t>(width, int64_t{max_columns} * cw);
        }
        if (by_contents_height) {
            height = int64_t{o} * ch;
            const int32_t group_height = int_of(list, ATTR_LIST_GROUP_HEIGHT);
            if (group_height > 0)
                height += int64_t{group_count(list)} * group_height;
        }
    }
    // Up to here width and height cover the contents only; now the permanent bars, the inner
    // shadow on both sides and the frame are added.
    width += int64_t{vs} + 2 * s + right + left;
    height += 2 * s + int64_t{hs} + bottom + top;
    const int32_t header = int_of(list, ATTR_LIST_HEADER_HEIGHT);
    height += header;
    min_height += header;

    // The value is cut to the range while still 64-bit, so the cast to 32 bits cannot change it.
    auto clamped = [](int64_t value) { return clamp_size(static_cast<int32_t>(std::clamp<int64_t>(value, 0, SIZE_LIMIT))); };
    ui_size wanted = {clamped(width), clamped(height)};
    ui_size least = {clamped(min_width), clamped(min_height)};
    // The size is laid out once to see which bars it would call for, then grown by them: 200 by
    // 100 with a vertical bar of 16 becomes 216 by 100. This relies on the stored cell, group and
    // header sizes being current.
    if (when_needed && room_for_bars) {
        // Room for the bars the laid-out size needs.
        const auto with_bars = [&](ui_size size) {
            list_rects rects{};
            if (list_layout_rects(list, size, &rects) != 0)
                return size;
            return ui_size{clamped(int64_t{size.width} + rects.vertical_bar.width),
                           clamped(int64_t{size.height} + rects.horizontal_bar.height)};
        };
        wanted = with_bars(wanted);
        // A minimum with an unset side is no size to lay out, so it is left without room for bars.
        if (least.width > 0 && least.height > 0)
            least = with_bars(least);
        wanted = {std::max(wanted.width, least.width), std::max(wanted.height, least.height)};
    }
    if (preferred != nullptr)
        *preferred = wanted;
    if (minimum != nullptr)
        *minimum = least;
    return 0;
}

// Reports the List's natural and minimum size. The steps build on one another: the split labels
// feed the header height and the cell size, the column stops feed the cell size, and the cell size
// feeds the preferred size and the scroll ranges. Swapping them would work with values from the
// previous pass.
int list_get_size(db_handle list, ui_size* natural, ui_size* minimum)
{
    // Everything the size rests on is measured again first.
    (void)list_split_column_labels(list);
    (void)list_compute_header_height(list);
    (void)list_compute_group_size(list);
    (void)list_compute_column_stops(list, true);
    (void)list_compute_cell_size(list);
    (void)list_make_scroll_bars(list, true);
    const int32_t width = int_of(list, ATTR_WIDTH);
    const int32_t height = int_of(list, ATTR_HEIGHT);
    // A List that already has both sides keeps its size, and its stored minimum is reported. If
    // either one is missing, both are taken from the preferred size.
    if (width <= 0 || height <= 0) {
        ui_size wanted{0, 0};
        ui_size least{0, 0};
        (void)list_compute_preferred_size(list, &wanted, &least, true, true);
        (void)_ui_krn_set_min_size(list, least.width, least.height);
        (void)_ui_krn_set_initial_size(list, wanted.width, wanted.height);
        *natural = wanted;
        *minimum = least;
    } else {
        *natural = {width, height};
        *minimum = {int_of(list, ATTR_MIN_WIDTH), int_of(list, ATTR_MIN_HEIGHT)};
    }
    (void)list_compute_scroll_ranges(list);
    (void)list_sizing_reactions(list);
    return 0;
}

// Tells whether one bar is needed when the items have this much width and height.
// list_layout_rects asks several times with shrinking sizes, so the answer must come from the
// arguments and not from the List's own size.
int32_t list_scroll_bar_needed(db_handle list, int32_t width, int32_t height, int32_t which)
{
    int32_t horizontal = 0;
    int32_t vertical = 0;
    _ui_scrollbars_from_position(list, &horizontal, &vertical);
    // A bar that the scroll bar position does not include is never needed, however large the
    // contents are.
    if (!(which == BAR_HORIZONTAL ? horizontal : vertical))
        return 0;
    if (int_of(list, ATTR_SCROLL_BARS_WHEN_NEEDED) == 0)
        return 1;
    const int32_t n = item_count(list);
    const int32_t cw = cell_width_divisor(list);
    const int32_t ch = cell_height_divisor(list);
    int32_t columns = 1;
    int32_t rows = n;
    // Works out the grid this area would give. In column flow the height sets the rows: 10 items
    // with room for 4 rows need 3 columns. When filling row by row the width sets the columns
    // instead. Both are at least 1, so the division by them holds even for a tiny area.
    if (is_column_flow(list)) {
        rows = std::max(1, height / ch);
        columns = std::max(1, ceil_div(n, rows));
    } else if (!is_vertical(list)) {
        columns = std::max(1, width / cw);
        rows = std::max(1, ceil_div(n, columns));
    }
    // The width must hold the widest group heading as well as the cells. Column flow scrolls by
    // whole columns, so a single column wider than the area gets no bar, having nothing to scroll
    // to.
    if (which == BAR_HORIZONTAL)
        return width >= int_of(list, ATTR_LIST_GROUP_WIDTH) &&
                       (int64_t{width} >= int64_t{cw} * columns || (is_column_flow(list) && columns <= 1))
                   ? 0
                   : 1;
    // When filling row by row, a single row that is cut off brings no bar, since there is no other
    // row to scroll to.
    if (!headings_shown(list))
        return int64_t{height} < int64_t{rows} * ch && (is_vertical(list) || rows > 1) ? 1 : 0;
    int64_t sum = 0;
    // Sections differ in height, so they are added one by one, section -1 included. The loop ends
    // as soon as the sum passes the height, which already settles the answer.
    for (int32_t section = group_count(list) - 1; section >= -1 && sum <= height; --section)
        sum += list_section_height(list, section, 0);
    return height < sum ? 1 : 0;
}

// Divides a size into header, body and bars inside the frame. The thickness of the bars is settled
// first, then the body is moved aside for them, and last the bars are fitted to the body. A
// negative size returns -1 and leaves out untouched.
int list_layout_rects(db_handle list, ui_size size, list_rects* out)
{
    if (size.width < 0 || size.height < 0)
        return -1;
    const auto [left, top, right, bottom] = frame_widths(list);
    const int32_t header = int_of(list, ATTR_LIST_HEADER_HEIGHT);
    const int32_t s = int_of(list, ATTR_LIST_INNER_SHADOW);
    list_rects rects{};
    rects.header = {left, top, size.width - right - left, header};
    rects.body = {left, top + header, rects.header.width, size.height - header - bottom - top};
    rects.horizontal_bar = {left, top + header, 0, 0};
    rects.vertical_bar = rects.horizontal_bar;
    // Computed afresh at each call, so every question about a bar sees the body as already reduced
    // by the bars before it.
    const auto content = [&] { return ui_size{rects.body.width - 2 * s, rects.body.height - 2 * s}; };
    bool horizontal = list_scroll_bar_needed(list, content().width, content().height, BAR_HORIZONTAL) != 0;
    if (horizontal) {
        rects.horizontal_bar.height = int_of(list, ATTR_HORZ_SCROLL_HEIGHT);
        rects.body.height -= rects.horizontal_bar.height;
    }
    if (list_scroll_bar_needed(list, content().width, content().height, BAR_VERTICAL) != 0) {
        rects.vertical_bar.width = int_of(list, ATTR_VERT_SCROLL_WIDTH);
        rects.body.width -= rects.vertical_bar.width;
        // A vertical bar narrows the body and can make a horizontal one necessary. With 200 by 100
        // of room, cells 190 wide, 110 of rows and a bar of 16, the width fits at first, but 184
        // is left beside the vertical bar and 190 no longer fits.
        if (!horizontal && list_scroll_bar_needed(list, content().width, content().height, BAR_HORIZONTAL) != 0) {
            horizontal = true;
            rects.horizontal_bar.height = int_of(list, ATTR_HORZ_SCROLL_HEIGHT);
            rects.body.height -= rects.horizontal_bar.height;
        }
    }
    const int32_t bar_width = rects.vertical_bar.width;
    const int32_t bar_height = rects.horizontal_bar.height;
    // Both bars start at the body's top left corner. Moving body.x or body.y puts the body after a
    // bar on that side; setting a bar's own x or y to the far edge of the body puts the bar behind
    // it. Other values move nothing.
    switch (int_of(list, ATTR_SCROLL_BAR_POSITION)) {
    case 1:
        rects.body.x += bar_width;
        rects.body.y += bar_height;
        break;
    case 2:
        rects.body.y += bar_height;
        break;
    case 3:
        rects.body.y += bar_height;
        rects.vertical_bar.x = rects.body.x + rects.body.width;
        break;
    case 4:
        rects.body.x += bar_width;
        break;
    case 6:
        rects.vertical_bar.x = rects.body.x + rects.body.width;
        break;
    case 7:
        rects.body.x += bar_width;
        rects.horizontal_bar.y = rects.body.y + rects.body.height;
        break;
    case 8:
        rects.horizontal_bar.y = rects.body.y + rects.body.height;
        break;
    case 9:
        rects.horizontal_bar.y = rects.body.y + rects.body.height;
        rects.vertical_bar.x = rects.body.x + rects.body.width;
        break;
    default:
        break;
    }
    // Done after the switch, when the body has its final place, so each bar runs along exactly the
    // body's side. A bar without thickness also gets no length.
    rects.horizontal_bar.x = rects.body.x;
    rects.horizontal_bar.width = bar_height > 0 ? rects.body.width : 0;
    rects.vertical_bar.y = rects.body.y;
    rects.vertical_bar.height = bar_width > 0 ? rects.body.height : 0;
    *out = rects;
    return 0;
}

ui_rect list_content_rect(db_handle list, const ui_rect& rect)
{
    // The inner shadow lies inside the body on all four sides, so each dimension loses it twice.
    const int32_t s = int_of(list, ATTR_LIST_INNER_SHADOW);
    return {rect.x + s, rect.y + s, rect.width - 2 * s, rect.height - 2 * s};
}

int list_fit_cells(db_handle list, const ui_rect& items)
{
    const int32_t cw = cell_width_divisor(list);
    const int32_t ch = cell_height_divisor(list);
    // r counts rows shown in full, all_rows also one cut off at the bottom: a height of 105 with
    // cells of 20 gives 5 and 6.
    const int32_t r = items.height / ch;
    const int32_t all_rows = ceil_div(items.height, ch);
    int32_t rows = r;
    int32_t columns = 1;
    int32_t visible = r;
    if (is_column_flow(list)) {
        const int32_t c = items.width / cw;
        const bool partial = items.width % cw != 0;
        // In column flow the visible lines are columns. PARTIAL_LINE is set in the same value when
        // a further column shows in part, so readers have to separate the count from the flag.
        visible = c | (partial ? PARTIAL_LINE : 0);
        (void)_ui_attr_modify_int(list, ATTR_VERT_CELLS, r);
        columns = c + (partial ? 1 : 0);
    } else if (is_vertical(list)) {
        rows = all_rows;
    } else {
        const int32_t c = items.width / cw;
        (void)_ui_attr_modify_int(list, ATTR_HORZ_CELLS, c);
        const bool partial = r < all_rows;
        // When filling row by row the count is of columns, yet the flag tells of a row cut off at
        // the bottom.
        visible = c | (partial ? PARTIAL_LINE : 0);
        columns = c;
        rows = r + (partial ? 1 : 0);
    }
    (void)_ui_attr_modify_int(list, ATTR_VISIBLE_LINES, visible);
    (void)_ui_attr_modify_int(list, ATTR_VISIBLE_ROWS, r);
    (void)_ui_attr_modify_int(list, ATTR_LIST_CELL_ROWS, std::max(1, rows));
    (void)_ui_attr_modify_int(list, ATTR_LIST_CELL_COLUMNS, std::max(1, columns));
    return 0;
}

// Refits the cell grid to the List's current size and derives the furthest scroll positions from
// it. The units vary: columns or pixels across, and items, rows or pixels down. Current positions
// are pulled back into the new range, so a List that grew or lost items does not stay scrolled
// past its end.
int list_compute_scroll_ranges(db_handle list)
{
    const ui_size size = {int_of(list, ATTR_WIDTH), int_of(list, ATTR_HEIGHT)};
    list_rects rects{};
    if (list_layout_rects(list, size, &rects) != 0)
        return 0;
    (void)list_fit_cells(list, list_content_rect(list, rects.body));
    // list_fit_cells has just stored the visible rows and lines read below; without that call the
    // ranges would follow the previous size.
    const ui_rect content = list_content_rect(list, rects.body);
    const int32_t items = item_count(list);
    const int32_t cell_width = int_of(list, ATTR_LIST_CELL_WIDTH);

    int32_t horizontal_max = 0;
    if (is_column_flow(list)) {
        const int32_t columns = std::max(1, ceil_div(items, std::max(1, int_of(list, ATTR_VISIBLE_ROWS))));
        // Counted in columns: 10 items in 4 rows make 3 columns, and with 2 of them fitting the
        // maximum is 1. The bound of columns - 1 applies when not even one whole column fits, so
        // scrolling ends with the last column in view.
        horizontal_max = columns < 2 ? 0 : std::min(columns - content.width / cell_width_divisor(list), columns - 1);
    } else {
        // Outside column flow the horizontal position is in pixels, and the wider of cell and
        // group heading has to be reachable.
        horizontal_max = std::max(cell_width, int_of(list, ATTR_LIST_GROUP_WIDTH)) - content.width;
    }
    horizontal_max = std::max(horizontal_max, 0);
    (void)_ui_attr_modify_int(list, ATTR_LIST_H_SCROLL_MAX, horizontal_max);
    (void)_ui_attr_modify_int(list, ATTR_LIST_H_SCROLL_POS,
                              std::clamp(int_of(list, ATTR_LIST_H_SCROLL_POS), 0, horizontal_max));

    int32_t page = 0;
    int32_t vertical_max = 0;
    // With headings shown the vertical range is in pixels, since headings and items differ in
    // height. The sum is 64-bit and is limited before it is stored as 32 bits.
    if (headings_shown(list)) {
        page = content.height;
        int64_t sum = 0;
        for (int32_t section = -1; section < group_count(list); ++section)
            sum += list_section_height(list, section, 0);
        vertical_max = static_cast<int32_t>(std::clamp<int64_t>(sum - page, INT32_MIN, INT32_MAX));
    } else if (is_column_flow(list)) {
        page = 0;
        vertical_max = 0;
    } else if (is_vertical(list)) {
        page = std::max(1, int_of(list, ATTR_VISIBLE_LINES));
        vertical_max = items - page;
    } else {
        page = int_of(list, ATTR_VISIBLE_ROWS);
        // The mask removes the PARTIAL_LINE flag to leave the number of columns. 10 items at 4 per
        // row make 3 rows; with 2 rows in full view the maximum is 1.
        const int32_t per_row = std::max(1, int_of(list, ATTR_VISIBLE_LINES) & 0xFFFF);
        vertical_max = ceil_div(items, per_row) - page;
    }
    // Contents that fit give a negative difference, which becomes 0: no scrolling.
    vertical_max = std::max(vertical_max, 0);
    (void)_ui_attr_modify_int(list, ATTR_LIST_V_SCROLL_MAX, vertical_max);
    (void)_ui_attr_modify_int(list, ATTR_LIST_V_SCROLL_POS,
                              std::clamp(int_of(list, ATTR_LIST_V_SCROLL_POS), 0, vertical_max));
    (void)_ui_attr_modify_int(list, ATTR_LIST_V_SCROLL_SIZE, page);
    return 0;
}

void list_forget_shared_bar_keyclass()
{
    // The next list_make_scroll_bars then starts without a keyclass instead of using one from an
    // earlier start of the kernel.
    shared_bar_keyclass() = KRN_NO_KEYCLASS;
}

int list_make_scroll_bars(db_handle list, bool manage)
{
    static const int32_t shared[] = {ATTR_CURSOR, ATTR_STYLE, ATTR_STYLE_AWARE, ATTR_STYLE_ID, ATTR_USER_INPUT};
    // In each pair the horizontal bar comes first and the vertical one second. The horizontal line
    // interval matches the units of list_compute_scroll_ranges: one column in column flow,
    // otherwise one character width in pixels. Both bars report to the same callback and are told
    // apart by the extra event value.
    const scrolling::owned_bars bars = {
        .names = {".ListHorzScroll", ".ListVertScroll"},
        .line_intervals = {is_column_flow(list) ? 1 : list_char_width(list), 1},
        .shared = shared,
        .shared_count = count_of(shared),
        .keyclass = &shared_bar_keyclass(),
        .own_tracking = true,
        .update = list_scroll_bar_callback,
        .update_extra = {EVENT_HORIZONTAL_BAR, EVENT_VERTICAL_BAR},
    };
    return scrolling::make_owned_bars(list, bars, manage);
}

} // namespace list
