// The ui_images_services table with its defaults.
#include "ui/kernel/svc_images.h"

#include "ui/kernel/internal/krn_svc_table.h"

namespace {

// Connects the kernel to the image layer's start and clean-up through two slots, both answering -1
// until filled.
int default_image_init_builtin()
{
    return -1;
}

int default_image_destroy_all_sysdep()
{
    return -1;
}

const ui_images_services s_defaults = {
    .size = sizeof(ui_images_services),
    .image_init_builtin = default_image_init_builtin,
    .image_destroy_all_sysdep = default_image_destroy_all_sysdep,
};

ui_images_services s_table = s_defaults;

} // namespace

void _ui_krn_set_images_services(const ui_images_services* table)
{
    // Fills the live table from the given one, with s_defaults as the fallback, so both wrappers
    // can call their slots untested.
    krn_svc_install(s_table, s_defaults, table);
}

int _ui_krn_image_init_builtin()
{
    return s_table.image_init_builtin();
}

int _ui_krn_image_destroy_all_sysdep()
{
    return s_table.image_destroy_all_sysdep();
}
