// This module implements the command manager's side of trail lines: the
// action words, the value of a command written and read by its kind, and
// the replay of a value on a registered component.
#include "ui/commands/cmd_trail.h"

#include <bit>
#include <cstring>
#include <utility>

#include "coretools/paths/qor_filenames.h"
#include "coretools/services/ct_strdup.h"
#include "ui/commands/internal/cmd_attr_ids.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ids/loop_attr_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_menu.h"
#include "ui/trails/trl_codec.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/xar.h"

namespace uicmd {

namespace {

// Turns commands into trail words and values and back, and applies a value that was read to a live
// component. Writing and reading both go through row_of, so a kind uses the same codec type in
// both directions and a written value can be read back. The hover action bypasses that table and
// moves a plain integer between the line and the command itself. Replay takes a filled
// uicmd_value, picks one registration of the command and sends the component a zero-ended argument
// list whose shape depends on the kind.
constexpr int32_t ACTION_HOVER = 136;
constexpr int32_t CLASS_LABEL = 10;
constexpr int32_t OP_REPLAY_ACTION = 2182;
constexpr int32_t OP_MOVE_CURSOR = 2185;
constexpr int32_t NO_POSITION = -32768;

// How a kind travels: the value types it accepts, the codec type written
// and read, and the value type made when reading.
struct kind_row {
    int32_t accepted;
    int32_t also_accepted; // 0 for none
    int32_t codec;
    // Toggle and integer accept the same two types when writing, yet reading makes a BOOL for the
    // first and an INT for the second.
    int32_t made;
};

// Finds the row by position, kind minus 1, so the rows must stand in the order of the kind
// constants. A new kind needs its row at the matching place, or the kinds after it would travel
// with a neighbour's codec. A kind outside the range, UICMD_KIND_NONE included, gives null.
const kind_row* row_of(int32_t kind)
{
    static const kind_row rows[] = {
        {UI_CMD_VAL_INT, UI_CMD_VAL_BOOL, UI_TRL_INT, UI_CMD_VAL_BOOL},                   // toggle
        {UI_CMD_VAL_STRING, 0, UI_TRL_STRING, UI_CMD_VAL_STRING},                         // browse select
        {UI_CMD_VAL_INT, UI_CMD_VAL_BOOL, UI_TRL_INT, UI_CMD_VAL_INT},                    // integer
        {UI_CMD_VAL_DOUBLE, 0, UI_TRL_DOUBLE, UI_CMD_VAL_DOUBLE},                         // double
        {UI_CMD_VAL_STRING_ARRAY, 0, UI_TRL_ARRAY | UI_TRL_STRING, UI_CMD_VAL_STRING_ARRAY}, // multi select
        {UI_CMD_VAL_STRING, 0, UI_TRL_STRING, UI_CMD_VAL_STRING},                         // string
        {UI_CMD_VAL_WSTRING, 0, UI_TRL_WSTRING, UI_CMD_VAL_WSTRING},                      // wide string
    };
    return kind >= UICMD_KIND_TOGGLE && kind <= UICMD_KIND_WSTRING ? &rows[kind - 1] : nullptr;
}

// The codec's writer takes its value through a pointer parameter, and an integer travels in the
// pointer itself. Going through intptr_t widens it with its sign, so -1 stays -1.
const void* int_argument(int32_t value)
{
    return reinterpret_cast<const void*>(static_cast<intptr_t>(value));
}

// The callers' arrays are const objects on their stacks, so the operation behind this cast must
// not write to them, and they last no longer than the call.
int replay(db_handle component, const ui_attr_slot* arguments)
{
    return _ui_krn_class_do_operation(component, OP_REPLAY_ACTION, const_cast<ui_attr_slot*>(arguments));
}

// Sends a narrow text as a wide one, with null sent as the empty text. The wide copy is freed as
// soon as the operation returns.
int replay_wide_text(db_handle component, const char* text)
{
    char16_t* wide = strtows_dup(text != nullptr ? text : "");
    const ui_attr_slot arguments[] = {UI_ACTION_UPDATE, reinterpret_cast<intptr_t>(wide), 0};
    const int result = replay(component, arguments);
    freemem(wide);
    return result;
}

bool replay_holds(db_handle component, int32_t attribute)
{
    return _ui_krn_has_attr(component, attribute) != 0;
}

// A number: as its text to a component with Value, else as itself.
int replay_number(db_handle component, const char* text, ui_attr_slot number)
{
    if (replay_holds(component, CMD_ATTR_VALUE))
        return replay_wide_text(component, text);
    // The slot holds either the integer itself or the bit pattern of a double, as the caller
    // prepared it.
    const ui_attr_slot arguments[] = {UI_ACTION_UPDATE, number, 0};
    return replay(component, arguments);
}

// The first test of the replay: visible (or without Visible) and active,
// an insensitive component counted as sensitive.
bool visible_and_active(db_handle component)
{
    if (replay_holds(component, UI_ATTR_VISIBLE) && _ui_attr_retrieve_int(component, UI_ATTR_VISIBLE) == 0)
        return false;
    const bool insensitive = replay_holds(component, UI_ATTR_SENSITIVE) && _ui_attr_retrieve_int(component, UI_ATTR_SENSITIVE) == 0;
    // Sensitivity is raised just for the active test, so that being insensitive does not by itself
    // rule the component out. It must be put back before returning, because this is a question
    // about the component and not a change to it.
    if (insensitive)
        (void)_ui_attr_modify_int(component, UI_ATTR_SENSITIVE, 1);
    const bool active = _ui_krn_is_active(component) != 0;
    if (insensitive)
        (void)_ui_attr_modify_int(component, UI_ATTR_SENSITIVE, 0);
    return active;
}

// Walks the circular list whose head is command->queue, so an empty list ends at once with null.
// It stops at the first good match and otherwise falls back on what it noted on the way. With A in
// a popup, B outside but invisible, and C outside and active, it returns C; without C it returns
// B, and with A alone it returns A.
_uiCmdComponent* choose_registration(uicmd_command* command)
{
    _uiCmdComponent* outside_popup = nullptr;
    _uiCmdComponent* inside_popup = nullptr;
    for (_uiCmdComponent* registration = command->queue.forward; registration != &command->queue;
         registration = registration->forward) {
        const db_handle component = registration->component;
        // Dead handles and labels are not even noted as fallbacks, so a command registered on
        // labels alone has nothing to replay on.
        if (!db_is_key_handle(component) || _ui_krn_get_class_id(component) == CLASS_LABEL)
            continue;
        // A component in a popup is not tested for being visible or active; it is kept as the last
        // resort.
        if (_ui_krn_in_popup(component) != 0) {
            if (inside_popup == nullptr)
                inside_popup = registration;
            continue;
        }
        if (visible_and_active(component))
            return registration;
        if (outside_popup == nullptr)
            outside_popup = registration;
    }
    return outside_popup != nullptr ? outside_popup : inside_popup;
}

} // namespace

// ---- Words ----

const char* _uicmd_action_word(int32_t action)
{
    if (action == ACTION_HOVER)
        return "CommandHover";
    // Actions below the hover action share one word, so their number is lost in the line: 5 is
    // written as "Command" and read back as 0. Action 137 has no word.
    return action < ACTION_HOVER ? "Command" : nullptr;
}

int _uicmd_action_from_word(const char* word, int32_t* action)
{
    if (word == nullptr)
        return -1;
    if (std::strcmp(word, "CommandHover") == 0) {
        *action = ACTION_HOVER;
        return 0;
    }
    if (std::strcmp(word, "Command") == 0) {
        *action = 0;
        return 0;
    }
    return -1;
}

int _uicmd_is_command_word(const char* word)
{
    // This is a prefix test, looser than _uicmd_action_from_word: "CommandX" passes here but gets
    // -1 there.
    return word != nullptr && cstr_starts_with(word, "Command") != 0 ? 1 : 0;
}

// ---- Writing ----

int _uicmd_trail_write_command_value(uicmd_command* command, int32_t action, const uicmd_value* value)
{
    // A hover line carries the command's own hover flag and ignores the value, which may therefore
    // be null for this action.
    if (action == ACTION_HOVER)
        return _ui_trail_write_value_by_type(0, int_argument(_uicmd_command_get_hover(command)), UI_TRL_INT, 0, 1);
    return _uicmd_trail_write_value_by_kind(command, value);
}

int _uicmd_trail_write_value_by_kind(uicmd_command* command, const uicmd_value* value)
{
    static const char* const caller = "_ui_trail_write_command";
    // A command without a value is no error, but the caller still needs the -1 to know that
    // nothing was written and the line is still open.
    if (command->kind == UICMD_KIND_NONE)
        return -1;
    const kind_row* row = row_of(command->kind);
    if (row == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Unknown command value type, %d for cmd '%s'", caller, command->kind,
                    _uicmd_command_debug_name(command));
        return -1;
    }
    // The test of also_accepted against 0 keeps a value of type 0 from matching a row that has no
    // second type.
    if (value == nullptr || (value->type != row->accepted && (row->also_accepted == 0 || value->type != row->also_accepted))) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - conflicting cmd and value type for cmd '%s'\n", caller,
                    _uicmd_command_debug_name(command));
        return -1;
    }
    switch (row->codec) {
    case UI_TRL_INT:
        return _ui_trail_write_value_by_type(0, int_argument(value->integer), UI_TRL_INT, 0, 1);
    // A double goes by its address, unlike the integer above, which is packed into the pointer.
    case UI_TRL_DOUBLE:
        return _ui_trail_write_value_by_type(0, &value->real, UI_TRL_DOUBLE, 0, 1);
    case UI_TRL_STRING:
        return _ui_trail_write_value_by_type(0, value->text, UI_TRL_STRING, 0, 1);
    case UI_TRL_WSTRING:
        return _ui_trail_write_value_by_type(0, value->wide, UI_TRL_WSTRING, 0, 1);
    // Only the multi select row gets here. Its codec type combines the array and string types, and
    // the first argument gives the number of texts.
    default:
        return _ui_trail_write_value_by_type(xar_count(&value->texts), value->texts, row->codec, 0, 1);
    }
}

