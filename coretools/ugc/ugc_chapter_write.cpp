// Writing chapters: the start with its name line, the finish that measures
// the chapter and records its TOC entry, structure inserts, raw chapters
// in one or several calls, TOC entries, labelled chapters, the list of
// chapter names and the reopen for update.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_remove.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/qor_registry.h"
#include "coretools/ugc/internal/ugc_chapter_names.h"
#include "coretools/ugc/internal/ugc_struct_chapter.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_crypto.h"
#include "coretools/ugc/ugc_drm.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_text.h"
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_transcode.h"
#include "coretools/ugc/ugc_values.h"
#include "coretools/ugc/ugc_zfile.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Stands in whenever file->write_version is not positive. The structure encoding in
// ugc_insert_tagstruct and the entry built in ugc_finish_write_tagstruct both fall back to it, so
// the version recorded for a chapter matches the one its structure was encoded with. Change one
// fallback and the other must follow.
constexpr int32_t DEFAULT_WRITE_VERSION = 1885;
constexpr int32_t LABEL_GROWTH = 10;
constexpr int32_t WRITE_COPY_CHUNK = 4096;
// Counts the closing zero: a name of 34 characters passes and one of 35 is refused, because a Name
// holds 35 units with its terminator.
constexpr int32_t TAG_NAME_LIMIT = 35;

using Name = char16_t[UGC_TAG_MAX];

// Returns the first character above 127 itself, not just a yes, so that the caller can print its
// value; 0 means that the tag is plain ASCII or empty.
int32_t has_high_byte(const char16_t* tag)
{
    for (int32_t i = 0; tag[i]; i++) {
        if (tag[i] > 127)
            return tag[i];
    }
    return 0;
}

void report_high_byte(const char* name, const char16_t* tag)
{
    // One flag for the whole process, not per file: after the first such tag has been reported,
    // later ones pass silently. The tag is accepted either way.
    static int32_t s_reported = 0;
    if (int32_t high = has_high_byte(tag); high && !s_reported) {
        s_reported = 1;
        (void)dbg_info_msg(name, "high byte %d %s", high, ugc_narrow(tag).c_str());
    }
}

// Sink handed to ugc_io_write_begin with the file as its context. It turns the byte count of
// ugc_append_bytes into a status, so a short append stops the structure encoding with UGC_FAILED.
int32_t push_to_file(void* sink, const uint8_t* data, int32_t size)
{
    return ugc_append_bytes(static_cast<ugc_file*>(sink), data, size) == size ? 0 : UGC_FAILED;
}

// Appends the user data kept in a temporary file behind the end mark and
// deletes the temporary file.
int32_t append_user_data(ugc_file* file)
{
    // Takes the temporary file over from the ugc_file. With the field cleared, a later finish
    // can't append it a second time, and the temporary is closed, deleted and disposed of below
    // whether or not the copying worked.
    dka* temp = file->user_data_dka;
    file->user_data_dka = nullptr;
    int32_t result = ugc_reopen_for_update(file);
    int64_t end = 0;
    if (result == 0 && ugc_get_data_end(file, &end) == 0 && dka_rewind_file(temp) == 0) {
        // Starts past the end mark, which ugc_write_toc_entry has written by now; starting at the
        // data end itself would overwrite the mark.
        int64_t at = end + UGC_END_MARK_BYTES;
        char block[WRITE_COPY_CHUNK];
        for (;;) {
            int32_t got = 0;
            int32_t read = dka_read_file(temp, WRITE_COPY_CHUNK, &got, block);
            // Bytes that were read are written before the read status is looked at, so a last
            // short block that comes with a nonzero status is still kept. A temporary of 10000
            // bytes goes over as 4096, 4096 and 1808.
            if (got > 0 && ugc_write_at(file, at, block, got) != 0) {
                result = UGC_FAILED;
                break;
            }
            at += got;
            if (read != 0 || got == 0)
                break;
        }
    }
    (void)dka_close(temp);
    (void)dka_delete_file(temp, 0);
    (void)dka_dispose(&temp);
    return result;
}

} // namespace

