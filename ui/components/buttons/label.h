// The Label component kind (class 10): a text, an image or both, plain or
// rich, or one of a list of named entries chosen by name. Offers the
// kind's method filler. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the Label's class record over the superclass defaults: class
// defaults, application attributes, array dependencies, operations and the
// methods. 0, or -1 after a report.
int _ui_label_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                          ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
