// The DrawingArea component kind: a canvas the application draws on with
// operations, double-buffered by default, that can also host child
// components at positions the application sets. Offers the kind's method
// filler (class 5) and the leaf test other kinds share. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the DrawingArea's class record over the superclass defaults:
// private attribute names, class defaults, application attributes,
// operations, trail actions and the methods. 0, or -1 after a report.
int _ui_drawarea_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                             ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
// 1 when a child gets a view of its own in a free-position host: a kind
// that is not a container, or a CascadeButton; else 0.
[[nodiscard]] int _ui_is_leaf_or_cascade(db_handle child);
