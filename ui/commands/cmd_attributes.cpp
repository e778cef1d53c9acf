// This module implements the attribute store: its nodes, the inquiry and
// modification of a command's defaults and the inquiry of a palette's
// values.
#include "ui/commands/cmd_attributes.h"

#include <bit>
#include <cstring>

#include "ui/commands/cmd_palette.h"
#include "ui/commands/internal/cmd_attr_ids.h"
#include "ui/commands/internal/cmd_attr_store.h"
#include "ui/commands/internal/cmd_tables.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"

namespace uicmd {

namespace {

// Root of the store: below it lies one key per command name, and below each of those one node per
// palette name plus one named UICMD_DEFAULT_NODE. It is made by the first call of
// _uicmd_command_attributes and dropped by attribute_store_forget.
db_handle s_store = DB_HANDLE_ERROR; // "CMD_ATTR_DB", kept once made

// The command's node for its defaults, DB_HANDLE_ERROR when absent.
db_handle default_node(const uicmd_command* command)
{
    return command->attributes != DB_HANDLE_ERROR ? db_subkey_by_name(command->attributes, UICMD_DEFAULT_NODE)
                                                   : DB_HANDLE_ERROR;
}

// The name of the command a node belongs to.
const char* command_of_node(db_handle node)
{
    // A node is a direct child of its command's key, so the parent's name is the command's name. A
    // nameless parent gives an empty string, which keeps the result fit for a %s in the error
    // messages.
    const char* name = db_key_name(db_parent_key(node));
    return name != nullptr ? name : "";
}

uicmd_command* named_or_given(uicmd_command* command, const char* name, const char* caller)
{
    // The given command wins; the name is looked up only when there is none. A missing name and a
    // failed lookup end in the same message and a null result, so callers need only test for null.
    if (command == nullptr && name != nullptr && name[0] != '\0')
        command = _uicmd_command_find(name);
    if (command == nullptr)
        uimsg_error(UIMSG_COMMAND, "%s: NULL uiCmdCommand", caller);
    return command;
}

// The addresses an inquiry entry gives: the count address of an array,
// then the value address.
struct inquiry_entry {
    // Stays null for a type that is no array, since such an entry has no count slot.
    int32_t* count;
    void* value;
};

// Reads one slot for a plain value and two for an array, leaving the cursor on the next attribute
// id. An integer entry followed by an array entry thus takes one slot after the first id and two
// after the second. Null addresses are taken like others; judging them is left to the callers.
inquiry_entry take_addresses(int32_t type, const ui_attr_slot** cursor)
{
    inquiry_entry entry = {nullptr, nullptr};
    if (cmd_type_is_array(type))
        entry.count = reinterpret_cast<int32_t*>(static_cast<intptr_t>(*(*cursor)++));
    entry.value = reinterpret_cast<void*>(static_cast<intptr_t>(*(*cursor)++));
    return entry;
}

// Walks the attribute ids of a list under the caller's name, handing each
// to visit(attribute, &cursor) with the cursor past the id; a nonzero
// answer ends the walk with it. At the list's end, the cursor's status (-1
// after an id it refused).
template <typename Visit>
int walk_attributes(const char* caller, const ui_attr_slot* list, Visit visit)
{
    // The walk moves its own copy, so the caller's list pointer stays put. The visitor has to
    // consume exactly the slots of its attribute, or the next value would be read as an attribute
    // id.
    const ui_attr_slot* cursor = list;
    int status = 0;
    for (;;) {
        const int32_t attribute = _ui_krn_next_attr(caller, DB_HANDLE_ERROR, &cursor, &status);
        // An id of 0 stands both for the end of the list and for a refused id; only the status
        // tells them apart, so it is returned instead of a plain 0.
        if (attribute == 0)
            return status;
        const int result = visit(attribute, &cursor);
        if (result != 0)
            return result;
    }
}

// The fetch of an attribute from each registration the walk hands over.
struct fetch_walk {
    int32_t attribute;
};

// Has the component supply its value for the attribute. The result is dropped because
// inquire_in_palette reads the node after the walk and finds out there whether a value arrived.
int fetch_from_component(uicmd_command* command, uicmd_palette_handle, _uiCmdComponent* registration, void* datum)
{
    (void)command_get_component_Attr(command, registration->component, static_cast<fetch_walk*>(datum)->attribute);
    return 1;
}

} // namespace

// ---- Shared steps ----

bool store_node_holds(db_handle node, int32_t attribute)
{
    // The handle is tested first, so callers may pass the result of a failed node lookup directly
    // and get false.
    return node != DB_HANDLE_ERROR && db_value_by_name(node, attribute) != DB_HANDLE_ERROR;
}

// The type 0 doubles as "unknown", which lets callers test a single value instead of a status and
// a type.
int32_t store_type_of(int32_t attribute)
{
    int32_t type = 0;
    return _ui_krn_attr_type(attribute, &type) == 0 ? type : 0;
}

const char* store_attr_name(int32_t attribute)
{
    return _ui_krn_attr_name(DB_HANDLE_ERROR, attribute);
}

// Only looks the node up; making it is the work of _uicmd_command_add_palette. The name is handed
// out even when the node is missing, but is left untouched when the palette has no name, so a
// caller that prints it must set it beforehand.
db_handle store_palette_node(uicmd_command* command, uicmd_palette_handle palette, const char* caller,
                             const char** name)
{
    const char* palette_name = _uicmd_palette_name(palette);
    if (palette_name == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting name of palette for command <%s>", caller,
                    _uicmd_command_debug_name(command));
        return DB_HANDLE_ERROR;
    }
    const db_handle node =
        command->attributes != DB_HANDLE_ERROR ? db_subkey_by_name(command->attributes, palette_name) : DB_HANDLE_ERROR;
    if (node == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error finding attributes of command <%s> for palette <%s>", caller,
                    _uicmd_command_debug_name(command), palette_name);
    if (name != nullptr)
        *name = palette_name;
    return node;
}

