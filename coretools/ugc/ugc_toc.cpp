// The in-memory table of contents: the record, its name index, reading
// the tables of a flat file, writing entries back into their lines, and
// the data end.
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_zfile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "coretools/services/ct_btree.h"
#include "coretools/services/ct_diag.h"
#include "coretools/storage/zst_storage.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_drm.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_transcode.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

// What the TOC keeps of its entries and tables so that a write finds its
// line and the data end without going over every entry. Every line before
// the free-line cursor is in use: a line that falls free or a table whose
// shape changes puts the cursor back to the first table.
struct ugc_toc_layout {
    // A count rather than a flag, because ugc_toc_store lets an old entry and its replacement
    // share a line for a moment. The line falls free when the count reaches zero.
    std::unordered_map<int64_t, int32_t> line_users; // line position -> entries on it
    // Duplicates are kept, since two entries can end at the same place and removing one must leave
    // the other's end counted. The greatest element gives the furthest entry end without a scan.
    std::multiset<int64_t> entry_ends; // offset + bytes (from the banner) of every entry
    int32_t free_table = 0; // the cursor: a table's index and a line's
    int32_t free_index = 0;
    // Tables below this index are already folded into tables_end, so ugc_get_data_end starts here.
    // Whoever changes a measured table must call tables_changed, or the old end stays in use.
    int32_t tables_measured = 0; // tables taken into tables_end
    bool any_table = false; // one of them has a position
    int64_t tables_end = 0; // the furthest positioned table's end
};

