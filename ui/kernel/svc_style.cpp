// The ui_style_services table with its defaults.
#include "ui/kernel/svc_style.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

// Forwards the style manager's start through a one-slot table. _ui_open_application treats the
// default's -1 as fatal, so the slot must be filled before that call.
int default_style_init(int32_t)
{
    return -1;
}

const ui_style_services s_defaults = {
    .size = sizeof(ui_style_services),
    .style_init = default_style_init,
};

ui_style_services s_table = s_defaults;

} // namespace

void _ui_krn_set_style_services(const ui_style_services* table)
{
    krn_svc_install(s_table, s_defaults, table);
}

int _ui_krn_style_init(int32_t look_and_feel)
{
    return s_table.style_init(look_and_feel);
}
