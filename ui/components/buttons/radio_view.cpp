// This module implements how a RadioGroup looks and takes input: its
// platform level of a group view holding a button view per visible item,
// the natural item sizes and the arrangement of the items in rows or
// columns, the look of each item from its part and state with transitions
// between looks, and the item events the pointer, keys and focus become.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/buttons/internal/pushbtn_internal.h"
#include "ui/components/buttons/internal/radio_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_drag.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace radio {

namespace {

// The two PART_RADIO values split by selection, while PART_TOGGLE serves both selections and
// leaves the difference to the state. radio_item_style_part hands these out.
constexpr int32_t PART_TOGGLE = 2;
constexpr int32_t PART_RADIO_UNSET = 7;
constexpr int32_t PART_RADIO_SET = 8;
// Used for a selected item in the button styles: CHECKED at rest, CHECKED_DISABLED when the item
// is not sensitive. Radio marks do without them, as their part already tells whether they are
// selected.
constexpr int32_t CHECKED = 5;
constexpr int32_t CHECKED_DISABLED = 8;
// The drawing code tests focus for zero or not, but the value is also stored with an item's look
// and compared later, so two different nonzero values would count as a change of look.
constexpr int32_t FOCUS_FLAG = 2;
constexpr int32_t SHADOW_LOOK = 0x40;

// Index 0 is the unselected image and index 1 the selected one. indicator_of falls back on these
// when neither the item nor the group names an image.
constexpr const char* s_radio_images[2] = {"UI RadioGroup unsel image", "UI RadioGroup sel image"};
constexpr const char* s_radio_menu_images[2] = {"UI Menu RadioGroup unsel image", "UI Menu RadioGroup sel image"};

// A group without a style counts as STYLE_CHECK, the style drawn as an indicator image beside a
// label; the other styles are drawn as buttons.
int32_t group_style(db_handle group)
{
    return int_or(group, ATTR_BUTTON_STYLE, STYLE_CHECK);
}

// Both levels must agree: an insensitive group turns off its items whatever their own setting is.
bool item_sensitive(db_handle group, int32_t item)
{
    return flag(group, ATTR_SENSITIVE) && item_selectable(group, item);
}

bool radio_follows_pointer(db_handle group)
{
    return _ui_krn_focus_follows_pointer(group) == 1;
}

// A focus mark needs a group that takes keyboard input, a focus component somewhere, the focus on
// the group's own device, visible cues and no popup around it. The device is tested against
// DB_HANDLE_ERROR first, because two failed lookups would otherwise compare as the same device.
bool radio_focus_shown(db_handle group)
{
    const db_handle device = _ui_krn_get_device(group);
    return int_or(group, ATTR_KEYBOARD_INPUT, 0) != 0 && _ui_get_focus_component() != DB_HANDLE_ERROR &&
           device != DB_HANDLE_ERROR && _ui_get_focus_device() == device && _ui_hide_focus_cues(group) == 0 &&
           _ui_krn_in_popup(group) != 1;
}

// The number of items laid out: the visible ones.
int32_t shown_count(db_handle group)
{
    // An empty visible list means that nothing is hidden. With five names and two visible names
    // the result is 2; with five names and no visible list it is 5.
    const void* elements = nullptr;
    const int32_t visible = array_of(group, ATTR_VISIBLE_NAMES, &elements);
    return visible > 0 ? visible : item_count(group);
}

// Direction and items per row (horizontal) or column (vertical).
struct arrangement {
    bool vertical;
    int32_t per;
};

// Inside a menu the items form one column whatever the orientation says. Elsewhere a vertical
// group reads ATTR_ROWS and a horizontal one ATTR_COLUMNS, and a value that is missing, not
// positive or too large puts the items in one line. Seven items with three columns give 3 per row;
// with nine columns they give 7. A count of 0 gives a per of 0, so callers raise it to 1 before
// they divide by it.
arrangement arrange(db_handle group, int32_t count)
{
    if (in_menu_item(group))
        return {true, count};
    const bool vertical = int_or(group, ATTR_ORIENTATION, 0) == 1;
    int32_t per = int_or(group, vertical ? ATTR_ROWS : ATTR_COLUMNS, -1);
    if (per <= 0 || per >= count)
        per = count;
    return {vertical, per};
}

// The gap of one side: the group's offset, else its parent's, else none;
// scaled for the display.
int32_t side_gap(db_handle group, int32_t attribute)
{
    // A negative value stands for unset. An offset of 0 on the group is a real value and stops the
    // search, so the parent is not asked.
    int32_t gap = int_or(group, attribute, -1);
    if (gap < 0) {
        const db_handle parent = _ui_krn_get_db_parent(group);
        gap = parent != DB_HANDLE_ERROR ? int_or(parent, attribute, -1) : -1;
    }
    // Scaling comes last, so that the -1 mark for unset is tested before it could be changed.
    return gap < 0 ? 0 : _ui_scale_init(gap);
}

// Gives exactly count values, so that callers can index by item without asking how many the
// attribute holds. Held values {30, 40} read with a count of 3 become {30, 40, 0}; surplus values
// are cut off.
std::vector<int32_t> int_values(db_handle group, int32_t attribute, int32_t count)
{
    std::vector<int32_t> values(static_cast<size_t>(std::max(count, 0)), 0);
    const void* elements = nullptr;
    const int32_t held = array_of(group, attribute, &elements);
    std::copy_n(static_cast<const int32_t*>(elements), std::min(held, count), values.begin());
    return values;
}

// Lines (rows or columns) of a base size spread over a length: each
// line's size, the first ones a pixel longer until the length is used up.
struct spread {
    int32_t size;
    int32_t longer; // how many of the first lines take one pixel more
    [[nodiscard]] int32_t of(int32_t line) const { return size + (line < longer ? 1 : 0); }
};

// One line (count 1 or less) takes single as it is.
spread spread_over(int32_t base, int32_t length, int32_t count, int32_t single)
{
    // The caller picks what a lone line takes: radio_layout passes the full height for a single
    // row, but the item height for a column of one.
    if (count <= 1)
        return {single, 0};
    // The slack is shared evenly and the remainder goes to the first lines. Base 20 over 67 in
    // three lines: 20 + 7 / 3 = 22, and 67 - 66 leaves one longer line, so 23, 22, 22. A length
    // below the base total gives negative slack and shrinks the lines: over 50 they are 17 each,
    // and longer is -1, which no line number is below.
    const int32_t size = base + (length - base * count) / count;
    return {size, length - count * size};
}

} // namespace

// ---- Sizes and layout ------------------------------------------------------------------------

void radio_item_sizes(db_handle group, bool uniform)
{
    // Works in two passes, since the common width and height are known only after the visible
    // items have been measured. The results go into ATTR_ITEM_WIDTH and ATTR_ITEM_HEIGHT with one
    // entry per item, and 0 by 0 for a hidden one; radio_layout depends on that entry count.
    const int32_t count = item_count(group);
    std::vector<ui_size> sizes(static_cast<size_t>(count), ui_size{0, 0});
    int32_t widest = 0;
    int32_t tallest = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!radio_item_visible(group, i))
            continue;
        ui_label_content record{};
        // The look is given in the order selected, mixed, highlight, sensitive, focus, view state,
        // so this measures a sensitive, unselected item at rest. The sizes therefore do not move
        // when the selection or the pointer does.
        const int32_t flags = _ui_radio_fill_label(group, i, {0, 0, 0, 1, 0, 0}, &record);
        (void)_ui_label_get_size(&record, flags);
        // Measuring can leave a display text of its own in the record. When it is the same pointer
        // as the label text it belongs to the group's attribute and must not be freed here.
        if (record.display_text != record.text)
            freemem(record.display_text);
        sizes[i] = {record.natural_width, record.natural_height};
        fit_menu_check(flags, &sizes[i]);
        widest = std::max(widest, sizes[i].width);
        tallest = std::max(tallest, sizes[i].height);
    }
    std::vector<int32_t> widths(static_cast<size_t>(count), 0);
    std::vector<int32_t> heights(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        if (!radio_item_visible(group, i))
            continue;
        // Widths 40 and 55 with a hidden third item are stored as 55, 55, 0 when uniform and as
        // 40, 55, 0 when not. The height is shared in both cases, so a row has one height.
        widths[i] = uniform ? widest : sizes[i].width;
        heights[i] = tallest;
    }
    (void)_ui_attr_modify(group, ATTR_ITEM_WIDTH, count > 0 ? widths.data() : nullptr, count);
    (void)_ui_attr_modify(group, ATTR_ITEM_HEIGHT, count > 0 ? heights.data() : nullptr, count);
}

