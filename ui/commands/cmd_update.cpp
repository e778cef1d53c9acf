// This module implements component updates: one registration from a
// state and a value, a command's registrations after an execution, one
// component inside its palette's scope, and the palette and interface
// updates of idle time with their timing report.
#include "ui/commands/cmd_update.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_time.h"
#include "ui/commands/cmd_access.h"
#include "ui/commands/cmd_attributes.h"
#include "ui/commands/cmd_value.h"
#include "ui/commands/internal/cmd_attr_ids.h"
#include "ui/commands/internal/cmd_attr_store.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/loop_attr_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_menu.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_global.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"
#include "zarevud/rtlcore/xar.h"

namespace uicmd {

namespace {

// Brings registered components into line with their command's access state and value. The state
// and value are worked out into one input, which _uicmd_command_update_component applies to a
// registration: sensitivity and visibility first, then shared attributes, then the value.
// _uicmd_command_update shares that input among a command's registrations, while the single
// component update keeps a palette's scope open across calls until
// _uicmd_command_one_component_update_end closes it. The interface update walks contexts, palettes
// and commands, with each palette's commands run between its access functions. These paths share
// the current palette and the action context stack, so the order of opening and closing matters.
enum : int32_t {
    UPDATE_ATTR_EDITABLE = 14,
    UPDATE_ATTR_USER_INPUT = 30,
    UPDATE_ATTR_MIXED_VALUE = 177,
    UPDATE_ATTR_SHOWN = 286,
    UPDATE_ATTR_CMD_UPDATE_ON_OPEN = 352,
    UPDATE_ATTR_CHILD_MENU_ID = 432,
    UPDATE_ATTR_CMD_UPDATE_MODE = 549,
    UPDATE_OP_ITEM_MODIFY = 2201,
    UPDATE_CLASS_CASCADE_BUTTON = 2,
    UPDATE_CLASS_LABEL = 10,
    // The interface update's global action.
    UPDATE_GLOBAL_ACTION = 65,
};

constexpr ui_hidden_name kTimingSwitch = ui_hide_name("UI_CMD_UPDATE_TIMING");
constexpr ui_hidden_name kTimingFile = ui_hide_name("UI_CMD_UPDATE_TIMING_FILE");

const char* const kUpdateComponent = "_uicmd_command_update_component";

// The class functions take integer data in the pointer itself, while doubles go by address.
const void* int_data(int32_t value)
{
    return reinterpret_cast<const void*>(static_cast<intptr_t>(value));
}

// An integer of the item (through the item inquiry) or of the component
// (through its class): true when read.
bool read_int(db_handle component, const char* item, int32_t attribute, int32_t* value)
{
    if (item != nullptr) {
        ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(item), attribute, reinterpret_cast<intptr_t>(value), 0};
        // The item inquiry stores its answer through the address in the third slot. Callers preset
        // the variable, since it may be left as it was when the read fails.
        return _ui_krn_class_do_operation(component, CMD_OP_ITEM_INQUIRE, arguments) == 0;
    }
    return _ui_krn_class_inquire(component, attribute, value, nullptr) == 0;
}

// Writes an integer to the item or through the component's class.
bool write_int(db_handle component, const char* item, int32_t attribute, int32_t value)
{
    if (item != nullptr) {
        ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(item), attribute, value, 0};
        return _ui_krn_class_do_operation(component, UPDATE_OP_ITEM_MODIFY, arguments) == 0;
    }
    return _ui_krn_class_modify(component, attribute, int_data(value), 0) == 0;
}

int32_t int_attr_or(db_handle component, int32_t attribute, int32_t fallback)
{
    int32_t value = fallback;
    // Asking first whether the component holds the attribute keeps the class from being queried
    // for one it lacks; a failed inquiry also gives the fallback.
    if (_ui_krn_has_attr(component, attribute) == 0 || _ui_krn_class_inquire(component, attribute, &value, nullptr) != 0)
        return fallback;
    return value;
}

void report_write(const char* attribute_name, db_handle component)
{
    uimsg_error(UIMSG_UI_INTERNAL, "%s: error modifying %s of component <%s>", kUpdateComponent, attribute_name,
                _ui_msg_component_path(component));
}

// The command's defaults name the CascadeButton class: only then is a
// CascadeButton hidden with its command.
bool defaults_name_cascade(uicmd_command* command)
{
    int32_t class_id = 0;
    // The stored test comes first, so a command without a default for the class id answers false
    // without an inquiry.
    return uicmd_default_attr_stored(command, nullptr, UI_ATTR_CLASS_ID) != 0 &&
           uicmd_default_inquire(command, nullptr, UI_ATTR_CLASS_ID, &class_id) == 0 &&
           class_id == UPDATE_CLASS_CASCADE_BUTTON;
}

