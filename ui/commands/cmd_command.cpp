// This module implements the command table, the command record's making
// and its properties.
#include "ui/commands/cmd_command.h"

#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/commands/cmd_attributes.h"
#include "ui/commands/internal/cmd_tables.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace uicmd {

namespace {

// The table: buckets chained through hash_next, every command on the list
// from s_newest, and the count of commands made.
uicmd_command* s_buckets[UICMD_TABLE_BUCKETS];
// Head of the list of all commands. A command's next leads to an older one and previous to a newer
// one, so a walk from here sees the latest command first.
uicmd_command* s_newest = nullptr;
// Raised once per successful allocate_command and set back to 0 by command_table_clear. Commands
// leave the table only there, so the count also equals the number of commands now in it.
int32_t s_made = 0;

bool bad_name(const char* name, const char* caller)
{
    if (name != nullptr && name[0] != '\0')
        return false;
    uimsg_error(UIMSG_COMMAND, "%s: Bad Command name", caller);
    return true;
}

// Returns the bucket head by reference, so allocate_command can put a new command in front through
// the same helper that the lookup reads. The hash is made unsigned before the modulo because a
// negative hash would otherwise risk a negative index.
uicmd_command*& bucket_of(const char* name)
{
    return s_buckets[static_cast<uint32_t>(_uicmd_name_hash(name)) % UICMD_TABLE_BUCKETS];
}

} // namespace

int32_t _uicmd_name_hash(const char* name)
{
    // Unsigned arithmetic: the product wraps as the 32-bit hash does.
    uint32_t hash = 0;
    // For "ab" the steps are 0 * 33 ^ 97 = 97, then 97 * 33 = 3201 and 3201 ^ 98 = 3299, which
    // falls in bucket 3299 % 256 = 227. A byte above 127 is sign-extended first: 0xE9 becomes
    // 0xFFFFFFE9 and so changes the upper bits as well. An empty name hashes to 0.
    for (const char* c = name; *c != '\0'; ++c)
        hash = hash * 33 ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
    return static_cast<int32_t>(hash);
}

uicmd_command* _uicmd_command_find(const char* name)
{
    if (bad_name(name, "_uicmd_command_find"))
        return nullptr;
    // Different names may share a bucket, so the full name is compared. New commands enter at the
    // bucket's front, so the newest of two equal names would be the one found.
    for (uicmd_command* command = bucket_of(name); command != nullptr; command = command->hash_next) {
        if (std::strcmp(command->name, name) == 0)
            return command;
    }
    return nullptr;
}

// Does not look for an existing command of this name; the callers in this module set call
// _uicmd_command_find first to keep names unique. Fields that are not set below rely on the
// record's memory starting as zero, among them the links, the flags and the lists.
uicmd_command* allocate_command(const char* name)
{
    auto* command = static_cast<uicmd_command*>(getmem_null(sizeof(uicmd_command)));
    char* copy = command != nullptr ? cstr_dup(name) : nullptr;
    if (copy == nullptr) {
        freemem(command);
        uimsg_error(UIMSG_COMMAND, "%s: Failed to allocate memory for Command '%s'", "allocate_command",
                    name != nullptr ? name : "");
        return nullptr;
    }
    command->name = copy;
    // The head is a registration record embedded in the command, linked to itself while the queue
    // is empty. Code that walks the queue stops on reaching this address, so a command must stay
    // where it was allocated.
    command->queue.component = 0;
    command->queue.flags = UICMD_COMPONENT_QUEUE_HEAD;
    command->queue.forward = &command->queue;
    command->queue.backward = &command->queue;
    _uicmd_func_list_init(&command->bracket_functions);
    _uicmd_func_list_init(&command->pre_functions);
    _uicmd_func_list_init(&command->post_functions);
    _uicmd_func_list_init(&command->listen_functions);
    _uicmd_func_list_init(&command->update_functions);
    // Without functions of its own the command runs no action and takes
    // its value from the default.
    command->tk_action_id = -1;
    command->tk_value_id = -1;
    uicmd_value_init(&command->default_value, UI_CMD_VAL_NONE);
    command->attributes = DB_HANDLE_ERROR;
    command->priority = UICMD_UNSET_PRIORITY;
    // The command goes to the front of the list and then to the front of its bucket. It is
    // reachable from both from here on, which is why this comes after every fallible allocation in
    // this function.
    command->next = s_newest;
    if (s_newest != nullptr)
        s_newest->previous = command;
    s_newest = command;
    uicmd_command*& bucket = bucket_of(name);
    command->hash_next = bucket;
    bucket = command;
    ++s_made;
    return command;
}

uicmd_command* _uicmd_command_alloc_holder(const char* name)
{
    static const char* const caller = "_uicmd_command_alloc_holder";
    if (bad_name(name, caller))
        return nullptr;
    // The lookup covers real commands and placeholders alike, so a second placeholder for the same
    // name is refused too.
    if (_uicmd_command_find(name) != nullptr) {
        uimsg_error(UIMSG_COMMAND, "%s: Command named '%s' already exists", caller, name);
        return nullptr;
    }
    uicmd_command* command = allocate_command(name);
    if (command == nullptr)
        return nullptr;
    // Only the flag sets a placeholder apart; otherwise it is an ordinary table entry with no
    // action, no value function and the unset priority.
    command->flags |= UICMD_FLAG_PLACEHOLDER;
    command->attributes = _uicmd_command_attributes(name);
    return command;
}