// Measures the items afresh, stores their sizes through radio_item_sizes and adds them up for the
// current arrangement. A caller may therefore use it just for the stored sizes, as radio_resize
// does.
ui_size radio_natural_size(db_handle group)
{
    const int32_t count = shown_count(group);
    const arrangement how = arrange(group, count);
    // Keeps the division below from dividing by zero when no items are shown.
    const int32_t per = std::max(how.per, 1);
    // Rounds up so that a partly filled last line counts: seven items at three per line give (7 +
    // 2) / 3 = 3 lines.
    const int32_t lines = (count + per - 1) / per;
    // Items keep their own widths only in a single row of the check style. Columns, several rows
    // and the button styles need equal widths to line up.
    const bool uniform = how.vertical || lines > 1 || group_style(group) != STYLE_CHECK;
    radio_item_sizes(group, uniform);
    // Comes after the measuring, so that the stored sizes are brought up to date for an empty
    // group too.
    if (count <= 0)
        return {0, 0};
    const int32_t items = item_count(group);
    const std::vector<int32_t> widths = int_values(group, ATTR_ITEM_WIDTH, items);
    const std::vector<int32_t> heights = int_values(group, ATTR_ITEM_HEIGHT, items);
    // Hidden items are stored as 0 and so do not affect the maximum.
    const int32_t widest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
    const int32_t tallest = heights.empty() ? 0 : *std::max_element(heights.begin(), heights.end());
    // In a vertical group the lines are columns: seven items with three rows make three columns,
    // three widths across and three heights down.
    if (how.vertical)
        return {lines * widest, per * tallest};
    if (uniform)
        return {per * widest, lines * tallest};
    // One row of items with their own widths; the hidden ones add 0.
    int32_t sum = 0;
    for (int32_t width : widths)
        sum += width;
    // Each boundary between two neighbours takes the left and the right offset together. Widths
    // 40, 55 and 30 with scaled offsets 4 and 6 give 125 + 2 * 10 = 145. radio_layout adds the
    // same gaps, and the two must stay in step.
    const int32_t gaps = side_gap(group, ATTR_LEFT_OFFSET) + side_gap(group, ATTR_RIGHT_OFFSET);
    return {sum + (count - 1) * gaps, lines * tallest};
}

// Turns the stored item sizes into one rectangle per item, relative to the group. Returns the
// number of rectangles, 0 for a group without items, or -1 when the sizes are not measured or
// memory runs out; in the last two cases *rects is null. On success the caller owns the array and
// frees it with freemem. Entries are indexed by item, not by place, and hidden items have an empty
// rectangle.
int radio_layout(db_handle group, int32_t width, int32_t height, ui_rect** rects)
{
    *rects = nullptr;
    const int32_t items = item_count(group);
    if (items == 0)
        return 0;
    const void* elements = nullptr;
    // The sizes count as measured when both arrays have one entry per item, so a change in the
    // number of items makes them stale. radio_resize answers the -1 by measuring and trying again.
    if (array_of(group, ATTR_ITEM_WIDTH, &elements) != items || array_of(group, ATTR_ITEM_HEIGHT, &elements) != items)
        return -1;
    const std::vector<int32_t> w = int_values(group, ATTR_ITEM_WIDTH, items);
    const std::vector<int32_t> h = int_values(group, ATTR_ITEM_HEIGHT, items);
    // The size of the first item that has one: e is its width and d its height. They are the base
    // sizes wherever the items share one size.
    int32_t e = 0;
    int32_t d = 0;
    for (int32_t i = 0; i < items; ++i) {
        if (w[i] > 0 && h[i] > 0) {
            e = w[i];
            d = h[i];
            break;
        }
    }
    const bool menu_item = in_menu_item(group);
    auto* out = static_cast<ui_rect*>(getmem(sizeof(ui_rect) * static_cast<size_t>(items)));
    if (out == nullptr)
        return -1;
    int32_t total_width = 0;
    for (int32_t i = 0; i < items; ++i) {
        // The measured size is the starting point and is kept unless a rule below stretches it; a
        // menu item starts with the full width.
        out[i] = {0, 0, menu_item ? width : w[i], h[i]};
        total_width += w[i];
        if (!radio_item_visible(group, i))
            out[i] = {0, 0, 0, 0};
    }
    // Stretching along an axis needs both of its sides attached. Without it the items keep their
    // size, though their places are still spread over the space.
    const bool stretch_x = flag(group, ATTR_ATTACH_LEFT) && flag(group, ATTR_ATTACH_RIGHT);
    const bool stretch_y = flag(group, ATTR_ATTACH_TOP) && flag(group, ATTR_ATTACH_BOTTOM);
    const int32_t n = shown_count(group);
    const arrangement how = arrange(group, n);
    const int32_t per = std::max(how.per, 1);
    const int32_t lines = (n + per - 1) / per;
    if (!how.vertical) {
        int32_t t = 0;
        int32_t r = 0;
        int32_t u = 0;
        int32_t v = 0;
        // With a single item per row there is nothing to share out, and the item keeps its
        // measured width even when stretching is on.
        if (per >= 2) {
            if (lines > 1 || group_style(group) != STYLE_CHECK) {
                // Rows of equal widths: the total is that of one full row, not of all the items
                // summed above.
                total_width = e * per;
            } else if (n >= 2) {
                // Offsets separate the items only in a single row of the check style, the same
                // case in which radio_natural_size counts them.
                u = side_gap(group, ATTR_RIGHT_OFFSET);
                v = side_gap(group, ATTR_LEFT_OFFSET);
                total_width += (n - 1) * (u + v);
            }
            // Shares the spare width among the items of a row: t for each and one pixel more for
            // the first r. Widths 40, 55 and 30 with gaps of 10 total 145; in 200 that leaves 55,
            // so t is 18 and r is 1. The items start at 0, 69 and 152, and with stretching the
            // last one ends at 152 + 30 + 18 = 200.
            t = (width - total_width) / per;
            r = (width - total_width) % per;
        }
        // A single row takes the whole height; several rows share it.
        const spread rows = spread_over(d, height, lines, height);
        int32_t column = 0;
        int32_t row = 0;
        int32_t x = 0;
        int32_t y = 0;
        for (int32_t i = 0; i < items; ++i) {
            if (!radio_item_visible(group, i))
                continue;
            // The wrap is done before placing an item rather than after, so a full last row does
            // not open an empty one. The finished row's height is added before the row number
            // moves on.
            if (column == per) {
                column = 0;
                y += rows.of(row);
                ++row;
                x = 0;
            }
            // Tested against the column, so every row hands out its spare pixels from the left and
            // the columns stay aligned.
            const int32_t extra = column < r ? 1 : 0;
            out[i].x = x;
            out[i].y = y;
            if (stretch_x)
                out[i].width = w[i] + extra + t;
            if (stretch_y)
                out[i].height = rows.of(row);
            // The step includes the share of spare width and the gaps even when the item itself
            // was not stretched.
            x += w[i] + extra + t + u + v;
            ++column;
        }
    } else {
        // In a vertical group the items of a column share the height. A column of one item keeps
        // the item height here, while a single column takes the full width on the next line.
        const spread rows = spread_over(d, height, per, d);
        const spread columns = spread_over(e, width, lines, width);
        int32_t column = 0;
        int32_t row = 0;
        int32_t x = 0;
        int32_t y = 0;
        for (int32_t i = 0; i < items; ++i) {
            if (!radio_item_visible(group, i))
                continue;
            // The column is full: step right by its width before moving on to the next, and start
            // again at the top.
            if (row == per) {
                row = 0;
                x += columns.of(column);
                ++column;
                y = 0;
            }
            const int32_t this_height = rows.of(row);
            out[i].x = x;
            out[i].y = y;
            // A menu item fills its column without being attached on both sides.
            if (stretch_x || menu_item)
                out[i].width = columns.of(column);
            if (stretch_y)
                out[i].height = this_height;
            y += this_height;
            ++row;
        }
    }
    *rects = out;
    return items;
}

// Works out the whole layout at the group's current size for one item. A bad index, a hidden item
// and a failed layout give an empty rectangle.
ui_rect radio_item_rect(db_handle group, int32_t index)
{
    ui_rect* rects = nullptr;
    const int32_t count =
        radio_layout(group, int_or(group, ATTR_WIDTH, 0), int_or(group, ATTR_HEIGHT, 0), &rects);
    // Copied out before the array is freed.
    const ui_rect rect = index >= 0 && index < count ? rects[index] : ui_rect{0, 0, 0, 0};
    freemem(rects);
    return rect;
}

