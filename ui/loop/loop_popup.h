// Popup menus: the menu pane a right-button press pops up for a component,
// either the one named for the next press or the component's own popup
// menu. The pending name is not copied: the caller keeps it alive. Main
// thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// The previous pending name; the next right-button press pops up the menu
// pane of that name in the component's device, once.
const char* _ui_krn_set_popup_menu_name(const char* name);
// Prepares and posts menu (DB_HANDLE_ERROR: the component's popup menu) for
// the component; *out (may be null) gets the menu posted or none. 0, or -1
// after a report.
int _ui_krn_popup_menu(db_handle component, db_handle menu, db_handle* out);
int _ui_krn_popup_menu_query(db_handle component, db_handle* out);
int _ui_krn_popup_menu_default(db_handle component, db_handle menu);
// After a right-button press on the component: 0, or -1 after a report.
int _ui_krn_process_button3(db_handle component, db_handle menu);
