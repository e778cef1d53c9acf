// The Separator component kind (class 25): a horizontal or vertical line
// drawn from a style part between groups of components. Offers the kind's
// method filler. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the Separator's class record over the superclass defaults: class
// defaults, application attributes, its operation and the methods. 0, or
// -1 after a report.
int _ui_separator_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                              ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
