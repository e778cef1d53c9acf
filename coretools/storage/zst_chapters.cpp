// This module implements the chapter entry points: groups, chapter writing,
// listing and fetching chapters, their properties and contents, and the
// in-memory chapter bundles of the container files.
#include <algorithm>
#include <cstring>
#include <new>

#include "coretools/files/dka_name.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/storage/internal/zst_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// A transaction for a listing or fetching call: the caller's when it has a
// service transaction, else one borrowed for the call and released at its end.
class CallTxn {
public:
    explicit CallTxn(zst_txn* txn)
    {
        // The caller's transaction is used without raising its borrow count, so the destructor
        // leaves it untouched.
        if (txn && txn->service) {
            m_txn = txn;
            return;
        }
        m_borrowed = zstt_transaction_get(1, nullptr);
        // The release sets m_borrowed to null, so m_txn becomes null as well and service() answers
        // null. The callers test that instead of the transaction.
        if (m_borrowed && !m_borrowed->service)
            (void)zstt_transaction_context_release(&m_borrowed);
        m_txn = m_borrowed;
    }
    // Runs on each return after the object is made, early ones included. The release asks for a
    // commit, which is sent once nobody borrows the transaction.
    ~CallTxn()
    {
        if (m_borrowed)
            (void)zstt_transaction_context_release(&m_borrowed);
    }
    // A copy would release the same borrow twice.
    CallTxn(const CallTxn&) = delete;
    CallTxn& operator=(const CallTxn&) = delete;
    ZstServiceTxn* service() const { return m_txn ? m_txn->service : nullptr; }

private:
    zst_txn* m_txn = nullptr;
    zst_txn* m_borrowed = nullptr;
};

bool has_bundle(const zst_pi* pi)
{
    return pi && pi->bundle;
}

// Turns a content address into a file object with offset and length. Shared memory fills a fresh
// file object and leaves the offset at zero; other content gives a path and an offset. The caller
// owns the result and ends it with zst_zca_free.
zst_zca* pca_to_zca(ZstContent* content)
{
    const char* name = "pca_to_zca";
    auto* zca = new (std::nothrow) zst_zca{};
    if (!zca)
        return nullptr;
    const ZstContentMethods* methods = content->methods;
    auto* is_shared = zst_slot(methods, &ZstContentMethods::is_shared_memory);
    if (is_shared && is_shared(content)) {
        auto* fill = zst_slot(methods, &ZstContentMethods::fill_dka);
        if (dka_alloc_qor_file(&zca->file) != 0 || !fill || fill(content, zca->file) != 0) {
            dbg_err_crash(name, "can't get dka for shared memory address");
            zst_zca_free(zca);
            return nullptr;
        }
    } else {
        auto* path_of = zst_slot(methods, &ZstContentMethods::path);
        const char16_t* path = path_of ? path_of(content) : nullptr;
        // Without a path the record is still returned, with a null file and zero offset and
        // length. zst_chapter_dka keeps such a record and answers null from then on.
        if (!path || !*path) {
            dbg_err_crash(name, "Invalid address");
            return zca;
        }
        zca->file = dka_new_fs_wpath(path);
        auto* offset = zst_slot(methods, &ZstContentMethods::offset);
        zca->offset = offset ? offset(content) : 0;
    }
    auto* length = zst_slot(methods, &ZstContentMethods::length);
    zca->length = length ? length(content) : 0;
    return zca;
}

// The chapter's content address, asked once.
ZstContent* content_of(zst_chapter* chapter)
{
    // The answer is kept in the chapter and released by zst_chapter_free, so callers must not
    // release it. A null answer is not remembered; the next call asks again.
    if (!chapter->content)
        if (auto* content = zst_slot(chapter->chapter->methods, &ZstChapterMethods::content))
            chapter->content = content(chapter->chapter);
    return chapter->content;
}

