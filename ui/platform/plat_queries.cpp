// The table of platform-layer queries with its defaults.
#include "ui/platform/plat_queries.h"

#include "ui/kernel/ui_query_table.h"

namespace {

// Routes each drag-and-drop query through one table of function pointers, so the database and
// kernel can call the platform layer without linking to it directly. The functions below only
// forward, so an answer depends on which table was installed last.
constexpr PlatDndComponentFn* no_component = ui_query_answer<PlatDndComponentFn, DB_HANDLE_ERROR>::call;

const ui_plat_queries s_defaults = {
    .size = sizeof(ui_plat_queries),
    .dnd_get_source = no_component,
    .dnd_get_drag_component = no_component,
    .dnd_get_target = no_component,
    .dnd_get_type = ui_query_answer<PlatDndTypeFn, -1>::call,
    .dnd_set_type = ui_query_answer<PlatDndSetTypeFn, -1>::call,
    .dnd_set_data = ui_query_answer<PlatDndSetDataFn, -1>::call,
    .dnd_set_drag_cursor = ui_query_answer<PlatDndCursorFn, -1>::call,
    .dnd_set_illegal_cursor = ui_query_answer<PlatDndCursorFn, -1>::call,
};

// Starts as a copy of the defaults, which is why the forwarding functions call their slots without
// a null test.
ui_plat_queries s_queries = s_defaults;

} // namespace

void _ui_plat_set_queries(const ui_plat_queries* table)
{
    // The defaults are passed along as the source for slots the new table does not supply.
    ui_query_table_install_sized(s_queries, s_defaults, table);
}

db_handle _ui_dnd_get_source()
{
    return s_queries.dnd_get_source();
}

db_handle _ui_dnd_get_drag_component()
{
    return s_queries.dnd_get_drag_component();
}

db_handle _ui_dnd_get_target()
{
    return s_queries.dnd_get_target();
}

int32_t _ui_dnd_get_type()
{
    return s_queries.dnd_get_type();
}

int _ui_dnd_set_type(int32_t type)
{
    return s_queries.dnd_set_type(type);
}

int _ui_dnd_set_data(int32_t type, const void* data)
{
    return s_queries.dnd_set_data(type, data);
}

int _ui_dnd_set_drag_cursor(const char* image)
{
    return s_queries.dnd_set_drag_cursor(image);
}

int _ui_dnd_set_illegal_cursor(const char* image)
{
    return s_queries.dnd_set_illegal_cursor(image);
}