int32_t ugc_ops_key()
{
    // Registered on the first call and kept, so that the loop over the insert hooks uses the same
    // key from its start to its last step.
    static int32_t s_key = qor_notification_add_application("ugc_ops");
    return s_key;
}

// ---- Starting and finishing ------------------------------------------------------------------

int32_t ugc_start_write_tagstruct(ugc_file* file, const char16_t* tag, int32_t tag_flags, int32_t copy,
                                  int32_t defer)
{
    // Prepares the file so that ugc_append_bytes can follow: position, name line, compression and
    // cipher, in that order. After a 0 the caller must call ugc_finish_write_tagstruct with the
    // same tag and flags, because the finish works out the decisions again from them instead of
    // reading them from the file. After an error there is nothing to finish.
    const char* name = "ugc_start_write_tagstruct";
    if (!ugc_file_is_valid(file) || !tag)
        return UGC_BAD_STATE;
    if (file->deferred_name)
        (void)dbg_info_msg(name, "deferred name for %s", ugc_narrow(tag).c_str());
    // Starting any other chapter may have to close a legacy body still open; the body's own start
    // must not close itself.
    if (!ugc_name_is(tag, UGC_LEGACY_BODY))
        (void)ugc_maybe_close_body(file);
    ugc_tag_decisions decisions;
    ugc_determine_tag_flags(file, tag_flags, tag, 0, copy, &decisions);
    // Checked early because the finish writes to file->drm when the chapter turns out to be
    // framed.
    if (decisions.drm && !file->drm) {
        (void)dbg_info_msg(name, "no DRM info");
        return UGC_FAILED;
    }
    if (ugc_wide_length(tag) >= TAG_NAME_LIMIT) {
        (void)dbg_info_msg(name, "TagName is >= %d \n", TAG_NAME_LIMIT);
        return UGC_FAILED;
    }
    if (!ugc_file_dka(file) && !file->zfile)
        return UGC_BAD_STATE;
    if (!file->form || !ugc_file_writes(file))
        return UGC_BAD_STATE;
    if (copy != UGC_COPY_STORED && decisions.drm && !ugcd_can_write()) {
        // Never store in the clear what was asked to be enciphered.
        (void)dbg_info_msg(name, "no cipher for %s", ugc_narrow(tag).c_str());
        return UGC_FAILED;
    }
    // Compression stays off until the name line has been written or set aside; the decision is put
    // into the file only after that, so the name line itself stays uncompressed.
    file->compressing = 0;
    file->lzw = nullptr;
    if (file->version < 1) {
        (void)dbg_info_msg(name, "header not read");
        return UGC_FAILED;
    }
    const bool in_storage = decisions.chapter_file || file->zfile;
    if (!in_storage && !ugc_toc_ready(file)) {
        (void)reset_ugc_buffer_size(file);
        return UGC_BAD_STATE;
    }
    // The finish needs file->toc even for a chapter kept in storage, as ugc_write_toc_entry
    // refuses to work without one. A table that can't be loaded is therefore replaced by a fresh
    // one.
    if (in_storage) {
        // The chapter goes to its storage chapter's writer from offset 0.
        if ((!file->toc || file->toc->table_count == 0) && ugc_ensure_toc(file) != 0 &&
            ugc_init_toc_struct(file) != 0)
            return UGC_NO_MEMORY;
        if (int32_t opened = ugc_create_orvostorage_tag_file(file, tag, 1); opened != 0)
            return opened;
        file->chapter_start = 0;
    } else {
        // Must come before the new chapter is written: the user data lie behind the end mark,
        // where the new bytes will go. They wait in user_data_dka until the finish puts them back
        // behind the new mark.
        if (ugc_carry_user_data(file, &file->user_data_dka) != 0)
            return UGC_FAILED;
        if (ugc_find_end_mark(file) != 0)
            return UGC_FAILED;
        int64_t start = 0;
        (void)ugc_buffer_tell(file, &start);
        // Taken before the name line is written, so the chapter's byte count in the finish
        // includes that line.
        file->chapter_start = static_cast<int32_t>(start);
    }
    if (!ugc_is_special_name(tag)) {
        const std::string line = ugc_name_to_file(file, ugc_name_charset(file), tag, name);
        // Only a storage chapter with copy and defer both 0 keeps its line back. In the other
        // cases the line is flushed here, before compression and cipher are switched on.
        if (!in_storage || copy || defer) {
            (void)ugc_comment(file, line.c_str());
            if (ugc_flush_buffer(file, 0) != 0)
                return UGC_FAILED;
        } else {
            // Kept back to go out with the chapter's first bytes.
            freemem(file->deferred_name);
            // The kept line carries its own '#' and newline, since it goes out as raw bytes later.
            // The file owns the string.
            file->deferred_name = cstr_dup(("#" + line + "\n").c_str());
            if (!file->deferred_name)
                return UGC_NO_MEMORY;
        }
    }
    // Reset after the name line, so that datlen in the TOC entry counts the chapter's data alone.
    file->uncompressed_written = 0;
    (void)reset_ugc_buffer_size(file);
    if (decisions.raw)
        file->state |= UGC_S_NON_UGC;
    file->compressing = decisions.compress;
    if (decisions.compress && decisions.method)
        file->state |= UGC_S_LATE_COMPRESSED;
    // Bytes copied as stored are enciphered already.
    if ((decisions.encipher || decisions.drm) && copy != UGC_COPY_STORED) {
        int32_t keyed = decisions.drm ? ugc_crypto_start_frames(file)
                                      : ugc_crypto_start(file, tag, TWOFISH_DIR_ENCRYPT, decisions.state_8000,
                                                         decisions.compress);
        // No finish follows a failed start, so the compression flag and the state bits set just
        // above are taken back here; otherwise the next chapter would inherit them.
        if (keyed != 0) {
            file->compressing = 0;
            file->state &= ~static_cast<uint32_t>(UGC_S_NON_UGC | UGC_S_LATE_COMPRESSED);
            ugc_crypto_end(file);
            return keyed;
        }
    }
    file->check_a = 0;
    file->check_b = 0;
    return 0;
}

