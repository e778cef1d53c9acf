// The open container file's record: allocation, release, the process-wide
// open-file list, the open forms, the accessors and the chapter-file
// decision. The open-file list is shared between threads only once the
// thread library runs threaded; its mutex is made then, under the library
// guard.
#include "coretools/ugc/ugc_file.h"

#include <cstring>

#include "coretools/files/dka.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_remove.h"
#include "coretools/paths/qor_filekind.h"
#include "coretools/paths/qor_filenames.h"
#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_bound_codec.h"
#include "coretools/ugc/ugc_compress.h"
#include "coretools/ugc/ugc_drm.h"
#include "coretools/ugc/ugc_guard.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_chapter_decode.h"
#include "coretools/ugc/ugc_crypto.h"
#include "coretools/ugc/ugc_keys.h"
#include "coretools/ugc/ugc_open.h"
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_transcode.h"
#include "coretools/ugc/ugc_zfile.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/baselib/threadlibsrc/thrthread.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Slots added at a time, both when the list is first made and each time it is found full.
constexpr int32_t OPEN_LIST_GROWTH = 8;
// Only sets off a message in ugc_file_arr_add; the list keeps growing past it.
constexpr int32_t LIST_MANY = 128;

ugc_file** s_files = nullptr; // xar of record pointers; a null slot is free
thrMutex* s_files_mutex = nullptr;
// Selects the case in decide_chapter_file. It has no effect on a record whose chapter_file is
// already 0 or 1.
int32_t s_mode_word = 5;

// The list's mutex, made once threading is on; null while it is off.
thrMutex* files_mutex()
{
    if (!thrIsThreadSafe() || !thrThreadingEnabled())
        return nullptr;
    if (!s_files_mutex) {
        thrLibraryLock();
        // Tested again under the guard, because another thread may have made the mutex while this
        // one waited; a second mutex would leave two threads holding different locks on one list.
        if (!s_files_mutex)
            s_files_mutex = thrCreateMutex();
        thrLibraryUnlock();
    }
    return s_files_mutex;
}

// Holds the list for the enclosing scope, so the early returns in the list functions need no
// unlock of their own. With threading off the mutex is null and both ends do nothing.
struct ListLock {
    // Fetched once and kept, so the destructor unlocks exactly what the constructor locked, even
    // if threading is switched on in between.
    thrMutex* mutex = files_mutex();
    ListLock()
    {
        if (mutex)
            thrMutexLock(mutex);
    }
    ~ListLock()
    {
        if (mutex)
            thrMutexUnlock(mutex);
    }
    // A copy would unlock the same mutex a second time.
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
};

// Widens by casting each char, which suits ASCII text only. The terminator is copied too, so the
// destination needs room for the text plus one.
void set_wide(char16_t* destination, const char* text)
{
    while ((*destination++ = static_cast<char16_t>(*text++)) != 0) {
    }
}

// The records in the list; the caller holds the list.
int32_t listed_count()
{
    // Walks the slots, since xar_count gives the slots and not the records: 8 slots with 3 records
    // in them count as 3.
    int32_t listed = 0;
    int32_t count = xar_count(&s_files);
    for (int32_t i = 0; i < count; i++)
        listed += s_files[i] ? 1 : 0;
    return listed;
}

// Deletes a temporary file named in narrow text and frees the name.
void delete_temp_file(char** name)
{
    if (!*name)
        return;
    if (dka* object = dka_new_file_from_path(*name)) {
        (void)dka_delete_file(object, 0);
        (void)dka_free_qor_file(&object);
    }
    // Freed and nulled even when no file object could be made from the path, so a second call
    // finds nothing to do.
    freemem_and_null(name);
}

} // namespace

int32_t ugc_file_is_valid(const ugc_file* file)
{
    return file && file->mark == UGC_FILE_MARK ? 1 : 0;
}

