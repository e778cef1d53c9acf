// This module implements the version-zero mark as a typed data slot of the
// file object: the object's flag word has no bit to spare for it.
#include "coretools/files/dka_version_zero.h"

#include "coretools/files/dka.h"
#include "coretools/services/ct_dataslot.h"

namespace {

void copy_version_zero_mark(void* source_value, void** destination_value)
{
    *destination_value = source_value;
}

int32_t version_zero_slot_type()
{
    static int32_t s_type = -1;
    (void)dataslot_type_id(nullptr, copy_version_zero_mark, nullptr, &s_type);
    return s_type;
}

} // namespace

int32_t dka_set_version_zero_mark(dka* object, int32_t on)
{
    if (!dka_is_valid(object))
        return 0;
    if (!on) {
        (void)dataslot_remove(&object->slots, version_zero_slot_type(), nullptr);
        return 1;
    }
    void** value = dka_get_data_slot(object, version_zero_slot_type(), 1);
    if (!value)
        return 0;
    *value = reinterpret_cast<void*>(static_cast<uintptr_t>(1));
    return 1;
}

int32_t dka_has_version_zero_mark(dka* object)
{
    if (!dka_is_valid(object))
        return 0;
    void** value = dka_get_data_slot(object, version_zero_slot_type(), 0);
    return value && *value ? 1 : 0;
}
