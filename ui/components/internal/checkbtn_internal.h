// The CheckButton's steps that the other label-like kinds of this folder
// borrow: registering the mnemonic of a shown label, and placing a kind's
// one view. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Sets (add 1) or removes (add 0) the mnemonic: the character after a
// single "&" in Label, only while the text is shown under the component's
// ButtonAlignment; nothing without one.
void checkbtn_set_mnemonic(db_handle component, int32_t add);

// Cancels the view's transitions and gives it the rectangle (invalidated);
// while Visible a hidden view is shown and what overlaps it redrawn. 0, or
// -1 when the component has no view.
int _ui_checkbtn_set_geometry(db_handle component, const ui_rect* rectangle);