// Builds the record in an order that matters: zero fill, then the fields whose unknown value is
// not 0, then the mark, then the listing, and the buffer last. A failed buffer allocation
// therefore has to undo the listing as well as the memory.
ugc_file* ugc_file_alloc(memmgr_clump* owner, int32_t* error)
{
    if (!owner)
        owner = memmgr_current_clump();
    auto* file = static_cast<ugc_file*>(memmgr_getmem(owner, sizeof(ugc_file)));
    if (!file) {
        if (error)
            *error = UGC_NO_MEMORY;
        return nullptr;
    }
    std::memset(file, 0, sizeof *file);
    file->level = -1;
    file->state = UGC_S_ALLOCATED;
    // Zero would mean a chapter with no bytes left; -1 means no limit.
    file->remaining = -1;
    file->stored_length = -1;
    file->obj_type = -1;
    file->compat_number = -1;
    file->language = -1;
    set_wide(file->model_name, "NULL");
    file->mark = UGC_FILE_MARK;
    file->owner = owner;
    // Must not stay 0 from the zero fill, because ugc_is_chapter_file would take that as a cached
    // answer of "flat file".
    file->chapter_file = -1;
    (void)ugc_file_arr_add(file);
    // The extra byte holds a terminator at index UGC_BUFFER_CAPACITY, so a completely full buffer
    // still ends in 0.
    file->buffer = static_cast<char*>(memmgr_getmem(owner, UGC_BUFFER_CAPACITY + 1));
    if (!file->buffer) {
        (void)ugc_file_arr_remove(file);
        // Cleared after the record leaves the list, because ugc_file_arr_remove tests the mark and
        // would report the record as not valid.
        file->mark = 0;
        freemem(file);
        if (error)
            *error = UGC_NO_MEMORY;
        return nullptr;
    }
    file->buffer[0] = 0;
    file->buffer[UGC_BUFFER_CAPACITY] = 0;
    file->buffer_size = UGC_BUFFER_SIZE;
    file->buffer_capacity = UGC_BUFFER_CAPACITY;
    // Cursor and refill limit both start at the first byte, matching a buffer with no valid data
    // yet.
    file->cursor = file->buffer;
    file->refill_limit = file->buffer;
    file->line_end = 0;
    return file;
}

// Releases what hangs from the record but not the record itself, its two buffers or its file
// objects; ugc_dispose does that afterwards. The steps run in dependency order: read-ahead and the
// companion first, then the chapter in progress, then the table of contents, the stream and the
// remaining tables.
int32_t ugc_free(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return UGC_INVALID;
    // Comes first so that the read-ahead thread is no longer working on the record while its parts
    // are released.
    ugc_read_ahead_stop(file);
    if (file->attached)
        (void)ugc_dispose(&file->attached, 1);
    // A chapter read left unfinished releases its decoding (and frame) first.
    ugc_decoder_end(file);
    (void)ugcd_close_file(file);
    // An open storage chapter gives the file its own file object back.
    (void)ugc_close_orvostorage_tag_file(file, 0);
    // Only a failed table-of-contents release turns this to 0; the remaining steps still run, so
    // nothing is left behind because of it.
    int32_t result = 1;
    if (file->toc && ugc_toc_free(file) != 0)
        result = 0;
    // Closes the stream but keeps the object, which ugc_dispose can still dispose of.
    if (file->file && dka_is_open(file->file))
        (void)dka_close(file->file);
    (void)ugc_file_arr_remove(file);
    std::memset(file->mode, 0, sizeof file->mode);
    delete_temp_file(&file->temp_names[0]);
    delete_temp_file(&file->temp_names[1]);
    freemem_and_null(&file->toc_name);
    ugc_crypto_end(file);
    ugc_keytable_free(&file->keys);
    dataslot_free_all(&file->slots);
    file->portion_tag[0] = 0;
    if (file->paused)
        (void)dbg_info_msg("ugc_free", "file is paused");
    ugc_free_transcoding(file);
    freemem_and_null(&file->deferred_name);
    freemem_and_null(&file->source_name);
    if (file->lzw) {
        // A chapter left unfinished: its compressor's tables go with it.
        unsigned char tail[64];
        // The compressor's last bytes go to the local array and are dropped; the call is made for
        // its release of the state.
        unsigned char* end = tail;
        (void)lzw_compress_finish(&end, &file->lzw);
    }
    if (file->bound_state) {
        unsigned char tail[UGC_BOUND_FINISH_ROOM];
        (void)zcfcc_compress_finish(&file->bound_state, 1, tail);
    }
    ugc_file_structure_free(file);
    xar_free(&file->labels);
    if (file->zfile)
        ugc_zfile_close(&file->zfile, file->file);
    // Cleared last, since steps above such as ugc_file_arr_remove test it. From here on a repeated
    // ugc_free answers UGC_INVALID instead of releasing twice.
    file->mark = 0;
    return result;
}

// Writes pending keys, runs ugc_free, then frees the memory. A record without the mark is left
// untouched and *address keeps its value; otherwise *address is cleared even when the result is
// UGC_FAILED.
int32_t ugc_dispose(ugc_file** address, int32_t dispose_files)
{
    if (!address || !*address)
        return 0;
    ugc_file* file = *address;
    if (!ugc_file_is_valid(file)) {
        (void)dbg_err_crash("ugc_dispose", "invalid file");
        return UGC_INVALID;
    }
    // A written file keeps the keys of its enciphered chapters.
    if (file->keys && file->keys->count > 0 && ugc_file_writes(file))
        (void)ugc_write_sbox(file);
    // Has to follow the key writing, as it releases the key table and closes the file. The file
    // objects, buffers and record stay readable until they are released below.
    int32_t freed = ugc_free(file);
    if (dispose_files) {
        (void)dka_dispose(&file->file);
        (void)dka_dispose(&file->first_file);
        (void)dka_dispose(&file->override_dka);
    }
    // The buffers belong to the record: a disposed record keeps nothing.
    freemem_and_null(&file->buffer);
    freemem_and_null(&file->ahead_buffer);
    freemem(file);
    *address = nullptr;
    return freed == 0 ? UGC_FAILED : 0;
}

