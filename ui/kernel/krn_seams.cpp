// The ui_krn_seams table with its defaults.
#include "ui/kernel/krn_seams.h"

#include "ui/database/queries/ui_query_table.h"
#include "ui/kernel/internal/krn_grid_cells.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_global.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"

namespace {

// Routes calls to kernel functions through one replaceable table of function pointers. Each
// wrapper below forwards its arguments to the matching slot of s_seams and returns the slot's
// result unchanged. _ui_krn_set_seams swaps the slots for every wrapper at once, while code that
// calls a kernel function directly bypasses the table. The wrappers call without a null test, so
// each slot needs an entry here, in the struct's order as designated initializers require. A slot
// left out would be null and its wrapper would crash. Lambdas fit functions whose signature
// differs from the slot's.
const ui_krn_seams s_seam_defaults = {
    .size = sizeof(ui_krn_seams),
    .scale_init = _ui_scale_init,
    .get_display_config = _ui_get_display_config,
    .get_monitors = _ui_get_monitors,
    .get_language = _ui_get_language,
    .get_look_and_feel = _ui_get_look_and_feel,
    .revert_focus = _ui_krn_revert_focus,
    .in_menu = [](db_handle component) {
        // krn_in_menu reports the menu through this output; the slot has no room for it, so the
        // handle is dropped.
        db_handle menu = DB_HANDLE_ERROR;
        // Only a result of 1 counts as inside a menu; any other result, an error code included,
        // becomes 0, so callers of this default can't tell failure from "not in a menu".
        return krn_in_menu(component, &menu) == 1 ? 1 : 0;
    },
    .is_focusable = _ui_krn_is_focusable,
    .traverse_focus = _ui_krn_traverse_focus,
    .build_child_list = krn_build_child_list,
    .resize = _ui_krn_resize,
    .reposition = _ui_krn_reposition,
    .get_scale_setting = _ui_get_scale_setting,
    .do_voperation = _ui_krn_do_voperation,
    .grid_find_sub_grid = [](ui_grid_t* grid, const char* name) { return _ui_grid_find_sub_grid(grid, name, nullptr); },
    .grid_insert_component = _ui_grid_insert_component,
    .grid_delete_component = krn_grid_delete_if_held,
    .unmanage_sub_tree = _ui_krn_unmanage_sub_tree,
    .unrealize = _ui_krn_unrealize,
    .init_cascade_menus = [](db_handle component) { return enum_cascade_menus(component, initialize_cascade_menus); },
    .find_menu = _ui_krn_find_menu,
    .last_focus_component = _ui_krn_last_focus,
    .flush_pending = krn_flush_pending,
    .get_input_layout = _ui_get_input_layout,
    .set_input_layout = _ui_set_input_layout,
    .get_menu_show_delay = _ui_get_menu_show_delay,
    .global_modify = krn_global_modify_one,
    .set_attr_default = _ui_set_attr_default,
    .get_menu_grab = _ui_get_menu_grab,
    .get_platform_look = _ui_get_platform_look,
    .get_device_list = _ui_krn_get_device_list,
    .redraw_list_flush = _ui_redraw_list_flush,
    .display_in_container = [](db_handle component) { return _ui_krn_display_in_container(component, nullptr); },
    .user_input_state = _ui_dlg_can_get_user_input,
    .refresh_windows = krn_refresh_windows,
    .global_vinquire = krn_global_vinquire,
    .global_vmodify = krn_global_vmodify,
    .press_default_button = krn_press_default_button,
};

// The live table starts as a copy, so the wrappers work before anything is installed. It must stay
// below s_seam_defaults, because objects in one source file are initialized in order of
// definition.
ui_krn_seams s_seams = s_seam_defaults;

} // namespace

void _ui_krn_set_seams(const ui_krn_seams* table)
{
    // The defaults are passed along as the fallback for slots the caller leaves null or does not
    // reach. For example, a table whose size ends before press_default_button still gets
    // krn_press_default_button there. New slots therefore belong at the end of the struct, since
    // one placed in the middle would shift the offsets that size is measured against.
    ui_query_table_install_sized(s_seams, s_seam_defaults, table);
}


int32_t _ui_krn_seam_scale_init(int32_t size)
{
    return s_seams.scale_init(size);
}

int32_t _ui_krn_seam_get_display_config()
{
    return s_seams.get_display_config();
}

int32_t _ui_krn_seam_get_monitors(ui_rect* rectangles, ui_rect* work_areas, int32_t* scales)
{
    // Each non-null array needs room for UI_MONITOR_LIMIT (32) entries, as the default may fill
    // that many.
    return s_seams.get_monitors(rectangles, work_areas, scales);
}

int32_t _ui_krn_seam_get_language()
{
    return s_seams.get_language();
}

int32_t _ui_krn_seam_get_look_and_feel()
{
    return s_seams.get_look_and_feel();
}