// Finds the item at a point relative to the group. Without clamp a point that hits nothing gives
// -1. With clamp a point off the left or top gives the first visible item, and one off the right
// or bottom the last visible one.
int32_t radio_item_at(db_handle group, int32_t x, int32_t y, bool clamp)
{
    const int32_t items = item_count(group);
    // For a group without items a clamped call answers 0 and not -1.
    if (items == 0)
        return clamp ? 0 : -1;
    // This is tested before the far edges, so a point that is left of the group and also below it
    // goes to the first visible item.
    if (x < 0 || y < 0) {
        if (!clamp)
            return -1;
        for (int32_t i = 0; i < items; ++i) {
            if (radio_item_visible(group, i))
                return i;
        }
        return -1;
    }
    if (x >= int_or(group, ATTR_WIDTH, 0) || y >= int_or(group, ATTR_HEIGHT, 0)) {
        if (!clamp)
            return -1;
        for (int32_t i = items - 1; i >= 0; --i) {
            if (radio_item_visible(group, i))
                return i;
        }
        return 0;
    }
    ui_rect* rects = nullptr;
    const int32_t count = radio_layout(group, int_or(group, ATTR_WIDTH, 0), int_or(group, ATTR_HEIGHT, 0), &rects);
    int32_t found = -1;
    for (int32_t i = 0; i < count && found < 0; ++i) {
        // The far edges are outside: an item at x 0 with width 40 takes 0 to 39, and 40 falls to
        // the neighbour that starts there.
        const ui_rect& r = rects[i];
        if (radio_item_visible(group, i) && x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            found = i;
    }
    freemem(rects);
    // A clamped point inside the group but between items, for example in a gap, gives the last
    // item's index.
    if (found < 0 && clamp)
        found = items - 1;
    return found;
}

// ---- The look of an item -----------------------------------------------------------------

int32_t radio_item_style_part(db_handle group, int32_t item, int32_t image_index)
{
    if (in_menu_item(group))
        return PART_MENU_BUTTON;
    const int32_t style = group_style(group);
    if (style != STYLE_CHECK)
        return style == STYLE_FLAT ? PART_TOOL_BUTTON : PART_TOGGLE;
    if (image_index >= 0)
        return image_index != 0 ? PART_RADIO_SET : PART_RADIO_UNSET;
    // In a mixed group no item counts as selected, whatever the selected names hold.
    if (flag(group, ATTR_MIXED_VALUE))
        return PART_RADIO_UNSET;
    return selected_item(group) == item ? PART_RADIO_SET : PART_RADIO_UNSET;
}

// An item entry of -1 means that the item has no style of its own and takes the group's.
int32_t item_style_id(db_handle group, int32_t item)
{
    const int32_t own = int_entry(group, ATTR_ITEM_STYLE_IDS, item, -1);
    return own != -1 ? own : int_or(group, ATTR_STYLE_ID, 0);
}

// Tells whether a change to the state would be visible, so that callers can spare a redraw. Menu
// items are always reported as having it.
bool radio_item_style_has_state(db_handle group, int32_t item, int32_t state)
{
    if (in_menu_item(group))
        return true;
    int32_t index = item;
    // radio_item_acceptable may put another index in place of the one given, so an item that was
    // replaced counts as refused too.
    if (radio_item_acceptable(group, &index) == 0 || index != item)
        return false;
    const int32_t part = radio_item_style_part(group, item, -1);
    return part >= 0 && _ui_style_part_defined(item_style_id(group, item), part, state) != 0;
}

namespace {

// The indicator image for the index: the item's own, the group's, else the
// default (the menu's inside a menu with a popup ancestor).
const char* indicator_of(db_handle group, int32_t item, int32_t index, db_handle menu)
{
    // Goes from the most specific image to the most general, and an empty name counts as not set
    // at each step. The index picks the selected or unselected family and stays the same
    // throughout.
    const name_list own = names_of(group, index != 0 ? ATTR_SELECTED_IMAGES : ATTR_UNSELECTED_IMAGES);
    if (item < own.count && own.items[item] != nullptr && own.items[item][0] != 0)
        return own.items[item];
    const char* shared = text_or_null(group, index != 0 ? ATTR_SELECTED_IMAGE : ATTR_UNSELECTED_IMAGE);
    if (shared != nullptr && shared[0] != 0)
        return shared;
    const bool popup_menu = menu != DB_HANDLE_ERROR && _ui_krn_in_popup(menu) == 1;
    return popup_menu ? s_radio_menu_images[index != 0 ? 1 : 0] : s_radio_images[index != 0 ? 1 : 0];
}

// Reduces a look to one style state. The tests run by precedence: not sensitive beats pressed,
// pressed beats highlight or pointer, and those beat focus. Changing the order changes which look
// wins when several apply.
int32_t item_state(db_handle group, const item_look& in, int32_t style, int32_t index, int32_t part,
                   bool menu_item)
{
    // Where the focus follows the pointer, a pointer over an item lights it only once the item
    // also has the focus; this avoids two lit items.
    const bool pointer_lit = in.view_state != 0 && (in.focus != 0 || !radio_follows_pointer(group));
    if (menu_item) {
        // In a menu the highlight is tested before sensitivity, so an insensitive item that is
        // highlighted still looks different from one that is not.
        if (in.highlight != 0 && (in.focus != 0 || _ui_krn_in_popup(group) == 1 || !radio_follows_pointer(group)))
            return in.sensitive != 0 ? STATE_HOT : STATE_SELECTED;
        if (in.sensitive == 0)
            return STATE_DISABLED;
        return in.focus != 0 ? STATE_HOT : STATE_NORMAL;
    }
    // Both bits are needed: when the pointer leaves the item during a press, the inside bit goes
    // and the item stops looking pressed although the button is still down.
    const int32_t pressed = UI_VIEW_STATE_INSIDE | UI_VIEW_STATE_PRESSED;
    if (style != STYLE_CHECK) {
        // In the button styles one part serves selected and unselected items, so the state has to
        // carry the selection. The pressed state is the exception and looks the same for both.
        if (in.sensitive == 0)
            return index != 0 ? CHECKED_DISABLED : STATE_DISABLED;
        if ((in.view_state & pressed) == pressed)
            return STATE_PRESSED;
        if (in.highlight != 0 || pointer_lit)
            return index != 0 ? STATE_SELECTED : STATE_HOT;
        if (in.focus == 0)
            return index != 0 ? CHECKED : STATE_NORMAL;
        return index != 0 ? STATE_SELECTED : _ui_focused_draw_state(group, part, STATE_NORMAL);
    }
    // For radio marks the part already carries the selection, so index is not consulted from here
    // on.
    if (in.sensitive == 0)
        return STATE_DISABLED;
    if ((in.view_state & pressed) == pressed)
        return STATE_PRESSED;
    if (in.highlight != 0 || pointer_lit)
        return STATE_HOT;
    if (in.focus != 0)
        return _ui_focused_draw_state(group, part, STATE_NORMAL);
    return STATE_NORMAL;
}

} // namespace

// Fills the label record for one item in the given look and returns the label flags. Measuring,
// drawing and the comparison of looks all go through here, so they agree on part, state, image and
// margins. The look comes from the caller rather than from the attributes, which lets an earlier
// look be drawn again during a transition. The text points into the group's own labels and is not
// the record's to free.
int32_t _ui_radio_fill_label(db_handle group, int32_t item, const item_look& input, ui_label_content* record)
{
    *record = ui_label_content{};
    int32_t flags = fill_common_content(group, COLOR_WINDOW_TEXT, record);
    const void* elements = nullptr;
    const int32_t labels = array_of(group, ATTR_LABELS, &elements);
    // An item beyond the end of the labels gets no text.
    record->text = item < labels ? static_cast<const char16_t* const*>(elements)[item] : nullptr;
    record->image = nullptr;
    const int32_t foreground = int_entry(group, ATTR_ITEM_FOREGROUND, item, -1);
    if (foreground != -1)
        record->text_color = foreground;
    record->alignment = int_or(group, ATTR_BUTTON_ALIGNMENT, 4);
    db_handle menu = DB_HANDLE_ERROR;
    const bool menu_item = in_menu(group, &menu);
    int32_t style = group_style(group);
    item_look shown = input;
    // While input is blocked the item is shown as if it had neither pointer nor focus. A copy is
    // changed, since the caller's look is constant.
    if (input_blocked(group)) {
        shown.view_state = 0;
        shown.focus = 0;
    }
    if (menu_item) {
        record->accelerator = static_cast<uint32_t>(int_entry(group, ATTR_ITEM_ACCELERATORS, item, 0));
        take_menu_positions(group, menu, record);
        // The highlight belongs to the whole group, so in a menu it is taken away from the items
        // that are not the current menu selection.
        if (int_or(group, ATTR_MENU_SELECTION, -1) != item)
            shown.highlight = 0;
        flags |= UI_LABEL_BACKGROUND | UI_LABEL_MENU;
        // A menu item is laid out as a mark and a label whatever the group's style, so the branch
        // below picks an indicator and not the item's image.
        style = STYLE_CHECK;
    }
    // Mixed wins over selected, so a mixed group shows unselected marks.
    const int32_t index = shown.mixed != 0 ? 0 : (shown.selected != 0 ? 1 : 0);
    if (style != STYLE_CHECK) {
        const name_list images = names_of(group, ATTR_ITEM_IMAGE);
        // An empty image name is turned into null, the same as having none.
        record->image = item < images.count && images.items[item] != nullptr && images.items[item][0] != 0
                            ? images.items[item]
                            : nullptr;
        record->image_foreground = int_entry(group, ATTR_ITEM_IMAGE_FG, item, -1);
        record->image_background = int_entry(group, ATTR_ITEM_IMAGE_BG, item, -1);
        // A button style has a background part of its own; with this flag draw_item_look asks
        // whether that part hides what is behind it.
        flags |= UI_LABEL_BACKGROUND;
    } else {
        record->image = indicator_of(group, item, index, menu);
    }
    const int32_t style_id = item_style_id(group, item);
    // The index is passed on, so the part follows the look being drawn and not the present
    // selection.
    const int32_t part = radio_item_style_part(group, item, index);
    record->format.style = static_cast<uint32_t>(style_id);
    record->format.style_part = part;
    take_part_margins(style_id, part, style == STYLE_TOOL, record);
    record->format.part_state = static_cast<uint32_t>(item_state(group, shown, style, index, part, menu_item));
    // Menu items and flat tool buttons get no focus mark even when they hold the focus. For the
    // others radio_focus_shown has the last word.
    bool focus = shown.focus != 0 && !menu_item && part != PART_TOOL_BUTTON;
    if (focus && !radio_focus_shown(group))
        focus = false;
    if (focus)
        flags |= UI_LABEL_FOCUS;
    const name_list names = names_of(group, ATTR_NAMES);
    // The shadow look marks a group that is the source of a drag, with its items together, and
    // otherwise the items listed by name. The count is tested before the name is read.
    if (_ui_dnd_get_source() == group ||
        (item < names.count && index_in(names_of(group, ATTR_BOLD_SHADOW_NAMES), names.items[item]) >= 0))
        flags |= SHADOW_LOOK;
    if (_ui_hide_mnemonic_cues(group) != 0)
        flags |= UI_LABEL_HIDE_MNEMONIC;
    return flags;
}

void reset_style_states(db_handle group)
{
    // Forgets the recorded looks: a first value of -1 makes stored_item_look report an item as
    // unknown, so its next draw has no earlier look to change from.
    const int32_t count = item_count(group) * LOOK_VALUES;
    const std::vector<int32_t> unset(static_cast<size_t>(count), -1);
    (void)_ui_attr_modify(group, ATTR_STYLE_STATES, count > 0 ? unset.data() : nullptr, count);
}

namespace {

// ---- Drawing ---------------------------------------------------------------------------------

item_look attribute_look(db_handle group, int32_t item, int32_t focus, int32_t view_state)
{
    // An item is selected when exactly one name is selected and it equals the item's own, so an
    // empty selection matches nothing. The highlight is the group's and is the same for every item
    // here. Focus and view state are held by the views and therefore come from the caller.
    const name_list selected = names_of(group, ATTR_SELECTED_NAMES);
    const name_list names = names_of(group, ATTR_NAMES);
    item_look input = {selected.count == 1 && item < names.count && names.items[item] != nullptr &&
                               std::strcmp(selected.items[0], names.items[item]) == 0
                           ? 1
                           : 0,
                       int_or(group, ATTR_MIXED_VALUE, 0), int_or(group, ATTR_HIGHLIGHT, 0),
                       item_sensitive(group, item) ? 1 : 0, focus, view_state};
    // The same rule as in _ui_radio_fill_label, applied here as well so that the look that gets
    // stored and compared is the one that was drawn.
    if (input_blocked(group)) {
        input.view_state = 0;
        input.focus = 0;
    }
    return input;
}

bool stored_item_look(db_handle group, int32_t item, item_look* out)
{
    // The looks lie one after another in one flat array. With the six values read here, the look
    // of item 2 starts at entry 12.
    const void* elements = nullptr;
    const int32_t count = array_of(group, ATTR_STYLE_STATES, &elements);
    const auto* v = static_cast<const int32_t*>(elements) + item * LOOK_VALUES;
    // The length is tested before the first value is read, so an array shorter than the items need
    // means an unknown look.
    if (count < (item + 1) * LOOK_VALUES || v[0] == -1)
        return false;
    *out = {v[0], v[1], v[2], v[3], v[4], v[5]};
    return true;
}

void store_item_look(db_handle group, int32_t item, const item_look& input)
{
    // Writes the whole array again at the length the present items need. The other items' looks
    // are carried over, and entries that did not exist before start as -1, which means unknown.
    const int32_t count = item_count(group) * LOOK_VALUES;
    std::vector<int32_t> values(static_cast<size_t>(count), -1);
    const void* elements = nullptr;
    const int32_t held = array_of(group, ATTR_STYLE_STATES, &elements);
    std::copy_n(static_cast<const int32_t*>(elements), std::min(held, count), values.begin());
    // An index past the last item is dropped without writing anything.
    if ((item + 1) * LOOK_VALUES > count)
        return;
    // This order must match the one in which stored_item_look reads the values back.
    const int32_t look_values[LOOK_VALUES] = {input.selected, input.mixed,  input.highlight,
                                              input.sensitive, input.focus, input.view_state};
    std::copy_n(look_values, LOOK_VALUES, values.begin() + item * LOOK_VALUES);
    (void)_ui_attr_modify(group, ATTR_STYLE_STATES, values.data(), count);
}

void draw_record(ui_gfx* gfx, ui_label_content* record, int32_t flags)
{
    (void)_ui_label_draw(gfx, record, flags);
    // A text made by the label code is freed, but one that is the group's own label is left alone.
    // Clearing the field afterwards keeps the record from pointing at freed memory.
    if (record->display_text != nullptr && record->display_text != record->text)
        freemem(record->display_text);
    record->display_text = nullptr;
}

void fill_colour(ui_gfx* gfx, int32_t colour, const ui_rect& rect)
{
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, colour, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, rect.x, rect.y, rect.width, rect.height);
    (void)_ui_gfx_brush_delete(&brush);
}

// A look of the item: its background unless the part covers it.
void draw_item_look(db_handle group, int32_t item, ui_gfx* gfx, const ui_rect& bounds, const ui_point& offset,
                    const item_look& input)
{
    // Handles both sides of a transition, since the look is passed in. The caller gives bounds in
    // the button view's own coordinates, while offset is the item's place in the group.
    ui_label_content record{};
    const int32_t flags = _ui_radio_fill_label(group, item, input, &record);
    record.rect = bounds;
    const auto style = static_cast<int32_t>(record.format.style);
    // When the style part covers the whole item, painting a background first would be wasted work.
    const bool opaque = (flags & UI_LABEL_BACKGROUND) != 0 &&
                        _ui_style_part_is_opaque(style, record.format.style_part,
                                                 static_cast<int32_t>(record.format.part_state)) != 0;
    if (!opaque) {
        const int32_t background = int_entry(group, ATTR_ITEM_BACKGROUND, item, -1);
        // Neither a missing entry nor COLOR_NONE gives a colour to paint, and both let the
        // parent's background show through.
        if (background != -1 && background != COLOR_NONE) {
            fill_colour(gfx, background, bounds);
        } else if (superclass().parent_draw_background != nullptr) {
            // Shifted by the item's place, so that it lines up with the group.
            const ui_point origin = {-offset.x, -offset.y};
            (void)superclass().parent_draw_background(group, group, &bounds, nullptr, &origin, gfx);
        }
    }
    draw_record(gfx, &record, flags);
}

void item_part_and_state(db_handle group, int32_t item, const item_look& input, int32_t* part, int32_t* state)
{
    // Transitions are looked up by part and state, so both looks are resolved through the same
    // code that draws them.
    ui_label_content record{};
    (void)_ui_radio_fill_label(group, item, input, &record);
    *part = record.format.style_part;
    *state = static_cast<int32_t>(record.format.part_state);
}

void _ui_radio_draw_item(db_handle group, ui_view* view, ui_gfx* paint, int32_t item, int32_t view_state,
                         int32_t focus)
{
    // The keyboard focus sits on the group's view, so button_draw reports it for each button; here
    // it is kept for the one item that is the focus item.
    if (int_or(group, ATTR_FOCUS_ITEM, 0) != item)
        focus = 0;
    const item_look input = attribute_look(group, item, focus, view_state);
    const ui_rect place = radio_item_rect(group, item);
    // The view has its own origin, so drawing starts at 0, 0. The place within the group serves
    // only to line up the background.
    const ui_rect bounds = {0, 0, view->width, view->height};
    item_look earlier{};
    const bool known = stored_item_look(group, item, &earlier);
    int32_t duration = 0;
    // A transition needs a known earlier look that differs from the new one. On a first draw, or a
    // redraw without change, the duration stays 0.
    if (known && !(earlier == input)) {
        int32_t old_part = 0;
        int32_t old_state = 0;
        int32_t new_part = 0;
        int32_t new_state = 0;
        item_part_and_state(group, item, earlier, &old_part, &old_state);
        item_part_and_state(group, item, input, &new_part, &new_state);
        duration = _ui_style_get_transition_duration(item_style_id(group, item), old_part, old_state, new_part,
                                                     new_state);
    }
    // The first function can draw either look, and the second records the new one, so that the
    // next draw has it to compare with.
    comp::draw_look_change(
        group, paint, bounds, duration,
        [&](ui_gfx* gfx, bool now) {
            draw_item_look(group, item, gfx, bounds, {place.x, place.y}, now ? input : earlier);
        },
        [&] { store_item_look(group, item, input); });
}

} // namespace

