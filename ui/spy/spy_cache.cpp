// The tool's snapshot of one component: a copy of its whole key under
// "/UI", so that later displays of the component read what the first one
// saw, and the device and component names of the original.
#include <string>

#include "ui/database/db_copy.h"
#include "ui/database/db_key.h"
#include "ui/kernel/krn_device.h"
#include "ui/spy/spy.h"

namespace {

struct snapshot {
    db_handle component = DB_HANDLE_ERROR;
    db_handle copy = DB_HANDLE_ERROR;
    std::string device;
    std::string name;
};

snapshot& the_snapshot()
{
    static snapshot held;
    return held;
}

void clear(snapshot& held)
{
    if (held.copy != DB_HANDLE_ERROR && db_key_name(held.copy) != nullptr)
        (void)db_del_key(held.copy);
    held = snapshot{};
}

} // namespace

void _ui_spy_cache_set(db_handle component)
{
    snapshot& held = the_snapshot();
    if (component != DB_HANDLE_ERROR && component == held.component)
        return;
    clear(held);
    // A copy some earlier run left behind goes too: the name is the tool's.
    const db_handle stale = _ui_spy_live_key(SPY_CACHE_PATH);
    if (stale != DB_HANDLE_ERROR)
        (void)db_del_key(stale);
    if (component == DB_HANDLE_ERROR || db_key_name(component) == nullptr)
        return;
    const db_handle ui = _ui_spy_live_key(_ui_spy_root_path(1));
    if (ui == DB_HANDLE_ERROR)
        return;
    const db_handle copy = db_copy(ui, SPY_CACHE_KEY, component);
    if (copy == DB_HANDLE_ERROR || copy == 0)
        return;
    held.component = component;
    held.copy = copy;
    const char* device = _ui_krn_get_device_name(component, nullptr);
    held.device = device != nullptr ? device : "";
    const char* name = krn_get_name(component);
    held.name = name != nullptr ? name : "";
}

db_handle _ui_spy_cache_find(const char* device, const char* component)
{
    const snapshot& held = the_snapshot();
    if (held.copy == DB_HANDLE_ERROR || device == nullptr || component == nullptr)
        return DB_HANDLE_ERROR;
    return held.device == device && held.name == component ? held.copy : DB_HANDLE_ERROR;
}

int _ui_spy_cache_names(db_handle handle, std::string* device, std::string* component)
{
    const snapshot& held = the_snapshot();
    if (handle == DB_HANDLE_ERROR || (handle != held.component && handle != held.copy))
        return -1;
    if (device != nullptr)
        *device = held.device;
    if (component != nullptr)
        *component = held.name;
    return 0;
}