int32_t ugc_finish_write_tagstruct(ugc_file* file, const char16_t* tag, int32_t tag_flags, int32_t copy,
                                   const ugc_toc_entry* source)
{
    // Measures the chapter from chapter_start to the buffer's position, builds its entry and
    // stores it. With a source entry the bytes were copied as stored, so flushing, compression and
    // cipher are not finished here, and the description comes from the source instead.
    const char* name = "ugc_finish_write_tagstruct";
    if (!ugc_file_is_valid(file) || !tag)
        return UGC_BAD_STATE;
    ugc_toc_entry* existing = ugc_toc_find(file, tag);
    ugc_tag_decisions decisions;
    ugc_determine_tag_flags(file, tag_flags, tag, 0, copy || source, &decisions);
    file->data_written = 0;
    // The last flush may still find the first block not worth compressing.
    int32_t compressed = 0;
    if (!source) {
        if (ugc_flush_buffer(file, 1) != 0)
            return UGC_FAILED;
        // Read between the flush and ugc_finish_compression: earlier, the flush could still clear
        // the flag.
        compressed = file->compressing ? 1 : 0;
        if (ugc_finish_compression(file) != 0 || ugc_finish_encipherment(file) != 0) {
            ugc_crypto_end(file);
            return UGC_FAILED;
        }
    }
    // Both facts are read before ugc_crypto_end closes the cipher, because the format is only
    // chosen further down.
    const int32_t enciphered = file->compress && file->compress->cipher_active ? 1 : 0;
    const int32_t framed = file->compress && file->compress->frames ? 1 : 0;
    if (framed)
        file->drm->active = 0;
    ugc_crypto_end(file);
    if (file->deferred_name) {
        // A chapter without bytes still gets its name line.
        int64_t at = static_cast<int64_t>(file->buffer_offset) + file->position;
        if (ugc_write_out(file, nullptr, 0, &at) != 0)
            return UGC_FAILED;
        // The write moved the file position without touching the buffer, so the offset is shifted
        // until offset plus position equals it again. If the name line moves the position from 0
        // to 12 with an empty buffer, buffer_offset becomes 12.
        file->buffer_offset = static_cast<int32_t>(at) - file->position;
    }
    ugc_toc_entry entry{};
    entry.line = -1;
    entry.check1 = source ? source->check1 : file->check_a;
    entry.check2 = source ? source->check2 : file->check_b;
    entry.datlen = file->uncompressed_written;
    file->uncompressed_written = 0;
    file->compressing = 0;
    int64_t end = 0;
    (void)ugc_buffer_tell(file, &end);
    if (end < file->chapter_start)
        (void)dbg_info_msg(name, "wrote less than nothing?");
    // Relative to the banner base, not to the start of the file: a chapter at 5000 with a base of
    // 1000 is recorded at 4000.
    entry.offset = file->chapter_start - ugc_banner_base(file);
    ugc_wide_copy(entry.name, tag, UGC_TAG_MAX);
    entry.bytes = source ? source->bytes : end - file->chapter_start;
    entry.column4 = 1;
    entry.version = file->write_version > 0 ? file->write_version : DEFAULT_WRITE_VERSION;
    entry.format = select_ugc_format(enciphered, compressed, decisions.method, decisions.typed, framed, tag_flags,
                                     decisions.defer_compress, decisions.defer_cipher);
    // An uncompressed chapter should measure its data plus the name line, which is the tag, a '#'
    // and a newline: a tag of 7 characters and 100 bytes of data give 109. A difference is
    // reported but doesn't fail the write. Special names have no such line and are marked
    // structural instead.
    if (ugc_is_special_name(tag)) {
        entry.format |= UGC_FMT_STRUCTURAL;
    } else if (!source && !compressed && entry.bytes != ugc_wide_length(tag) + entry.datlen + 2) {
        (void)dbg_info_msg(name, "expecting %ld got %ld for %s", static_cast<long>(ugc_wide_length(tag) + entry.datlen + 2),
                           static_cast<long>(entry.bytes), ugc_narrow(tag).c_str());
    }
    // -1 marks a chapter without compression. Otherwise it is the whole-number quotient: 1000
    // bytes stored in 300 give 3, 50 bytes that grew to 80 give 1, and 100000 stored in 500 give
    // 99, as 500 is below 100000 / 99 = 1010.
    entry.ratio = -1;
    if (compressed && entry.bytes > 0) {
        if (entry.datlen < entry.bytes)
            entry.ratio = 1;
        else
            entry.ratio = entry.bytes < entry.datlen / 99 ? 99 : static_cast<int32_t>(entry.datlen / entry.bytes);
    }
    if (source) {
        // A chapter copied as stored keeps what describes its stored bytes.
        std::memcpy(entry.id, source->id, sizeof entry.id);
        std::memcpy(entry.filename, source->filename, sizeof entry.filename);
        entry.rev_count = source->rev_count;
        int32_t source_format = source->format;
        if ((source_format & (UGC_FMT_DEFER_COMPRESS | UGC_FMT_DEFER_CIPHER)) != 0) {
            (void)dbg_info_msg(name, "stripping want_crypto/comp for %s", ugc_narrow(tag).c_str());
            source_format &= ~(UGC_FMT_DEFER_COMPRESS | UGC_FMT_DEFER_CIPHER);
        }
        source_format &= ~UGC_FMT_STORAGE;
        if (source_format != entry.format && !(entry.format == UGC_FMT_PLAIN && source_format == 0))
            (void)dbg_info_msg(name, "format mismatch in %s", ugc_narrow(tag).c_str());
        // A source format of 0 becomes UGC_FMT_PLAIN because ugc_write_toc_entry rejects 0. A
        // mismatch is only reported; the source's format wins, since it describes the bytes that
        // were copied.
        entry.format = source_format == 0 ? UGC_FMT_PLAIN : source_format;
        entry.datlen = source->datlen;
        entry.ratio = source->ratio;
        entry.version = source->version;
    }
    file->state &= ~static_cast<uint32_t>(UGC_S_CURSOR_MODE | UGC_S_NON_UGC | UGC_S_LATE_COMPRESSED);
    // A chapter written again replaces its entry: the new data are the
    // chapter, and its line in the table is reused.
    int32_t index = existing ? ugc_toc_index_of(file, existing) : -1;
    if (existing)
        entry.line = existing->line;
    int32_t result = ugc_write_toc_entry(file, &entry, index);
    // The properties are written only if the entry was stored, but the storage chapter is closed
    // in either case, and the first error is the one returned.
    if (file->zfile && file->zfile->chapter_open) {
        if (result == 0)
            result = put_orvostorage_chapter_props(file, &entry);
        const int32_t closed = ugc_close_orvostorage_tag_file(file, 0);
        if (result == 0)
            result = closed;
    }
    // When copying, the user data stay in their temporary file. Otherwise they are appended last,
    // since their place depends on the end mark written with the TOC entry.
    if (result != 0 || copy)
        return result;
    return file->user_data_dka ? append_user_data(file) : 0;
}