// Paints the group into a given area of any context without using the button views, so it has no
// transitions. It returns 0 even when there is nothing to lay out.
int radio_draw_foreground(db_handle group, ui_gfx* gfx, const ui_rect* area)
{
    const int32_t background = int_or(group, ATTR_BACKGROUND, COLOR_NONE);
    if (background != COLOR_NONE)
        fill_colour(gfx, background, *area);
    ui_rect* rects = nullptr;
    // The layout is made for the area handed in, which need not have the group's current size.
    const int32_t count = radio_layout(group, area->width, area->height, &rects);
    for (int32_t i = 0; i < count; ++i) {
        if (!radio_item_visible(group, i))
            continue;
        item_look input{};
        // Prefers the look last drawn on the screen; for an item not drawn yet, the attributes are
        // used without focus or pointer.
        if (!stored_item_look(group, i, &input))
            input = attribute_look(group, i, 0, 0);
        // The layout is relative to the group, so the area's corner is added.
        const ui_rect at = {rects[i].x + area->x, rects[i].y + area->y, rects[i].width, rects[i].height};
        const int32_t item_background = int_entry(group, ATTR_ITEM_BACKGROUND, i, -1);
        if (item_background != -1 && item_background != COLOR_NONE)
            fill_colour(gfx, item_background, at);
        ui_label_content record{};
        const int32_t flags = _ui_radio_fill_label(group, i, input, &record);
        record.rect = at;
        draw_record(gfx, &record, flags);
    }
    freemem(rects);
    return 0;
}

