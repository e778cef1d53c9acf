// An array attribute an insertion's attribute list gives the selecting
// kinds (List, Table): absent (count 0) or one value per new entry, read
// as the list's count and pointer slots. Main thread only.
#pragma once

#include <cstdint>

namespace comp {

struct given_array {
    int32_t count = 0;
    const void* values = nullptr;

    template <typename T>
    [[nodiscard]] T at(int32_t k, T fallback) const
    {
        return count > 0 && values != nullptr ? static_cast<const T*>(values)[k] : fallback;
    }
};

} // namespace comp
