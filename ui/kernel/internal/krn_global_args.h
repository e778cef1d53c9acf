// Reading a global operation's arguments in order (8-byte slots: integers
// in the low 32 bits, doubles as their bits, texts, functions and outputs
// by address) and the groups of global operations that hand over to the
// services above the kernel.
#pragma once

#include <bit>
#include <cstdint>

#include "ui/kernel/krn_attr_registry.h"

struct krn_global_args {
    const ui_attr_slot* at;

    int64_t next() { return at != nullptr ? *at++ : 0; }
    int32_t integer() { return static_cast<int32_t>(next()); }
    double real() { return std::bit_cast<double>(next()); }
    template <typename T>
    T* pointer()
    {
        return reinterpret_cast<T*>(static_cast<intptr_t>(next()));
    }
    const char* text() { return pointer<const char>(); }
};

// Reports "format" with the operation's name (audience APPLICATION): -1.
int krn_global_refuse(const char* format, const char* name);

// Colours, fonts, images and drag and drop: whether the operation is one
// of theirs, its result in *result.
bool krn_global_graphics_operation(int32_t operation, krn_global_args& in, int* result);
// Trails, resources, translation, the action context and the command
// context functions: the same.
bool krn_global_service_operation(int32_t operation, krn_global_args& in, int* result);
