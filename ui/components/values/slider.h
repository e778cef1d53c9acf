// The Slider component kind: one integer in a range, chosen by dragging a
// thumb along a bar, clicking on the bar, the arrow keys or the wheel, and
// drawn by the style manager. Offers the kind's method filler (class 27)
// and the clamping the ProgressBar shares. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the Slider's class record over the superclass defaults: private
// attribute names, class defaults, application attributes, operations,
// trail attributes and actions, and the methods. 0, or -1 after a report.
int _ui_slider_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);

// The value clamped into the component's MinInteger to MaxInteger (either
// order); 65535, the value not set yet, passes.
[[nodiscard]] int32_t slider_clamp(db_handle component, int32_t value);
