// This module implements what item and group modifies share: one entry's
// element of a per-entry array set, or every entry's; an optional array is
// made for every entry the first time one entry needs a value of its own
// and goes again when the whole list is set back to the default.
#include <cstdint>
#include <string_view>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"

namespace list {

namespace {

// The image name loaded for the List's device; the old one's platform
// resources released when it names another image.
void swap_image(db_handle list, const char* old_name, const char* new_name)
{
    if (new_name[0] != 0)
        (void)_ui_image_load(new_name, _ui_krn_get_res_search_id(list));
    if (old_name != nullptr && old_name[0] != 0 && std::string_view(old_name) != new_name)
        (void)_ui_image_destroy_sysdep_by_name(old_name);
}

} // namespace

int list_set_entry_label(db_handle list, int32_t attribute, int32_t count, int32_t index, const char16_t* text)
{
    if (index >= 0) {
        if (replace_text_at(list, attribute, index, text) != 0)
            return -1;
    } else {
        const std::vector<const char16_t*> labels(static_cast<size_t>(count), text);
        if (_ui_attr_modify(list, attribute, labels.data(), count) == -1)
            return -1;
    }
    return list_post_modify(list, attribute);
}

int list_set_entry_help(db_handle list, int32_t attribute, int32_t count, int32_t index, const char16_t* text)
{
    const bool present = _ui_attr_count(list, attribute) > 0;
    if (index >= 0 && present) {
        if (replace_text_at(list, attribute, index, text) != 0)
            return -1;
    } else if (text[0] != 0) {
        const std::vector<const char16_t*> texts =
            full_array<const char16_t*>(count, index, text, list_default_help(list));
        if (_ui_attr_modify(list, attribute, texts.data(), count) == -1)
            return -1;
    } else if (index < 0 && present) {
        if (list_modify(list, attribute, nullptr, 0) != 0)
            return -1;
    } else {
        return 0;
    }
    return list_post_modify(list, attribute);
}

int list_set_entry_image(db_handle list, int32_t attribute, int32_t count, int32_t index, const char* name)
{
    const bool present = _ui_attr_count(list, attribute) > 0;
    if (index >= 0 && present) {
        swap_image(list, text_at_or<char>(list, attribute, index, ""), name);
        if (replace_text_at(list, attribute, index, name) != 0)
            return -1;
    } else if (name[0] != 0) {
        swap_image(list, nullptr, name);
        const std::vector<const char*> names = full_array<const char*>(count, index, name, "");
        if (_ui_attr_modify(list, attribute, names.data(), count) == -1)
            return -1;
    } else if (index < 0 && present) {
        if (_ui_attr_modify(list, attribute, nullptr, 0) == -1)
            return -1;
    } else {
        return 0;
    }
    return list_post_modify(list, attribute);
}

int list_set_entry_pointer(db_handle list, int32_t attribute, int32_t count, int32_t index, void* value)
{
    const void* raw = nullptr;
    const int32_t held = array_of(list, attribute, &raw);
    std::vector<void*> data(static_cast<void* const*>(raw), static_cast<void* const*>(raw) + held);
    if (index >= 0 && !data.empty())
        data[static_cast<size_t>(index)] = value;
    else if (value != nullptr)
        data = full_array<void*>(count, index, value, nullptr);
    else if (index < 0 && !data.empty())
        data.clear();
    else
        return 0;
    return _ui_attr_modify(list, attribute, data.data(), static_cast<int32_t>(data.size())) == -1 ? -1 : 0;
}

bool list_inquire_entry_attr(db_handle list, const entry_arrays& kind, int32_t index, int32_t attribute,
                             void* address)
{
    const int32_t entry = kind.groups ? group_reference(index) : index;
    switch (attribute) {
    case ATTR_INDEX:
        *static_cast<int32_t*>(address) = index;
        return true;
    case ATTR_NAME:
        *static_cast<char**>(address) = cstr_dup(text_at_or<char>(list, kind.names, index, ""));
        return true;
    case ATTR_LABEL:
        *static_cast<char16_t**>(address) = wcstr_dup(text_at_or<char16_t>(list, kind.labels, index, u""));
        return true;
    case ATTR_BITMAP:
        *static_cast<char**>(address) = cstr_dup(text_at_or<char>(list, kind.images, index, ""));
        return true;
    case ATTR_HELP_TEXT:
        *static_cast<char16_t**>(address) = wcstr_dup(text_at_or<char16_t>(list, kind.help_text, index, u""));
        return true;
    case ATTR_USER_DATA: {
        const void* raw = nullptr;
        const int32_t count = array_of(list, kind.user_data, &raw);
        *static_cast<void**>(address) = index < count ? static_cast<void* const*>(raw)[index] : nullptr;
        return true;
    }
    case ATTR_COMPONENT:
        *static_cast<char**>(address) = cstr_dup(list_row_child_name(list, entry));
        return true;
    case ATTR_RECTANGLE: {
        ui_rect rect{0, 0, 0, 0};
        if (is_managed(list))
            (void)list_entry_rect(list, entry, true, true, &rect);
        *static_cast<ui_rect*>(address) = rect;
        return true;
    }
    default:
        return false;
    }
}

void list_relayout_groups(db_handle list)
{
    if (is_managed(list)) {
        (void)list_compute_group_size(list);
        if (int_of(list, ATTR_REDRAW) == 1) {
            (void)list_compute_scroll_ranges(list);
            (void)list_update(list, UPDATE_LAYOUT);
        }
    }
}

} // namespace list
