// This module implements how the List's items and groups relate: the
// sections the groups cut the items into, the per-item and per-group
// getters over the parallel arrays (an array that does not reach an entry
// gives the entry's default), and the check count of a check list.
#include <algorithm>

#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/db_handle.h"

namespace list {

namespace {

// The element at index, or fallback where the array does not reach it.
int32_t int_at(db_handle list, int32_t attribute, int32_t index, int32_t fallback)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(list, attribute, &values);
    return index >= 0 && index < count ? values[index] : fallback;
}

// Null means either that the array does not reach index or that the entry itself is null; callers
// cannot tell the two apart.
template <typename T>
const T* text_at(db_handle list, int32_t attribute, int32_t index)
{
    const T* const* values = nullptr;
    const int32_t count = texts_of(list, attribute, &values);
    return index >= 0 && index < count ? values[index] : nullptr;
}

// The array must be in ascending order, since a binary search over unsorted values can miss one
// that is there. An empty array contains nothing and its pointer is never used.
bool sorted_contains(db_handle list, int32_t attribute, int32_t value)
{
    const int32_t* values = nullptr;
    const int32_t count = ints_of(list, attribute, &values);
    return count > 0 && std::binary_search(values, values + count, value);
}

bool is_group(db_handle list, int32_t group)
{
    return group >= 0 && group < group_count(list);
}

} // namespace

// The length of the names array alone defines how many items there are; parallel arrays may be
// shorter.
int32_t item_count(db_handle list)
{
    const void* names = nullptr;
    return array_of(list, ATTR_NAMES, &names);
}

int32_t group_count(db_handle list)
{
    const void* names = nullptr;
    return array_of(list, ATTR_GROUP_NAMES, &names);
}

bool is_vertical(db_handle list)
{
    return int_of(list, ATTR_ORIENTATION) == UI_VERTICAL;
}

bool is_column_flow(db_handle list)
{
    return is_vertical(list) && int_of(list, ATTR_WRAP) != 0;
}

// A height of zero or less turns the headings off, and list_group_range then treats the List as a
// single section.
bool headings_shown(db_handle list)
{
    return int_of(list, ATTR_LIST_GROUP_HEIGHT) > 0;
}

// Clamped so that a caller can divide by it: a height of 0 or -5 gives 1.
int32_t cell_height_divisor(db_handle list)
{
    return std::max(1, int_of(list, ATTR_LIST_CELL_HEIGHT));
}

int32_t cell_width_divisor(db_handle list)
{
    return std::max(1, int_of(list, ATTR_LIST_CELL_WIDTH));
}

int32_t list_get_type(db_handle list)
{
    return int_of(list, ATTR_LIST_TYPE);
}

// Fills only the outputs whose pointers are set, so a caller can ask for a single value, as
// list_group_sensitive does. A group out of range has no heading and reads as insensitive but
// expanded, whereas an existing group that its arrays do not reach reads as sensitive and
// expanded.
void list_group_info(db_handle list, int32_t group, const group_info_out& out)
{
    const bool named = group != -1 && is_group(list, group);
    if (out.heading != nullptr)
        *out.heading = named ? 1 : 0;
    if (out.sensitive != nullptr)
        *out.sensitive = named ? int_at(list, ATTR_GROUP_SENSITIVITIES, group, 1) : 0;
    if (out.image != nullptr)
        *out.image = named ? text_at<char>(list, ATTR_GROUP_IMAGES, group) : nullptr;
    if (out.label != nullptr)
        *out.label = named ? text_at<char16_t>(list, ATTR_GROUP_LABELS, group) : nullptr;
    if (out.help_text != nullptr)
        *out.help_text = named ? text_at<char16_t>(list, ATTR_GROUP_HELP_TEXT, group) : nullptr;
    if (out.expanded != nullptr)
        *out.expanded = named ? int_at(list, ATTR_GROUP_STATES, group, 1) : 1;
    if (out.popup_menu == nullptr)
        return;
    db_handle menu = DB_HANDLE_ERROR;
    if (named) {
        menu = static_cast<db_handle>(int_at(list, ATTR_GROUP_POPUP_MENUS, group, static_cast<int32_t>(DB_HANDLE_ERROR)));
        // A MenuPane destroyed since it was given reads as none from now on.
        if (menu != DB_HANDLE_ERROR && db_is_key_handle(menu) == 0) {
            // This getter writes to the List here: the dead handle is replaced in the array, after
            // its length is checked again against group.
            int32_t* menus = nullptr;
            if (_ui_attr_retrieve(list, ATTR_GROUP_POPUP_MENUS, &menus) > group && menus != nullptr)
                menus[group] = static_cast<int32_t>(DB_HANDLE_ERROR);
            menu = DB_HANDLE_ERROR;
        }
    }
    *out.popup_menu = menu;
}