// Gives the value in the form the database calls take: integers go through db_int_data, doubles
// and plain pointers by the address of the member, arrays and the remaining types as the stored
// pointer itself. The address of a member is valid only as long as this object, so the object must
// outlive the database call.
const void* store_data::data() const
{
    if (cmd_type_is_array(type))
        return pointer;
    if (cmd_type_is_integer(type))
        return db_int_data(integer);
    if (type == CMD_TYPE_DOUBLE)
        return &real;
    if (type == CMD_TYPE_POINTER)
        return &pointer;
    return pointer;
}

// An argument slot is 64 bits wide whatever the type, and this unpacks it. Integers keep the low
// 32 bits, and pointers are turned back from their integer form without copying what they point
// to.
store_data store_data_of_slot(int32_t type, int64_t slot, int32_t count)
{
    store_data value;
    value.type = type;
    if (cmd_type_is_integer(type))
        value.integer = static_cast<int32_t>(slot);
    else if (type == CMD_TYPE_DOUBLE)
        value.real = std::bit_cast<double>(slot);
    else
        value.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(slot));
    // A count given for a type that is no array is dropped, so the database calls get 0 for it.
    value.count = cmd_type_is_array(type) ? count : 0;
    return value;
}

// Reads a stored value back into the form store_data_of_slot builds. When the key lacks the
// attribute, the output is left untouched; when the retrieval fails, it has already been reset and
// holds only the type.
bool store_data_of_key(db_handle key, int32_t attribute, int32_t type, store_data* out)
{
    if (_ui_krn_has_attr(key, attribute) == 0)
        return false;
    *out = store_data{};
    out->type = type;
    int64_t raw = 0;
    const int count = _ui_attr_retrieve(key, attribute, &raw);
    // Only a negative count is a failure; an array with 0 elements still succeeds.
    if (count < 0)
        return false;
    if (cmd_type_is_array(type)) {
        std::memcpy(&out->pointer, &raw, sizeof out->pointer);
        out->count = count;
    } else if (cmd_type_is_integer(type)) {
        // Copying from the start of the buffer takes the bytes where a 32-bit value begins on
        // either byte order; narrowing the 64-bit number would pick the wrong half on a big-endian
        // machine.
        std::memcpy(&out->integer, &raw, sizeof out->integer);
    } else if (type == CMD_TYPE_DOUBLE) {
        std::memcpy(&out->real, &raw, sizeof out->real);
    } else {
        std::memcpy(&out->pointer, &raw, sizeof out->pointer);
    }
    return true;
}

