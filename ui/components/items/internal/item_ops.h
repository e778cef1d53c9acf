// What the item-holding kinds (Tab, RadioGroup) share for the operations
// on one item: the item found by its name or its index among Names, then
// the kind's own modify or inquire over the attribute list that follows.
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_attr_registry.h"

namespace items {

// The kind's step on the item at index with the {attribute, value} list.
using ItemModifyFn = int(db_handle component, int32_t index, const ui_attr_slot* list);
using ItemInquireFn = int(db_handle component, int32_t index, const ui_attr_slot* list, bool retrieve);

// Whether the operation is one of the six item modify, inquire and
// retrieve operations (by name or by index).
[[nodiscard]] bool is_item_operation(int32_t operation);
// Runs an item operation: by index, an index outside Names gives -1
// without a report; by name, a missing or empty name reports "<kind>
// <ItemModify|ItemInquire|ItemRetrieve>: Item name is NULL for <path>"
// and gives -1, and an unknown name reports "<kind>: <path> does not
// contain an item named <name>" and gives 0. Otherwise the step's result.
int item_operation(db_handle component, const char* kind, int32_t operation, const ui_attr_slot* arguments,
                   ItemModifyFn* modify, ItemInquireFn* inquire);

} // namespace items