// Shared by the grouped and ungrouped fetch; name is the entry point to blame in diagnostics and a
// null group means ungrouped. The result has count slots, and slot i belongs to the chapter the
// service put in slot i.
zst_chapter** fetch_named(const char* name, zst_txn* txn, zst_pi* pi, const char16_t* group, int32_t count,
                          const char16_t* const* names)
{
    ZstTimer timer(ZST_TIMER_NAMED);
    auto* get = has_bundle(pi) ? zst_slot(pi->bundle->methods, &ZstBundleMethods::get_named_chapters) : nullptr;
    if (!get || !names || count <= 0) {
        dbg_err_crash(name, "invalid input");
        return nullptr;
    }
    // Made after the input check, so a refused call does not open or borrow a transaction.
    CallTxn call(txn);
    if (!call.service()) {
        dbg_err_crash(name, "invalid input");
        return nullptr;
    }
    auto** chapters = static_cast<ZstChapter**>(getmem(sizeof(ZstChapter*) * size_t(count)));
    auto** records = static_cast<zst_chapter**>(getmem(sizeof(zst_chapter*) * size_t(count)));
    if (!chapters || !records) {
        freemem(chapters);
        freemem(records);
        return nullptr;
    }
    (void)get(pi->bundle, call.service(), group, names, count, chapters);
    for (int32_t i = 0; i < count; i++) {
        // A chapter that was not found leaves its slot empty, so callers have to test the slots
        // and not just the array. Content and file record start as null and are filled on first
        // use.
        if (chapters[i])
            records[i] = new (std::nothrow) zst_chapter{ chapters[i], nullptr, nullptr };
    }
    // Frees the array alone; the chapters in it now belong to the records.
    freemem(chapters);
    return records;
}

// Copies the service's list into an array for zst_free_names. Null means failure or no list; an
// empty list gives a non-null array and a count of 0.
char16_t** list_chapters(const char* name, zst_txn* txn, zst_pi* pi, const char16_t* group, int32_t* count)
{
    ZstTimer timer(ZST_TIMER_LIST);
    auto* list = has_bundle(pi) ? zst_slot(pi->bundle->methods, &ZstBundleMethods::list_chapters) : nullptr;
    if (!list || !count) {
        dbg_err_crash(name, "invalid input");
        return nullptr;
    }
    *count = 0;
    CallTxn call(txn);
    if (!call.service()) {
        dbg_err_crash(name, "invalid input");
        return nullptr;
    }
    // An empty group text counts as no group, so "" and null list the same chapters.
    ZstTextList* texts = list(pi->bundle, call.service(), group && *group ? group : nullptr);
    if (!texts)
        return nullptr;
    // At least one slot is requested, so an empty list does not turn into a zero-size allocation
    // that could look like a failure.
    auto** names = static_cast<char16_t**>(getmem(sizeof(char16_t*) * size_t(std::max(texts->count, 1))));
    for (int32_t i = 0; names && i < texts->count; i++)
        names[i] = wcstr_dup(texts->texts[i]);
    // The count is set once the array exists; without it the caller sees null together with 0.
    if (names)
        *count = texts->count;
    // The list belongs to the bundle's service and goes back through the same bundle. The names
    // were duplicated above and do not depend on it.
    if (auto* free_texts = zst_slot(pi->bundle->methods, &ZstBundleMethods::free_texts))
        free_texts(pi->bundle, texts);
    return names;
}

// Needs the caller's own transaction and does not borrow one: a CallTxn would end on return, while
// the writers are used after it.
ZstChapterWriter** write_chapters(const char* name, zst_txn* txn, zst_pi* pi, const char16_t* group, int32_t count,
                                  const char16_t* const* chapters)
{
    ZstTimer timer(ZST_TIMER_WRITE);
    auto* write = has_bundle(pi) ? zst_slot(pi->bundle->methods, &ZstBundleMethods::write_chapter) : nullptr;
    if (!write || !txn || !txn->service || !chapters || count <= 0) {
        dbg_err_crash(name, "invalid input");
        return nullptr;
    }
    auto** writers = static_cast<ZstChapterWriter**>(getmem(sizeof(ZstChapterWriter*) * size_t(count)));
    // A null chapter name gives a null writer at the same index, so the positions still match the
    // caller's list. A writer the service refuses can leave a null there too.
    for (int32_t i = 0; writers && i < count; i++)
        writers[i] = chapters[i] ? write(pi->bundle, txn->service, group, chapters[i]) : nullptr;
    return writers;
}

