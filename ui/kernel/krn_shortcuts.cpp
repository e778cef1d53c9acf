// Shortcut tables of accelerators and mnemonics: entries kept in the
// _ShortcutTable of devices, menus, popups and the Desktop, the search of
// one owner's table, the accelerator and mnemonic lookups through the
// owner chain with the application's resolution hook, and their dispatch.
#include "ui/kernel/krn_focus.h"

#include <cstring>

#include "coretools/services/qor_registry.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_pointer_list.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_support.h"
#include "ui/kernel/krn_trace.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Attribute ids this file uses by number. The table attribute is read on whichever owner is
// searched, the other three on menu entries, their pane or their menu.
constexpr int32_t SHORTCUT_TABLE = 799;
constexpr int32_t MENU_SELECTION = 180;
constexpr int32_t HIGHLIGHT = 187;
constexpr int32_t COMMAND_REVNUM = 794;
// An owner chain longer than this is a cycle of _OwnerID values.
constexpr int MAX_OWNER_STEPS = 64;

// Clears the character bits, so two codes compare equal when key number and modifiers agree,
// whatever character came with them. Codes are stored and compared in this form only, so a new
// path into the tables has to mask its code first.
uint32_t shortcut_bits(int32_t key_code)
{
    return static_cast<uint32_t>(key_code) & ~KRN_KEY_CHARACTER_BITS;
}

// Takes bits 16 to 23. For 0x04410000 that gives 0x41, which is 65, the capital A.
int32_t key_number(uint32_t key_code)
{
    return static_cast<int32_t>((key_code >> 16) & 0xFF);
}

// The whole four-bit modifier field must equal the Alt value, so Alt held together with another
// modifier of that field counts as an accelerator, as does Alt with a key number below 32.
bool is_mnemonic(uint32_t key_code)
{
    return ((key_code >> 24) & 0xF) == static_cast<uint32_t>(KRN_KEY_MODIFIER_ALT) && key_number(key_code) >= 32;
}

// The table holds addresses only. Each entry is its own getmem block, which has to be freed apart
// from its slot in the table.
ui_shortcut_entry* entry_at(db_handle table, int32_t index)
{
    return krn_pointer_list_at<ui_shortcut_entry>(table, index);
}

void append_match(int32_t** list, db_handle component)
{
    const auto value = static_cast<int32_t>(component);
    xar_alloc_or_append(list, 1, sizeof(int32_t), 4, &value);
}

// The owner of the mnemonic table a component searches (a MenuPane its own)
// or enters its mnemonic in.
db_handle mnemonic_owner(db_handle component, bool searching)
{
    // Only a search stops at the pane itself. When a pane's own mnemonic is entered, the pane is
    // treated like any other component and the mnemonic goes to the owner found below.
    if (searching && krn_get_class_id(component) == KRN_CLASS_MENU_PANE)
        return component;
    db_handle menu = DB_HANDLE_ERROR;
    if (krn_in_menu(component, &menu) == 1)
        return menu;
    // The nearest scope wins: a menu first, then a popup ancestor, and the device only for a
    // component that is in neither.
    const db_handle popup = _ui_krn_get_popup_ancestor(component);
    return popup != DB_HANDLE_ERROR ? popup : krn_get_device(component);
}

// The matching entries of one owner's table, in table order.
void collect_matches(db_handle owner, uint32_t key_code, int need_input, int need_availability, int32_t** list)
{
    const db_handle table = krn_pointer_list(owner, SHORTCUT_TABLE);
    const int32_t count = krn_pointer_list_count(table);
    for (int32_t i = 0; i < count; ++i) {
        const ui_shortcut_entry* entry = entry_at(table, i);
        if (entry == nullptr || entry->key_code != key_code)
            continue;
        // Both filters look at the entry's component, not at the owner, and each applies only when
        // the caller asks for it. A filtered entry is left out of the count, so it cannot turn a
        // single match into a duplicate.
        if (need_input != 0 && _ui_dialog_accepts_input(entry->component) == 0)
            continue;
        if (need_availability != 0 && _ui_krn_is_available(entry->component, 1) == 0)
            continue;
        append_match(list, entry->component);
    }
}

