// The ToolBar component kind: a container that lines its items up along
// one orientation, wrapping them into rows (a flow tool bar) or keeping
// them on one line with an overflow chevron, and that a FlyOutButton in a
// menu shows as one cascade. Offers the kind's method filler (class 34).
// Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the ToolBar's class record over the superclass defaults: private
// attribute names, class defaults, application attributes, operations,
// item attributes, trail actions and the methods. 0, or -1 after a report.
int _ui_toolbar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
