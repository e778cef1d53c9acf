// Command attributes: the store under the database key "CMD_ATTR_DB" (made
// once under the root), holding one node per command, and under it one
// node per palette the command was added to and "DEFAULT_CMD_ATTR" for its
// defaults; the inquiry and modification of the defaults and the inquiry of
// a palette's values (fetched from the command's components when the node
// lacks them); and the copies between a palette's node and a component,
// directly or through the component's class (which the ghost session is
// told of). The database owns the nodes and their values; inquired texts
// and arrays are the caller's, freed as _ui_attr_inquire's are. Main
// thread only.
//
// An attribute list is a run of 8-byte slots, pairs of an attribute id and
// its argument, ended by the id 0. Inquiry: an array attribute takes a
// count address then an array address, any other a value address.
// Modification: an array attribute takes a count then the array, an
// integer-like one a 32-bit value, any other a 64-bit value (a text or
// pointer, or the bits of a double).
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "ui/commands/cmd_command.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"

namespace uicmd {

// ---- The store ----------------------------------------------------------------------
// The command's node, found or made: its handle, or DB_HANDLE_ERROR after a
// report.
[[nodiscard]] db_handle _uicmd_command_attributes(const char* name);
// Makes the command's node for the palette: 0, or -1 after a report.
int _uicmd_command_add_palette(uicmd_command* command, uicmd_palette_handle palette);
// The command's "DEFAULT_CMD_ATTR" node, made when absent; DB_HANDLE_ERROR
// after a report.
[[nodiscard]] db_handle _uicmd_attribute_alloc(uicmd_command* command);
// Nonzero when the palette's node (the default node without a palette)
// holds the attribute; 0 when the node is missing.
[[nodiscard]] int _uicmd_attribute_is_stored(uicmd_command* command, uicmd_palette_handle palette,
                                             int32_t attribute);
// The same for the default node of the command, looked up by name when
// none is given (0 after a report when there is none).
[[nodiscard]] int uicmd_default_attr_stored(uicmd_command* command, const char* name, int32_t attribute);

// ---- The defaults ---------------------------------------------------------------------
// The list's attributes from the default node: 0, or -1 after a report.
int _uicmd_attribute_vinquire(uicmd_command* command, const ui_attr_slot* list);
// The list's attributes into the default node (made when absent): 0, or -1.
int _uicmd_attribute_vmodify(uicmd_command* command, const ui_attr_slot* list);
// The same with the command looked up by name when none is given.
int uicmd_default_vinquire(uicmd_command* command, const char* name, const ui_attr_slot* list);
int uicmd_default_vmodify(uicmd_command* command, const char* name, const ui_attr_slot* list);
// One attribute of a node: the element count after copying it into
// *value, or -1 after a report when the node lacks it.
int inquire_default_attr(db_handle node, int32_t attribute, void* value, int32_t* count);
// One attribute into a node (added with its value class when absent), the
// value as a modification list holds it: 0, or -1 after a report.
int modify_default_attr(db_handle node, int32_t attribute, int64_t value, int32_t count);

// ---- A palette's values ----------------------------------------------------------------
// The list's attributes from the command's node for the palette: 0, or -1.
int _uicmd_command_vinquire(uicmd_command* command, uicmd_palette_handle palette, const ui_attr_slot* list);
// One attribute of the node, fetched from the command's components of the
// palette's context first when the node lacks it; its value into *value
// when given, its element count into *count when given. 0, or -1.
int inquire_in_palette(uicmd_command* command, uicmd_palette_handle palette, db_handle node, int32_t attribute,
                       void* value, int32_t* count);

// ---- Between components and the store ---------------------------------------------------
// Copies the component's value into the command's node for the component's
// palette: 0, or -1 after a report.
int command_get_component_Attr(uicmd_command* command, db_handle component, int32_t attribute);
// Copies one value of the palette's node onto the component when it
// differs (nothing for a component lacking it or holding _NoOpCommandID):
// 0, or -1 after a report.
int command_set_component_attr(uicmd_command* command, uicmd_palette_handle palette, db_handle component,
                               int32_t attribute);
// Copies the node of the component's palette onto it, attribute by
// attribute, until an attribute the component lacks: 0, or -1 after a
// report.
int _uicmd_command_set_component_values(uicmd_command* command, db_handle component);
// Copies the palette's node onto the component through its class (0 for
// no command or palette): 0, or -1 after a report.
int _uicmd_modify_comp_from_palette(uicmd_command* command, uicmd_palette_handle palette, db_handle component);
int _uicmd_attribute_to_comp(db_handle node, db_handle component);
// Writes one value through the component's class (the data as
// _ui_attr_modify takes it; an integer-like value taken as 32 bits) and
// tells the ghost session: the class modify's result.
int _uicmd_attribute_set_on_comp(db_handle component, int32_t attribute, int32_t type_code, const void* value,
                                 int32_t count);

// ---- Lists from code ---------------------------------------------------------------------
// One slot: an integer widened, a pointer by its address, a double by its
// bits.
template <typename T>
[[nodiscard]] constexpr ui_attr_slot uicmd_attr_slot(T value)
{
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(value));
    else if constexpr (std::is_floating_point_v<T>)
        return std::bit_cast<ui_attr_slot>(static_cast<double>(value));
    else
        return static_cast<ui_attr_slot>(value);
}

// The variadic forms: the arguments are the list's slots, the ending 0
// added here.
template <typename... Args>
int uicmd_default_inquire(uicmd_command* command, const char* name, Args... args)
{
    const ui_attr_slot list[] = {uicmd_attr_slot(args)..., 0};
    return uicmd_default_vinquire(command, name, list);
}
template <typename... Args>
int uicmd_default_modify(uicmd_command* command, const char* name, Args... args)
{
    const ui_attr_slot list[] = {uicmd_attr_slot(args)..., 0};
    return uicmd_default_vmodify(command, name, list);
}
template <typename... Args>
int _uicmd_attribute_inquire(uicmd_command* command, Args... args)
{
    const ui_attr_slot list[] = {uicmd_attr_slot(args)..., 0};
    return _uicmd_attribute_vinquire(command, list);
}
template <typename... Args>
int uicmd_cmd_inquire(uicmd_command* command, uicmd_palette_handle palette, Args... args)
{
    const ui_attr_slot list[] = {uicmd_attr_slot(args)..., 0};
    return _uicmd_command_vinquire(command, palette, list);
}

} // namespace uicmd