// ---- The store ----

db_handle _uicmd_command_attributes(const char* name)
{
    // After a failure the handle keeps its error value, so the next call tries again to make the
    // store.
    if (s_store == DB_HANDLE_ERROR)
        s_store = db_add_key("/", "CMD_ATTR_DB", DB_KEYCLASS_PLAIN);
    db_handle node = DB_HANDLE_ERROR;
    if (s_store != DB_HANDLE_ERROR && name != nullptr) {
        // Looking before adding gives repeated calls with one name the same node, together with
        // the values already in it.
        node = db_subkey_by_name(s_store, name);
        if (node == DB_HANDLE_ERROR)
            node = db_add_subkey(s_store, name, DB_KEYCLASS_PLAIN);
    }
    // One test covers three failures: no store, a null name, and a node that could not be added.
    if (node == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, "%s: error creating attributes list for command <%s>", "_uicmd_command_attributes",
                    name != nullptr ? name : "");
    return node;
}

// Deletes the store if the handle still stands for it, and forgets the handle in either case, so
// the next _uicmd_command_attributes makes a new store. Handles kept in the commands' attributes
// fields are not reset here.
void attribute_store_forget()
{
    // A database closed meanwhile may have given the handle to another key.
    const char* name = s_store != DB_HANDLE_ERROR && db_is_key_handle(s_store) != 0 ? db_key_name(s_store) : nullptr;
    // Comparing the name keeps a key that merely reuses the handle's value from being deleted.
    if (name != nullptr && std::strcmp(name, "CMD_ATTR_DB") == 0)
        (void)db_del_key(s_store);
    s_store = DB_HANDLE_ERROR;
}

// Makes the node under the palette's current name. Later lookups go by name as well, so they find
// it only while the palette keeps that name.
int _uicmd_command_add_palette(uicmd_command* command, uicmd_palette_handle palette)
{
    static const char* const caller = "_uicmd_command_add_palette";
    const char* name = _uicmd_palette_name(palette);
    if (name == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting name of palette to add command <%s> to", caller,
                    _uicmd_command_debug_name(command));
        return -1;
    }
    // The first test keeps an error handle from being used as the parent of the new node; both
    // failures share one message.
    if (command->attributes == DB_HANDLE_ERROR ||
        db_add_subkey(command->attributes, name, DB_KEYCLASS_PLAIN) == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: error creating attributes list for command <%s> in palette <%s>", caller,
                    _uicmd_command_debug_name(command), name);
        return -1;
    }
    return 0;
}

// Finds the default node or makes it, so it can be called before every modification: only the
// first call adds a node. An inquiry uses default_node instead and therefore creates nothing.
db_handle _uicmd_attribute_alloc(uicmd_command* command)
{
    static const char* const caller = "_uicmd_attribute_alloc";
    db_handle node = default_node(command);
    if (node != DB_HANDLE_ERROR)
        return node;
    if (command->attributes == DB_HANDLE_ERROR ||
        db_add_subkey(command->attributes, UICMD_DEFAULT_NODE, DB_KEYCLASS_PLAIN) == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: error creating node %s for command <%s>", caller, UICMD_DEFAULT_NODE,
                    _uicmd_command_debug_name(command));
        return DB_HANDLE_ERROR;
    }
    // The node is looked up again by name, so the handle returned is the one later lookups by
    // default_node start from.
    node = default_node(command);
    if (node == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error finding attributes of command <%s>", caller,
                    _uicmd_command_debug_name(command));
    return node;
}

// A null palette asks about the defaults. Unlike store_palette_node this reports nothing: an
// unnamed palette or a command without a key simply counts as not stored. Components are not asked
// either, so 0 does not mean that the value cannot be had.
int _uicmd_attribute_is_stored(uicmd_command* command, uicmd_palette_handle palette, int32_t attribute)
{
    db_handle node = DB_HANDLE_ERROR;
    if (palette == nullptr) {
        node = default_node(command);
    } else if (const char* name = _uicmd_palette_name(palette); name != nullptr && command->attributes != DB_HANDLE_ERROR) {
        node = db_subkey_by_name(command->attributes, name);
    }
    return store_node_holds(node, attribute) ? 1 : 0;
}

