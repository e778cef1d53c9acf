// The Table component kind (class 31): a grid of cells in named rows and
// named columns, with optional row and column headers, locked leading rows
// and columns, and selection of cells, rows and columns. Offers the kind's
// method filler. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the Table's class record over the superclass defaults: private
// attribute names, class defaults, application attributes, array
// dependencies, operations with their item attributes, trail attributes
// and actions, and the methods. 0, or -1 after a report.
int _ui_table_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                          ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
