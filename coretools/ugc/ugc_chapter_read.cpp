// Reading chapters: the portion state machine, level lines, the opening
// and closing of a tagged chapter, structure and raw chapter reads, the
// LEGACY_BODY chapter, the end mark and the user data behind it.
#include "coretools/ugc/ugc_chapter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_remove.h"
#include "coretools/paths/qor_assoc.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/qor_registry.h"
#include "coretools/storage/zst_storage.h"
#include "coretools/ugc/internal/ugc_chapter_names.h"
#include "coretools/ugc/internal/ugc_struct_chapter.h"
#include "coretools/ugc/ugc_bound_codec.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter_decode.h"
#include "coretools/ugc/ugc_compress.h"
#include "coretools/ugc/ugc_crypto.h"
#include "coretools/ugc/ugc_drm.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_keys.h"
#include "coretools/ugc/ugc_layout.h"
#include "coretools/ugc/ugc_oldcomp.h"
#include "coretools/ugc/ugc_open.h"
#include "coretools/ugc/ugc_text.h"
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_transcode.h"
#include "coretools/ugc/ugc_values.h"
#include "coretools/ugc/ugc_zfile.h"
#include "platform/plat_thread.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Turns a table entry into a positioned and bounded byte stream on the file record, decoded where
// needed, and takes it down again. begin_read finds the entry, seeks, checks the name line, sets
// the remaining count and starts the decoder; ugc_read_chapter_bytes then delivers the data, and
// ugc_tagstruct_end_read puts the record back. The portion tag and state on the record show which
// chapter is under way, so a chapter read in parts must be begun, continued and finished in that
// order. Level lines, the end mark and the user data use the same record, line and buffer
// position.
constexpr int32_t VERSION_END_MARK = 104;
constexpr int32_t VERSION_CHECK_END = 255;
constexpr int32_t MAX_CHAPTER_BUFFER = 0x400000;
constexpr int32_t READ_COPY_CHUNK = 4096;
// The length of USER_DATA_END with its LF, 17 + 1; the two must change together, because the tail
// of the file is compared over this count.
constexpr int32_t USER_DATA_END_BYTES = 18;
constexpr int32_t TEMP_NAME_BYTES = 1040;
constexpr char USER_DATA_START[] = "#UGC_USER_DATA";
constexpr char USER_DATA_END[] = "#END_OF_USER_DATA\n";

using PowerFn = void();
using UnloadFn = int32_t(ugc_file* file, char* line, int32_t size);

template<typename Fn>
Fn* bound_function(const char* name, int32_t* looked_up, Fn** function)
{
    // The registry is asked once per caller's pair of statics. The mark is set even when nothing
    // is bound, so a function bound after the first call is not noticed and the answer stays null.
    if (!*looked_up) {
        *looked_up = 1;
        if (qor_is_bound(name))
            *function = reinterpret_cast<Fn*>(reinterpret_cast<void (*)()>(qor_call(name)));
    }
    return *function;
}

void run_power_check()
{
    static int32_t s_looked_up = 0;
    static PowerFn* s_function = nullptr;
    if (PowerFn* function = bound_function("gfn_check_for_power_message", &s_looked_up, &s_function))
        function();
}

int32_t xar_count_tables(ugc_file* file)
{
    // Needs file->toc, so ugc_toc_ready must have succeeded before.
    return xar_count(&file->toc->tables);
}

int32_t is_end_mark_line(const char* line)
{
    // Compares beginnings only, so line ends and longer words such as "#INST_P_OBJECT" match as
    // well.
    return std::strncmp(line, "#END_OF_UGC", 11) == 0 || std::strncmp(line, "#END_OF_P_OBJECT", 16) == 0 ||
                   std::strncmp(line, "#INST_P_OBJ", 11) == 0
               ? 1
               : 0;
}

int32_t is_end_mark(const char* line)
{
    // The mark's last byte is left out, so a line that ends differently after the mark's text is
    // still found.
    return std::strncmp(line, UGC_END_MARK, UGC_END_MARK_BYTES - 1) == 0 ? 1 : 0;
}

int32_t is_compressed_start(const char* line)
{
    // Compared as unsigned, because 0x9D in a signed char is negative and would not match. 0x1F
    // 0x9D is the signature of the compress format.
    auto first = static_cast<unsigned char>(line[0]);
    return (first == 0x1F && static_cast<unsigned char>(line[1]) == 0x9D) || first == 0xE0 ? 1 : 0;
}

// The level at the start of the file's line; -1 when there is none.
int32_t parse_level(ugc_file* file, const char** text)
{
    const char* line = file->line;
    if (file->text_form == UGC_TEXT_COMPACT && line[0] == '$') {
        *text = line + 1;
        // "$" stands for one level below the last numbered line and leaves last_level alone, so
        // after "3 a" the lines "$ b" and "$ c" are both level 4. It also means the same line can
        // be parsed twice with one result, which ugc_get_level_line relies on for its pending
        // line.
        return file->last_level + 1;
    }
    char* after = nullptr;
    long level = std::strtol(line, &after, 10);
    // A line without digits leaves after at its start. The range test matters where long is wider
    // than 32 bits.
    if (after == line || level < INT32_MIN || level > INT32_MAX)
        return -1;
    file->last_level = static_cast<int32_t>(level);
    *text = *after == ' ' ? after + 1 : after;
    return static_cast<int32_t>(level);
}