int _ui_krn_seam_revert_focus(db_handle component)
{
    return s_seams.revert_focus(component);
}





int _ui_krn_seam_in_menu(db_handle component)
{
    return s_seams.in_menu(component);
}

int _ui_krn_seam_is_focusable(db_handle component)
{
    return s_seams.is_focusable(component);
}

int _ui_krn_seam_traverse_focus(db_handle component, db_handle origin, int32_t key_code)
{
    // Success is 0 here, the reverse of the is_focusable slot, where 1 means yes.
    return s_seams.traverse_focus(component, origin, key_code);
}

int32_t _ui_krn_seam_build_child_list(db_handle component, db_handle** children)
{
    // The caller owns the returned list and frees it with xar_free, unlike the device list, which
    // goes to _ui_krn_free.
    return s_seams.build_child_list(component, children);
}

int _ui_krn_seam_resize(db_handle component, const ui_rect* rectangle)
{
    return s_seams.resize(component, rectangle);
}

int _ui_krn_seam_reposition(db_handle component, const ui_point* position)
{
    return s_seams.reposition(component, position);
}



int32_t _ui_krn_seam_get_scale_setting()
{
    return s_seams.get_scale_setting();
}

int _ui_krn_seam_do_voperation(db_handle component, int32_t operation, const ui_attr_slot** cursor)
{
    // The cursor is passed by address so the operation can move it past the arguments it consumes;
    // the caller must go on from the updated cursor, not from a saved copy.
    return s_seams.do_voperation(component, operation, cursor);
}

ui_grid_t* _ui_krn_seam_grid_find_sub_grid(ui_grid_t* grid, const char* name)
{
    return s_seams.grid_find_sub_grid(grid, name);
}

int _ui_krn_seam_grid_insert_component(ui_grid_t** grid, db_handle component, int32_t row, int32_t column,
                                       int32_t horizontal_cells, int32_t vertical_cells, int32_t horizontal_resize,
                                       int32_t vertical_resize)
{
    // The grid goes by address because a null grid is created on insertion, so the caller must
    // read its pointer again afterwards.
    return s_seams.grid_insert_component(grid, component, row, column, horizontal_cells, vertical_cells,
                                         horizontal_resize, vertical_resize);
}

int _ui_krn_seam_grid_delete_component(db_handle component)
{
    return s_seams.grid_delete_component(component);
}

int _ui_krn_seam_unmanage_sub_tree(db_handle component)
{
    return s_seams.unmanage_sub_tree(component);
}

int _ui_krn_seam_unrealize(db_handle component)
{
    return s_seams.unrealize(component);
}

int _ui_krn_seam_init_cascade_menus(db_handle component)
{
    return s_seams.init_cascade_menus(component);
}

db_handle _ui_krn_seam_find_menu(db_handle device, const char* name)
{
    return s_seams.find_menu(device, name);
}

db_handle _ui_krn_seam_last_focus_component()
{
    return s_seams.last_focus_component();
}

int _ui_krn_seam_flush_pending()
{
    return s_seams.flush_pending();
}

int32_t _ui_krn_seam_get_input_layout()
{
    return s_seams.get_input_layout();
}

int _ui_krn_seam_set_input_layout(int32_t language)
{
    return s_seams.set_input_layout(language);
}

int32_t _ui_krn_seam_get_menu_show_delay()
{
    return s_seams.get_menu_show_delay();
}

int _ui_krn_seam_global_modify(int32_t attribute, intptr_t value)
{
    return s_seams.global_modify(attribute, value);
}

int _ui_krn_seam_set_attr_default(int32_t attribute, intptr_t value)
{
    return s_seams.set_attr_default(attribute, value);
}

int _ui_krn_seam_get_menu_grab()
{
    return s_seams.get_menu_grab();
}

int32_t _ui_krn_seam_get_platform_look()
{
    return s_seams.get_platform_look();
}

int32_t _ui_krn_seam_get_device_list(db_handle** devices)
{
    return s_seams.get_device_list(devices);
}

int _ui_krn_seam_redraw_list_flush()
{
    return s_seams.redraw_list_flush();
}

int _ui_krn_seam_display_in_container(db_handle component)
{
    return s_seams.display_in_container(component);
}

int _ui_krn_seam_user_input_state(db_handle dialog)
{
    // The answer has three valid states and -1 for failure, so testing it as a plain true or false
    // would count failure as true.
    return s_seams.user_input_state(dialog);
}

int _ui_krn_seam_refresh_windows()
{
    return s_seams.refresh_windows();
}

int _ui_krn_global_vinquire(const ui_attr_slot* list)
{
    return s_seams.global_vinquire(list);
}

int _ui_krn_global_vmodify(const ui_attr_slot* list)
{
    return s_seams.global_vmodify(list);
}

int _ui_krn_press_default_button(db_handle component)
{
    return s_seams.press_default_button(component);
}