// ---- Reading ----

int _uicmd_trail_read_command_value(const char16_t** cursor, uicmd_command* command, int32_t action, uicmd_context*,
                                    uicmd_value* out)
{
    // The flag goes straight into the command and *out is left untouched, so a caller that frees
    // *out afterwards must have initialised it.
    if (action == ACTION_HOVER) {
        int32_t hover = 0;
        if (_ui_trail_read_value_by_type(&hover, cursor, UI_TRL_INT) == -1)
            return -1;
        (void)_uicmd_command_set_hover(command, hover);
        return 0;
    }
    return _uicmd_trail_read_value_by_kind(cursor, command, out);
}

int _uicmd_trail_read_value_by_kind(const char16_t** cursor, uicmd_command* command, uicmd_value* out)
{
    const kind_row* row = row_of(command->kind);
    // A kind without a row counts as success with nothing read: neither the cursor nor *out
    // changes.
    if (row == nullptr)
        return 0;
    // The type is set before the read, so a failed read still leaves *out with the kind's type.
    uicmd_value_init(out, row->made);
    switch (row->codec) {
    case UI_TRL_INT:
        return _ui_trail_read_value_by_type(&out->integer, cursor, UI_TRL_INT) == -1 ? -1 : 0;
    case UI_TRL_DOUBLE:
        return _ui_trail_read_value_by_type(&out->real, cursor, UI_TRL_DOUBLE) == -1 ? -1 : 0;
    case UI_TRL_STRING:
        return _ui_trail_read_value_by_type(&out->text, cursor, UI_TRL_STRING) == -1 ? -1 : 0;
    case UI_TRL_WSTRING:
        return _ui_trail_read_value_by_type(&out->wide, cursor, UI_TRL_WSTRING) == -1 ? -1 : 0;
    default: {
        char** block = nullptr;
        // The reader allocates the block and returns the number of texts in it. A count of 0 is
        // valid and ends as an empty growable array, while -1 means failure.
        const int count = _ui_trail_read_value_by_type(&block, cursor, row->codec);
        if (count == -1)
            return -1;
        // A growable array takes the texts over; the block goes.
        auto* texts = static_cast<char**>(xar_alloc(0, sizeof(char*), 1));
        if (count > 0)
            (void)xar_append(&texts, count, block);
        // Only the table of pointers goes. The strings are now reached through the new array, and
        // freeing them here would leave it dangling.
        freemem(block);
        out->texts = texts;
        out->owns_texts = 1;
        return 0;
    }
    }
}