// Copies the shared attributes of the group's source into its defaults and
// onto the component: true when one changed on the component.
bool push_shared_attributes(uicmd_command* command, db_handle component)
{
    bool changed = false;
    for (int32_t i = 0; i < xar_count(&command->shared_attributes); ++i) {
        const int32_t attribute = command->shared_attributes[i];
        // The attribute's type decides how its value is carried and compared; a failed inquiry of
        // the source skips that attribute and goes on with the next.
        const int32_t type = store_type_of(attribute);
        if (cmd_type_is_integer(type)) {
            int32_t wanted = 0;
            int32_t current = 0;
            if (uicmd_default_inquire(command->shared_source, nullptr, attribute, &wanted) != 0)
                continue;
            (void)uicmd_default_modify(command, nullptr, attribute, wanted);
            // The component is written when its value cannot be read or differs. Equal values are
            // left alone, so they do not count as a change below.
            if (_ui_krn_class_inquire(component, attribute, &current, nullptr) != 0 || current != wanted)
                changed |= _ui_krn_class_modify(component, attribute, int_data(wanted), 0) == 0;
        } else if (type == CMD_TYPE_DOUBLE) {
            double wanted = 0.0;
            double current = 0.0;
            if (uicmd_default_inquire(command->shared_source, nullptr, attribute, &wanted) != 0)
                continue;
            (void)uicmd_default_modify(command, nullptr, attribute, wanted);
            // The comparison is exact, and the value is handed over by its address.
            if (_ui_krn_class_inquire(component, attribute, &current, nullptr) != 0 || current != wanted)
                changed |= _ui_krn_class_modify(component, attribute, &wanted, 0) == 0;
        } else if (type == CMD_TYPE_STRING || type == CMD_TYPE_WSTRING || type == CMD_TYPE_POINTER) {
            void* wanted = nullptr;
            void* current = nullptr;
            if (uicmd_default_inquire(command->shared_source, nullptr, attribute, &wanted) != 0)
                continue;
            (void)uicmd_default_modify(command, nullptr, attribute, wanted);
            (void)_ui_krn_class_inquire(component, attribute, &current, nullptr);
            // Pointer equality settles data pointers and the cases where one side is null. Two
            // non-null texts are compared by content instead, because equal texts may lie at
            // different addresses.
            bool same = current == wanted;
            if (type == CMD_TYPE_STRING && current != nullptr && wanted != nullptr)
                same = std::strcmp(static_cast<char*>(current), static_cast<char*>(wanted)) == 0;
            else if (type == CMD_TYPE_WSTRING && current != nullptr && wanted != nullptr)
                same = std::char_traits<char16_t>::compare(
                           static_cast<char16_t*>(current), static_cast<char16_t*>(wanted),
                           std::char_traits<char16_t>::length(static_cast<char16_t*>(wanted)) + 1) == 0;
            // A data pointer goes by its address, a text as itself.
            if (!same)
                changed |= _ui_krn_class_modify(component, attribute, type == CMD_TYPE_POINTER ? &wanted : wanted,
                                                0) == 0;
            // Both texts must outlive the comparison and the write above, so they are freed last.
            // A data pointer is merely passed on and is not freed.
            if (type != CMD_TYPE_POINTER) {
                freemem(current);
                freemem(wanted);
            }
        } else {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: attribute '%s' not supported", kUpdateComponent,
                        store_attr_name(attribute));
        }
    }
    // The callback runs at most once per component, after the whole list, and only when at least
    // one write succeeded.
    if (changed && command->shared_changed != nullptr)
        command->shared_changed(command, command->shared_source, _ui_krn_get_name(_ui_krn_get_device(component)),
                                _ui_krn_get_name(component), command->shared_user_data);
    return changed;
}

bool holds_selection(db_handle component)
{
    // Labels are left out even when they hold the attribute.
    return _ui_krn_has_attr(component, CMD_ATTR_SELECTED_NAMES) != 0 &&
           _ui_krn_get_class_id(component) != UPDATE_CLASS_LABEL;
}

// A text attribute read through the class and written when the component
// has none or another (an absent value counts as empty): 1 when written,
// 0 when equal, -1 when the write failed.
template <typename Char>
int push_text(db_handle component, int32_t attribute, const Char* text, const char* attribute_name)
{
    static const Char empty[] = {0};
    const Char* wanted = text != nullptr ? text : empty;
    Char* current = nullptr;
    (void)_ui_krn_class_inquire(component, attribute, &current, nullptr);
    const size_t length = std::char_traits<Char>::length(wanted);
    // Comparing the lengths first keeps a prefix from counting as equal: a current "abc" against a
    // wanted "ab" differs, 3 against 2. A component whose text reads as null is written even when
    // the wanted text is empty.
    const bool same = current != nullptr && std::char_traits<Char>::length(current) == length &&
                      std::char_traits<Char>::compare(current, wanted, length) == 0;
    // Freed before the branches, so each way out has released it.
    freemem(current);
    if (same)
        return 0;
    if (_ui_krn_class_modify(component, attribute, wanted, 0) != 0) {
        report_write(attribute_name, component);
        return -1;
    }
    return 1;
}

