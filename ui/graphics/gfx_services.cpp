// The table of the graphics layer's upward calls with its defaults.
#include "ui/graphics/gfx_services.h"

#include "ui/kernel/ui_query_table.h"

namespace {

// Passes each upward call of the graphics layer through one slot of s_services, which starts as a
// copy of the defaults below and is refilled by _ui_gfx_set_services(). A default slot just
// answers a fixed value, -1 except for refresh_colors with 0, so a wrapper can call its slot
// without a null test.
const ui_gfx_services s_defaults = {
    .size = sizeof(ui_gfx_services),
    .app_window_set_handler = ui_query_answer<int(uint32_t, GfxWindowHandlerFn*), -1>::call,
    .image_refresh_all = ui_query_answer<int(), -1>::call,
    .global_invoke = ui_query_answer<int(int32_t), -1>::call,
    .list_devices = ui_query_answer<int32_t(db_handle**), -1>::call,
    .descend = ui_query_answer<int(db_handle, db_handle*, GfxFilterFn*, GfxVisitFn*, void*), -1>::call,
    .refresh_colors = ui_query_answer<int(db_handle, int32_t), 0>::call,
};

ui_gfx_services s_services = s_defaults;

} // namespace

void _ui_gfx_set_services(const ui_gfx_services* table)
{
    // s_defaults goes in as well, to supply the slots that a shorter or partly null table leaves
    // out.
    ui_query_table_install_sized(s_services, s_defaults, table);
}

int _uint_app_window_set_handler(uint32_t message, GfxWindowHandlerFn* handler)
{
    return s_services.app_window_set_handler(message, handler);
}

int _ui_image_refresh_all()
{
    return s_services.image_refresh_all();
}

int _ui_krn_global_invoke(int32_t action)
{
    return s_services.global_invoke(action);
}

int32_t _ui_krn_get_device_list(db_handle** devices)
{
    return s_services.list_devices(devices);
}

int _ui_mgr_descend(db_handle root, db_handle* stop, GfxFilterFn* filter, GfxVisitFn* visitor, void* data)
{
    return s_services.descend(root, stop, filter, visitor, data);
}

int _ui_krn_refresh_colors(db_handle component, int32_t flags)
{
    return s_services.refresh_colors(component, flags);
}
