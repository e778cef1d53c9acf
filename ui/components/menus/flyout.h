// The FlyOutButton component kind (class 6): a tool button standing for a
// group of tools. It holds one ToolBar whose items are the tools, shows
// one of them (the face) with a small arrow part beside it, and a press on
// the arrow part pops the whole group up in a tool bar of its own beside
// or below the button; choosing a tool there runs it and, with AutoCopy,
// makes it the face. Offers the kind's method filler. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the FlyOutButton's class record over the superclass defaults:
// private attribute names, class defaults, application attributes,
// operations and the methods. 0, or -1 after a report.
int _ui_flyout_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