// ---- The parts record --------------------------------------------------------------------

radio_parts* parts_of(db_handle group)
{
    // Null until native_radio_create has stored the record and again after native_radio_destroy,
    // so callers test it.
    return static_cast<radio_parts*>(ptr_or_null(group, ATTR_CLASS_PARTS));
}

// Null for an index out of range, a hidden item or a group without platform views. Callers can
// therefore pass on a selection of -1 without testing it.
ui_view* button_view_of(db_handle group, int32_t item)
{
    radio_parts* parts = parts_of(group);
    if (parts == nullptr || item < 0 || item >= parts->count || parts->buttons[item] == nullptr)
        return nullptr;
    return &parts->buttons[item]->view;
}

void redraw_item(db_handle group, int32_t item)
{
    ui_view* view = button_view_of(group, item);
    if (view != nullptr)
        (void)_ui_component_redraw_rect(group, view, 0, 0, view->width, view->height, 0);
}

// Invalidates the button views that exist but not the group's own view behind them.
void redraw_all(db_handle group)
{
    radio_parts* parts = parts_of(group);
    if (parts == nullptr)
        return;
    for (int32_t i = 0; i < parts->count; ++i) {
        if (parts->buttons[i] != nullptr)
            _ui_view_invalidate(&parts->buttons[i]->view, nullptr);
    }
    (void)_ui_krn_redraw_overlapping(group, nullptr);
}

// ---- Item events -------------------------------------------------------------------------

namespace {

int32_t select_event(db_handle group, int32_t item)
{
    // Makes an item the selection and returns the one selected before, which the caller must
    // redraw. A refused item is returned itself, so the caller sees no change. The item's help is
    // shown in either case.
    radio_show_item_help(group, item);
    int32_t chosen = item;
    // chosen may come back as another index than the one given, and it is what gets stored below.
    if (radio_item_acceptable(group, &chosen) == 0)
        return item;
    const bool mixed = flag(group, ATTR_MIXED_VALUE);
    // Mixed is cleared before the selection is written, because radio_item_style_part shows no
    // item as selected while it is set.
    if (mixed) {
        (void)_ui_attr_modify_int(group, ATTR_MIXED_VALUE, 0);
        if (is_realized(group))
            (void)platform_notify(group, ATTR_MIXED_VALUE);
    }
    // Read before the selected names are replaced below; afterwards the earlier selection would be
    // lost.
    const int32_t previous = selected_item(group);
    (void)_ui_attr_modify_int(group, ATTR_FOCUS_ITEM, chosen);
    // Choosing the selected item again is silent, unless the group was mixed or asks for the
    // action regardless.
    if (mixed || flag(group, ATTR_SELECT_REGARDLESS) || previous != chosen) {
        // The new name is stored before the action fires, so that a handler reading the group sees
        // the new selection. A handler may also destroy the group, which is why callers test the
        // handle before they go on.
        const char* name = names_of(group, ATTR_NAMES).items[chosen];
        (void)_ui_attr_modify(group, ATTR_SELECTED_NAMES, &name, 1);
        (void)_ui_krn_fire_action(group, UI_ACTION_SELECT);
    }
    return previous;
}

int32_t focus_event(db_handle group, int32_t kind)
{
    // Returns the item that must be redrawn for the focus change, or -1 when nothing would look
    // different.
    if (kind == UI_ACTION_FOCUS_IN) {
        (void)_ui_focus_in(group);
        if (_ui_krn_accepts_keyboard_input(group) != 1)
            return -1;
    } else {
        (void)_ui_focus_out(group);
    }
    // The focus calls above can end with the group gone, so its attributes are read only after
    // this test.
    if (db_is_key_handle(group) == 0)
        return -1;
    const int32_t focus = int_or(group, ATTR_FOCUS_ITEM, 0);
    // With cues shown the focus mark itself changes. With cues hidden a redraw is worthwhile only
    // if the style has a state for the focused look.
    if (_ui_hide_focus_cues(group) == 0 || _ui_krn_in_popup(group) == 1)
        return focus;
    const int32_t state = selected_item(group) == focus ? int32_t{STATE_SELECTED} : int32_t{btn::STATE_FOCUSED};
    return radio_item_style_has_state(group, focus, state) ? focus : -1;
}

int32_t crossing_event(db_handle group, int32_t kind, int32_t item)
{
    // Returns 1 when the style has a look for the pointer and the item should be redrawn, else 0.
    // An insensitive or blocked group fires no action and shows no help.
    if (!flag(group, ATTR_SENSITIVE) || input_blocked(group))
        return 0;
    // The entered item, or -1 on leaving, is stored before the action fires so that its handler
    // can read it.
    if (_ui_krn_action_is_set(group, UI_ACTION_TRIGGER) == 1) {
        (void)_ui_attr_modify_int(group, ATTR_LAST_ENTERED_ID, kind == UI_ACTION_ENTER ? item : -1);
        (void)_ui_krn_fire_action(group, UI_ACTION_TRIGGER);
    }
    const int32_t result = radio_item_style_has_state(group, item, STATE_HOT) ||
                                   radio_item_style_has_state(group, item, STATE_SELECTED) ||
                                   radio_item_style_has_state(group, item, STATE_HOVER)
                               ? 1
                               : 0;
    radio_show_item_help(group, item);
    return result;
}

int32_t step_focus(db_handle group, int32_t kind, int32_t from)
{
    // Finds the visible item next to from in the given direction, stores it as the focus item and
    // returns it. The result is from itself when there is nowhere to go, which move_focus_by_key
    // takes as a sign to pass the key on.
    if (!flag(group, ATTR_SENSITIVE) || input_blocked(group))
        return from;
    (void)_ui_help_notify(group, HELP_PRESS);
    (void)_ui_device_show_focus_cues(group, 1);
    std::vector<int32_t> candidates;
    const void* elements = nullptr;
    const int32_t selectable = array_of(group, ATTR_SELECTABLE_ITEMS, &elements);
    // An empty list of selectable items means that all items can be stepped to.
    if (selectable == 0) {
        for (int32_t i = 0; i < item_count(group); ++i)
            candidates.push_back(i);
    } else {
        candidates.assign(static_cast<const int32_t*>(elements), static_cast<const int32_t*>(elements) + selectable);
    }
    const auto count = static_cast<int32_t>(candidates.size());
    if (count == 0)
        return from;
    const bool next = kind == EVENT_FOCUS_NEXT;
    int32_t position = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (candidates[i] == from)
            position = i;
    }
    // When from is not a candidate, the start is set so that the first step forward lands on the
    // first candidate and the first step back on the last.
    if (position < 0)
        position = next ? -1 : 0;
    int32_t found = -1;
    // The bound ends the search when no candidate is visible.
    for (int32_t steps = 0; steps <= count && found < 0; ++steps) {
        // The added count keeps the result from going negative: stepping back from 0 among four
        // gives (-1 % 4 + 4) % 4 = 3.
        position = ((next ? position + 1 : position - 1) % count + count) % count;
        if (radio_item_visible(group, candidates[position]))
            found = candidates[position];
    }
    if (found < 0)
        return from;
    // Menus do not wrap around. If the item found lies on the wrong side of from, the focus stays,
    // so that the key can carry it out of the group.
    if (in_menu_item(group) && from >= 0 && (next ? found <= from : found >= from))
        return from;
    (void)_ui_attr_modify_int(group, ATTR_FOCUS_ITEM, found);
    return found;
}

} // namespace