// ---- Structure and raw chapters --------------------------------------------------------------

int32_t ugc_insert_tagstruct(ugc_file* file, const char16_t* tag, const ugc_dd_entry* dictionary, void* structure,
                             int32_t flags, const char16_t* label)
{
    const char* name = "ugc_insert_tagstruct";
    if (!ugc_file_is_valid(file))
        return UGC_INVALID;
    if (!tag || !tag[0]) {
        (void)dbg_info_msg(name, "empty");
        return UGC_FAILED;
    }
    if (file->paused) {
        (void)dbg_info_msg(name, "file is paused");
        return UGC_FAILED;
    }
    if (file->kind == UGC_KIND_HEADER_ONLY) {
        (void)dbg_info_msg(name, "header only");
        return UGC_FAILED;
    }
    if (ugc_wide_length(tag) > UGC_TAG_MAX - 1) {
        (void)dbg_info_msg(name, "long tag %d %s", ugc_wide_length(tag), ugc_narrow(tag).c_str());
        return UGC_FAILED;
    }
    report_high_byte(name, tag);
    char16_t labelled[UGC_TAG_MAX];
    // From here on the numbered name stands for the chapter everywhere, hooks included. A 0 means
    // no label or an unusable one, and the plain tag is kept.
    if (ugc_make_labelled_chapter(file, tag, label, 1, labelled))
        tag = labelled;
    (void)ugc_maybe_close_body(file);
    Qor_notify_pos position{};
    qor_notifications_init_loop(ugc_ops_key(), UGC_OPS_INSERT, &position);
    qor_notify_fn* function = nullptr;
    int32_t id = 0;
    void* data = nullptr;
    while (qor_notifications_get_next(ugc_ops_key(), UGC_OPS_INSERT, &position, &function, &id, &data)) {
        // Hooks get the flags by address, so they can change how the chapter is stored. The first
        // one to return nonzero ends the loop and refuses the insert before its name line is
        // written.
        if (reinterpret_cast<ugc_ops_fn*>(reinterpret_cast<void (*)()>(function))(id, data, file, tag, &flags) != 0)
            return UGC_INSERT_REFUSED;
    }
    // ugc_structure_begin makes the same test, but only after the start has written to the file.
    // Testing here refuses a nested insert while nothing of its chapter exists yet.
    if (ugc_structure_busy(file)) {
        (void)dbg_info_msg(name, "structure chapter in progress");
        return UGC_BAD_STATE;
    }
    ugc_set_cur_portion(file, UGC_PORTION_WRITING, tag);
    int32_t result = ugc_start_write_tagstruct(file, tag, flags, 0, 0);
    if (result == 0) {
        ugc_tag_decisions decisions;
        ugc_determine_tag_flags(file, flags, tag, 0, 0, &decisions);
        int32_t version = file->write_version > 0 ? file->write_version : DEFAULT_WRITE_VERSION;
        ugc_struct_io* io = ugc_structure_begin(file, version, decisions.typed, &result);
        if (io) {
            result = ugc_io_write_begin(io, push_to_file, file);
            if (result == 0)
                result = ugc_writestruct(io, 0, dictionary, structure, nullptr);
            // Hands over what the encoder still holds; the finish measures the chapter by what has
            // reached the file.
            if (result == 0)
                result = ugc_io_flush(io);
            ugc_structure_end(file, io);
        }
        // Runs even if the encoding failed, because the started chapter has to be closed and its
        // cipher ended. The encoding's error takes precedence over the finish's.
        int32_t finished = ugc_finish_write_tagstruct(file, tag, flags, 0, nullptr);
        if (result == 0)
            result = finished;
    }
    ugc_set_cur_portion(file, 0, tag);
    return result;
}

