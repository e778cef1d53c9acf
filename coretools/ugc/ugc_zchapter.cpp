// This module implements the current chapter of a file kept in a storage
// container: its file object (fetched for reading, a chapter writer for
// writing), opening it in place of the file's own file object and closing
// it again, and the exchange of a chapter's table-of-contents fields with
// the container as its ten chapter properties.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/services/ct_dbmsop.h"
#include "coretools/services/ct_diag.h"
#include "coretools/storage/zst_storage.h"
#include "coretools/ugc/internal/ugc_chapter_names.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_zfile.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// The ten chapter properties, in their fixed order.
enum PropertyField { P_BYTES, P_DATLEN, P_VERSION, P_FORMAT, P_RATIO, P_CHECK1, P_CHECK2, P_ID, P_FILENAME, P_REV };

// One row per property: its name in the container, and separate formats for reading and printing,
// because the two checks are read with a width of four digits but printed without padding.
struct ChapterProperty {
    const char16_t* name;
    const char* scan;
    const char* print;
};

// The row order must match PropertyField, since scan_property and print_property index this table
// by field. It is also the column order of the tab-separated text, so moving a row changes what
// existing texts mean.
constexpr ChapterProperty PROPERTIES[UGC_CHAPTER_PROPERTIES] = {
    { u"bytes", "%lx", "%lx" },   { u"datlen", "%lx", "%lx" },  { u"version", "%d", "%d" },
    { u"format", "%x", "%x" },    { u"ratio", "%d", "%d" },     { u"check1", "%04x", "%x" },
    { u"check2", "%04x", "%x" },  { u"id", "%s", "%s" },        { u"filename", "%s", "%s" },
    { u"rev_count", "%d", "%d" },
};

const char16_t* const* property_names()
{
    // The container calls take a plain array of name pointers, so the names are lifted out of the
    // table once. A further property needs its own initializer here, otherwise its slot would be
    // null.
    static const char16_t* const s_names[UGC_CHAPTER_PROPERTIES] = {
        PROPERTIES[0].name, PROPERTIES[1].name, PROPERTIES[2].name, PROPERTIES[3].name, PROPERTIES[4].name,
        PROPERTIES[5].name, PROPERTIES[6].name, PROPERTIES[7].name, PROPERTIES[8].name, PROPERTIES[9].name,
    };
    return s_names;
}

// A text field of the entry (bounded by its array, terminator kept).
void scan_text(char* out, size_t size, const char* text)
{
    size_t n = 0;
    // Stopping at a tab lets the same code read a lone property value and a column in the middle
    // of a tab-separated text. With size 4, "abcdef" is stored as "abc".
    while (text[n] && !(text[n] == '\t' || text[n] == '\n') && n + 1 < size)
        n++;
    std::memcpy(out, text, n);
    out[n] = 0;
}

// Scans one property's narrow text into its field; 1 when it held a value.
int32_t scan_property(ugc_toc_entry* entry, int32_t field, const char* text)
{
    // The format is chosen at run time, so the variable passed in each case has to agree with it:
    // unsigned long for "%lx", unsigned int for the hex fields, int for "%d". A number that does
    // not scan leaves its field unchanged.
    const char* format = PROPERTIES[field].scan;
    unsigned long wide_value = 0;
    unsigned int hex = 0;
    int value = 0;
    switch (field) {
    case P_BYTES:
    case P_DATLEN:
        if (std::sscanf(text, format, &wide_value) != 1)
            return 0;
        (field == P_BYTES ? entry->bytes : entry->datlen) = static_cast<int64_t>(wide_value);
        return 1;
    case P_FORMAT:
    case P_CHECK1:
    case P_CHECK2:
        if (std::sscanf(text, format, &hex) != 1)
            return 0;
        (field == P_FORMAT ? entry->format : field == P_CHECK1 ? entry->check1 : entry->check2) =
            static_cast<int32_t>(hex);
        return 1;
    case P_ID:
        // Text fields answer 1 even when empty, so an empty id does not end the column walk in
        // ugc_chapter_props_from_text.
        scan_text(entry->id, sizeof entry->id, text);
        return 1;
    case P_FILENAME:
        scan_text(entry->filename, sizeof entry->filename, text);
        return 1;
    default:
        if (std::sscanf(text, format, &value) != 1)
            return 0;
        (field == P_VERSION ? entry->version : field == P_RATIO ? entry->ratio : entry->rev_count) = value;
        return 1;
    }
}

