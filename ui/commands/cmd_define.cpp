// This module implements the definition of commands, palettes and
// contexts.
#include "ui/commands/cmd_define.h"

#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/commands/cmd_access.h"
#include "ui/commands/cmd_attributes.h"
#include "ui/commands/cmd_execute.h"
#include "ui/commands/internal/cmd_tables.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace uicmd {

uicmd_command* uicmd_define_command(const char* name)
{
    // The null and empty tests come first so that _uicmd_command_find is not called with a bad
    // name and does not add a report of its own. A placeholder counts as a command here, so its
    // name is taken too.
    if (name == nullptr || name[0] == '\0' || _uicmd_command_find(name) != nullptr) {
        uimsg_error(UIMSG_COMMAND, "%s: Command named '%s' cannot be defined", "uicmd_define_command",
                    name != nullptr ? name : "");
        return nullptr;
    }
    uicmd_command* command = allocate_command(name);
    if (command != nullptr)
        command->attributes = _uicmd_command_attributes(name);
    return command;
}

// Must come before uicmd_define_default_value, because it replaces the default with an initial
// value of the kind's type. Changing the kind later discards a default that was already given.
void uicmd_define_kind(uicmd_command* command, int32_t kind)
{
    command->kind = kind;
    // Released before the record is initialised again, or a text or array held by the old default
    // would be lost.
    uicmd_value_free(&command->default_value);
    uicmd_value_init(&command->default_value, _uicmd_kind_value_type(kind));
}

void uicmd_define_default_value(uicmd_command* command, const uicmd_value* value)
{
    // The type is not checked against the kind. A default of another type is still returned as the
    // default, but _uicmd_command_add_palette_value will not start a palette's entry from it.
    uicmd_value_copy(&command->default_value, value);
}

void uicmd_define_palette_values(uicmd_command* command)
{
    // Creating the empty array is what turns on per-palette values, since the value code tests the
    // pointer and not the count. Calling this again keeps the values already there.
    if (command->palette_values == nullptr)
        command->palette_values = static_cast<uicmd_value_and_pal*>(xar_alloc(0, sizeof(uicmd_value_and_pal), 4));
}

// The function is used only while the toolkit value id is -1. The name serves the log message, and
// must not be the command's own stored string, which is freed before the copy is made.
void uicmd_define_value_function(uicmd_command* command, UicmdValueFn* function, const char* name)
{
    command->value_function = function;
    freemem(command->value_function_name);
    command->value_function_name = cstr_dup(name);
}

// An id other than -1 takes precedence over the command's value function; -1 hands the choice back
// to it.
void uicmd_define_toolkit_value(uicmd_command* command, int32_t application, int32_t function)
{
    command->tk_app_id = application;
    command->tk_value_id = function;
}

void uicmd_define_command_flags(uicmd_command* command, int32_t flags)
{
    // Flags are only added: defining 0x04 and later 0x10 leaves 0x14 set.
    command->flags |= flags;
}

void uicmd_define_group_member(uicmd_command* group, uicmd_command* member)
{
    // Marks the command as a group, without which _uicmd_command_group_cmd_inquire refuses it. The
    // list refers to the member and does not take it over from the table.
    group->group = 1;
    (void)_uicmd_list_add(&group->sub_commands, member);
}

uicmd_palette_handle uicmd_define_palette(const char* name, int32_t flags)
{
    // Fails without a message, unlike uicmd_define_command, so the caller has to check for null.
    if (name == nullptr || name[0] == '\0' || _uicmd_palette_find(name) != nullptr)
        return nullptr;
    auto* record = static_cast<uicmd_palette*>(getmem_null(sizeof(uicmd_palette)));
    if (record == nullptr)
        return nullptr;
    record->name = cstr_dup(name);
    record->device = DB_HANDLE_ERROR;
    record->flags = flags;
    _uicmd_func_list_init(&record->bracket_functions);
    _uicmd_func_list_init(&record->pre_functions);
    _uicmd_func_list_init(&record->post_functions);
    _uicmd_func_list_init(&record->access_pre_functions);
    _uicmd_func_list_init(&record->access_post_functions);
    _uicmd_func_list_init(&record->access_bracket_functions);
    // Once added, the record is the table's and is reached through the handle. If adding fails it
    // is still owned here, so the name and then the record are freed.
    uicmd_palette_handle handle = palette_table_add(record);
    if (handle == nullptr) {
        freemem(record->name);
        freemem(record);
    }
    return handle;
}

int uicmd_define_remove_palette(uicmd_palette_handle palette)
{
    return palette_table_remove(palette);
}

uicmd_context* uicmd_define_context(const char* name)
{
    if (name == nullptr || name[0] == '\0' || _uicmd_context_find(name) != nullptr)
        return nullptr;
    auto* context = static_cast<uicmd_context*>(getmem_null(sizeof(uicmd_context)));
    if (context == nullptr)
        return nullptr;
    context->name = cstr_dup(name);
    context->device = DB_HANDLE_ERROR;
    // From here the context is reachable by name and lives until context_list_clear.
    context_list_add(context);
    return context;
}

int uicmd_define_context_palette(uicmd_context* context, uicmd_palette_handle palette)
{
    uicmd_palette* record = _uicmd_lookup_palatte(palette);
    // An unknown handle stops before the list is touched, and a failed add leaves the palette's
    // context as it was. The back link is set only once the context lists the palette.
    if (record == nullptr || _uicmd_list_add(&context->palettes, palette) != 0)
        return -1;
    record->context = context;
    return 0;
}

int uicmd_define_super_context(uicmd_context* context, uicmd_context* super_context)
{
    return _uicmd_list_add(&context->super_contexts, super_context);
}

void uicmd_define_context_device(uicmd_context* context, db_handle device)
{
    context->device = device;
}

int uicmd_define_function(uicmd_func_node* list, const char* name, uicmd_func function, int64_t user_data)
{
    return func_list_append(list, name, function, 0, -1, user_data) != nullptr ? 0 : -1;
}

// Takes the address of the list's head because adding to an empty list has to change it.
uicmd_access_func* uicmd_define_access_function(uicmd_list_node** list, const char* name, int32_t (*function)(int32_t),
                                                int32_t cached)
{
    uicmd_access_func* record = uicmd_access_func_make(name, function, cached, 0, -1);
    if (record == nullptr || _uicmd_list_add(list, record) != 0)
        return nullptr;
    return record;
}

uicmd_attr_object* uicmd_define_attr_object(uicmd_command* command)
{
    uicmd_attr_object* object = uicmd_attr_object_make();
    if (object == nullptr ||
        xar_alloc_or_append(&command->attr_objects, 1, sizeof(uicmd_attr_object*), 4, &object) == nullptr)
        return nullptr;
    // Copies the array's length into the command, so the two must change together whenever an
    // object is added.
    command->attr_object_count = xar_count(&command->attr_objects);
    return object;
}

void uicmd_define_palette_active(uicmd_palette_handle palette, int32_t active)
{
    // A handle that no longer leads to a palette is ignored without a report.
    if (uicmd_palette* record = _uicmd_lookup_palatte(palette))
        record->active = active;
}

// Command pointers, palette handles and context pointers obtained earlier must not be used after
// this. The access table goes first although the commands still point to its objects; that works
// because command_table_clear frees just the pointer arrays and does not look at the objects.
void uicmd_define_reset()
{
    access_table_clear();
    execute_bindings_clear();
    command_table_clear();
    palette_tables_clear();
    context_list_clear();
    attribute_store_forget();
}

} // namespace uicmd
