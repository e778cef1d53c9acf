// Whole-chapter operations: copies as stored and by rewriting, deletion in
// place, the copy filter and its chapter lists, closing input files and
// companion file names.
#include "coretools/ugc/ugc_chapter_ops.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/files/dka.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_dm_path.h"
#include "coretools/files/dka_hints.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_marks.h"
#include "coretools/files/dka_name.h"
#include "coretools/services/ct_dataslot.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/qor_registry.h"
#include "coretools/storage/zst_storage.h"
#include "coretools/ugc/internal/ugc_chapter_names.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_header.h"
#include "coretools/ugc/ugc_keys.h"
#include "coretools/ugc/ugc_open.h"
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_transcode.h"
#include "coretools/ugc/ugc_zfile.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Moves chapters from one open container to another along two paths and removes them in place. The
// stored path passes the bytes on undecoded, without the source's name line but with the chapter's
// key; where DRM or a deferring storage target rules that out, it hands over to the path that
// decodes and rewrites. The post-save copy drives the stored path for chapters the saved file
// lacks and the filter lets through. The filter's two lists hang on the file's data slots, so they
// must be filled before that copy, which frees them when it ends.
constexpr int32_t COPY_BLOCK = 0x20000;
// The longest name line in single-byte characters: "#", 34 characters and the LF make 36 bytes.
constexpr int32_t NAME_LINE_SEARCH = 36;
// A name line of the longest name in a charset of up to four bytes a character.
constexpr int32_t NAME_LINE_ROOM = 4 * UGC_TAG_MAX + 2;
// A full line (81) plus 2, so what is left after a full line still has room for a "#" and its LF.
// With 82 bytes left no full line is split off, because the last line would be a bare LF.
constexpr int32_t FILLER_MIN_REST = 83;
constexpr int32_t LIST_GROWTH = 8;
constexpr int32_t VERSION_COPY_AFTER_SAVE = 1800;
constexpr int32_t RUN_MODE_COPY_NOTES = 2000;

using Name = char16_t[UGC_TAG_MAX];

// Whether the chapter's stored bytes begin with its name line.
int32_t has_name_line(const ugc_toc_entry* entry)
{
    // Judges by format and name, without looking at the bytes. begin_read_low makes the same three
    // tests before it checks a name line, so the two must change together. A plain chapter answers
    // 0 even when its bytes do begin with the line; ugc_copy_tag_data looks for that case itself.
    return (entry->format & ~(UGC_FMT_STORAGE | UGC_FMT_STRUCTURAL)) != 0 && !(entry->format & UGC_FMT_STRUCTURAL) &&
                   !ugc_is_special_name(entry->name)
               ? 1
               : 0;
}

void copy_key(ugc_file* source, const char16_t* source_tag, ugc_file* target, const char16_t* target_tag)
{
    // The key is looked up under the source's chapter name and stored under the target's, because
    // the copy may have another name. A missing key is reported and the copy goes on, since the
    // function has no result to give back.
    unsigned char key[UGC_CHAPTER_KEY_BYTES];
    if (!source->keys || !ugc_keytable_get(source->keys, source_tag, key)) {
        (void)dbg_info_msg("ugc_copy_tagstruct", "failed copying %s from %s", ugc_narrow(source_tag).c_str(),
                           ugc_narrow(source->name).c_str());
        return;
    }
    if (!target->keys)
        target->keys = ugc_keytable_make();
    if (target->keys)
        (void)ugc_keytable_add(target->keys, target_tag, key);
}

// Compares the whole masked kind, not a single bit, so format bits outside the mask do not change
// the answer.
int32_t is_enciphered_kind(int32_t format)
{
    int32_t kind = format & UGC_FMT_KIND_MASK;
    return kind == UGC_FMT_CIPHER || kind == UGC_FMT_LZW_CIPHER || kind == UGC_FMT_BOUND_CIPHER ? 1 : 0;
}