// The in-memory bundle's buffers.
struct ZcbBuffer {
    void* bytes;
    int32_t length;
};

} // namespace

// Holds the buffers in the order they were appended. The bytes are copies owned by the writer and
// are freed with it.
struct zst_zcb_writer {
    btkXArray<ZcbBuffer> buffers;
};

zst_properties* zschapter_all_properties_get(zst_chapter* chapter)
{
    ZstTimer timer(ZST_TIMER_PROPERTIES);
    auto* all = chapter && chapter->chapter ? zst_slot(chapter->chapter->methods, &ZstChapterMethods::all_properties)
                                            : nullptr;
    if (!all) {
        dbg_err_crash("zschapter_all_properties_get", "invalid input");
        return nullptr;
    }
    ZstPropertyMap* map = all(chapter->chapter);
    // The record remembers the service's chapter because the map has to go back through it. The
    // properties must therefore be freed before the chapter they came from.
    return map ? new (std::nothrow) zst_properties{ chapter->chapter, map } : nullptr;
}

// Makes a new record on each call, which the caller frees with zst_zca_free. The content address
// behind it is shared and stays with the chapter.
zst_zca* zschapter_get_content(zst_chapter* chapter)
{
    ZstTimer timer(ZST_TIMER_CONTENT);
    if (!chapter || !chapter->chapter) {
        dbg_err_crash("zschapter_get_content", "invalid input");
        return nullptr;
    }
    ZstContent* content = content_of(chapter);
    return content ? pca_to_zca(content) : nullptr;
}

// Fills values with duplicates that the caller owns. Both counts must be equal, as names and
// values describe the same list.
int32_t zschapter_properties_get(zst_chapter* chapter, int32_t name_count, const char16_t* const* names,
                                 int32_t value_count, char16_t** values)
{
    ZstTimer timer(ZST_TIMER_PROPERTIES);
    auto* get = chapter && chapter->chapter ? zst_slot(chapter->chapter->methods, &ZstChapterMethods::properties_get)
                                            : nullptr;
    if (!get || !names || !values || name_count <= 0 || name_count != value_count) {
        dbg_err_crash("zschapter_properties_get", "invalid input");
        return ZST_INVALID;
    }
    ZstPropertyMap* map = get(chapter->chapter, names, name_count);
    if (!map)
        return ZST_INVALID;
    // The service's order decides; a longer answer than the caller's array
    // is cut rather than written past it.
    const int32_t n = std::min(map->count, value_count);
    // If the service answers 2 values for 3 names, values[0] and values[1] are set and values[2]
    // keeps what the caller had there, so the caller should clear the array first.
    for (int32_t i = 0; i < n; i++)
        values[i] = wcstr_dup(map->values[i]);
    // The map can go back now because its texts were duplicated into the caller's array.
    if (auto* free_map = zst_slot(chapter->chapter->methods, &ZstChapterMethods::free_properties))
        free_map(chapter->chapter, map);
    return ZST_OK;
}

int32_t zschapterwriter_toc_properties_set(ZstChapterWriter* writer, const ZstPropertyMap* properties)
{
    ZstTimer timer(ZST_TIMER_TOC_PROPERTIES);
    auto* set = writer ? zst_slot(writer->methods, &ZstChapterWriterMethods::set_toc_properties) : nullptr;
    if (!set || !properties) {
        dbg_err_crash("zschapterwriter_toc_properties_set", "invalid input");
        return ZST_INVALID;
    }
    return set(writer, properties);
}

int32_t zschapterwriter_write(ZstChapterWriter* writer, int32_t count, const void* bytes)
{
    // Writing nothing succeeds before the other arguments are looked at, even with a null writer
    // or null bytes.
    if (count == 0)
        return ZST_OK;
    auto* write = writer ? zst_slot(writer->methods, &ZstChapterWriterMethods::write) : nullptr;
    if (!write || !bytes || count < 0) {
        dbg_err_crash("zschapterwriter_write", "invalid input");
        return ZST_REFUSED;
    }
    // The service's status is passed on as it is; ZST_REFUSED above marks arguments that did not
    // reach it.
    return write(writer, bytes, count);
}