int uicmd_default_attr_stored(uicmd_command* command, const char* name, int32_t attribute)
{
    command = named_or_given(command, name, "uicmd_default_attr_stored");
    // The answer 0 covers both an attribute that is not stored and a command that was not found;
    // only the second is reported.
    return command != nullptr ? _uicmd_attribute_is_stored(command, nullptr, attribute) : 0;
}

// ---- The defaults ----

int inquire_default_attr(db_handle node, int32_t attribute, void* value, int32_t* count)
{
    // The presence test turns a missing attribute into the same -1 as a failed read. On success
    // the element count is returned, not 0, so callers must test for a negative result; the count
    // output is written only on success.
    const int elements = store_node_holds(node, attribute) ? _ui_attr_inquire(node, attribute, value) : -1;
    if (elements < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquire attribute <%s> for command <%s>", "inquire_default_attr",
                    store_attr_name(attribute), command_of_node(node));
        return -1;
    }
    if (count != nullptr)
        *count = elements;
    return elements;
}

// Handles the entries one by one and stops at the first failure; outputs of earlier entries have
// been written by then and stay so.
int _uicmd_attribute_vinquire(uicmd_command* command, const ui_attr_slot* list)
{
    static const char* const caller = "_uicmd_attribute_vinquire";
    return walk_attributes(caller, list, [&](int32_t attribute, const ui_attr_slot** cursor) {
        const int32_t type = store_type_of(attribute);
        // This has to come before the addresses are taken, because the type decides whether the
        // entry has one slot or two.
        if (type == 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - could not get data type of attribute: %s, for command: %s", caller,
                        store_attr_name(attribute), _uicmd_command_debug_name(command));
            return -1;
        }
        const inquiry_entry entry = take_addresses(type, cursor);
        // The failure is collected rather than returned at once, so an array entry with both
        // addresses null gets both messages.
        int status = 0;
        if (cmd_type_is_array(type) && entry.count == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - NULL count argument found inquiring attribute: %s, for command: %s",
                        caller, store_attr_name(attribute), _uicmd_command_debug_name(command));
            status = -1;
        }
        if (entry.value == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL,
                        cmd_type_is_array(type)
                            ? "%s - NULL array argument found inquiring attribute: %s, for command: %s"
                            : "%s - NULL argument found inquiring attribute: %s, for command: %s",
                        caller, store_attr_name(attribute), _uicmd_command_debug_name(command));
            status = -1;
        }
        if (status != 0)
            return status;
        const db_handle node = default_node(command);
        if (node == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error finding attributes of command <%s> for palette <%s>", caller,
                        _uicmd_command_debug_name(command), UICMD_DEFAULT_NODE);
            return -1;
        }
        if (inquire_default_attr(node, attribute, entry.value, entry.count) < 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquire attribute <%s> for command <%s> in palette <%s>", caller,
                        store_attr_name(attribute), _uicmd_command_debug_name(command), UICMD_DEFAULT_NODE);
            return -1;
        }
        return 0;
    });
}

// Writes one value by one of two routes. An attribute the node already holds is changed in place;
// a new one needs its value class first and is then added. The routes signal success differently,
// 0 against a valid handle, and are folded into one flag.
int modify_default_attr(db_handle node, int32_t attribute, int64_t value, int32_t count)
{
    const store_data data = store_data_of_slot(store_type_of(attribute), value, count);
    int32_t value_class = -1;
    bool written = false;
    if (store_node_holds(node, attribute))
        written = _ui_attr_modify(node, attribute, data.data(), data.count) == 0;
    else if (_ui_krn_attr_value_class(attribute, &value_class) == 0)
        written = db_add_value(node, static_cast<uint32_t>(attribute), static_cast<uint32_t>(value_class), data.data(),
                               data.count) != DB_HANDLE_ERROR;
    if (!written) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying attribute <%s> for command <%s>", "modify_default_attr",
                    store_attr_name(attribute), command_of_node(node));
        return -1;
    }
    return 0;
}