// The length of the name line at the source chapter's start: the line
// "#name" when it is that, else up to the first LF within 36 bytes
// ("misnamed chapter"); -1 without one ("missing chapter name").
int32_t source_name_line(ugc_file* source, const ugc_toc_entry* entry)
{
    // The name is turned into the source file's own charset first, so the comparison is made on
    // bytes as they are stored.
    std::string expected =
        "#" + ugc_name_to_file(source, ugc_name_charset(source), entry->name, "ugc_copy_tagstruct") + "\n";
    char head[NAME_LINE_ROOM + 1] = {};
    // A name in a multi-byte charset can pass 36 bytes: 20 characters of three bytes give a line
    // of 62. The search then grows to the expected line, and the read is capped at the room in
    // head.
    const int32_t search = std::max(NAME_LINE_SEARCH, static_cast<int32_t>(expected.size()));
    int32_t got = ugc_read_chapter_bytes(source, head, std::min(search, NAME_LINE_ROOM), 1);
    if (got >= static_cast<int32_t>(expected.size()) && std::memcmp(head, expected.data(), expected.size()) == 0)
        return static_cast<int32_t>(expected.size());
    // Bounded by the count read, so bytes past a short chapter are not searched. The line found
    // counts with its LF: an LF at index 4 gives a length of 5.
    const char* newline = got > 0 ? static_cast<const char*>(std::memchr(head, '\n', static_cast<size_t>(got)))
                                  : nullptr;
    if (!newline) {
        (void)dbg_err_crash("ugc_copy_tagstruct", "missing chapter name");
        return -1;
    }
    (void)dbg_err_crash("ugc_copy_tagstruct", "misnamed chapter");
    return static_cast<int32_t>(newline - head) + 1;
}

// Copies count bytes from the source's position to the target's chapter.
int32_t copy_bytes(ugc_file* source, ugc_file* target, int64_t count, const char* name)
{
    // Holds at least one byte even for an empty chapter and no more than a block for a long one.
    std::vector<char> block(static_cast<size_t>(std::min<int64_t>(COPY_BLOCK, std::max<int64_t>(count, 1))));
    // A count of 300000 goes in pieces of 131072, 131072 and 37856. A count of zero or less copies
    // nothing and succeeds.
    while (count > 0) {
        int32_t want = static_cast<int32_t>(std::min<int64_t>(COPY_BLOCK, count));
        int32_t got = ugc_read_chapter_bytes(source, block.data(), want, 0);
        // A short read counts as failure, not as the end: the entry promised these bytes, and the
        // target must not get a chapter shorter than its entry says.
        if (got != want || ugc_append_bytes(target, block.data(), got) != got) {
            (void)dbg_info_msg(name, "problem copying chapter");
            return UGC_FAILED;
        }
        count -= got;
    }
    return 0;
}

// Asks the slot service for the type's id at each use and hands it the function that frees such a
// list. The id lives in the caller's static, which keeps prefixes and patterns in separate slots.
int32_t list_type(int32_t* type)
{
    static auto free_list = [](void* value) { xar_free(&value); };
    (void)dataslot_type_id(free_list, nullptr, nullptr, type);
    return *type;
}

// -1 stands for no id yet; list_type passes the address on for the service to fill in.
int32_t s_prefix_type = -1;
int32_t s_pattern_type = -1;

// Null when the file has no such list; the filter then counts no elements and refuses nothing on
// its account.
Name* list_of(ugc_file* file, int32_t* type)
{
    void** slot = ugc_file_data_slot(file, list_type(type), 0);
    return slot ? static_cast<Name*>(*slot) : nullptr;
}

int32_t add_to_list(ugc_file* file, int32_t* type, const char16_t* text)
{
    // A text of 34 characters is taken and one of 35 refused, because the terminator needs the
    // last place of a Name.
    if (!ugc_file_is_valid(file) || !text || ugc_wide_length(text) >= UGC_TAG_MAX)
        return UGC_INVALID;
    void** slot = ugc_file_data_slot(file, list_type(type), 1);
    if (!slot)
        return UGC_NO_MEMORY;
    Name added{};
    ugc_wide_copy(added, text, UGC_TAG_MAX);
    // The append gets the slot itself, not the list pointer, so the array made for the first
    // element ends up in the file's slot.
    return xar_alloc_or_append(slot, 1, sizeof(Name), LIST_GROWTH, &added) ? 0 : UGC_NO_MEMORY;
}

