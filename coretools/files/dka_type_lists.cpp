// This module implements the lists the file-type layer keeps beside the
// object-type table: one growable array of rows, each a type with its
// special-list membership and its related type, searched linearly (the
// lists hold a handful of types).
#include "coretools/files/dka_types.h"

#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t LIST_ROW_GROWTH = 8;

struct TypeListRow {
    int32_t type;
    int32_t special; // 1 in the special list
    int32_t related; // -1 none
};

TypeListRow* s_list_rows = nullptr; // xar

thrMutex* lists_lock()
{
    static thrMutex* const s_lock = thrCreateMutex();
    return s_lock;
}

TypeListRow* find_list_row(int32_t type)
{
    const int32_t count = xar_count(&s_list_rows);
    for (int32_t i = 0; i < count; ++i) {
        if (s_list_rows[i].type == type)
            return &s_list_rows[i];
    }
    return nullptr;
}

// The type's row, made when missing: null when memory runs out.
TypeListRow* ensure_list_row(int32_t type)
{
    if (TypeListRow* row = find_list_row(type))
        return row;
    const TypeListRow fresh{type, 0, -1};
    return static_cast<TypeListRow*>(
        xar_alloc_or_append(&s_list_rows, 1, static_cast<int32_t>(sizeof(TypeListRow)), LIST_ROW_GROWTH, &fresh));
}

} // namespace

int32_t obj_type_set_special(int32_t type, int32_t on)
{
    thrMutexGuard guard(lists_lock());
    TypeListRow* row = on ? ensure_list_row(type) : find_list_row(type);
    if (row == nullptr)
        return on ? -1 : 0;
    row->special = on ? 1 : 0;
    return 0;
}

int32_t obj_type_is_special(int32_t type)
{
    thrMutexGuard guard(lists_lock());
    const TypeListRow* row = find_list_row(type);
    return row != nullptr && row->special ? 1 : 0;
}

int32_t obj_type_set_related_type(int32_t type, int32_t related)
{
    thrMutexGuard guard(lists_lock());
    TypeListRow* row = related != -1 ? ensure_list_row(type) : find_list_row(type);
    if (row == nullptr)
        return related != -1 ? -1 : 0;
    row->related = related;
    return 0;
}

int32_t obj_type_related_type(int32_t type)
{
    thrMutexGuard guard(lists_lock());
    const TypeListRow* row = find_list_row(type);
    return row != nullptr ? row->related : -1;
}
