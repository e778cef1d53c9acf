// The OptionMenu component kind: a drop-down chooser whose one-row field
// shows the current choice (a read-only one-row List, or with Editable a
// one-line TextArea that takes typed values) beside a drop-down button
// that opens the full list of choices in a popup window. The items come
// from Names and Labels or from typed value arrays. Offers the kind's
// method filler (class 16). Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the OptionMenu's class record over the superclass defaults: 0, or
// -1 after a report.
int _ui_option_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