int32_t starts_with(const char16_t* text, const char16_t* prefix)
{
    // A text shorter than the prefix stops the loop at its terminator, which differs from the
    // prefix's character, so nothing past its end is read. An empty prefix matches every text.
    for (int32_t i = 0; prefix[i]; i++) {
        if (text[i] != prefix[i])
            return 0;
    }
    return 1;
}

int32_t contains(const std::u16string& text, const std::u16string& part)
{
    // An empty part is found in any text, which is why the filter handles an empty pattern before
    // it comes here.
    return text.find(part) != std::u16string::npos ? 1 : 0;
}

// Lines of 80 "#" while at least 83 bytes remain, then one line of the rest.
std::string filler(int64_t bytes)
{
    std::string text;
    std::string line(UGC_FILLER_LINE - 1, '#');
    line += '\n';
    int64_t rest = bytes;
    // The result is exactly as long as asked: 200 bytes become two lines of 81 and one of 38. A
    // rest of 1 is a bare LF, and 0 gives an empty text.
    while (rest >= FILLER_MIN_REST) {
        text += line;
        rest -= UGC_FILLER_LINE;
    }
    if (rest >= 1)
        text += std::string(static_cast<size_t>(rest - 1), '#') + "\n";
    return text;
}

// The file a post-save copy reads, opened with the kind of its object type
// (any type when the type has none). Null when it cannot be read.
ugc_file* open_source(dka* object)
{
    int32_t kind = ugc_type_from_obj_type(dka_get_obj_type(object));
    return ugc_open_input_from_dka(object, kind > 0 ? kind : UGC_KIND_ANY, nullptr);
}

} // namespace

// ---- Copies -----------------------------------------------------------------------------------

