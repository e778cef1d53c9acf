// Class default values stored by registry type.
#include "ui/kernel/krn_class_defaults.h"

#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_ids.h"

namespace {

// Stores default attribute values on a class key, each typed by the attribute registry. The adding
// and the replacing entry points both go through set_default and differ in whether a value already
// on the key survives. A list is abandoned at its first failure, and the defaults handled before
// that stay stored.
bool is_array_type(int32_t value_type)
{
    return db_value_type_kind(static_cast<uint32_t>(value_type)) > DB_KIND_ARRAY;
}

int set_default(db_handle key, const ui_krn_default& item, bool replace)
{
    int32_t value_type = -1;
    if (krn_attr_value_class(item.attribute, &value_type) == -1 || value_type < 0)
        return -1;
    const db_handle existing = db_value_by_name(key, item.attribute);
    if (existing != DB_HANDLE_ERROR) {
        // When adding, an existing value wins and the call still counts as a success.
        if (!replace)
            return 0;
        // An array is reset to empty and item.value is ignored.
        if (is_array_type(value_type))
            return db_modify_value_array(existing, nullptr, 0) ? 0 : -1;
        return db_modify_value(existing, item.value, 0) ? 0 : -1;
    }
    const void* data = is_array_type(value_type) ? nullptr : item.value;
    return db_add_value(key, static_cast<uint32_t>(item.attribute), static_cast<uint32_t>(value_type), data, 0) ==
                   DB_HANDLE_ERROR
               ? -1
               : 0;
}

} // namespace

int krn_add_class_defaults(db_handle key, const ui_krn_default* defaults)
{
    for (; defaults->attribute != UI_ATTR_LIST_END; ++defaults) {
        if (set_default(key, *defaults, false) == -1)
            return -1;
    }
    return 0;
}

int krn_replace_class_defaults(db_handle key, int32_t count, const ui_krn_default* defaults)
{
    for (int32_t i = 0; i < count; ++i) {
        if (set_default(key, defaults[i], true) == -1)
            return -1;
    }
    return 0;
}

int krn_add_appl_defaults(db_handle key, const ui_krn_default* defaults)
{
    if (krn_add_class_defaults(key, defaults) == -1)
        return -1;
    // The second pass starts only after the whole list has its values, so a failed default leaves
    // the application attribute list untouched.
    for (; defaults->attribute != UI_ATTR_LIST_END; ++defaults) {
        if (krn_add_appl_attrs(key, &defaults->attribute, 1) == -1)
            return -1;
    }
    return 0;
}
