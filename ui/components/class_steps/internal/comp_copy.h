// What the kinds that add components to themselves share: the check of a
// new component's name and class, the arguments of UI_copy_component_Op
// and the look-up of the source they name. Main thread only; the texts
// point into the caller's arguments.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"

namespace comp {

// Reports a component to create that lacks its name or its class (the
// name first) to the application under the caller's name: true when it
// has both.
[[nodiscard]] bool new_component_given(const char* caller, const char* name, intptr_t klass);

// A copy asked for: the source found, its class id (negative when it has
// none; each kind names that in its own words), the place next to the
// reference (0 before, 1 after) and the new name.
struct copy_request {
    db_handle source;
    int32_t class_id;
    int32_t where;
    const char* reference;
    const char* name;
};

// Reads UI_copy_component_Op's arguments (source device, source component,
// where, reference, new name), finds the source in its device and reads
// its class. A missing device, component or new name, a source not found
// and a place other than before or after are reported to the application
// under the caller's name, in that order, and give false.
[[nodiscard]] bool find_copy_source(const ui_attr_slot* arguments, const char* caller, copy_request* request);

// Creates the child a cell will show (UI_add_component_Op's arguments:
// name, class, creation list) under host: unplaced (at -32768, -32768 with
// no size) until its cell places it, its sub-tree managed when host is.
// An empty name, a name host's device already holds and a missing class
// are reported to the application under caller, in that order; a creation
// that fails is reported to the toolkit under reporter. The child, or
// DB_HANDLE_ERROR.
[[nodiscard]] db_handle add_unplaced_child(db_handle host, const char* caller, const char* reporter,
                                           const ui_attr_slot* arguments);

// Copies a component (UI_copy_component_Op's arguments: source device,
// source component, new name) as a child of host, unplaced as for
// add_unplaced_child. An empty device, source or new name, a source not
// found, a name host's device already holds, a source without a class and
// a class host does not take as a child are reported to the application
// under caller, in that order; a copy that fails is reported to the
// toolkit under reporter. The child, or DB_HANDLE_ERROR.
[[nodiscard]] db_handle copy_unplaced_child(db_handle host, const char* caller, const char* reporter,
                                            const ui_attr_slot* arguments);

// A new child of host as a cell takes it: out of sight with no size, its
// sub-tree managed when host is.
void start_unplaced(db_handle host, db_handle child);

} // namespace comp
