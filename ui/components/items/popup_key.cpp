// This module implements the popup menu key the item kinds share.
#include "ui/components/items/internal/popup_key.h"

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/platform/plat_input_codes.h"

namespace comp {

// Recognises the key that opens a popup menu, places the menu under the focused entry and hands it
// the key.
bool is_popup_menu_key(db_handle menu, int32_t key)
{
    if (((static_cast<uint32_t>(key) >> 16) & 0xFF) == UI_KEY_MENU)
        return true;
    const int32_t accelerator = menu != DB_HANDLE_ERROR ? int_or(menu, ATTR_ACCELERATOR_CODE, 0) : 0;
    // Only the upper 16 bits are compared: key 0x02410000 matches accelerator 0x02410061, as both
    // shift to 0x0241. An accelerator with nothing in its upper half never matches.
    return accelerator > 0xFFFF && (key >> 16) == (accelerator >> 16);
}

bool popup_menu_key(db_handle component, db_handle menu, int32_t key, const ui_rect* at)
{
    if (!is_popup_menu_key(menu, key))
        return false;
    (void)_ui_device_show_focus_cues(component, 1);
    if (menu == DB_HANDLE_ERROR)
        return true;
    if (at != nullptr) {
        int32_t screen_x = 0;
        int32_t screen_y = 0;
        (void)_ui_component_screen_position(component, &screen_x, &screen_y);
        ui_rect rect = {screen_x + at->x, screen_y + at->y, at->width, at->height};
        // With the component at 100, 200 on screen and at being 10, 20, 80 x 16, rect is 110, 220,
        // 80 x 16 and the menu's point is 110, 236.
        ui_point point = {rect.x, rect.y + rect.height};
        // The slots carry addresses of locals, valid only during this call; the location must be
        // set before the key opens the menu.
        const ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(&point), reinterpret_cast<intptr_t>(&rect), 0};
        (void)_ui_krn_do_operation(menu, menu::OP_MENU_SET_LOCATION, arguments);
    }
    (void)_ui_krn_accelerator(menu, key);
    return true;
}

} // namespace comp