int32_t ugc_copy_tagstruct(ugc_file* source, const char16_t* source_tag, ugc_file* target, const char16_t* target_tag)
{
    const char* name = "ugc_copy_tagstruct";
    // A file cannot be copied into itself, because reading and writing would move the same buffer
    // position.
    if (!ugc_file_is_valid(source) || !ugc_file_is_valid(target) || source == target)
        return UGC_BAD_STATE;
    if (!ugc_toc_ready(source))
        return UGC_NOT_FOUND;
    // A storage chapter comes with its properties once it is opened.
    const bool stored = source->zfile || ugc_is_chapter_file(source, nullptr, 0);
    const ugc_toc_entry* found = stored ? ugc_find_chapter(source, source_tag) : ugc_toc_find(source, source_tag);
    if (!found)
        return UGC_NOT_FOUND;
    // Looking up a storage chapter opens it, so each return after the lookup must close it again
    // or it stays the source's current chapter.
    const auto close_source = [&] { (void)ugc_close_orvostorage_tag_file(source, 1); };
    // These names mark places in the table and carry no chapter, so there is nothing to copy.
    // Answering 0 lets a loop over all entries go on.
    if (ugc_name_is(target_tag, UGC_EMPTY_SPACE) || ugc_name_is(target_tag, UGC_NEXT_TOC) ||
        ugc_name_is(target_tag, UGC_APPEND_TOC)) {
        close_source();
        return 0;
    }
    if (!ugc_file_writes(target)) {
        close_source();
        return UGC_BAD_STATE;
    }
    // Taken by value, because the entry is still needed for the key and the new length after the
    // source's chapter is closed.
    ugc_toc_entry entry = *found;
    // Stored bytes cannot be passed on when the target writes under DRM, when the source chapter
    // is in DRM frames, or when a storage target defers its chapters. The source's chapter is
    // closed first, as ugc_copy_tag_data opens it again by name.
    if ((target->drm && (target->state & UGC_S_DRM)) || (entry.format & UGC_FMT_DRM) ||
        (ugc_is_chapter_file(target, nullptr, 0) && !(target->state & UGC_S_NO_DEFER))) {
        close_source();
        return ugc_copy_tag_data(source, source_tag, target, target_tag);
    }
    int32_t flags = ugc_tag_flags_of_format(entry.format);
    // The table's offsets count from behind the banner, so its base is added. A storage chapter
    // replaces this start with the address its container gives.
    int64_t start = entry.offset + ugc_banner_base(source);
    if (stored) {
        const zst_chapter* chapter = source->zfile ? source->zfile->chapter : nullptr;
        if (!chapter || !chapter->zca || !ugc_file_dka(source)) {
            (void)dbg_info_msg(name, "orvostorage open failed, closing");
            close_source();
            return UGC_FAILED;
        }
        start = chapter->zca->offset;
    }
    // Lifts the byte limit an earlier chapter read may have left, which would otherwise cut this
    // copy short.
    source->remaining = -1;
    if (!ugc_buffer_seek(source, start)) {
        close_source();
        return UGC_BAD_STATE;
    }
    int32_t name_length = 0;
    if (has_name_line(&entry)) {
        name_length = source_name_line(source, &entry);
        if (name_length < 0) {
            close_source();
            return UGC_FAILED;
        }
        // The name line was only looked at, so the position is set behind it: a line of 12 bytes
        // at 5000 makes the copy begin at 5012.
        if (!ugc_buffer_seek(source, start + name_length)) {
            close_source();
            return UGC_BAD_STATE;
        }
    }
    int32_t result = ugc_start_write_tagstruct(target, target_tag, flags, UGC_COPY_STORED, 0);
    if (result == 0)
        result = copy_bytes(source, target, entry.bytes - name_length, name);
    close_source();
    if (result != 0)
        return result;
    // The bytes were passed on still enciphered, so the target can read them only with the source
    // chapter's key, now filed under the target's name.
    if (is_enciphered_kind(entry.format))
        copy_key(source, source_tag, target, target_tag);
    // The target's own name line replaces the source's.
    ugc_toc_entry copied = entry;
    // The new line counts as "#", the name and LF. With 1000 stored bytes, an old line of 5 and a
    // new name of 5 characters, the entry states 995 + 7 = 1002.
    copied.bytes = entry.bytes - name_length + (has_name_line(&entry) ? ugc_wide_length(target_tag) + 2 : 0);
    return ugc_finish_write_tagstruct(target, target_tag, flags, 0, &copied);
}

