// The BrowserWindow component kind: a native child window of a dialog that
// an embedded web browser, bound by name in the function registry, draws
// into; without a complete browser it stays an empty decorated window in
// its BackgroundColor. Offers the kind's method filler (class 1) and the
// background fill other kinds paint with. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/database/ui_geometry.h"
#include "ui/kernel/krn_class.h"

struct ui_gfx;

// Fills the BrowserWindow's class record over the superclass defaults:
// private attribute names, class defaults, the application attributes,
// operations, trail actions and the methods. 0, or -1 after a report.
int _ui_browserwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                               ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);

// Fills the rectangle of gfx with the component's BackgroundColor: 0.
int _ui_fill_background(db_handle component, const ui_rect* rectangle, ui_gfx* gfx);

// Forgets the browser functions looked up and the report made about them,
// so that the next window looks them up again (tests).
void _ui_browserwin_forget_api();
