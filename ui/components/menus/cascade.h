// The CascadeButton component kind (class 2): the button that opens
// (posts) a MenuPane. It stands as a submenu item of a MenuPane, as a menu
// button with an arrow strip in a dialog, Layout or ToolBar, or as a split
// button whose body activates and whose arrow part opens the menu. Offers
// the kind's method filler. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the CascadeButton's class record over the superclass defaults:
// private attribute names, class defaults, application attributes,
// operations, trail actions and the methods. 0, or -1 after a report.
int _ui_cascadebtn_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                               ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
