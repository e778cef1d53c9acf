// This module implements the List's methods that are neither drawing nor
// input: the inquire slot, which answers the attributes derived from the
// List's state (the focus and entered entries by name, the first visible
// item, the column labels, the image sizes in design units); the repair of
// inconsistent values of a List read from a resource; and the set-up of a
// new instance's style, font, selectable items, group starts, default
// selection and item arrays.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/class_steps/internal/inquire_answers.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/lists/list.h"
#include "ui/database/db_handle.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_screen.h"
#include "zarevud/rtlcore/memmgr.h"

namespace list {

namespace {

const char* const INQUIRE = "list_inquire";

enum : int32_t {
    ATTR_ROWS_ASKED = ATTR_ROWS,
};

const char* attr_name(db_handle list, int32_t attribute)
{
    return _ui_krn_attr_name(list, attribute);
}

// Returns a new zero-terminated copy, which the caller releases with freemem, or null when the
// allocation fails. A null text is copied as an empty one, and the memcpy is skipped for it.
char16_t* copy_wide(const char16_t* text)
{
    size_t length = 0;
    while (text != nullptr && text[length] != 0)
        ++length;
    auto* copy = static_cast<char16_t*>(getmem((length + 1) * sizeof(char16_t)));
    if (copy == nullptr)
        return nullptr;
    if (length > 0)
        std::memcpy(copy, text, length * sizeof(char16_t));
    copy[length] = 0;
    return copy;
}

// Gives "" for an index out of range or a null name, so callers need no check of their own. The
// result is the pointer from texts_of, not a copy.
const char* name_at(db_handle list, int32_t attribute, int32_t index)
{
    const char* const* names = nullptr;
    const int32_t count = texts_of(list, attribute, &names);
    return index >= 0 && index < count && names[index] != nullptr ? names[index] : "";
}

// The item's name for an item reference, the group's for a group
// reference, else "".
const char* entry_name(db_handle list, int32_t entry, bool group)
{
    // With the focus on a group, ATTR_FOCUS therefore answers "" and ATTR_FOCUS_GROUP the group's
    // name; with an item it is the other way round.
    if (entry == NO_ENTRY || is_group_reference(entry) != group)
        return "";
    return group ? name_at(list, ATTR_GROUP_NAMES, group_of_reference(entry)) : name_at(list, ATTR_NAMES, entry);
}

// The attributes whose answer depends on the layout; list_inquire computes the cell size and
// scroll ranges before answering them while ATTR_REDRAW is off.
bool measured_attribute(int32_t attribute)
{
    switch (attribute) {
    case ATTR_ROWS_ASKED:
    case ATTR_VISIBLE_ROWS:
    case ATTR_ITEM_VISIBLE:
    case ATTR_IMAGE_WIDTH:
    case ATTR_IMAGE_HEIGHT:
    case ATTR_HORZ_CELLS:
    case ATTR_VERT_CELLS:
        return true;
    default:
        return false;
    }
}

// The label per column: the stored labels, then empty texts up to the
// number of stops when there are more stops.
int answer_column_labels(db_handle list, void* out, int32_t* count)
{
    const int32_t* stops = nullptr;
    const int32_t stop_count = ints_of(list, ATTR_LIST_COLUMN_STOPS, &stops);
    const char16_t* const* labels = nullptr;
    const int32_t label_count = texts_of(list, ATTR_LIST_COLUMN_LABELS, &labels);
    // Two labels with four stops give four texts, the last two empty. Labels beyond the number of
    // stops are kept too.
    const int32_t n = std::max(stop_count, label_count);
    if (out == nullptr)
        return -1;
    // Without labels and stops the answer is a null block with a count of 0, which is a success.
    // Otherwise the block and each text in it are separate allocations that pass to the caller.
    char16_t** block = nullptr;
    if (n > 0) {
        block = static_cast<char16_t**>(getmem(sizeof(char16_t*) * static_cast<size_t>(n)));
        if (block == nullptr)
            return -1;
        for (int32_t i = 0; i < n; ++i) {
            block[i] = copy_wide(i < label_count ? labels[i] : u"");
            // On a failed copy the texts made so far are released before the block that holds
            // their pointers, and out is left unwritten.
            if (block[i] == nullptr) {
                for (int32_t j = 0; j < i; ++j)
                    freemem(block[j]);
                freemem(block);
                return -1;
            }
        }
    }
    *static_cast<char16_t***>(out) = block;
    if (count != nullptr)
        *count = n;
    return 0;
}

// ImageWidth and ImageHeight as the application gave them: a measured size
// (bit 0x10000) back in design units.
int answer_image_extent(db_handle list, int32_t attribute, void* out, int32_t* count)
{
    int32_t value = int_of(list, attribute);
    // The sign test comes first because a negative value such as -1 also has the measured bit set.
    // A stored 0x10020 loses the bit and goes through _ui_scale_inverse as 32.
    if (value >= 0 && (value & COMPUTED_SIZE) != 0)
        value = _ui_scale_inverse(value & ~COMPUTED_SIZE);
    if (out == nullptr)
        return -1;
    *static_cast<int32_t*>(out) = value;
    if (count != nullptr)
        *count = 1;
    return 0;
}

// Element counts of the per-item arrays a resource may give out of step
// with Names, in the order they are checked.
const int32_t s_item_arrays[] = {ATTR_ITEM_IMAGE, ATTR_ITEM_HELP_TEXT, ATTR_ITEM_FOREGROUND_COLORS,
                                 ATTR_ITEM_BACKGROUND_COLORS};


} // namespace

// Answers NO_ENTRY only for a List without items; otherwise the result is a valid item index. An
// item whose row is partly scrolled off the top still counts as visible.
int32_t list_first_visible_item(db_handle list)
{
    const int32_t items = item_count(list);
    if (items == 0)
        return NO_ENTRY;
    if (!is_managed(list))
        return 0;
    int32_t found = NO_ENTRY;
    if (is_column_flow(list)) {
        // In column flow the scroll position counts columns: at position 2 with five rows per
        // column, the first visible item is 10.
        found = int_of(list, ATTR_LIST_H_SCROLL_POS) * int_of(list, ATTR_LIST_CELL_ROWS);
    } else {
        const bool headings = headings_shown(list);
        const int32_t cell_height = cell_height_divisor(list);
        const int32_t position = int_of(list, ATTR_LIST_V_SCROLL_POS);
        // y is the top of the current section relative to the top of the view, negative once
        // scrolled past. The position is already a distance when headings are shown, and a number
        // of rows otherwise.
        int32_t y = -(headings ? position : position * int_of(list, ATTR_LIST_CELL_HEIGHT));
        const int32_t per_row = std::max(1, int_of(list, ATTR_LIST_CELL_COLUMNS));
        const int32_t last_section = headings ? group_count(list) - 1 : -1;
        // Section -1 comes before the groups, and without headings it is the only pass. The loop
        // stops at the first section that supplies an item.
        for (int32_t section = -1; section <= last_section && found == NO_ENTRY; ++section) {
            const int32_t heading = section >= 0 && headings ? int_of(list, ATTR_LIST_GROUP_HEIGHT) : 0;
            y += heading;
            // The heading was already added to y, so it is taken off the section's height here;
            // otherwise it would count twice.
            const int32_t below_heading = list_section_height(list, section, 0) - heading;
            int32_t state = 1;
            if (section >= 0)
                list_group_info(list, section, {.expanded = &state});
            int32_t first = 0;
            const int32_t count = list_group_range(list, section, &first);
            // An expanded section qualifies when the bottom of its items lies below the top of the
            // view. Collapsed and empty sections only move y on.
            if (state != 0 && count > 0 && y + below_heading > 0) {
                found = first;
                // Skips the rows scrolled off entirely. With position 50, a heading of 20 and rows
                // of 20, y is -30 and 30 / 20 gives one row, so the second row comes first, still
                // half visible.
                if (y < 0)
                    found += (-y / cell_height) * per_row;
            }
            y += below_heading;
        }
    }
    // Nothing qualifies when, for instance, every group is collapsed; the last item stands in. The
    // clamp below also covers column flow, where position 3 with five rows would give 15 in a List
    // of 12 items.
    if (found == NO_ENTRY)
        found = items - 1;
    return std::clamp(found, 0, items - 1);
}

int list_inquire(db_handle list, int32_t attribute, void* value, int32_t* count)
{
    // Asking for the rows answers the visible rows. The mapping comes first, so the layout step,
    // the switch and the error message all see the mapped attribute.
    if (attribute == ATTR_ROWS_ASKED)
        attribute = ATTR_VISIBLE_ROWS;
    if (measured_attribute(attribute) && int_of(list, ATTR_REDRAW) == 0 && is_managed(list)) {
        (void)list_compute_cell_size(list);
        (void)list_compute_scroll_ranges(list);
    }
    // An unmanaged List gets its labels split and its stops computed on request, because the
    // answers below read those two stored arrays.
    if ((attribute == ATTR_COLUMN_LABELS || attribute == ATTR_COLUMN_NAMES) && !is_managed(list)) {
        (void)list_split_column_labels(list);
        (void)list_compute_column_stops(list, true);
    }
    int result = 0;
    switch (attribute) {
    case ATTR_FOCUS:
    case ATTR_FOCUS_GROUP:
        // Each item and group pair shares one stored entry, and the attribute asked for picks the
        // kind. The entered, drag and drop cases work the same way.
        result = answer_text(entry_name(list, int_of(list, ATTR_FOCUS_ITEM), attribute == ATTR_FOCUS_GROUP), value,
                             count);
        break;
    case ATTR_LAST_ENTERED_ITEM:
    case ATTR_LAST_ENTERED_GROUP:
        result = answer_text(entry_name(list, int_of(list, ATTR_LAST_ENTERED_ITEM_ID),
                                        attribute == ATTR_LAST_ENTERED_GROUP),
                             value, count);
        break;
    case ATTR_DRAG_ITEM:
    case ATTR_DRAG_GROUP:
        result = answer_text(entry_name(list, int_of(list, ATTR_DRAG_ITEM_INDEX), attribute == ATTR_DRAG_GROUP),
                             value, count);
        break;
    case ATTR_DROP_ITEM:
    case ATTR_DROP_GROUP:
        result = answer_text(entry_name(list, int_of(list, ATTR_DROP_ITEM_INDEX), attribute == ATTR_DROP_GROUP),
                             value, count);
        break;
    case ATTR_ITEM_VISIBLE:
        result = answer_text(name_at(list, ATTR_NAMES, list_first_visible_item(list)), value, count);
        break;
    case ATTR_SELECTED_NAMES:
        // Returns directly, so the error report at the end is skipped; the method name is handed
        // over instead.
        return btn::inquire_unless_mixed(list, ATTR_SELECTED_NAMES, INQUIRE, attribute, value, count);
    case ATTR_COLUMN_LABELS:
        result = answer_column_labels(list, value, count);
        break;
    case ATTR_COLUMN_NAMES: {
        // Only the number of columns is answered; the names are not kept.
        const int32_t* stops = nullptr;
        // The count is stored although the result is -1, and the direct return keeps this expected
        // answer out of the error report.
        if (count != nullptr)
            *count = ints_of(list, ATTR_LIST_COLUMN_STOPS, &stops);
        if (value != nullptr)
            *static_cast<void**>(value) = nullptr;
        return -1;
    }
    case ATTR_IMAGE_WIDTH:
    case ATTR_IMAGE_HEIGHT:
        result = answer_image_extent(list, attribute, value, count);
        break;
    default:
        result = _ui_genclass_inquire(list, attribute, value, count);
        break;
    }
    if (result != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", INQUIRE,
                    attr_name(list, attribute), path(list));
        return -1;
    }
    return 0;
}