// Pushes the value by the command's kind: -1 when a write failed, else 1
// when the component changed, 0 when not.
int push_value(uicmd_command* command, db_handle component, const char* item, const uicmd_value* value)
{
    switch (command->kind) {
    case UICMD_KIND_TOGGLE: {
        // A mixed toggle has a third state beside 0 and 1, kept in a separate attribute of the
        // component.
        const bool mixed_kind = (command->flags & UICMD_FLAG_MIXED_TOGGLE) != 0;
        int32_t mixed = 0;
        if (mixed_kind)
            (void)read_int(component, item, UPDATE_ATTR_MIXED_VALUE, &mixed);
        // On an ordinary toggle any nonzero value means set, so 5 is pushed as 1. On a mixed
        // toggle 5 falls through to the mixed state below.
        if (!mixed_kind || value->integer == 0 || value->integer == 1) {
            const int32_t wanted = value->integer != 0 ? 1 : 0;
            // The preset -1 equals neither 0 nor 1, so a read that fails and stores nothing leads
            // to a write.
            int32_t set = -1;
            (void)read_int(component, item, CMD_ATTR_SET, &set);
            // A component that shows the mixed state is written even when Set already matches:
            // with set 1, mixed 1 and wanted 1 the write still happens. For an ordinary toggle
            // mixed stays 0 and Set alone decides.
            if (set == wanted && mixed == 0)
                return 0;
            if (!write_int(component, item, CMD_ATTR_SET, wanted)) {
                report_write("UI_set_Attr", component);
                return -1;
            }
            return 1;
        }
        if (mixed != 0)
            return 0;
        if (!write_int(component, item, UPDATE_ATTR_MIXED_VALUE, 1)) {
            report_write("UI_mixed_value_Attr", component);
            return -1;
        }
        return 1;
    }
    case UICMD_KIND_BROWSE_SELECT: {
        // A null text leaves the component's selection as it is instead of clearing it.
        if (!holds_selection(component) || value->text == nullptr)
            return 0;
        char** names = nullptr;
        const int count = _ui_attr_inquire(component, CMD_ATTR_SELECTED_NAMES, &names);
        // The selection matches only when it is exactly this one name. With A and B selected and A
        // wanted, the component is written.
        const bool same = count == 1 && names != nullptr && names[0] != nullptr && std::strcmp(names[0], value->text) == 0;
        // The names are compared before this point because they are released here; a negative
        // count means there is nothing to release.
        if (count >= 0)
            (void)_ui_attr_free(CMD_ATTR_SELECTED_NAMES, &names, count);
        if (same)
            return 0;
        char* one[] = {value->text};
        if (_ui_krn_class_modify(component, CMD_ATTR_SELECTED_NAMES, one, 1) != 0) {
            report_write("UI_sel_names_Attr", component);
            return -1;
        }
        return 1;
    }
    case UICMD_KIND_INTEGER: {
        int32_t current = 0;
        // The value is written whether or not it differs. The earlier read serves the result
        // alone: 5 over 5 is written but returns 0, so the on update functions do not run.
        const bool read = _ui_krn_class_inquire(component, CMD_ATTR_INTEGER, &current, nullptr) == 0;
        if (_ui_krn_class_modify(component, CMD_ATTR_INTEGER, int_data(value->integer), 0) != 0) {
            report_write("UI_integer_Attr", component);
            return -1;
        }
        return !read || current != value->integer ? 1 : 0;
    }
    case UICMD_KIND_DOUBLE: {
        double current = 0.0;
        // As with the integer, the write is unconditional and the read decides the result. A NaN
        // is unequal to itself, so pushing one counts as a change each time.
        const bool read = _ui_krn_class_inquire(component, CMD_ATTR_DOUBLE, &current, nullptr) == 0;
        if (_ui_krn_class_modify(component, CMD_ATTR_DOUBLE, &value->real, 0) != 0) {
            report_write("UI_double_Attr", component);
            return -1;
        }
        return !read || current != value->real ? 1 : 0;
    }
    case UICMD_KIND_MULTI_SELECT: {
        if (!holds_selection(component))
            return 0;
        const int32_t wanted_count = xar_count(&value->texts);
        bool changed = false;
        // A null or empty entry is reported but does not stop the push. Marking the value as
        // changed skips the comparison below, and the array is passed on as it stands.
        for (int32_t i = 0; i < wanted_count; ++i) {
            if (value->texts[i] == nullptr || value->texts[i][0] == '\0') {
                uimsg_error(UIMSG_APPLICATION, "%s: invalid NULL or empty string in value string array on command '%s'",
                            kUpdateComponent, _uicmd_command_debug_name(command));
                changed = true;
            }
        }
        char** names = nullptr;
        const int count = _ui_attr_inquire(component, CMD_ATTR_SELECTED_NAMES, &names);
        // The loop below indexes both arrays with one counter, so it may run only when the counts
        // agree. A failed inquiry, with its negative count, also ends up as a change.
        if (count != wanted_count)
            changed = true;
        // Order matters: a, b against b, a is a change.
        for (int32_t i = 0; !changed && i < count; ++i)
            changed = names[i] == nullptr || value->texts[i] == nullptr || std::strcmp(names[i], value->texts[i]) != 0;
        if (count >= 0)
            (void)_ui_attr_free(CMD_ATTR_SELECTED_NAMES, &names, count);
        if (!changed)
            return 0;
        if (_ui_krn_class_modify(component, CMD_ATTR_SELECTED_NAMES, value->texts, wanted_count) != 0) {
            report_write("UI_sel_names_Attr", component);
            return -1;
        }
        return 1;
    }
    case UICMD_KIND_STRING:
        return push_text<char>(component, CMD_ATTR_STRING, value->text, "UI_string_Attr");
    case UICMD_KIND_WSTRING:
        // Components without the wide string attribute get the text through Value instead.
        return push_text<char16_t>(
            component, _ui_krn_has_attr(component, CMD_ATTR_WIDE_STRING) != 0 ? CMD_ATTR_WIDE_STRING : CMD_ATTR_VALUE,
            value->wide, "UI_wstring_Attr/UI_value_Attr");
    // A command without a value reports no change, so its on update functions are not run from
    // here.
    default:
        return 0;
    }
}