// ---- Replay ----

int _uicmd_command_replay_value(uicmd_command* command, uicmd_context*, const uicmd_value* value)
{
    _uiCmdComponent* registration = choose_registration(command);
    if (registration == nullptr)
        return -1;
    // From here on the result is 0, even when the component refuses the operation or lacks the
    // attribute its kind needs. Every kind but UICMD_KIND_NONE reads the value, so it must not be
    // null for those.
    const db_handle component = registration->component;
    switch (command->kind) {
    case UICMD_KIND_NONE:
        // A command without a value has nothing to set, so the registration's action decides: an
        // activation is repeated, and for another action the component is displayed and the cursor
        // moved.
        if (registration->action == UI_ACTION_ACTIVATE) {
            const ui_attr_slot arguments[] = {UI_ACTION_ACTIVATE, 0};
            (void)replay(component, arguments);
        } else {
            (void)_ui_krn_display_component(component);
            ui_attr_slot move[] = {NO_POSITION, NO_POSITION, 0, 0};
            (void)_ui_krn_class_do_operation(component, OP_MOVE_CURSOR, move);
        }
        break;
    case UICMD_KIND_TOGGLE:
        // With an item the component is told which of its items to update. Without one the
        // component itself must hold the Set attribute, and it is activated with the value instead
        // of updated.
        if (registration->item != nullptr) {
            const ui_attr_slot arguments[] = {UI_ACTION_UPDATE, reinterpret_cast<intptr_t>(registration->item),
                                              value->integer, 0};
            (void)replay(component, arguments);
        } else if (replay_holds(component, CMD_ATTR_SET)) {
            const ui_attr_slot arguments[] = {UI_ACTION_ACTIVATE, value->integer, 0};
            (void)replay(component, arguments);
        }
        break;
    case UICMD_KIND_BROWSE_SELECT:
        if (replay_holds(component, CMD_ATTR_SELECTED_NAMES)) {
            // Null and empty text both mean that nothing is selected, sent as a count of 0 with no
            // array. Otherwise the address of value->text serves as an array of one name.
            const bool none = value->text == nullptr || value->text[0] == '\0';
            const ui_attr_slot arguments[] = {UI_ACTION_SELECT, none ? 0 : 1,
                                              none ? 0 : reinterpret_cast<intptr_t>(&value->text), 0};
            (void)replay(component, arguments);
        }
        break;
    case UICMD_KIND_INTEGER: {
        // The longest 32-bit integer, -2147483648, takes 11 characters and a terminator, so the
        // text fits.
        char text[32];
        (void)btk_snprintf(text, sizeof text, "%d", value->integer);
        (void)replay_number(component, text, value->integer);
        break;
    }
    case UICMD_KIND_DOUBLE: {
        // "%g" keeps six significant digits: 3.14159265 reaches a component with Value as
        // "3.14159", while another component gets the exact bits of the double.
        char text[512];
        (void)btk_snprintf(text, sizeof text, "%g", value->real);
        (void)replay_number(component, text, std::bit_cast<ui_attr_slot>(value->real));
        break;
    }
    case UICMD_KIND_MULTI_SELECT:
        if (replay_holds(component, CMD_ATTR_SELECTED_NAMES)) {
            const ui_attr_slot arguments[] = {UI_ACTION_SELECT, xar_count(&value->texts),
                                              reinterpret_cast<intptr_t>(value->texts), 0};
            (void)replay(component, arguments);
        }
        break;
    case UICMD_KIND_STRING:
        if (replay_holds(component, CMD_ATTR_VALUE))
            (void)replay_wide_text(component, value->text);
        break;
    case UICMD_KIND_WSTRING:
        if (replay_holds(component, CMD_ATTR_VALUE)) {
            // The text is already wide and is passed without a copy. A null pointer goes through
            // as 0 here, while the narrow string case turns null into an empty text.
            const ui_attr_slot arguments[] = {UI_ACTION_UPDATE, reinterpret_cast<intptr_t>(value->wide), 0};
            (void)replay(component, arguments);
        }
        break;
    default:
        break;
    }
    return 0;
}

} // namespace uicmd