// Reads lines up to the next level line: skipped "#" lines, processed "@"
// lines. 1 with file->level set; 0 at the end of the data, -1 at an end
// mark, compressed data or a line without a level (level -1 each).
int32_t read_to_level_line(ugc_file* file, const char** text)
{
    for (;;) {
        int32_t count = 0;
        (void)ugc_bgets(file, nullptr, &count);
        // The end of the data is no error by itself: 0 is kept apart from -1 so that
        // ugc_get_level_line can decide whether an end mark was due.
        if (count == 0) {
            file->level = -1;
            return 0;
        }
        if (file->line[0] == '#') {
            if (!is_end_mark_line(file->line))
                continue;
            // unload_user_data must run while file->line still holds the mark, since it tests that
            // line. It answers 0 for a line that only begins like the mark, and that becomes the
            // file's error.
            if (std::strncmp(file->line, "#END_OF_UGC", 11) == 0 && file->version > VERSION_END_MARK &&
                !unload_user_data(file))
                file->error = UGC_BAD_STATE;
            if (std::strncmp(file->line, "#INST_P_OBJ", 11) == 0)
                file->inst_p_obj_end = 1;
            // An emptied line tells ugc_get_level_line that no line is pending.
            file->line[0] = 0;
            file->level = -1;
            return -1;
        }
        if (file->line[0] == '@') {
            (void)ugc_process_field_name(file);
            continue;
        }
        // Compressed bytes are not lines, so reading stops here, without an error and with the
        // line left as it was read.
        if (is_compressed_start(file->line)) {
            file->level = -1;
            return -1;
        }
        int32_t level = parse_level(file, text);
        if (level < 0 || (file->line[0] == '$' && file->text_form != UGC_TEXT_COMPACT)) {
            (void)dbg_info_msg("ugc_get_level_line", " No level found in ugc_file-%s", file->line);
            // Unlike an end mark or compressed data, a line that should have a level and has none
            // marks the file as bad.
            file->error = UGC_BAD_STATE;
            file->level = -1;
            return -1;
        }
        file->level = level;
        return 1;
    }
}

// The matched line's text without its LF and trailing CRs.
void copy_line_text(const char* text, char* buffer)
{
    // Takes no size: the buffer must have room for the longest line. Only trailing line ends go,
    // and spaces stay part of the text.
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        length--;
    std::memmove(buffer, text, length);
    buffer[length] = 0;
}

struct ChapterSource {
    ugc_file* file;
};

// Feeds the structure reader from the chapter under way. It passes on the count, 0 at the end and
// a negative value on failure unchanged.
int32_t pull_chapter(void* source, uint8_t* buffer, int32_t max)
{
    auto* chapter = static_cast<ChapterSource*>(source);
    return ugc_read_chapter_bytes(chapter->file, reinterpret_cast<char*>(buffer), max, 0);
}

// Reads the header and the chapter key table again, the portion under way
// kept aside meanwhile: 0, or 99 when the header cannot be read.
int32_t serve_header_reload(ugc_file* file)
{
    // Cleared before anything is read, so a chapter read made during the reload does not start
    // another one.
    file->header_reload = 0;
    char16_t tag[UGC_TAG_MAX];
    ugc_wide_copy(tag, file->portion_tag, UGC_TAG_MAX);
    const int32_t state = file->portion_state;
    // The portion is hidden while the header and keys are read, or chapters opened for them would
    // be reported as mismatches. It is put back below whether or not the reload worked.
    file->portion_tag[0] = 0;
    file->portion_state = 0;
    int32_t result = ugc_get_header(file, file->kind, nullptr) ? 0 : UGC_BAD_STATE;
    if (result == 0) {
        // The old keys are given up only once the new header is in; ugc_read_sbox then reads the
        // table afresh.
        ugc_keytable_free(&file->keys);
        if (!ugc_read_sbox(file, 0))
            result = UGC_BAD_STATE;
    }
    ugc_wide_copy(file->portion_tag, tag, UGC_TAG_MAX);
    file->portion_state = state;
    return result;
}

