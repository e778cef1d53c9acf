// This module implements a command's value: its value function or the
// toolkit's, the values it keeps per palette and its default, and the
// value taken from a component.
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "coretools/services/qor_registry.h"
#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_palette.h"
#include "ui/commands/cmd_value.h"
#include "ui/commands/internal/cmd_attr_ids.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace uicmd {

namespace {

// The helpers below put the public entry point's name in their messages, not their own.
const char* const kComponentValue = "_uicmd_command_get_component_value";

bool holds(db_handle component, int32_t attribute)
{
    return _ui_krn_has_attr(component, attribute) != 0;
}

// The palette's entry through which a walk stores an executed value.
struct store_walk {
    // Both pointers are borrowed: the record lives on the stack of
    // _uicmd_command_store_palette_values for the length of one walk.
    uicmd_command* command;
    const uicmd_value* value;
};

// Answers 1 on every path, so a palette that is passed over does not look different to the walk
// from one that took the value.
int store_in_palette(uicmd_palette_handle palette, void* datum)
{
    const auto* walk = static_cast<store_walk*>(datum);
    // A palette takes the value only if it lists the command and the value has the type that
    // belongs to the command's kind. This keeps kept values of one type per command.
    if (_uicmd_palette_find_command(palette, walk->command) != 1 ||
        walk->value->type != _uicmd_kind_value_type(walk->command->kind))
        return 1;
    uicmd_value_and_pal* entry = nullptr;
    // An existing entry is overwritten in place, and only a palette without one gets a new entry,
    // so a palette has at most one.
    if (_uicmd_command_find_palette_value(walk->command, palette, &entry) >= 0)
        uicmd_value_copy(&entry->value, walk->value);
    else
        (void)_uicmd_command_add_palette_value(walk->command, palette, walk->value);
    return 1;
}

// The toggle's Set: of the item _LastEnteredItem names when the component
// keeps one, else its own.
int toggle_value(db_handle component, uicmd_value* value)
{
    int32_t set = 0;
    int result = -1;
    char* item = nullptr;
    // The inquiry's result is ignored on purpose of the fallback: if it fails or names nothing,
    // item stays null or empty and the component's own Set is read below.
    if (holds(component, CMD_ATTR_LAST_ENTERED_ITEM_ID))
        (void)_ui_krn_class_inquire(component, CMD_ATTR_LAST_ENTERED_ITEM, &item, nullptr);
    if (item != nullptr && item[0] != '\0') {
        // The item's name and the address of set travel as integer slots, and the operation writes
        // its answer through that address. Both must therefore stay alive until the call returns,
        // so item is freed only afterwards.
        ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(item), CMD_ATTR_SET, reinterpret_cast<intptr_t>(&set), 0};
        result = _ui_krn_class_do_operation(component, CMD_OP_ITEM_INQUIRE, arguments);
    } else {
        result = _ui_krn_class_inquire(component, CMD_ATTR_SET, &set, nullptr);
    }
    freemem(item);
    if (result != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: error inquring UI_set_Attr of component <%s>", kComponentValue,
                    _ui_msg_component_path(component));
        return -1;
    }
    // Written only after success; on an error the type keeps the "none" that
    // _uicmd_command_get_component_value gave it.
    value->type = UI_CMD_VAL_BOOL;
    value->integer = set;
    return 0;
}

int browse_select_value(db_handle component, uicmd_value* value)
{
    // A component without the attribute, or a label, is no error: the answer is 0 with a value of
    // type none.
    if (!holds(component, CMD_ATTR_SELECTED_NAMES) || _ui_krn_get_class_id(component) == KRN_CLASS_LABEL)
        return 0;
    char** names = nullptr;
    const int count = _ui_attr_inquire(component, CMD_ATTR_SELECTED_NAMES, &names);
    if (count < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: error inquiring UI_sel_names_Attr of component <%s>", kComponentValue,
                    _ui_msg_component_path(component));
        return -1;
    }
    // An empty selection is an error for this kind, while multi_select_value accepts it and gives
    // an empty value.
    if (count == 0 || names == nullptr || names[0] == nullptr) {
        (void)_ui_attr_free(CMD_ATTR_SELECTED_NAMES, &names, count);
        uimsg_error(UIMSG_UI_INTERNAL, "%s: no selection found for BrowseSelect command on component <%s>",
                    kComponentValue, _ui_msg_component_path(component));
        return -1;
    }
    value->type = UI_CMD_VAL_STRING;
    // Only the first name counts, so a selection of "a" and "b" gives "a". It is copied because
    // the names are freed on the next line.
    value->text = cstr_dup(names[0]);
    (void)_ui_attr_free(CMD_ATTR_SELECTED_NAMES, &names, count);
    return 0;
}

