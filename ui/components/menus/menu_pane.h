// The MenuPane component kind: a pull-down or pop-up menu, a vertical
// list of items (buttons, check buttons, cascade buttons, radio groups,
// separators) measured into columns and shown in a popup window of its
// own, or laid out inside a Dialog, Layout or ScrolledLayout (an embedded
// menu). Other kinds post and close it through its operations (the menu
// popup and close operations, the internal item operations 2014 to 2023
// and its _Parent). Offers the kind's method filler (class 14). Main
// thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the MenuPane's class record over the superclass defaults: private
// attribute names, class defaults, application attributes, operations,
// trail actions and the methods. 0, or -1 after a report.
int _ui_menu_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                         ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