// ---- The open-file list ------------------------------------------------------------------

int32_t ugc_file_arr_add(ugc_file* file)
{
    // Only reports; the record is still added.
    if (!ugc_file_is_valid(file))
        (void)dbg_info_msg("ugc_file_arr_add", "not valid");
    ugc_exit_report_register();
    ListLock lock;
    if (!s_files) {
        s_files = static_cast<ugc_file**>(xar_alloc(0, sizeof(ugc_file*), OPEN_LIST_GROWTH));
        if (!s_files)
            return 0;
        (void)xar_extend(&s_files, OPEN_LIST_GROWTH);
    }
    // Taken after the first extension, so the very first record goes through the same slot search
    // as later ones.
    int32_t count = xar_count(&s_files);
    // Counts before adding, so with 128 records listed the message comes with the 129th.
    if (listed_count() >= LIST_MANY)
        (void)dbg_info_msg("ugc_file_arr_add", "that's a lot of pending retrievals");
    for (int32_t i = 0; i < count; i++) {
        // Reuses freed slots before growing. This relies on new slots being null: the first eight
        // records fill slots 0 to 7, and a ninth finds none free and extends the list to 16.
        if (!s_files[i]) {
            s_files[i] = file;
            return 1;
        }
    }
    // The address returned is that of a new slot, which takes the record directly without another
    // search.
    ugc_file** added = static_cast<ugc_file**>(xar_extend(&s_files, OPEN_LIST_GROWTH));
    if (!added)
        return 0;
    *added = file;
    return 1;
}

int32_t ugc_file_arr_remove(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        (void)dbg_info_msg("ugc_file_arr_remove", "not valid");
    ListLock lock;
    if (!s_files) {
        (void)dbg_info_msg("ugc_file_arr_remove", "nothing");
        return 0;
    }
    int32_t count = xar_count(&s_files);
    for (int32_t i = 0; i < count; i++) {
        if (s_files[i] == file) {
            // The slot is emptied, not closed up, so other records keep their index for
            // ugc_file_arr_at and the number of slots does not shrink.
            s_files[i] = nullptr;
            return 1;
        }
    }
    (void)dbg_info_msg("ugc_file_arr_remove", "not found");
    return 0;
}

int32_t ugc_file_arr_count()
{
    ListLock lock;
    return listed_count();
}

int32_t ugc_file_arr_slots()
{
    ListLock lock;
    return xar_count(&s_files);
}

ugc_file* ugc_file_arr_at(int32_t index)
{
    ListLock lock;
    // The lock covers the lookup alone; keeping the record alive afterwards is up to the caller.
    return index >= 0 && index < xar_count(&s_files) ? s_files[index] : nullptr;
}

// ---- Forms and accessors -----------------------------------------------------------------

int32_t ugc_set_open_mode(ugc_file* file, int32_t form)
{
    if (!ugc_file_is_valid(file))
        return 0;
    const char* mode = nullptr;
    switch (form) {
    case UGC_FORM_READ:
    case UGC_FORM_READ_LOCAL_COPY:
        mode = "rb";
        break;
    case UGC_FORM_WRITE:
        mode = "wb";
        break;
    case UGC_FORM_WRITE_READ:
        mode = "wb+";
        break;
    case UGC_FORM_EDIT:
    case UGC_FORM_REOPEN_EDIT:
        mode = "rb+";
        break;
    default:
        (void)dbg_info_msg("ugc_set_open_mode", "invalid input");
        return 0;
    }
    // A form is set once; only UGC_FORM_REOPEN_EDIT may replace an earlier one. After
    // UGC_FORM_READ, a call with UGC_FORM_WRITE is refused and "rb" stays, while a reopen changes
    // it to "rb+".
    if (file->form != 0 && form != UGC_FORM_REOPEN_EDIT) {
        (void)dbg_info_msg("ugc_set_open_mode", "form already set");
        return 0;
    }
    file->form = form;
    // The longest modes, "wb+" and "rb+", fill the four bytes of the field with their terminator.
    std::strcpy(file->mode, mode);
    return 1;
}

