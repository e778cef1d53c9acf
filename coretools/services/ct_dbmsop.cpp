// This module implements the operation options blocks: the eleven default
// blocks, the tag and action checks of every accessor with their reports,
// the walks up the parent chain and the release of what a block owns.
#include "coretools/services/ct_dbmsop.h"

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_console.h"
#include "coretools/files/dka.h"
#include "coretools/files/dka_name.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>

namespace {

// The run mode in which dbmsop_info_init also reports each name it parsed successfully.
constexpr int32_t TRACE_RUN_MODE = 3267;
// Slightly larger than the block's name field of 260, so a parsed name is cut to fit when it is
// copied there.
constexpr int32_t PARSE_BUFFER = 264; // wide characters

DbmsOp_Info s_defaults[DBMSOP_ACTION_COUNT];
bool s_built = false;
thrMutex* s_defaults_lock = nullptr;

void build_defaults()
{
    for (int32_t action = 0; action < DBMSOP_ACTION_COUNT; action++) {
        DbmsOp_Info& block = s_defaults[action];
        // Zeroing leaves parent, context, handle and every owned pointer null, so a chain walk
        // that falls back to a default block ends there.
        std::memset(&block, 0, sizeof block);
        block.action = action;
        block.object_type = -1;
        block.tag = DBMSOP_VALID_TAG;
        // The three option structs share one union, so only the member belonging to the action may
        // be filled in; the other eight actions keep it all zero.
        if (action == DBMSOP_ACTION_RETRIEVE) {
            block.retrieve.one = 1;
            block.retrieve.option = -1;
            block.retrieve.retrieve_mode = 2;
            block.retrieve.minus_one = -1;
            block.retrieve.appdata_id = -1;
        } else if (action == DBMSOP_ACTION_SAVE) {
            block.save.minus_one = -1;
            block.save.minus_ones[0] = -1;
            block.save.minus_ones[1] = -1;
        } else if (action == DBMSOP_ACTION_COPY) {
            block.copy.minus_one = -1;
        }
    }
    // Set only after all eleven blocks are complete; default_of reads it under the same guard.
    s_built = true;
}

const DbmsOp_Info* default_of(int32_t action)
{
    // The library mutex is made once under the thread library's guard.
    if (thrIsThreadSafe() && !s_defaults_lock) {
        thrLibraryLock();
        if (!s_defaults_lock)
            s_defaults_lock = thrCreateMutex();
        thrLibraryUnlock();
    }
    // When the thread library is not thread-safe the guard gets a null mutex. The returned pointer
    // is used after the guard has ended, which works because the blocks are not written again once
    // built.
    thrMutexGuard guard(thrIsThreadSafe() ? s_defaults_lock : nullptr);
    if (!s_built)
        build_defaults();
    // The action is used as an index without a check, so callers must pass 0 to 10;
    // dbmsop_info_get_default does the range check for outside values.
    return &s_defaults[action];
}

bool valid(const DbmsOp_Info* block)
{
    return block && block->tag == DBMSOP_VALID_TAG;
}

// The block a getter of the action reads: the block itself, or the default
// for a null block (silently), an invalid one or one of another action.
const DbmsOp_Info* readable(const DbmsOp_Info* block, int32_t action, const char* getter)
{
    if (!block)
        return default_of(action);
    // The tag is tested before the action, because the other fields of a block with a bad tag mean
    // nothing. The getter's name is passed in so that the report shows which accessor was called.
    if (block->tag != DBMSOP_VALID_TAG) {
        dbg_err_crash(getter, "invalid DbmsOp_Info struct");
        return default_of(action);
    }
    if (block->action != action) {
        dbg_info_msg(getter, "%d != %d", action, block->action);
        return default_of(action);
    }
    return block;
}

// A retrieve block a setter may change, or null (refused).
DbmsOp_Info* writable_retrieve(DbmsOp_Info* block)
{
    // Refuses without a report and, unlike the getters, does not fall back to the default block:
    // that block is shared, and writing to it would change every later operation.
    return valid(block) && block->action == DBMSOP_ACTION_RETRIEVE ? block : nullptr;
}

// Sets one number of a retrieve block: 0, or DBMSOP_REFUSED for another
// block.
int32_t set_retrieve_number(DbmsOp_Info* block, int32_t DbmsOpRetrieve::*number, int32_t value)
{
    // The pointer to member lets the status, file version, mark and option setters share this one
    // check.
    DbmsOp_Info* retrieve = writable_retrieve(block);
    if (!retrieve)
        return DBMSOP_REFUSED;
    retrieve->retrieve.*number = value;
    return 0;
}

// The next block up the chain from block; a block with a bad tag ends the
// walk with a report.
const DbmsOp_Info* checked_chain(const DbmsOp_Info* block)
{
    // A null block passes through without a report, since it is the normal end of a chain.
    if (block && block->tag != DBMSOP_VALID_TAG) {
        dbg_err_crash("dbmsop_info_chain", "invalid parent DbmsOp_Info struct");
        return nullptr;
    }
    return block;
}

// Nulling the pointer after disposal keeps the block from holding a stale file object.
void dispose_file(dka** file)
{
    if (*file)
        dka_dispose(file);
    *file = nullptr;
}

// Also called for pointers that were never set, so freemem is handed null for a block that owns
// nothing.
void free_owned(void** owned)
{
    freemem(*owned);
    *owned = nullptr;
}

} // namespace

