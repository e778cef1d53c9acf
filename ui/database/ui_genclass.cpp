// The generic class level: default tables, application attributes,
// resource nodes, names to indices and labels, and image replacement.
#include "ui/database/ui_genclass.h"

#include <cstdlib>
#include <cstring>

#include "coretools/services/ct_sorted.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/db_copy.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Gives class, instance and application keys their default attributes, builds resource nodes by
// copying a class key and then a source's values, and turns names into indices, labels and loaded
// images. The defaults are lists handed to the attribute layer, which stores them by id. For
// application attributes the ids are also registered on the class, with or without stored values.
// The image functions read the old names from the component's attribute, so they must run before
// the new names are written there.
constexpr int64_t HANDLE_ERROR_DEFAULT = static_cast<int32_t>(DB_HANDLE_ERROR);

const ui_attr_default s_class_defaults[] = {
    {82, -1}, {83, -1}, {192, -1}, {193, -1}, {789, -32768}, {790, -32768}, {784, 0},
    {146, HANDLE_ERROR_DEFAULT}, {334, -1}, {30, 0}, {553, HANDLE_ERROR_DEFAULT}, {UI_ATTR_END, 0},
};

const ui_attr_default s_instance_defaults[] = {
    {776, 0}, {777, HANDLE_ERROR_DEFAULT}, {778, HANDLE_ERROR_DEFAULT}, {780, 0},
    {781, HANDLE_ERROR_DEFAULT}, {782, -1}, {788, -1}, {UI_ATTR_END, 0},
};

// This list and the next are passed with add_values 0: their ids are registered on the class, but
// the zeros are not stored.
const ui_attr_default s_computed_ids[] = {
    {282, 0}, {283, 0}, {284, 0}, {338, 0}, {551, 0}, {552, 0}, {313, 0}, {63, 0}, {559, 0}, {560, 0},
    {UI_ATTR_END, 0},
};

const ui_attr_default s_attachment_ids[] = {
    {59, 0}, {61, 0}, {60, 0}, {62, 0}, {216, 0}, {214, 0}, {217, 0}, {215, 0}, {UI_ATTR_END, 0},
};

constexpr ui_hidden_name s_help_columns_setting = ui_hide_name("UI_HELP_TEXT_COLUMNS");

// Lets a text that may be null go to a %s in the messages.
const char* text_or_empty(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace

// ---- Default attributes -------------------------------------------------------------

int _ui_genclass_add_class_attrs(db_handle class_key)
{
    return _ui_attr_add_defaults(class_key, s_class_defaults);
}

int _ui_genclass_add_instance_attrs(db_handle instance)
{
    return _ui_attr_add_defaults(instance, s_instance_defaults);
}

int32_t _ui_genclass_read_help_text_columns()
{
    const char* setting = _ui_getenv_hidden(s_help_columns_setting);
    // Base 10, stopping at the first character that is no digit: "80x" gives 80, while "abc" gives
    // 0 and falls through to the global default.
    const long from_setting = setting != nullptr ? std::strtol(setting, nullptr, 10) : 0;
    if (from_setting > 0 && from_setting <= INT32_MAX)
        return static_cast<int32_t>(from_setting);
    const intptr_t global = _ui_get_attr_default(546);
    // A global default that is zero, negative or too large for int32_t ends as 0.
    return global > 0 && global <= INT32_MAX ? static_cast<int32_t>(global) : 0;
}

int32_t _ui_genclass_help_text_columns()
{
    // Read once, on the first call, and kept for the life of the process. A later change of the
    // setting or the global default is seen only through _ui_genclass_read_help_text_columns.
    static const int32_t s_columns = _ui_genclass_read_help_text_columns();
    return s_columns;
}

int _ui_genclass_add_appl_attrs(db_handle class_key)
{
    // Built on each call and not a constant table, because the value of 546 is computed at run
    // time.
    const ui_attr_default first[] = {
        {207, reinterpret_cast<intptr_t>("")}, {388, 0}, {89, reinterpret_cast<intptr_t>("")}, {545, 0},
        {546, _ui_genclass_help_text_columns()}, {153, -32768}, {154, -32768}, {203, 1}, {441, 1},
        {467, reinterpret_cast<intptr_t>("")}, {476, 0}, {518, 0}, {266, 0}, {529, 1}, {317, 0}, {354, 0},
        {448, 0}, {95, 0}, {UI_ATTR_END, 0},
    };
    // The first list stores values and registers ids; the other two only register. A failure in
    // one does not keep the others from running, but makes the result -1.
    int result = _ui_create_genclass_appl_class(class_key, first, 1);
    if (_ui_create_genclass_appl_class(class_key, s_computed_ids, 0) != 0)
        result = -1;
    if (_ui_create_genclass_appl_class(class_key, s_attachment_ids, 0) != 0)
        result = -1;
    return result;
}

int _ui_create_genclass_appl_class(db_handle class_key, const ui_attr_default* list, int add_values)
{
    int32_t ids[MAX_APPL_ATTRS];
    int32_t count = 0;
    int result = 0;
    for (const ui_attr_default* entry = list; entry != nullptr && entry->attribute != UI_ATTR_END; ++entry) {
        // Tested before the write into ids, so the array cannot overrun. The ids gathered up to
        // then are still registered below, though the result is -1.
        if (count == MAX_APPL_ATTRS) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: MAX_APPL_ATTRS exceeded", "_ui_create_genclass_appl_class");
            result = -1;
            break;
        }
        // A value the class already holds is left as it is; the default only fills a gap.
        if (add_values != 0 && db_value_by_name(class_key, entry->attribute) == DB_HANDLE_ERROR) {
            // The add walks to an end entry, so the single default is wrapped in a list of its
            // own.
            const ui_attr_default one[] = {*entry, {UI_ATTR_END, 0}};
            if (_ui_attr_add_defaults(class_key, one) != 0)
                result = -1;
        }
        // The id is registered even if its value could not be added; the failure shows in the
        // result alone.
        ids[count++] = entry->attribute;
    }
    if (_ui_krn_add_appl_attrs(class_key, ids, count) != 0)
        result = -1;
    return result;
}

