// The ThumbWheel component kind: a ribbed wheel seen edge-on, turned by
// dragging it or with the mouse wheel, that changes an integer by a number
// of units per full turn, with or without a range limit; drawn with plain
// lines in four window colours. Offers the kind's method filler (class 33)
// and its clamping. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the ThumbWheel's class record over the superclass defaults: private
// attribute names, class defaults, application attributes, operations,
// trail attributes and actions, and the methods. 0, or -1 after a report.
int _ui_thumbwheel_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                               ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);

// The value clamped into the component's MinInteger to MaxInteger (either
// order).
[[nodiscard]] int32_t thumbwheel_clamp(db_handle component, int32_t value);
