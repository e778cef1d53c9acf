// This module implements the copies between a component and the attribute
// store: fetching a component's value into a palette's node, and putting a
// palette's node onto a component directly or through its class.
#include <cstring>

#include "coretools/services/ct_wstr.h"
#include "ui/commands/cmd_attributes.h"
#include "ui/commands/cmd_palette.h"
#include "ui/commands/internal/cmd_attr_ids.h"
#include "ui/commands/internal/cmd_attr_store.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_modify.h"

namespace uicmd {

namespace {

bool component_holds(db_handle component, int32_t attribute)
{
    return _ui_krn_has_attr(component, attribute) != 0;
}

// Tests only that the attribute is present, never its value. Both copies from the store onto a
// component treat a hit as success with nothing written.
bool has_no_op_command(db_handle component)
{
    return component_holds(component, CMD_ATTR_NO_OP_COMMAND_ID);
}

// The component's _PaletteID, reporting under caller when it has none.
bool palette_of_component(db_handle component, const char* caller, uicmd_palette_handle* palette)
{
    if (!component_holds(component, CMD_ATTR_PALETTE_ID)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring palette of component <%s>", caller,
                    _ui_msg_component_path(component));
        return false;
    }
    *palette = _ui_attr_retrieve_ptr(component, CMD_ATTR_PALETTE_ID);
    return true;
}

// The value of the attribute in the node, written into it (modified when
// present, else added with the attribute's value class).
bool write_node(db_handle node, int32_t attribute, const store_data& value)
{
    // The add needs a value class, so it is reached only once the lookup has answered 0; a failed
    // lookup ends in false with the node unchanged.
    if (store_node_holds(node, attribute))
        return _ui_attr_modify(node, attribute, value.data(), value.count) == 0;
    int32_t value_class = -1;
    return _ui_krn_attr_value_class(attribute, &value_class) == 0 &&
           db_add_value(node, static_cast<uint32_t>(attribute), static_cast<uint32_t>(value_class), value.data(),
                        value.count) != DB_HANDLE_ERROR;
}

// Two arrays as the database holds them, compared element by element from
// the last: integers, doubles, narrow and wide texts; data pointers and
// other kinds never compare equal.
bool same_elements(db_handle first_key, db_handle second_key, int32_t attribute, const store_data& first,
                   const store_data& second)
{
    // Unequal counts settle it before any element is read, so the loop below can index both arrays
    // with one count.
    if (first.count != second.count)
        return false;
    int32_t first_kind = 0;
    int32_t second_kind = 0;
    int32_t size = 0;
    int32_t other_size = 0;
    int32_t ignored = 0;
    // A failed lookup on either side, or a different kind or element size, counts as a difference,
    // which makes the caller write the value. Two empty arrays are therefore equal only when kind
    // and size agree too.
    if (db_value_by_name_and_get_tsc(first_key, attribute, &first_kind, &size, &ignored) == DB_HANDLE_ERROR ||
        db_value_by_name_and_get_tsc(second_key, attribute, &second_kind, &other_size, &ignored) == DB_HANDLE_ERROR ||
        first_kind != second_kind || size != other_size)
        return false;
    const auto* a = static_cast<const unsigned char*>(first.pointer);
    const auto* b = static_cast<const unsigned char*>(second.pointer);
    for (int32_t i = first.count - 1; i >= 0; --i) {
        // Kinds were compared with the array bit included; it is masked off here so that the
        // element kind alone picks the comparison.
        switch (first_kind & ~DB_KIND_ARRAY) {
        case DB_KIND_INT32:
        case DB_KIND_INT1:
        case DB_KIND_INT8:
        case DB_KIND_INT16:
            // Integers are compared as raw bytes at a stride of the stored size: with 3 elements
            // of 4 bytes, the offsets are 8, 4, then 0.
            if (std::memcmp(a + i * size, b + i * size, static_cast<size_t>(size)) != 0)
                return false;
            break;
        case DB_KIND_FLOAT:
            if (reinterpret_cast<const double*>(a)[i] != reinterpret_cast<const double*>(b)[i])
                return false;
            break;
        case DB_KIND_ASCII: {
            // Each element is itself a pointer to a text. The same pointer, or null on both sides,
            // is equal; null against a text, even an empty one, is a difference.
            const char* x = reinterpret_cast<char* const*>(a)[i];
            const char* y = reinterpret_cast<char* const*>(b)[i];
            if (x != y && (x == nullptr || y == nullptr || std::strcmp(x, y) != 0))
                return false;
            break;
        }
        case DB_KIND_WCHAR: {
            const char16_t* x = reinterpret_cast<char16_t* const*>(a)[i];
            const char16_t* y = reinterpret_cast<char16_t* const*>(b)[i];
            if (x != y && (x == nullptr || y == nullptr || ct_wcscmp(x, y) != 0))
                return false;
            break;
        }
        default:
            // Reached only with at least one element, since an empty array skips the loop.
            // Reporting a difference means such an array is written each time it is copied.
            return false;
        }
    }
    return true;
}

// Two scalars of a type: integers, doubles, texts, wide texts and data
// pointers compare; other types never compare equal.
bool same_scalar(const store_data& first, const store_data& second)
{
    if (cmd_type_is_integer(first.type))
        return first.integer == second.integer;
    switch (first.type) {
    case CMD_TYPE_DOUBLE:
        return first.real == second.real;
    case CMD_TYPE_STRING: {
        const auto* x = static_cast<const char*>(first.pointer);
        const auto* y = static_cast<const char*>(second.pointer);
        return x == y || (x != nullptr && y != nullptr && std::strcmp(x, y) == 0);
    }
    case CMD_TYPE_WSTRING: {
        const auto* x = static_cast<const char16_t*>(first.pointer);
        const auto* y = static_cast<const char16_t*>(second.pointer);
        return x == y || (x != nullptr && y != nullptr && ct_wcscmp(x, y) == 0);
    }
    // Compared by address only, so two separate blocks with the same contents count as different.
    case CMD_TYPE_POINTER:
        return first.pointer == second.pointer;
    default:
        return false;
    }
}

// Writes the value through the kernel's modify (its list form: an integer
// as itself, a double by address, a text or data pointer as itself, an
// array as its count and elements).
int kernel_modify(db_handle component, int32_t attribute, const store_data& value)
{
    if (cmd_type_is_array(value.type))
        return _ui_krn_modify(component, attribute, value.count, value.pointer);
    if (cmd_type_is_integer(value.type))
        return _ui_krn_modify(component, attribute, value.integer);
    // The address points into the caller's value, which outlives the call.
    if (value.type == CMD_TYPE_DOUBLE)
        return _ui_krn_modify(component, attribute, &value.real);
    return _ui_krn_modify(component, attribute, value.pointer);
}

// The attributes the class copy never takes from a node, and those it
// takes only while the component is not managed.
constexpr int32_t kNeverCopied[] = {CMD_ATTR_NAMES,        CMD_ATTR_INPUT_TYPE,    CMD_ATTR_ACCELERATOR,
                                    CMD_ATTR_MAC_ACCELERATOR, CMD_ATTR_ATTACH_LEFT, CMD_ATTR_ATTACH_RIGHT,
                                    CMD_ATTR_ATTACH_TOP,   CMD_ATTR_ATTACH_BOTTOM, CMD_ATTR_CASCADE_SENSITIVE};
// Consulted only when the component is managed; an unmanaged one takes these like other
// attributes.
constexpr int32_t kCopiedWhileUnmanaged[] = {CMD_ATTR_COLUMNS,     CMD_ATTR_VISIBLE_ROWS,  CMD_ATTR_BUTTON_STYLE,
                                             CMD_ATTR_MIN_COLUMNS, CMD_ATTR_TOP_OFFSET,    CMD_ATTR_BOTTOM_OFFSET,
                                             CMD_ATTR_LEFT_OFFSET, CMD_ATTR_RIGHT_OFFSET};

template <size_t N>
bool listed(const int32_t (&ids)[N], int32_t attribute)
{
    for (const int32_t id : ids) {
        if (id == attribute)
            return true;
    }
    return false;
}

// The node's Names differ from the component's in count or in a text.
bool names_differ(db_handle node, db_handle component)
{
    // The caller must already know that the node holds Names; only the component is checked here.
    // The count comparison comes before the loop, so every index is valid in both arrays. A null
    // text is read as empty here, unlike in same_elements: "A", null against "A", "" is no
    // difference.
    char** wanted = nullptr;
    char** held = nullptr;
    const int count = _ui_attr_retrieve(node, CMD_ATTR_NAMES, &wanted);
    if (!component_holds(component, CMD_ATTR_NAMES) || _ui_attr_retrieve(component, CMD_ATTR_NAMES, &held) != count)
        return true;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(wanted[i] != nullptr ? wanted[i] : "", held[i] != nullptr ? held[i] : "") != 0)
            return true;
    }
    return false;
}

