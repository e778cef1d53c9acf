// Packed argument buffers and typed data slots.
#include "coretools/services/ct_dataslot.h"

#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>

namespace {

// Growth codes: 128 doubles the capacity (byte arrays grow in big steps).
constexpr int32_t BYTE_GROWTH = 128;
constexpr int32_t ENTRY_GROWTH = 16;

// Copied in and out of the buffer's first 24 bytes while values are being added. The three arrays
// are created together, so a null side means none of them exists. Entry i of sizes and entry i of
// fixups belong to the same value, in the order the values lie in side.
struct ArgbufHeader {
    uint8_t* side; // stored-aside values, each padded to 8
    int64_t* sizes; // padded size of each stored-aside value
    int64_t* fixups; // position of its pointer slot, counted behind the header
};
static_assert(sizeof(ArgbufHeader) == ARGBUF_HEADER_SIZE);

// The handle is the address of the caller's buffer pointer. Going through this reference keeps
// that pointer current when an append moves the array.
uint8_t*& buffer_of(void* handle)
{
    return *static_cast<uint8_t**>(handle);
}

// A null or too short buffer reads as three null pointers, which argbuf_add and argbuf_finish take
// to mean that nothing was stored aside.
ArgbufHeader read_header(const uint8_t* buffer)
{
    ArgbufHeader header{};
    if (buffer != nullptr && xar_count(&buffer) >= ARGBUF_HEADER_SIZE)
        std::memcpy(&header, buffer, sizeof header);
    return header;
}

void write_header(uint8_t* buffer, const ArgbufHeader& header)
{
    std::memcpy(buffer, &header, sizeof header);
}

void free_side_arrays(ArgbufHeader& header)
{
    xar_free(&header.side);
    xar_free(&header.sizes);
    xar_free(&header.fixups);
}

// Rounds up to a multiple of 8: 4 gives 8, 8 stays 8, 12 gives 16, and 0 stays 0.
int64_t padded(int64_t size)
{
    return (size + 7) & ~int64_t{7};
}

// The fill keeps the array length a multiple of 8, so the next value starts on a slot boundary: a
// 4-byte int gets 4 fill bytes, an 8-byte double none.
void append_padded(uint8_t** array, int32_t size, const void* value)
{
    xar_alloc_or_append(array, size, 1, BYTE_GROWTH, value);
    int32_t fill = static_cast<int32_t>(padded(size) - size);
    if (fill > 0)
        xar_extend(array, fill);
}

// Type registry: the type id is the entry's index.
struct DataSlotType {
    // Each of the three functions may be null; the code below tests for that before it calls one.
    DataSlotFreeFn* free_fn;
    DataSlotCopyFn* copy_fn;
    DataSlotFixupFn* fixup_fn;
};
DataSlotType* s_slot_types = nullptr;

// The result points into the registry array, which a later registration may move, so fetch it
// again instead of keeping it.
const DataSlotType* type_entry(int32_t type)
{
    if (type < 0 || type >= xar_count(&s_slot_types))
        return nullptr;
    return &s_slot_types[type];
}

} // namespace

void* argbuf_new()
{
    return xar_alloc(0, 1, BYTE_GROWTH);
}

void argbuf_reset(void* buffer_handle)
{
    uint8_t*& buffer = buffer_of(buffer_handle);
    xar_alloc_or_resize(&buffer, 0, 1, BYTE_GROWTH);
    // The header bytes have to be zero: argbuf_add would use a non-null side pointer as an
    // existing array.
    xar_extend(&buffer, ARGBUF_HEADER_SIZE);
}

