// Reading an operation's arguments (8-byte slots: integers in the low 32
// bits, pointers whole) and the parts of the superclass's operation
// dispatch, shared by the kernel's superclass modules.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"

struct krn_op_args {
    const ui_attr_slot* slots;

    [[nodiscard]] int32_t integer(int index) const { return static_cast<int32_t>(slots[index]); }
    [[nodiscard]] intptr_t word(int index) const { return static_cast<intptr_t>(slots[index]); }
    template <typename T>
    [[nodiscard]] T* pointer(int index) const
    {
        return reinterpret_cast<T*>(static_cast<intptr_t>(slots[index]));
    }
};

// Each answers whether the operation is one of its own, its result in *result.
bool superclass_introspection_operation(db_handle component, int32_t operation, const krn_op_args& args,
                                        int* result);
bool superclass_callback_operation(db_handle component, int32_t operation, const krn_op_args& args, int* result);
bool superclass_menu_operation(db_handle component, int32_t operation, const krn_op_args& args, int* result);
bool superclass_image_operation(db_handle component, int32_t operation, const krn_op_args& args, int* result);

// Stores value through an output when it is given.
template <typename T>
void krn_put(T* output, T value)
{
    if (output != nullptr)
        *output = value;
}