uicmd_command* command_list_first()
{
    return s_newest;
}

int32_t command_made_count()
{
    return s_made;
}

const char* _uicmd_command_name(const uicmd_command* command)
{
    return command != nullptr ? command->name : nullptr;
}

const char* _uicmd_command_debug_name(const uicmd_command* command)
{
    if (command == nullptr)
        return "<NULL CMD>";
    return command->name != nullptr ? command->name : "<NONE>";
}

int32_t _uicmd_command_is_group(const uicmd_command* command)
{
    return command != nullptr ? command->group : 0;
}

int32_t _uicmd_command_kind(const uicmd_command* command)
{
    return command != nullptr ? command->kind : 0;
}

// Reads the record directly, so the command must not be null, unlike with the name, group and kind
// getters above.
int32_t uicmd_cmd_get_priority(const uicmd_command* command)
{
    return command->priority;
}

int _uicmd_command_set_priority(uicmd_command* command, int32_t priority)
{
    command->priority = priority;
    return 0;
}

// Has the same effect as _uicmd_command_set_priority but answers 1 where that one answers 0, so
// the two cannot share a success test.
int uicmd_cmd_set_priority(uicmd_command* command, int32_t priority)
{
    command->priority = priority;
    return 1;
}

int _uicmd_command_get_hover(const uicmd_command* command)
{
    return (command->flags & UICMD_FLAG_HOVER) != 0 ? 1 : 0;
}

int _uicmd_command_set_hover(uicmd_command* command, int on)
{
    if (on != 0)
        command->flags |= UICMD_FLAG_HOVER;
    else
        command->flags &= ~UICMD_FLAG_HOVER;
    return 0;
}

// The outputs are written only on success. The array then belongs to the caller, while the
// commands it points to stay with the table. A group without members gives an empty array and a
// count of 0, not an error.
int _uicmd_command_group_cmd_inquire(uicmd_command* group, uicmd_command*** commands, int32_t* count)
{
    static const char* const caller = "_uicmd_command_group_cmd_inquire";
    if (group == nullptr) {
        uimsg_error(UIMSG_COMMAND, "%s: Command group is NULL", caller);
        return -1;
    }
    if (group->group == 0) {
        uimsg_error(UIMSG_COMMAND, "%s: This not command group", caller);
        return -1;
    }
    if (commands == nullptr || count == nullptr) {
        uimsg_error(UIMSG_COMMAND, "%s: Output arguments is NULL", caller);
        return -1;
    }
    auto* array = static_cast<uicmd_command**>(xar_alloc(0, sizeof(uicmd_command*), 3));
    if (array == nullptr)
        return -1;
    if (group->sub_commands != nullptr) {
        const uicmd_list_node* node = group->sub_commands;
        // The list is circular, so the walk starts at the head node and ends on coming back to it.
        // The body has to run before the test, as the head is itself a member: A, B, C gives three
        // entries.
        do {
            // The array's address is passed because growing may move it. If growing fails, the
            // partial array is freed and the caller's outputs stay as they were.
            if (xar_append(&array, 1, &node->value) == nullptr) {
                xar_free(&array);
                return -1;
            }
            node = node->next;
        } while (node != group->sub_commands);
    }
    *commands = array;
    *count = xar_count(&array);
    return 0;
}

// ---- Taking the table down (the definition interface's reset) ----

void command_table_clear()
{
    for (uicmd_command* command = s_newest; command != nullptr;) {
        // Read before the record is freed at the end of this round.
        uicmd_command* next = command->next;
        // Each round unlinks the first registration, which brings the next one to the front;
        // freeing without unlinking would leave the head pointing at freed memory. The head itself
        // is part of the command and is not freed here.
        while (command->queue.forward != &command->queue) {
            _uiCmdComponent* registration = command->queue.forward;
            (void)_uicmd_component_unlink(registration);
            (void)_uicmd_component_free(registration);
        }
        func_list_clear(&command->bracket_functions);
        func_list_clear(&command->pre_functions);
        func_list_clear(&command->post_functions);
        func_list_clear(&command->listen_functions);
        func_list_clear(&command->update_functions);
        list_clear(&command->access_functions);
        // The member commands are table entries themselves and are freed in their own turn of the
        // outer loop.
        list_clear(&command->sub_commands);
        // Each kept value may own a text or an array, so the values are released before the array
        // that holds them.
        for (int32_t i = 0; i < xar_count(&command->palette_values); ++i)
            uicmd_value_free(&command->palette_values[i].value);
        xar_free(&command->palette_values);
        uicmd_value_free(&command->default_value);
        xar_free(&command->shared_attributes);
        xar_free(&command->attr_objects); // the objects are the access table's
        freemem(command->action_name);
        freemem(command->value_function_name);
        freemem(command->order_name);
        freemem(command->name);
        freemem(command);
        command = next;
    }
    s_newest = nullptr;
    // The buckets point at the same records as the list, so a later lookup would follow freed
    // memory if they were not emptied as well.
    std::memset(s_buckets, 0, sizeof s_buckets);
    s_made = 0;
}

} // namespace uicmd