// One property printed with its print format.
std::string print_property(const ugc_toc_entry* entry, int32_t field)
{
    // Only numbers go through this buffer; the two text fields return directly and are not limited
    // by its 64 bytes.
    char text[64] = {};
    const char* format = PROPERTIES[field].print;
    switch (field) {
    case P_BYTES:
        std::snprintf(text, sizeof text, format, static_cast<unsigned long>(entry->bytes));
        break;
    case P_DATLEN:
        std::snprintf(text, sizeof text, format, static_cast<unsigned long>(entry->datlen));
        break;
    case P_FORMAT:
        std::snprintf(text, sizeof text, format, static_cast<unsigned int>(entry->format));
        break;
    case P_CHECK1:
        std::snprintf(text, sizeof text, format, static_cast<unsigned int>(entry->check1));
        break;
    case P_CHECK2:
        std::snprintf(text, sizeof text, format, static_cast<unsigned int>(entry->check2));
        break;
    case P_ID:
        // strnlen keeps the read inside the array even if the field is filled to its last byte
        // without a terminator.
        return std::string(entry->id, strnlen(entry->id, sizeof entry->id));
    case P_FILENAME:
        return std::string(entry->filename, strnlen(entry->filename, sizeof entry->filename));
    default:
        std::snprintf(text, sizeof text, format,
                      field == P_VERSION ? entry->version : field == P_RATIO ? entry->ratio : entry->rev_count);
        break;
    }
    return text;
}

std::u16string widen(const std::string& text)
{
    std::u16string wide;
    wide.reserve(text.size());
    // The loop variable is unsigned so that byte 0xE9 becomes unit 0x00E9; through a signed char
    // it would turn into 0xFFE9.
    for (unsigned char c : text)
        wide += static_cast<char16_t>(c);
    return wide;
}

// Empties the buffer at offset without moving any file object.
void rebase_buffer(ugc_file* file, int64_t offset)
{
    // Used right after file->file is swapped: bytes buffered from one file object must not be
    // taken for content of the other. Clearing UGC_S_UNWRITTEN discards pending output, so callers
    // flush before the swap.
    file->buffer[0] = 0;
    file->position = 0;
    file->valid = 0;
    file->cursor = file->buffer;
    file->buffer_offset = static_cast<int32_t>(offset);
    file->state &= ~static_cast<uint32_t>(UGC_S_UNWRITTEN);
}

// Forgets the current chapter: its holder, writer, record and name.
void drop_current(ugc_zfile* zfile)
{
    // Leaves chapter_open, own_dka and the kept file object alone, so it does not put the file's
    // own object back; that is the work of ugc_close_orvostorage_tag_file. The writer's result is
    // ignored here.
    if (zfile->writer) {
        (void)zschapterwriter_finish(zfile->writer);
        zfile->writer = nullptr;
    }
    zst_chapter_free(zfile->chapter);
    zfile->chapter = nullptr;
    zfile->current[0] = 0;
}

// The group of a file written with a content category: made once, with the
// properties telling the service what the chapters are.
void add_category_group(ugc_file* file)
{
    ugc_zfile* zfile = file->zfile;
    if (!zfile->content_category)
        return;
    const char16_t* names[3] = { u"IsSecondaryContent", u"ContentCategory", u"IsContentForSync" };
    const char16_t* values[3] = { u"true", zfile->content_category, u"true" };
    // The third pair, IsContentForSync, is passed only when the save is for the wrapper
    // generation; otherwise the count of 2 leaves it out.
    const int32_t count = dbmsop_save_is_for_wrapper_gen(file->context) == 1 ? 3 : 2;
    (void)zspi_add_chapter_group(zfile->transaction, zfile->bundle, zfile->object_name, count, names, values);
}

} // namespace