// Opens the chapter; with read_level a text chapter's first level line is
// read (the structure readers read their own lines).
int32_t begin_read_low(ugc_file* file, const char16_t* tag, ugc_toc_entry* entry, int32_t* compressed, int32_t raw,
                       int32_t read_level)
{
    run_power_check();
    // Set before the first return, so a caller can hand the value to ugc_tagstruct_end_read even
    // after a failure.
    if (compressed)
        *compressed = 0;
    if (!ugc_file_is_valid(file) || !file->mode[0])
        return UGC_BAD_STATE;
    // With a bad table the answer of corruptfile_main decides whether reading goes on;
    // UGC_FEAT_REF_DATA is exempt here and at the name check below.
    if (file->bad_toc && !ugc_name_is(tag, UGC_FEAT_REF_DATA) && !corruptfile_main(file))
        return UGC_CORRUPT;
    if (file->compressing)
        (void)dbg_info_msg("ugc_tagstruct_begin_read", "someone didn't clean up?");
    if (file->header_reload && serve_header_reload(file) != 0)
        return UGC_BAD_STATE;
    const bool in_storage = file->zfile || ugc_is_chapter_file(file, nullptr, 0);
    if (in_storage) {
        // A storage chapter: opened as the current chapter, with its
        // properties from the container.
        ugc_toc_entry* found = ugc_find_chapter(file, tag);
        if (!found)
            return UGC_NOT_FOUND;
        // An entry given by the caller is kept, and the lookup then serves to open the storage
        // chapter. Without one the entry found is used.
        entry = entry ? entry : found;
    } else if (!entry) {
        if (!ugc_toc_ready(file))
            return UGC_NOT_FOUND;
        entry = ugc_toc_find(file, tag);
        if (!entry)
            return UGC_NOT_FOUND;
    }
    int32_t format = entry->format;
    if (!ugc_format_is_valid(format) || format > UGC_FORMAT_MAX) {
        (void)dbg_info_msg("ugc_tagstruct_begin_read", "invalid TOC format");
        return UGC_BAD_STATE;
    }
    // Checked before anything is moved or opened for decoding: framed bytes are useless without
    // the file's DRM record.
    if ((format & UGC_FMT_DRM) && !file->drm)
        return UGC_NO_KEY;
    // The kind is split into switches for the decoder: UGC_FMT_LZW_CIPHER sets lzw and cipher, and
    // UGC_FMT_BOUND alone sets late. A kind that sets none of them and is not plain has no decoder
    // and is refused.
    int32_t kind = format & UGC_FMT_KIND_MASK;
    int32_t lzw = kind == UGC_FMT_LZW || kind == UGC_FMT_LZW_CIPHER ? 1 : 0;
    int32_t late = kind == UGC_FMT_BOUND || kind == UGC_FMT_BOUND_CIPHER ? 1 : 0;
    int32_t cipher = kind == UGC_FMT_CIPHER || kind == UGC_FMT_LZW_CIPHER || kind == UGC_FMT_BOUND_CIPHER ? 1 : 0;
    if (kind != UGC_FMT_PLAIN && kind != 0 && !lzw && !late && !cipher) {
        (void)dbg_info_msg("ugc_tagstruct_begin_read", "no decoder for format %x of %s", format,
                           ugc_narrow(tag).c_str());
        return UGC_FAILED;
    }
    int64_t start = 0;
    // A storage chapter is placed by its container's address and not by the table's offset, so it
    // can be read only while it is the open chapter.
    if (format & UGC_FMT_STORAGE) {
        if (!in_storage) {
            (void)dbg_info_msg("ugc_tagstruct_begin_read", "unexpected orvostorage");
            return UGC_FAILED;
        }
        const zst_chapter* chapter = file->zfile ? file->zfile->chapter : nullptr;
        if (!chapter || !chapter->zca || !ugc_file_dka(file)) {
            (void)dbg_info_msg("ugc_tagstruct_begin_read", "NULL address %s %lx %s thread=%d", ugc_narrow(tag).c_str(),
                               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(file)),
                               ugc_narrow(file->name).c_str(), static_cast<int>(plat_current_thread_id()));
            (void)ugc_close_orvostorage_tag_file(file, 1);
            return UGC_FAILED;
        }
        start = chapter->zca->offset;
    } else {
        if (!ugc_file_dka(file))
            return UGC_BAD_STATE;
        start = entry->offset + ugc_banner_base(file);
    }
    // Kept for ugc_read_tagstruct, which hands the chapter's bounds to ugc_check_toc_error when a
    // read fails.
    file->chapter_start = static_cast<int32_t>(start);
    (void)ugc_buffer_reset(file);
    if (!ugc_buffer_seek(file, start))
        return UGC_BAD_STATE;
    int64_t length = entry->bytes;
    // The expanded length the entry states: a chapter found compressed by
    // its first bytes alone states the length of what it stores.
    int64_t expanded = entry->datlen;
    if ((format & ~(UGC_FMT_STORAGE | UGC_FMT_STRUCTURAL)) == 0) {
        // A plain format does not say whether old compression was used, so the first bytes decide.
        // When it was, the entry's data length is no bound for the expansion, hence -1.
        if (ugc_is_old_compressed(file, nullptr, UGC_CHECK_CHAPTER)) {
            lzw = 1;
            expanded = -1;
        } else {
            length -= 4;
        }
    } else if (!(format & UGC_FMT_STRUCTURAL) && !ugc_is_special_name(tag)) {
        std::string expected =
            "#" + ugc_name_to_file(file, ugc_name_charset(file), tag, "ugc_tagstruct_begin_read") + "\n";
        char line[UGC_LINE_MAX + 1];
        // The name line is all this refill is for (the data is read at its
        // own length once the line is checked), so it reads no further than
        // the longest line: a whole buffer here would cost every read by
        // name a buffer's worth of the file.
        const int32_t saved_remaining = file->remaining;
        file->remaining = UGC_LINE_MAX - 1;
        const char* found = ugc_buffer_read_line(file, line, -1);
        file->remaining = saved_remaining;
        std::string seen = found ? found : "";
        // A name line ending in CR LF is compared as if it ended in LF, while the length taken off
        // below still counts the CR: "#ABC" with CR LF takes 6 bytes.
        if (seen.size() > 1 && seen[seen.size() - 2] == '\r')
            seen.erase(seen.size() - 2, 1);
        if (seen != expected) {
            // Only the readable beginning goes into the message, because a wrong offset can land
            // in binary data.
            std::string printable;
            for (char c : seen) {
                if (c < ' ' || c > '~')
                    break;
                printable += c;
            }
            (void)dbg_info_msg("ugc_tagstruct_begin_read", "looking for tag %s on offset %ld, found %s",
                               ugc_narrow(tag).c_str(), static_cast<long>(start), printable.c_str());
            // A wrong name line does not have to end the read: when corruptfile_main agrees, it
            // goes on behind the line found.
            if (!ugc_name_is(tag, UGC_FEAT_REF_DATA) && !corruptfile_main(file))
                return UGC_CORRUPT;
        }
        length -= static_cast<int64_t>(found ? std::strlen(found) : 0);
        // The bytes read ahead belong to the chapter: start counting at the data.
        (void)ugc_buffer_reset(file);
    }
    // A plain chapter shorter than four bytes, or a name line longer than the entry's bytes, would
    // leave a negative length, and a negative remaining count means no limit at all.
    if (length < 0)
        length = 0;
    // The count is 32 bits wide, so longer chapters are capped; the decoder gets the full length
    // in its setup.
    file->remaining = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
    file->stored_length = entry->datlen < 1 ? -1 : static_cast<int32_t>(entry->datlen);
    file->end_mark_state = (format & UGC_FMT_TYPED) ? -1 : 0;
    const int32_t framed = (format & UGC_FMT_DRM) ? 1 : 0;
    if (lzw || late || cipher || framed) {
        if (compressed)
            *compressed = lzw || late;
        // Set for the compressed kinds only, not for plain enciphering. It must be set before the
        // decoder starts, so that ending a failed start also clears it.
        if (lzw || late)
            file->compressing = 1;
        // The decoder reads the stored bytes from here on, at its own pace.
        (void)ugc_buffer_reset(file);
        const ugc_decoder_setup setup = {tag, length, expanded, framed, cipher, lzw, late,
                                         (format & UGC_FMT_TAG_0X200) ? 1 : 0};
        // The start can fail after the record has been changed, so the normal end of a read undoes
        // it before the code is returned.
        if (int32_t started = ugc_decoder_start(file, setup); started != 0) {
            ugc_tagstruct_end_read(file, lzw || late);
            return started;
        }
    }
    if (lzw || late) {
        (void)ugc_start_uncompress_and_crypto(file, entry->ratio, entry->datlen);
    } else {
        // Reads the whole chapter into the buffer when it fits in 0x400000 bytes, otherwise the
        // first part. Typed chapters ask for the sentinel's bytes in addition.
        int32_t size = static_cast<int32_t>(std::min<int64_t>(length, MAX_CHAPTER_BUFFER)) +
                       ((format & UGC_FMT_TYPED) ? UGC22_SENTINEL_BYTES : 0);
        if (size > 0)
            (void)ugc_read_buffer(file, size);
    }
    // A difference between stated and stored length is only reported; the read goes by the stored
    // length.
    if (!lzw && !late && !(format & UGC_FMT_DRM) && format != 17 && file->stored_length >= 0 && file->stored_length != length)
        (void)dbg_info_msg("ugc_tagstruct_begin_read", "data %d != struct %d", file->stored_length,
                           static_cast<int32_t>(length));
    // A level of 1 lets a first ugc_get_level_line for level 1 past its opening test; a level line
    // read below replaces it.
    file->level = 1;
    // Marks the data as not made of level lines. ugc_read_binary_tag_low insists on this mark
    // before it hands out bytes.
    if ((format & UGC_FMT_RAW) || raw)
        file->state |= UGC_S_NON_UGC;
    else if (!(format & UGC_FMT_TYPED) && read_level)
        (void)ugc_next_level_line(file);
    return 0;
}

} // namespace