// The device the owner chain starts from: the one holding the focus, or
// the component's own during playback or when none does.
db_handle chain_start(db_handle component)
{
    const db_handle focus_device = _ui_get_focus_device();
    if (_ui_krn_trail_is_playing() != 0 || !krn_live(focus_device))
        return krn_get_device(component);
    return focus_device;
}

// The match that follows the one equal to origin (cycling), or for menu
// entries the one that follows the highlighted entry.
db_handle resolve_duplicates(const int32_t* matches, int32_t count, db_handle origin)
{
    const auto at = [matches](int32_t i) { return static_cast<db_handle>(matches[i]); };
    // The parent of the first match decides for the whole list. In a menu pane the highlight marks
    // the current place, elsewhere the component the search started from does.
    const bool in_menu = krn_get_class_id(_ui_krn_get_parent(at(0))) == KRN_CLASS_MENU_PANE;
    for (int32_t i = 0; i < count; ++i) {
        const bool here = in_menu ? krn_int_or(at(i), HIGHLIGHT, 0) != 0 : at(i) == origin;
        // The modulo wraps the cycle: with three matches and the current one at index 2, (2 + 1) %
        // 3 gives index 0.
        if (here)
            return at((i + 1) % count);
    }
    // None of the matches is the current place, so the cycle begins at the first. The list must
    // hold at least one match here.
    return at(0);
}

// Matches of the search from one component and its owner chain; the first
// step with matches gives the list and the component it started from.
int32_t search_chain(db_handle component, uint32_t key_code, bool local, bool chain, int32_t** list,
                     db_handle* origin)
{
    *origin = component;
    // The component's own table comes first, and both filters are on, so an entry that is
    // unavailable or takes no input does not keep the search from going on to the owners.
    int32_t count = _ui_krn_shortcut_find(component, static_cast<int32_t>(key_code), 1, 1, list);
    if (count > 0 || local || !chain)
        return count;
    db_handle owner = _ui_call_accelerator_owner(chain_start(component));
    // The origin is set before each owner is searched, so when the loop stops on a match it names
    // the owner that gave it. The step limit is what ends the loop if the owners form a cycle.
    for (int step = 0; count == 0 && krn_live(owner) && step < MAX_OWNER_STEPS; ++step) {
        *origin = owner;
        count = _ui_krn_shortcut_find(owner, static_cast<int32_t>(key_code), 1, 1, list);
        owner = _ui_call_accelerator_owner(owner);
    }
    return count;
}

// The key's text for the search and found lines.
const char16_t* key_text(int32_t key_code, char16_t* buffer, size_t size)
{
    const char* text = _ui_key_to_text(key_code, 0, 0);
    size_t count = 0;
    buffer[0] = u'\0';
    // A key without text and a failed conversion both give an empty string, so the message lines
    // can print the buffer without a check. The result points into the caller's buffer.
    if (text != nullptr && btk_utf8_to_wide_buf(buffer, size, &count, text, std::strlen(text)) != 0)
        buffer[0] = u'\0';
    return buffer;
}

// Brings a menu entry's commands up to date when the menu was last updated
// for another command revision; the default palette stays off meanwhile.
void update_menu_commands(db_handle component)
{
    db_handle menu = DB_HANDLE_ERROR;
    // An entry without commands, or one outside a menu, has nothing to bring up to date.
    if (_ui_krn_has_any_command(component) == 0 || krn_in_menu(component, &menu) != 1)
        return;
    if (krn_int_or(menu, COMMAND_REVNUM, 0) == _ui_command_update_revnum())
        return;
    // The entry's own palette decides, not the default one; the update
    // leaves that palette's access and action context open.
    void* palette = _uicmd_get_default_palette();
    // From here to the restoring call below there must be no early return, or the default palette
    // would stay off for later commands.
    _uicmd_set_default_palette(nullptr);
    (void)_ui_krn_update_component_commands(component);
    (void)_uicmd_command_one_component_update_end();
    _uicmd_set_default_palette(palette);
}