int32_t ugc_copy_tag_data(ugc_file* source, const char16_t* source_tag, ugc_file* target, const char16_t* target_tag)
{
    const char* name = "ugc_copy_tag_data";
    if (!ugc_file_is_valid(source) || !ugc_file_is_valid(target) || !ugc_toc_ready(source))
        return UGC_NOT_FOUND;
    ugc_toc_entry* entry = ugc_toc_find(source, source_tag);
    if (!entry)
        return UGC_NOT_FOUND;
    int32_t stored_format = entry->format;
    // The format is changed in the source's own table for the length of the read, and each return
    // from here on must put it back. Raw without the typed bit makes begin_read_low deliver
    // decoded bytes without parsing level lines or adding the typed sentinel. Plain chapters keep
    // their format, since its bare value is what selects the check for old compression.
    if ((stored_format & ~(UGC_FMT_STORAGE | UGC_FMT_STRUCTURAL)) != 0 ||
        stored_format == (UGC_FMT_STORAGE | UGC_FMT_STRUCTURAL))
        entry->format = (stored_format & ~UGC_FMT_TYPED) | UGC_FMT_RAW;
    // Only reported here; the attempt to read the chapter then gives the result.
    if (is_enciphered_kind(stored_format) && !source->keys)
        (void)dbg_info_msg(name, "failed copying %s from %s", ugc_narrow(source_tag).c_str(),
                           ugc_narrow(source->name).c_str());
    int32_t compressed = 0;
    int32_t result = ugc_tagstruct_begin_read(source, source_tag, entry, &compressed, 0);
    if (result != 0) {
        (void)dbg_info_msg(name, "couldn't read");
        entry->format = stored_format;
        return result;
    }
    // Uses the format as stored, not the raw one put in for the read, so the rewritten chapter
    // keeps its kind.
    int32_t flags = ugc_tag_flags_of_format(stored_format);
    result = ugc_start_write_tagstruct(target, target_tag, flags, UGC_COPY_REWRITE, 0);
    if (result != 0) {
        (void)dbg_info_msg(name, "couldn't start write");
        ugc_tagstruct_end_read(source, compressed);
        entry->format = stored_format;
        return result;
    }
    // A plain chapter still holds its name line: it is not data.
    if (!has_name_line(entry)) {
        char head[NAME_LINE_ROOM + 1] = {};
        std::string expected =
            "#" + ugc_name_to_file(source, ugc_name_charset(source), source_tag, name) + "\n";
        // The first read leaves the bytes in place. They are consumed only when they are the
        // expected line, so a plain chapter that begins with data loses none of it.
        int32_t got = ugc_read_chapter_bytes(
            source, head, std::min(static_cast<int32_t>(expected.size()), NAME_LINE_ROOM), 1);
        if (got == static_cast<int32_t>(expected.size()) && std::memcmp(head, expected.data(), expected.size()) == 0)
            (void)ugc_read_chapter_bytes(source, head, got, 0);
    }
    std::vector<char> block(COPY_BLOCK);
    int32_t failed = 0;
    for (;;) {
        int32_t got = ugc_read_chapter_bytes(source, block.data(), COPY_BLOCK, 0);
        if (got < 0) {
            (void)dbg_info_msg(name, "couldn't read chunk");
            failed = 1;
            break;
        }
        if (got == 0)
            break;
        if (ugc_append_bytes(target, block.data(), got) != got) {
            (void)dbg_info_msg(name, "couldn't write chunk");
            failed = 1;
            break;
        }
    }
    // A failed piece still comes through here: the read is ended, the format restored and the
    // target's chapter finished, so neither file is left in the middle of a chapter.
    ugc_tagstruct_end_read(source, compressed);
    entry->format = stored_format;
    int32_t saved_version = target->write_version;
    // The finish takes the version from the target's record, so the source chapter's version is
    // lent to it and the target's own put back right after.
    target->write_version = entry->version;
    result = ugc_finish_write_tagstruct(target, target_tag, flags, 1, nullptr);
    target->write_version = saved_version;
    // The finish's own code comes first; a failed piece is reported as UGC_FAILED only when the
    // finish went well.
    return failed && result == 0 ? UGC_FAILED : result;
}

// ---- Deletion -----------------------------------------------------------------------------------

int32_t ugc_delete_tagstruct(ugc_file* file, const char16_t* tag)
{
    const char* name = "ugc_delete_tagstruct";
    if (!ugc_file_is_valid(file) || !ugc_file_dka(file) || !ugc_file_writes(file))
        return UGC_BAD_STATE;
    if (file->kind == UGC_KIND_HEADER_ONLY) {
        (void)dbg_info_msg(name, "header only");
        return UGC_FAILED;
    }
    if (file->version < 1)
        return UGC_FAILED;
    if (!ugc_toc_ready(file))
        return UGC_BAD_STATE;
    ugc_toc_entry* entry = ugc_toc_find(file, tag);
    if (!entry)
        return UGC_NOT_FOUND;
    if (ugc_is_chapter_file(file, nullptr, 0) || file->zfile) {
        // The storage chapter goes; the entry leaves the table whatever the
        // service answered.
        ugc_zfile* zfile = file->zfile;
        // A failed or impossible storage delete is only reported, and the entry is removed just
        // the same.
        if (!zfile || zspi_delete_chapter_in_group(zfile->transaction, zfile->bundle, zfile->object_name, tag) <= 0)
            (void)dbg_info_msg(name, "zstorage delete failed");
        const int32_t index = ugc_toc_index_of(file, entry);
        if (index < 0) {
            (void)dbg_info_msg(name, "missing token entry");
            return UGC_NOT_FOUND;
        }
        ugc_toc_remove_at(file, index);
        file->toc_changed = 1;
        return 0;
    }
    // The filler has exactly the chapter's length, so the offsets of the chapters behind it stay
    // right. It is written before the entry changes: when the write fails, the table still names
    // the chapter.
    std::string text = filler(entry->bytes);
    if (ugc_write_at(file, entry->offset + ugc_banner_base(file), text.data(), static_cast<int32_t>(text.size())) != 0)
        return UGC_BAD_STATE;
    ugc_toc_entry empty{};
    std::memcpy(empty.name, UGC_EMPTY_SPACE, sizeof UGC_EMPTY_SPACE);
    empty.version = UGC_DELETED_VERSION;
    empty.format = UGC_FMT_PLAIN;
    empty.ratio = -1;
    // The empty entry keeps the old entry's line and index, so it overwrites the same line of the
    // table in the file and no other entry moves.
    empty.line = entry->line;
    ugc_toc_entry* stored = ugc_toc_store(file, &empty, ugc_toc_index_of(file, entry));
    file->toc_changed = 1;
    // The end mark stays behind the filler, where the data still end.
    return stored && ugc_toc_write_line(file, stored) == 0 ? 0 : UGC_FAILED;
}

