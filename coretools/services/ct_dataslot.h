// Packed argument buffers and typed data slots.
// An argbuf turns typed values into one flat block of 8-byte slots laid out
// like a variable argument list: 1, 2, 4 and 8-byte values sit in their
// slot, other sizes are stored behind the slots and reached through a
// pointer in their slot. A dataslot holder lets a record carry values keyed
// by a process-wide type id with free, copy and fix-up functions. Nothing
// here locks: types are registered on first use on the main thread, and a
// buffer or holder belongs to one thread. Buffers and holders are owned by
// their builder and released with argbuf_free / dataslot_free_all.
#pragma once

#include <cstdint>

// ---- Packed argument buffers ----------------------------------------------
// A buffer is a growable byte array (xar); while it is being filled it
// starts with a 24-byte header of three array pointers (side data, padded
// sizes, fix-up positions), all null until the first stored-aside value.
inline constexpr int32_t ARGBUF_HEADER_SIZE = 24;

// An empty byte array without header.
[[nodiscard]] void* argbuf_new();
// Empties the buffer and puts a zero header in front. A buffer holding
// stored-aside values is finished before it is reset or freed (the side
// arrays are released by argbuf_finish; a finished buffer has no header).
void argbuf_reset(void* buffer_handle);
// Adds one value of size bytes; sizes above 8 or not a power of two go aside.
void argbuf_add(void* buffer_handle, int32_t size, const void* value);
void argbuf_add_int(void* buffer_handle, int32_t value);
void argbuf_add_double(void* buffer_handle, double value);
void argbuf_add_ptr(void* buffer_handle, const void* value);
// Removes the header, appends the side data and points each stored-aside
// slot at its value inside the buffer. The buffer must not grow or move
// afterwards while the pointers are used.
void argbuf_finish(void* buffer_handle);
// Frees the buffer and sets it to null.
void argbuf_free(void* buffer_handle);

// ---- Typed data slots -------------------------------------------------------
// A holder is a pointer to a growable array of DataSlot, null while empty.
struct DataSlot {
    int32_t type; // the registered type id
    int32_t unused;
    void* value; // 8-byte value; what it means is the type's
};
static_assert(sizeof(DataSlot) == 16);

using DataSlotFreeFn = void(void* value);
using DataSlotCopyFn = void(void* source_value, void** destination_value);
using DataSlotFixupFn = void(void* source_value, void** destination_value, void* context);

// Registers the type when *type_id is -1 (it becomes the type's index).
// 1, or 0 for a null id address.
int32_t dataslot_register_type(DataSlotFreeFn* free_fn, DataSlotCopyFn* copy_fn, DataSlotFixupFn* fixup_fn,
                               int32_t* type_id);
// The per-use form: registers only when the id is still -1. 1, 0 for null.
int32_t dataslot_type_id(DataSlotFreeFn* free_fn, DataSlotCopyFn* copy_fn, DataSlotFixupFn* fixup_fn,
                         int32_t* type_id);
// The address of the holder's value of the type; with create set a missing
// slot is added holding 0, else null. Valid until the next slot is added.
[[nodiscard]] void** dataslot_get(DataSlot** holder, int32_t type, int32_t create);
// Index of the type's slot in the holder array, or -1.
[[nodiscard]] int32_t dataslot_find(const DataSlot* holder_array, int32_t type);
// Sets *destination empty (not freeing it) and fills it through the types'
// copy functions, then their fix-up functions with the context.
void dataslot_copy_all(DataSlot* const* source, DataSlot** destination, void* context);
// Removes the type's slot from the holder, giving its value to *taken when
// asked (the caller then owns it) or else passing it to the type's free
// function. 1 when there was such a slot.
int32_t dataslot_remove(DataSlot** holder, int32_t type, void** taken);
// Calls each slot's free function, frees the array and nulls the holder.
void dataslot_free_all(DataSlot** holder);
