// The Sash component kind: two children side by side or one above the
// other, split by a bar the user drags; the share of the free range is
// kept as a percentage and as a pixel position. Offers the kind's method
// filler (class 22). Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the Sash's class record over the superclass defaults: private
// attribute names, class defaults, application attributes, operations,
// trail actions and the methods. 0, or -1 after a report.
int _ui_sash_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                         ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