int32_t ugc_write_binary_tag_low(ugc_file* file, const char16_t* tag, const void* data, int32_t length,
                                 int32_t call_flags, int32_t tag_flags, const char16_t* label)
{
    // Writes a chapter in one call or several: the start runs unless UGC_RAW_CONTINUE is set, and
    // the finish runs unless the phase is begin or continue. Calls for one chapter must pass the
    // same tag, label and flags, since the finish finds the entry by name and derives the format
    // from the flags again.
    const char* name = "ugc_write_binary_tag_low";
    if (!ugc_file_is_valid(file) || !tag || (!data && length > 0) || (call_flags & UGC_RAW_NO_BUFFER))
        return UGC_INVALID;
    if (tag_flags & UGC_TAG_TYPED) {
        (void)dbg_info_msg(name, "Invalid tag_flag");
        tag_flags &= ~UGC_TAG_TYPED;
    }
    tag_flags |= UGC_TAG_RAW | UGC_TAG_NOT_TYPED;
    // Raw data are compressed only on explicit request.
    if (!(tag_flags & UGC_TAG_COMPRESS))
        tag_flags |= UGC_TAG_NO_COMPRESS;
    char16_t labelled[UGC_TAG_MAX];
    if (ugc_make_labelled_chapter(file, tag, label, 1, labelled))
        tag = labelled;
    int32_t phase = call_flags & UGC_PORTION_PHASE;
    ugc_set_cur_portion(file, UGC_PORTION_WRITING | phase, tag);
    if (!(call_flags & UGC_RAW_CONTINUE)) {
        int32_t result = ugc_start_write_tagstruct(file, tag, tag_flags, 0, 0);
        if (result != 0) {
            ugc_set_cur_portion(file, 0, tag);
            return result;
        }
    }
    if (data && length > 0) {
        if (ugc_append_bytes(file, data, length) != length) {
            ugc_set_cur_portion(file, 0, tag);
            return UGC_FAILED;
        }
    } else if (phase != UGC_PORTION_FINISH && !ugc_name_is(tag, UGC_LEGACY_BODY)) {
        (void)dbg_info_msg(name, "No data for %s", ugc_narrow(tag).c_str());
    }
    // The chapter stays open and the current portion stays set; the call that finishes the chapter
    // clears it.
    if (phase == UGC_PORTION_BEGIN || phase == UGC_PORTION_CONTINUE)
        return 0;
    int32_t result = ugc_finish_write_tagstruct(file, tag, tag_flags, 0, nullptr);
    ugc_set_cur_portion(file, 0, tag);
    return result;
}

