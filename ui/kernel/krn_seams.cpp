// The ui_krn_seams table with its defaults.
#include "ui/kernel/krn_seams.h"

#include "ui/kernel/ui_query_table.h"

namespace {

const ui_krn_seams s_defaults = {
    .size = sizeof(ui_krn_seams),
    .create_desktop = ui_query_default<-1>{},
    .get_desktop = ui_query_default<DB_HANDLE_ERROR>{},
    .scale_init = ui_query_default<0>{},
    .get_display_config = ui_query_default<-1>{},
    .get_monitors = ui_query_default<0>{},
    .get_language = ui_query_default<-1>{},
    .get_look_and_feel = ui_query_default<0>{},
    .revert_focus = ui_query_default<-1>{},
    .in_menu = ui_query_default<0>{},
    .is_focusable = ui_query_default<0>{},
    .traverse_focus = ui_query_default<-1>{},
    .build_child_list = ui_query_default<-1>{},
    .resize = ui_query_default<-1>{},
    .reposition = ui_query_default<-1>{},
    // Without the settings module no scaling is forced.
    .get_scale_setting = ui_query_default<256>{},
    .set_default_parent_device = ui_query_default<-1>{},
};

ui_krn_seams s_table = s_defaults;

} // namespace

void _ui_krn_set_seams(const ui_krn_seams* table)
{
    ui_query_table_install_sized(s_table, s_defaults, table);
}

int _ui_krn_seam_create_desktop()
{
    return s_table.create_desktop();
}

db_handle _ui_krn_seam_get_desktop()
{
    return s_table.get_desktop();
}


int32_t _ui_krn_seam_scale_init(int32_t size)
{
    return s_table.scale_init(size);
}

int32_t _ui_krn_seam_get_display_config()
{
    return s_table.get_display_config();
}

int32_t _ui_krn_seam_get_monitors(ui_rect* rectangles, ui_rect* work_areas, int32_t* scales)
{
    return s_table.get_monitors(rectangles, work_areas, scales);
}

int32_t _ui_krn_seam_get_language()
{
    return s_table.get_language();
}

int32_t _ui_krn_seam_get_look_and_feel()
{
    return s_table.get_look_and_feel();
}

int _ui_krn_seam_revert_focus(db_handle component)
{
    return s_table.revert_focus(component);
}





int _ui_krn_seam_in_menu(db_handle component)
{
    return s_table.in_menu(component);
}

int _ui_krn_seam_is_focusable(db_handle component)
{
    return s_table.is_focusable(component);
}

int _ui_krn_seam_traverse_focus(db_handle component, db_handle origin, int32_t key_code)
{
    return s_table.traverse_focus(component, origin, key_code);
}

int32_t _ui_krn_seam_build_child_list(db_handle component, db_handle** children)
{
    return s_table.build_child_list(component, children);
}

int _ui_krn_seam_resize(db_handle component, const ui_rect* rectangle)
{
    return s_table.resize(component, rectangle);
}

int _ui_krn_seam_reposition(db_handle component, const ui_point* position)
{
    return s_table.reposition(component, position);
}



int32_t _ui_krn_seam_get_scale_setting()
{
    return s_table.get_scale_setting();
}

int _ui_krn_seam_set_default_parent_device(db_handle device)
{
    return s_table.set_default_parent_device(device);
}