// The value an update pushes: type 0 unless the state lets it through.
void value_to_push(uicmd_command* command, uicmd_palette_handle palette, int32_t state, uicmd_value* value,
                   const char* caller)
{
    // Set before the first return, so that callers can free the value whichever way this function
    // ends.
    uicmd_value_init(value, UI_CMD_VAL_NONE);
    // The same condition guards the push in _uicmd_command_update_component. The two must change
    // together, or a value of type none would be pushed.
    if (state != ACCESS_AVAILABLE && (command->flags & UICMD_FLAG_PUSH_ALWAYS) == 0)
        return;
    uicmd_value_init(value, _uicmd_kind_value_type(command->kind));
    if (value->type == UI_CMD_VAL_NONE)
        return;
    uicmd_value fetched;
    uicmd_value_init(&fetched, value->type);
    (void)_uicmd_command_get_value(command, palette, &fetched);
    // The stored value comes as a shallow copy: the push keeps its own.
    uicmd_value_copy(value, &fetched);
    // With a value function or a tk_value_id other than -1 the fetched value belongs to this
    // function. Otherwise it shares the command's storage, and freeing it would destroy the value
    // the command still holds.
    if (command->value_function != nullptr || command->tk_value_id != -1)
        uicmd_value_free(&fetched);
    // The missing value is reported and the update goes on; push_value then leaves the selection
    // alone.
    if (command->kind == UICMD_KIND_BROWSE_SELECT && value->text == nullptr)
        uimsg_error(UIMSG_APPLICATION, "%s - no value set for BrowseSelect command <%s>", caller,
                    _uicmd_command_debug_name(command));
}

// ---- Deferred registrations ----

bool deferred(const _uiCmdComponent* registration)
{
    // A component outside a popup is updated now. One inside waits when its popup is gone, or when
    // the popup is unmanaged and asks for updates on opening.
    if (_ui_krn_in_popup(registration->component) == 0)
        return false;
    const db_handle popup = _ui_krn_get_popup_ancestor(registration->component);
    if (!db_is_key_handle(popup))
        return true;
    // Without the attribute the fallback 0 applies, so a closed popup that did not ask for updates
    // on opening is still updated now.
    return _ui_krn_is_managed(popup) == 0 && int_attr_or(popup, UPDATE_ATTR_CMD_UPDATE_ON_OPEN, 0) != 0;
}

// found stays null when the command has no registrations in the walk or when they are all
// deferred.
struct first_walk {
    _uiCmdComponent* found;
};

// Returning 1 lets the walk go on, and 0 ends it with the registration just stored.
int find_first_undeferred(uicmd_command*, uicmd_palette_handle, _uiCmdComponent* registration, void* datum)
{
    if (deferred(registration))
        return 1;
    static_cast<first_walk*>(datum)->found = registration;
    return 0;
}

// Borrows the caller's input for the length of the walk, so the input's value may be freed only
// after the walk has ended.
struct update_walk {
    const uicmd_update_input* input;
};

// There is no test for deferral here: once one registration needs the update, the deferred ones in
// the walk get it too. The result is 1 even after a failed update, so one bad component does not
// stop the others.
int update_each(uicmd_command* command, uicmd_palette_handle palette, _uiCmdComponent* registration, void* datum)
{
    (void)_uicmd_command_update_component(command, palette, registration, static_cast<update_walk*>(datum)->input);
    return 1;
}

// ---- Timing ----

struct command_timing {
    uicmd_command* command;
    int32_t milliseconds;
};

// One entry per palette update. The commands array starts null, grows as commands are timed, and
// is freed by _uicmd_palette_timing_report.
struct palette_timing {
    uicmd_palette_handle palette;
    command_timing* commands; // growable
    int32_t milliseconds;
};

bool timing_on()
{
    // Both variables must be set, since the report has nowhere to go but the file.
    return _ui_getenv_hidden(kTimingSwitch) != nullptr && _ui_getenv_hidden(kTimingFile) != nullptr;
}

int32_t milliseconds_since(double start)
{
    // The cast drops fractions of a millisecond: 0.0019 seconds counts as 1.
    return static_cast<int32_t>((ct_time_seconds() - start) * 1000.0);
}

// The interface update's per-command function, handed {timing, palette}.
int update_command_of_palette(void* value, void* datum)
{
    auto* command = static_cast<uicmd_command*>(value);
    const auto* pair = static_cast<uicmd_palette_datum*>(datum);
    auto** timing = static_cast<palette_timing**>(pair->datum);
    // _uicmd_palette_update_func appends the palette's entry before it calls this function, so the
    // last entry is the palette being updated. Without an entry there is nowhere to store the
    // time.
    const bool timed = timing != nullptr && xar_count(timing) > 0;
    const double start = timed ? ct_time_seconds() : 0.0;
    (void)_uicmd_command_update(command, pair->palette, _uicmd_palette_get_context(pair->palette));
    if (timed) {
        const command_timing entry = {command, milliseconds_since(start)};
        palette_timing* last = static_cast<palette_timing*>(xar_last(timing));
        (void)xar_alloc_or_append(&last->commands, 1, sizeof(command_timing), 16, &entry);
    }
    // The command's own result is dropped, so the enumeration goes on with the next command.
    return 1;
}

