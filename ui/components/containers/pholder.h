// The PHolder component kind (class 18): a stand-in for a component whose
// definition lives in another resource. It keeps every setting under its
// ".values" subkey until FileName and ResName are both known, then has the
// resource manager put the real component in its place. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the PHolder's class record over the superclass defaults. 0, or -1
// after a report.
int _ui_pholder_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