const DbmsOp_Info* dbmsop_info_get_default(int32_t action)
{
    if (action < 0 || action >= DBMSOP_ACTION_COUNT) {
        dbg_err_crash("dbmsop_info_get_default", "invalid action %d", action);
        action = 0;
    }
    return default_of(action);
}

DbmsOp_Info* dbmsop_info_init(DbmsOp_Info* block, int32_t action, int32_t object_type, const char16_t* name,
                              DbmsOp_Info* parent, int32_t plain_name)
{
    if (!block)
        return nullptr;
    // Overwrites the whole block without reading or releasing anything, so it may be raw stack
    // memory, but a block already in use must go through dbmsop_info_clear first.
    std::memcpy(block, dbmsop_info_get_default(action), sizeof *block);
    block->action = action;
    block->object_type = object_type;
    // A missing name is only reported. The name stays empty, as copied from the default, and the
    // rest of the block is still set up.
    if (!name || !name[0]) {
        dbg_info_msg("dbmsop_info_init", "no name for action %d type %d", action, object_type);
    } else if (plain_name) {
        // A plain name is taken as it stands, cut to 259 characters plus the terminator.
        ct_wcsncpy0(block->name, name, DBMSOP_NAME_MAX);
    } else {
        char16_t parsed[PARSE_BUFFER] = {};
        if (dka_get_canonical_wname(name, parsed) == DKA_OK) {
            ct_wcsncpy0(block->name, parsed, DBMSOP_NAME_MAX);
            if (run_mode_is(TRACE_RUN_MODE))
                dbg_info_msg("dbmsop_info_init", "%ws: action %d for type %d", block->name, action, object_type);
        } else {
            // A name that cannot be parsed leaves the block's name empty; the caller still gets a
            // usable block and sees the failure only in the report.
            dbg_info_msg("dbmsop_info_init", "bad name %ws", name);
        }
    }
    if (parent && !valid(parent)) {
        dbg_info_msg("dbmsop_info_init", "bad parent");
    } else {
        // A null parent also comes this way: its embed data reads as null from the default. Embed
        // data passes down only from a retrieve parent to a retrieve block; a parent of another
        // action is reported and gives null, and a block of another action refuses the value,
        // which is why the result is ignored.
        block->parent = parent;
        (void)dbmsop_retr_set_embed_data(block, dbmsop_retr_get_embed_data(parent), 0);
    }
    return block;
}

int32_t dbmsop_info_clear(DbmsOp_Info* block)
{
    if (!block)
        return -1;
    if (!valid(block)) {
        dbg_err_crash("dbmsop_info_clear", "invalid DbmsOp_Info struct");
        return DBMSOP_REFUSED;
    }
    // Invalidated before anything is released, so a second clear is refused with 92 instead of
    // releasing the same things twice.
    block->tag = DBMSOP_CLEARED_TAG;
    // The action decides which union member is read; taking the wrong one would treat unrelated
    // bytes as pointers to free. For actions other than retrieve, save and copy only the tag
    // changes.
    if (block->action == DBMSOP_ACTION_RETRIEVE) {
        DbmsOpRetrieve& retrieve = block->retrieve;
        dispose_file(&retrieve.file);
        dispose_file(&retrieve.second_file);
        // The application data is not released here; a leftover id is reported and forgotten.
        if (retrieve.appdata_id != -1) {
            dbg_info_msg("dbmsop_info_clear", "leftover appdata");
            retrieve.appdata_id = -1;
        }
        for (void*& owned : retrieve.owned)
            free_owned(&owned);
        xar_free(&retrieve.arrays[0]);
        xar_free(&retrieve.arrays[1]);
        // The embed data is not the block's own, and dbmsop_info_init may have taken the same
        // pointer from the parent, so it is dropped without being freed.
        retrieve.embed_data = nullptr;
    } else if (block->action == DBMSOP_ACTION_SAVE) {
        DbmsOpSave& save = block->save;
        dispose_file(&save.file);
        dispose_file(&save.second_file);
        if (save.owned_array) {
            // The elements go first, because the array holds the only pointers to them that the
            // block has.
            auto** elements = static_cast<void**>(save.owned_array);
            for (int32_t i = 0; i < xar_count(&save.owned_array); i++)
                freemem(elements[i]);
            xar_free(&save.owned_array);
        }
    } else if (block->action == DBMSOP_ACTION_COPY) {
        // A copy still marked as running is only reported, and the object being copied is left
        // alone; just the owned block is freed.
        if (block->copy.being_copied || block->copy.object_being_copied)
            dbg_info_msg("dbmsop_info_clear", "leftover obj_being_copied");
        free_owned(&block->copy.owned);
    }
    return 0;
}