// Position of the child in the parent's child list, or -1 when it is not there. The list is built
// for this call and freed before returning.
int32_t index_among_children(db_handle parent, db_handle child)
{
    db_handle* children = nullptr;
    const int32_t count = krn_build_child_list(parent, &children);
    int32_t index = -1;
    for (int32_t i = 0; i < count && index == -1; ++i)
        if (children[i] == child)
            index = i;
    xar_free(&children);
    return index;
}

// Goes through the class's highlight operation instead of writing the attribute, so the class does
// its own work for the change.
void highlight(db_handle component, int32_t on)
{
    ui_attr_slot argument[1] = {on};
    (void)_ui_krn_class_do_operation(component, UI_OP_HIGHLIGHT, argument);
}

// Returns 1 with the chosen component, or 0 with the error handle and no duplicate mark. The mark
// tells that several components matched, even when the hook then settles on one of them.
int mnemonic_lookup(db_handle component, int32_t key_code, bool local, bool dispatching, db_handle* found,
                    int* duplicate)
{
    *found = DB_HANDLE_ERROR;
    *duplicate = 0;
    const uint32_t code = shortcut_bits(key_code);
    // A non-zero answer from the application's filter ends the lookup before any table is read, so
    // the key counts as unmatched.
    if (_ui_app_key_filter(static_cast<int32_t>(code)) != 0)
        return 0;
    // From a menu pane or inside a popup the search does not climb to the owners, so a letter
    // typed there cannot reach a component behind it.
    const bool chain = krn_get_class_id(component) != KRN_CLASS_MENU_PANE && _ui_krn_in_popup(component) == 0;
    int32_t* matches = nullptr;
    db_handle origin = DB_HANDLE_ERROR;
    const int32_t count = search_chain(component, code, local, chain, &matches, &origin);
    // Nothing to free here: the search has already released an empty list.
    if (count == 0)
        return 0;
    db_handle chosen = count == 1 ? static_cast<db_handle>(matches[0]) : resolve_duplicates(matches, count, origin);
    // The hook runs only when the key is really being dispatched, so plain queries do not trigger
    // it. It gets the match list too, which is why the list is freed afterwards.
    if (dispatching)
        (void)_ui_krn_shortcut_choice_hook(static_cast<int32_t>(code), &chosen, matches);
    xar_free(&matches);
    *found = chosen;
    *duplicate = count > 1 ? 1 : 0;
    return 1;
}

} // namespace

// ---- Tables -----------------------------------------------------------------------------------

int32_t _ui_krn_mnemonic_code(int32_t character)
{
    // Only the low byte counts. 0xE9 becomes 0xC9, while 0xF7 and 0xFF stay as they are.
    auto byte = static_cast<uint32_t>(character) & 0xFF;
    // Latin-1 lower-case letters (but the division sign) sit 0x20 above
    // their capitals, as the ASCII ones do.
    if ((byte >= 'a' && byte <= 'z') || (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7))
        byte -= 0x20;
    // Adding 1024 before the shift sets the modifier field to 4. For 'a', 97 becomes 65, 65 + 1024
    // is 1089, and the shift gives 0x04410000.
    return static_cast<int32_t>((byte + 1024u) << 16);
}

