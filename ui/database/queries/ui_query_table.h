// Installing a query table: the tables through which the UI database and the
// kernel call the subsystems above them, one per subsystem. A table is a
// record of function pointers after a leading size field; the installer
// copies each slot the given table fills and keeps the default for each
// null slot and for each slot past the given table's size, so that no slot
// is ever null and an older, shorter table stays valid. Main thread only.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

// Installs given over current slot by slot from byte first (the size field's
// end) to table_size, reading no more than given_size bytes of given; null
// given puts every default back.
inline void ui_query_table_install(void* current, const void* defaults, const void* given, size_t first,
                                   size_t table_size, size_t given_size)
{
    auto* to = static_cast<unsigned char*>(current);
    const auto* fallback = static_cast<const unsigned char*>(defaults);
    const auto* from = static_cast<const unsigned char*>(given);
    for (size_t at = first; at + sizeof(void*) <= table_size; at += sizeof(void*)) {
        const void* slot = nullptr;
        if (from != nullptr && at + sizeof(void*) <= given_size)
            std::memcpy(&slot, from + at, sizeof slot);
        std::memcpy(to + at, slot != nullptr ? from + at : fallback + at, sizeof slot);
    }
}

// The same for a table that starts with its size (a size_t the filler sets
// to sizeof its own record, so that older tables leave newer slots alone).
template <typename Table>
void ui_query_table_install_sized(Table& current, const Table& defaults, const Table* given)
{
    static_assert(offsetof(Table, size) == 0, "a sized query table starts with its size");
    ui_query_table_install(&current, &defaults, given, sizeof(size_t), sizeof(Table),
                           given != nullptr ? given->size : 0);
    current.size = sizeof(Table);
}

// 1 when the slot at byte offset at of current still holds the function of
// defaults (no start filled it), 0 when it holds another one or at names
// no slot of a table that starts with its size.
template <typename Table>
[[nodiscard]] int ui_query_table_slot_is_default(const Table& current, const Table& defaults, size_t at)
{
    if (at < sizeof(size_t) || at + sizeof(void*) > sizeof(Table) || (at - sizeof(size_t)) % sizeof(void*) != 0)
        return 0;
    return std::memcmp(reinterpret_cast<const unsigned char*>(&current) + at,
                       reinterpret_cast<const unsigned char*>(&defaults) + at, sizeof(void*)) == 0
               ? 1
               : 0;
}

// A default slot of type Fn that ignores its arguments and answers Value
// (nothing for a function without a result).
template <typename Fn, auto Value = 0>
struct ui_query_answer;
template <typename Result, typename... Args, auto Value>
struct ui_query_answer<Result(Args...), Value> {
    static Result call(Args...)
    {
        if constexpr (!std::is_void_v<Result>)
            return static_cast<Result>(Value);
    }
};

// A default slot in a table's initialiser: converts to any slot type, whose
// function ignores its arguments and answers Value.
template <auto Value = 0>
struct ui_query_default {
    template <typename Result, typename... Args>
    using slot = Result (*)(Args...);

    template <typename Result, typename... Args>
    constexpr operator slot<Result, Args...>() const
    {
        return ui_query_answer<Result(Args...), Value>::call;
    }
};