// ---- The copy filter ------------------------------------------------------------------------------

int32_t ugc_add_copy_prefix(ugc_file* file, const char16_t* prefix)
{
    return add_to_list(file, &s_prefix_type, prefix);
}

int32_t ugc_add_copy_pattern(ugc_file* file, const char16_t* pattern)
{
    return add_to_list(file, &s_pattern_type, pattern);
}

void ugc_free_copy_lists(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return;
    for (int32_t* type : {&s_prefix_type, &s_pattern_type}) {
        void* taken = nullptr;
        // The list is taken off the slot before it is freed, so the file keeps no pointer to it. A
        // file without a list is passed over, which makes a second call harmless.
        if (dataslot_remove(&file->slots, list_type(type), &taken))
            xar_free(&taken);
    }
}

int32_t ugc_chapter_copy_allowed(ugc_file* file, const char16_t* name)
{
    // Both lists can only refuse: a name that nothing refuses is allowed, and so is every name
    // when the file has no lists.
    if (!ugc_file_is_valid(file) || !name)
        return 0;
    Name* prefixes = list_of(file, &s_prefix_type);
    for (int32_t i = 0; i < xar_count(&prefixes); i++) {
        const char16_t* prefix = prefixes[i];
        if (!starts_with(name, prefix))
            continue;
        unsigned char key[UGC_CHAPTER_KEY_BYTES];
        // Matching the prefix is not enough to refuse. Either the prefix itself begins with "ND",
        // or the rest of the name has a key in this file: with prefix "XY_", chapter "XY_ABC" is
        // refused when the key table holds "ABC".
        if (starts_with(prefix, u"ND") ||
            (file->keys && ugc_keytable_get(file->keys, name + ugc_wide_length(prefix), key)))
            return 0;
    }
    Name* patterns = list_of(file, &s_pattern_type);
    std::u16string text(name);
    for (int32_t i = 0; i < xar_count(&patterns); i++) {
        std::u16string pattern(patterns[i]);
        if (pattern.empty()) {
            // An empty pattern turns the test round: it lets through only names of at least four
            // characters that contain "Cfg".
            if (text.size() < 4 || !contains(text, u"Cfg"))
                return 0;
        } else if (pattern.rfind(u"Cfg", 0) == 0) {
            // A pattern that begins with "Cfg" is compared with the end of a longer name: "Cfg01"
            // refuses "AbcCfg01" but not "Cfg01" itself.
            if (text.size() > pattern.size() && text.compare(text.size() - pattern.size(), pattern.size(), pattern) == 0)
                return 0;
        } else if (text.size() > pattern.size() && contains(text, pattern)) {
            // Other patterns refuse a longer name that holds them anywhere; a name equal to the
            // pattern passes.
            return 0;
        }
    }
    return 1;
}

// ---- The post-save copy ------------------------------------------------------------------------

