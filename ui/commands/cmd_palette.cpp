// This module implements the palette table and the handle table, the
// lookups and properties of palettes, the commands of a palette, the
// current palette and the 4020 flag.
#include "ui/commands/cmd_palette.h"

#include <cstring>

#include "coretools/services/ct_diag.h"
#include "ui/commands/cmd_attributes.h"
#include "ui/commands/internal/cmd_tables.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_global.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace uicmd {

namespace {

// When set, a lookup of an invalid handle also asks for the serious-error
// report.
constexpr ui_hidden_name kPaletteCheckSwitch = ui_hide_name("UI_CMD_CHECK_PALETTE_HANDLES");

// The first palette of each hash chain; the rest of a chain follows through hash_next. Every
// record in the table is linked here, in s_palettes and in its handle entry, so adding and
// removing must touch all three.
uicmd_palette* s_palette_buckets[UICMD_PALETTE_BUCKETS];
uicmd_palette* s_palettes = nullptr;         // the list of all palettes, in order of making
uicmd_palette_slot* s_slots = nullptr;       // growable handle table
// Head of the chain of free entries, linked by next_free and used last in, first out; -1 means
// none is free. Freeing entry 3 and then entry 7 leaves 7 here with 3 behind it, so the next
// palette gets entry 7.
int32_t s_first_free = -1;
// Held as a handle and not as a record pointer, so that each use goes through the lookup again.
uicmd_palette_handle s_current = nullptr;

// Gives a reference to the bucket's head, so that callers can relink it and not just read it. The
// name must not be null when it gets here.
uicmd_palette*& palette_bucket(const char* name)
{
    // The hash is made unsigned before the remainder, because a negative one would give a negative
    // index. A hash of -3 becomes 0xFFFFFFFD and lands in bucket 5.
    return s_palette_buckets[static_cast<uint32_t>(_uicmd_name_hash(name)) % UICMD_PALETTE_BUCKETS];
}

uicmd_palette_handle make_handle(int32_t index, int32_t generation)
{
    // Entry 5 with generation 1 gives 5 | 0x800000 = 0x800005. The largest generation, 255,
    // reaches only bit 30, so bit 31 stays clear in a handle made here, and the lookup relies on
    // that. A generation of at least 1 keeps the handle of entry 0 from being null.
    const uint32_t bits = static_cast<uint32_t>(index) |
                          (static_cast<uint32_t>(generation) << UICMD_PALETTE_GENERATION_SHIFT);
    return reinterpret_cast<uicmd_palette_handle>(static_cast<uintptr_t>(bits));
}

// A palette operation's record, reporting an invalid handle with text
// under the caller's name.
uicmd_palette* reported(uicmd_palette_handle palette, int32_t audience, const char* text, const char* caller)
{
    // The text must hold exactly one %s, which receives the caller's name. The lookup itself sends
    // no such message, so this is the one place where the operations using this helper report a
    // bad handle.
    uicmd_palette* record = _uicmd_lookup_palatte(palette);
    if (record == nullptr)
        uimsg_error(audience, text, caller);
    return record;
}

// An invalid handle and a clear bit both give 0, without a report.
int flag_bit(uicmd_palette_handle palette, int32_t bit)
{
    const uicmd_palette* record = _uicmd_lookup_palatte(palette);
    return record != nullptr && (record->flags & bit) != 0 ? 1 : 0;
}

} // namespace

// ---- Tables ----

uicmd_palette* _uicmd_lookup_palatte(uicmd_palette_handle palette)
{
    if (palette == nullptr)
        return nullptr;
    const auto bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(palette));
    const auto index = static_cast<int32_t>(bits & UICMD_PALETTE_INDEX_MASK);
    const auto generation = static_cast<int32_t>((bits >> UICMD_PALETTE_GENERATION_SHIFT) &
                                                 UICMD_PALETTE_GENERATION_MASK);
    // The order of the tests matters: the index is compared with the table's size before the entry
    // is read. The generation test turns away a handle whose entry has since been given to another
    // palette, and the record test turns away an entry that is free. A value with bit 31 set is
    // negative as a signed number and is refused as well.
    const bool valid = bits != 0 && static_cast<int32_t>(bits) >= 0 && index < xar_count(&s_slots) &&
                       s_slots[index].generation == generation && s_slots[index].record != nullptr;
    if (valid)
        return s_slots[index].record;
    if (_ui_getenv_hidden(kPaletteCheckSwitch) != nullptr)
        (void)dbg_err_crash("_uicmd_lookup_palatte", "Invalid palette handle");
    return nullptr;
}