// ---- Portions --------------------------------------------------------------------------

void ugc_set_cur_portion(ugc_file* file, int32_t state, const char16_t* tag)
{
    if (!ugc_file_is_valid(file))
        return;
    const char* name = "ugc_set_cur_portion";
    // Reports transitions that make no sense but refuses none: for a valid file the new state is
    // stored at the end whatever was found.
    if (file->portion_tag[0] && tag && !ugc_name_is(tag, file->portion_tag))
        (void)dbg_info_msg(name, "tag mismatch");
    // State 0 frees the record for the next chapter. Otherwise the first tag given stays, so later
    // calls are measured against the chapter that was begun.
    if (state == 0)
        file->portion_tag[0] = 0;
    else if (!file->portion_tag[0] && tag)
        ugc_wide_copy(file->portion_tag, tag, UGC_TAG_MAX);
    if (state != 0 && !(state & (UGC_PORTION_READING | UGC_PORTION_WRITING)))
        (void)dbg_info_msg(name, "invalid state");
    int32_t old = file->portion_state;
    if ((old & UGC_PORTION_READING) && (state & UGC_PORTION_WRITING))
        (void)dbg_info_msg(name, "writing while reading");
    if ((old & UGC_PORTION_WRITING) && (state & UGC_PORTION_READING))
        (void)dbg_info_msg(name, "reading while writing");
    int32_t phase = state & UGC_PORTION_PHASE;
    int32_t old_phase = old & UGC_PORTION_PHASE;
    // The quiet sequences are one call followed by 0, or begin, any number of continues, finish
    // and then 0. Going back to 0 from begin or continue is reported as a reset, which also
    // happens when a begun read fails.
    if (old == 0) {
        if (state != 0 && (phase == UGC_PORTION_CONTINUE || phase == UGC_PORTION_FINISH))
            (void)dbg_info_msg(name, "can't start in the middle");
    } else if (old_phase == UGC_PORTION_ONE_CALL || old_phase == UGC_PORTION_FINISH) {
        if (state != 0)
            (void)dbg_info_msg(name, "supposed to be finishing");
    } else if (state == 0) {
        (void)dbg_info_msg(name, "reset encountered");
    } else if (phase != UGC_PORTION_CONTINUE && phase != UGC_PORTION_FINISH) {
        (void)dbg_info_msg(name, "supposed to be working");
    }
    file->portion_state = state;
}

// ---- Level lines -------------------------------------------------------------------------

int32_t ugc_process_field_name(ugc_file* file)
{
    ugc_struct_io* io = ugc_file_structure(file);
    // Skips the "@" itself. Outside a structure there is nowhere to keep the declaration, and the
    // answer is 0.
    return io && ugc_io_store_declaration(io, file->line + 1, file->line_number) == 0 ? 1 : 0;
}

