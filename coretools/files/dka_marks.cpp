// This module implements the marks of a file object as typed data slots,
// one slot type per mark: the object's flag word has no bit to spare for
// them.
#include "coretools/files/dka_marks.h"

#include "coretools/files/dka.h"
#include "coretools/services/ct_dataslot.h"

namespace {

void copy_mark(void* source_value, void** destination_value)
{
    *destination_value = source_value;
}

// The slot type of one mark, registered on first use into *type.
int32_t mark_slot_type(int32_t* type)
{
    (void)dataslot_type_id(nullptr, copy_mark, nullptr, type);
    return *type;
}

int32_t version_zero_slot_type()
{
    static int32_t s_type = -1;
    return mark_slot_type(&s_type);
}

int32_t stsdll_slot_type()
{
    static int32_t s_type = -1;
    return mark_slot_type(&s_type);
}

int32_t set_mark(dka* object, int32_t type, int32_t on)
{
    if (!dka_is_valid(object))
        return 0;
    if (!on) {
        (void)dataslot_remove(&object->slots, type, nullptr);
        return 1;
    }
    void** value = dka_get_data_slot(object, type, 1);
    if (!value)
        return 0;
    *value = reinterpret_cast<void*>(static_cast<uintptr_t>(1));
    return 1;
}

int32_t has_mark(dka* object, int32_t type)
{
    if (!dka_is_valid(object))
        return 0;
    void** value = dka_get_data_slot(object, type, 0);
    return value && *value ? 1 : 0;
}

} // namespace

int32_t dka_set_version_zero_mark(dka* object, int32_t on)
{
    return set_mark(object, version_zero_slot_type(), on);
}

int32_t dka_has_version_zero_mark(dka* object)
{
    return has_mark(object, version_zero_slot_type());
}

int32_t dka_set_stsdll_mark(dka* object, int32_t on)
{
    return set_mark(object, stsdll_slot_type(), on);
}

int32_t dka_has_stsdll_mark(dka* object)
{
    return has_mark(object, stsdll_slot_type());
}
