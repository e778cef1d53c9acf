// The object-type table of the file object: 465 fixed rows giving each
// object type its extension, maximum name length, model class, container
// type and name rules, with lookups by type and by extension. The sorted
// indexes are built once on first use under the table's lock; the table
// itself never changes.
#pragma once

#include <cstdint>

struct ObjTypeRow {
    int32_t type; // ids from 750,000 up are for types added at run time
    // Upper case, without the dot; may be empty. Held in the row, so that
    // the table is constant data with no addresses to relocate at start.
    char extension[12];
    int32_t max_name_length; // a name this long or longer does not fit
    int32_t model_class; // -1, or the model class of a native model type
    int32_t container_type; // the container files' code; 0 for none
    uint32_t flags; // OBJ_TYPE_F_*
};

enum : uint32_t {
    OBJ_TYPE_F_LOWER_CASE = 0x1, // names are case-insensitive and kept lower case
    OBJ_TYPE_F_WHOLE_NAME = 0x2, // names kept whole (any characters, dots too)
    OBJ_TYPE_F_EXCHANGE = 0x4, // interchangeable with part, assembly and drawing
    OBJ_TYPE_F_FAMILY = 0x200, // names may take the form instance<generic>
};

inline constexpr int32_t OBJ_TYPE_ROWS = 465;
inline constexpr int32_t OBJ_TYPE_DYNAMIC_BASE = 750000;

// The row of the type; the fallback row (type -1) for unknown types.
[[nodiscard]] const ObjTypeRow* search_by_type(int32_t type);
// The type of the first row with the extension (any case); -2 when null or unknown.
[[nodiscard]] int32_t obj_type_of_ext(const char* extension);
[[nodiscard]] int32_t obj_type_of_wext(const char16_t* extension);
[[nodiscard]] const char* obj_type_ext(int32_t type);
// The extension into result (at least 16 characters); 1, 0 for the fallback row.
int32_t obj_type_wext(int32_t type, char16_t* result);
// The extension in a process-wide buffer.
[[nodiscard]] const char16_t* obj_type_wext_static(int32_t type);
[[nodiscard]] int32_t obj_type_keeps_case(int32_t type);
// 1 when the type keeps names whole (any characters, dots too): the type's
// own name rule, under which it forbids no character.
[[nodiscard]] int32_t obj_type_keeps_whole_name(int32_t type);
// 1 when the name (length characters) holds a character the type forbids:
// for a type without its own name rule, anything but the name characters
// (letters, digits, '-', '_', and wide characters that keep their case
// round trip; no leading '-').
[[nodiscard]] int32_t obj_type_forbids_name(int32_t type, const char16_t* name, int32_t length);
[[nodiscard]] int32_t obj_type_is_exchange(int32_t type);
[[nodiscard]] int32_t obj_type_has_family(int32_t type);
[[nodiscard]] int32_t obj_type_max_name_len(int32_t type);
[[nodiscard]] int32_t obj_type_model_class(int32_t type);
[[nodiscard]] int32_t obj_type_container_type(int32_t type);
[[nodiscard]] int32_t obj_type_is_foreign_model(int32_t type);
// 10 and the list of foreign model types; -1 for a null out.
int32_t obj_type_foreign_model_list(const int32_t** out);
// Reports every row whose container type differs from the function's
// answer for its type ("ugc type %d != %d for type %d"). 1.
using ObjTypeContainerFn = int32_t(int32_t type);
int32_t obj_type_verify_ugc_types(ObjTypeContainerFn* function);

// ---- Lists beside the table --------------------------------------------------------------
// Two lists the file-type layer keeps about object types for the layers
// above it: the special list, and the type an object type is related to.
// Both start empty; an application that defines such types fills them at
// its start (nothing in this system does). They are guarded by their own
// lock.
// Puts the type in (on non-zero) or out of the special list: 0, -1 when
// memory runs out.
int32_t obj_type_set_special(int32_t type, int32_t on);
// 1 when the type is in the special list.
[[nodiscard]] int32_t obj_type_is_special(int32_t type);
// Relates the type to another (-1: to none): 0, -1 when memory runs out.
int32_t obj_type_set_related_type(int32_t type, int32_t related);
// The type the type is related to, -1 for none.
[[nodiscard]] int32_t obj_type_related_type(int32_t type);