// ---- TOC entries ---------------------------------------------------------------------------------

int32_t ugc_write_toc_entry(ugc_file* file, const ugc_toc_entry* entry, int32_t index)
{
    // An index of -1 appends, any other replaces. With three entries, 0 to 2 are replaced, while 3
    // and -2 are refused. Only appending is stopped by a full table.
    const char* name = "ugc_write_toc_entry";
    if (!ugc_file_is_valid(file))
        return UGC_INVALID;
    if (!entry) {
        (void)dbg_info_msg(name, "no toc to write with!");
        return UGC_INVALID;
    }
    if (!file->toc) {
        (void)dbg_info_msg(name, "no toc to write to!");
        return UGC_INVALID;
    }
    if (entry->format != UGC_FMT_STORAGE && (!ugc_format_is_valid(entry->format) || entry->format == 0 ||
                                             entry->format > UGC_FORMAT_MAX)) {
        (void)dbg_info_msg(name, "invalid format %d", entry->format);
        return UGC_INVALID;
    }
    int32_t count = ugc_toc_count(file);
    if (index == -1 && count >= UGC_TOC_MAX_ENTRIES) {
        (void)dbg_info_msg(name, "xarray is full");
        return UGC_TABLE_FULL;
    }
    if (index < -1) {
        (void)dbg_info_msg(name, "can't write to negative index");
        return UGC_INVALID;
    }
    if (index >= count) {
        (void)dbg_info_msg(name, "can't write to nonexistent entry");
        return UGC_INVALID;
    }
    ugc_toc_entry copy = *entry;
    // A replaced entry without a line of its own takes over the line of the slot it replaces, so
    // the table line is rewritten in place.
    if (index >= 0 && copy.line < 0)
        copy.line = ugc_toc_at(file, index)->line;
    ugc_toc_entry* stored = ugc_toc_store(file, &copy, index);
    if (!stored)
        return UGC_TABLE_FULL;
    file->toc_changed = 1;
    if (!ugc_is_special_name(stored->name)) {
        file->state |= UGC_S_TOC_ENTRY_WRITTEN;
        file->data_written = 0;
    }
    // The entry's line and then the end mark go to disk at once. A file with a zfile skips this;
    // its chapter properties are put by the finish.
    if (!file->zfile && ugc_file_writes(file) && ugc_file_dka(file) &&
        (ugc_toc_write_line(file, stored) != 0 || ugc_toc_write_end_mark(file) != 0))
        return UGC_FAILED;
    return 0;
}

