// The item operations the grid containers (Layout and Dialog) share: the
// answers of an item or grid inquiry about one cell, and the split of a
// copy's attribute list. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_grid.h"

// Answers the list's attribute and out-pointer pairs (ended by 0) about
// the cell at index of grid (grid null or index -1: not in a grid), whose
// component is component (DB_HANDLE_ERROR for an empty or sub-grid cell).
// Strings are new copies (cstr_dup). An attribute outside the inquiry's
// set is reported under operation_name with the audience, naming
// container by container_name: -1. A null out-pointer ends the list unless container's
// item inquiry accepts its attribute.
int _ui_krn_grid_item_answers(db_handle component, ui_grid_t* grid, int32_t index, const ui_attr_slot* list,
                              db_handle container, int32_t audience, const char* operation_name,
                              const char* container_name);
// A new list (getmem, ended by 0) without the _CopyActions pairs; *copy_actions
// their last value. Null when memory runs out.
[[nodiscard]] ui_attr_slot* _ui_krn_without_copy_actions(const ui_attr_slot* list, bool* copy_actions);

// ---- The child operations of a grid container ----------------------------------------------
// How a container kind's messages name it: the kind ("Layout", "Dialog"),
// the audience of the application's errors and the container's name.
struct krn_grid_container {
    const char* kind;
    int32_t audience;
    const char* (*name)(db_handle container);
};

// add_component's checks and creation (arguments: name, class, list): the
// new child through *child, DB_HANDLE_ERROR for a sub-grid. 0, or -1 after
// a report under caller.
int _ui_krn_grid_add_child(const krn_grid_container* kind, db_handle container, const ui_attr_slot* arguments,
                           const char* caller, db_handle* child);
// copy_component's checks, the copy under the container and the list
// (arguments: source device, source component, new name, list). *copy is
// the copy once made (also on a later failure), else DB_HANDLE_ERROR. 0,
// or -1 after a report.
int _ui_krn_grid_copy_child(const krn_grid_container* kind, db_handle container, const ui_attr_slot* arguments,
                            const char* caller, db_handle* copy);
// reparent_component's move (arguments: component name, list) of a
// component of the device into the container: 1 moved (*component the
// child), 0 nothing to do (already there, or a class the container does not
// take, reported), -1 after a report.
int _ui_krn_grid_reparent_child(const krn_grid_container* kind, db_handle container, db_handle device,
                                const ui_attr_slot* arguments, const char* caller, db_handle* component);

// A child's place as an item_modify list gives it.
struct krn_grid_placement {
    int32_t row = -32768;
    int32_t column = -32768;
    int32_t column_span = 1;
    int32_t row_span = 1;
    int32_t column_sizeability = 1;
    int32_t row_sizeability = 1;
    const char* sub_grid = nullptr;
    bool row_given = false;
    bool column_given = false;
    int32_t attach[4] = {-1, -1, -1, -1}; // AttachLeft, AttachRight, AttachTop, AttachBottom; -1 not given
};
// Reads the list (ended by 0): 0, or -1 at an attribute it does not take.
int _ui_krn_read_grid_placement(const ui_attr_slot* list, krn_grid_placement* placement);
// Both coordinates unset take the child out of its grid (one alone changes
// nothing); otherwise the child, not in a grid yet, is inserted and the
// attachments given are stored. Reports under "<kind> ItemModify" naming
// item: the application's mistakes with the kind's audience, the grid's
// failures with failure_audience. 0, or -1.
int _ui_krn_apply_grid_placement(const krn_grid_container* kind, db_handle child, const krn_grid_placement* placement,
                                 const char* item, int32_t failure_audience);
// The grid cell an inquiry names: the container's child item, or else a
// sub-grid of that name. The grid holding it and its first cell (null and
// -1 for a child outside the grid); *child the child or DB_HANDLE_ERROR.
// 0, or -1 after "<kind> ItemInquire: Failed to find ...".
int _ui_krn_find_grid_item(const krn_grid_container* kind, db_handle container, const char* item, db_handle* child,
                           ui_grid_t** holder, int32_t* index);
// The grid a request names (the container's, or its sub-grid of that name
// when sub_grid is given): 0, or -1 for a sub-grid not found.
int _ui_krn_named_grid(db_handle container, const char* sub_grid, ui_grid_t** grid);
// grid_inquire's cell (arguments: sub-grid name, column, row, list),
// answered as an item inquiry. 0, or -1 after a report.
int _ui_krn_grid_inquire_cell(const krn_grid_container* kind, db_handle container, const ui_attr_slot* arguments);
// item_modify's checks and placement (arguments: item name, list): the
// container's direct child through *child. 0, or -1 after a report
// (grid failures with failure_audience).
int _ui_krn_grid_item_modify(const krn_grid_container* kind, db_handle container, const ui_attr_slot* arguments,
                             int32_t failure_audience, db_handle* child);
// item_inquire and item_retrieve (arguments: item name, list): the answers
// about the item's cell; retrieve records the returned texts and arrays
// for ui_free. 0, or -1 after a report.
int _ui_krn_grid_item_inquire(const krn_grid_container* kind, db_handle container, const ui_attr_slot* arguments,
                              bool retrieve);
// get_grid_size's counts of the container's grid or of its sub-grid of that
// name (0 and 0 without a grid): 0, or -1 after "<kind> GetGridSize: ...".
int _ui_krn_grid_counts(const krn_grid_container* kind, db_handle container, const char* sub_grid, int32_t* rows,
                        int32_t* columns);
// reset_grid: frees the container's grid and clears Layout. 0.
int _ui_krn_reset_grid(db_handle container);
