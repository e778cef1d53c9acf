// The RadioGroup component kind (class 21): one component showing a radio
// button per entry of its Names, exactly one of them selected; the buttons
// are items of the group whose properties live in arrays indexed like
// Names. Also a radio set inside menus and tool bars. Offers the kind's
// method filler. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the RadioGroup's class record over the superclass defaults:
// private attribute names, class defaults, application attributes, array
// dependencies, operations, item attributes, trail actions and the
// methods. 0, or -1 after a report.
int _ui_radio_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                          ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
