// The class records behind krn_class.h, shared by the kernel's class,
// built-in class and trail-action modules.
#pragma once

#include <cstdint>

#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_class.h"

struct krn_op_item_entry {
    int32_t operation;
    int32_t* attributes; // sorted set
};

struct krn_dependency_entry {
    int32_t master;
    int32_t* dependents; // sorted set
    int32_t* automatic;  // parallel to dependents
};

struct krn_private_name {
    int32_t id;
    char* name; // own copy
};

struct krn_class_record {
    const char* name;
    int32_t* appl_attrs;                 // sorted set
    int32_t* operations;                 // sorted set
    krn_op_item_entry* op_item_attrs;    // sorted by operation
    krn_dependency_entry* dependencies;  // sorted by master
    krn_private_name* private_names;     // registration order
    int32_t* children;                   // allowed child class ids
    ui_krn_class_methods class_methods;
    ui_krn_setup_methods setup_methods;
    ui_krn_inst_methods inst_methods;
    KrnUserClassFn* user_callbacks[KRN_USER_CLASS_CALLBACKS];
    int16_t* actions;                    // in table order
    db_handle class_key;
    int32_t class_id;
    int16_t kind;
    bool owns_name;                      // a user class's copied name
    bool unavailable;                    // its kind is not in the program
    int8_t trail_map[UI_ACTION_MAP_SIZE]; // -1, or the action's trail index
};

struct krn_keyclass_pair {
    uint16_t instance;
    uint16_t klass;
};

// The record of a class id below the count, else null.
krn_class_record* krn_class_by_id(int32_t class_id);
// The record of the class a key's _ClassId names, else null.
krn_class_record* krn_class_of_key(db_handle key);
// The record for id during its registration (id equal to the count) too.
krn_class_record* krn_class_being_registered(int32_t class_id);
// The keyclass pairs (one per class), grown as classes are added.
krn_keyclass_pair* krn_keyclass_pairs();
void krn_set_keyclass_pairs(krn_keyclass_pair* pairs);
