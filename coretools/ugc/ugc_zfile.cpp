// This module implements the storage-container side of an open container
// file: its record with the storage client's transaction and chapter bundle,
// made at open and released at close, the object type of a file kept in a
// storage container, read from its header chapter, and the chapters fetched
// ahead into the table of contents, and the table of contents of such a
// file.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "coretools/files/dka.h"
#include "coretools/files/dka_hints.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_marks.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_types.h"
#include "coretools/paths/qor_filekind.h"
#include "coretools/services/ct_dbmsop.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/storage/zst_storage.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/internal/ugc_chapter_names.h"
#include "coretools/ugc/ugc_header.h"
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_zfile.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Keeps an open file's link to the storage client in one record hung on file->zfile, and reads
// chapters and the table of contents through it. ugc_zfile_alloc fills the record in steps that
// build on each other: names, option words, transaction, chapter bundle. Chapter requests and the
// contents list then use that transaction, bundle and object name, so ugc_get_zschapter answers
// null without a bundle, while read_zs_toc makes a missing record itself. Fetched handles are
// parked in the contents entries, where a later request for the same tag finds them.
// zs_get_ugc_obj_type needs no record and runs in a transaction of its own.
constexpr const char16_t* DEFAULT_OBJECT_NAME = u".orvo";
// At most six words are set in one open, because header-only and neutral exclude each other, as do
// skip-pending and ephemeral, and GRAPHICS_ONLY never joins an edit. A new word must keep the
// count within this bound, since the array is filled unchecked.
constexpr int32_t MAX_OPTIONS = 8;

// The names of the container, taken once from the file's content hints.
void take_names(ugc_zfile* zfile, dka* object)
{
    if (zfile->names_taken)
        return;
    // Set before the hints are read, so a failed read is not repeated and the default name stays
    // for the life of the record. The flag also keeps a second call from overwriting the
    // duplicated strings.
    zfile->names_taken = 1;
    const DkaContentHints* hints = nullptr;
    int32_t dependency = 0;
    int32_t flags = 0;
    const char16_t* category = nullptr;
    int32_t property_count = 0;
    const DkaHintProperty* properties = nullptr;
    const bool have = dka_get_content_hints(object, &hints, &dependency, &flags, &category, &property_count,
                                            &properties)
        == 0;
    // An empty model counts as no name. Both names are copies owned by the record and freed at its
    // close.
    zfile->object_name = wcstr_dup(have && hints && hints->model[0] ? hints->model : DEFAULT_OBJECT_NAME);
    if (have && category)
        zfile->content_category = wcstr_dup(category);
}

// Asks the real object behind this one first and falls back to the object itself when there is
// none. The real object is released here, so its type has to be read before that.
bool is_foreign_part(dka* object)
{
    dka* real = nullptr;
    if (dkainame_get_real_dka(object, &real) == 0 && real) {
        const bool foreign = dka_get_obj_type(real) == QOR_FOREIGN_PART_TYPE;
        dka_free_qor_file(&real);
        return foreign;
    }
    return dka_get_obj_type(object) == QOR_FOREIGN_PART_TYPE;
}

// A written file of a type that the file-type layer lists, or relates to
// another type, stays subscribed after its close.
bool keeps_subscription(int32_t type)
{
    return obj_type_is_special(type) || obj_type_related_type(type) != -1;
}

} // namespace

