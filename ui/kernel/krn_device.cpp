// Devices, owners and parents of components.
#include "ui/kernel/krn_device.h"

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/kernel/krn_class.h"

namespace {

constexpr int32_t DEVICE_VALUE = 777; // _DeviceValue

} // namespace

db_handle krn_get_device(db_handle component)
{
    const db_handle value = db_value_by_name(component, DEVICE_VALUE);
    db_handle device = DB_HANDLE_ERROR;
    if (value == DB_HANDLE_ERROR || db_inquire_value(value, &device, 0) == nullptr)
        return DB_HANDLE_ERROR;
    return device;
}

int krn_is_sub_component(db_handle component)
{
    int32_t flag = 0;
    return _ui_krn_get_class_id_flag(component, &flag) != -1 && flag != 0 ? 1 : 0;
}

db_handle krn_get_owner(db_handle component)
{
    db_handle owner = component;
    while (owner != DB_HANDLE_ERROR && krn_is_sub_component(owner) != 0) {
        const db_handle parent = db_parent_key(owner);
        if (parent == owner)
            return DB_HANDLE_ERROR;
        owner = parent;
    }
    return db_is_key_handle(owner) ? owner : DB_HANDLE_ERROR;
}

db_handle krn_get_db_parent(db_handle component)
{
    const db_handle parent = db_parent_key(component);
    if (parent == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    return krn_get_class_id(parent) == -1 ? component : parent;
}

const char* krn_get_name(db_handle component)
{
    return db_key_name(component);
}