// With exact set, a component may hold several codes, and adding one it already has succeeds
// without a change. Without it, the component's first entry of the same kind is overwritten, and a
// new one is made only when there is none. Returns 0, or -1 when there is no owner or table or
// when memory or the insertion fails.
int _ui_krn_shortcut_add(db_handle component, int32_t key_code, db_handle owner, int exact)
{
    if (owner == DB_HANDLE_ERROR)
        return -1;
    const db_handle table = krn_pointer_list(owner, SHORTCUT_TABLE);
    if (table == DB_HANDLE_ERROR)
        return -1;
    const uint32_t code = shortcut_bits(key_code);
    const bool mnemonic = is_mnemonic(code);
    const int32_t count = krn_pointer_list_count(table);
    for (int32_t i = 0; i < count; ++i) {
        ui_shortcut_entry* entry = entry_at(table, i);
        if (entry == nullptr || entry->component != component)
            continue;
        if (exact != 0 && entry->key_code == code)
            return 0;
        // A component can have an accelerator and a mnemonic in the same device table. Comparing
        // the kinds keeps a new accelerator from overwriting the mnemonic, and the reverse.
        if (exact == 0 && is_mnemonic(entry->key_code) == mnemonic) {
            entry->key_code = code;
            return 0;
        }
    }
    auto* entry = static_cast<ui_shortcut_entry*>(getmem(sizeof(ui_shortcut_entry)));
    if (entry == nullptr)
        return -1;
    *entry = {code, component};
    const void* address = entry;
    // Mnemonics go to the end, so duplicates cycle in the order they were added. Accelerators go
    // to the front, because the lookup takes the first match and the newest one is meant to win
    // there.
    const int added = mnemonic ? db_append_to_value_array(table, &address, 1)
                               : db_insert_into_value_array(table, &address, 1, 0);
    if (!added) {
        // The table owns the entry only once its address is stored, so a failed insertion has to
        // free it here.
        freemem(entry);
        return -1;
    }
    return 0;
}

// Returns -1 without an owner or with an empty table, but 0 when the table has entries and none of
// them matches.
int _ui_krn_shortcut_remove(db_handle component, int32_t key_code, db_handle owner)
{
    if (owner == DB_HANDLE_ERROR)
        return -1;
    const db_handle table = krn_pointer_list(owner, SHORTCUT_TABLE);
    const int32_t count = krn_pointer_list_count(table);
    if (count == 0)
        return -1;
    const uint32_t code = shortcut_bits(key_code);
    for (int32_t i = 0; i < count; ++i) {
        ui_shortcut_entry* entry = entry_at(table, i);
        if (entry != nullptr && entry->component == component && entry->key_code == code) {
            (void)db_remove_from_value_array(table, i, 1);
            // The entry is freed after its address has left the table. The loop must stop here,
            // since the removal shifts the later entries and makes the count stale.
            freemem(entry);
            break;
        }
    }
    return 0;
}

// Accelerators belong to the component's device even when the component sits in a menu or popup,
// unlike mnemonics.
int _ui_krn_device_shortcut_add(db_handle component, int32_t key_code, int exact)
{
    return _ui_krn_shortcut_add(component, key_code, krn_get_device(component), exact);
}

int _ui_krn_add_accelerator(db_handle component, int32_t key_code)
{
    return _ui_krn_device_shortcut_add(component, key_code, 1);
}

int _ui_krn_set_accelerator(db_handle component, int32_t key_code)
{
    return _ui_krn_device_shortcut_add(component, key_code, 0);
}

int _ui_krn_remove_accelerator(db_handle component, int32_t key_code)
{
    return _ui_krn_shortcut_remove(component, key_code, krn_get_device(component));
}

int _ui_krn_add_mnemonic(db_handle component, int32_t character)
{
    return _ui_krn_shortcut_add(component, _ui_krn_mnemonic_code(character), mnemonic_owner(component, false), 1);
}

int _ui_krn_set_mnemonic(db_handle component, int32_t character)
{
    return _ui_krn_shortcut_add(component, _ui_krn_mnemonic_code(character), mnemonic_owner(component, false), 0);
}

// The owner is worked out anew, so the entry is found only while the component still has the same
// menu, popup or device as when the mnemonic was added.
int _ui_krn_remove_mnemonic(db_handle component, int32_t character)
{
    return _ui_krn_shortcut_remove(component, _ui_krn_mnemonic_code(character), mnemonic_owner(component, false));
}

