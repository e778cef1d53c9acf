// This module implements the per-group attributes of a List: reading one
// group's attributes out of the parallel group arrays and writing them
// back for one group or for every group. An optional group array is made
// for every group the first time one group needs a value of its own, and
// goes again when the whole list is set back to the default.
#include <cstdint>
#include <string>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_modify.h"
#include "ui/style/style.h"

namespace list {

namespace {

// _Expanded and Sensitive: a flag per group, every group 1 while the
// array is absent.
int group_flag(db_handle list, int32_t group, int32_t attribute, bool value)
{
    // A negative group stands for every group throughout these setters. A non-negative one indexes
    // the array directly, so the caller must pass a group that exists.
    std::vector<int32_t> flags = int_vector(list, attribute);
    if (group >= 0 && !flags.empty()) {
        // Writing the flag a group already has returns early, so neither the array write nor the
        // follow-up in list_post_modify runs for nothing.
        if (flags[static_cast<size_t>(group)] == (value ? 1 : 0))
            return 0;
        flags[static_cast<size_t>(group)] = value ? 1 : 0;
    } else if (!value) {
        // The array is made only for a 0, since an absent array already reads as 1 everywhere.
        // With three groups, clearing group 1 gives {1, 0, 1}.
        flags = full_array<int32_t>(group_count(list), group, 0, 1);
    } else if (group < 0 && !flags.empty()) {
        // Setting every group to 1 is the same as having no array, so the empty vector is written
        // back in its place.
        flags.clear();
    } else {
        // What is left is a 1 asked for while no array exists, which is already the state.
        return 0;
    }
    if (write_int_vector(list, attribute, flags) != 0)
        return -1;
    // Reached only after a stored change; its result becomes the result of the whole modify step.
    return list_post_modify(list, attribute);
}

// Sets or removes the popup menu of one group, or of every group when group is negative. The name
// must not be null, because its first character is read at once; list_group_vmodify passes an
// empty string for a missing one, and that means no menu.
int group_popup_menu(db_handle list, int32_t group, const char* name)
{
    db_handle menu = DB_HANDLE_ERROR;
    if (name[0] != 0) {
        const db_handle device = _ui_krn_get_device(list);
        menu = _ui_krn_find_component(device, name);
        // The menu is looked up by name in the list's own dialog and must be a menu pane. On
        // failure nothing has been written yet, so the previous menus stay.
        if (menu == DB_HANDLE_ERROR || _ui_krn_get_class_id(menu) != KRN_CLASS_MENU_PANE) {
            uimsg_error(UIMSG_APPLICATION, "List GroupModify: Dialog %s has no MenuPane named %s", path(device), name);
            return -1;
        }
    }
    const auto handle = static_cast<int32_t>(menu);
    const auto none = static_cast<int32_t>(DB_HANDLE_ERROR);
    // Handles are kept as 32-bit integers, with DB_HANDLE_ERROR marking a group without a menu. An
    // existing array is edited in place, a real menu creates one, and removing the menu from every
    // group drops it. Removing one group's menu while no array exists changes nothing.
    std::vector<int32_t> menus = int_vector(list, ATTR_GROUP_POPUP_MENUS);
    if (group >= 0 && !menus.empty())
        menus[static_cast<size_t>(group)] = handle;
    else if (menu != DB_HANDLE_ERROR)
        menus = full_array<int32_t>(group_count(list), group, handle, none);
    else if (group < 0 && !menus.empty())
        menus.clear();
    else
        return 0;
    return write_int_vector(list, ATTR_GROUP_POPUP_MENUS, menus);
}

int group_name(db_handle list, int32_t group, const char* name)
{
    // A name identifies one group within the list, so it can't be given to every group at once.
    if (group < 0)
        return -1;
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "List: Group name is NULL for %s", path(list));
        return -1;
    }
    // Finding the name at this same group means it is unchanged and counts as success; finding it
    // at another group is a duplicate and is refused.
    const int32_t found = list_index_of_name(list, ATTR_GROUP_NAMES, name);
    if (found == group)
        return 0;
    if (found >= 0) {
        uimsg_error(UIMSG_APPLICATION, "List: %s already contains a group named %s", path(list), name);
        return -1;
    }
    return replace_text_at(list, ATTR_GROUP_NAMES, group, name);
}

// Sets one group's style by keeping two parallel arrays in step: the style names and the loaded
// style ids. Both have to be written together, since the same group index is used in each.
int group_style(db_handle list, int32_t group, const char* name)
{
    if (group < 0)
        return -1;
    // An empty name gives id 0. When a named style fails to load, a style-aware list falls back to
    // 0 and any other list gets -1.
    int32_t style = name[0] == 0 ? 0 : _ui_style_load_for_component(list, name);
    if (style < 0)
        style = int_of(list, ATTR_STYLE_AWARE) != 0 ? 0 : -1;
    const char* const* names = nullptr;
    const int32_t count = texts_of(list, ATTR_GROUP_STYLE_NAMES, &names);
    // No names stored means neither array is in use yet. An unloadable style then leaves them
    // absent and still returns success; otherwise both are created, the other groups getting an
    // empty name and id -1.
    if (count == 0) {
        if (style == -1)
            return 0;
        const std::vector<const char*> all = full_array<const char*>(group_count(list), group, name, "");
        (void)_ui_attr_modify(list, ATTR_GROUP_STYLE_NAMES, all.data(), static_cast<int32_t>(all.size()));
        (void)write_int_vector(list, ATTR_GROUP_STYLE_IDS, full_array<int32_t>(group_count(list), group, style, -1));
    } else {
        // The same name again is a no-op, so the id is not rewritten and the list is not processed
        // again.
        if (group < count && names[group] != nullptr && std::string(names[group]) == name)
            return 0;
        (void)replace_text_at(list, ATTR_GROUP_STYLE_NAMES, group, name);
        std::vector<int32_t> ids = int_vector(list, ATTR_GROUP_STYLE_IDS);
        // The id array is brought to the current group count before indexing, with -1 in new
        // places, so a shorter or absent array can take the group's id.
        ids.resize(static_cast<size_t>(group_count(list)), -1);
        ids[static_cast<size_t>(group)] = style;
        (void)write_int_vector(list, ATTR_GROUP_STYLE_IDS, ids);
    }
    return list_post_modify(list, ATTR_STYLE);
}

} // namespace

