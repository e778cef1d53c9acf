// This module implements the List's validate method: before a new value of
// an attribute is stored it is checked against the List's type, its items
// and groups, its selection policy and what may change once it is
// managed; a refused value is reported (most of them) and left unstored.
#include <cstdint>
#include <cstring>

#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_trace.h"

namespace list {

namespace {

// Upper bound, itself allowed, for each entry of the tab stops array and for the single default
// tab: 512 passes and 513 is refused.
constexpr int32_t TAB_LIMIT = 512;

const char* name_of(db_handle list, int32_t attribute)
{
    return _ui_krn_attr_name(list, attribute);
}

const char* text_value(const void* value)
{
    return static_cast<const char*>(value);
}

int32_t int_value(const void* value)
{
    return integer_of(value);
}

// The count of an array attribute must be the number of Names (or of
// GroupNames), or 0 where an empty array is allowed.
int check_count(db_handle list, int32_t attribute, int32_t count, int32_t against, bool empty_allowed)
{
    // A negative count is taken as no entries, so an empty array still matches a List that has no
    // names or groups yet.
    const int32_t wanted = std::max(0, _ui_attr_count(list, against));
    // The count is compared with what the List holds now, so the names must be stored before the
    // arrays that run parallel to them. With three names stored, a count of 3 passes, 2 is
    // refused, and 0 passes only where empty_allowed is set.
    if (count == wanted || (empty_allowed && count == 0))
        return 0;
    uimsg_error(UIMSG_APPLICATION, "Number of: %s, does not match number of: %s, modifying List: %s",
                name_of(list, attribute), name_of(list, against), path(list));
    return -1;
}

int check_names(db_handle list, int32_t attribute, const void* value, int32_t count)
{
    const auto* names = static_cast<const char* const*>(value);
    int result = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A null array with a positive count is read as that many null names, so it is refused; a
        // count of 0 passes.
        const char* name = names != nullptr ? names[i] : nullptr;
        if (name == nullptr || name[0] == 0)
            uimsg_error(UIMSG_APPLICATION, "%s #%d is NULL modifying List: %s", name_of(list, attribute), i,
                        path(list));
        // Only a null pointer refuses the array: {"a", "", "b"} gets one message for #1 and still
        // returns 0. The loop runs on after a refusal so that each bad index is reported.
        if (name == nullptr)
            result = -1;
    }
    return result;
}

// Each group starts at or after the one before; an empty name starts at
// the end, and every later one must be empty too.
int check_group_items(db_handle list, int32_t attribute, const void* value, int32_t count)
{
    // The array can be empty only when the List has no groups.
    if (check_count(list, attribute, count, ATTR_GROUP_NAMES, false) != 0)
        return -1;
    const auto* firsts = static_cast<const char* const*>(value);
    const char* const* names = nullptr;
    const int32_t items = texts_of(list, ATTR_NAMES, &names);
    // Item index where the search for the next group's first item begins. It stays on the item
    // found last, not one past it, so two groups may name the same item. With items a, b, c, d the
    // array {"b", "c", "c", ""} passes (from goes 1, 2, 2), while {"c", "a"} fails at #1 because
    // the search starts at c.
    int32_t from = 0;
    bool ended = false;
    for (int32_t g = 0; g < count; ++g) {
        const char* first = firsts != nullptr ? firsts[g] : nullptr;
        bool valid = true;
        // Null and empty mean the same here. Once one is met, a later real name is invalid: {"a",
        // "", "c"} is refused at #2.
        if (first == nullptr || first[0] == 0) {
            ended = true;
        } else if (ended) {
            valid = false;
        } else {
            int32_t found = NO_ENTRY;
            // Stops at the first match, so where an item name occurs twice the earliest one at or
            // after from is taken.
            for (int32_t i = from; i < items && found == NO_ENTRY; ++i)
                if (names[i] != nullptr && std::strcmp(names[i], first) == 0)
                    found = i;
            valid = found != NO_ENTRY;
            // When nothing was found this stores NO_ENTRY, which is never searched from because
            // the function returns just below.
            from = found;
        }
        if (!valid) {
            uimsg_error(UIMSG_APPLICATION, "%s #%d is invalid modifying List: %s", name_of(list, attribute), g,
                        path(list));
            return -1;
        }
    }
    return 0;
}

int check_tab_stops(db_handle list, int32_t attribute, const void* value, int32_t count)
{
    const auto* stops = static_cast<const int32_t*>(value);
    int result = 0;
    // A null array passes whatever its count. Bad stops do not end the loop: {10, 513, 600} gives
    // two messages and one refusal.
    for (int32_t i = 0; stops != nullptr && i < count; ++i) {
        // Tested ahead of the range so that an unset stop passes whatever number marks it.
        if (stops[i] == NOT_SET)
            continue;
        if (stops[i] < 0) {
            uimsg_error(UIMSG_APPLICATION, "%s [%d] must be >= 0, modifying List: %s", name_of(list, attribute), i,
                        path(list));
            result = -1;
        } else if (stops[i] > TAB_LIMIT) {
            uimsg_error(UIMSG_APPLICATION, "%s [%d] must be <= %d, modifying List: %s", name_of(list, attribute), i,
                        TAB_LIMIT, path(list));
            result = -1;
        }
    }
    return result;
}

// _DragGroup, _DropGroup, _LastEnteredGroup: empty or a group, whose
// reference the index attribute takes too.
int check_group_reference(db_handle list, int32_t index_attribute, const char* name)
{
    // Unlike the other checks in this module, this one writes to the List: the index attribute is
    // already changed when the check returns 0. An empty name clears it, even if it referred to an
    // item.
    if (name == nullptr || name[0] == 0) {
        (void)_ui_attr_modify_int(list, index_attribute, NO_ENTRY);
        return 0;
    }
    // Items and groups share the one index attribute. The stored reference is what lets the trail
    // writer tell a heading from an item and write the group's name.
    const int32_t group = list_index_of_name(list, ATTR_GROUP_NAMES, name);
    // An unknown group is refused without a message, and the index attribute keeps its old value.
    if (group == NO_ENTRY)
        return -1;
    (void)_ui_attr_modify_int(list, index_attribute, group_reference(group));
    return 0;
}

} // namespace