// The node's value written onto the component through its class; false
// when the write failed.
bool put_through_class(db_handle node, db_handle component, int32_t attribute)
{
    store_data value;
    const int32_t type = store_type_of(attribute);
    if (!store_data_of_key(node, attribute, type, &value))
        return false;
    // A null data pointer in the node leaves the component's own value alone and still counts as
    // success. Null texts are not covered by this and go on to the class.
    if (type == CMD_TYPE_POINTER && value.pointer == nullptr)
        return true;
    return _uicmd_attribute_set_on_comp(component, attribute, type, value.data(), value.count) == 0;
}

} // namespace

// Runs from component to store: the component's _PaletteID picks the node, the kernel is asked for
// the value, and write_node modifies or adds it. Unlike the copies the other way, it does not look
// for _NoOpCommandID.
int command_get_component_Attr(uicmd_command* command, db_handle component, int32_t attribute)
{
    static const char* const caller = "command_get_component_Attr";
    uicmd_palette_handle palette = nullptr;
    if (!palette_of_component(component, caller, &palette))
        return -1;
    const db_handle node = store_palette_node(command, palette, caller, nullptr);
    if (node == DB_HANDLE_ERROR)
        return -1;
    const int32_t type = store_type_of(attribute);
    store_data value;
    value.type = type;
    // One 8-byte slot receives whichever form the type has, an integer, a double or an address.
    // The memcpy calls below then take as many bytes as the matching field holds, without
    // converting the value.
    int64_t answer = 0;
    const int inquired = cmd_type_is_array(type) ? _ui_krn_inquire(component, attribute, &value.count, &answer)
                                                 : _ui_krn_inquire(component, attribute, &answer);
    if (inquired != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: error modifying attribute <%s> for component <%s>", caller,
                    store_attr_name(attribute), _ui_msg_component_path(component));
        return -1;
    }
    if (cmd_type_is_integer(type))
        std::memcpy(&value.integer, &answer, sizeof value.integer);
    else if (type == CMD_TYPE_DOUBLE)
        std::memcpy(&value.real, &answer, sizeof value.real);
    else
        std::memcpy(&value.pointer, &answer, sizeof value.pointer);
    // The outcome is kept rather than tested at once, so that the inquired text or array is freed
    // whether or not the write worked. The free must stay after the write, which reads from that
    // memory.
    const bool written = write_node(node, attribute, value);
    if (!cmd_type_is_integer(type) && type != CMD_TYPE_DOUBLE)
        (void)_ui_attr_free(attribute, &value.pointer, value.count);
    if (!written) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: error modifying attribute <%s> for component <%s>", caller,
                    store_attr_name(attribute), _ui_msg_component_path(component));
        return -1;
    }
    return 0;
}