int _ui_krn_delete_shortcut_table(db_handle owner)
{
    const db_handle table = krn_pointer_list(owner, SHORTCUT_TABLE);
    // Works from the last entry to the first, so no removal shifts an entry still to be visited.
    for (int32_t count = krn_pointer_list_count(table); count > 0; --count) {
        freemem(entry_at(table, count - 1));
        (void)db_remove_from_value_array(table, count - 1, 1);
    }
    return 0;
}

// Gives the number of matches and a list that the caller frees when the number is not zero. An
// empty list is released here.
int32_t _ui_krn_shortcut_find(db_handle component, int32_t key_code, int need_input, int need_availability,
                              int32_t** list)
{
    *list = nullptr;
    const uint32_t code = shortcut_bits(key_code);
    db_handle owner = DB_HANDLE_ERROR;
    if (is_mnemonic(code)) {
        owner = mnemonic_owner(component, true);
    } else {
        const db_handle menu = _ui_krn_get_popup_menu(component);
        // The popup menu goes in ahead of the table entries and without the input and availability
        // checks, so it is the first match when the key opens it.
        if (menu != DB_HANDLE_ERROR) {
            const auto opens_with = shortcut_bits(krn_int_or(menu, UI_ATTR_ACCELERATOR_CODE, 0));
            // The test against 0 keeps a menu that has no accelerator code from matching a key
            // whose masked code is 0.
            if (key_number(code) == KRN_KEY_MENU || (opens_with != 0 && opens_with == code))
                append_match(list, menu);
        }
        owner = krn_get_device(component);
    }
    collect_matches(owner, code, need_input, need_availability, list);
    const int32_t count = xar_count(list);
    if (count == 0)
        xar_free(list);
    return count;
}

// ---- Lookup and dispatch ------------------------------------------------------------------------

int _ui_krn_accelerator_lookup(db_handle component, int32_t key_code, int local, int dispatching, db_handle* found)
{
    *found = DB_HANDLE_ERROR;
    const uint32_t code = shortcut_bits(key_code);
    if (_ui_app_key_filter(static_cast<int32_t>(code)) != 0)
        return 0;
    int32_t* matches = nullptr;
    // The Desktop's table is searched before the component's device, and a match there ends the
    // search, so a Desktop accelerator overrides one with the same key in a device.
    collect_matches(_ui_krn_get_desktop(), code, 1, 1, &matches);
    if (xar_count(&matches) == 0) {
        // The local flag only keeps the search from climbing to the owners; the Desktop entries
        // above count for a local lookup as well. Menu panes and popups do climb here, unlike for
        // mnemonics.
        db_handle origin = DB_HANDLE_ERROR;
        (void)search_chain(component, code, local != 0, true, &matches, &origin);
    }
    if (xar_count(&matches) == 0) {
        xar_free(&matches);
        return 0;
    }
    // Accelerators do not cycle: the first match is taken, and the hook may then replace it.
    db_handle chosen = static_cast<db_handle>(matches[0]);
    if (dispatching != 0)
        (void)_ui_krn_shortcut_choice_hook(static_cast<int32_t>(code), &chosen, matches);
    xar_free(&matches);
    *found = chosen;
    return 1;
}

int _ui_krn_find_accelerator(db_handle component, int32_t key_code, db_handle* found)
{
    return _ui_krn_accelerator_lookup(component, key_code, 0, 0, found);
}

int _ui_krn_has_accelerator(db_handle component, int32_t key_code)
{
    db_handle found = DB_HANDLE_ERROR;
    return _ui_krn_accelerator_lookup(component, key_code, 0, 0, &found);
}

// Stops at the component's own device and the Desktop, and like the other queries leaves the
// resolution hook alone.
int _ui_krn_has_local_accelerator(db_handle component, int32_t key_code)
{
    db_handle found = DB_HANDLE_ERROR;
    return _ui_krn_accelerator_lookup(component, key_code, 1, 0, &found);
}