// An existing record only has its names refreshed; the transaction and bundle it already holds
// stay in use and session is ignored.
int32_t ugc_zfile_alloc(ugc_file* file, zst_txn* session)
{
    const char* name = "ugc_zfile_alloc";
    if (!ugc_file_is_valid(file))
        return 92;
    dka* object = ugc_file_dka(file);
    DbmsOp_Info* context = file->context;
    const bool write = file->mode[0] == 'w' || file->mode[0] == 'a';
    // The whole mode string must match, so only "rb+" is an edit. Edit and write together make up
    // creation, which decides the transaction's mode and the subscription.
    const bool edit = std::strcmp(file->mode, "rb+") == 0;
    // An existing file that cannot be written stops a "w" open here, before a record exists, so
    // nothing has to be undone. Saves for wrapper generation pass without this test.
    if (file->mode[0] == 'w' && dka_access(object, 0) && !dka_access(object, 2)
        && !dbmsop_save_is_for_wrapper_gen(context)) {
        dbg_err_crash(name, "no write access");
        return 100;
    }
    if (file->zfile) {
        take_names(file->zfile, object);
        return 0;
    }
    auto* zfile = static_cast<ugc_zfile*>(getmem(sizeof(ugc_zfile)));
    if (!zfile)
        return 26;
    // Attached before the remaining steps, so the failure path below can close the record through
    // this address and leave the file without a stale pointer.
    file->zfile = zfile;
    take_names(zfile, object);
    zfile->write = write;
    zfile->edit = edit;
    const bool creation = write || edit;

    // The option words, in their fixed order.
    const char16_t* options[MAX_OPTIONS] = {};
    int32_t count = 0;
    // Header-only wins over edit: an "rb+" open of that kind sends only UGC_HEADER_ONLY, although
    // it still counts as creation below.
    if (file->kind == UGC_KIND_HEADER_ONLY)
        options[count++] = u"UGC_HEADER_ONLY";
    else if (edit)
        options[count++] = u"UGC_EDIT";
    if (file->kind == UGC_KIND_NEUTRAL)
        options[count++] = u"UGC_NEUTRAL";
    if (dbmsop_retr_is_skip_pending_chapters(context) == 1)
        options[count++] = u"SKIP_PENDING";
    else if (dbmsop_save_get_is_temp_model(context) == 1)
        options[count++] = u"EPHEMERAL_MODEL";
    if (dka_has_stsdll_mark(object))
        options[count++] = u"ZCF_STSDLL";
    if (is_foreign_part(object))
        options[count++] = u"ZCF_TYPE_UG";
    if (!creation && dbmsop_retr_get_graphics_only(context) == 1)
        options[count++] = u"GRAPHICS_ONLY";
    // Declared outside the block because options keeps a pointer to it until the transaction
    // begins. The prefix takes 16 characters, so with DKA_NAME_MAX more and the terminator 15 of
    // the 32 extra places stay free.
    char16_t category[DKA_NAME_MAX + 32] = {};
    if (zfile->content_category) {
        ct_wcscpy(category, u"ContentCategory.");
        ct_wcsncat(category, zfile->content_category, DKA_NAME_MAX);
        options[count++] = category;
    }

    // A version-zero retrieve (asked by the context, or marked on the file
    // object) starts the file at position 1.
    if (dbmsop_retr_is_version_zero(context) == 1 || dka_has_version_zero_mark(object))
        (void)dka_set_file_position(object, 1);

    zfile->transaction = zstt_transaction_begin(session, creation ? 1 : 0, options, count);
    // The subscription call answers a result array that the caller must free; its contents are not
    // examined, so a refused subscription does not fail the open.
    if (zfile->transaction && creation && !dbmsop_save_is_for_wrapper_gen(context)) {
        if (int32_t* results = zst_subscribe_pis(1, &object))
            freemem(results);
    }
    zst_pi** pis = zfile->transaction ? zstt_get_pis(zfile->transaction, 1, &object) : nullptr;
    if (pis) {
        // Only the array is freed. The bundle in it now belongs to the record and is released at
        // close.
        zfile->bundle = pis[0];
        freemem(pis);
    }
    // One test covers a transaction that did not begin, a missing array and a null bundle in it.
    if (!zfile->bundle) {
        dbg_err_crash(name, "failed");
        ugc_zfile_close(&file->zfile, object);
        return 100;
    }
    return 0;
}

void ugc_zfile_close(ugc_zfile** address, dka* object)
{
    ugc_zfile* zfile = address ? *address : nullptr;
    if (!zfile)
        return;
    // Chapters go first, then the bundle, then the transaction they were obtained in. The names
    // and the record itself are freed last.
    ugc_zchapter_release(zfile);
    (void)dka_dispose(&zfile->extra_dka);
    if (object && dka_is_open(object)) {
        dbg_info_msg("ugc_zfile_close", "closing dka");
        (void)dka_close(object);
    }
    zst_pi_free(zfile->bundle);
    if (zfile->transaction) {
        // An atomic transaction is released through its address, while any other is committed.
        if (zstt_transaction_is_atomic(zfile->transaction))
            (void)zstt_transaction_context_release(&zfile->transaction);
        else
            (void)zstt_transaction_commit(zfile->transaction, nullptr, nullptr);
    }
    // The object type is looked up only for a valid object that was written or edited; a plain
    // read never reaches the unsubscribe call.
    if ((zfile->write || zfile->edit) && dka_is_valid(object) && !keeps_subscription(dka_get_obj_type(object)))
        (void)zst_unsubscribe_from_pis(1, &object);
    freemem(zfile->object_name);
    freemem(zfile->content_category);
    freemem(zfile);
    *address = nullptr;
}