// The selection as the database holds it: the array is the value's, its
// texts stay the database's.
int multi_select_value(db_handle component, uicmd_value* value)
{
    char** names = nullptr;
    const int count = _ui_attr_retrieve(component, CMD_ATTR_SELECTED_NAMES, &names);
    if (count < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: error inquiring UI_sel_names_Attr of component <%s>", kComponentValue,
                    _ui_msg_component_path(component));
        return -1;
    }
    value->type = UI_CMD_VAL_STRING_ARRAY;
    // The texts belong to the database, so the flag must be off or freeing the value would free
    // them as well. The value is good only as long as the database's selection is.
    value->owns_texts = 0;
    value->texts = nullptr;
    if (count > 0 && names != nullptr) {
        // The array is made with all count elements present, so the loop can assign by index. With
        // nothing selected, or when the allocation fails, texts stays null and the result is still
        // 0.
        value->texts = static_cast<char**>(xar_alloc(count, sizeof(char*), count));
        for (int32_t i = 0; value->texts != nullptr && i < count; ++i)
            value->texts[i] = names[i];
    }
    return 0;
}

// A value the class inquiry gives, kept when the inquiry succeeds.
template <typename T>
void class_value(db_handle component, int32_t attribute, int32_t type, uicmd_value* value, T uicmd_value::*field)
{
    // Starts from zero or null and is copied to the value only on success, so a failed inquiry
    // leaves both type and field untouched.
    T answer{};
    if (_ui_krn_class_inquire(component, attribute, &answer, nullptr) != 0)
        return;
    value->type = type;
    // The member pointer picks the field that matches the type. A pointer answer, such as a text,
    // is stored as it comes, without a copy.
    value->*field = answer;
}

} // namespace

// A toolkit function id other than -1 comes first, then the command's own value function, then the
// stored value. The palette matters only to the stored value; neither function receives it.
int32_t _uicmd_command_get_value(uicmd_command* command, uicmd_palette_handle palette, uicmd_value* value)
{
    if (command->tk_value_id == -1) {
        if (command->value_function == nullptr)
            return _uicmd_command_stored_value(command, palette, value);
        uimsg_info(UIMSG_COMMAND, "%s: Invoking value function (%s) for command '%s'", "uicmd_command_get_value",
                   command->value_function_name != nullptr ? command->value_function_name : "Null",
                   _uicmd_command_debug_name(command));
        return command->value_function(command, value);
    }
    static bool s_looked_up = false;
    static UicmdTkValueFn* s_toolkit = nullptr;
    // The lookup is tried once per process and a failure is remembered too. The missing binding is
    // thus reported once, and a binding made later is not noticed.
    if (!s_looked_up) {
        s_looked_up = true;
        // The bound function is called to obtain the address of the real value function, which is
        // kept and called directly from then on.
        if (qor_is_bound("call_tk_value_command_func") != 0)
            s_toolkit = reinterpret_cast<UicmdTkValueFn*>(
                reinterpret_cast<void (*)()>(qor_call("call_tk_value_command_func")));
        else
            uimsg_error(UIMSG_COMMAND, "%s: call_tk_value_func was not bound", "_uicmd_command_get_value");
    }
    // Without the toolkit's function the answer is 0 and the output value is not written, so the
    // caller should initialise it beforehand.
    if (s_toolkit == nullptr)
        return 0;
    uimsg_info(UIMSG_COMMAND, "%s: Invoking tk value function ID=%d for command '%s'", "_uicmd_command_get_value",
               command->tk_value_id, _uicmd_command_debug_name(command));
    return s_toolkit(command->tk_app_id, command->tk_value_id, command, value);
}

