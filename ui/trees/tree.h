// The Tree component kind: its class registration, which the kernel calls
// while it registers the built-in classes, and the start of this folder,
// which fills the kernel's trees table and the graph engine's Tree steps.
// Main thread only.
#pragma once

#include "ui/kernel/krn_class.h"

// Fills the Tree's class record and methods: 0, or -1 after one report.
int _ui_tree_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                         ui_krn_inst_methods* methods);

// Installs the kinds of this folder in the kernel's tables; called once by
// the toolkit's start, after the components' start.
void _ui_trees_start();
