// The List component kind (class 12): named items in one column, in rows or
// in flowing columns, optionally in collapsible groups, with check boxes,
// item images and tab-separated columns. Offers the kind's method filler
// and the mirror of selectable names that the kinds keeping Names and
// SelectableNames share. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the List's class record over the superclass defaults: private
// attribute names, class defaults, application attributes, array
// dependencies, operations with their item attributes, trail attributes
// and actions, and the methods. 0, or -1 after a report.
int _ui_list_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                         ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);

// Writes _SelectableItems as the indices in Names of the SelectableNames
// (unknown names skipped, ascending, no duplicates): 0, or -1 when the
// write fails.
int _ui_selectable_items_from_names(db_handle component);

// Frees what the List keeps for the process (the parsed label document of
// its link test); the toolkit's shutdown calls it.
void _ui_lists_close();