int32_t ugc_next_level_line(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return 0;
    int32_t lowered = 0;
    int32_t old_size = 0;
    // The buffer is cut to a line's length while one line is wanted, so that a refill does not
    // fetch a full buffer. The two values passed back are what the restore needs.
    ugc_temp_buffer_size(file, UGC_LINE_MAX, &lowered, &old_size);
    const char* text = nullptr;
    int32_t found = read_to_level_line(file, &text);
    ugc_temp_restore_buffer_size(file, UGC_LINE_MAX, lowered, old_size);
    // The end of the data and an end mark both become 0 here; file->error and file->level tell
    // more.
    return found == 1 ? 1 : 0;
}

char* ugc_get_level_line(ugc_file* file, char* buffer, int32_t level)
{
    // A current level above the one asked for is let through, because deeper lines are skipped on
    // the way. Level -1 asks for the next line of any level.
    if (!ugc_file_is_valid(file) || !buffer || (file->state & UGC_S_CURSOR_MODE) || file->level < level)
        return nullptr;
    int32_t names_models = 0;
    (void)ugc_maybe_open_body(file, 0, &names_models);
    // The pending line, when one was read ahead, is the first candidate.
    const char* text = nullptr;
    // Parsing the pending line again sets text, which was not kept when the line was read ahead.
    bool pending = file->level >= 0 && file->line[0] && !is_end_mark_line(file->line) && parse_level(file, &text) >= 0;
    for (;;) {
        if (!pending && read_to_level_line(file, &text) != 1)
            return nullptr;
        pending = false;
        // A line of a lower level ends the group and stays pending for the next caller. Asking for
        // level 3 skips a line of level 4, returns one of level 3, and gives null at one of level
        // 2.
        if (level != -1 && file->level < level)
            return nullptr;
        if (level == -1 || file->level == level)
            break;
    }
    // Must come before the read ahead, because text points into file->line, which the next line
    // overwrites.
    copy_line_text(text, buffer);
    // A whole file read line by line ends in its end mark; inside a
    // chapter the data simply run out.
    if (read_to_level_line(file, &text) == 0 && file->remaining < 0 && file->version > VERSION_CHECK_END)
        file->error = UGC_BAD_STATE;
    return buffer;
}

// ---- Reading chapters ----------------------------------------------------------------------

namespace {

// A chapter that could not be begun leaves no storage chapter open.
int32_t begin_read(ugc_file* file, const char16_t* tag, ugc_toc_entry* entry, int32_t* compressed, int32_t raw,
                   int32_t read_level)
{
    int32_t result = begin_read_low(file, tag, entry, compressed, raw, read_level);
    if (result != 0 && ugc_file_is_valid(file))
        (void)ugc_close_orvostorage_tag_file(file, 1);
    return result;
}

} // namespace

int32_t ugc_tagstruct_begin_read(ugc_file* file, const char16_t* tag, ugc_toc_entry* entry, int32_t* compressed,
                                 int32_t raw)
{
    // Callers from outside get a text chapter with its first level line already read; the two
    // readers below pass 0 and take the data from its first byte.
    return begin_read(file, tag, entry, compressed, raw, 1);
}

void ugc_tagstruct_end_read(ugc_file* file, int32_t compressed)
{
    if (!ugc_file_is_valid(file))
        return;
    // The read-ahead thread must be out of the decoder before it is asked or released.
    // ugc_finish_compress comes before ugc_decoder_end because it asks the decoder what is still
    // pending.
    ugc_read_ahead_settle(file);
    if (compressed || file->compressing)
        (void)ugc_finish_compress(file);
    ugc_decoder_end(file);
    file->state &= ~static_cast<uint32_t>(UGC_S_NON_UGC | UGC_S_ENCIPHERED | UGC_S_LATE_COMPRESSED);
    (void)reset_ugc_buffer_size(file);
    // -1 lifts the chapter's limit, so later reads see the whole file again.
    file->remaining = -1;
    file->stored_length = -1;
    file->chapter_start = 0;
    (void)ugc_close_orvostorage_tag_file(file, 1);
}

int32_t ugc_finish_compress(ugc_file* file)
{
    const char* name = "ugc_finish_compress";
    if (!ugc_file_is_valid(file))
        return UGC_INVALID;
    if (!file->compressing) {
        (void)dbg_info_msg(name, "not compressing");
        return UGC_FAILED;
    }
    // Cleared before the check, so the expansion counts as ended even when it was not complete,
    // and a second call reports that nothing is on.
    file->compressing = 0;
    // The read-ahead thread works the decoder between its hand-overs.
    ugc_read_ahead_settle(file);
    // Stored bytes left over mean the chapter was given up before its end. That is reported, and
    // releasing the decoder is left to ugc_tagstruct_end_read.
    if (ugc_decoder_pending(file) > 0) {
        (void)dbg_info_msg(name, "not finished!");
        return UGC_FAILED;
    }
    return 0;
}