int command_set_component_attr(uicmd_command* command, uicmd_palette_handle palette, db_handle component,
                               int32_t attribute)
{
    static const char* const caller = "command_set_component_attr";
    const char* palette_name = nullptr;
    const db_handle node = store_palette_node(command, palette, caller, &palette_name);
    if (node == DB_HANDLE_ERROR)
        return -1;
    // A value missing from the node is an error, while one missing from the component is a quiet
    // success. Checking the node first means the error is reported even for a component that would
    // have been skipped.
    if (!store_node_holds(node, attribute)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error, attr '%s' not stored on command <%s> for palette '%s'", caller,
                    store_attr_name(attribute), _uicmd_command_debug_name(command), palette_name);
        return -1;
    }
    if (!component_holds(component, attribute) || has_no_op_command(component))
        return 0;
    const int32_t type = store_type_of(attribute);
    store_data wanted;
    store_data held;
    if (!store_data_of_key(node, attribute, type, &wanted) || !store_data_of_key(component, attribute, type, &held))
        return -1;
    // Arrays are compared through both database keys because their kind and element size are
    // needed; scalars need only the type. When nothing differs, the kernel's modify is not called
    // at all.
    const bool same = cmd_type_is_array(type) ? same_elements(node, component, attribute, wanted, held)
                                              : same_scalar(wanted, held);
    if (same)
        return 0;
    if (kernel_modify(component, attribute, wanted) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: error modifying attribute <%s> for component <%s>", caller,
                    store_attr_name(attribute), _ui_msg_component_path(component));
        return -1;
    }
    return 0;
}

