// The ScrollBar component kind: one integer value inside a range, changed
// with two arrow buttons, a draggable thumb, the trough, the keyboard, the
// wheel and a popup menu. Offers the kind's method filler (class 23); other
// kinds make bars as private sub-components and listen to their Update
// action. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the ScrollBar's class record over the superclass defaults: private
// attribute names, class defaults, application attributes, operations,
// trail attributes and actions, and the methods. 0, or -1 after a report.
int _ui_scrollbar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                              ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