// ---- Resource nodes and destruction -------------------------------------------------

db_handle _ui_create_genclass_resource(db_handle class_key, db_handle parent, const char* name, db_handle source)
{
    static const char* const function = "_ui_create_genclass_resource";
    const db_handle tree = _ui_krn_on_instance_tree(parent);
    // The key class depends on which tree the parent is in: 1 takes the class's instance key
    // class, 0 its resource key class. Any other answer leaves -1, which the cast below turns into
    // 65535.
    int32_t keyclass = -1;
    if (tree == 1)
        keyclass = _ui_krn_get_inst_keyclass(class_key);
    else if (tree == 0)
        keyclass = _ui_krn_get_res_keyclass(class_key);
    // Checked before copying, so a duplicate name leaves the parent's existing child untouched.
    if (db_subkey_by_name(parent, name) != DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - component child named '%s' already under component '%s'", function,
                    text_or_empty(name), _ui_msg_component_path(parent));
        return DB_HANDLE_ERROR;
    }
    const db_handle node = db_copy_node(parent, name, static_cast<uint16_t>(keyclass), class_key);
    if (node == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to copy ClassRecord for class: %s, creating resource: %s@%s",
                    function, text_or_empty(db_key_name(class_key)), text_or_empty(name),
                    text_or_empty(db_key_name(parent)));
        return DB_HANDLE_ERROR;
    }
    // Without a source the node keeps the values copied from the class key.
    if (source == DB_HANDLE_ERROR)
        return node;
    const bool placeholder = _ui_krn_get_class_id(class_key) == UI_CLASS_ID_PHOLDER;
    bool failed = false;
    const int32_t count = _ui_krn_num_attrs(source);
    for (int32_t i = 0; i < count; ++i) {
        int32_t attribute = -1;
        const db_handle from = _ui_krn_comp_attr_by_index(source, i, &attribute);
        const db_handle to = db_value_by_name(node, attribute);
        if (to == DB_HANDLE_ERROR) {
            // A placeholder class may lack attributes that the source has; those are skipped. For
            // other classes a missing attribute ends the work and deletes the node.
            if (placeholder)
                continue;
            uimsg_error(UIMSG_UI_INTERNAL, "%s - could not find attribute: %s, on resource: %s@%s", function,
                        _ui_krn_attr_name(source, attribute), text_or_empty(name), db_key_path(parent));
            db_del_key(node);
            return DB_HANDLE_ERROR;
        }
        if (from == DB_HANDLE_ERROR || db_copy_value_contents(to, from) == 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to copy attribute: %s, to resource: %s@%s", function,
                        _ui_krn_attr_name(source, attribute), text_or_empty(name), db_key_path(parent));
            // The loop goes on after a failed copy so that further failures are reported as well.
            // The node is deleted afterwards, so the caller gets a completely filled node or
            // DB_HANDLE_ERROR.
            failed = true;
        }
    }
    if (failed) {
        db_del_key(node);
        return DB_HANDLE_ERROR;
    }
    return node;
}

int _ui_genclass_destroy(db_handle component)
{
    (void)_ui_attr_modify_ptr(component, 787, nullptr);
    // Sub-components get no warning. The result is 0 whatever the calls here give.
    if (_ui_krn_is_sub_component(component) == 0)
        _ui_warn_user_data_on_destroy(component);
    return 0;
}

// ---- Names and images -------------------------------------------------------------------

