// The Layout component kind: the grid container every dialog body and
// sub-layout is made of. Offers the kind's method filler (class 11), the
// grid algorithm the Dialog lays its own grid out with, and the two
// helpers other kinds share: keeping a popup rectangle on its monitor and
// passing a label's mnemonic on to the component it names. Main thread
// only; the grid belongs to the component whose Layout attribute holds it.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the Layout's class record over the superclass defaults: private
// attribute names, class defaults, application attributes, operations,
// item attributes, trail actions and the instance methods. 0, or -1 after
// a report.
int _ui_layout_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);

// Lays out the grid held in the component's Layout attribute. Mode 0
// stores the natural size (_Width, _Height) and the minimum size
// (_MinWidth, _MinHeight) and clears the rectangle's size; mode 1 places
// the children in the rectangle (the component's own coordinates) and
// names in *child (when given) the child whose resize asked for a new
// pass, else DB_HANDLE_ERROR. A component without a grid is left alone
// (0). 0, or -1 after "%s: can't adjust layout".
int _ui_adjust_layout(db_handle component, int32_t mode, ui_rect* rectangle, db_handle* child);

// Moves the rectangle (its size kept) into the work area of the monitor
// holding the largest part of the component (or of component_rect in it,
// when given). 0.
int _ui_clamp_rect_to_monitor(db_handle component, const ui_rect* component_rect, ui_rect* rectangle);

// The mnemonic slot of Layout and Label: passes the mnemonic on to the
// component Focus names in the same device. 0.
int _ui_focus_label_target(db_handle component, int32_t key_code);
