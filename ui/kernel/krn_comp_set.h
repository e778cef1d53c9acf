// Component sets: public components that hold the same non-zero _CompSetID
// under the same palette mirror one another's callbacks, attribute changes,
// a fixed list of operations and processed actions. The registry is
// process-wide, sorted by set id, and lives until the process ends (records
// stay when they empty). Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_actions.h"

// One set: the members under one palette.
struct ui_comp_set_t {
    void* palette;
    int32_t* members;    // growable, in joining order
    int32_t* attributes; // growable sorted set: the attributes mirrored so far
};

// A function the member walk calls: answers 0 to stop, 1 to go on.
using KrnSetMemberFn = int(db_handle member, intptr_t data, int32_t* result);

// The component's set id (0 for none); its palette through palette (its own
// _PaletteID, else its device's, else null).
[[nodiscard]] int32_t _ui_component_set_id(db_handle component, void** palette);
// 1 with the entry's index when the id is registered, else 0 with the last
// probed index.
[[nodiscard]] int _ui_component_set_find_index(int32_t set_id, int32_t* index);
[[nodiscard]] ui_comp_set_t* _ui_component_set_find_record(int32_t set_id, void* palette);
[[nodiscard]] int32_t* _ui_component_set_members(int32_t set_id, void* palette);
// -1 without members; else the result word (0 unless function sets it).
int _ui_component_set_for_each_member(int32_t set_id, void* palette, KrnSetMemberFn* function, intptr_t data);
// Joins (leaves) the component's set. 0.
int _ui_component_set_add_component(db_handle component);
int _ui_component_set_remove_component(db_handle component);
// Gives the new member the source member's values of the attributes and
// copies of its callbacks. 0.
int _ui_component_set_copy_attrs(db_handle member, db_handle source, const int32_t* attributes);
// 1 when the set made the modification on its members (the caller then
// does nothing more), else 0.
int _ui_comp_set_attr_modify(db_handle component, int32_t attribute, const void* value, int32_t count);
// The class forms on every member: 0; -1 after a report when the set has no
// members.
int _ui_component_set_add_action(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data,
                                 intptr_t extra);
int _ui_component_set_set_action(db_handle component, int32_t action, KrnActionCallbackFn* function, intptr_t data,
                                 intptr_t extra);
int _ui_component_set_remove_action(db_handle component, int32_t action, KrnActionCallbackFn* function);
// The remove form on every member but the component, which has lost its
// entry already. 0, or -1 as above.
int krn_component_set_remove_action_from_others(db_handle component, int32_t action, KrnActionCallbackFn* function);
// Repeats a mirrored operation on every other member, each reading the
// arguments from the start: the last member's result, or 0.
int _ui_component_set_do_operation(db_handle component, int32_t operation, void* arguments);
// Copy the action's attributes to the other members and run their pre-
// (post-) callbacks. 0; -1 without members.
int _ui_component_set_pre_callback(db_handle component, int32_t action);
int _ui_component_set_post_callback(db_handle component, int32_t action, int32_t value);
// Looks the component's members up and answers the component.
[[nodiscard]] db_handle _ui_component_set_probe(db_handle component);