int list_group_vinquire(db_handle list, int32_t group, const ui_attr_slot* cursor)
{
    int error = 0;
    // The argument list alternates attribute and value. The iterator gets the cursor's address to
    // move it past the attribute, and the loop body then consumes the value slot; skipping either
    // step would misread all that follows.
    for (int32_t attribute = 0; (attribute = _ui_krn_next_attr("GroupInquire", list, &cursor, &error)) != 0;) {
        void* address = out_arg<void>(*cursor++);
        if (address == nullptr)
            continue;
        // Attributes backed directly by a group array are answered here; the switch handles those
        // that need list_group_info.
        if (list_inquire_entry_attr(list, GROUP_ARRAYS, group, attribute, address))
            continue;
        auto* integer = static_cast<int32_t*>(address);
        switch (attribute) {
        case ATTR_EXPANDED:
            list_group_info(list, group, {.expanded = integer});
            break;
        case ATTR_SENSITIVE:
            list_group_info(list, group, {.sensitive = integer});
            break;
        // The menu is stored as a handle but reported as a name, so the result is a duplicated
        // string, empty when the group has no menu.
        case ATTR_POPUP_MENU: {
            db_handle menu = DB_HANDLE_ERROR;
            list_group_info(list, group, {.popup_menu = &menu});
            *static_cast<char**>(address) = cstr_dup(menu != DB_HANDLE_ERROR ? db_key_name(menu) : "");
            break;
        }
        default:
            uimsg_error(UIMSG_APPLICATION, "List GroupInquire: Cannot inquire %s", _ui_krn_attr_name(list, attribute));
            return -1;
        }
    }
    return error == -1 ? -1 : 0;
}

int list_group_retrieve(db_handle list, int32_t group, const ui_attr_slot* cursor)
{
    // The cursor is passed by value, so the inquiry walks its own copy and this one still stands
    // at the start for the save that follows.
    if (list_group_vinquire(list, group, cursor) != 0)
        return -1;
    return _ui_krn_save_inquired_values(cursor) == 0 ? 0 : -1;
}

int list_group_vmodify(db_handle list, int32_t group, const ui_attr_slot* cursor)
{
    int result = 0;
    int error = 0;
    // The first failing attribute ends the loop. Attributes before it have already been applied
    // and are not undone.
    for (int32_t attribute = 0;
         result == 0 && (attribute = _ui_krn_next_attr("GroupModify", list, &cursor, &error)) != 0;) {
        const ui_attr_slot value = *cursor++;
        switch (attribute) {
        case ATTR_LABEL:
            result = list_set_entry_label(list, ATTR_GROUP_LABELS, group_count(list), group, wide_arg_or_empty(value));
            break;
        case ATTR_LABEL_MSG_ID:
        case ATTR_HELP_TEXT_MSG_ID: {
            // A message id is resolved to its text first and then takes the same path as a literal
            // label or help text. An id without text fails before anything is changed.
            const char16_t* text = list_message_text(list, int_arg(value));
            result = text == nullptr ? -1
                     : attribute == ATTR_LABEL_MSG_ID ? list_set_entry_label(list, ATTR_GROUP_LABELS, group_count(list), group, text)
                                                      : list_set_entry_help(list, ATTR_GROUP_HELP_TEXT, group_count(list), group, text);
            break;
        }
        case ATTR_HELP_TEXT:
            result = list_set_entry_help(list, ATTR_GROUP_HELP_TEXT, group_count(list), group, wide_arg_or_empty(value));
            break;
        case ATTR_BITMAP:
            result = list_set_entry_image(list, ATTR_GROUP_IMAGES, group_count(list), group, text_arg_or_empty(value));
            break;
        case ATTR_EXPANDED:
            result = group_flag(list, group, ATTR_GROUP_STATES, int_arg(value) != 0);
            break;
        case ATTR_SENSITIVE:
            result = group_flag(list, group, ATTR_GROUP_SENSITIVITIES, int_arg(value) != 0);
            break;
        case ATTR_POPUP_MENU:
            result = group_popup_menu(list, group, text_arg_or_empty(value));
            break;
        case ATTR_USER_DATA:
            result = list_set_entry_pointer(list, ATTR_GROUP_USER_DATA, group_count(list), group, out_arg<void>(value));
            break;
        case ATTR_NAME:
            // The name is passed on as it came, possibly null, because group_name reports a
            // missing name itself.
            result = group_name(list, group, text_arg(value));
            break;
        case ATTR_STYLE:
            result = group_style(list, group, text_arg_or_empty(value));
            break;
        case ATTR_COMPONENT:
            // A child component belongs to one row, so a negative group is refused. The group
            // reference lets the shared row function tell a heading from an item.
            result = group < 0 ? -1
                               : list_set_row_child(list, group_reference(group), text_arg_or_empty(value),
                                                    "List GroupModify: %s has no child named %s");
            break;
        default:
            uimsg_error(UIMSG_APPLICATION, "List GroupModify: Cannot modify %s", _ui_krn_attr_name(list, attribute));
            result = -1;
            break;
        }
    }
    return result == 0 && error != -1 ? 0 : -1;
}

} // namespace list
