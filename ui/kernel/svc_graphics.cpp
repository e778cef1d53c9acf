// The ui_graphics_services table with its defaults.
#include "ui/kernel/svc_graphics.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

// Lets the kernel start and close colours and fonts and read the font roles through a replaceable
// table. Until the graphics layer installs its functions, the defaults report failure.
int default_color_init()
{
    return -1;
}

int default_font_init()
{
    return -1;
}

int default_font_close()
{
    return -1;
}

const ui_font_role_entry* default_font_get_role_table()
{
    return nullptr;
}

const ui_graphics_services s_defaults = {
    .size = sizeof(ui_graphics_services),
    .color_init = default_color_init,
    .font_init = default_font_init,
    .font_close = default_font_close,
    .font_get_role_table = default_font_get_role_table,
};

// The same name is used for the images table; the unnamed namespace keeps the two apart.
ui_graphics_services s_table = s_defaults;

} // namespace

void _ui_krn_set_graphics_services(const ui_graphics_services* table)
{
    krn_svc_install(s_table, s_defaults, table);
}

int _ui_krn_color_init()
{
    return s_table.color_init();
}

int _ui_krn_font_init()
{
    return s_table.font_init();
}

int _ui_krn_font_close()
{
    return s_table.font_close();
}

const ui_font_role_entry* _ui_krn_font_get_role_table()
{
    // Test for null before walking the rows to the one with role 100.
    return s_table.font_get_role_table();
}