int update_palette_of_context(uicmd_palette_handle palette, void* datum)
{
    uicmd_palette* record = _uicmd_lookup_palatte(palette);
    // Returning 1 for a palette that is gone, or that is inactive and needs no update, passes over
    // it and lets the enumeration continue.
    if (record == nullptr || (record->active == 0 && record->update_needed == 0))
        return 1;
    // Runs the access stages, does not force, and gives no command list, so the whole palette is
    // enumerated. A result of 0 becomes 1 here; -1 alone is passed up as a failure.
    return _uicmd_palette_update_func(palette, 1, nullptr, 0, 0, update_command_of_palette, datum) == -1 ? -1 : 1;
}

int update_context(uicmd_context* context, UicmdPaletteVisitFn*, void* datum)
{
    // A context without palettes is passed over and does not count as an error.
    if (context->palettes == nullptr)
        return 1;
    return _uicmd_list_enum(context->palettes, update_palette_of_context, datum) == -1
               ? -1
               : 1;
}

} // namespace

// ---- One registration ----

int _uicmd_command_update_component(uicmd_command* command, uicmd_palette_handle, _uiCmdComponent* registration,
                                    const uicmd_update_input* input)
{
    const db_handle component = registration->component;
    const char* item = registration->item;
    // A failed write of sensitivity or visibility, or a failed push, turns this to 0 without
    // ending the update.
    int result = 1;
    // A disallowed command still looks sensitive; its input is held back through the user input
    // attribute further down.
    const bool sensitive = input->state == ACCESS_DISALLOW || input->state == ACCESS_AVAILABLE;
    bool visible = input->state > 0;
    if (_ui_krn_get_class_id(component) == UPDATE_CLASS_CASCADE_BUTTON) {
        const int32_t cascade_sensitive = int_attr_or(component, CMD_ATTR_CASCADE_SENSITIVE, 0);
        // Takes over the button's present sensitivity, so it must run before the sensitivity write
        // below. The fallback 0 keeps a button without the attribute out of this branch.
        if (cascade_sensitive != 0 && cascade_sensitive != 1)
            (void)write_int(component, nullptr, CMD_ATTR_CASCADE_SENSITIVE,
                            int_attr_or(component, UI_ATTR_SENSITIVE, 1));
        // The state alone hides a cascade button only when the command's defaults name that class.
        if (!visible && !defaults_name_cascade(command))
            visible = true;
        // A button still meant to be visible follows its child menu: a menu that is not shown
        // hides it, while a button without a live menu stays visible.
        if (visible) {
            const auto menu = static_cast<db_handle>(int_attr_or(component, UPDATE_ATTR_CHILD_MENU_ID, 0));
            if (menu != 0 && db_is_key_handle(menu))
                visible = int_attr_or(menu, UPDATE_ATTR_SHOWN, 0) != 0;
        }
    }
    // The preset -1 differs from both 0 and 1. Writing only on a failed read or a difference
    // spares the component a needless change.
    int32_t current = -1;
    if (!read_int(component, item, UI_ATTR_SENSITIVE, &current) || current != (sensitive ? 1 : 0)) {
        if (!write_int(component, item, UI_ATTR_SENSITIVE, sensitive ? 1 : 0)) {
            report_write("UI_sensitive_Attr", component);
            result = 0;
        }
    }
    // Written on the component even when the registration names an item. An available command
    // resets it to 0, which undoes an earlier disallowed state; an insensitive component keeps
    // what it had.
    if (sensitive)
        (void)write_int(component, nullptr, UPDATE_ATTR_USER_INPUT, input->state == ACCESS_DISALLOW ? 3 : 0);
    // A component with a nonzero update mode keeps its own visibility. One without the attribute
    // counts as 0 and follows the command.
    if (int_attr_or(component, UPDATE_ATTR_CMD_UPDATE_MODE, 0) == 0) {
        current = -1;
        if (!read_int(component, item, UI_ATTR_VISIBLE, &current) || current != (visible ? 1 : 0)) {
            if (!write_int(component, item, UI_ATTR_VISIBLE, visible ? 1 : 0)) {
                report_write("UI_visible_Attr", component);
                result = 0;
            }
        }
    }
    // Comes before the early return below, so shared attributes reach the component even when no
    // value is pushed.
    if (command->shared_source != nullptr)
        (void)push_shared_attributes(command, component);
    // The value has type none when the state did not let it through, and pushing it would
    // overwrite the component with an empty value. A component with the no-op attribute gets the
    // state but no value.
    if ((input->state != ACCESS_AVAILABLE && (command->flags & UICMD_FLAG_PUSH_ALWAYS) == 0) ||
        _ui_krn_has_attr(component, CMD_ATTR_NO_OP_COMMAND_ID) != 0)
        return result;
    // The editing guard: a component the user is editing keeps its text
    // while the value it was last given has not changed.
    const bool remember = command->kind != UICMD_KIND_NONE && _ui_krn_has_attr(component, UPDATE_ATTR_EDITABLE) != 0;
    // Being edited means that the focus component's owner is this component. Suppose 5 was pushed
    // last and the user is typing 12: while the command's value stays 5 the typed text is kept,
    // and once it becomes 6 the push goes ahead. Before the first push last_value has type none,
    // so the guard does not hold it back.
    if (remember && int_attr_or(component, UPDATE_ATTR_EDITABLE, 0) != 0) {
        const db_handle focus = uiloop::_ui_get_focus_component();
        if (db_is_key_handle(focus) && _ui_krn_get_owner(focus) == component &&
            registration->last_value.type != UI_CMD_VAL_NONE &&
            registration->last_value.type == input->value.type &&
            uicmd_value_compare(&registration->last_value, &input->value) == 0)
            return result;
    }
    const int pushed = push_value(command, component, item, &input->value);
    if (pushed == -1)
        result = 0;
    // Stored as a copy, because the caller frees its input after the update. It is kept even when
    // the component already showed the value, so the guard has something to compare with.
    if (remember)
        uicmd_value_copy(&registration->last_value, &input->value);
    // Only a changed value triggers these functions; a change of sensitivity, visibility or shared
    // attributes alone does not.
    if (pushed == 1)
        (void)_uicmd_command_do_component_on_update_funcs(command, component, item);
    return result;
}