// Gives the number of items in a section and, where first is set, the index it begins at. With 10
// items and starts 0, 4, 7, section 1 begins at 4 and has 3 items, while section 2 runs from 7 to
// the end, also 3.
int32_t list_group_range(db_handle list, int32_t section, int32_t* first)
{
    const int32_t items = item_count(list);
    if (!headings_shown(list)) {
        if (first != nullptr)
            *first = 0;
        return items;
    }
    const int32_t* starts = nullptr;
    const int32_t groups = ints_of(list, ATTR_GROUP_ITEM_INDICES, &starts);
    // With headings shown but no start indices, section 0 begins at 0 and takes in all the items.
    const int32_t start = section >= 0 && section < groups ? starts[section] : 0;
    if (first != nullptr)
        *first = start;
    const int32_t end = section < groups - 1 ? starts[section + 1] : items;
    // A start beyond the item count, such as 8 with 5 items, gives an empty section rather than a
    // negative count.
    return std::max(0, end - start);
}

int32_t list_group_sensitive(db_handle list, int32_t group)
{
    int32_t sensitive = 0;
    list_group_info(list, group, {.sensitive = &sensitive});
    return sensitive;
}

// The caller must set *style to its fallback beforehand: an own style of 0 or -1, or an array that
// stops short of the group, leaves it as it was.
int32_t list_group_style_id(db_handle list, int32_t group, int32_t* style)
{
    const int32_t own = int_at(list, ATTR_GROUP_STYLE_IDS, group, -1);
    if (own != 0 && own != -1)
        *style = own;
    return *style;
}

int32_t list_group_has_selection(db_handle list, int32_t section)
{
    int32_t first = 0;
    const int32_t count = list_group_range(list, section, &first);
    if (count == 0)
        return 0;
    const int32_t last = first + count - 1;
    const int32_t* selected = nullptr;
    const int32_t n = ints_of(list, ATTR_SELECTED_ITEMS, &selected);
    int32_t low = 0;
    int32_t high = n - 1;
    // Looks for any selected item within first to last, relying on ascending order. With 2 and 9
    // selected and a section of 4 to 6, 9 lowers high, 2 raises low, and the search ends with 0.
    while (low <= high) {
        const int32_t middle = (low + high + 1) / 2;
        if (selected[middle] < first)
            low = middle + 1;
        else if (selected[middle] > last)
            high = middle - 1;
        else
            return 1;
    }
    return 0;
}

int32_t list_item_selectable(db_handle list, int32_t item)
{
    const int32_t* selectable = nullptr;
    // An empty array means no per-item choice was made, so the List-wide value is returned
    // unchanged. Once the array has entries, only the items in it are selectable.
    if (ints_of(list, ATTR_SELECTABLE_ITEMS, &selectable) == 0)
        return int_of(list, ATTR_LIST_SELECTABLE);
    return sorted_contains(list, ATTR_SELECTABLE_ITEMS, item) ? 1 : 0;
}

int32_t list_item_selected(db_handle list, int32_t item)
{
    return sorted_contains(list, ATTR_SELECTED_ITEMS, item) ? 1 : 0;
}

int32_t list_item_check_visible(db_handle list, int32_t item)
{
    return int_at(list, ATTR_LIST_CHECK_VISIBLE, item, 1);
}

int32_t list_item_check_enabled(db_handle list, int32_t item)
{
    // Both conditions must hold, so a sensitive check on an unselectable item is still disabled.
    return int_at(list, ATTR_LIST_CHECK_SENSITIVE, item, 1) != 0 && list_item_selectable(list, item) != 0 ? 1 : 0;
}

// The first source that has entries decides, and later ones are not consulted. A sensitivity array
// of 1, 0, 1 gives 2 whatever the selectable items are.
int32_t list_check_count(db_handle list)
{
    const int32_t* values = nullptr;
    if (const int32_t sensitive = ints_of(list, ATTR_LIST_CHECK_SENSITIVE, &values); sensitive > 0)
        return static_cast<int32_t>(std::count_if(values, values + sensitive, [](int32_t v) { return v != 0; }));
    if (const int32_t selectable = ints_of(list, ATTR_SELECTABLE_ITEMS, &values); selectable > 0)
        return selectable;
    if (int_of(list, ATTR_LIST_SELECTABLE) != 1)
        return 0;
    const void* states = nullptr;
    // Reached only when neither array has entries and the List is selectable; the count is the
    // length of the states array, not the number of item names.
    return array_of(list, ATTR_ITEM_STATES, &states);
}

} // namespace list
