// Installing a service table: a record whose first field is its size in
// bytes, followed only by function pointers. Slots within the given size
// that are set replace the defaults; every other slot takes its default, so
// no slot is ever null and an older, shorter table stays valid.
#pragma once

#include <cstddef>
#include <cstring>

template <typename Table>
void krn_svc_install(Table& current, const Table& defaults, const Table* given)
{
    static_assert((sizeof(Table) - sizeof(size_t)) % sizeof(void (*)()) == 0, "slots are function pointers");
    current = defaults;
    if (given == nullptr)
        return;
    const size_t limit = given->size < sizeof(Table) ? given->size : sizeof(Table);
    auto* out = reinterpret_cast<unsigned char*>(&current);
    const auto* in = reinterpret_cast<const unsigned char*>(given);
    for (size_t offset = sizeof(size_t); offset + sizeof(void (*)()) <= limit; offset += sizeof(void (*)())) {
        void (*slot)() = nullptr;
        std::memcpy(&slot, in + offset, sizeof slot);
        if (slot != nullptr)
            std::memcpy(out + offset, &slot, sizeof slot);
    }
}