int _uicmd_command_do_component_on_update_funcs(uicmd_command* command, db_handle component, const char* item)
{
    using OnUpdateFn = void(uicmd_command*, const char* device, const char* component, const char* item, int64_t);
    if (component == DB_HANDLE_ERROR)
        return 0;
    const db_handle device = _ui_krn_get_device(component);
    // The functions are given the device's name, so without a live device none is called.
    if (!db_is_key_handle(device))
        return 0;
    uicmd_func_node* head = &command->update_functions;
    // The list is circular with its head inside the command. The next node is read after the
    // function returns, so a function must not free its own node.
    for (uicmd_func_node* node = head->next; node != head; node = node->next) {
        uimsg_info(UIMSG_COMMAND, "%s: Invoking on update function '%s'", "_uicmd_command_do_component_on_update_funcs",
                   func_node_name(node));
        // The node stores the function under another type, so it must have been registered with
        // exactly the OnUpdateFn signature.
        reinterpret_cast<OnUpdateFn*>(node->function)(command, _ui_krn_get_name(device), _ui_krn_get_name(component),
                                                      item, node->user_data);
    }
    return 0;
}

// ---- A command ----

int _uicmd_command_update(uicmd_command* command, uicmd_palette_handle palette, uicmd_context* context)
{
    const int traced = _uicmd_command_is_traced(command);
    int32_t old_trace = 0;
    if (traced != 0) {
        _uicmd_trace_printf("Checking info of command '%s' - com_count = %d\n", _uicmd_command_debug_name(command),
                            command->com_count);
        // The earlier setting is kept and put back after the first walk, so tracing that was
        // already on stays on.
        old_trace = _uicmd_access_set_trace(1);
    }
    first_walk walk = {nullptr};
    if (command->com_count > 0)
        (void)_uicmd_command_enum_components(command, palette, find_first_undeferred, &walk);
    if (traced != 0)
        (void)_uicmd_access_set_trace(old_trace);
    // Leaves before the access check and the value fetch when there is no registration to update
    // now, or when the one found belongs to another palette.
    if (walk.found == nullptr || registration_palette(walk.found) != palette)
        return 1;
    uicmd_update_input input = {};
    // Asked once for the command, so that its registrations in this palette all show the same
    // state.
    input.state = _uicmd_command_is_accessible(command, palette, context, UICMD_ACCESS_QUERY, 1, 0, 0);
    value_to_push(command, palette, input.state, &input.value, "_uicmd_command_update");
    // Tested after the access check and the value fetch, so those still run for a palette whose
    // display is held back, and the value has to be freed on this way out too.
    if (palette != nullptr && _uicmd_palette_gui_update_enabled(palette) == 0) {
        uimsg_info(UIMSG_UI_INTERNAL, "Not updating command as GUI update is disabled for palette '%s'",
                   _uicmd_palette_name(palette));
        uicmd_value_free(&input.value);
        return 1;
    }
    update_walk each = {&input};
    (void)_uicmd_command_enum_components(command, palette, update_each, &each);
    // The walk lends this value to each registration, so it is freed only once the walk is over.
    uicmd_value_free(&input.value);
    return 1;
}

// ---- One component ----

