// This module implements the finding of the item an item operation names,
// by name or by index, and its hand-over to the kind's step.
#include "ui/components/items/internal/item_ops.h"

#include <cstring>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/ui_msg.h"

namespace items {

namespace {

// Finds the item that an operation addresses and passes its index to the step the kind supplied.
// The operation number decides whether the first argument is a name or an index, and whether
// modify or inquire runs. Both steps therefore receive an index already checked against Names.
enum : int32_t {
    OP_ITEM_MODIFY = 2201,
    OP_ITEM_INQUIRE = 2202,
    OP_ITEM_RETRIEVE = 2203,
    OP_ITEM_INDEX_MODIFY = 2279,
    OP_ITEM_INDEX_INQUIRE = 2280,
    OP_ITEM_INDEX_RETRIEVE = 2281,
};

} // namespace

bool is_item_operation(int32_t operation)
{
    // Both tests rely on each group of three having consecutive numbers.
    return (operation >= OP_ITEM_MODIFY && operation <= OP_ITEM_RETRIEVE) ||
           (operation >= OP_ITEM_INDEX_MODIFY && operation <= OP_ITEM_INDEX_RETRIEVE);
}

int item_operation(db_handle component, const char* kind, int32_t operation, const ui_attr_slot* arguments,
                   ItemModifyFn* modify, ItemInquireFn* inquire)
{
    // One comparison is enough only for the six item operations, so callers must have checked
    // is_item_operation first. For example 2202 is by name, neither modifies nor retrieves, and so
    // ends in inquire with retrieve false.
    const bool by_index = operation >= OP_ITEM_INDEX_MODIFY;
    const bool modifies = operation == OP_ITEM_MODIFY || operation == OP_ITEM_INDEX_MODIFY;
    const bool retrieves = operation == OP_ITEM_RETRIEVE || operation == OP_ITEM_INDEX_RETRIEVE;
    const void* elements = nullptr;
    const int32_t count = comp::array_of(component, comp::ATTR_NAMES, &elements);
    const auto* names = static_cast<const char* const*>(elements);
    int32_t index = -1;
    if (by_index) {
        index = comp::int_arg(arguments[0]);
        if (index < 0 || index >= count)
            return -1;
    } else {
        const char* name = comp::text_arg(arguments[0]);
        if (name == nullptr || name[0] == 0) {
            uimsg_error(UIMSG_APPLICATION, "%s %s: Item name is NULL for %s", kind,
                        modifies ? "ItemModify" : retrieves ? "ItemRetrieve" : "ItemInquire", comp::path(component));
            return -1;
        }
        // The loop stops at the first match, so of two items with equal names the earlier one is
        // used. Null entries are passed over but keep their index.
        for (int32_t i = 0; i < count && index < 0; ++i) {
            if (names[i] != nullptr && std::strcmp(names[i], name) == 0)
                index = i;
        }
        if (index < 0) {
            uimsg_error(UIMSG_APPLICATION, "%s: %s does not contain an item named %s", kind, comp::path(component),
                        name);
            return 0;
        }
    }
    // Slot 0 held the name or index; the attribute list starts right after it.
    const ui_attr_slot* list = arguments + 1;
    return modifies ? modify(component, index, list) : inquire(component, index, list, retrieves);
}

} // namespace items
