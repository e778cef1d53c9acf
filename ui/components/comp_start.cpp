// Filling the kernel's containers table with the kinds of this folder.
#include "ui/components/comp_start.h"

#include "ui/components/layout.h"
#include "ui/kernel/svc_containers.h"

void _ui_components_start()
{
    // The slots of kinds built elsewhere stay as they are.
    ui_containers_services containers = *_ui_krn_containers_services();
    containers.layout_get_methods = _ui_layout_get_methods;
    _ui_krn_set_containers_services(&containers);
}
