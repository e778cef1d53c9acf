// The built-in component classes, registered at kernel start from a
// constant table, and the classes an application describes at run time,
// which run on the user-defined component kind. Main thread only.
#pragma once

#include <cstdint>

#include "ui/kernel/krn_class.h"

// An action of a user-defined class with the attributes written with it to
// trail files.
struct ui_krn_user_action {
    int32_t action;
    int32_t count;
    const int32_t* attributes;
};

// Fills the description of a user-defined class; every address starts out
// 0 or null. callbacks is the class's block of 10 callback slots.
using KrnDescribeClassFn = void(const char* name, int32_t* default_count, const void** defaults,
                                int32_t* appl_count, const int32_t** appl_attrs, int32_t* action_count,
                                const ui_krn_user_action** actions, KrnUserClassFn** callbacks,
                                int32_t* parent_count, const int32_t** parents, int32_t* child_count,
                                const int32_t** children);

// Registers the 39 built-in classes in id order, their lists and class
// keyclasses, then creates the desktop. 0, or -1.
[[nodiscard]] int _ui_krn_init_classes();
// The new class id, or -1 after a report; 0 without registering anything
// for a null describe function. The class keeps a copy of its name.
[[nodiscard]] int32_t _ui_krn_register_component_class(const char* name, KrnDescribeClassFn* describe);