int32_t post_save_copy_unsaved_chapters(ugc_file* file)
{
    const char* name = "post_save_copy_unsaved_chapters";
    if (!ugc_file_is_valid(file))
        return UGC_INVALID;
    // Stays the answer when no source name is set or the source cannot be opened. Once it is open
    // the result is 0, even if its version is too old for anything to be copied.
    int32_t result = UGC_NOT_FOUND;
    dka* object = file->source_name && file->source_name[0] ? dka_new_from_wpath(file->source_name) : nullptr;
    // The source is opened as a version-zero retrieve would open it.
    if (object)
        (void)dka_set_version_zero_mark(object, 1);
    ugc_file* source = object ? open_source(object) : nullptr;
    if (source) {
        result = 0;
        int32_t count = 0;
        char16_t (*names)[35] = nullptr;
        if (source->version >= VERSION_COPY_AFTER_SAVE && ugc_toc_tags_array(source, &count, &names) == 0 &&
            ugc_toc_ready(file)) {
            int32_t user_data_bound = qor_is_bound("load_user_data");
            for (int32_t i = 0; i < count && result == 0; i++) {
                const char16_t* chapter = names[i];
                // A chapter the saved file already has is newer than the source's and must not be
                // replaced, and structural entries belong to each file's own layout.
                if (ugc_toc_find(file, chapter) || ugc_is_structural_name(chapter) ||
                    !ugc_chapter_copy_allowed(file, chapter))
                    continue;
                // With "load_user_data" bound, "UD~" chapters are left out of this copy.
                if (user_data_bound && starts_with(chapter, u"UD~")) {
                    if (run_mode_is(RUN_MODE_COPY_NOTES))
                        (void)dbg_info_msg(name, "not copying %s", ugc_narrow(chapter).c_str());
                    continue;
                }
                result = ugc_copy_tagstruct(source, chapter, file, chapter);
            }
        }
        xar_free(&names);
        (void)ugc_close_input(source);
    }
    (void)dka_dispose(&object);
    // Reached with or without a source, so the name and the lists serve one copy and a second call
    // finds nothing to do.
    freemem_and_null(&file->source_name);
    ugc_free_copy_lists(file);
    return result;
}

// ---- Closing and companions -----------------------------------------------------------------------

int32_t ugc_close_input(ugc_file* file)
{
    if (!file)
        return 0;
    if (!ugc_file_is_valid(file)) {
        (void)dbg_err_crash("ugc_close_input", "invalid file");
        return 0;
    }
    (void)ugc_maybe_close_body(file);
    (void)dka_propagate_close(ugc_file_own_dka(file));
    // The answer is ignored: a chapter left half read is reported there but does not keep the file
    // from being closed.
    if (file->compressing)
        (void)ugc_finish_compress(file);
    return ugc_dispose(&file, 1);
}

dka* ugc_companion_dka(dka* object, const char16_t* chapter)
{
    // The full name without its version: a versioned location gives the
    // companion its version below.
    char16_t full[DKA_NAME_MAX] = {};
    if (!object || dka_get_file_name(object, DKA_C_LOCATION | DKA_C_NAME | DKA_C_EXT, full) != 0)
        return nullptr;
    std::u16string name = full;
    name += chapter ? u"." + std::u16string(chapter) + u".tag" : u".mzr";
    // The name needs room for its terminator within DKA_NAME_MAX; a longer one is refused, not
    // cut, as a cut name could be that of another file.
    if (name.size() >= DKA_NAME_MAX)
        return nullptr;
    dka* companion = dka_new_file_from_wpath(name.c_str());
    if (!companion)
        return nullptr;
    // A data-management name means nothing relative to the current
    // directory: it stays as it is.
    if (!dka_is_dm_path(object) && dka_make_full(companion) != DKA_OK) {
        (void)dka_free_qor_file(&companion);
        return nullptr;
    }
    if (dka_loc_is_versioned(companion)) {
        // The companion takes the object's version. Without one it gets version 1, and only when
        // dka_access answers 0 for it; otherwise no version is put.
        int32_t version = dka_get_version(object);
        if (version <= 0 && !dka_access(companion, 0))
            version = 1;
        if (version > 0)
            (void)dka_put_version(companion, static_cast<int16_t>(version));
    }
    return companion;
}