int _ui_indices_from_names(db_handle component, int32_t attribute, int32_t count, const char* const* names,
                           int32_t** indices)
{
    *indices = nullptr;
    // *indices is already null here, overwritten without being freed, so the caller must not pass
    // in an array it still needs.
    if (count < 1 || names == nullptr)
        return 0;
    char** texts = nullptr;
    // A failed read gives -1, so the inner loop never runs and no index is added.
    const int text_count = _ui_attr_retrieve(component, attribute, &texts);
    for (int32_t i = 0; i < count; ++i) {
        for (int j = 0; j < text_count; ++j) {
            // With texts a, b, c and names c, x, a, the indices 2 and 0 are added and x adds
            // nothing. Where a text occurs twice, the break keeps the first index.
            if (names[i] != nullptr && std::strcmp(texts[j], names[i]) == 0) {
                xar_int_set_add(indices, j);
                break;
            }
        }
    }
    return xar_count(indices);
}

char16_t** _ui_labels_from_names(db_handle component, const char16_t* const* labels, int32_t count)
{
    static const char* const function = "_ui_labels_from_names";
    if (count <= 0)
        return nullptr;
    char** names = nullptr;
    const int name_count = _ui_attr_retrieve(component, 67, &names);
    if (name_count < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire UI_names_Attr of component: %s", function,
                    _ui_msg_component_path(component));
        return nullptr;
    }
    // The array and its texts are separate allocations that belong to the caller, who frees them
    // with _ui_labels_free and the same count.
    auto* completed = static_cast<char16_t**>(getmem(static_cast<size_t>(count) * sizeof(char16_t*)));
    for (int32_t i = 0; i < count; ++i) {
        // Only a null label is filled in; an empty one is kept. With count 3, labels "Cut", null,
        // null and names "cut", "copy", the result is "Cut", "copy" and an empty text.
        if (labels != nullptr && labels[i] != nullptr) {
            completed[i] = wcstr_dup(labels[i]);
            continue;
        }
        // A label past the names has no name to stand in for it.
        const char* name = i < name_count ? names[i] : "";
        completed[i] = strtows_dup(name);
        if (completed[i] == nullptr)
            completed[i] = wcstr_dup(u"");
    }
    return completed;
}

void _ui_labels_free(char16_t** labels, int32_t count)
{
    if (labels == nullptr)
        return;
    // The texts go before the array that holds their addresses.
    for (int32_t i = 0; i < count; ++i)
        freemem(labels[i]);
    freemem(labels);
}

int _ui_replace_image(db_handle component, int32_t attribute, const char* name, int cursor)
{
    const int32_t place = _ui_krn_get_res_search_id(component);
    db_handle loaded = DB_HANDLE_ERROR;
    int result = 0;
    // The new image is loaded before the old one is dropped, so that the two entries can be
    // compared below. With no name, loaded stays DB_HANDLE_ERROR.
    if (name != nullptr && name[0] != 0) {
        const int load = cursor != 0 ? _ui_image_load_cursor(name, place) : _ui_image_load(name, place);
        if (load != 0)
            result = -1;
        loaded = _ui_image_db_find(name);
    }
    const char* old = nullptr;
    if (_ui_attr_retrieve(component, attribute, &old) < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring UI_image_Attr of: %s", "_ui_replace_image",
                    _ui_msg_component_path(component));
        return -1;
    }
    // The old image is destroyed only if its entry differs from the new one, so setting the same
    // name again keeps the image just loaded. An old name that is not found while nothing was
    // loaded also compares equal, and nothing is destroyed.
    if (old != nullptr && old[0] != 0 && _ui_image_db_find(old) != loaded)
        _ui_image_destroy_sysdep_by_name(old);
    return result;
}

int _ui_replace_images(db_handle component, int32_t attribute, int32_t count, const char* const* names)
{
    static const char* const function = "_ui_replace_images";
    char** old = nullptr;
    const int old_count = _ui_attr_retrieve(component, attribute, &old);
    if (old_count < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring %s of: %s", function,
                    _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    int result = 0;
    // Unlike the single form, this drops the old images first and compares nothing: a name in both
    // lists is destroyed and then loaded again. Failures are reported and make the result -1, but
    // the loop goes on.
    for (int i = 0; i < old_count; ++i) {
        if (old[i] != nullptr && old[i][0] != 0 && _ui_image_destroy_sysdep_by_name(old[i]) != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error removing image: %s, from component: %s", function, old[i],
                        _ui_msg_component_path(component));
            result = -1;
        }
    }
    const int32_t place = _ui_krn_get_res_search_id(component);
    // Null names load nothing, which leaves a plain removal of the old images.
    for (int32_t i = 0; names != nullptr && i < count; ++i) {
        if (names[i] == nullptr || names[i][0] == 0)
            continue;
        // Attribute 278 has its images loaded as symbol images; other ids use the ordinary loader.
        const int load =
            attribute == 278 ? _ui_symbol_image_load(names[i], place) : _ui_image_load(names[i], place);
        if (load != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error loading image: %s, on component: %s", function, names[i],
                        _ui_msg_component_path(component));
            result = -1;
        }
    }
    return result;
}
