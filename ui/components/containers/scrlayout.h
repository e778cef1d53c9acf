// The ScrolledLayout component kind: a scrolling list of repeated groups,
// each instance a copy of one of its template children, stacked in a
// content area that two private scroll bars move. Offers the kind's method
// filler (class 24). Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the ScrolledLayout's class record over the superclass defaults:
// private attribute names, class defaults, application attributes,
// operations and the methods. 0, or -1 after a report.
int _ui_scrlayout_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                              ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
