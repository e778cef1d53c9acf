// The MZRWindow component kind: a window of a dialog that an embedded
// graphics library, bound by name in the function registry, draws into
// through a library window of its own; without the library it shows a
// gradient. It hosts children at free positions like the DrawingArea.
// Offers the kind's method filler (class 17). Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the MZRWindow's class record over the superclass defaults. 0, or
// -1 after a report.
int _ui_mzrwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);

// Forgets the library functions looked up and the report made about them,
// so that the next window binds the library again (tests).
void _ui_mzrwin_forget_library();