// Joins the ten printed properties with nine tabs. An entry with bytes 255 and datlen 16 starts
// "ff", tab, "10". ugc_chapter_props_from_text reads the same layout back.
std::u16string ugc_chapter_props_to_text(const ugc_toc_entry* entry)
{
    std::string text;
    for (int32_t i = 0; i < UGC_CHAPTER_PROPERTIES; i++) {
        if (i > 0)
            text += '\t';
        text += print_property(entry, i);
    }
    return widen(text);
}

// Answers how many leading columns were read and stops at the first that does not scan; fields
// already stored stay. "ff", tab, "10", tab, "2" sets bytes to 255, datlen to 16 and version to 2
// and answers 3. Null text gives 0.
int32_t ugc_chapter_props_from_text(ugc_toc_entry* entry, const char* text)
{
    int32_t fields = 0;
    const char* at = text;
    while (at && fields < UGC_CHAPTER_PROPERTIES) {
        if (!scan_property(entry, fields, at))
            break;
        fields++;
        at = std::strchr(at, '\t');
        if (at)
            at++;
    }
    return fields;
}

// For reading, answers the chapter's file object, which zfile->chapter holds. For writing the
// answer is null even on success, so the caller must look at zfile->writer to learn whether it
// worked.
dka* get_orvostorage_chapter_dka(ugc_file* file, const char16_t* tag, int32_t write)
{
    const char* name = "get_orvostorage_chapter_dka";
    if (!ugc_file_is_valid(file) || !tag)
        return nullptr;
    if (!file->zfile && ugc_zfile_alloc(file, nullptr) != 0) {
        (void)dbg_info_msg(name, "zfile failed");
        return nullptr;
    }
    ugc_zfile* zfile = file->zfile;
    // One chapter is current at a time. The close does nothing if the earlier chapter was fetched
    // but not opened, so drop_current follows to free its holder or writer in that case too.
    if (zfile->current[0] && !ugc_name_is(zfile->current, tag)) {
        (void)dbg_info_msg(name, "asking about %s while %s open", ugc_narrow(tag).c_str(),
                           ugc_narrow(zfile->current).c_str());
        (void)ugc_close_orvostorage_tag_file(file, 1);
        drop_current(zfile);
    }
    // The name is recorded before the fetch, so both failure paths below clear it again; otherwise
    // a chapter that was not obtained would count as current.
    ugc_wide_copy(zfile->current, tag, UGC_TAG_MAX);
    if (write) {
        if (!zfile->writer) {
            const int32_t for_sync = dbmsop_save_is_for_wrapper_gen(file->context) == 1 ? 1 : 0;
            add_category_group(file);
            ZstChapterWriter** writers = nullptr;
            // Edits and saves for the wrapper generation write under the object's name as group; a
            // plain write goes ungrouped. With neither edit nor write set no writer is made.
            if (zfile->edit || for_sync)
                writers = zspi_write_chapters_low(zfile->transaction, zfile->bundle, zfile->object_name, 1, &tag);
            else if (zfile->write)
                writers = zspi_write_chapters_low_ungrouped(zfile->transaction, zfile->bundle, 1, &tag);
            else
                (void)dbg_info_msg(name, "not write or edit");
            // One tag was asked for, so only the first writer is taken; the array that carried it
            // is freed separately.
            if (writers) {
                zfile->writer = writers[0];
                freemem(writers);
            }
        }
        if (!zfile->writer)
            zfile->current[0] = 0;
        return nullptr; // the bytes go to the writer
    }
    // A holder already fetched for this tag is used again; one for another tag was dropped above.
    if (!zfile->chapter)
        zfile->chapter = ugc_get_zschapter(file, tag, 1, nullptr, 0);
    dka* object = zfile->chapter ? zst_chapter_dka(zfile->chapter) : nullptr;
    if (!object) {
        zst_chapter_free(zfile->chapter);
        zfile->chapter = nullptr;
        zfile->current[0] = 0;
    }
    return object;
}