uicmd_palette_handle palette_table_add(uicmd_palette* record)
{
    // A freed entry is reused before the table grows. It already carries the generation that
    // palette_table_remove moved on, so the new handle differs from the one the entry had last.
    int32_t index = s_first_free;
    if (index >= 0) {
        s_first_free = s_slots[index].next_free;
    } else {
        // A new entry starts without a record, outside the free chain and at generation 1, which
        // makes the first handle of entry 0 equal to 0x800000.
        const uicmd_palette_slot fresh = {nullptr, -1, 1};
        // A failure here comes before the record is linked anywhere, so the tables are unchanged
        // and the caller still has the record to dispose of.
        if (xar_alloc_or_append(&s_slots, 1, sizeof(uicmd_palette_slot), 8, &fresh) == nullptr)
            return nullptr;
        index = xar_count(&s_slots) - 1;
    }
    // The reference is taken only after the append, which works through the address of s_slots and
    // may change where the entries are.
    uicmd_palette_slot& slot = s_slots[index];
    slot.record = record;
    slot.next_free = -1;
    record->handle = make_handle(index, slot.generation);
    // The walks go in the order of making.
    record->list_next = nullptr;
    // Walking the address of each link, starting with the head variable, lets the empty list and
    // the tail be handled by the same store.
    uicmd_palette** tail = &s_palettes;
    while (*tail != nullptr)
        tail = &(*tail)->list_next;
    *tail = record;
    // New records go to the front of their bucket. The name must be set before this call and must
    // not change while the record is in the table, because removal finds the bucket by hashing it
    // again.
    uicmd_palette*& bucket = palette_bucket(record->name);
    record->hash_next = bucket;
    bucket = record;
    return record->handle;
}

namespace {

// Frees what the record owns and then the record, without unlinking it from any table; the callers
// see to that. The function list heads lie inside the record, so their nodes have to go before it
// does. The commands and access functions themselves stay, since clearing a reference list frees
// only its nodes.
void free_palette(uicmd_palette* record)
{
    list_clear(&record->commands);
    func_list_clear(&record->bracket_functions);
    func_list_clear(&record->pre_functions);
    func_list_clear(&record->post_functions);
    func_list_clear(&record->access_pre_functions);
    func_list_clear(&record->access_post_functions);
    func_list_clear(&record->access_bracket_functions);
    list_clear(&record->access_functions);
    freemem(record->name);
    freemem(record);
}

// Takes the record out of a singly linked chain; the member pointer chooses which link to follow,
// so the same code serves list_next and hash_next. It holds the address of the link leading to the
// record, so removing the first one updates the head variable. A record that is not in the chain
// leaves it as it was.
void unchain(uicmd_palette** first, uicmd_palette* record, uicmd_palette* uicmd_palette::*link)
{
    for (uicmd_palette** at = first; *at != nullptr; at = &((*at)->*link)) {
        if (*at == record) {
            *at = record->*link;
            return;
        }
    }
}

} // namespace

int palette_table_remove(uicmd_palette_handle palette)
{
    uicmd_palette* record = _uicmd_lookup_palatte(palette);
    if (record == nullptr)
        return -1;
    // The lookup has just accepted the handle, so the index lies within the table and needs no
    // second test.
    const auto index = static_cast<int32_t>(reinterpret_cast<uintptr_t>(palette) & UICMD_PALETTE_INDEX_MASK);
    uicmd_palette_slot& slot = s_slots[index];
    slot.record = nullptr;
    // Generations 1 to 255: no handle of an entry is ever 0.
    slot.generation = slot.generation % static_cast<int32_t>(UICMD_PALETTE_GENERATION_MASK) + 1;
    // The entry goes to the front of the free chain. Its generation has already moved on: 1
    // becomes 2, 254 becomes 255, and 255 becomes 255 % 255 + 1 = 1, which skips 0.
    slot.next_free = s_first_free;
    s_first_free = index;
    unchain(&s_palettes, record, &uicmd_palette::list_next);
    // Finding the bucket needs the record's name, so this has to come before free_palette.
    unchain(&palette_bucket(record->name), record, &uicmd_palette::hash_next);
    // Without this the current palette would go on naming a removed one, and
    // uicmd_get_current_context would report an invalid handle.
    if (s_current == palette)
        s_current = nullptr;
    // The context's list holds handles, not records, so the handle is what is searched for. The
    // context itself remains.
    if (record->context != nullptr)
        (void)list_remove(&record->context->palettes, palette);
    free_palette(record);
    return 0;
}

