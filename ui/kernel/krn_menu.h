// Menus and popups as every component kind sees them: whether a component
// sits in a menu, a popup or next to a tool bar, which popup menu belongs
// to it, closing the open menus down to a component and opening one from
// it, bringing a hidden component into view through its containers, the
// cascade menus prepared at creation, and taking the queued user actions
// aside around menu handling. The open menus are the active-menu stack of
// the redraw module. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// Operations the menu rules send.
enum : int32_t {
    UI_OP_HIGHLIGHT = 2014,        // private: one int, 1 on, 0 off
    UI_OP_MENU_POPUP = 2024,       // the menu's name
    UI_OP_MENU_CLOSE = 2025,
    UI_OP_ACTIVATE_DIALOG = 2010,
    UI_OP_FILL_RECTS = 2064,       // rectangles, count
    UI_OP_SHOW_CHILD = 2183,       // private: the child, the component to show, caller data
};

// The popup (the first component on the _PopupAncestor chain that names
// itself), DB_HANDLE_ERROR outside popups.
[[nodiscard]] db_handle _ui_krn_get_popup_ancestor(db_handle component);
[[nodiscard]] int _ui_krn_in_popup(db_handle component);
// 1 and the menu when the logical parent is a MenuPane (or a FlyOutButton
// in a menu); 0 and DB_HANDLE_ERROR otherwise; -1 after a report.
[[nodiscard]] int krn_in_menu(db_handle component, db_handle* menu);
// 1 when the logical parent is a Dialog, Layout or ScrolledLayout; the
// parent goes out in every case; -1 after a report.
[[nodiscard]] int _ui_krn_in_toolbar(db_handle component, db_handle* parent);
// The MenuPane of that name in the component's device; DB_HANDLE_ERROR
// after a report.
[[nodiscard]] db_handle _ui_krn_find_menu(db_handle component, const char* name);
[[nodiscard]] db_handle _ui_krn_get_popup_menu(db_handle component);
[[nodiscard]] int _ui_krn_menu_gallery_events();
// Calls function(key, data) children before parents over the menu's
// sub-tree without private sub-components; 0 or -1 stops. 0, or -1 after
// a report when the function answered -1.
using KrnMenuFn = int(db_handle key, void* data);
int _ui_krn_ascend_menu(db_handle menu, KrnMenuFn* function, void* data);
// Closes the open menus down to the component: 0, or the result of the
// Close fired on a MenuBar.
int _ui_krn_dismiss_active_menus(db_handle component);
// Closes the menus off the component's chain and opens menu from it
// (DB_HANDLE_ERROR: opens nothing). 0.
int _ui_krn_display_menu(db_handle component, db_handle menu);
// Asks the containers above the component to show it: the last
// operation's result, 0 when none was needed.
int _ui_krn_display_component(db_handle component);
int _ui_krn_display_in_container(db_handle component, void* data);
// Pre-order over the menu's sub-tree without private sub-components; the
// function answers 1 go on, 2 skip, 0 or -1 stop. 0, or -1 after a report.
using KrnEnumFn = int(db_handle key);
int enum_cascade_menus(db_handle menu, KrnEnumFn* function);
// Makes the platform objects of every cascade menu under the component
// and prepares the cascades inside them; always 1.
int initialize_cascade_menus(db_handle component);

// A record of queued user actions taken aside (the caller's).
struct ui_action_backup {
    void* actions; // the action queue's saved records, null when none
};
int qormenu_backup_stack(ui_action_backup* record);
int qormenu_restore_stack(ui_action_backup* record);