int32_t dbmsop_info_is_valid(const DbmsOp_Info* block)
{
    return valid(block) ? 1 : 0;
}

int32_t dbmsop_info_find_action(DbmsOp_Info* block, int32_t action, DbmsOp_Info** found)
{
    // The walk ends at a null or invalid block without a report, and *found keeps its old value
    // when nothing matches.
    for (DbmsOp_Info* cursor = block; valid(cursor); cursor = cursor->parent) {
        if (cursor->action == action) {
            if (found)
                *found = cursor;
            return 1;
        }
    }
    return 0;
}

// ---- Getters ---------------------------------------------------------------------------

int32_t dbmsop_retr_can_retr_too_new(const DbmsOp_Info* block)
{
    return readable(block, DBMSOP_ACTION_RETRIEVE, "dbmsop_retr_can_retr_too_new")->retrieve.too_new ==
                   DBMSOP_TOO_NEW_ALLOWED
               ? 1
               : 0;
}

void* dbmsop_retr_get_embed_data(const DbmsOp_Info* block)
{
    return readable(block, DBMSOP_ACTION_RETRIEVE, "dbmsop_retr_get_embed_data")->retrieve.embed_data;
}

int32_t dbmsop_retr_get_graphics_only(const DbmsOp_Info* block)
{
    return readable(block, DBMSOP_ACTION_RETRIEVE, "dbmsop_retr_get_graphics_only")->retrieve.graphics_only;
}

int32_t dbmsop_retr_get_locked_flag(const DbmsOp_Info* block)
{
    return readable(block, DBMSOP_ACTION_RETRIEVE, "dbmsop_retr_get_locked_flag")->retrieve.locked;
}

// The block keeps ownership of the file: dbmsop_info_clear disposes of it, so the pointer must not
// be used after that.
dka* dbmsop_retr_get_dka(const DbmsOp_Info* block)
{
    return readable(block, DBMSOP_ACTION_RETRIEVE, "dbmsop_retr_get_dka")->retrieve.file;
}

// For a null, invalid or non-retrieve block this gives the default's mode, 2, not 0.
int32_t dbmsop_retr_get_retrmode(const DbmsOp_Info* block)
{
    return readable(block, DBMSOP_ACTION_RETRIEVE, "dbmsop_retr_get_retrmode")->retrieve.retrieve_mode;
}

int32_t dbmsop_retr_get_status(const DbmsOp_Info* block)
{
    return readable(block, DBMSOP_ACTION_RETRIEVE, "dbmsop_retr_get_status")->retrieve.status;
}

int32_t dbmsop_retr_is_skip_pending_chapters(const DbmsOp_Info* block)
{
    return readable(block, DBMSOP_ACTION_RETRIEVE, "dbmsop_retr_is_skip_pending_chapters")
        ->retrieve.skip_pending_chapters;
}

int32_t dbmsop_retr_is_version_zero(const DbmsOp_Info* block)
{
    return readable(block, DBMSOP_ACTION_RETRIEVE, "dbmsop_retr_is_version_zero")->retrieve.version_zero;
}

int32_t dbmsop_retr_get_file_version(const DbmsOp_Info* block)
{
    return readable(block, DBMSOP_ACTION_RETRIEVE, "dbmsop_retr_get_file_version")->retrieve.file_version;
}

int32_t dbmsop_save_get_rename_status(const DbmsOp_Info* block)
{
    return readable(block, DBMSOP_ACTION_SAVE, "dbmsop_save_get_rename_status")->save.rename_status;
}

// ---- Chain getters ---------------------------------------------------------------------

int32_t dbmsop_copy_get_being_copied_flag(const DbmsOp_Info* block, int32_t* flag)
{
    if (!flag) {
        dbg_err_crash("dbmsop_copy_get_being_copied_flag", "invalid input");
        return 0;
    }
    // The nearest copy block decides, even when its flag is 0; blocks above it are not looked at.
    // *flag is left untouched when the result is 0, so read it only after a 1.
    for (const DbmsOp_Info* cursor = checked_chain(block); cursor; cursor = checked_chain(cursor->parent)) {
        if (cursor->action == DBMSOP_ACTION_COPY) {
            *flag = cursor->copy.being_copied;
            return 1;
        }
    }
    return 0;
}