// The one entry for item events, called by the view handlers. What the result means depends on the
// kind: the earlier selection for a select, 1 or 0 for whether to redraw on enter and exit, the
// item to redraw or -1 for focus changes, the new focus item for steps, and the given item
// otherwise.
int _ui_radio_action(db_handle group, int32_t kind, int32_t item)
{
    switch (kind) {
    case UI_ACTION_SELECT:
        return select_event(group, item);
    case EVENT_PRESS:
        (void)_ui_attr_modify_int(group, ATTR_DRAG_ITEM_INDEX, item);
        radio_show_item_help(group, item);
        return item;
    case UI_ACTION_R_BUTTON_ARM:
        (void)_ui_attr_modify_int(group, ATTR_LAST_ENTERED_ID, item);
        return item;
    case UI_ACTION_FOCUS_IN:
    case UI_ACTION_FOCUS_OUT:
        return focus_event(group, kind);
    case UI_ACTION_ENTER:
    case UI_ACTION_EXIT:
        return crossing_event(group, kind, item);
    case EVENT_FOCUS_PREVIOUS:
    case EVENT_FOCUS_NEXT:
        return step_focus(group, kind, item);
    default:
        return item;
    }
}

// ---- View handlers -----------------------------------------------------------------------

namespace {

const ui_view_event& radio_event(const void* argument)
{
    return *static_cast<const ui_view_event*>(argument);
}

int32_t item_of(const ui_view* view)
{
    // The cast works because the view lies at the start of button_view; it must stay the first
    // member.
    return reinterpret_cast<const button_view*>(view)->item;
}

ui_view* group_view(db_handle group)
{
    radio_parts* parts = parts_of(group);
    // Null while the group has no platform level.
    return parts != nullptr ? parts->views[0] : nullptr;
}

void set_menu_selection(db_handle group, int32_t item)
{
    (void)_ui_attr_modify_int(group, ATTR_MENU_SELECTION, item);
}

int button_draw(ui_view* view, void* argument)
{
    const db_handle group = owner_of(view);
    auto* paint = static_cast<ui_gfx*>(argument);
    // When a running transition has painted this frame, the item must not be drawn over it.
    if (_ui_gfx_transition_draw(paint) == 1) {
        (void)_ui_krn_redraw_overlapping(group, nullptr);
        return 0;
    }
    // Buttons do not take the keyboard focus themselves; the group's view has it, and
    // _ui_radio_draw_item then narrows it to the focus item.
    const int32_t focus = _ui_view_get_focus() == group_view(group) ? FOCUS_FLAG : 0;
    _ui_radio_draw_item(group, view, paint, item_of(view), view->state, focus);
    return 0;
}

int button_enter(ui_view* view, void* argument)
{
    const db_handle group = owner_of(view);
    const int32_t item = item_of(view);
    (void)_ui_view_default_input(view, argument);
    // Outside menus the pointer produces an enter event and a redraw if the style shows it. In a
    // menu it moves the highlight instead.
    if (!in_menu_item(group)) {
        if (_ui_radio_action(group, UI_ACTION_ENTER, item) == 1)
            redraw_item(group, item);
        (void)_ui_help_notify(group, HELP_ENTER);
    } else if (!flag(group, ATTR_HIGHLIGHT) && int_or(group, ATTR_MENU_SELECTION, -1) != item) {
        // The selection goes first, because the ATTR_HIGHLIGHT case in native_radio_notify reads
        // it to place the caret.
        set_menu_selection(group, item);
        set_highlight(group, 1);
    }
    return 0;
}

int button_motion(ui_view* view, void* argument)
{
    (void)_ui_view_default_input(view, argument);
    // Motion during a press is not reported to the help.
    if ((view->state & UI_VIEW_STATE_PRESSED) == 0)
        (void)_ui_help_notify(owner_of(view), HELP_MOTION);
    return 0;
}

int button_leave(ui_view* view, void* argument)
{
    const db_handle group = owner_of(view);
    const int32_t item = item_of(view);
    (void)_ui_view_default_input(view, argument);
    if (!in_menu_item(group)) {
        (void)_ui_help_notify(group, HELP_LEAVE);
        // The item is redrawn only when the style has a pointer look to take away.
        if (_ui_radio_action(group, UI_ACTION_EXIT, item) == 1)
            redraw_item(group, item);
    } else if (flag(group, ATTR_HIGHLIGHT)) {
        set_menu_selection(group, item);
        set_highlight(group, 0);
    }
    return 0;
}

int button_left_press(ui_view* view, void* argument)
{
    const db_handle group = owner_of(view);
    const int32_t item = item_of(view);
    const ui_view_event& event = radio_event(argument);
    int32_t x = event.x;
    int32_t y = event.y;
    ui_view* whole = group_view(group);
    // The drag start is kept in coordinates outside the group's view, and button_left_motion
    // converts its points in the same way before comparing.
    _ui_view_translate_coords(whole, nullptr, &x, &y);
    (void)uiplat::_ui_dnd_arm(group, x, y, nullptr);
    if (flag(group, ATTR_SENSITIVE) && _ui_krn_accepts_keyboard_input(group) == 1) {
        // Read before the focus item is overwritten, so that the button losing the focus mark can
        // be redrawn.
        const int32_t old_focus = int_or(group, ATTR_FOCUS_ITEM, 0);
        int32_t chosen = item;
        if (radio_item_acceptable(group, &chosen) == 1) {
            (void)_ui_attr_modify_int(group, ATTR_FOCUS_ITEM, chosen);
            if (ui_view* old = button_view_of(group, old_focus))
                _ui_view_invalidate(old, nullptr);
        }
        // The focus goes to the group's view, where the key handlers are, and the caret goes to
        // the pressed button.
        if (whole != nullptr)
            _ui_view_set_focus(whole);
        _ui_view_set_caret(view, nullptr, nullptr);
    }
    // The grab marks this button as the pressed one; the motion and release handlers test for it.
    _ui_view_grab(view, 1);
    (void)_ui_view_default_input(view, argument);
    _ui_view_invalidate(view, nullptr);
    (void)_ui_radio_action(group, EVENT_PRESS, item);
    (void)_ui_help_notify(group, HELP_PRESS);
    (void)_ui_krn_redraw_overlapping(group, nullptr);
    return 0;
}

int button_left_motion(ui_view* view, void* argument)
{
    const db_handle group = owner_of(view);
    const ui_view_event& event = radio_event(argument);
    if (_ui_view_get_grab() == view) {
        int32_t x = event.x;
        int32_t y = event.y;
        _ui_view_translate_coords(group_view(group), nullptr, &x, &y);
        // Any answer but -1 means that a drag has begun. The press is then withdrawn and the
        // default handling skipped, so the button does not stay drawn as pressed during the drag.
        if (uiplat::_ui_dnd_check_start(group, x, y) != -1) {
            view->state &= ~UI_VIEW_STATE_PRESSED;
            redraw_item(group, item_of(view));
            return 0;
        }
    }
    // Kept to detect the pointer crossing the button's edge, so that other motion causes no
    // redraw.
    const int32_t before = view->state;
    (void)_ui_view_default_input(view, argument);
    if ((view->state & UI_VIEW_STATE_PRESSED) == 0)
        (void)_ui_help_notify(group, HELP_MOTION);
    if (view->state != before)
        redraw_item(group, item_of(view));
    return 0;
}

int button_left_release(ui_view* view, void* argument)
{
    // A release without the grab has no matching press on this button and is ignored.
    if (_ui_view_get_grab() != view)
        return 0;
    const db_handle group = owner_of(view);
    // Read now, since the select action below may destroy the view.
    const int32_t item = item_of(view);
    (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
    (void)_ui_view_default_input(view, argument);
    _ui_view_invalidate(view, nullptr);
    _ui_view_grab(view, 0);
    // Letting go outside the button cancels the click, so nothing is selected.
    if ((view->state & UI_VIEW_STATE_INSIDE) != 0) {
        const int32_t previous = _ui_radio_action(group, UI_ACTION_SELECT, item);
        // The action may have destroyed the group, and then neither its views nor its attributes
        // may be touched.
        if (db_is_key_handle(group) == 0)
            return 0;
        // The item that lost the selection must lose its mark too. A previous of -1 finds no view
        // and is passed over.
        if (previous != item)
            if (ui_view* old = button_view_of(group, previous))
                _ui_view_invalidate(old, nullptr);
        (void)_ui_help_notify(group, HELP_PRESS);
    }
    (void)_ui_krn_redraw_overlapping(group, nullptr);
    return 0;
}

int button_right_press(ui_view* view, void*)
{
    // A right press during a left press on the same button is ignored.
    if (_ui_view_get_grab() == view)
        return 0;
    (void)_ui_radio_action(owner_of(view), UI_ACTION_R_BUTTON_ARM, item_of(view));
    return 0;
}

const ui_view_handler_table& button_handlers()
{
    // Built on the first call and shared by the button views of all groups.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, button_draw},
        {UI_EVENT_ENTER, button_enter},
        {UI_EVENT_MOTION, button_motion},
        {UI_EVENT_LEAVE, button_leave},
        {UI_EVENT_LEFT_PRESS, button_left_press},
        {UI_EVENT_LEFT_DRAG, button_left_motion},
        {UI_EVENT_LEFT_RELEASE, button_left_release},
        {UI_EVENT_RIGHT_PRESS, button_right_press},
    });
    return table;
}

// ---- The group view ------------------------------------------------------------------------