// Entries hold values here, not addresses: an array gives its element count and then its data, any
// other type just the value. A failure ends the walk, but the modifications made before it are
// kept.
int _uicmd_attribute_vmodify(uicmd_command* command, const ui_attr_slot* list)
{
    static const char* const caller = "_uicmd_attribute_vmodify";
    return walk_attributes(caller, list, [&](int32_t attribute, const ui_attr_slot** cursor) {
        int32_t count = 0;
        if (cmd_type_is_array(store_type_of(attribute)))
            count = static_cast<int32_t>(*(*cursor)++);
        const int64_t value = *(*cursor)++;
        // The first modification makes the default node if the command has none; for later entries
        // this is a plain lookup.
        const db_handle node = _uicmd_attribute_alloc(command);
        if (node == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error finding attributes of command <%s>", caller,
                        _uicmd_command_debug_name(command));
            return -1;
        }
        if (modify_default_attr(node, attribute, value, count) != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying attribute <%s> for command <%s>", caller,
                        store_attr_name(attribute), _uicmd_command_debug_name(command));
            return -1;
        }
        return 0;
    });
}

int uicmd_default_vinquire(uicmd_command* command, const char* name, const ui_attr_slot* list)
{
    // The name passed on appears only in the error message, where it is the inquiry's name without
    // the "v".
    command = named_or_given(command, name, "uicmd_default_inquire");
    return command != nullptr ? _uicmd_attribute_vinquire(command, list) : -1;
}

int uicmd_default_vmodify(uicmd_command* command, const char* name, const ui_attr_slot* list)
{
    command = named_or_given(command, name, "uicmd_default_modify");
    return command != nullptr ? _uicmd_attribute_vmodify(command, list) : -1;
}

// ---- A palette's values ----

int inquire_in_palette(uicmd_command* command, uicmd_palette_handle palette, db_handle node, int32_t attribute,
                       void* value, int32_t* count)
{
    // A value the node already holds is used as it is. Only a missing one makes the walk over the
    // command's components in this palette, which must finish before the read below, since the
    // read takes whatever the node holds then.
    if (!store_node_holds(node, attribute)) {
        fetch_walk walk = {attribute};
        (void)_uicmd_command_enum_components(command, palette, fetch_from_component, &walk);
    }
    // A null value address asks for the element count alone. The count leaves through the pointer
    // and the return value is 0 on success, unlike in inquire_default_attr.
    const int elements = value != nullptr ? _ui_attr_inquire(node, attribute, value) : _ui_attr_count(node, attribute);
    if (elements < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying attribute <%s> for command <%s> in palette <%s>",
                    "inquire_in_palette", store_attr_name(attribute), _uicmd_command_debug_name(command),
                    db_key_name(node));
        return -1;
    }
    if (count != nullptr)
        *count = elements;
    return 0;
}

// Works like _uicmd_attribute_vinquire, but on the palette's node, and a null value address is
// allowed and yields only the count. The palette is checked for each entry, so a list without
// entries succeeds even with a null palette.
int _uicmd_command_vinquire(uicmd_command* command, uicmd_palette_handle palette, const ui_attr_slot* list)
{
    static const char* const caller = "_uicmd_command_vinquire";
    return walk_attributes("uicmd_cmd_inquire", list, [&](int32_t attribute, const ui_attr_slot** cursor) {
        const inquiry_entry entry = take_addresses(store_type_of(attribute), cursor);
        if (palette == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "%s - Invalid NULL palette ID", caller);
            return -1;
        }
        const char* name = nullptr;
        const db_handle node = store_palette_node(command, palette, caller, &name);
        if (node == DB_HANDLE_ERROR)
            return -1;
        if (inquire_in_palette(command, palette, node, attribute, entry.value, entry.count) != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring attribute <%s> for command <%s> in palette <%s>",
                        caller, store_attr_name(attribute), _uicmd_command_debug_name(command), name);
            return -1;
        }
        return 0;
    });
}

} // namespace uicmd
