// This module implements what item and group modifies share: one entry's
// element of a per-entry array set, or every entry's; an optional array is
// made for every entry the first time one entry needs a value of its own
// and goes again when the whole list is set back to the default.
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/components/internal/list_internal.h"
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

} // namespace list
