// The ProgressBar component kind: how far an integer has come from its
// minimum to its maximum as a filled bar drawn by the style manager, with
// an optional value or percentage label, error, paused and partial looks,
// a moving pulse and the marquee of an indeterminate bar. Offers the
// kind's method filler (class 19). Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the ProgressBar's class record over the superclass defaults:
// private attribute names, class defaults, application attributes,
// operations and the methods. 0, or -1 after a report.
int _ui_progressbar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                                ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