// ---- Labelled chapters and names -------------------------------------------------------------------

int32_t ugc_make_labelled_chapter(ugc_file* file, const char16_t* tag, const char16_t* label, int32_t create,
                                  char16_t* out)
{
    // The output holds the plain tag on every early return, so a caller may use it even after a 0.
    ugc_wide_copy(out, tag, UGC_TAG_MAX);
    if (!ugc_file_is_valid(file) || !label || !label[0])
        return 0;
    const char* name = "ugc_make_labelled_chapter";
    if (ugc_wide_length(label) + UGC_LABEL_PREFIX_ROOM >= UGC_TAG_MAX) {
        (void)dbg_info_msg(name, "long label %s", ugc_narrow(label).c_str());
        return 0;
    }
    auto** labels = reinterpret_cast<Name**>(&file->labels);
    int32_t count = xar_count(labels);
    int32_t number = 0;
    // Numbers start at 1 so that 0 can mean not found; a number is the tag's place in the file's
    // label list, so that list must keep its order.
    for (int32_t i = 0; i < count && !number; i++) {
        if (ugc_name_is((*labels)[i], tag))
            number = i + 1;
    }
    // A tag labelled again keeps its number, so that its chapter is found.
    if (!number && create) {
        Name added{};
        ugc_wide_copy(added, tag, UGC_TAG_MAX);
        if (!xar_alloc_or_append(labels, 1, sizeof(Name), LABEL_GROWTH, &added))
            return 0;
        number = count + 1;
    }
    if (!number) {
        (void)dbg_info_msg(name, "no %s for %s", ugc_narrow(tag).c_str(), ugc_narrow(label).c_str());
        return 0;
    }
    char text[UGC_TAG_MAX + UGC_LABEL_PREFIX_ROOM];
    // The number is in hexadecimal and the label follows directly: the 26th tag with label "abc"
    // becomes UGC_LOOKUP_1aabc.
    std::snprintf(text, sizeof text, "UGC_LOOKUP_%x%s", static_cast<unsigned>(number), ugc_narrow(label).c_str());
    int32_t i = 0;
    for (; text[i] && i < UGC_TAG_MAX - 1; i++)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    out[i] = 0;
    return 1;
}

