// The HTMLWindow component kind: a rich-text document of the rich text
// engine in a scrolled, optionally framed window. Offers the kind's method
// filler (class 8). Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the HTMLWindow's class record over the superclass defaults: 0, or
// -1 after a report.
int _ui_htmlwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
