// The MenuBar component kind (class 13): the row of menu titles along the
// top of a dialog. Each entry names a MenuPane of the same dialog, shows
// that MenuPane's Label and Bitmap, and drops the MenuPane down under
// itself when selected; the Alt key and the entries' mnemonics reach the
// bar from the keyboard. Offers the kind's method filler. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the MenuBar's class record over the superclass defaults: private
// attribute names, class defaults, application attributes, dependencies,
// operations, item attributes, trail actions and the methods. 0, or -1
// after a report.
int _ui_menubar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