int32_t ugc_create_orvostorage_tag_file(ugc_file* file, const char16_t* tag, int32_t write)
{
    const char* name = "ugc_create_orvostorage_tag_file";
    if (!ugc_file_is_valid(file) || !tag || !tag[0]) {
        (void)dbg_info_msg(name, "invalid input");
        return UGC_INVALID;
    }
    if (file->zfile && file->zfile->chapter_open && ugc_name_is(file->zfile->current, tag))
        return 0;
    // This comes before anything is saved or swapped, because it may close a different chapter and
    // thereby put the file's own object back.
    dka* object = get_orvostorage_chapter_dka(file, tag, write);
    ugc_zfile* zfile = file->zfile;
    if (!zfile)
        return UGC_CANNOT_OPEN;
    if (zfile->chapter_open)
        return 0;
    (void)ugc_flush_buffer(file, 0);
    dka* target = nullptr;
    bool opened = false;
    if (write) {
        // When writing, target stays null: file->file is null while the chapter is open and the
        // bytes go to the writer.
        opened = zfile->writer != nullptr;
    } else if (object) {
        // The object kept by the last close is preferred if it belongs to this tag and is still
        // open, which saves opening the chapter again.
        if (zfile->kept_dka && ugc_name_is(zfile->kept_name, tag) && dka_is_open(zfile->kept_dka)) {
            target = zfile->kept_dka;
            opened = true;
        } else {
            opened = dka_is_open(object) || dka_fopen_str(object, 0, "rb") == 0;
            target = object;
        }
    }
    // Nothing has been swapped yet, so forgetting the chapter is enough; file->file is still the
    // file's own object.
    if (!opened) {
        (void)dbg_info_msg(name, "failed to fopen");
        drop_current(zfile);
        return UGC_CANNOT_OPEN;
    }
    // From here the file reads or writes the chapter instead of itself. The own position is taken
    // before rebase_buffer resets the buffer fields, and the own object before file->file is
    // overwritten; the close needs both to return.
    zfile->chapter_open = 1;
    zfile->chapter_write = write ? 1 : 0;
    (void)ugc_buffer_tell(file, &zfile->own_position);
    zfile->own_dka = file->file;
    file->file = target;
    rebase_buffer(file, 0);
    // A reused object may stand where its last read ended, so it is moved back to the start to
    // match the empty buffer at offset 0.
    if (target)
        (void)dka_set_file_position(target, 0);
    return 0;
}

// Undoes ugc_create_orvostorage_tag_file. The order matters: flush while the writer still exists,
// settle who owns the chapter's file object, finish the writer and free the holder, and only then
// restore the file's own object and position.
int32_t ugc_close_orvostorage_tag_file(ugc_file* file, int32_t keep)
{
    if (!ugc_file_is_valid(file))
        return UGC_INVALID;
    if (!file->zfile || !file->zfile->chapter_open)
        return 0; // nothing is open without a storage record either
    ugc_zfile* zfile = file->zfile;
    if (zfile->chapter_write)
        (void)ugc_flush_buffer(file, 0);
    dka* used = file->file;
    if (used && used != zfile->kept_dka) {
        // The chapter's own file object: kept open for the next read of the
        // same chapter unless asked otherwise or a buffer set.
        zst_zca* zca = zfile->chapter ? zfile->chapter->zca : nullptr;
        // Ownership moves from the chapter holder to kept_dka: the object kept earlier is
        // disposed, and zca->file is cleared so that the holder freed below no longer refers to
        // the object.
        if (keep && zca && zca->file == used && used->loc_type != DKA_LOC_BUFFER_SET) {
            (void)dka_dispose(&zfile->kept_dka);
            zfile->kept_dka = used;
            ugc_wide_copy(zfile->kept_name, zfile->current, UGC_TAG_MAX);
            zca->file = nullptr;
        }
    } else if (used && !keep) {
        (void)dka_dispose(&zfile->kept_dka);
        zfile->kept_name[0] = 0;
    }
    int32_t result = 0;
    if (zfile->writer) {
        // The writer's finish supplies the result; for a chapter opened for reading the close
        // answers 0.
        result = zschapterwriter_finish(zfile->writer);
        zfile->writer = nullptr;
    }
    zst_chapter_free(zfile->chapter);
    zfile->chapter = nullptr;
    zfile->current[0] = 0;
    zfile->chapter_open = 0;
    zfile->chapter_write = 0;
    file->file = zfile->own_dka;
    zfile->own_dka = nullptr;
    // If the own position was 4096, the buffer restarts empty at offset 4096, and the file object
    // is moved there too when it is open.
    rebase_buffer(file, zfile->own_position);
    if (file->file && dka_is_open(file->file))
        (void)dka_set_file_position(file->file, static_cast<int32_t>(zfile->own_position));
    return result;
}