int32_t ugc_toc_tags_array(ugc_file* file, int32_t* count, char16_t (**names)[35])
{
    // On success the caller owns the list and frees it with xar_free. A table with nothing to list
    // also returns 0, with a count of 0 and a null list.
    if (!ugc_file_is_valid(file) || !count || !names)
        return UGC_INVALID;
    *count = 0;
    *names = nullptr;
    if (!ugc_toc_ready(file))
        return UGC_INVALID;
    int32_t total = ugc_toc_count(file);
    Name* list = nullptr;
    for (int32_t i = 0; i < total; i++) {
        const ugc_toc_entry* entry = ugc_toc_at(file, i);
        if (ugc_name_is(entry->name, UGC_EMPTY_SPACE) || ugc_name_is(entry->name, UGC_NEXT_TOC) ||
            ugc_name_is(entry->name, UGC_FEAT_REF_DATA))
            continue;
        if (!xar_alloc_or_append(&list, 1, sizeof(Name), LABEL_GROWTH, entry->name)) {
            xar_free(&list);
            return UGC_NO_MEMORY;
        }
    }
    static const int32_t s_fit = har_chunk_capacity(sizeof(Name));
    if (total >= s_fit)
        (void)dbg_info_msg("ugc_toc_tags_array", "toc has %d but only %d will fit", total, s_fit);
    *count = xar_count(&list);
    if (*count == 0)
        xar_free(&list);
    *names = list;
    return 0;
}

int32_t ugc_is_deferring_crypto(ugc_file* file)
{
    // Worked out from the entries each time, not kept as a flag, so the answer changes as soon as
    // the last entry with the deferred cipher bit is rewritten without it.
    for (int32_t i = 0; i < ugc_toc_count(file); i++) {
        if (ugc_toc_at(file, i)->format & UGC_FMT_DEFER_CIPHER) {
            (void)dbg_info_msg("ugc_is_deferring_crypto", "yes for %s", ugc_narrow(file->name).c_str());
            return 1;
        }
    }
    return 0;
}

int32_t ugc_reopen_for_update(ugc_file* file)
{
    if (!ugc_file_is_valid(file) || !file->file)
        return UGC_REOPEN_FAILED;
    (void)ugc_flush_buffer(file, 0);
    // A file already open for writing needs nothing more than the flush, and its position is left
    // alone.
    if (dka_is_open(file->file) && ugc_file_writes(file))
        return 0;
    // Closing loses the position, so it is saved here and sought again after the reopen.
    int64_t at = 0;
    (void)ugc_buffer_tell(file, &at);
    if (dka_is_open(file->file))
        (void)dka_close(file->file);
    (void)ugc_set_open_mode(file, UGC_FORM_REOPEN_EDIT);
    if (dka_fopen_str(file->file, 0, file->mode) != 0)
        return UGC_REOPEN_FAILED;
    // ugc_buffer_seek reports success with a nonzero value, the reverse of the status codes around
    // it.
    return ugc_buffer_seek(file, at) ? 0 : UGC_REOPEN_FAILED;
}