int group_draw(ui_view* view, void* argument)
{
    const db_handle group = owner_of(view);
    auto* paint = static_cast<ui_gfx*>(argument);
    const int32_t background = int_or(group, ATTR_BACKGROUND, COLOR_NONE);
    const ui_rect bounds = {0, 0, view->width, view->height};
    // Without a colour of its own the group shows the parent's background, painted through a
    // buffer so that it appears in one go.
    if (background == COLOR_NONE) {
        ui_gfx buffered;
        if (_ui_gfx_open_double_buffered(nullptr, paint, &buffered) == 0) {
            (void)_ui_krn_parent_draw_background(group, &bounds, nullptr, nullptr, &buffered);
            (void)_ui_gfx_close(&buffered);
        }
    } else {
        fill_colour(paint, background, bounds);
    }
    (void)_ui_krn_redraw_overlapping(group, nullptr);
    return 0;
}

int group_focus(ui_view* view, void* argument)
{
    const db_handle group = owner_of(view);
    const bool in = radio_event(argument).type == UI_EVENT_FOCUS_IN;
    // The item is given as -1 because focus_event finds it from the focus item. The result says
    // which button to redraw, if any.
    const int32_t item = _ui_radio_action(group, in ? UI_ACTION_FOCUS_IN : UI_ACTION_FOCUS_OUT, -1);
    if (item < 0 || db_is_key_handle(group) == 0)
        return 0;
    if (ui_view* button = button_view_of(group, item)) {
        if (in)
            _ui_view_set_caret(button, nullptr, nullptr);
        redraw_item(group, item);
    }
    return 0;
}

// Arrows (and Tab inside menus) move the focus among the items.
bool move_focus_by_key(db_handle group, int32_t number, int32_t key)
{
    // Returns true when the key was used up here, including the case where it was passed on to
    // leave the group.
    const bool menu_item = in_menu_item(group);
    int32_t kind = 0;
    // Both pairs of arrows move through the items in list order, whatever the direction of the
    // layout.
    if (number == KEY_LEFT || number == KEY_UP)
        kind = EVENT_FOCUS_PREVIOUS;
    else if (number == KEY_RIGHT || number == KEY_DOWN)
        kind = EVENT_FOCUS_NEXT;
    else if (number == KEY_TAB && menu_item)
        kind = (static_cast<uint32_t>(key) & (1u << 24)) != 0 ? EVENT_FOCUS_PREVIOUS : EVENT_FOCUS_NEXT;
    else
        return false;
    // Both are read before the action, which changes them; they say which buttons need a redraw
    // afterwards.
    const int32_t old_focus = int_or(group, ATTR_FOCUS_ITEM, 0);
    const int32_t old_selection = selected_item(group);
    const int32_t now = _ui_radio_action(group, kind, old_focus);
    // The focus could not move, for example at the end of a menu. Tab then goes to the general
    // focus handling, and an arrow in a menu moves the focus on to a neighbour unless bit 26 of
    // the key is set.
    if (now == old_focus) {
        if (number == KEY_TAB)
            (void)_ui_focus_process_key(group, key);
        else if (menu_item && (static_cast<uint32_t>(key) & (1u << 26)) == 0)
            (void)_ui_krn_move_focus(group, key);
        return true;
    }
    // Outside menus moving the focus also selects the item; in a menu only the focus moves.
    if (!menu_item)
        (void)_ui_radio_action(group, UI_ACTION_SELECT, now);
    if (db_is_key_handle(group) == 0)
        return true;
    // In a menu the old focus item loses its look, elsewhere the old selection does.
    if (ui_view* old = button_view_of(group, menu_item ? old_focus : old_selection))
        _ui_view_invalidate(old, nullptr);
    if (ui_view* fresh = button_view_of(group, now)) {
        _ui_view_set_caret(fresh, nullptr, nullptr);
        _ui_view_invalidate(fresh, nullptr);
    }
    // Needed when the focus was not on the selected item. With focus on 2 and selection on 0, a
    // step to 3 has redrawn 0 and 3 above; item 2 still shows its focus mark and is redrawn here.
    if (old_focus != old_selection && _ui_hide_focus_cues(group) == 0 &&
        _ui_krn_accepts_keyboard_input(group) == 1)
        if (ui_view* old = button_view_of(group, old_focus))
            _ui_view_invalidate(old, nullptr);
    (void)_ui_krn_redraw_overlapping(group, nullptr);
    return true;
}

bool radio_trigger_key(db_handle group, int32_t key)
{
    // A key that an accelerator claims does not press an item.
    return trigger_key(group, key) && !accelerator_takes(group, key);
}

int group_key_down(ui_view* view, void* argument)
{
    const db_handle group = owner_of(view);
    const ui_view_event& event = radio_event(argument);
    // The key number lies in bits 16 to 23 of the key value.
    const int32_t number = (event.key >> 16) & 0xFF;
    if (move_focus_by_key(group, number, event.key))
        return 0;
    if (number == KEY_TAB) {
        (void)_ui_focus_process_key(group, event.key);
        return 0;
    }
    if (radio_trigger_key(group, event.key)) {
        // Only the first key-down presses the button; repeats while the key is held are swallowed.
        if (event.count == 0) {
            if (ui_view* button = button_view_of(group, int_or(group, ATTR_FOCUS_ITEM, 0))) {
                // The grab stands for the held key: group_key_up selects only if this button still
                // has it.
                _ui_view_grab(button, 1);
                button->state |= UI_VIEW_STATE_PRESSED;
                redraw_item(group, int_or(group, ATTR_FOCUS_ITEM, 0));
            }
            (void)_ui_help_notify(group, HELP_PRESS);
        }
        return 0;
    }
    _ui_component_key_input(group, event.key);
    return 0;
}

int group_key_up(ui_view* view, void* argument)
{
    const db_handle group = owner_of(view);
    const ui_view_event& event = radio_event(argument);
    if (!radio_trigger_key(group, event.key))
        return 0;
    const int32_t focus = int_or(group, ATTR_FOCUS_ITEM, 0);
    ui_view* button = button_view_of(group, focus);
    // If the focus item changed while the key was down, the grab belongs to another button and
    // nothing is selected.
    if (button != nullptr && _ui_view_get_grab() == button) {
        // The press is undone before the action runs, since the group may not exist afterwards.
        _ui_view_grab(button, 0);
        button->state &= ~UI_VIEW_STATE_PRESSED;
        _ui_view_invalidate(button, nullptr);
        const int32_t previous = _ui_radio_action(group, UI_ACTION_SELECT, focus);
        if (db_is_key_handle(group) == 0)
            return 0;
        if (previous != focus)
            if (ui_view* old = button_view_of(group, previous))
                _ui_view_invalidate(old, nullptr);
        (void)_ui_krn_redraw_overlapping(group, nullptr);
    }
    (void)_ui_help_notify(group, HELP_PRESS);
    return 0;
}

const ui_view_handler_table& group_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, group_draw},
        {UI_EVENT_FOCUS_IN, group_focus},
        {UI_EVENT_FOCUS_OUT, group_focus},
        {UI_EVENT_KEY_DOWN, group_key_down},
        {UI_EVENT_KEY_UP, group_key_up},
    });
    return table;
}

// ---- The platform level ----------------------------------------------------------------------

void destroy_button(button_view*& button)
{
    // Takes the slot by reference and clears it, so the parts record does not keep a pointer to a
    // destroyed view. A running transition is cancelled first, while its view still exists.
    if (button == nullptr)
        return;
    _ui_gfx_transition_cancel(&button->view, 0);
    ui_view* view = &button->view;
    _ui_view_destroy(&view);
    button = nullptr;
}

// The button views follow Names and the visible items.
void rebuild_buttons(db_handle group)
{
    radio_parts* parts = parts_of(group);
    if (parts == nullptr)
        return;
    // Brings the buttons in line with the items: surplus views go, the array is resized, hidden
    // items lose their view and newly shown ones gain one. Views that remain valid are kept, so it
    // can be called repeatedly.
    const int32_t count = item_count(group);
    // Must come before the array is replaced, since the shorter one no longer reaches these views.
    for (int32_t i = count; i < parts->count; ++i)
        destroy_button(parts->buttons[i]);
    if (count != parts->count) {
        auto* grown = count > 0 ? static_cast<button_view**>(getmem(sizeof(button_view*) * static_cast<size_t>(count)))
                                : nullptr;
        // Going from three items to five carries three pointers over and leaves entries 3 and 4
        // null for the loop below to fill.
        for (int32_t i = 0; i < count; ++i)
            grown[i] = i < parts->count ? parts->buttons[i] : nullptr;
        freemem(parts->buttons);
        parts->buttons = grown;
        parts->count = count;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!radio_item_visible(group, i)) {
            destroy_button(parts->buttons[i]);
            continue;
        }
        if (parts->buttons[i] != nullptr)
            continue;
        auto* button = reinterpret_cast<button_view*>(
            _ui_view_create(static_cast<int32_t>(sizeof(button_view)), &button_handlers()));
        // The slot stays null, which the other functions treat like a hidden item.
        if (button == nullptr)
            continue;
        button->view.component = group;
        // The index is fixed when the view is made, and item_of reads it back in the handlers.
        button->item = i;
        _ui_view_add_child(parts->views[0], &button->view, UI_VIEW_INSERT_AFTER, nullptr);
        parts->buttons[i] = button;
    }
    (void)_ui_krn_redraw_overlapping(group, nullptr);
}