// Repairs values in place and returns 0 even after reporting some. It must run once per List,
// because the label spacing is scaled from its own stored value and a second run would scale it
// again.
int list_init_resource(db_handle list, db_handle)
{
    // The set-up gives every item an empty label.
    if (report_resource_count(list, ATTR_LABELS, ATTR_NAMES, "List", false))
        (void)_ui_attr_modify(list, ATTR_LABELS, nullptr, 0);
    for (int32_t attribute : s_item_arrays)
        if (report_resource_count(list, attribute, ATTR_NAMES, "List", true))
            (void)_ui_attr_modify(list, attribute, nullptr, 0);
    (void)_ui_attr_modify_str(list, ATTR_DEFAULT_HELP_TEXT, _ui_attr_retrieve_ptr(list, ATTR_HELP_TEXT));
    for (int32_t attribute : {int32_t{ATTR_IMAGE_WIDTH}, int32_t{ATTR_IMAGE_HEIGHT}}) {
        const int32_t size = int_of(list, attribute);
        // 65535 is 0xFFFF, the largest size that leaves bit 0x10000 clear. A size of 65536 would
        // be taken for a measured one by answer_image_extent.
        if (size != NOT_SET && (size < 0 || size > 65535)) {
            uimsg_error(UIMSG_USER, "Cannot set %s to %d: %s", attr_name(list, attribute), size, path(list));
            (void)_ui_attr_modify_int(list, attribute, NOT_SET);
        }
    }
    // Must come before the wrap rule for horizontal Lists. In the opposite order a non-standard
    // horizontal List would first be given wrap and then get an error for a value the application
    // never set.
    if (list_get_type(list) != UI_STANDARD_LIST) {
        if (int_of(list, ATTR_ORIENTATION) == UI_HORIZONTAL) {
            uimsg_error(UIMSG_APPLICATION, "Cannot set %s to UI_HORIZONTAL for a non-standard type List: %s",
                        attr_name(list, ATTR_ORIENTATION), path(list));
            (void)_ui_attr_modify_int(list, ATTR_ORIENTATION, UI_VERTICAL);
        }
        if (int_of(list, ATTR_WRAP) != 0) {
            uimsg_error(UIMSG_APPLICATION, "Cannot set %s to TRUE for a non-standard type List: %s",
                        attr_name(list, ATTR_WRAP), path(list));
            (void)_ui_attr_modify_int(list, ATTR_WRAP, 0);
        }
    }
    // A horizontal List always wraps.
    if (int_of(list, ATTR_ORIENTATION) == UI_HORIZONTAL && int_of(list, ATTR_WRAP) == 0)
        (void)_ui_attr_modify_int(list, ATTR_WRAP, 1);
    (void)_ui_attr_modify_int(list, ATTR_LIST_LABEL_SPACING, _ui_scale(int_of(list, ATTR_LIST_LABEL_SPACING)));
    return 0;
}

// The order matters: the selectable items are settled before list_default_selection, which picks
// the first of them under the browse policy. The item and group arrays are reset last.
int list_setup_instance(db_handle, db_handle list, const char*)
{
    (void)_ui_style_update_component_style_id(list);
    (void)_ui_font_attrs_changed(list);
    // The names are synchronised only when the first call returns 0; any other result leaves them
    // as they are.
    if (_ui_selectable_items_from_names(list) == 0)
        (void)list_sync_selectable_names(list);
    (void)list_sync_group_starts(list);
    (void)list_default_selection(list);
    (void)list_reset_entry_arrays(list, RESET_ITEMS_AND_GROUPS, false);
    return 0;
}

} // namespace list