int32_t dbmsop_save_get_is_temp_model(const DbmsOp_Info* block)
{
    // Unlike the plain getters, a null or invalid start block, or one of another action, gives 0
    // without a report.
    if (!valid(block) || block->action != DBMSOP_ACTION_SAVE)
        return 0;
    // A save block with flag 0 does not end the search: a save with 0 inside a copy inside a save
    // with 1 gives 1.
    for (const DbmsOp_Info* cursor = block; cursor; cursor = checked_chain(cursor->parent)) {
        if (cursor->action == DBMSOP_ACTION_SAVE && cursor->save.temporary_model != 0)
            return cursor->save.temporary_model;
    }
    return 0;
}

int32_t dbmsop_save_is_for_wrapper_gen(const DbmsOp_Info* block)
{
    // An unusable start block is replaced by the default save block, which has no parent and a
    // zero flag, so the answer is then 0.
    const DbmsOp_Info* start = readable(block, DBMSOP_ACTION_SAVE, "dbmsop_save_is_for_wrapper_gen");
    for (const DbmsOp_Info* cursor = start; cursor; cursor = checked_chain(cursor->parent)) {
        if (cursor->action == DBMSOP_ACTION_SAVE && cursor->save.wrapper_generation)
            return 1;
    }
    return 0;
}

// ---- Setters -----------------------------------------------------------------------------

int32_t dbmsop_retr_set_embed_data(DbmsOp_Info* block, void* data, int32_t overwrite)
{
    DbmsOp_Info* retrieve = writable_retrieve(block);
    if (!retrieve)
        return DBMSOP_REFUSED;
    // Without overwrite, existing data stays and is reported, but the result is still 0, so the
    // return value does not show whether data was stored.
    if (!retrieve->retrieve.embed_data || overwrite)
        retrieve->retrieve.embed_data = data;
    else
        dbg_err_crash("dbmsop_retr_set_embed_data", "embed data exists");
    return 0;
}

int32_t dbmsop_retr_set_status(DbmsOp_Info* block, int32_t value)
{
    return set_retrieve_number(block, &DbmsOpRetrieve::status, value);
}

int32_t dbmsop_retr_set_file_version(DbmsOp_Info* block, int32_t version)
{
    return set_retrieve_number(block, &DbmsOpRetrieve::file_version, version);
}

int32_t dbmsop_retr_suppress_too_new_msg(DbmsOp_Info* block)
{
    DbmsOp_Info* retrieve = writable_retrieve(block);
    if (!retrieve)
        return DBMSOP_REFUSED;
    int32_t& state = retrieve->retrieve.too_new;
    if (state == DBMSOP_TOO_NEW_REFUSED) {
        state = DBMSOP_TOO_NEW_REFUSED_QUIET;
    } else {
        if (state != DBMSOP_TOO_NEW_ALLOWED)
            dbg_info_msg("dbmsop_retr_suppress_too_new_msg", "unexpected");
        state = DBMSOP_TOO_NEW_ALLOWED_QUIET;
    }
    return 0;
}

// Works on retrieve blocks only, as does dbmsop_info_set_option; a block of another action is
// refused with 92.
int32_t dbmsop_info_mark(DbmsOp_Info* block)
{
    return set_retrieve_number(block, &DbmsOpRetrieve::mark, 1);
}

int32_t dbmsop_info_set_option(DbmsOp_Info* block, int32_t value)
{
    return set_retrieve_number(block, &DbmsOpRetrieve::option, value);
}

// Takes a valid block of any action, since the context lies outside the union. The pointer stays
// the caller's: dbmsop_info_clear does not release it.
int32_t dbmsop_info_set_context(DbmsOp_Info* block, int32_t value, void* pointer)
{
    if (!valid(block))
        return DBMSOP_REFUSED;
    block->context_value = value;
    block->context_pointer = pointer;
    return 0;
}

int32_t dbmsop_info_get_context(const DbmsOp_Info* block, int32_t* value, void** pointer)
{
    const bool ok = valid(block);
    if (value)
        *value = ok ? block->context_value : 0;
    if (pointer)
        *pointer = ok ? block->context_pointer : nullptr;
    // A stored value of 0 with a null pointer cannot be told from a context that was never set;
    // value 0 with a non-null pointer gives 1.
    return ok && (block->context_value != 0 || block->context_pointer) ? 1 : 0;
}

// A cleared block gives null, because its tag no longer matches, although the clear does not touch
// the handle itself.
void* dbmsop_info_get_handle(const DbmsOp_Info* block)
{
    return valid(block) ? block->handle : nullptr;
}