int _uicmd_command_one_component_update(db_handle component, uicmd_command* command, int32_t action)
{
    static const char* const caller = "_uicmd_command_one_component_update";
    int result = 0;
    uicmd_palette_handle palette = nullptr;
    if (_ui_krn_has_attr(component, CMD_ATTR_PALETTE_ID) == 0 ||
        _ui_krn_class_inquire(component, CMD_ATTR_PALETTE_ID, &palette, nullptr) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring palette of component <%s>", caller,
                    _ui_msg_component_path(component));
        // The failure is remembered for the result, and the update still goes on without a
        // palette.
        result = -1;
        palette = nullptr;
    }
    // Components of one palette updated in a row share one scope. For components of palettes P, P
    // and Q, the first call opens P, the second finds it open, and the third closes P and opens Q,
    // which the caller closes at the end.
    if (_uicmd_get_current_palette() != palette) {
        // Must come before the new palette is set, because the closing function finds its palette
        // through the current one.
        if (_uicmd_get_current_palette() != nullptr)
            (void)_uicmd_command_one_component_update_end();
        _uicmd_set_current_palette(palette);
        const db_handle device = _uicmd_palette_is_valid(palette) != 0 ? _uicmd_palette_get_device(palette)
                                                                      : DB_HANDLE_ERROR;
        _ui_krn_push_action_context_value(device, device, 0);
        if (_uicmd_palette_is_valid(palette) != 0) {
            // A refusal by the access functions is reported, but the component is updated all the
            // same, unlike in _uicmd_palette_update_func, which then skips its commands.
            if (_uicmd_pal_do_access_pre_func(palette) == -1) {
                uimsg_error(UIMSG_COMMAND, "%s: error doing access pre funcs for palette '%s'", caller,
                            _uicmd_palette_name(palette));
                result = 0;
            } else if (_uicmd_pal_do_access_bracket_func(palette, 1, nullptr) != nullptr) {
                uimsg_error(UIMSG_COMMAND, "%s: error doing access bracket funcs for palette '%s'", caller,
                            _uicmd_palette_name(palette));
                result = 0;
            }
        }
    }
    uicmd_update_input input = {};
    input.state = _uicmd_command_is_accessible(command, palette, _uicmd_palette_is_valid(palette) != 0
                                                                     ? _uicmd_palette_get_context(palette)
                                                                     : nullptr,
                                               UICMD_ACCESS_QUERY, 0, 0, 0);
    value_to_push(command, palette, input.state, &input.value, caller);
    // As in _uicmd_command_update, the value already exists at this point and must be freed before
    // leaving.
    if (_uicmd_palette_is_valid(palette) != 0 && _uicmd_palette_gui_update_enabled(palette) == 0) {
        uimsg_info(UIMSG_UI_INTERNAL, "Not updating command as GUI update is disabled for palette '%s'",
                   _uicmd_palette_name(palette));
        uicmd_value_free(&input.value);
        return result;
    }
    // The action is part of the search, so the caller must pass the one the component was
    // registered with; otherwise nothing is found and the result is -1.
    _uiCmdComponent* registration = _uicmd_command_find_component(command, component, action);
    if (registration == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error finding command <%s>/component <%s> details", caller,
                    _uicmd_command_debug_name(command), _ui_msg_component_path(component));
        uicmd_value_free(&input.value);
        return -1;
    }
    (void)_uicmd_command_update_component(command, palette, registration, &input);
    uicmd_value_free(&input.value);
    // The component update's own result is not passed on: a failed write shows up as a report and
    // not in this value.
    return result;
}

// Runs the bracket function with 0 and then the post function, the reverse of the opening order,
// and pops the action context last. The context is popped even when the palette has become
// invalid, because it was pushed when the scope was opened.
int _uicmd_command_one_component_update_end()
{
    const uicmd_palette_handle palette = _uicmd_get_current_palette();
    if (palette == nullptr)
        return 1;
    if (_uicmd_palette_is_valid(palette) != 0) {
        (void)_uicmd_pal_do_access_bracket_func(palette, 0, nullptr);
        if (_uicmd_pal_do_access_post_func(palette) == -1) {
            uimsg_error(UIMSG_COMMAND, "%s: error doing access post funcs for palette \"%s\"",
                        "_uicmd_command_one_component_update_end", _uicmd_palette_name(palette));
            _ui_krn_pop_action_context();
            return 0;
        }
    }
    _ui_krn_pop_action_context();
    return 1;
}

// ---- Palettes and the interface ----

