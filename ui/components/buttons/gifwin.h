// The GifWindow component kind (class 7): one named image, typically
// animated, centred on a background inside an optional style border; it
// follows the image's animation while shown and reports every pointer
// press as Input. Offers the kind's method filler. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the GifWindow's class record over the superclass defaults: class
// defaults, application attributes and the methods. 0, or -1 after a
// report.
int _ui_gifwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