// The output shares memory with the stored value, so the caller must not free it, and must copy it
// to keep it beyond a change of that value.
int _uicmd_command_stored_value(uicmd_command* command, uicmd_palette_handle palette, uicmd_value* value)
{
    const uicmd_value* taken = &command->default_value;
    // A non-null array, even an empty one, marks a command that keeps values per palette. Other
    // commands have just the default.
    if (command->palette_values != nullptr) {
        uicmd_value_and_pal* entry = nullptr;
        // A palette seen for the first time gets an entry started from the default. This call
        // still answers from the default itself, so it does not depend on whether adding the entry
        // succeeded.
        if (_uicmd_command_find_palette_value(command, palette, &entry) >= 0)
            taken = &entry->value;
        else if (palette != nullptr)
            (void)_uicmd_command_add_palette_value(command, palette, &command->default_value);
    }
    // Shallow: the output shares the stored text or array.
    std::memcpy(value, taken, sizeof(uicmd_value));
    return 0;
}

void _uicmd_command_default_value(uicmd_command* command, uicmd_value** value)
{
    *value = &command->default_value;
}

// Gives the index of the palette's entry, or -1. The pointer handed out leads into a growable
// array, so it must not be used after another entry is added.
int32_t _uicmd_command_find_palette_value(uicmd_command* command, uicmd_palette_handle palette,
                                          uicmd_value_and_pal** entry)
{
    for (int32_t i = 0; i < xar_count(&command->palette_values); ++i) {
        if (command->palette_values[i].palette == palette) {
            if (entry != nullptr)
                *entry = &command->palette_values[i];
            return i;
        }
    }
    return -1;
}

int _uicmd_command_add_palette_value(uicmd_command* command, uicmd_palette_handle palette, const uicmd_value* value)
{
    // A value of another type than the kind's, or a palette that already has an entry, is passed
    // over with the same 0 as a success. An existing value is not replaced here; store_in_palette
    // does that.
    if (value->type != _uicmd_kind_value_type(command->kind) ||
        _uicmd_command_find_palette_value(command, palette, nullptr) >= 0)
        return 0;
    uicmd_value_and_pal entry{};
    _uicmd_value_and_pal_init(&entry, value, palette);
    // The array's address is passed because appending may create or move it. If it fails, nothing
    // else holds the entry's value, so it is freed here.
    if (xar_alloc_or_append(&command->palette_values, 1, sizeof(uicmd_value_and_pal), 4, &entry) == nullptr)
        uicmd_value_free(&entry.value);
    return 0;
}

// Stores the value for the palettes of the whole context, not just the given one: a toggle
// executed in one palette then shows the same state in its sibling that lists the command.
int _uicmd_command_store_palette_values(uicmd_command* command, uicmd_palette_handle palette, const uicmd_value* value)
{
    if (command->palette_values == nullptr)
        return 0;
    store_walk walk = {command, value};
    (void)_uicmd_context_enum_palettes(_uicmd_palette_get_context(palette), store_in_palette, &walk);
    return 0;
}

int _uicmd_command_get_component_value(uicmd_command* command, db_handle component, uicmd_value* value)
{
    // Set first so that a caller can tell "no value" by the type even when the result is 0, as for
    // a failed class inquiry or a kind without a case below.
    value->type = UI_CMD_VAL_NONE;
    switch (command->kind) {
    case UICMD_KIND_TOGGLE:
        return toggle_value(component, value);
    case UICMD_KIND_BROWSE_SELECT:
        return browse_select_value(component, value);
    case UICMD_KIND_INTEGER:
        class_value(component, CMD_ATTR_INTEGER, UI_CMD_VAL_INT, value, &uicmd_value::integer);
        return 0;
    case UICMD_KIND_DOUBLE:
        class_value(component, CMD_ATTR_DOUBLE, UI_CMD_VAL_DOUBLE, value, &uicmd_value::real);
        // class_value returns nothing, so the type shows whether the inquiry succeeded; the words
        // are set only along with a real number.
        if (value->type == UI_CMD_VAL_DOUBLE)
            value->words[0] = value->words[1] = -1;
        return 0;
    case UICMD_KIND_MULTI_SELECT:
        return multi_select_value(component, value);
    case UICMD_KIND_STRING:
        class_value(component, CMD_ATTR_STRING, UI_CMD_VAL_STRING, value, &uicmd_value::text);
        return 0;
    case UICMD_KIND_WSTRING:
        // The wide string attribute is preferred when the component has it; otherwise the general
        // value attribute is read as wide text.
        class_value(component, holds(component, CMD_ATTR_WIDE_STRING) ? CMD_ATTR_WIDE_STRING : CMD_ATTR_VALUE, UI_CMD_VAL_WSTRING,
                    value, &uicmd_value::wide);
        return 0;
    default:
        return 0;
    }
}

} // namespace uicmd