int32_t ugc_read_tagstruct(ugc_file* file, const char16_t* tag, const ugc_dd_entry* dictionary, void* structure,
                           const char16_t* label)
{
    const char* name = "ugc_read_tagstruct";
    if (!ugc_file_is_valid(file))
        return UGC_FAILED;
    if (file->paused) {
        (void)dbg_info_msg(name, "file is paused");
        return UGC_FAILED;
    }
    if (!tag || !tag[0] || ugc_is_special_name(tag)) {
        (void)dbg_info_msg(name, "bad tag");
        return UGC_FAILED;
    }
    if (file->kind == UGC_KIND_HEADER_ONLY) {
        (void)dbg_info_msg(name, "header only");
        return UGC_FAILED;
    }
    if (ugc_wide_length(tag) >= UGC_TAG_MAX)
        (void)dbg_info_msg(name, "long tag %d %s", ugc_wide_length(tag), ugc_narrow(tag).c_str());
    char16_t labelled[UGC_TAG_MAX];
    // From here on tag may point into the local buffer, so it is valid only until this function
    // returns.
    if (ugc_make_labelled_chapter(file, tag, label, 0, labelled))
        tag = labelled;
    if (ugc_structure_busy(file)) {
        (void)dbg_info_msg(name, "structure chapter in progress");
        return UGC_BAD_STATE;
    }
    (void)ugc_maybe_close_body(file);
    // Marked only after the LEGACY_BODY chapter was closed, as that one holds the portion while it
    // is open. Each return from here on must set the portion back to 0.
    ugc_set_cur_portion(file, UGC_PORTION_READING, tag);
    ugc_toc_entry* entry = nullptr;
    if (!ugc_toc_ready(file)) {
        ugc_set_cur_portion(file, 0, tag);
        return UGC_NOT_FOUND;
    }
    entry = ugc_toc_find(file, tag);
    int32_t result = entry ? begin_read(file, tag, entry, nullptr, 0, 0) : UGC_NOT_FOUND;
    if (result != 0) {
        ugc_set_cur_portion(file, 0, tag);
        return result;
    }
    int32_t saved_version = file->version;
    // The structure is read under the version its chapter was written with, where the entry states
    // one, and the file's own version is restored below on success and failure alike.
    if (entry->version > 0)
        file->version = entry->version;
    ugc_struct_io* io = ugc_structure_begin(file, file->version, (entry->format & UGC_FMT_TYPED) ? 1 : 0, &result);
    if (io) {
        ChapterSource source{file};
        result = ugc_io_read_source(io, pull_chapter, &source);
        // column4 counts from 1 and the reader from 0: 5 becomes 4, while 0 and 1 both give 0.
        if (result == 0)
            result = ugc_readstruct(io, entry->column4 > 0 ? entry->column4 - 1 : 0, dictionary, structure,
                                    io->cursor_mode ? 0 : 1);
        ugc_structure_end(file, io);
    }
    file->version = saved_version;
    // Must run before the read is ended, since that sets chapter_start to 0.
    if (result != 0)
        (void)ugc_check_toc_error(file, tag, file->chapter_start,
                                  static_cast<int64_t>(file->chapter_start) + entry->bytes);
    // Passing 0 is enough for a compressed chapter too, because the end of the read also looks at
    // file->compressing.
    ugc_tagstruct_end_read(file, 0);
    ugc_set_cur_portion(file, 0, tag);
    return result;
}

int32_t ugc_read_binary_tag_low(ugc_file* file, const char16_t* tag, void* buffer, int32_t length, int32_t flags,
                                const char16_t* label)
{
    const char* name = "ugc_read_binary_tag_low";
    if (!ugc_file_is_valid(file) || !tag || (!buffer && length > 0) || (flags & UGC_RAW_REFUSED_READ))
        return -1;
    char16_t labelled[UGC_TAG_MAX];
    if (ugc_make_labelled_chapter(file, tag, label, 0, labelled))
        tag = labelled;
    int32_t phase = flags & UGC_PORTION_PHASE;
    ugc_set_cur_portion(file, UGC_PORTION_READING | phase, tag);
    ugc_toc_entry* entry = nullptr;
    // A continuing call takes up the stream where the last one stopped. It looks up no entry, so
    // entry stays null and the checks below allow for that.
    if (!(flags & UGC_RAW_CONTINUE)) {
        if (!ugc_toc_ready(file)) {
            ugc_set_cur_portion(file, 0, tag);
            return -1;
        }
        entry = ugc_toc_find(file, tag);
        int32_t result = entry ? begin_read(file, tag, entry, nullptr, 0, 0) : UGC_NOT_FOUND;
        if (result != 0) {
            ugc_set_cur_portion(file, 0, tag);
            return -1;
        }
        // A chapter of level lines is not handed out as raw bytes; the read is undone and refused.
        if (!(file->state & UGC_S_NON_UGC)) {
            (void)dbg_info_msg("ugc_read_binary_tagstruct_low", "%s has no nonugc flag", ugc_narrow(tag).c_str());
            ugc_tagstruct_end_read(file, 0);
            ugc_set_cur_portion(file, 0, tag);
            return -1;
        }
    }
    int32_t got = 0;
    // A call without a buffer opens or closes the chapter and reads nothing, which is how the
    // LEGACY_BODY functions use it. It answers 0.
    if (buffer && length > 0) {
        got = ugc_read_chapter_bytes(file, static_cast<char*>(buffer), length, 0);
    } else if ((phase == UGC_PORTION_ONE_CALL || phase == UGC_PORTION_BEGIN) && entry &&
               !(entry->format & UGC_FMT_STORAGE)) {
        (void)dbg_info_msg(name, "No buffer for %s", ugc_narrow(tag).c_str());
    }
    // The chapter is closed even when the last read failed; got still carries that failure to the
    // caller.
    if (phase == UGC_PORTION_ONE_CALL || phase == UGC_PORTION_FINISH) {
        ugc_tagstruct_end_read(file, 0);
        ugc_set_cur_portion(file, 0, tag);
    }
    return got;
}

// ---- LEGACY_BODY ---------------------------------------------------------------------------