void palette_tables_clear()
{
    for (uicmd_palette* record = s_palettes; record != nullptr;) {
        // The link is read before the record that holds it is freed.
        uicmd_palette* next = record->list_next;
        free_palette(record);
        record = next;
    }
    s_palettes = nullptr;
    // The buckets still point at freed records at this stage, so they are emptied together with
    // the list, the entries, the free chain and the current palette. Afterwards palette_table_add
    // can start again from an empty table.
    std::memset(s_palette_buckets, 0, sizeof s_palette_buckets);
    xar_free(&s_slots);
    s_first_free = -1;
    s_current = nullptr;
}

// ---- Lookup and properties ----

uicmd_palette_handle _uicmd_palette_find(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        uimsg_error(UIMSG_COMMAND, "%s: Bad Palette name", "_uicmd_palette_find");
        return nullptr;
    }
    // Only the one bucket the name hashes to is searched; different names can share it, hence the
    // full comparison.
    for (uicmd_palette* record = palette_bucket(name); record != nullptr; record = record->hash_next) {
        if (std::strcmp(record->name, name) == 0)
            return record->handle;
    }
    return nullptr;
}

uicmd_palette_handle _uicmd_palette_find_default()
{
    // The default palette is an ordinary entry found by its reserved name, so the result is null
    // until one has been made.
    return _uicmd_palette_find("__DEFAULT__");
}

int _uicmd_palette_is_valid(uicmd_palette_handle palette)
{
    return _uicmd_lookup_palatte(palette) != nullptr ? 1 : 0;
}

const char* _uicmd_palette_name(uicmd_palette_handle palette)
{
    const uicmd_palette* record = reported(palette, UIMSG_UI_INTERNAL, "%s: NULL palette id", "_uicmd_palette_name");
    return record != nullptr ? record->name : nullptr;
}

uicmd_context* _uicmd_palette_get_context(uicmd_palette_handle palette)
{
    const uicmd_palette* record =
        reported(palette, UIMSG_UI_INTERNAL, "%s - The given palette is NULL", "_uicmd_palette_get_context");
    return record != nullptr ? record->context : nullptr;
}

db_handle _uicmd_palette_get_device(uicmd_palette_handle palette)
{
    const uicmd_palette* record = reported(palette, UIMSG_COMMAND, "%s: NULL palette id", "_uicmd_palette_get_device");
    // DB_HANDLE_ERROR stands both for an invalid handle and for a palette with no device; only the
    // first is reported.
    return record != nullptr ? record->device : DB_HANDLE_ERROR;
}

int _uicmd_palette_register_device(uicmd_palette_handle palette, db_handle device)
{
    uicmd_palette* record = reported(palette, UIMSG_COMMAND, "%s: NULL palette id", "_uicmd_palette_register_device");
    if (record == nullptr)
        return -1;
    // A device registered earlier is replaced without a message.
    record->device = device;
    return 0;
}

int _uicmd_palette_unregister_device(uicmd_palette_handle palette)
{
    static const char* const caller = "_uicmd_palette_unregister_device";
    uicmd_palette* record = reported(palette, UIMSG_COMMAND, "%s: NULL palette id", caller);
    if (record == nullptr)
        return -1;
    if (record->device == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_COMMAND, "%s: no device registered with palette \"%s\"", caller, record->name);
        return -1;
    }
    record->device = DB_HANDLE_ERROR;
    return 0;
}

int _uicmd_palette_is_active(uicmd_palette_handle palette)
{
    const uicmd_palette* record = _uicmd_lookup_palatte(palette);
    return record != nullptr ? record->active : 0;
}

int _uicmd_palette_set_active(uicmd_palette_handle palette, int on)
{
    uicmd_palette* record = reported(palette, UIMSG_COMMAND, "%s: palette is NULL", "_uicmd_palette_find_command");
    if (record == nullptr)
        return -1;
    // Any nonzero value is stored as 1. The update mark below is set when the palette is switched
    // off as well as on, even if the flag keeps its value.
    record->active = on != 0 ? 1 : 0;
    if ((record->flags & UICMD_PALETTE_UPDATE_WHEN_ACTIVATED) != 0)
        record->update_needed = 1;
    return 0;
}

