// Filling the tables of the layers below with the resource operations.
#include "ui/resources/res_start.h"

#include "ui/kernel/svc_resources.h"
#include "ui/resources/res_resdll.h"
#include "ui/resources/res_search.h"

void _ui_resources_start()
{
    const ui_resources_services services = {
        .size = sizeof(ui_resources_services),
        .search_path_init = _ui_search_path_init,
        .resdll_unload_all = _ui_resdll_unload_all,
        .mgr_init = nullptr,
        .mgr_term = nullptr,
        .create_search_path = _ui_create_search_path,
    };
    _ui_krn_set_resources_services(&services);
}
