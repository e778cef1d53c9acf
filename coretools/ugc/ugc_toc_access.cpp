// This module implements the access to a file's table of contents that the
// header reading and the callers use: reading it when missing, its entries
// and the lookup of chapters that hold bytes.
#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_open.h"
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_zfile.h"
#include "zarevud/rtlcore/xar.h"

// Gives callers a table of contents that is read on first use, with entry access and chapter
// lookup built on it. The other functions reach the table through ugc_ensure_toc, which answers at
// once when a table was read, sends storage files to read_zs_toc and otherwise parses the flat
// file after correcting its line ends where needed. In a storage file a successful lookup leaves
// the chapter open, so the caller has to close it, as ugc_chapter_length does.
int32_t ugc_ensure_toc(ugc_file* file)
{
    if (!ugc_file_is_valid(file) || !file->mode[0])
        return UGC_INVALID;
    if (file->toc && file->toc->table_count > 0)
        return 0;
    if (file->zfile || ugc_is_chapter_file(file, nullptr, 0)) {
        // A storage file's table can hold entries while table_count is 0, so here the entry count
        // shows whether it was read.
        if (file->toc && ugc_toc_count(file) > 0)
            return 0;
        return read_zs_toc(file) == 0 ? 0 : UGC_BAD_STATE;
    }
    int64_t saved = 0;
    (void)ugc_buffer_tell(file, &saved);
    if (!(file->state & UGC_S_STORAGE_READ) && !ugc_buffer_seek(file, 0))
        return UGC_BAD_STATE;
    // Line ends are corrected before any parsing; after a correction the read starts again at
    // position 0.
    if (ugc_check_dos_lines(file)) {
        if (!correctfile_main_hook(file)) {
            (void)ugc_buffer_seek(file, saved);
            return UGC_BAD_STATE;
        }
        (void)ugc_buffer_seek(file, 0);
    }
    int32_t result = read_toc_from_file_low(file);
    if (result != 0 && result != UGC_NO_KEY)
        (void)ugc_buffer_seek(file, saved);
    return result;
}

int32_t ugc_get_toc(ugc_file* file, ugc_toc** out)
{
    if (!out)
        return UGC_INVALID;
    *out = nullptr;
    int32_t result = ugc_ensure_toc(file);
    if (result == 0)
        *out = file->toc;
    return result;
}

int32_t ugc_toc_entries(ugc_file* file, int32_t* count, ugc_toc_entry*** entries)
{
    if (!count || !entries)
        return UGC_INVALID;
    *count = -1;
    *entries = nullptr;
    int32_t result = ugc_ensure_toc(file);
    if (result != 0)
        return result;
    *count = xar_count(&file->toc->entries);
    *entries = file->toc->entries;
    return 0;
}

ugc_toc_entry* ugc_find_chapter(ugc_file* file, const char16_t* tag)
{
    if (!tag || ugc_ensure_toc(file) != 0)
        return nullptr;
    ugc_toc_entry* entry = ugc_toc_find(file, tag);
    if (!entry)
        return nullptr;
    if (file->zfile || ugc_is_chapter_file(file, nullptr, 0)) {
        if (ugc_create_orvostorage_tag_file(file, tag, 0) != 0)
            return nullptr;
        // The properties come from the chapter just opened, so this has to follow the open and
        // precede the test of bytes below.
        if (entry->version == 0)
            (void)get_orvostorage_chapter_props(file, entry, file->zfile->chapter);
    }
    // Null tells the caller that nothing is open, so the chapter opened above is closed here.
    if (entry->bytes <= 0) {
        (void)ugc_close_orvostorage_tag_file(file, 1);
        return nullptr;
    }
    return entry;
}

int64_t ugc_chapter_length(ugc_file* file, const char16_t* tag)
{
    const ugc_toc_entry* entry = ugc_find_chapter(file, tag);
    // An entry with bytes 0 counts as no chapter, so its length is -1 and not 0.
    const int64_t length = entry ? entry->datlen : -1;
    if (entry)
        (void)ugc_close_orvostorage_tag_file(file, 1);
    return length;
}
