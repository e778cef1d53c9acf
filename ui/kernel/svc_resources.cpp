// The ui_resources_services table with its defaults.
#include "ui/kernel/svc_resources.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

// Lets the kernel reach search paths, resource libraries and the resource manager through s_table,
// filled by the setter and read by the wrappers. The two void defaults do nothing, so
// _ui_initialize and _ui_close run through them unhindered, while the int defaults answer -1.
void default_search_path_init()
{
}

void default_resdll_unload_all()
{
}

int default_mgr_init(db_handle)
{
    return -1;
}

int default_mgr_term()
{
    return -1;
}

int default_create_search_path(int32_t, const char* const*)
{
    return -1;
}

const ui_resources_services s_defaults = {
    .size = sizeof(ui_resources_services),
    .search_path_init = default_search_path_init,
    .resdll_unload_all = default_resdll_unload_all,
    .mgr_init = default_mgr_init,
    .mgr_term = default_mgr_term,
    .create_search_path = default_create_search_path,
};

ui_resources_services s_table = s_defaults;

} // namespace

void _ui_krn_set_resources_services(const ui_resources_services* table)
{
    krn_svc_install(s_table, s_defaults, table);
}

void _ui_krn_search_path_init()
{
    s_table.search_path_init();
}

void _ui_krn_resdll_unload_all()
{
    s_table.resdll_unload_all();
}

int _ui_krn_mgr_init(db_handle key)
{
    return s_table.mgr_init(key);
}

int _ui_krn_mgr_term()
{
    return s_table.mgr_term();
}

// The folder strings stay the caller's: load_extension passes an array on its own stack and
// ignores the result.
int _ui_krn_create_search_path(int32_t count, const char* const* folders)
{
    return s_table.create_search_path(count, folders);
}