namespace {

// The object type of the header at the start of a chapter's content.
int32_t header_type_of(zst_chapter* chapter)
{
    // The content record is owned here and freed at the end, while the chapter stays with the
    // caller. Any step that fails leaves the type at -1.
    zst_zca* zca = zschapter_get_content(chapter);
    int32_t type = -1;
    if (zca && zca->file && dka_fopen_str(zca->file, 0, "rb") == 0) {
        // The chapter's bytes begin at an offset within the content file, so the header has to be
        // read from there and not from the file's start.
        if (dka_set_file_position(zca->file, int32_t(zca->offset)) == 0) {
            char line[UGC_HEADER_LINE_MAX] = {};
            char text[UGC_HEADER_TEXT_MAX] = {};
            char word[UGC_HEADER_WORD_MAX] = {};
            char16_t wide[UGC_HEADER_WIDE_MAX] = {};
            int32_t form = 0;
            int32_t version = 0;
            int32_t cr = 0;
            if (header_file(u"header", zca->file, 0, line, text, word, &form, wide, &version, nullptr, nullptr, &cr)
                > 0) {
                ugc_header_fields fields{};
                // Fewer than three parsed fields count as no usable header, and the type word is
                // then left alone.
                if (ugc_parse_header(text, &fields, nullptr, nullptr, nullptr) >= 3)
                    type = ugc_obj_type_from_name(fields.type_word);
            }
        }
        (void)dka_close(zca->file);
    }
    zst_zca_free(zca);
    return type;
}

} // namespace

int32_t zs_get_ugc_obj_type(zst_txn* session, dka* object, int32_t)
{
    if (!dka_is_valid(object))
        return -1;
    zst_txn* txn = zstt_transaction_begin(session, 1, nullptr, 0);
    if (!txn)
        return -1;
    int32_t type = -1;
    zst_pi** pis = zstt_get_pis(txn, 1, &object);
    if (pis) {
        const char16_t* names[] = { u"UGC_HEADER" };
        // The header chapter under the storage container's object name first.
        for (const char16_t* group : { DEFAULT_OBJECT_NAME, static_cast<const char16_t*>(nullptr) }) {
            // A null group, tried second, looks outside any group. It is reached only when the
            // first lookup gives no chapter.
            zst_chapter** chapters = zspit_get_named_chapters_in_group(txn, pis[0], group, 1, names);
            zst_chapter* chapter = chapters ? chapters[0] : nullptr;
            freemem(chapters);
            if (!chapter)
                continue;
            // The first chapter found decides: if its header cannot be read the answer is -1, and
            // the second group is not tried.
            type = header_type_of(chapter);
            zst_chapter_free(chapter);
            break;
        }
        zst_pi_free(pis[0]);
        freemem(pis);
    }
    if (zstt_transaction_is_atomic(txn))
        (void)zstt_transaction_context_release(&txn);
    else
        (void)zstt_transaction_commit(txn, nullptr, nullptr);
    return type;
}

// ---- Chapters fetched ahead ---------------------------------------------------------------------

