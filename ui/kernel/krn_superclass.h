// The superclass of every component class: the defaults a class starts
// from before its kind fills its own methods, the class initialisation
// every class runs, and the generic operations every class supports.
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/kernel/krn_class.h"

inline constexpr int32_t SUPERCLASS_OPERATION_COUNT = 74;

// Fills the three tables with the superclass defaults and adds the 74
// generic operations to the class being registered. 0.
int superclass_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
// A copy of the class key (values and sub-keys) under owner as the new key
// name; DB_HANDLE_ERROR after a report.
[[nodiscard]] db_handle superclass_create_sub_component(db_handle owner, const char* name, db_handle class_key,
                                                        uint16_t keyclass);
// The attributes, trail actions, dependencies and operations every class
// gets from the optional attributes it holds. 0, or -1 when the defaults
// cannot be added.
int superclass_class_init(db_handle class_key, int32_t class_id);
// Stores the superclass's instance-slot defaults into methods.
void superclass_fill_instance_slots(ui_krn_inst_methods* methods);
// Makes a component without a view count as realised: its _ClassParts
// points at one process-wide placeholder object. 0, or -1.
int superclass_placeholder_parts(db_handle component);
// The generic operations, ascending by id.
[[nodiscard]] const int32_t* superclass_operations();