int _uicmd_palette_low_states_disallow(uicmd_palette_handle palette)
{
    return flag_bit(palette, UICMD_PALETTE_LOW_STATES_DISALLOW);
}

int _uicmd_palette_keep_low_states(uicmd_palette_handle palette)
{
    return flag_bit(palette, UICMD_PALETTE_KEEP_LOW_STATES);
}

int _uicmd_palette_gui_update_enabled(uicmd_palette_handle palette)
{
    return flag_bit(palette, UICMD_PALETTE_GUI_UPDATE);
}

// ---- Process-wide state ----

uicmd_palette_handle _uicmd_get_current_palette()
{
    return s_current;
}

void _uicmd_set_current_palette(uicmd_palette_handle palette)
{
    // The handle is stored unchecked, and null means that no palette is current.
    s_current = palette;
}

uicmd_context* uicmd_get_current_context()
{
    return _uicmd_palette_get_context(s_current);
}

int32_t _uicmd_get_app_flag()
{
    return _ui_krn_get_command_app_flag();
}

void _uicmd_set_app_flag(int32_t value)
{
    _ui_krn_set_command_app_flag(value);
}

// ---- Commands of a palette ----

int _uicmd_palette_add_command(uicmd_palette_handle palette, uicmd_command* command)
{
    static const char* const caller = "_uicmd_palette_add_command";
    uicmd_palette* record = reported(palette, UIMSG_COMMAND, "%s: Palette is NULL", caller);
    if (record == nullptr)
        return -1;
    if (command == nullptr) {
        uimsg_error(UIMSG_COMMAND, "%s: command is NULL", caller);
        return -1;
    }
    // The handle was checked above, so the answer here can only be 0 or 1. Adding the same command
    // twice therefore leaves one node and one count.
    if (_uicmd_palette_find_command(palette, command) != 0) {
        uimsg_info(UIMSG_COMMAND, "%s - Command <%s> already in palette <%s>", caller,
                   _uicmd_command_debug_name(command), record->name);
        return 0;
    }
    if (_uicmd_list_add(&record->commands, command) != 0) {
        uimsg_error(UIMSG_COMMAND, "%s - Failed to create entry for command <%s>", caller,
                    _uicmd_command_debug_name(command));
        return -1;
    }
    ++record->command_count;
    // The link is kept on both sides: the palette lists the command, and the command is told of
    // the palette.
    if (_uicmd_command_add_palette(command, palette) != 0) {
        uimsg_error(UIMSG_COMMAND, "%s - error adding palette to list for command <%s>", caller,
                    _uicmd_command_debug_name(command));
        return -1;
    }
    return 0;
}

int _uicmd_palette_find_command(uicmd_palette_handle palette, const uicmd_command* command)
{
    const uicmd_palette* record = reported(palette, UIMSG_COMMAND, "%s: palette is NULL", "_uicmd_palette_find_command");
    if (record == nullptr)
        return -1;
    return list_holds(record->commands, command) ? 1 : 0;
}

int _uicmd_palette_enum_commands(uicmd_palette_handle palette, UicmdListFn* function, void* datum)
{
    static const char* const caller = "_uicmd_palette_enum_commands";
    const uicmd_palette* record = reported(palette, UIMSG_COMMAND, "%s: palette is NULL", caller);
    if (record == nullptr)
        return -1;
    if (record->commands == nullptr) {
        uimsg_info(UIMSG_COMMAND, "%s: no commands found in palette \"%s\"", caller, record->name);
        return 0;
    }
    // The pair lives on this stack frame, so the function may use it during the walk but must not
    // keep its address.
    uicmd_palette_datum pair = {datum, palette};
    return _uicmd_list_enum(record->commands, function, &pair);
}

// ---- All palettes ----

int _uicmd_palette_enum(UicmdPaletteVisitFn* function, void* datum)
{
    int last = 0;
    for (uicmd_palette* record = s_palettes; record != nullptr;) {
        // The function may take the palette out.
        uicmd_palette* next = record->list_next;
        last = function(record->handle, datum);
        if (last == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: error calling enumeration function", "_uicmd_palette_enum");
        else if (last == 0)
            return 0;
        record = next;
    }
    // Only the last result decides: -1 followed by 1 gives 0, while 1 followed by -1 gives -1.
    return last == -1 ? -1 : 0;
}

} // namespace uicmd