// Returns -1 when no entry matched, 0 when the chosen component is not live, and otherwise what
// running the accelerator returns.
int _ui_krn_accelerator_dispatch(db_handle component, int32_t key_code)
{
    char16_t text[128];
    // The mask leaves out the modifier field, so a code with modifiers alone is not announced in
    // the messages, though it is still looked up.
    const bool has_key = (static_cast<uint32_t>(key_code) & 0xFFFFFFu) != 0;
    if (has_key)
        uimsg_info(UIMSG_UI_INTERNAL, "Searching for accelerator '%ws' from component '%s'",
                   key_text(key_code, text, 128), _ui_msg_component_path(component));
    db_handle found = DB_HANDLE_ERROR;
    if (_ui_krn_accelerator_lookup(component, key_code, 0, 1, &found) == 0)
        return -1;
    // The hook can change the choice, so the handle is checked again before anything is done with
    // it.
    if (!krn_live(found))
        return 0;
    // Has to come before the accelerator runs, so that the entry acts on the current state of its
    // commands and not on that of the last menu update.
    update_menu_commands(found);
    uimsg_info(UIMSG_UI_INTERNAL, "Found accelerator '%ws' for component '%s'", key_text(key_code, text, 128),
               _ui_msg_component_path(found));
    return _ui_krn_accelerator(found, key_code);
}

int _ui_krn_find_mnemonic(db_handle component, int32_t key_code, db_handle* found, int* duplicate)
{
    return mnemonic_lookup(component, key_code, false, false, found, duplicate);
}

// Looks only in the component's own mnemonic scope, while the accelerator query of the same form
// also follows the owner chain.
int _ui_krn_has_mnemonic(db_handle component, int32_t key_code)
{
    db_handle found = DB_HANDLE_ERROR;
    int duplicate = 0;
    return mnemonic_lookup(component, key_code, true, false, &found, &duplicate);
}

// Returns 1 when the mnemonic ran or the focus moved, and 0 otherwise, also when only a menu
// highlight moved. The chosen component is handed back in each case, as the error handle when
// nothing matched.
int _ui_krn_mnemonic_dispatch(db_handle component, int32_t key_code, db_handle* found)
{
    char16_t text[128];
    uimsg_info(UIMSG_UI_INTERNAL, "Searching for mnemonic '%ws' from component '%s'", key_text(key_code, text, 128),
               _ui_msg_component_path(component));
    int duplicate = 0;
    db_handle chosen = DB_HANDLE_ERROR;
    (void)mnemonic_lookup(component, key_code, false, true, &chosen, &duplicate);
    *found = chosen;
    if (!krn_live(chosen))
        return 0;
    uimsg_info(UIMSG_UI_INTERNAL, "Found %smnemonic '%ws' for component '%s'", duplicate != 0 ? "duplicate " : "",
               text, _ui_msg_component_path(chosen));
    // A unique match is carried out at once. The call reports success as 0, which becomes 1 here.
    if (duplicate == 0)
        return _ui_krn_mnemonic(chosen, key_number(static_cast<uint32_t>(key_code))) == 0 ? 1 : 0;
    const db_handle parent = _ui_krn_get_parent(chosen);
    // Outside a menu, a duplicate only takes the focus. A next press that starts from the newly
    // focused component then goes on to the following match.
    if (krn_get_class_id(parent) != KRN_CLASS_MENU_PANE) {
        if (_ui_krn_is_focusable(chosen) == 0)
            return 0;
        (void)_ui_krn_loop_focus_set(chosen);
        return 1;
    }
    db_handle* children = nullptr;
    const int32_t count = krn_build_child_list(parent, &children);
    // All old highlights are cleared before the new one is set, because the next press finds its
    // place by the first highlighted match and a leftover would send it to the wrong entry.
    for (int32_t i = 0; i < count; ++i)
        if (krn_int_or(children[i], HIGHLIGHT, 0) != 0)
            highlight(children[i], 0);
    xar_free(&children);
    (void)_ui_attr_modify_int(parent, MENU_SELECTION, index_among_children(parent, chosen));
    highlight(chosen, 1);
    return 0;
}