// Returns 0 to let the value be stored and -1 to refuse it. The attribute decides how value is
// read: as an integer, a text or an array; count matters only for arrays. The checks look at the
// List's present state, so the order in which related attributes are set can decide whether a
// value passes.
int list_validate(db_handle list, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_ROWS:
    case ATTR_COLUMNS:
    case ATTR_VISIBLE_ROWS:
        // Before the List is managed, or while it is resizeable, any number passes here, as the
        // value itself is not examined.
        if (is_managed(list) && int_of(list, ATTR_RESIZEABLE) == 0) {
            uimsg_error(UIMSG_APPLICATION, "Cannot modify %s after managing List: %s", name_of(list, attribute),
                        path(list));
            return -1;
        }
        return 0;
    case ATTR_ORIENTATION:
        if (int_value(value) == UI_HORIZONTAL && list_get_type(list) != UI_STANDARD_LIST) {
            uimsg_error(UIMSG_APPLICATION, "Cannot modify %s to UI_HORIZONTAL for a non-standard type List: %s",
                        name_of(list, attribute), path(list));
            return -1;
        }
        return 0;
    case ATTR_WRAP:
        // A horizontal List has to leave that orientation before its wrapping can be turned off.
        if (int_value(value) == 0 && int_of(list, ATTR_ORIENTATION) == UI_HORIZONTAL) {
            uimsg_error(UIMSG_APPLICATION, "Cannot modify %s to FALSE for a horizontal List: %s",
                        name_of(list, attribute), path(list));
            return -1;
        }
        if (int_value(value) != 0 && list_get_type(list) != UI_STANDARD_LIST) {
            uimsg_error(UIMSG_APPLICATION, "Cannot modify %s to TRUE for a non-standard type List: %s",
                        name_of(list, attribute), path(list));
            return -1;
        }
        return 0;
    case ATTR_LIST_TYPE:
        // The columns of a managed List stay; its check boxes may change.
        if (is_managed(list) && ((int_value(value) ^ list_get_type(list)) & LIST_TAB_BIT) != 0) {
            uimsg_error(UIMSG_APPLICATION, "Cannot modify %s to %d after managing List: %s", name_of(list, attribute),
                        int_value(value), path(list));
            return -1;
        }
        return 0;
    case ATTR_TAB_STOPS:
        return check_tab_stops(list, attribute, value, count);
    case ATTR_DEFAULT_TAB:
        // Same range as a tab stop, but without the exemption for an unset value.
        if (int_value(value) < 0) {
            uimsg_error(UIMSG_APPLICATION, "%s must be >= 0, modifying List: %s", name_of(list, attribute),
                        path(list));
            return -1;
        }
        if (int_value(value) > TAB_LIMIT) {
            uimsg_error(UIMSG_APPLICATION, "%s must be <= %d, modifying List: %s", name_of(list, attribute),
                        TAB_LIMIT, path(list));
            return -1;
        }
        return 0;
    case ATTR_IMAGE_WIDTH:
    case ATTR_IMAGE_HEIGHT:
        // Unset passes first; otherwise 0 to 65535 is allowed, both ends included.
        if (int_value(value) != NOT_SET && (int_value(value) < 0 || int_value(value) > 65535)) {
            uimsg_error(UIMSG_APPLICATION, "Cannot modify %s to %d: %s", name_of(list, attribute), int_value(value),
                        path(list));
            return -1;
        }
        return 0;
    case ATTR_LINK:
        // The link can be set only while a trail plays or a mapkey runs; the trail reader's own
        // modify of it comes through during play.
        if (_ui_krn_trail_is_playing() == 0 && _ui_mapkey_running() == 0) {
            uimsg_error(UIMSG_APPLICATION, "Cannot modify %s on List: %s", name_of(list, attribute), path(list));
            return -1;
        }
        return 0;
    case ATTR_NAMES:
    case ATTR_GROUP_NAMES:
        return check_names(list, attribute, value, count);
    case ATTR_LABELS:
    case ATTR_ITEM_STATES:
        // The count must match exactly, so these arrays cannot be emptied while the List has
        // names.
        return check_count(list, attribute, count, ATTR_NAMES, false);
    case ATTR_ITEM_IMAGE:
    case ATTR_ITEM_HELP_TEXT:
    case ATTR_ITEM_USER_DATA:
    case ATTR_ITEM_FOREGROUND_COLORS:
    case ATTR_ITEM_BACKGROUND_COLORS:
    case ATTR_ITEM_ACTIVATE_COMMAND_ID:
        return check_count(list, attribute, count, ATTR_NAMES, true);
    case ATTR_GROUP_LABELS:
        return check_count(list, attribute, count, ATTR_GROUP_NAMES, false);
    case ATTR_GROUP_IMAGES:
    case ATTR_GROUP_HELP_TEXT:
    case ATTR_GROUP_STATES:
    case ATTR_GROUP_POPUP_MENUS:
    case ATTR_GROUP_STYLE_NAMES:
    case ATTR_GROUP_USER_DATA:
        return check_count(list, attribute, count, ATTR_GROUP_NAMES, true);
    case ATTR_GROUP_ITEMS:
        return check_group_items(list, attribute, value, count);
    case ATTR_SELECTABLE_NAMES:
    case ATTR_SELECTABLE_ITEMS:
        return list_check_selectables(list, attribute, count, value, true);
    case ATTR_SELECTED_NAMES:
    case ATTR_SELECTED_ITEMS:
        return list_check_selection(list, attribute, count, value, true);
    case ATTR_ENTRY_FOCUS:
    case ATTR_FOCUS: {
        const int32_t item = list_index_of_name(list, ATTR_NAMES, text_value(value));
        // The NO_ENTRY test comes first so that the selectable check gets a real index. A refusal
        // gives no message here.
        return item != NO_ENTRY && list_item_selectable(list, item) != 0 ? 0 : -1;
    }
    case ATTR_ITEM_VISIBLE:
        // The item only has to exist; unlike the focus, it need not be selectable.
        return list_index_of_name(list, ATTR_NAMES, text_value(value)) != NO_ENTRY ? 0 : -1;
    case ATTR_LAST_ENTERED_ITEM:
    case ATTR_DRAG_ITEM:
    case ATTR_DROP_ITEM: {
        const char* name = text_value(value);
        // An empty name means no item and has to pass: a group heading is recorded as an empty
        // item name followed by the group's name.
        return name == nullptr || name[0] == 0 || list_index_of_name(list, ATTR_NAMES, name) != NO_ENTRY ? 0 : -1;
    }
    case ATTR_FOCUS_GROUP: {
        const int32_t group = list_index_of_name(list, ATTR_GROUP_NAMES, text_value(value));
        return group != NO_ENTRY && list_group_sensitive(list, group) != 0 ? 0 : -1;
    }
    case ATTR_DRAG_GROUP:
        return check_group_reference(list, ATTR_DRAG_ITEM_INDEX, text_value(value));
    case ATTR_DROP_GROUP:
        return check_group_reference(list, ATTR_DROP_ITEM_INDEX, text_value(value));
    case ATTR_LAST_ENTERED_GROUP:
        return check_group_reference(list, ATTR_LAST_ENTERED_ITEM_ID, text_value(value));
    case ATTR_COLUMN_NAMES:
    case ATTR_COLUMN_LABELS:
        // Refused for any value, without a message.
        return -1;
    default:
        // Attributes not listed above are accepted unchecked.
        return 0;
    }
}

} // namespace list