// Ends the writer whether or not finishing succeeded, so the pointer is dead after this call and
// must not be finished or written again.
int32_t zschapterwriter_finish(ZstChapterWriter* writer)
{
    if (!writer) {
        dbg_err_crash("zschapterwriter_finish", "invalid input");
        return ZST_REFUSED;
    }
    auto* finish = zst_slot(writer->methods, &ZstChapterWriterMethods::finish);
    // A writer without a finish method counts as failed: the 1 becomes ZST_REFUSED below.
    const int32_t status = finish ? finish(writer) : 1;
    if (auto* release = zst_slot(writer->methods, &ZstChapterWriterMethods::release))
        release(writer);
    return status == 0 ? ZST_OK : ZST_REFUSED;
}

int32_t zspi_add_chapter_group(zst_txn* txn, zst_pi* pi, const char16_t* group, int32_t count,
                               const char16_t* const* names, const char16_t* const* values)
{
    auto* add = has_bundle(pi) ? zst_slot(pi->bundle->methods, &ZstBundleMethods::add_group) : nullptr;
    // A group may have no properties: with a count of 0 the names and values may be null. With a
    // positive count both are needed.
    if (!add || !txn || !txn->service || !group || count < 0 || (count > 0 && (!names || !values))) {
        dbg_err_crash("zspi_add_chapter_group", "invalid input");
        return 0;
    }
    // The map lives on the stack and points at the caller's arrays, so it is valid for this call
    // alone.
    const ZstPropertyMap properties{ count, names, values };
    return add(pi->bundle, txn->service, group, &properties);
}

// Answers -1 when the call is refused here, else whatever the service returns.
int32_t zspi_delete_chapter_in_group(zst_txn* txn, zst_pi* pi, const char16_t* group, const char16_t* chapter)
{
    auto* remove = has_bundle(pi) ? zst_slot(pi->bundle->methods, &ZstBundleMethods::delete_chapter_in_group)
                                  : nullptr;
    if (!remove || !txn || !txn->service || !group || !chapter) {
        dbg_err_crash("zspi_delete_chapter_in_group", "invalid input");
        return -1;
    }
    return remove(pi->bundle, txn->service, group, chapter);
}

// Refuses a null group, because write_chapters would take it to mean ungrouped chapters.
ZstChapterWriter** zspi_write_chapters_low(zst_txn* txn, zst_pi* pi, const char16_t* group, int32_t count,
                                           const char16_t* const* chapters)
{
    if (!group) {
        dbg_err_crash("zspi_write_chapters_low", "invalid input");
        return nullptr;
    }
    return write_chapters("zspi_write_chapters_low", txn, pi, group, count, chapters);
}

ZstChapterWriter** zspi_write_chapters_low_ungrouped(zst_txn* txn, zst_pi* pi, int32_t count,
                                                     const char16_t* const* chapters)
{
    return write_chapters("zspi_write_chapters_low", txn, pi, nullptr, count, chapters);
}

zst_chapter** zspit_get_named_chapters(zst_txn* txn, zst_pi* pi, int32_t count, const char16_t* const* names)
{
    return fetch_named("zspit_get_named_chapters", txn, pi, nullptr, count, names);
}

// A null group is not refused here; it makes the call equal to the ungrouped one.
zst_chapter** zspit_get_named_chapters_in_group(zst_txn* txn, zst_pi* pi, const char16_t* group, int32_t count,
                                                const char16_t* const* names)
{
    return fetch_named("zspit_get_named_chapters_in_group", txn, pi, group, count, names);
}

char16_t** zspit_list_chapters(zst_txn* txn, zst_pi* pi, int32_t* count)
{
    return list_chapters("zspit_list_chapters", txn, pi, nullptr, count);
}

char16_t** zspit_list_chapters_in_group(zst_txn* txn, zst_pi* pi, const char16_t* group, int32_t* count)
{
    return list_chapters("zspit_list_chapters_in_group", txn, pi, group, count);
}