int32_t get_orvostorage_chapter_props(ugc_file* file, ugc_toc_entry* entry, zst_chapter* chapter)
{
    const char* name = "get_orvostorage_chapter_props";
    if (!ugc_file_is_valid(file) || !file->zfile || !entry) {
        (void)dbg_info_msg(name, "invalid input");
        return UGC_INVALID;
    }
    // Stays null when the caller passes a chapter, so the free at the end concerns only a holder
    // fetched here and the caller keeps its own.
    zst_chapter* fetched = nullptr;
    if (!chapter) {
        const char16_t* names[1] = { entry->name };
        zst_chapter** got = zspit_get_named_chapters_in_group(file->zfile->transaction, file->zfile->bundle,
                                                              file->zfile->object_name, 1, names);
        fetched = got ? got[0] : nullptr;
        freemem(got);
        chapter = fetched;
    }
    if (!chapter) {
        (void)dbg_info_msg(name, "invalid input");
        return UGC_INVALID;
    }
    char16_t* values[UGC_CHAPTER_PROPERTIES] = {};
    int32_t result = zschapter_properties_get(chapter, UGC_CHAPTER_PROPERTIES, property_names(),
                                              UGC_CHAPTER_PROPERTIES, values);
    // The loop runs even after a failed call so that every value string is freed. A property that
    // is absent or does not scan leaves the entry's field as it was.
    for (int32_t i = 0; i < UGC_CHAPTER_PROPERTIES; i++) {
        if (result == 0 && values[i]) {
            const std::string text = ugc_narrow(values[i]);
            (void)scan_property(entry, i, text.c_str());
        }
        freemem(values[i]);
    }
    // Set after the loop, because scanning the format property overwrites the whole field and
    // would lose the flag.
    entry->format |= UGC_FMT_STORAGE;
    zst_chapter_free(fetched);
    return result == 0 ? 0 : UGC_FAILED;
}

// Needs the chapter's writer, so it has to be called after the chapter is opened for writing and
// before it is closed, which finishes the writer.
int32_t put_orvostorage_chapter_props(ugc_file* file, const ugc_toc_entry* entry)
{
    const char* name = "put_orvostorage_chapter_props";
    if (!ugc_file_is_valid(file) || !file->zfile || !file->zfile->writer || !entry) {
        (void)dbg_info_msg(name, "invalid input");
        return UGC_INVALID;
    }
    // texts only points into these strings, so they must live, unchanged, until the writer call
    // below returns.
    std::u16string values[UGC_CHAPTER_PROPERTIES];
    const char16_t* texts[UGC_CHAPTER_PROPERTIES] = {};
    for (int32_t i = 0; i < UGC_CHAPTER_PROPERTIES; i++) {
        values[i] = widen(print_property(entry, i));
        texts[i] = values[i].c_str();
    }
    const ZstPropertyMap map{ UGC_CHAPTER_PROPERTIES, property_names(), texts };
    return zschapterwriter_toc_properties_set(file->zfile->writer, &map) == 0 ? 0 : UGC_FAILED;
}

// Also disposes the kept file object, which drop_current leaves, and clears its name so that no
// later open matches it. The record itself is not freed.
void ugc_zchapter_release(ugc_zfile* zfile)
{
    if (!zfile)
        return;
    drop_current(zfile);
    (void)dka_dispose(&zfile->kept_dka);
    zfile->kept_name[0] = 0;
}