zst_chapter* ugc_get_zschapter(ugc_file* file, const char16_t* tag, int32_t take, const char16_t* const* list,
                               int32_t list_count)
{
    const char* name = "ugc_get_zschapter";
    if (!ugc_file_is_valid(file) || !tag || !file->zfile || !file->zfile->bundle)
        return nullptr;
    ugc_toc_entry* entry = file->toc ? ugc_toc_find(file, tag) : nullptr;
    const int32_t mode = ugc_zsc_mode();
    // With take the entry forgets the handle and the caller must free it. Without take the entry
    // still owns it, so the caller must not.
    if (entry && entry->chapter) {
        zst_chapter* held = entry->chapter;
        if (take)
            entry->chapter = nullptr;
        return held;
    }
    // The two vectors run in parallel: owners[i] is the contents entry for names[i], or null when
    // there is none. The requested chapter is at index 0, which is what the function returns.
    std::vector<const char16_t*> names;
    std::vector<ugc_toc_entry*> owners;
    if (list) {
        for (int32_t i = 0; i < list_count; i++) {
            names.push_back(list[i]);
            owners.push_back(file->toc ? ugc_toc_find(file, list[i]) : nullptr);
        }
    } else {
        names.push_back(tag);
        owners.push_back(entry);
        for (int32_t i = 0; file->toc && (mode == 1 || mode == 2) && i < ugc_toc_count(file); i++) {
            ugc_toc_entry* other = ugc_toc_at(file, i);
            // Entries that already hold a handle are left out, as fetching them again would give a
            // second handle with no place to go. The names pushed are pointers into the entries,
            // so the contents must not change before the request is made.
            if (other != entry && !other->chapter && (mode == 2 || other->prefetch) &&
                !ugc_is_special_name(other->name)) {
                names.push_back(other->name);
                owners.push_back(other);
            }
        }
    }
    if (names.empty())
        return nullptr;
    const auto count = static_cast<int32_t>(names.size());
    if (ugc_zsc_log()) {
        if (count == 1)
            ct_printf("ugczs: request single chapter %s for %s\n", ugc_narrow(names[0]).c_str(),
                      ugc_narrow(file->name).c_str());
        else
            ct_printf("ugczs: requesting %d chapters for %s\n", count, ugc_narrow(file->name).c_str());
    }
    zst_chapter** got = zspit_get_named_chapters_in_group(file->zfile->transaction, file->zfile->bundle,
                                                          file->zfile->object_name, count, names.data());
    if (!got)
        return nullptr;
    zst_chapter* first = got[0];
    // Single places in the answer may be null even when the array is not, so the chapters that
    // came are counted.
    int32_t came = 0;
    for (int32_t i = 0; i < count; i++)
        came += got[i] ? 1 : 0;
    // A taken list keeps nothing in the entries: the first chapter goes to the caller and the rest
    // are freed.
    if (take && list) {
        for (int32_t i = 1; i < count; i++)
            zst_chapter_free(got[i]);
    } else if (came == count) {
        // With three chapters and no take, indexes 0 to 2 go to their entries; with take the loop
        // starts at 1 and index 0 is the caller's. A chapter without an entry, or whose entry was
        // filled by a duplicate name, is freed, except index 0, which is still returned.
        for (int32_t i = take ? 1 : 0; i < count; i++) {
            if (owners[static_cast<size_t>(i)] && !owners[static_cast<size_t>(i)]->chapter)
                owners[static_cast<size_t>(i)]->chapter = got[i];
            else if (i > 0)
                zst_chapter_free(got[i]);
        }
    } else {
        (void)dbg_info_msg(name, "zspit returned wrong number of chapters");
        // After a short answer, say two of three, the chapters fetched along are dropped and only
        // the first is kept.
        if (entry && !take && !entry->chapter)
            entry->chapter = first;
        for (int32_t i = 1; i < count; i++)
            zst_chapter_free(got[i]);
    }
    freemem(got);
    return first;
}

int32_t read_zs_toc(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return UGC_INVALID;
    if (ugc_init_toc_struct(file) != 0)
        return UGC_NO_MEMORY;
    // A null session gives the new record a transaction of its own.
    if (!file->zfile && ugc_zfile_alloc(file, nullptr) != 0)
        return UGC_FAILED;
    if (!file->zfile || !file->zfile->bundle)
        return UGC_FAILED;
    int32_t count = 0;
    char16_t** names = zspit_list_chapters_in_group(file->zfile->transaction, file->zfile->bundle,
                                                    file->zfile->object_name, &count);
    if (!names)
        return UGC_FAILED;
    ugc_toc* toc = file->toc;
    toc->tables[0].count = count;
    toc->table_count = 1;
    int32_t result = 0;
    for (int32_t i = 0; i < count && result == 0; i++) {
        ugc_toc_entry entry{};
        ugc_wide_copy(entry.name, names[i], UGC_TAG_MAX);
        // No line is known from a name list, so -1 marks it as unset.
        entry.line = -1;
        if (!ugc_toc_store(file, &entry, -1))
            result = UGC_NO_MEMORY;
    }
    // Reached after a failed store too, because the loop ends through result instead of returning,
    // so the list is always freed.
    zst_free_names(count, names);
    return result;
}
