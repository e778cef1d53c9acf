// What every component kind reads the same way: a component's attributes
// where its key may not hold them (the fallback, or null, then), the
// kernel's managed and realized tests, the forms of an operation's
// argument slots and of a text in a default list. Main thread only; the
// texts and arrays point into the database until the attribute changes.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"

namespace comp {

[[nodiscard]] inline bool holds(db_handle component, int32_t attribute)
{
    return _ui_krn_has_attr(component, attribute) == 1;
}

// The value, or fallback where the component does not hold the attribute.
// One lookup, silent: the layout passes and drawing read a few per child.
[[nodiscard]] inline int32_t int_or(db_handle component, int32_t attribute, int32_t fallback)
{
    // Wide enough for any kind, so that reading a float or an address
    // through here costs a wrong value, never a write past the variable.
    union {
        int32_t integer;
        double real;
        void* address;
    } value{};
    int32_t count = 0;
    if (db_retrieve_value_and_info(component, attribute, &value, nullptr, nullptr, &count) == DB_HANDLE_ERROR)
        return fallback;
    return value.integer;
}

[[nodiscard]] inline bool flag(db_handle component, int32_t attribute)
{
    return int_or(component, attribute, 0) != 0;
}

// Sensitive (a component without it counts as sensitive).
[[nodiscard]] inline bool sensitive(db_handle component)
{
    return !holds(component, ATTR_SENSITIVE) || flag(component, ATTR_SENSITIVE);
}

[[nodiscard]] inline bool is_private(db_handle component)
{
    return _ui_krn_is_private_class(component) == 1;
}

// A text (char or char16_t), a pointer or an array's elements, null where
// the component does not hold the attribute.
template <typename T>
[[nodiscard]] const T* value_or_null(db_handle component, int32_t attribute)
{
    const T* value = nullptr;
    return holds(component, attribute) && _ui_attr_retrieve(component, attribute, &value) != -1 ? value : nullptr;
}
[[nodiscard]] inline const char* text_or_null(db_handle component, int32_t attribute)
{
    return value_or_null<char>(component, attribute);
}
[[nodiscard]] inline const char16_t* wide_text_or_null(db_handle component, int32_t attribute)
{
    return value_or_null<char16_t>(component, attribute);
}
[[nodiscard]] inline void* ptr_or_null(db_handle component, int32_t attribute)
{
    // A value the key holds itself is read in one look-up.
    db_scalar own{};
    if (db_read_own_values(component, &attribute, 1, &own) != 0)
        return own.address;
    return holds(component, attribute) ? _ui_attr_retrieve_ptr(component, attribute) : nullptr;
}

// An array attribute's element count and elements (0 and null where the
// component does not hold it or it is empty).
inline int32_t array_of(db_handle component, int32_t attribute, const void** elements)
{
    *elements = nullptr;
    if (!holds(component, attribute))
        return 0;
    const int count = _ui_attr_retrieve(component, attribute, elements);
    if (count <= 0) {
        *elements = nullptr;
        return 0;
    }
    return count;
}

// An int or int1 array's elements (the database keeps both as int32), or
// a text array's (char or char16_t texts): the count, with null and 0
// where the component does not hold it or it is empty.
[[nodiscard]] inline int32_t ints_of(db_handle component, int32_t attribute, const int32_t** elements)
{
    const void* raw = nullptr;
    const int32_t count = array_of(component, attribute, &raw);
    *elements = static_cast<const int32_t*>(raw);
    return count;
}
template <typename T>
[[nodiscard]] int32_t texts_of(db_handle component, int32_t attribute, const T* const** elements)
{
    const void* raw = nullptr;
    const int32_t count = array_of(component, attribute, &raw);
    *elements = static_cast<const T* const*>(raw);
    return count;
}

// The component's path for a message, valid over the next three calls:
// a message often names two components (an item and its menu), and the
// database answers each from one buffer that its next call overwrites.
// Plain buffers, so that a message of an exit handler still has them; a
// path longer than one is cut.
[[nodiscard]] inline const char* path(db_handle component)
{
    static char s_paths[4][512];
    static size_t s_next = 0;
    char* slot = s_paths[s_next++ % 4];
    const char* text = _ui_msg_component_path(component);
    const size_t length = std::min(std::strlen(text), sizeof s_paths[0] - 1);
    std::memcpy(slot, text, length);
    slot[length] = 0;
    return slot;
}

[[nodiscard]] inline bool is_managed(db_handle component)
{
    return _ui_krn_is_managed(component) == 1;
}

[[nodiscard]] inline bool is_realized(db_handle component)
{
    return _ui_krn_is_realized(component) == 1;
}

template <typename T, size_t N>
constexpr int32_t count_of(const T (&)[N])
{
    return static_cast<int32_t>(N);
}

// An operation's argument slot as the integer, text or out-parameter it
// carries.
inline int32_t int_arg(ui_attr_slot slot)
{
    return static_cast<int32_t>(slot);
}
inline const char* text_arg(ui_attr_slot slot)
{
    return reinterpret_cast<const char*>(static_cast<intptr_t>(slot));
}
template <typename T>
T* out_arg(ui_attr_slot slot)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(slot));
}

// An integer attribute's value as a modify hook receives it.
inline int32_t integer_of(const void* value)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
}

// A text as a default list holds it.
inline intptr_t text_default(const char* value)
{
    return reinterpret_cast<intptr_t>(value);
}

// The point progress / 65536 of the way from start to end.
inline int32_t between(int32_t start, int32_t end, int32_t progress)
{
    return start + static_cast<int32_t>((int64_t{end} - start) * progress >> 16);
}

// The widths of a rectangle's four edges.
struct margins {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

} // namespace comp