int32_t ugc_maybe_open_body(ugc_file* file, int32_t write, int32_t* names_models)
{
    if (names_models)
        *names_models = 0;
    // Does nothing while any portion is open, so a chapter under way is not disturbed and an open
    // body is not opened twice.
    if (!ugc_file_is_valid(file) || file->portion_tag[0] || !ugc_is_chapter_file(file, nullptr, 0))
        return 0;
    if (write) {
        int32_t flags = UGC_TAG_RAW | (file->compressing ? UGC_TAG_COMPRESS : UGC_TAG_NO_COMPRESS);
        if (ugc_write_binary_tag_low(file, UGC_LEGACY_BODY, nullptr, 0, UGC_PORTION_BEGIN, flags, nullptr) != 0) {
            (void)dbg_info_msg("ugc_maybe_open_body", "read failed");
            return 0;
        }
        return 1;
    }
    // The lookup is made once per file: 0 is not asked yet, 1 present, -1 absent.
    if (file->legacy_body == 0)
        file->legacy_body = ugc_toc_has(file, UGC_LEGACY_BODY) ? 1 : -1;
    if (file->legacy_body < 0)
        return 0;
    if (ugc_read_binary_tag_low(file, UGC_LEGACY_BODY, nullptr, 0, UGC_PORTION_BEGIN, nullptr) < 0) {
        (void)dbg_info_msg("ugc_maybe_open_body", "read failed");
        return 0;
    }
    // The body is stored raw, which the raw read demanded when it opened the chapter, but it holds
    // level lines, so the mark is taken off again.
    file->state &= ~static_cast<uint32_t>(UGC_S_NON_UGC);
    if (file->level < 0)
        (void)ugc_next_level_line(file);
    return 1;
}

int32_t ugc_maybe_close_body(ugc_file* file)
{
    // The portion tag tells whether the body is open, so this can be called before any chapter
    // operation and does nothing otherwise.
    if (!ugc_file_is_valid(file) || !ugc_name_is(file->portion_tag, UGC_LEGACY_BODY))
        return 0;
    // Any form other than the two reading ones had the body open for writing and must finish it as
    // a write.
    if (file->form != UGC_FORM_READ && file->form != UGC_FORM_READ_LOCAL_COPY) {
        if (ugc_write_binary_tag_low(file, UGC_LEGACY_BODY, nullptr, 0, UGC_PORTION_FINISH, UGC_TAG_RAW, nullptr) !=
            0) {
            (void)dbg_info_msg("ugc_maybe_close_body", "write failed");
            return 0;
        }
        file->data_written = 1;
        return 1;
    }
    if (ugc_read_binary_tag_low(file, UGC_LEGACY_BODY, nullptr, 0, UGC_PORTION_FINISH, nullptr) < 0) {
        (void)dbg_info_msg("ugc_maybe_close_body", "read failed");
        return 0;
    }
    return 1;
}

// ---- End mark and user data ------------------------------------------------------------------

int32_t ugc_goto_after_toc(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return UGC_FAILED;
    if (!ugc_toc_ready(file))
        return UGC_FAILED;
    int32_t tables = xar_count_tables(file);
    const ugc_toc_table* last = tables > 0 ? &file->toc->tables[tables - 1] : nullptr;
    // A last table without entries gives no usable end, so the tables are read from the file again
    // before the position is worked out.
    if (!last || last->count <= 0) {
        if (read_toc_from_file_low(file) != 0)
            return UGC_FAILED;
        tables = xar_count_tables(file);
        last = &file->toc->tables[tables - 1];
    }
    // A table at 1000 with a heading line of 80 and 50 entries of 90 bytes ends at 5580. The count
    // is widened first so that the product cannot overflow 32 bits.
    int64_t after = last->position + last->line_length + static_cast<int64_t>(last->count) * last->entry_length;
    return ugc_buffer_seek(file, after) ? 0 : UGC_FAILED;
}

int32_t ugc_find_end_mark(ugc_file* file)
{
    if (!ugc_file_is_valid(file) || !ugc_file_dka(file))
        return UGC_FAILED;
    int64_t saved = 0;
    (void)ugc_buffer_tell(file, &saved);
    int64_t length = ugc_file_length(file);
    if (length >= 0 && length <= UGC_END_MARK_BYTES)
        return 0;
    char tail[UGC_END_MARK_BYTES + 1] = {};
    // The common case costs one short read: without user data the mark is the last thing in the
    // file.
    if (length > UGC_END_MARK_BYTES && ugc_buffer_seek(file, length - UGC_END_MARK_BYTES) &&
        ugc_read_chapter_bytes(file, tail, UGC_END_MARK_BYTES, 0) == UGC_END_MARK_BYTES &&
        std::memcmp(tail, UGC_END_MARK, UGC_END_MARK_BYTES) == 0) {
        return ugc_buffer_seek(file, length - UGC_END_MARK_BYTES) ? 0 : UGC_FAILED;
    }
    // With something behind the mark, the search starts at the end of the chapters' data, so text
    // inside a chapter that looks like the mark is not taken for it. Without a table it starts at
    // 0.
    int64_t from = 0;
    if (ugc_toc_ready(file))
        (void)ugc_get_data_end(file, &from);
    if (ugc_buffer_seek(file, from)) {
        int64_t start = ugc_find_line(file, is_end_mark);
        if (start >= 0)
            return ugc_buffer_seek(file, start) ? 0 : UGC_FAILED;
    }
    (void)ugc_buffer_seek(file, saved);
    return UGC_FAILED;
}