void argbuf_add(void* buffer_handle, int32_t size, const void* value)
{
    uint8_t*& buffer = buffer_of(buffer_handle);
    // Only the length is tested, so a finished buffer must go through argbuf_reset before values
    // are added to it again.
    if (buffer == nullptr || xar_count(&buffer) < ARGBUF_HEADER_SIZE)
        argbuf_reset(buffer_handle);
    if (size < 0)
        size = 0;
    // The second test finds sizes that are not a power of two: 3 & 2 is 2, so 3 bytes go aside,
    // while 4 & 3 is 0 and 4 bytes stay in the slot.
    bool aside = size > 8 || (size & (size - 1)) != 0;
    if (aside) {
        ArgbufHeader header = read_header(buffer);
        if (header.side == nullptr) {
            header.side = static_cast<uint8_t*>(xar_alloc(0, 1, BYTE_GROWTH));
            header.sizes = static_cast<int64_t*>(xar_alloc(0, 8, ENTRY_GROWTH));
            header.fixups = static_cast<int64_t*>(xar_alloc(0, 8, ENTRY_GROWTH));
        }
        append_padded(&header.side, size, value);
        int64_t padded_size = padded(size);
        // Counted without the header because argbuf_finish removes it first. After one int the
        // buffer holds 32 bytes, so the next slot has position 8.
        int64_t position = xar_count(&buffer) - ARGBUF_HEADER_SIZE;
        xar_append(&header.sizes, 1, &padded_size);
        xar_append(&header.fixups, 1, &position);
        // The appends may have moved the side arrays, so the new pointers must go back into the
        // buffer.
        write_header(buffer, header);
        static const uint64_t zero = 0;
        // Reserves the slot with a zero that argbuf_finish overwrites with the value's address.
        append_padded(&buffer, 8, &zero);
        return;
    }
    append_padded(&buffer, size, value);
}

void argbuf_add_int(void* buffer_handle, int32_t value)
{
    argbuf_add(buffer_handle, sizeof value, &value);
}

void argbuf_add_double(void* buffer_handle, double value)
{
    argbuf_add(buffer_handle, sizeof value, &value);
}

// Stores the address itself, not what it points to, so the target must outlive the use of the
// buffer.
void argbuf_add_ptr(void* buffer_handle, const void* value)
{
    argbuf_add(buffer_handle, sizeof value, &value);
}

void argbuf_finish(void* buffer_handle)
{
    uint8_t*& buffer = buffer_of(buffer_handle);
    if (buffer == nullptr || xar_count(&buffer) < ARGBUF_HEADER_SIZE)
        return;
    // The header is copied out first, because the next step deletes it and it holds the only
    // pointers to the side arrays.
    ArgbufHeader header = read_header(buffer);
    xar_remove(&buffer, 0, ARGBUF_HEADER_SIZE, nullptr);
    if (header.side == nullptr)
        return;
    // Marks where the side data will begin. With an int and a 12-byte value the slots end at 16,
    // 16 padded bytes follow, and the slot at position 8 receives buffer + 16.
    int32_t slots_end = xar_count(&buffer);
    int32_t side_size = xar_count(&header.side);
    xar_append(&buffer, side_size, header.side);
    // The buffer no longer moves: the pointers go in only now.
    uint8_t* running = buffer + slots_end;
    int32_t count = xar_count(&header.fixups);
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(buffer + header.fixups[i], &running, sizeof running);
        running += header.sizes[i];
    }
    free_side_arrays(header);
}

void argbuf_free(void* buffer_handle)
{
    uint8_t*& buffer = buffer_of(buffer_handle);
    if (buffer == nullptr)
        return;
    xar_free(&buffer);
}

int32_t dataslot_register_type(DataSlotFreeFn* free_fn, DataSlotCopyFn* copy_fn, DataSlotFixupFn* fixup_fn,
                               int32_t* type_id)
{
    if (type_id == nullptr)
        return 0;
    // An id other than -1 is taken as already registered, so the variable has to start at -1.
    // Entries are not removed here, so an id stays valid.
    if (*type_id != -1)
        return 1;
    DataSlotType entry{free_fn, copy_fn, fixup_fn};
    *type_id = xar_count(&s_slot_types);
    xar_alloc_or_append(&s_slot_types, 1, sizeof entry, ENTRY_GROWTH, &entry);
    return 1;
}