namespace {

constexpr int32_t ENTRY_GROWTH = 8;
// Exclusive bound on a heading line's length: go_from_toc_start_to_entry refuses a line of 260 or
// more. It also sizes the heading that add_table builds.
constexpr int32_t TOC_LINE_MAX = 260;
constexpr int32_t FIND_BUFFER = 4096;
constexpr int32_t READ_BUFFER = 16384;
constexpr int32_t FIRST_ENTRY_LINE = 128;
// From this version on a table starts with a "#UGC_TOC" heading that states its form, line count
// and line length. Below it the heading is "@Toc " and the shape has to be measured from the first
// entry line.
constexpr int32_t VERSION_NEW_TOC = 1251;
constexpr int32_t VERSION_FORM_2 = 1414;
constexpr int32_t RUN_MODE_TOC_NOTES = 2000;

const char16_t* const STRUCTURAL_NAMES[] = {
    u"UGC_HEADER", u"LEGACY_INST", u"P_Object", u"UGC_BANNER", u"LEGACY_BODY", u"ZCF_FLAT_FILE", u"LEGACY_UD",
};

// Orders by 16-bit unit and returns zero only for equal strings. A shorter string sorts before its
// extension: "ab" against "abc" stops at 0 and 'c' and gives -99. Both units widen to int, so the
// subtraction cannot overflow.
int wide_compare(const char16_t* a, const char16_t* b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

// Index keys are the entries' names (the first member of an entry).
int name_compare(const void* first, const void* second)
{
    return wide_compare(static_cast<const char16_t*>(first), static_cast<const char16_t*>(second));
}

// Null for an index outside the array, but file->toc must already exist. The pointer leads into
// the growable array, so it has to be fetched again after xar_extend or xar_append.
ugc_toc_table* table_at(ugc_file* file, int32_t index)
{
    return index >= 0 && index < xar_count(&file->toc->tables) ? &file->toc->tables[index] : nullptr;
}

int64_t tell(ugc_file* file)
{
    int64_t at = 0;
    (void)ugc_buffer_tell(file, &at);
    return at;
}

// The lines follow directly on the heading: a heading of 26 bytes at 512 puts the first line at
// 538. The sum means nothing while position is still -1, so callers test position first.
int64_t first_line_of(const ugc_toc_table* table)
{
    return table->position + table->line_length;
}

// Counted from the banner, like offset itself. Add ugc_banner_base before comparing it with a
// table's position, which is a place in the file.
int64_t end_of(const ugc_toc_entry* entry)
{
    return entry->offset + entry->bytes;
}

// Called whenever a line before the cursor may have become free. Without it free_line would pass
// that line over and a new table could be added too early.
void forget_free_lines(ugc_toc_layout* layout)
{
    layout->free_table = 0;
    layout->free_index = 0;
}

// A table read or corrected: the cursor and the tables' end are measured
// again.
void tables_changed(ugc_toc* toc)
{
    forget_free_lines(toc->layout);
    toc->layout->tables_measured = 0;
    toc->layout->any_table = false;
    toc->layout->tables_end = 0;
}

// A negative line means the entry has no place in a table yet, so nothing is counted. A line seen
// for the first time starts at zero in the map and becomes 1.
void use_line(ugc_toc_layout* layout, int64_t line)
{
    if (line >= 0)
        layout->line_users[line]++;
}

void release_line(ugc_toc_layout* layout, int64_t line)
{
    // Unknown and negative lines are ignored. With two users the count drops to 1 and the line
    // stays taken; at zero the key is erased, because free_line tests for the key's presence and
    // not for its count.
    auto found = line >= 0 ? layout->line_users.find(line) : layout->line_users.end();
    if (found == layout->line_users.end() || --found->second > 0)
        return;
    layout->line_users.erase(found);
    forget_free_lines(layout);
}

// Counts the entry's line and its end together. It must be paired with layout_remove on the same
// values, or the data end and the free lines drift from the entries.
void layout_add(ugc_toc_layout* layout, const ugc_toc_entry* entry)
{
    use_line(layout, entry->line);
    layout->entry_ends.insert(end_of(entry));
}

void layout_remove(ugc_toc_layout* layout, const ugc_toc_entry* entry)
{
    release_line(layout, entry->line);
    // The end is computed anew from the entry, so it is found only while offset and bytes are what
    // they were at layout_add. Erasing through the iterator takes out one copy, where erasing by
    // value would drop every entry with the same end.
    auto found = layout->entry_ends.find(end_of(entry));
    if (found != layout->entry_ends.end())
        layout->entry_ends.erase(found);
}

// Moves a stored entry to the line at.
void set_line(ugc_toc* toc, ugc_toc_entry* entry, int64_t at)
{
    // Taken before the old line is released: when both are the same line the count goes 1, 2, 1
    // and never touches zero, so the cursor is not sent back for nothing.
    use_line(toc->layout, at);
    release_line(toc->layout, entry->line);
    entry->line = at;
}

// Cuts the name to size - 1 characters and always ends it with a zero. Units above 0xFF lose their
// high byte, so the result suits messages and plain names, not a faithful conversion.
void narrow_name(const char16_t* name, char* out, int32_t size)
{
    int32_t i = 0;
    for (; name[i] && i < size - 1; i++)
        out[i] = static_cast<char>(name[i]);
    out[i] = 0;
}

void wide_name(const char* text, int32_t length, char16_t* out)
{
    // The step through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would
    // widen to 0xFFE9. The caller provides room for length + 1 units.
    for (int32_t i = 0; i < length; i++)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    out[length] = 0;
}

// Reads the old TOC's tables: after each "@Toc " line 128 lines of a
// level-id prefix and an 80-character entry text; the 128th entry, when it
// holds one, links the next table.
int32_t read_old_toc(ugc_file* file)
{
    ugc_toc* toc = file->toc;
    int32_t index = 0;
    int64_t after_first = -1;
    for (;;) {
        ugc_toc_table* table = table_at(file, index);
        // Old headings state no count, so the fixed one is set here. It changes the table's size,
        // hence the call to tables_changed after it.
        table->count = UGC_OLD_TOC_ENTRIES;
        tables_changed(toc);
        int64_t first = first_line_of(table);
        // Overwritten for every line, so after the loop it tells about the final line alone: an
        // entry there is the link to the next table, null ends the chain.
        ugc_toc_entry* last = nullptr;
        for (int32_t i = 0; i < UGC_OLD_TOC_ENTRIES; i++) {
            if (!ugc_buffer_seek(file, first + static_cast<int64_t>(i) * table->entry_length))
                return UGC_BAD_STATE;
            int32_t count = 0;
            (void)ugc_bgets(file, nullptr, &count);
            if (count == 0)
                return UGC_NOT_FOUND;
            const char* text = file->line;
            int32_t skipped = 0;
            // Steps over the two prefix numbers, each with one blank after it: for "2 15 NAME"
            // skipped ends at 5. Stopping after two keeps a name that starts with a digit whole.
            for (int32_t numbers = 0; numbers < 2; numbers++) {
                while (text[skipped] == '-' || (text[skipped] >= '0' && text[skipped] <= '9'))
                    skipped++;
                if (text[skipped] == ' ')
                    skipped++;
            }
            int32_t error = 0;
            last = string_to_toc(text + skipped, file, 1, &error);
            if (error)
                return 0;
            if (last) {
                // Parsing leaves the line at -1; the position is recorded here so that a later
                // write goes back to the same line.
                set_line(toc, last, first + static_cast<int64_t>(i) * table->entry_length);
                if (!ugc_format_is_valid(last->format)) {
                    (void)dbg_order_debug_msg("postread_toc", "invalid format");
                    // An entry of invalid format is dropped again; string_to_toc has just appended
                    // it, so it is the last of the array. The final line is spared, since it
                    // serves as the link whatever its format says.
                    if (i != UGC_OLD_TOC_ENTRIES - 1) {
                        ugc_toc_remove_at(file, ugc_toc_count(file) - 1);
                        last = nullptr;
                    }
                }
            }
        }
        // Set in the first round only. The file is left just behind the first table at the end,
        // however many linked tables were visited.
        if (after_first < 0)
            after_first = first + static_cast<int64_t>(UGC_OLD_TOC_ENTRIES) * table->entry_length;
        if (!last)
            break;
        if (run_mode_is(RUN_MODE_TOC_NOTES))
            (void)dbg_order_debug_msg("postread_toc", "file contains multiple tocs");
        // With offset 0 the next table would lie on the banner itself, so such a link cannot be
        // followed.
        if (last->offset == 0) {
            char name[UGC_NAME_MAX];
            narrow_name(file->name[0] ? file->name : u"<NULL>", name, UGC_NAME_MAX);
            (void)dbg_err_crash("postread_toc", "toc line corrupted! Can't get next toc offset in %s, %d", name,
                                file->version);
            return UGC_CORRUPT;
        }
        // Link offsets count from the banner. The sum is taken before the link entry is removed
        // below, because removal frees the memory last points to.
        int64_t next = last->offset + ugc_banner_base(file);
        ugc_toc_remove_at(file, ugc_toc_count(file) - 1);
        // A link back to a table already read would keep the loop running for ever, so a known
        // position counts as corruption.
        for (int32_t t = 0; t < xar_count(&toc->tables); t++) {
            if (toc->tables[t].position == next)
                return UGC_CORRUPT;
        }
        auto* added = static_cast<ugc_toc_table*>(xar_extend(&toc->tables, 1));
        if (!added)
            return UGC_NO_MEMORY;
        index = xar_count(&toc->tables) - 1;
        added->position = next;
        // For an old heading this fills in line_length and nothing else of the table's shape.
        // Prefix and entry length therefore come from table 0 below.
        if (!ugc_buffer_seek(file, next) || !go_from_toc_start_to_entry(file, index))
            return UGC_CORRUPT;
        toc->table_count++;
        table = table_at(file, index);
        table->prefix_length = table_at(file, 0)->prefix_length;
        std::memcpy(table->prefix, table_at(file, 0)->prefix, sizeof table->prefix);
        // The line is the prefix, the fixed entry text and one more byte. The shape differs from
        // what was last measured, so tables_changed has to follow.
        table->entry_length = table->prefix_length + UGC_OLD_TOC_TEXT + 1;
        tables_changed(toc);
    }
    (void)ugc_buffer_seek(file, after_first);
    return 0;
}

} // namespace

// ---- The record ------------------------------------------------------------------------

int32_t ugc_init_toc_struct(ugc_file* file)
{
    // Creates the record once and does nothing when it is there, so any method may call it on
    // demand. Table 0 is made right away, which lets later code use table_at(file, 0) without a
    // test.
    if (!ugc_file_is_valid(file))
        return UGC_INVALID;
    if (file->toc)
        return 0;
    auto* toc = static_cast<ugc_toc*>(memmgr_getmem(file->owner, sizeof(ugc_toc)));
    if (!toc)
        return UGC_NO_MEMORY;
    std::memset(toc, 0, sizeof *toc);
    toc->entries = static_cast<ugc_toc_entry**>(xar_alloc_clump(file->owner, 0, sizeof(ugc_toc_entry*), ENTRY_GROWTH));
    toc->tables = static_cast<ugc_toc_table*>(xar_alloc_clump(file->owner, 0, sizeof(ugc_toc_table), 1));
    toc->index = btree_create_in(0, BTREE_BLOCK_CAP, BTREE_NODE_SIZE, file->owner);
    void* layout = memmgr_getmem(file->owner, sizeof(ugc_toc_layout));
    // The memory comes from the file's owner, so the containers are constructed in place;
    // ugc_toc_free runs the destructor by hand before giving the memory back.
    toc->layout = layout ? new (layout) ugc_toc_layout : nullptr;
    auto* first = toc->tables ? static_cast<ugc_toc_table*>(xar_extend(&toc->tables, 1)) : nullptr;
    if (!toc->entries || !first || !toc->index || !toc->layout) {
        xar_free(&toc->entries);
        xar_free(&toc->tables);
        btree_free(&toc->index);
        freemem(layout);
        freemem(toc);
        return UGC_NO_MEMORY;
    }
    // -1 marks the table as not located: ugc_find_toc then looks for the banner, and the data end
    // and the free-line search pass the table over.
    first->position = -1;
    first->line_length = -1;
    toc->first_entry = -1;
    // A first guess from the version: 1250 gives form 0, 1251 to 1413 give 1, and 1414 and above
    // give 2. The heading read by go_from_toc_start_to_entry replaces it.
    toc->form = file->version <= VERSION_NEW_TOC - 1 ? 0 : file->version < VERSION_FORM_2 ? 1 : 2;
    // Attached last, so a failed allocation leaves file->toc null and a later call can try again.
    file->toc = toc;
    return 0;
}

int32_t ugc_toc_free(ugc_file* file)
{
    if (!ugc_file_is_valid(file) || !file->toc)
        return UGC_BAD_STATE;
    ugc_toc* toc = file->toc;
    int32_t count = xar_count(&toc->entries);
    // The array holds pointers, so the entries and their chapters have to go before xar_free drops
    // the only list of them.
    for (int32_t i = 0; i < count; i++) {
        zst_chapter_free(toc->entries[i]->chapter);
        freemem(toc->entries[i]);
    }
    xar_free(&toc->entries);
    xar_free(&toc->tables);
    btree_free(&toc->index);
    toc->layout->~ugc_toc_layout();
    freemem(toc->layout);
    freemem(toc);
    file->toc = nullptr;
    return 0;
}

// Gives 0 for an invalid file or one without a record, which is why ugc_toc_at can use it as its
// only bound check.
int32_t ugc_toc_count(const ugc_file* file)
{
    return ugc_file_is_valid(file) && file->toc ? xar_count(&file->toc->entries) : 0;
}

ugc_toc_entry* ugc_toc_at(const ugc_file* file, int32_t index)
{
    return index >= 0 && index < ugc_toc_count(file) ? file->toc->entries[index] : nullptr;
}

// A null name equals nothing, not even another null.
int32_t ugc_name_is(const char16_t* name, const char16_t* other)
{
    return name && other && wide_compare(name, other) == 0 ? 1 : 0;
}

int32_t ugc_is_structural_name(const char16_t* name)
{
    if (!name)
        return 0;
    for (const char16_t* special : STRUCTURAL_NAMES) {
        if (wide_compare(name, special) == 0)
            return 1;
    }
    return 0;
}

// Covers the structural names and also the entries that manage the table itself: free space, the
// link to the next table and the appended table.
int32_t ugc_is_special_name(const char16_t* name)
{
    return name && (ugc_is_structural_name(name) || wide_compare(name, UGC_EMPTY_SPACE) == 0 ||
                    wide_compare(name, UGC_NEXT_TOC) == 0 || wide_compare(name, UGC_APPEND_TOC) == 0)
               ? 1
               : 0;
}

int32_t ugc_format_is_valid(int32_t format)
{
    if (format == 0 || format == UGC_FMT_STORAGE)
        return 1;
    int32_t kind = format & UGC_FMT_KIND_MASK;
    // Beyond the two values accepted above, the kind must lie in its range, no bit above the low
    // twelve may be set, and typed and raw exclude each other.
    return kind >= UGC_FMT_PLAIN && kind <= UGC_FMT_BOUND_CIPHER && (format & ~0xFFF) == 0 &&
                   (format & (UGC_FMT_TYPED | UGC_FMT_RAW)) != (UGC_FMT_TYPED | UGC_FMT_RAW)
               ? 1
               : 0;
}

// ---- Entry lines ----------------------------------------------------------------------------

namespace {

// A name ends at the first blank or line end, so a stored name cannot contain a blank. The numbers
// are parsed from that point on.
int32_t toc_name_length(const char* line)
{
    int32_t length = 0;
    while (line[length] && line[length] != ' ' && line[length] != '\n' && line[length] != '\r')
        length++;
    return length;
}

// The numbers after the name: 1 when at least the offset and byte count
// were there.
int32_t parse_toc_fields(const char* line, int32_t form, int32_t version, ugc_toc_entry* entry)
{
    // Defaults for columns a shorter line does not have; sscanf leaves the fields it does not
    // reach untouched. Line -1 means the entry is not placed yet.
    entry->column4 = 1;
    entry->version = version;
    entry->ratio = 3;
    entry->line = -1;
    uint32_t check1 = 0;
    uint32_t check2 = 0;
    int scanned = 0;
    // Forms 0 and 1 hold column4 in third place and a decimal format; form 2 holds datlen there
    // and a hexadecimal format. Offset and byte count are hexadecimal in both, so "1a0 40" reads
    // as 416 and 64. The layout must match ugc_print_toc_line.
    if (form <= 1) {
        scanned = std::sscanf(line, " %" SCNx64 " %" SCNx64 " %d %d %d %d %x %x", &entry->offset,
                              &entry->bytes, &entry->column4, &entry->version, &entry->format, &entry->ratio,
                              &check1, &check2);
    } else {
        uint32_t format = 0;
        scanned = std::sscanf(line, " %" SCNx64 " %" SCNx64 " %" SCNx64 " %d %x %d %x %x", &entry->offset,
                              &entry->bytes, &entry->datlen, &entry->version, &format, &entry->ratio, &check1,
                              &check2);
        entry->format = static_cast<int32_t>(format);
    }
    // The checks are kept to 16 bits, whatever the line holds.
    entry->check1 = static_cast<int32_t>(check1 & 0xFFFF);
    entry->check2 = static_cast<int32_t>(check2 & 0xFFFF);
    return scanned >= 2 ? 1 : 0;
}

} // namespace

int32_t ugc_parse_toc_line(const char* line, int32_t form, int32_t version, ugc_toc_entry* entry)
{
    // Cleared before the tests, so the caller gets an empty record even when the result is 0. A
    // '#' starts a free line or a heading, neither of which is an entry.
    std::memset(entry, 0, sizeof *entry);
    if (!line || line[0] == '#')
        return 0;
    const int32_t length = toc_name_length(line);
    // A name that would not fit its 35 units makes no entry, like a free line.
    if (length == 0 || length >= UGC_TAG_MAX)
        return 0;
    wide_name(line, length, entry->name);
    return parse_toc_fields(line + length, form, version, entry);
}

// Produces exactly length bytes with no terminating zero: the text, blanks up to length - 1, then
// a newline. For length 80 the text may take 79 characters; a longer one gives 0 and leaves out
// untouched. stored_name, when given, replaces the narrowed name.
int32_t ugc_print_toc_line(const ugc_toc_entry* entry, int32_t form, char* out, int32_t length,
                           const char* stored_name)
{
    char narrow[UGC_TAG_MAX + 1];
    narrow_name(entry->name, narrow, sizeof narrow);
    const char* name = stored_name ? stored_name : narrow;
    char text[UGC_LINE_MAX];
    int written = 0;
    if (form <= 1) {
        written = std::snprintf(text, sizeof text, "%s %" PRIx64 " %" PRIx64 " %d %d %d %d %04x %04x", name,
                                entry->offset, entry->bytes, entry->column4, entry->version, entry->format,
                                entry->ratio, static_cast<unsigned>(entry->check1),
                                static_cast<unsigned>(entry->check2));
    } else {
        written = std::snprintf(text, sizeof text, "%s %" PRIx64 " %" PRIx64 " %" PRIx64 " %d %x %d %x %x", name,
                                entry->offset, entry->bytes, entry->datlen, entry->version,
                                static_cast<unsigned>(entry->format), entry->ratio,
                                static_cast<unsigned>(entry->check1), static_cast<unsigned>(entry->check2));
    }
    if (written < 0 || written > length - 1)
        return 0;
    std::memcpy(out, text, static_cast<size_t>(written));
    std::memset(out + written, ' ', static_cast<size_t>(length - 1 - written));
    out[length - 1] = '\n';
    return 1;
}

// Null alone means the line holds no entry; null with *error set to 1 means the entry could not be
// stored. *error is not cleared on success, so the caller sets it to 0 first.
ugc_toc_entry* string_to_toc(const char* line, ugc_file* file, int32_t charset, int32_t* error)
{
    if (!line || line[0] == '#' || !ugc_file_is_valid(file) || (!file->toc && ugc_init_toc_struct(file) != 0))
        return nullptr;
    if (ugc_toc_count(file) >= UGC_TOC_MAX_ENTRIES) {
        (void)dbg_err_crash("string_to_toc", "no room in xarray");
        if (error)
            *error = 1;
        return nullptr;
    }
    ugc_toc_entry parsed;
    // Names are held wide: a file's legacy charset is converted first.
    const int32_t length = toc_name_length(line);
    std::memset(&parsed, 0, sizeof parsed);
    const int32_t converted =
        length > 0 ? ugc_name_from_file(file, charset, line, length, parsed.name, UGC_TAG_MAX) : 0;
    if (converted < 0)
        (void)dbg_info_msg("string_to_toc", "problem parsing tag");
    if (converted > 0) {
        char16_t name[UGC_TAG_MAX];
        std::memcpy(name, parsed.name, sizeof name);
        if (!parse_toc_fields(line + length, file->toc->form, file->version, &parsed))
            return nullptr;
        // Reached when the conversion gave no name: the bytes are then widened one by one. An
        // empty name ends here too and yields no entry.
        std::memcpy(parsed.name, name, sizeof name);
    } else if (!ugc_parse_toc_line(line, file->toc->form, file->version, &parsed)) {
        return nullptr;
    }
    // The parsed record is a local; ugc_toc_store copies it, and -1 appends, so the new entry is
    // the last of the array. The readers rely on that when they remove a link again.
    ugc_toc_entry* entry = ugc_toc_store(file, &parsed, -1);
    if (!entry && error)
        *error = 1;
    return entry;
}

// ---- Index and array ----------------------------------------------------------------------------

int32_t ugc_toc_index_entry(ugc_file* file, ugc_toc_entry* entry)
{
    // Free-space entries stay out of the index: several can bear the same name, and a search by
    // name has no use for them.
    if (!ugc_file_is_valid(file) || !file->toc || !entry || wide_compare(entry->name, UGC_EMPTY_SPACE) == 0)
        return 0;
    // The key is the name inside the entry, not a copy. The entry must therefore leave the index
    // before it is freed or renamed.
    return btree_add(file->toc->index, entry->name, name_compare) ? 1 : 0;
}

int32_t ugc_toc_unindex_entry(ugc_file* file, ugc_toc_entry* entry)
{
    if (!ugc_file_is_valid(file) || !file->toc || !entry)
        return 0;
    btree_node* node = find_in_btree(file->toc->index, entry->name, name_compare);
    // The search finds an equal name, which may belong to another entry. Comparing addresses makes
    // sure that only this entry's own node is deleted.
    if (!node || node->key != entry->name)
        return 0;
    return delete_from_btree(file->toc->index, node);
}

ugc_toc_entry* ugc_toc_find(ugc_file* file, const char16_t* name)
{
    if (!ugc_file_is_valid(file) || !file->toc || !name)
        return nullptr;
    btree_node* node = find_in_btree(file->toc->index, name, name_compare);
    // The key points to the name, which is the entry's first member, so the same address is the
    // entry. Moving the name inside the struct would break this cast.
    return node ? reinterpret_cast<ugc_toc_entry*>(node->key) : nullptr;
}

int32_t ugc_toc_has(ugc_file* file, const char16_t* name)
{
    if (!ugc_file_is_valid(file))
        return 0;
    // Reads the table first when that has not happened yet, unlike ugc_toc_find, which searches
    // what is in memory.
    return ugc_toc_ready(file) && ugc_toc_find(file, name) ? 1 : 0;
}

int32_t ugc_toc_index_of(const ugc_file* file, const ugc_toc_entry* entry)
{
    int32_t count = ugc_toc_count(file);
    // Compares addresses, not names, and runs from the end, so entries added lately are found
    // soonest. The search is linear.
    for (int32_t i = count - 1; i >= 0; i--) {
        if (file->toc->entries[i] == entry)
            return i;
    }
    return -1;
}

void ugc_toc_remove_at(ugc_file* file, int32_t index)
{
    // The pointer is fetched before the array forgets it. Index and layout still read the entry's
    // name, line and end, so the memory is freed last.
    ugc_toc_entry* entry = ugc_toc_at(file, index);
    if (!entry)
        return;
    (void)ugc_toc_unindex_entry(file, entry);
    (void)xar_remove(&file->toc->entries, index, 1, nullptr);
    layout_remove(file->toc->layout, entry);
    zst_chapter_free(entry->chapter);
    freemem(entry);
}

ugc_toc_entry* ugc_toc_store(ugc_file* file, const ugc_toc_entry* entry, int32_t index)
{
    if (!ugc_file_is_valid(file) || (!file->toc && ugc_init_toc_struct(file) != 0))
        return nullptr;
    ugc_toc* toc = file->toc;
    // The limit applies to appending alone; replacing an entry does not make the array grow.
    if (index == -1 && xar_count(&toc->entries) >= UGC_TOC_MAX_ENTRIES)
        return nullptr;
    // The record is copied, so the caller keeps its own. The result is the stored entry, owned by
    // the TOC until it is removed or replaced.
    auto* copy = static_cast<ugc_toc_entry*>(memmgr_getmem(file->owner, sizeof(ugc_toc_entry)));
    if (!copy)
        return nullptr;
    *copy = *entry;
    if (index == -1) {
        if (!xar_append(&toc->entries, 1, &copy)) {
            freemem(copy);
            return nullptr;
        }
        layout_add(toc->layout, copy);
    } else {
        // index must be a valid position here. The old name leaves the index before the copy is
        // added, so an unchanged name does not lead to the entry about to be freed.
        ugc_toc_entry* old = toc->entries[index];
        (void)ugc_toc_unindex_entry(file, old);
        // The new entry takes its line before the old one lets go of it,
        // so that a line kept is never counted free.
        layout_add(toc->layout, copy);
        layout_remove(toc->layout, old);
        freemem(old);
        toc->entries[index] = copy;
    }
    (void)ugc_toc_index_entry(file, copy);
    return copy;
}

// ---- Reading -------------------------------------------------------------------------------------

int32_t go_from_toc_start_to_entry(ugc_file* file, int32_t table)
{
    // Returns 1 on success and 0 on failure, the reverse of most readers here. It expects the file
    // to stand on a heading line and leaves it on the first entry line.
    if (!ugc_file_is_valid(file) || (!file->toc && ugc_init_toc_struct(file) != 0))
        return 0;
    int32_t count = 0;
    (void)ugc_bgets(file, nullptr, &count);
    if (count == 0 || count >= TOC_LINE_MAX)
        return 0;
    // May be null when no such table is recorded; the heading is then checked and the form taken,
    // but no shape is stored.
    ugc_toc_table* record = table_at(file, table);
    if (file->version >= VERSION_NEW_TOC) {
        int32_t form = 0;
        int32_t entries = 0;
        int32_t length = 0;
        int32_t check = 0;
        // All four numbers must be there. At least two lines are required because the last one is
        // kept for the link, so a table of one line could hold no entry.
        if (std::strncmp(file->line, "#UGC_TOC", 8) != 0 ||
            std::sscanf(file->line + 8, "%d %d %d %d", &form, &entries, &length, &check) != 4 || form < 1 ||
            form > 2 || entries < 2 || length < 0 || check != UGC_TOC_CHECK_VALUE) {
            (void)dbg_info_msg("go_from_toc_start_to_entry", "invalid data");
            return 0;
        }
        if (record) {
            record->prefix_length = 0;
            record->line_length = count;
            record->entry_length = length;
            record->count = entries;
        }
        // The heading decides the form for the whole file record, over the guess made from the
        // version.
        file->toc->form = form;
    } else {
        if (std::strncmp(file->line, "@Toc ", 5) != 0 || !ugc_file_dka(file))
            return 0;
        if (record)
            record->line_length = count;
        file->toc->form = 0;
    }
    if (record)
        tables_changed(file->toc);
    file->level = 1;
    return 1;
}

int32_t ugc_find_toc(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return UGC_BAD_STATE;
    if (!file->toc && ugc_init_toc_struct(file) != 0)
        return UGC_NO_MEMORY;
    ugc_toc* toc = file->toc;
    // Once the first entry's position is known, a call is no more than a seek back to it.
    if (toc->first_entry >= 0)
        return ugc_buffer_seek(file, toc->first_entry) ? 0 : UGC_BAD_STATE;
    int32_t lowered = 0;
    int32_t old_size = 0;
    ugc_toc_table* first = table_at(file, 0);
    // A position already recorded is used as it is; otherwise the banner is searched for and the
    // place reached becomes table 0's position.
    if (first->position >= 0) {
        if (!ugc_buffer_seek(file, first->position))
            return UGC_BAD_STATE;
    } else {
        if (go_to_ugc_banner_low(file, nullptr, 1) != 0)
            return UGC_NOT_FOUND;
        first->position = tell(file);
        tables_changed(toc);
    }
    // The heading is read with a buffer size of its own, and the old size is restored before the
    // result is looked at, so a failure does not leave it changed.
    ugc_temp_buffer_size(file, FIND_BUFFER, &lowered, &old_size);
    int32_t read = go_from_toc_start_to_entry(file, 0);
    ugc_temp_restore_buffer_size(file, FIND_BUFFER, lowered, old_size);
    if (!read)
        return UGC_NOT_FOUND;
    toc->first_entry = tell(file);
    if (toc->table_count == 0)
        toc->table_count = 1;
    return 0;
}

int32_t go_to_first_entry_with_update(ugc_file* file)
{
    int32_t result = ugc_find_toc(file);
    if (!file || !file->toc)
        return result;
    ugc_toc_table* first = table_at(file, 0);
    // A positive length means the shape is known. New tables get it from their heading, so the
    // measuring below serves the old ones.
    if (first->entry_length > 0)
        return result;
    if (result != 0) {
        if (file->version >= UGC_VERSION_BANNER_OFFSETS)
            (void)dbg_err_crash("go_to_first_entry_with_update", "can't find toc!");
        file->toc->first_entry = 0;
        return result;
    }
    if (file->version >= VERSION_NEW_TOC)
        (void)dbg_err_crash("go_to_first_entry_with_update", "uninitialized new toc");
    char line[FIRST_ENTRY_LINE + 1];
    if (!ugc_buffer_read_line(file, line, FIRST_ENTRY_LINE))
        return UGC_NOT_FOUND;
    first->entry_length = static_cast<int32_t>(std::strlen(line));
    tables_changed(file->toc);
    int32_t level = 0;
    int32_t id = 0;
    // Takes the prefix from the first entry line: "2 15 NAME" gives the prefix "2 15 " of length
    // 5. Without two leading numbers the prefix stays as it was.
    if (std::sscanf(line, "%d %d ", &level, &id) == 2) {
        int written = std::snprintf(first->prefix, sizeof first->prefix, "%d %d ", level, id);
        first->prefix_length = written > 0 ? written : 0;
    }
    (void)ugc_buffer_seek(file, file->toc->first_entry);
    return 0;
}

int32_t read_R24_toc(ugc_file* file, int32_t depth)
{
    if (!ugc_file_is_valid(file) || !file->toc)
        return UGC_BAD_STATE;
    ugc_toc* toc = file->toc;
    // With depth 0 the first round uses table 0, whose heading has been read already. With a
    // greater depth it first adds a table at the current file position.
    int32_t index = depth;
    int64_t after_first = -1;
    for (;;) {
        if (index > 0) {
            auto* added = static_cast<ugc_toc_table*>(xar_extend(&toc->tables, 1));
            if (!added)
                return UGC_NO_MEMORY;
            added->position = tell(file);
            if (!go_from_toc_start_to_entry(file, xar_count(&toc->tables) - 1))
                return UGC_CORRUPT;
            toc->table_count++;
        }
        // Fetched after the array may have grown; the table being read is the last one.
        ugc_toc_table* table = table_at(file, xar_count(&toc->tables) - 1);
        // The reader is limited to the table's bytes: lines of no length hold no line.
        if (table->entry_length < 1)
            return UGC_NOT_FOUND;
        int64_t first = first_line_of(table);
        // Set anew for every line, so after the loop it stands for the final line: an entry there
        // links to another table, null ends the chain.
        ugc_toc_entry* last = nullptr;
        for (int32_t i = 0; i < table->count; i++) {
            int64_t at = first + static_cast<int64_t>(i) * table->entry_length;
            if (!ugc_buffer_seek(file, at))
                return UGC_NOT_FOUND;
            int32_t count = 0;
            (void)ugc_bgets(file, nullptr, &count);
            if (count == 0)
                return UGC_NOT_FOUND;
            // Lines are fixed-length: what a malformed line holds past its
            // length belongs to the next one.
            if (count > table->entry_length)
                file->line[table->entry_length] = 0;
            int32_t error = 0;
            last = toc->form >= 1 ? string_to_toc(file->line, file, ugc_name_charset(file), &error)
                                  : nullptr;
            if (error)
                return UGC_TABLE_FULL;
            if (last)
                set_line(toc, last, at);
        }
        if (after_first < 0)
            after_first = first + static_cast<int64_t>(table->count) * table->entry_length;
        if (!last)
            break;
        if (run_mode_is(RUN_MODE_TOC_NOTES))
            (void)dbg_order_debug_msg("read_R24_toc", index == 0 ? "file contains 2 tocs"
                                                                 : "file contains more than 2 tocs!");
        // Turned into a file position before the link is removed, since removal frees last. The
        // link is no content of the file and does not stay among the entries.
        int64_t next = last->offset + ugc_banner_base(file);
        ugc_toc_remove_at(file, ugc_toc_count(file) - 1);
        // A link back to a table already read would never end.
        for (int32_t t = 0; t < xar_count(&toc->tables); t++) {
            if (toc->tables[t].position == next)
                return UGC_CORRUPT;
        }
        if (!ugc_buffer_seek(file, next))
            return UGC_FAILED;
        index++;
    }
    // At depth 0 the file ends up behind the first table. A caller with a greater depth finds it
    // behind the last lines read.
    if (depth == 0)
        (void)ugc_buffer_seek(file, after_first);
    return 0;
}

int32_t read_toc_from_file_low(ugc_file* file)
{
    int32_t result = go_to_first_entry_with_update(file);
    if (result != 0)
        return result;
    // The mode bit is taken out for the reading and put back afterwards, along with the buffer
    // size. A failure to find the first entry returns above, before either is touched.
    uint32_t cursor_mode = file->state & UGC_S_CURSOR_MODE;
    file->state &= ~static_cast<uint32_t>(UGC_S_CURSOR_MODE);
    int32_t old_size = file->buffer_size;
    (void)ugc_read_buffer(file, READ_BUFFER);
    if (file->version < VERSION_NEW_TOC) {
        result = read_old_toc(file);
    } else {
        result = read_R24_toc(file, 0);
        if (result != 0) {
            (void)dbg_info_msg("read_toc_from_file_low", "bad R24 TOC.");
            file->bad_toc = 1;
        }
    }
    (void)ugc_read_buffer(file, old_size);
    file->state |= cursor_mode;
    // An appended table is looked for only after the main tables were read, and its result becomes
    // the result of the whole call.
    if (result == 0) {
        file->toc_changed = 0;
        result = ugc_check_append_toc(file);
    }
    return result;
}

int32_t ugc_toc_ready(ugc_file* file)
{
    if (file->toc && file->toc->table_count > 0)
        return 1;
    // Chapter files keep their table elsewhere and have their own reader; other files go through
    // the flat tables.
    if (file->zfile || ugc_is_chapter_file(file, nullptr, 0))
        return read_zs_toc(file) == 0 ? 1 : 0;
    return read_toc_from_file_low(file) == 0 ? 1 : 0;
}

// ---- Data end and table lines --------------------------------------------------------------------

int32_t ugc_get_data_end(ugc_file* file, int64_t* position)
{
    if (!ugc_file_is_valid(file) || !file->toc)
        return UGC_FAILED;
    ugc_toc* toc = file->toc;
    // A table with unknown line length would be measured as having no lines, so the shape is found
    // first. This can move the file position.
    if (table_at(file, 0)->entry_length <= 0 && table_at(file, 0)->position >= 0)
        (void)go_to_first_entry_with_update(file);
    // Tables are only ever added: those measured keep their end.
    ugc_toc_layout* layout = toc->layout;
    for (; layout->tables_measured < xar_count(&toc->tables); layout->tables_measured++) {
        const ugc_toc_table* table = &toc->tables[layout->tables_measured];
        if (table->position < 0)
            continue;
        // With a heading of 26 bytes at 512 and 128 lines of 160 bytes, the end is 538 + 20480 =
        // 21018. Unused lines count too, as they take up space in the file.
        const int64_t table_end = first_line_of(table) + static_cast<int64_t>(table->count) * table->entry_length;
        layout->tables_end = layout->any_table ? std::max(layout->tables_end, table_end) : table_end;
        layout->any_table = true;
    }
    if (layout->entry_ends.empty() && !layout->any_table)
        return UGC_FAILED;
    // The furthest end, not the end of the furthest start: a chapter of no
    // bytes shares its start with the next one.
    int64_t end = layout->any_table ? layout->tables_end : INT64_MIN;
    // Entry ends count from the banner and table ends from the file's start, hence the base. An
    // entry end of 24676 with a base of 512 gives 25188, which beats a table end of 21018.
    if (!layout->entry_ends.empty())
        end = std::max(end, *layout->entry_ends.rbegin() + ugc_banner_base(file));
    *position = end;
    return 0;
}

namespace {

// Writes one line of a table: the old tables' prefix before the text.
int32_t write_entry_line(ugc_file* file, const ugc_toc_table* table, const ugc_toc_entry* entry, int64_t at)
{
    std::vector<char> line(static_cast<size_t>(table->entry_length) + 1);
    std::memcpy(line.data(), table->prefix, static_cast<size_t>(table->prefix_length));
    const std::string name = ugc_name_to_file(file, ugc_name_charset(file), entry->name, "ugc_write_toc_entry");
    // The text gets what the prefix leaves of the line and ends in its newline, so exactly
    // entry_length bytes are written and the next line is not touched.
    if (!ugc_print_toc_line(entry, file->toc->form, line.data() + table->prefix_length,
                            table->entry_length - table->prefix_length, name.c_str())) {
        (void)dbg_err_crash("ugc_write_toc_entry", "entry of %d bytes does not fit", table->entry_length);
        return UGC_FAILED;
    }
    return ugc_write_at(file, at, line.data(), table->entry_length);
}

// The table holding line position at, or null.
const ugc_toc_table* table_of_line(ugc_file* file, int64_t at)
{
    for (int32_t t = 0; t < xar_count(&file->toc->tables); t++) {
        const ugc_toc_table* table = &file->toc->tables[t];
        int64_t first = first_line_of(table);
        // The range is half open: the heading and the first byte after the last line do not belong
        // to the table. Unplaced or unmeasured tables are passed over.
        if (table->position >= 0 && table->entry_length > 0 && at >= first &&
            at < first + static_cast<int64_t>(table->count) * table->entry_length)
            return table;
    }
    return nullptr;
}

// A free line for a new entry (never a table's last, the link line): the
// first in table order, looked for from the cursor on.
int64_t free_line(ugc_file* file)
{
    ugc_toc* toc = file->toc;
    ugc_toc_layout* layout = toc->layout;
    for (; layout->free_table < xar_count(&toc->tables); layout->free_table++, layout->free_index = 0) {
        const ugc_toc_table* table = &toc->tables[layout->free_table];
        if (table->position < 0 || table->entry_length <= 0)
            continue;
        // The cursor stays on the line it returns. The caller claims that line with set_line, and
        // the next search then steps past it; an unclaimed line is offered again.
        for (; layout->free_index < table->count - 1; layout->free_index++) {
            int64_t at = first_line_of(table) + static_cast<int64_t>(layout->free_index) * table->entry_length;
            if (!layout->line_users.count(at))
                return at;
        }
    }
    return -1;
}

// A new table like the last one at the data end, linked from the last
// line of the last table: the new table's first line, -1 on failure.
int64_t add_table(ugc_file* file)
{
    ugc_toc* toc = file->toc;
    // Old tables have a fixed size and a prefix per line, and no further one is created for them.
    if (toc->form == 0) {
        (void)dbg_err_crash("ugc_write_toc_entry", "old toc is full");
        return -1;
    }
    const ugc_toc_table* last = &toc->tables[xar_count(&toc->tables) - 1];
    int64_t end = 0;
    if (ugc_get_data_end(file, &end) != 0)
        return -1;
    // The copy keeps the last table's count and line length; only its position and heading length
    // are its own.
    ugc_toc_table table = *last;
    char heading[TOC_LINE_MAX];
    int written = std::snprintf(heading, sizeof heading, "#UGC_TOC %d %d %d %d\n", toc->form, table.count,
                                table.entry_length, UGC_TOC_CHECK_VALUE);
    table.position = end;
    table.line_length = written;
    std::string bytes(heading);
    // A free line is '#' up to its newline, 159 of them for a length of 160. The leading '#' is
    // what makes the parser see no entry.
    std::string free_text(static_cast<size_t>(table.entry_length - 1), '#');
    free_text += '\n';
    for (int32_t i = 0; i < table.count; i++)
        bytes += free_text;
    // The table is written before the link to it. If this write fails, the last table's link line
    // is unchanged and the chain still ends there.
    if (ugc_write_at(file, end, bytes.data(), static_cast<int32_t>(bytes.size())) != 0)
        return -1;
    ugc_toc_entry link{};
    std::memcpy(link.name, UGC_NEXT_TOC, sizeof UGC_NEXT_TOC);
    // Relative to the banner, as the readers add the base again when they follow the link.
    link.offset = end - ugc_banner_base(file);
    link.bytes = static_cast<int64_t>(bytes.size());
    link.column4 = 1;
    link.version = file->version;
    link.format = UGC_FMT_PLAIN;
    link.ratio = -1;
    int64_t link_line = first_line_of(last) + static_cast<int64_t>(last->count - 1) * last->entry_length;
    if (write_entry_line(file, last, &link, link_line) != 0)
        return -1;
    // Recorded after both writes have succeeded. From here on last may be stale. The cursor and
    // the measured end need no reset, because both carry on with the table just added.
    if (!xar_append(&toc->tables, 1, &table))
        return -1;
    toc->table_count++;
    return end + table.line_length;
}

} // namespace

int32_t ugc_toc_write_line(ugc_file* file, ugc_toc_entry* entry)
{
    if (!ugc_file_is_valid(file) || !file->toc || !entry || ugc_file_in_storage(file))
        return UGC_FAILED;
    // An entry gets its line at the first write and keeps it, so later writes replace the same
    // line. A full set of tables leads to a new one.
    if (entry->line < 0) {
        int64_t at = free_line(file);
        if (at < 0)
            at = add_table(file);
        if (at < 0)
            return UGC_FAILED;
        set_line(file->toc, entry, at);
    }
    const ugc_toc_table* table = table_of_line(file, entry->line);
    return table ? write_entry_line(file, table, entry, entry->line) : UGC_FAILED;
}

// The mark is neither entry nor table and does not move the data end. The next table added at that
// end overwrites it, so the mark has to be written again afterwards.
int32_t ugc_toc_write_end_mark(ugc_file* file)
{
    int64_t end = 0;
    if (ugc_get_data_end(file, &end) != 0)
        return UGC_FAILED;
    return ugc_write_at(file, end, UGC_END_MARK, UGC_END_MARK_BYTES);
}

int32_t ugc_set_toc_levid_str(ugc_file* file, int32_t level)
{
    int32_t tables = ugc_file_is_valid(file) && file->toc ? xar_count(&file->toc->tables) : 0;
    if (level <= 0 || tables <= 0) {
        (void)dbg_info_msg("ugc_set_toc_levid_str", "bad input");
        return 0;
    }
    // Applies to the last table only. Level 15 gives the prefix "2 15 " of length 5, the same
    // shape go_to_first_entry_with_update reads, and write_entry_line puts it before the entry
    // text.
    ugc_toc_table* table = &file->toc->tables[tables - 1];
    int written = std::snprintf(table->prefix, sizeof table->prefix, "2 %d ", level);
    table->prefix_length = written > 0 ? written : 0;
    return 1;
}
