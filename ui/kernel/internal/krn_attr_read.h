// Reading a component's attributes where holding one is part of the
// answer: whether the key holds the value, and its integer, handle or text
// with a stated answer for a key without it. Shared by the focus, menu,
// redraw and global modules.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"

// A handle that names a key still in the database.
[[nodiscard]] inline bool krn_live(db_handle key)
{
    return key != DB_HANDLE_ERROR && db_is_key_handle(key) != 0;
}

// The key holds a value of the attribute (no check of the handle).
[[nodiscard]] inline bool krn_has_value(db_handle key, int32_t attribute)
{
    return db_value_by_name(key, attribute) != DB_HANDLE_ERROR;
}

[[nodiscard]] inline bool krn_holds(db_handle key, int32_t attribute)
{
    return db_is_key_handle(key) && db_value_by_name(key, attribute) != DB_HANDLE_ERROR;
}

[[nodiscard]] inline int32_t krn_int_or(db_handle key, int32_t attribute, int32_t absent)
{
    // Wide enough for any kind: a float read here is a wrong value, never a
    // write past the variable.
    union {
        int32_t integer;
        double real;
        void* address;
    } value{};
    return db_read_value(key, attribute, &value) != 0 ? value.integer : absent;
}

// Whether a live key holds the attribute, with its integer in *value.
[[nodiscard]] inline bool krn_read_int(db_handle key, int32_t attribute, int32_t* value)
{
    union {
        int32_t integer;
        double real;
        void* address;
    } read{};
    if (db_read_value(key, attribute, &read) == 0)
        return false;
    *value = read.integer;
    return true;
}

[[nodiscard]] inline db_handle krn_handle_or_error(db_handle key, int32_t attribute)
{
    return static_cast<db_handle>(krn_int_or(key, attribute, static_cast<int32_t>(DB_HANDLE_ERROR)));
}

// The text, null when the key does not hold it.
[[nodiscard]] inline const char* krn_text_or_null(db_handle key, int32_t attribute)
{
    union {
        const char* text;
        double real;
    } value{};
    return db_read_value(key, attribute, &value) != 0 ? value.text : nullptr;
}

// The element count of an array attribute, 0 when the key does not hold it.
[[nodiscard]] inline int32_t krn_array_count(db_handle key, int32_t attribute)
{
    void* items = nullptr;
    const int count = krn_holds(key, attribute) ? _ui_attr_retrieve(key, attribute, &items) : 0;
    return count > 0 ? count : 0;
}

// An int passed in a pointer-sized value.
[[nodiscard]] inline int32_t krn_as_int(const void* value)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
}

// A text, "" for none.
[[nodiscard]] inline const char* krn_or_empty(const char* text)
{
    return text != nullptr ? text : "";
}

// The attribute is one of the message-id forms of the label and help texts.
[[nodiscard]] inline bool krn_is_message_id(int32_t attribute)
{
    return attribute >= UI_ATTR_LABEL_MSG_ID && attribute <= UI_ATTR_ITEM_HELP_TEXT_MSG_IDS;
}
