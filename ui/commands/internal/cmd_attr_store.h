// The attribute store's steps shared by its modules: a node's lookups, an
// attribute's type and name, and a value in the forms the database's and
// the kernel's writes take it.
#pragma once

#include <cstdint>

#include "ui/commands/cmd_command.h"
#include "ui/database/db_handle.h"

namespace uicmd {

inline constexpr const char* UICMD_DEFAULT_NODE = "DEFAULT_CMD_ATTR";

// 1 when the node (a plain key) holds the attribute; no report.
[[nodiscard]] bool store_node_holds(db_handle node, int32_t attribute);
// The attribute's data type code, 0 when it has none.
[[nodiscard]] int32_t store_type_of(int32_t attribute);
// The attribute's name for messages.
[[nodiscard]] const char* store_attr_name(int32_t attribute);
// The command's node for the palette, reporting under caller a palette
// without a name ("%s - error getting name of palette for command <%s>")
// or a missing node; DB_HANDLE_ERROR then. The palette's name in *name
// when given.
[[nodiscard]] db_handle store_palette_node(uicmd_command* command, uicmd_palette_handle palette, const char* caller,
                                           const char** name);

// A value of one attribute as the database's writes (and _ui_attr_modify
// and the class modify) take it: an integer in the pointer, a double and a
// data pointer by address, a text, a wide text or an array's elements as
// themselves.
struct store_data {
    int32_t integer = 0;
    double real = 0.0;
    void* pointer = nullptr; // a text, a data pointer or an array's elements
    int32_t count = 0;       // an array's elements
    int32_t type = 0;        // the data type code

    [[nodiscard]] const void* data() const;
};

// A value given as a modification list holds it (a 32-bit integer, a
// double's bits, a pointer; an array's elements with its count).
[[nodiscard]] store_data store_data_of_slot(int32_t type, int64_t slot, int32_t count);
// The value the key holds for the attribute as it lies in the database (no
// copy): true when it holds one.
[[nodiscard]] bool store_data_of_key(db_handle key, int32_t attribute, int32_t type, store_data* out);

} // namespace uicmd