int _uicmd_palette_update_func(uicmd_palette_handle palette, int32_t with_stages, uicmd_command* const* commands,
                               int32_t count, int32_t force, UicmdPaletteUpdateFn* function, void* timing)
{
    static const char* const caller = "_uicmd_palette_update_func";
    auto** timings = static_cast<palette_timing**>(timing);
    const bool timed = timings != nullptr && timing_on();
    const double start = timed ? ct_time_seconds() : 0.0;
    if (timed) {
        // A blank entry goes in first, so that the per-command function finds it as the last one;
        // its palette and time are filled in at the end.
        const palette_timing entry = {nullptr, nullptr, 0};
        (void)xar_alloc_or_append(timings, 1, sizeof(palette_timing), 8, &entry);
    }
    uicmd_palette* record = _uicmd_lookup_palatte(palette);
    if (record == nullptr) {
        uimsg_error(UIMSG_COMMAND, "_uicmd_palette_update_func: NULL palette passed");
        return -1;
    }
    // Without force, a palette that is neither active nor marked for an update is skipped, and
    // that counts as success.
    if (force == 0 && record->active == 0 && record->update_needed == 0)
        return 1;
    const uicmd_palette_handle kept = _uicmd_get_current_palette();
    _uicmd_set_current_palette(palette);
    _ui_krn_push_action_context_value(record->device, record->device, 0);
    int result = 1;
    // Holds what the opening bracket call returned on a refusal and is handed to the closing call.
    // It stays null when the opening went through or was not reached.
    uicmd_func_node* refused = nullptr;
    bool failed = false;
    if (with_stages != 0) {
        if (_uicmd_pal_do_access_pre_func(palette) == -1) {
            uimsg_error(UIMSG_COMMAND, "%s: error doing access pre funcs for palette \"%s\"", caller, record->name);
            failed = true;
        } else if ((refused = _uicmd_pal_do_access_bracket_func(palette, 1, nullptr)) != nullptr) {
            uimsg_error(UIMSG_COMMAND, "%s: error doing access bracket funcs for palette \"%s\"", caller, record->name);
            failed = true;
        }
        // A failed stage skips the commands, but the closing functions below still run.
        if (failed)
            result = -1;
    }
    if (!failed) {
        // Commands from the caller's list get this pair directly, while the enumeration is given
        // the palette and the bare timing pointer.
        uicmd_palette_datum pair = {timing, palette};
        if (commands != nullptr && count != 0) {
            for (int32_t i = 0; i < count; ++i) {
                result = function(commands[i], &pair);
                // Both 0 and -1 end the list, and the last result becomes the return value, so 0
                // can reach the caller this way. The enumeration leaves 1 unless it fails.
                if (result == -1 || result == 0)
                    break;
            }
        } else if (_uicmd_palette_enum_commands(palette, function, timing) == -1) {
            uimsg_error(UIMSG_COMMAND, "%s: error updating commands in palette \"%s\"", caller, record->name);
            result = -1;
        }
    }
    if (with_stages != 0) {
        (void)_uicmd_pal_do_access_bracket_func(palette, 0, refused);
        // A failure here turns the result to -1 even when the commands themselves went well.
        if (_uicmd_pal_do_access_post_func(palette) == -1) {
            uimsg_error(UIMSG_COMMAND, "%s: error doing access post funcs for palette \"%s\"", caller, record->name);
            result = -1;
        }
    }
    _ui_krn_pop_action_context();
    _uicmd_set_current_palette(kept);
    // Looked up afresh, because the functions run above may have removed the palette. The mark is
    // cleared even after a failure, so a failed palette does not stay marked for the next round.
    if (uicmd_palette* still = _uicmd_lookup_palatte(palette)) {
        still->update_needed = 0;
        if (timed) {
            palette_timing* last = static_cast<palette_timing*>(xar_last(timings));
            last->palette = palette;
            last->milliseconds = milliseconds_since(start);
        }
    }
    return result;
}

int _uicmd_palette_update_interface()
{
    const uicmd_palette_handle kept = _uicmd_get_current_palette();
    palette_timing* timings = nullptr;
    const bool timed = timing_on();
    if (timed)
        timings = static_cast<palette_timing*>(xar_alloc(0, sizeof(palette_timing), 8));
    // Must precede the walk, so that the commands are checked anew and not answered from earlier
    // access results.
    _uicmd_access_invalidate_all();
    int result = 0;
    // A null timing pointer switches the measuring off at the levels below.
    if (_uicmd_context_enum(update_context, nullptr, timed ? &timings : nullptr) == -1) {
        uimsg_error(UIMSG_COMMAND, "_uicmd_palette_update_interface: error updating palettes");
        result = -1;
    }
    // The report also frees the timings, so they must not be used after this call.
    if (timed)
        _uicmd_palette_timing_report(&timings);
    // Restored before the global action is invoked, so whatever that action runs sees the caller's
    // palette. The action goes out even when the update failed.
    _uicmd_set_current_palette(kept);
    (void)_ui_krn_global_invoke_action(UPDATE_GLOBAL_ACTION);
    return result;
}

// Writes one line per palette and uses the timings up: the command arrays and then the outer array
// are freed, whether or not the file could be opened.
void _uicmd_palette_timing_report(void* timing)
{
    auto** timings = static_cast<palette_timing**>(timing);
    const char* path = _ui_getenv_hidden(kTimingFile);
    char* kept_path = path != nullptr ? cstr_dup(path) : nullptr;
    // Opened for appending, so successive reports collect in one file with the rule line between
    // them.
    FILE* file = kept_path != nullptr ? btk_fopen(kept_path, "a") : nullptr;
    freemem(kept_path);
    char line[512];
    for (int32_t i = 0; i < xar_count(timings); ++i) {
        palette_timing& entry = (*timings)[i];
        // A palette that has gone since its update is listed with an empty name. The time is split
        // into seconds and padded milliseconds: 2045 gives 2 and 45, printed as 2.045.
        const char* name = _uicmd_palette_is_valid(entry.palette) != 0 ? _uicmd_palette_name(entry.palette) : "";
        (void)btk_snprintf(line, sizeof line, "Palette '%s', update time = %d.%.3d sec. %d cmds\n", name,
                            entry.milliseconds / 1000, entry.milliseconds % 1000, xar_count(&entry.commands));
        if (file != nullptr)
            (void)btk_fputs(line, file);
        // Stands outside the file test, so the array is released without a file too. Of its
        // contents only the number of commands is reported.
        xar_free(&entry.commands);
    }
    if (file != nullptr) {
        (void)btk_fputs("==========================\n", file);
        (void)btk_fclose(file);
    }
    xar_free(timings);
}

} // namespace uicmd