// The count must be the one the listing call gave, as it decides how many texts are freed before
// the array.
void zst_free_names(int32_t count, char16_t** names)
{
    zstt_free_results(count, names);
}

// Works from the derived to the basic: the file record, then the content address, then the
// service's chapter they were obtained from. A file obtained from zst_chapter_dka ends here too.
void zst_chapter_free(zst_chapter* chapter)
{
    if (!chapter)
        return;
    zst_zca_free(chapter->zca);
    if (chapter->content)
        if (auto* release = zst_slot(chapter->content->methods, &ZstContentMethods::release))
            release(chapter->content);
    if (chapter->chapter)
        if (auto* release = zst_slot(chapter->chapter->methods, &ZstChapterMethods::release))
            release(chapter->chapter);
    delete chapter;
}

void zst_properties_free(zst_properties* properties)
{
    if (!properties)
        return;
    // Reads the chapter's method table, so the chapter must still exist at this point.
    if (properties->map)
        if (auto* free_map = zst_slot(properties->chapter->methods, &ZstChapterMethods::free_properties))
            free_map(properties->chapter, properties->map);
    delete properties;
}

void zst_zca_free(zst_zca* zca)
{
    if (!zca)
        return;
    (void)dka_dispose(&zca->file);
    delete zca;
}

// Builds the file record on first use and keeps it in the chapter. The file returned is lent: the
// caller must not free it, and it ends with zst_chapter_free.
dka* zst_chapter_dka(zst_chapter* chapter)
{
    if (!chapter || !chapter->chapter)
        return nullptr;
    if (!chapter->zca)
        if (ZstContent* content = content_of(chapter))
            chapter->zca = pca_to_zca(content);
    return chapter->zca ? chapter->zca->file : nullptr;
}

int64_t zst_zcb_reader_length(ZstZcbReader* reader)
{
    auto* length = reader ? zst_slot(reader->methods, &ZstZcbReaderMethods::length) : nullptr;
    return length ? length(reader) : 0;
}

// Reports a short read instead of a byte count: asking for 100 bytes and getting 40 gives
// ZST_SHORT_READ, and the caller is not told the 40. A negative answer from the reader ends up
// there as well.
int32_t zst_zcb_reader_read(ZstZcbReader* reader, void* buffer, int32_t count)
{
    auto* read = reader ? zst_slot(reader->methods, &ZstZcbReaderMethods::read) : nullptr;
    if (!read || !buffer || count < 0)
        return ZST_BAD_READ;
    if (count == 0)
        return ZST_OK;
    return read(reader, buffer, count) < count ? ZST_SHORT_READ : ZST_OK;
}

zst_zcb_writer* zst_zcb_writer_new()
{
    return new (std::nothrow) zst_zcb_writer();
}

void zst_zcb_writer_free(zst_zcb_writer* writer)
{
    if (!writer)
        return;
    for (int32_t i = 0; i < writer->buffers.Count(); i++)
        freemem(writer->buffers[i].bytes);
    delete writer;
}

// Stores a copy, so the caller may reuse its bytes at once. Each call makes one buffer of its own;
// neighbouring buffers are not joined, and an empty one is refused.
int32_t zst_zcb_writer_append(zst_zcb_writer* writer, const void* bytes, int32_t count)
{
    if (!writer || !bytes || count <= 0)
        return ZST_INVALID;
    void* copy = getmem(size_t(count));
    if (!copy)
        return ZST_NO_MEMORY;
    std::memcpy(copy, bytes, size_t(count));
    // The list did not take the copy, so it is freed here; nothing else would.
    if (!writer->buffers.Add(ZcbBuffer{ copy, count })) {
        freemem(copy);
        return ZST_NO_MEMORY;
    }
    return ZST_OK;
}

// Lends a buffer by its index; it stays the writer's. Counting up from 0 until null visits them in
// append order. Length may be null and is left unset when the index is out of range.
const void* zst_zcb_writer_buffer(const zst_zcb_writer* writer, int32_t index, int32_t* length)
{
    if (!writer || index < 0 || index >= writer->buffers.Count())
        return nullptr;
    if (length)
        *length = writer->buffers[index].length;
    return writer->buffers[index].bytes;
}