bool redraws_buttons(int32_t attribute)
{
    // The attributes that change how the buttons look without changing which buttons exist. One
    // that is missing here, and has no case of its own in native_radio_notify, does not refresh
    // the screen.
    switch (attribute) {
    case ATTR_SELECTED_IMAGE:
    case ATTR_UNSELECTED_IMAGE:
    case ATTR_LABELS:
    case ATTR_SELECTED_NAMES:
    case ATTR_SELECTABLE_NAMES:
    case ATTR_STYLE_AWARE:
    case ATTR_ITEM_IMAGE_BG:
    case ATTR_ITEM_IMAGE_FG:
    case ATTR_ITEM_IMAGE:
    case ATTR_ALIGNMENT:
    case ATTR_MIXED_VALUE:
    case ATTR_TOKEN_START:
    case ATTR_TOKEN_END:
    case ATTR_BUTTON_ALIGNMENT:
    case ATTR_SYMBOL_IMAGES:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
    case ATTR_TRUNCATE_LABEL:
    case ATTR_BOLD_SHADOW_NAMES:
    case ATTR_ITEM_FOREGROUND:
    case ATTR_STYLE:
    case ATTR_FONT:
        return true;
    default:
        return false;
    }
}

void apply_group_cursor(db_handle group, ui_view* view)
{
    comp::show_cursor(view, text_or_null(group, ATTR_CURSOR), flag(group, ATTR_SENSITIVE));
}

int native_radio_notify(db_handle group, int32_t attribute)
{
    // Without a platform level there is nothing to update, and this is not an error.
    ui_view* view = group_view(group);
    if (view == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_NAMES:
    case ATTR_VISIBLE_NAMES:
        rebuild_buttons(group);
        return 0;
    case ATTR_VISIBLE:
        comp::apply_visible(group, view);
        return 0;
    case ATTR_SENSITIVE:
        apply_group_cursor(group, view);
        redraw_all(group);
        return 0;
    case ATTR_HIGHLIGHT:
        // When the highlight comes on, the caret moves to the highlighted menu item. With no menu
        // selection the -1 finds no button.
        if (flag(group, ATTR_HIGHLIGHT))
            if (ui_view* button = button_view_of(group, int_or(group, ATTR_MENU_SELECTION, -1)))
                _ui_view_set_caret(button, nullptr, nullptr);
        redraw_all(group);
        return 0;
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
        // The buttons may let the group's background show through, so the group's view and the
        // buttons are both refreshed.
        _ui_view_invalidate(view, nullptr);
        redraw_all(group);
        return 0;
    case ATTR_CURSOR:
        apply_group_cursor(group, view);
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(group, view);
        return 0;
    default:
        if (redraws_buttons(attribute))
            redraw_all(group);
        return 0;
    }
}

int native_radio_create(db_handle parent, db_handle group, const char*)
{
    ui_view* nursery = comp::parent_nursery(parent, group);
    if (nursery == nullptr)
        return -1;
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &group_handlers());
    auto* parts = static_cast<radio_parts*>(getmem(sizeof(radio_parts)));
    // Either both pieces exist or the creation fails and gives back whichever was made.
    if (view == nullptr || parts == nullptr) {
        _ui_view_destroy(&view);
        freemem(parts);
        return -1;
    }
    // The parts record is stored in the group before the notifications below, because
    // native_radio_notify does nothing while group_view finds no record. The one for ATTR_NAMES
    // creates the button views.
    view->component = group;
    _ui_view_add_child(nursery, view, UI_VIEW_INSERT_AFTER, nullptr);
    *parts = {{view, view, view}, nullptr, 0};
    (void)_ui_attr_modify_ptr(group, ATTR_CLASS_PARTS, parts);
    (void)native_radio_notify(group, ATTR_MOUSE_INPUT);
    (void)native_radio_notify(group, ATTR_NAMES);
    (void)native_radio_notify(group, ATTR_CURSOR);
    return 0;
}

int native_radio_destroy(db_handle group)
{
    radio_parts* parts = parts_of(group);
    if (parts == nullptr)
        return 0;
    // The buttons are children of the group's view and are destroyed before it.
    for (int32_t i = 0; i < parts->count; ++i)
        destroy_button(parts->buttons[i]);
    freemem(parts->buttons);
    // The three entries of views hold the same view, so it is destroyed once.
    _ui_view_destroy(&parts->views[0]);
    freemem(parts);
    (void)_ui_attr_modify_ptr(group, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

int native_radio_geometry(db_handle group, const ui_rect* rectangle, const ui_rect* items)
{
    // items is indexed by item, as radio_layout delivers it, and stays owned by the caller.
    radio_parts* parts = parts_of(group);
    if (parts == nullptr || rectangle == nullptr)
        return -1;
    ui_view* view = parts->views[0];
    _ui_view_set_geometry(view, rectangle, 1, 1);
    const bool visible = flag(group, ATTR_VISIBLE);
    for (int32_t i = parts->count - 1; i >= 0; --i) {
        if (parts->buttons[i] == nullptr)
            continue;
        ui_view* button = &parts->buttons[i]->view;
        // A running transition was started for the old size, so it is ended before the view
        // changes.
        _ui_gfx_transition_cancel(button, 0);
        // Without a layout the buttons get an empty place rather than keeping an old one.
        const ui_rect place = items != nullptr ? items[i] : ui_rect{0, 0, 0, 0};
        _ui_view_set_geometry(button, &place, 1, 1);
        // Views are shown only after they have their geometry, and only in a visible group, so
        // they do not appear in the wrong place.
        if (visible && button->hidden != 0)
            _ui_view_set_hidden(button, 0);
    }
    if (visible && view->hidden != 0)
        _ui_view_set_hidden(view, 0);
    (void)_ui_krn_redraw_overlapping(group, nullptr);
    return 0;
}

int native_radio_refresh(db_handle)
{
    return 0;
}

int native_radio_focus(db_handle group)
{
    if (ui_view* view = group_view(group))
        _ui_view_set_focus(view);
    return 0;
}

// Fills the geometry slot of the rows that offer no radio groups; the -1 reports failure.
int refuse_geometry(db_handle, const ui_rect*, const ui_rect*)
{
    return -1;
}

// The group's platform row: create, modify notification, destroy, set
// geometry, refresh colours, set focus.
struct radio_row {
    KrnCreatePlatformFn* create;
    KrnAttrFn* modify_notify;
    KrnInstFn* destroy;
    int (*set_geometry)(db_handle group, const ui_rect* rectangle, const ui_rect* items);
    KrnInstFn* refresh_colors;
    KrnInstFn* set_focus;
};

// Indexed by the system row. The first row is empty, and radio_resize tests its create entry for
// null before calling it; the next three refuse, and the last holds the working functions.
constexpr radio_row s_radio_rows[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {btn_refuse_create, btn_refuse_attr, refuse_component, refuse_geometry, refuse_component, refuse_component},
    {btn_refuse_create, btn_refuse_attr, refuse_component, refuse_geometry, refuse_component, refuse_component},
    {btn_refuse_create, btn_refuse_attr, refuse_component, refuse_geometry, refuse_component, refuse_component},
    {native_radio_create, native_radio_notify, native_radio_destroy, native_radio_geometry, native_radio_refresh,
     native_radio_focus},
};

const radio_row& radio_platform()
{
    return comp::row_for(s_radio_rows, _ui_get_sysdep_row());
}

} // namespace

int platform_notify(db_handle group, int32_t attribute)
{
    return comp::call_row_slot(radio_platform().modify_notify, group, attribute);
}

int platform_destroy(db_handle group)
{
    return comp::drop_platform_level(group, radio_platform().destroy);
}

int platform_set_focus(db_handle group)
{
    return comp::call_row_slot(radio_platform().set_focus, group);
}

// Creates the platform level on the first call and places the views on every call that has a
// rectangle. Without a rectangle it only makes sure that the views exist.
int radio_resize(db_handle group, const ui_rect* rectangle)
{
    if (!is_realized(group) && radio_platform().create != nullptr) {
        // Looks recorded earlier would start a transition on the first draw of the new views, so
        // they are cleared before the views are made.
        reset_style_states(group);
        (void)radio_platform().create(_ui_krn_get_parent(group), group, _ui_krn_get_name(group));
    }
    // Also covers a creation that failed or was refused; the group then stays without views and 0
    // is returned.
    if (!is_realized(group) || rectangle == nullptr)
        return 0;
    ui_rect* rects = nullptr;
    if (radio_layout(group, rectangle->width, rectangle->height, &rects) < 0) {
        // Sizes not measured yet: measured now.
        (void)radio_natural_size(group);
        (void)radio_layout(group, rectangle->width, rectangle->height, &rects);
    }
    // If the second layout failed as well, rects is null here, and native_radio_geometry gives the
    // buttons empty places.
    const int result = comp::call_row_slot(radio_platform().set_geometry, group, rectangle,
                                           static_cast<const ui_rect*>(rects));
    freemem(rects);
    return result;
}

} // namespace radio