int32_t ugc_has_user_data(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return UGC_BAD_STATE;
    // Files from this version on are answered without a search, whatever follows their mark.
    if (file->version >= UGC_VERSION_BANNER_OFFSETS)
        return -1;
    if (ugc_is_chapter_file(file, nullptr, 0))
        return ugc_toc_has(file, u"LEGACY_UD") ? UGC_USER_DATA : -1;
    int64_t saved = 0;
    (void)ugc_buffer_tell(file, &saved);
    int64_t length = ugc_file_length(file);
    int32_t answer = -1;
    char tail[USER_DATA_END_BYTES + 1] = {};
    // The closing line at the very end is the cheap test, and only when it is there is the end
    // mark looked for. The first line read from there is the mark itself, and the second must open
    // the block.
    if (length > USER_DATA_END_BYTES && ugc_buffer_seek(file, length - USER_DATA_END_BYTES) &&
        ugc_read_chapter_bytes(file, tail, USER_DATA_END_BYTES, 0) == USER_DATA_END_BYTES &&
        std::memcmp(tail, USER_DATA_END, USER_DATA_END_BYTES) == 0 && ugc_find_end_mark(file) == 0) {
        int32_t count = 0;
        (void)ugc_bgets(file, nullptr, &count);
        (void)ugc_bgets(file, nullptr, &count);
        if (std::strncmp(file->line, USER_DATA_START, sizeof USER_DATA_START - 1) == 0)
            answer = UGC_USER_DATA;
    }
    (void)ugc_buffer_seek(file, saved);
    return answer;
}

int32_t ugc_go_to_user_data(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return UGC_FAILED;
    int64_t saved = 0;
    (void)ugc_buffer_tell(file, &saved);
    if (ugc_find_end_mark(file) == 0) {
        int32_t count = 0;
        (void)ugc_bgets(file, nullptr, &count); // the end mark
        // Noted between the two lines, so the file can be left exactly at the start of the block
        // once its first line has been recognised.
        int64_t at = 0;
        (void)ugc_buffer_tell(file, &at);
        (void)ugc_bgets(file, nullptr, &count);
        if (count > 0 && std::strncmp(file->line, USER_DATA_START, sizeof USER_DATA_START - 1) == 0)
            return ugc_buffer_seek(file, at) ? 0 : UGC_FAILED;
    }
    (void)ugc_buffer_seek(file, saved);
    return UGC_FAILED;
}

int32_t unload_user_data(ugc_file* file)
{
    // 0 means the line is not the full end mark; read_to_level_line turns that into the file's
    // error. Otherwise the answer is 1, with or without user data.
    if (std::strncmp(file->line, UGC_END_MARK, UGC_END_MARK_BYTES - 1) != 0)
        return 0;
    static int32_t s_looked_up = 0;
    static UnloadFn* s_function = nullptr;
    UnloadFn* function = bound_function("unload_user_data", &s_looked_up, &s_function);
    // The position right behind the mark. The bound function starts reading there, and the file is
    // set back to it at the end however far that function went.
    int64_t saved = 0;
    (void)ugc_buffer_tell(file, &saved);
    int32_t count = 0;
    char* line = file->line;
    bool has_block = ugc_bgets(file, nullptr, &count) == 1 &&
                     std::strncmp(line, USER_DATA_START, sizeof USER_DATA_START - 1) == 0;
    if (has_block && function) {
        (void)ugc_buffer_seek(file, saved);
        // Looking for the block has overwritten file->line, so the function gets the mark's text
        // in a buffer of its own.
        char copy[UGC_LINE_MAX];
        std::strcpy(copy, UGC_END_MARK);
        (void)function(file, copy, UGC_LINE_MAX - 1);
    } else if (count > 0 && !is_normal_run_mode()) {
        (void)dbg_info_msg("unload_user_data", "W extra data.-END_OF_UGC is not the end of file");
    }
    (void)ugc_buffer_seek(file, saved);
    file->line[0] = 0;
    return 1;
}

int32_t ugc_copy_user_data(ugc_file* file, dka* target)
{
    if (!ugc_file_is_valid(file) || !target || !dka_is_open(target))
        return UGC_FAILED;
    // The order matters: ugc_has_user_data puts the position back, while ugc_find_end_mark leaves
    // it at the mark, where the copy starts. The mark is therefore copied along with the user
    // data.
    if (ugc_has_user_data(file) != UGC_USER_DATA || ugc_find_end_mark(file) != 0)
        return UGC_BAD_STATE;
    int64_t start = 0;
    (void)ugc_buffer_tell(file, &start);
    int64_t end = ugc_file_length(file);
    char block[READ_COPY_CHUNK];
    for (int64_t at = start; at < end;) {
        // 10000 bytes go in pieces of 4096, 4096 and 1808. A short read is a failure, since the
        // file's length promised the bytes.
        int32_t want = static_cast<int32_t>(std::min<int64_t>(READ_COPY_CHUNK, end - at));
        if (ugc_read_chapter_bytes(file, block, want, 0) != want || dka_write_file(target, want, block) != 0)
            return UGC_FAILED;
        at += want;
    }
    return dka_flush_file(target) == 0 ? 0 : UGC_FAILED;
}

int32_t ugc_carry_user_data(ugc_file* file, dka** out)
{
    *out = nullptr;
    // A file without user data is no failure: the answer is 0 and out stays null, so callers must
    // test both.
    if (ugc_has_user_data(file) != UGC_USER_DATA)
        return 0;
    char path[TEMP_NAME_BYTES];
    if (!dkafs_tempnam(nullptr, "ugcud", path))
        return UGC_FAILED;
    dka* temp = dka_fopen_path(path, "wb+", 0);
    if (!temp)
        return UGC_FAILED;
    // A copy that failed leaves no temporary file behind. After success the file stays open and
    // belongs to the caller, who has to close and delete it.
    if (ugc_copy_user_data(file, temp) != 0) {
        (void)dka_close(temp);
        (void)dka_delete_file(temp, 0);
        (void)dka_dispose(&temp);
        return UGC_FAILED;
    }
    *out = temp;
    return 0;
}