dka* ugc_file_dka(const ugc_file* file)
{
    if (!ugc_file_is_valid(file) || file->closed)
        return nullptr;
    return file->override_dka ? file->override_dka : file->file;
}

dka* ugc_file_own_dka(const ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return nullptr;
    // While a storage chapter is open, file->file is the chapter's object and the real one waits
    // in own_dka. Unlike ugc_file_dka, this ignores both closed and override_dka.
    return file->zfile && file->zfile->own_dka ? file->zfile->own_dka : file->file;
}

int32_t ugc_file_version(const ugc_file* file)
{
    return ugc_file_is_valid(file) ? file->version : -1;
}

int32_t ugc_file_header_format(const ugc_file* file)
{
    return ugc_file_is_valid(file) ? file->header_format : -1;
}

DbmsOp_Info* ugc_file_context(const ugc_file* file)
{
    return ugc_file_is_valid(file) ? file->context : nullptr;
}

void** ugc_file_data_slot(ugc_file* file, int32_t slot_type, int32_t create)
{
    return ugc_file_is_valid(file) ? dataslot_get(&file->slots, slot_type, create) : nullptr;
}

int32_t ugc_file_in_storage(const ugc_file* file)
{
    return ugc_file_is_valid(file) && file->zfile ? 1 : 0;
}

// ---- The chapter-file decision --------------------------------------------------------------

int32_t ugc_chapter_mode_word_exchange(int32_t word)
{
    int32_t previous = s_mode_word;
    s_mode_word = word;
    return previous;
}

int32_t ugc_location_keeps_flat(dka* object)
{
    // An object that fails dka_is_valid answers 0, the same as one in the session.
    return dka_is_valid(object) && !dka_is_loc_type(object, DKA_LOC_IN_SESSION) ? 1 : 0;
}

namespace {

// 1 when the name of the object's directory (its last path element) is
// "testfiles".
int32_t in_testfiles_folder(dka* object)
{
    char16_t full[DKA_NAME_MAX] = {};
    if (dka_get_full_name(object, full) != 0)
        return 0;
    int32_t end = -1;
    for (int32_t i = 0; full[i]; i++) {
        if (full[i] == u'/' || full[i] == u'\\')
            end = i;
    }
    // No separator, or only one at index 0, means there is no directory name to compare.
    if (end <= 0)
        return 0;
    int32_t start = end - 1;
    while (start >= 0 && full[start] != u'/' && full[start] != u'\\')
        start--;
    static const char16_t folder[] = u"testfiles";
    // For "/a/testfiles/x" the last separator is at 12 and the one before at 2, so the length is
    // 12 - 2 - 1 = 9. For "testfiles/x" start runs down to -1 and the length is again 9. The
    // comparison is case-sensitive, and testing the length first keeps it inside the name.
    int32_t length = end - start - 1;
    return length == 9 && std::memcmp(full + start + 1, folder, 9 * sizeof(char16_t)) == 0 ? 1 : 0;
}

// The tests go from strongest to weakest: container mode off makes everything flat, then
// in-session and internal-name locations are always chapter files, and only what remains depends
// on the mode word.
int32_t decide_chapter_file(ugc_file* file, dka* object)
{
    if (!qor_container_mode_get())
        return 0;
    if (dka_is_loc_type(object, DKA_LOC_IN_SESSION))
        return 1;
    if (dka_is_loc_type(object, DKA_LOC_INTERNAL_NAME))
        return 1;
    switch (s_mode_word) {
    case 0:
    case 1:
        return s_mode_word;
    case 3:
        // Same as word 5, except that a file reopened for editing is always flat.
        return (!file || file->form != UGC_FORM_REOPEN_EDIT) && !ugc_location_keeps_flat(object) ? 1 : 0;
    case 4:
        return dkaloc_supports_ugc_tag_hint(object) ? 1 : 0;
    case 5:
        // In-session objects were answered above, so a valid object that gets here is flat; 1 is
        // left for an object that fails dka_is_valid.
        return ugc_location_keeps_flat(object) ? 0 : 1;
    default:
        return in_testfiles_folder(object);
    }
}

} // namespace

int32_t ugc_is_chapter_file(ugc_file* file, dka* object, int32_t)
{
    if (file && !ugc_file_is_valid(file))
        return 0;
    // The first decision holds for the record's life: a later call with another object, or after a
    // change of the mode word, gets the same answer.
    if (file && file->chapter_file >= 0)
        return file->chapter_file;
    if (!object && file)
        object = ugc_file_dka(file);
    // Returns without caching, so a record that has no file object yet can still be decided later.
    if (!object)
        return 0;
    int32_t answer = decide_chapter_file(file, object);
    if (file)
        file->chapter_file = answer;
    return answer;
}