int _uicmd_command_set_component_values(uicmd_command* command, db_handle component)
{
    static const char* const caller = "_uicmd_command_set_component_values";
    // Tested before the palette, so a component holding _NoOpCommandID succeeds even when it has
    // no _PaletteID.
    if (has_no_op_command(component))
        return 0;
    uicmd_palette_handle palette = nullptr;
    if (!palette_of_component(component, caller, &palette))
        return -1;
    // The name is fetched only to prove that the palette has one; it is not used further.
    if (_uicmd_palette_name(palette) == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting name of palette for command <%s>", caller,
                    _uicmd_command_debug_name(command));
        return -1;
    }
    // A placeholder command copies nothing and succeeds. The command is dereferenced here without
    // a test, so it must not be null, whereas _uicmd_modify_comp_from_palette accepts null.
    if ((command->flags & UICMD_FLAG_PLACEHOLDER) != 0)
        return 0;
    const db_handle node = store_palette_node(command, palette, caller, nullptr);
    if (node == DB_HANDLE_ERROR)
        return -1;
    bool names_copied = false;
    // For the two select kinds, Names goes on before everything else, whatever its position in the
    // node, so later attributes meet a component that already has its names. A label is left out
    // and gets Names in its normal turn. The flag is set whatever the copy returned, so the loop
    // does not try again.
    if ((command->kind == UICMD_KIND_BROWSE_SELECT || command->kind == UICMD_KIND_MULTI_SELECT) &&
        component_holds(component, CMD_ATTR_NAMES) && _ui_krn_get_class_id(component) != KRN_CLASS_LABEL &&
        store_node_holds(node, CMD_ATTR_NAMES)) {
        (void)command_set_component_attr(command, palette, component, CMD_ATTR_NAMES);
        names_copied = true;
    }
    const int32_t count = db_value_count(node);
    for (int32_t i = 0; i < count; ++i) {
        int32_t attribute = -1;
        (void)db_value_info_name(db_value_by_index(node, i), &attribute);
        // The first attribute the component lacks ends the whole copy, with 0 and without undoing
        // anything. If a node holds three values and the component lacks the second, the first has
        // been copied and the third is never tried. The result therefore depends on the order of
        // values in the node.
        if (!component_holds(component, attribute)) {
            uimsg_info(UIMSG_COMMAND, "%s: component '%s' is wrong type for command '%s'", caller,
                       _ui_msg_component_path(component), _uicmd_command_debug_name(command));
            return 0;
        }
        if (attribute == CMD_ATTR_NAMES && names_copied)
            continue;
        (void)command_set_component_attr(command, palette, component, attribute);
    }
    return 0;
}

int _uicmd_modify_comp_from_palette(uicmd_command* command, uicmd_palette_handle palette, db_handle component)
{
    if (command == nullptr || palette == nullptr)
        return 0;
    const db_handle node = store_palette_node(command, palette, "_uicmd_modify_comp_from_palette", nullptr);
    if (node == DB_HANDLE_ERROR)
        return -1;
    return _uicmd_attribute_to_comp(node, component);
}

// Differs from _uicmd_command_set_component_values in that it writes through the class, does not
// stop at an attribute that cannot be set, and compares only Names with what the component holds
// before writing.
int _uicmd_attribute_to_comp(db_handle node, db_handle component)
{
    if (has_no_op_command(component))
        return 0;
    // Collects failures with |=, which still makes each call, so one failed attribute does not
    // keep the others from being written. They share the single report at the end, and -1 does not
    // mean that the component is unchanged.
    bool failed = false;
    const int32_t count = db_value_count(node);
    if (count > 0) {
        // Names and then the input type are written ahead of the rest. Both are in kNeverCopied,
        // so the loop below does not write them a second time; that list and these two steps must
        // be changed together.
        if (store_node_holds(node, CMD_ATTR_NAMES) && names_differ(node, component))
            failed |= !put_through_class(node, component, CMD_ATTR_NAMES);
        if (store_node_holds(node, CMD_ATTR_INPUT_TYPE))
            failed |= !put_through_class(node, component, CMD_ATTR_INPUT_TYPE);
    }
    // Read once, before the loop, so all attributes are judged by the same state.
    const bool managed = _ui_krn_is_managed(component) == 1;
    for (int32_t i = 0; i < count; ++i) {
        int32_t attribute = -1;
        (void)db_value_info_name(db_value_by_index(node, i), &attribute);
        // Columns, for example, is skipped on a managed component and written on an unmanaged one,
        // while the attachments are skipped on both.
        if (listed(kNeverCopied, attribute) || (managed && listed(kCopiedWhileUnmanaged, attribute)))
            continue;
        failed |= !put_through_class(node, component, attribute);
    }
    if (failed) {
        uimsg_error(UIMSG_COMMAND, "%s: Can't modify '%s' from command attribute", "_uicmd_attribute_to_comp",
                    _ui_msg_component_path(component));
        return -1;
    }
    return 0;
}

int _uicmd_attribute_set_on_comp(db_handle component, int32_t attribute, int32_t type_code, const void* value,
                                 int32_t count)
{
    const void* data = value;
    // A scalar goes down with count 0, whatever the caller passed. An integer arrives inside the
    // pointer itself and is cut to its low 32 bits before being wrapped again: 0x100000005 becomes
    // 5.
    if (!cmd_type_is_array(type_code)) {
        count = 0;
        if (cmd_type_is_integer(type_code))
            data = db_int_data(static_cast<int32_t>(reinterpret_cast<intptr_t>(value)));
    }
    const int result = _ui_krn_class_modify(component, attribute, data, count);
    // The ghost session hears only of writes that succeeded, and gets the same converted data and
    // count as the class did. Its own answer does not affect the result.
    if (result == 0)
        (void)_ui_krn_ghost_hook(CMD_GHOST_CLASS_MODIFY, component, attribute, reinterpret_cast<intptr_t>(data), count);
    return result;
}

} // namespace uicmd