int32_t dataslot_type_id(DataSlotFreeFn* free_fn, DataSlotCopyFn* copy_fn, DataSlotFixupFn* fixup_fn,
                         int32_t* type_id)
{
    if (type_id == nullptr)
        return 0;
    if (*type_id == -1)
        return dataslot_register_type(free_fn, copy_fn, fixup_fn, type_id);
    return 1;
}

int32_t dataslot_find(const DataSlot* holder_array, int32_t type)
{
    // An empty holder is a null array, which has to count as 0 entries here.
    int32_t count = xar_count(&holder_array);
    for (int32_t i = 0; i < count; ++i)
        if (holder_array[i].type == type)
            return i;
    return -1;
}

void** dataslot_get(DataSlot** holder, int32_t type, int32_t create)
{
    if (holder == nullptr)
        return nullptr;
    int32_t index = dataslot_find(*holder, type);
    if (index >= 0)
        return &(*holder)[index].value;
    if (!create)
        return nullptr;
    DataSlot slot{type, 0, nullptr};
    // Appending may move the array, so *holder can change and value addresses handed out earlier
    // become stale.
    auto* added = static_cast<DataSlot*>(xar_alloc_or_append(holder, 1, sizeof slot, 1, &slot));
    return added == nullptr ? nullptr : &added->value;
}

void dataslot_copy_all(DataSlot* const* source, DataSlot** destination, void* context)
{
    if (destination == nullptr)
        return;
    *destination = nullptr;
    if (source == nullptr || *source == nullptr)
        return;
    const DataSlot* from = *source;
    int32_t count = xar_count(&from);
    bool any_fixup = false;
    for (int32_t i = 0; i < count; ++i) {
        const DataSlotType* type = type_entry(from[i].type);
        if (type == nullptr)
            continue;
        if (type->fixup_fn != nullptr)
            any_fixup = true;
        if (type->copy_fn != nullptr) {
            // The address is passed on at once, since adding the next slot may move the
            // destination array.
            void** to = dataslot_get(destination, from[i].type, 1);
            if (to != nullptr)
                type->copy_fn(from[i].value, to);
        }
    }
    if (!any_fixup)
        return;
    // Fix-ups run in a second pass so that every copy function has finished and a fix-up can rely
    // on the other copied values.
    for (int32_t i = 0; i < count; ++i) {
        const DataSlotType* type = type_entry(from[i].type);
        if (type == nullptr || type->fixup_fn == nullptr)
            continue;
        // A type with a fix-up but no copy function gets its slot only here, starting with a null
        // value.
        void** to = dataslot_get(destination, from[i].type, 1);
        if (to != nullptr)
            type->fixup_fn(from[i].value, to, context);
    }
}

int32_t dataslot_remove(DataSlot** holder, int32_t type, void** taken)
{
    if (holder == nullptr || *holder == nullptr)
        return 0;
    const int32_t index = dataslot_find(*holder, type);
    if (index < 0)
        return 0;
    DataSlot slot{};
    xar_remove(holder, index, 1, &slot);
    // Freeing the array with its last slot keeps the rule that an empty holder is null.
    if (xar_count(holder) == 0)
        xar_free(holder);
    if (taken != nullptr) {
        *taken = slot.value;
    } else {
        // The slot has already left the holder, so the free function cannot find the value there
        // again. Without a free function the value is simply dropped.
        const DataSlotType* entry = type_entry(type);
        if (entry != nullptr && entry->free_fn != nullptr)
            entry->free_fn(slot.value);
    }
    return 1;
}

void dataslot_free_all(DataSlot** holder)
{
    if (holder == nullptr || *holder == nullptr)
        return;
    DataSlot* slots = *holder;
    int32_t count = xar_count(&slots);
    // The free functions run while the holder still points to the array; the array itself goes
    // last.
    for (int32_t i = 0; i < count; ++i) {
        const DataSlotType* type = type_entry(slots[i].type);
        if (type != nullptr && type->free_fn != nullptr)
            type->free_fn(slots[i].value);
    }
    xar_free(holder);
}
