// Buffered access of an open container file. The buffer's first byte lies
// at buffer_offset in the file; position is the next byte to read or the
// end of the bytes appended; valid counts the bytes read into it. While
// the buffer holds read bytes the file object stands at their end, which
// is why every switch from reading to writing re-positions the file at the
// logical offset first.
#include "coretools/ugc/ugc_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/paths/qor_filenames.h"
#include "coretools/services/ct_diag.h"
#include "coretools/storage/zst_storage.h"
#include "coretools/ugc/ugc_bound_codec.h"
#include "coretools/ugc/ugc_chapter_decode.h"
#include "coretools/ugc/ugc_compress.h"
#include "coretools/ugc/ugc_crypto.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_open.h"
#include "coretools/ugc/ugc_toc.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int32_t BANNER_CHECK_SIZE = 260;
constexpr int32_t BANNER_SEARCH_SIZE = 16384;
// One less than UGC_LINE_MAX, which leaves room for the zero after the longest line.
constexpr int32_t LINE_CHARS = UGC_LINE_MAX - 1;
// Up to and including this version an overlong line is only reported; in later ones it also sets
// the file's error.
constexpr int32_t LAST_OLD_TOC_VERSION = 1250;

// A refill replaces the buffer's contents, so appended bytes must go out before it.
void flush_before_read(ugc_file* file, const char* name)
{
    if (file->state & UGC_S_UNWRITTEN) {
        (void)dbg_info_msg(name, "Flush the buffer before read!");
        (void)ugc_flush_buffer(file, 0);
    }
}

// In cursor mode the caller moves cursor through the buffer and position lags behind, so it is
// worked out again here before anything uses it. Otherwise position leads and cursor is left
// alone.
void sync_position(ugc_file* file)
{
    if (file->state & UGC_S_CURSOR_MODE)
        file->position = static_cast<int32_t>(file->cursor - file->buffer);
}

// Empties the buffer keeping the logical offset; the file object is moved
// there when it stood past it.
int32_t empty_at_tell(ugc_file* file)
{
    ugc_read_ahead_settle(file);
    sync_position(file);
    int64_t at = static_cast<int64_t>(file->buffer_offset) + file->position;
    int32_t moved = 1;
    // Bytes were read ahead but not used. With buffer_offset 1000, position 30 and valid 100, the
    // file object stands at 1100 and goes back to 1030, or the decoder gets its 70 unused bytes
    // back. After appends valid equals position, so nothing moves.
    if (file->valid != file->position) {
        dka* object = ugc_file_dka(file);
        // A coded chapter's bytes not read yet go back to its decoder, which
        // keeps its own place in the file.
        if (file->decoder)
            moved = ugc_decoder_unread(file, file->buffer + file->position, file->valid - file->position) == 0 ? 1 : 0;
        else
            moved = object && dka_set_file_position(object, static_cast<int32_t>(at)) == 0 ? 1 : 0;
    }
    file->buffer_offset = static_cast<int32_t>(at);
    file->position = 0;
    file->valid = 0;
    file->buffer[0] = 0;
    file->cursor = file->buffer;
    return moved;
}

// Before bytes are appended: read bytes in the buffer give way to the
// logical offset.
void prepare_write(ugc_file* file)
{
    // Once UNWRITTEN is set the buffer holds appended bytes, which must stay, so only a buffer of
    // read bytes is emptied.
    if (!(file->state & UGC_S_UNWRITTEN) && file->valid > 0)
        (void)empty_at_tell(file);
}

int32_t write_limit(const ugc_file* file)
{
    // A buffer grown by ugc_read_buffer still takes no more than UGC_BUFFER_SIZE appended bytes
    // before it is flushed.
    return std::min(UGC_BUFFER_SIZE, file->buffer_capacity);
}

// A text line: flushed first when the position is past mark; the raw
// append keeps it inside the buffer however long it is.
int32_t append_line(ugc_file* file, int32_t mark, const std::string& line, const char* name)
{
    if (!file->buffer) {
        (void)dbg_err_crash(name, "called without buffer");
        dka* object = ugc_file_dka(file);
        if (!object || dka_write_file(object, static_cast<int32_t>(line.size()), line.data()) != 0)
            return -1;
        return static_cast<int32_t>(line.size());
    }
    sync_position(file);
    // Flushing past the mark starts the line in an empty buffer, so a line that fits the buffer is
    // not split over two flushes there.
    if (file->position > mark && ugc_flush_buffer(file, 0) != 0)
        return -1;
    return ugc_append_bytes(file, line.data(), static_cast<int32_t>(line.size()));
}

// Past a chapter's end its readers get the end mark once, as if the file
// ended there; raw chapters (but LEGACY_BODY) and typed ones end plainly.
int32_t end_of_chapter(ugc_file* file, char* buffer, int32_t max)
{
    constexpr int32_t MARK = UGC_END_MARK_BYTES - 1;
    // UGC_END_MARK_BYTES counts the closing zero, which is not delivered. A request too small for
    // the mark gets 0 and leaves end_mark_state alone, so a later, larger one can still receive
    // it.
    if (file->end_mark_state != 0 || max < MARK || (file->state & UGC_S_CURSOR_MODE))
        return 0;
    if ((file->state & UGC_S_NON_UGC) && !ugc_name_is(file->portion_tag, UGC_LEGACY_BODY))
        return 0;
    std::memcpy(buffer, UGC_END_MARK, MARK);
    file->end_mark_state = 1;
    return MARK;
}

} // namespace

// ---- Positioning ------------------------------------------------------------------------

int64_t ugc_banner_base(const ugc_file* file)
{
    // Files from this version on count their offsets from the banner line, older ones from the
    // start of the file.
    return file->version >= UGC_VERSION_BANNER_OFFSETS ? file->banner_position : 0;
}

int32_t ugc_file_writes(const ugc_file* file)
{
    return file->form == UGC_FORM_WRITE || file->form == UGC_FORM_WRITE_READ || file->form == UGC_FORM_EDIT ||
                   file->form == UGC_FORM_REOPEN_EDIT
               ? 1
               : 0;
}

int32_t ugc_buffer_tell(ugc_file* file, int64_t* out)
{
    if (!ugc_file_is_valid(file) || !out)
        return 0;
    sync_position(file);
    *out = static_cast<int64_t>(file->buffer_offset) + file->position;
    return 1;
}

int32_t ugc_buffer_seek(ugc_file* file, int64_t offset)
{
    // The file object takes 32-bit positions, so larger offsets are refused before the narrowing
    // casts below.
    if (!ugc_file_is_valid(file) || offset < 0 || offset > INT32_MAX)
        return 0;
    ugc_read_ahead_settle(file);
    if (file->state & UGC_S_UNWRITTEN)
        (void)ugc_flush_buffer(file, 0);
    // A target among the bytes already read only moves position. With buffer_offset 1000 and valid
    // 200 that covers 1000 to 1199; 1200 is past the last byte and takes the path below. After a
    // flush valid is 0, so the file object is always moved.
    if (offset >= file->buffer_offset && offset < static_cast<int64_t>(file->buffer_offset) + file->valid) {
        file->position = static_cast<int32_t>(offset - file->buffer_offset);
        file->cursor = file->buffer + file->position;
        return 1;
    }
    file->buffer[0] = 0;
    file->position = 0;
    file->valid = 0;
    file->cursor = file->buffer;
    // The logical offset changes even when positioning the file object then fails, so after a 0
    // the old place is lost.
    file->buffer_offset = static_cast<int32_t>(offset);
    dka* object = ugc_file_dka(file);
    return object && dka_set_file_position(object, static_cast<int32_t>(offset)) == 0 ? 1 : 0;
}

int32_t ugc_buffer_reset(ugc_file* file)
{
    if (ugc_file_is_valid(file))
        (void)empty_at_tell(file);
    return 0;
}

int32_t ugc_read_buffer(ugc_file* file, int32_t size)
{
    if (!ugc_file_is_valid(file) || size < 1)
        return 0;
    ugc_read_ahead_settle(file);
    if (file->state & UGC_S_UNWRITTEN)
        (void)ugc_flush_buffer(file, 0);
    if (size > file->buffer_capacity) {
        // The extra byte holds the zero stored at buffer_capacity, so a completely filled buffer
        // is still terminated.
        auto* grown = static_cast<char*>(memmgr_getmem(file->owner, static_cast<size_t>(size) + 1));
        if (!grown)
            return 0;
        std::memcpy(grown, file->buffer, static_cast<size_t>(file->valid));
        // The cursor points into the old block, so its distance from the start is kept and applied
        // to the new one. A failed allocation leaves the old buffer in use.
        int32_t cursor_at = static_cast<int32_t>(file->cursor - file->buffer);
        freemem(file->buffer);
        file->buffer = grown;
        file->cursor = grown + cursor_at;
        file->buffer_capacity = size;
    }
    // The buffer never shrinks: a smaller size only limits what later refills read, while
    // buffer_capacity stays.
    file->buffer_size = size;
    // A size below the margin would put the limit before the buffer, so the limit falls back to
    // its first byte.
    file->refill_limit = file->buffer + (size < UGC_REFILL_MARGIN ? 0 : size - UGC_REFILL_MARGIN);
    file->buffer[file->buffer_capacity] = 0;
    return 1;
}

int32_t reset_ugc_buffer_size(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return 0;
    (void)empty_at_tell(file);
    return ugc_read_buffer(file, UGC_BUFFER_SIZE);
}

void ugc_temp_buffer_size(ugc_file* file, int32_t size, int32_t* lowered, int32_t* old_size)
{
    *lowered = 0;
    *old_size = file->buffer_size;
    // This only lowers the amount one refill reads; capacity and contents stay. A size that is not
    // smaller changes nothing, and lowered then tells the restoring call to do nothing either.
    if (size < file->buffer_size) {
        file->buffer_size = size;
        *lowered = 1;
    }
}

void ugc_temp_restore_buffer_size(ugc_file* file, int32_t, int32_t lowered, int32_t old_size)
{
    if (!lowered)
        return;
    if (old_size > file->buffer_capacity) {
        (void)dbg_info_msg("ugc_temp_restore_buffer_size", "incoming size too big");
        // A refill reads buffer_size bytes, so a size above the capacity would run past the
        // allocation.
        old_size = file->buffer_capacity;
    }
    if (old_size < file->buffer_size) {
        (void)dbg_info_msg("ugc_temp_restore_buffer_size", "incoming size strangely small");
        (void)empty_at_tell(file);
    }
    file->buffer_size = old_size;
}

// ---- Reading ----------------------------------------------------------------------------

int32_t ugc_read_buffer_low(ugc_file* file, char* buffer, int32_t max)
{
    if (!ugc_file_dka(file))
        return -1;
    // The read starts where the file object stands, which is behind any bytes already buffered.
    // Those bytes are not delivered here, so callers should not mix this with buffered reads
    // unless the buffer is used up.
    ugc_read_ahead_settle(file);
    flush_before_read(file, "ugc_read_buffer_low");
    return ugc_read_block(file, buffer, max);
}

int32_t ugc_read_block(ugc_file* file, char* buffer, int32_t max)
{
    dka* object = ugc_file_dka(file);
    if (!object)
        return -1;
    if (file->decoder) {
        const int32_t got = max > 0 ? ugc_decoder_read(file, buffer, max) : 0;
        // Only a decoder that has run dry leads to the end mark; a negative answer goes back to
        // the caller as an error.
        return got == 0 && max > 0 ? end_of_chapter(file, buffer, max) : got;
    }
    if (file->remaining == 0)
        return end_of_chapter(file, buffer, max);
    // A negative remaining means no limit. With 100 bytes remaining and max 260, 100 are read,
    // remaining drops to 0, and the next call goes to end_of_chapter.
    int32_t wanted = file->remaining >= 0 ? std::min(max, file->remaining) : max;
    if (wanted <= 0)
        return 0;
    int32_t got = 0;
    int32_t result = dka_read_file(object, wanted, &got, buffer);
    // A read that fails after delivering bytes still counts as a read of those bytes, and the end
    // of the file gives 0 rather than an error.
    if (result != 0 && got == 0 && result != DKA_EOF)
        return -1;
    if (file->remaining >= 0)
        file->remaining -= got;
    return got;
}

int32_t ugc_refill_buffer(ugc_file* file, int32_t* end)
{
    if (!ugc_file_is_valid(file))
        return -1;
    flush_before_read(file, "ugc_read_buffer");
    sync_position(file);
    int32_t taken = ugc_read_ahead_take(file);
    if (taken < 0)
        return -1;
    // A positive answer means the read-ahead has already filled the buffer. Zero means there was
    // nothing to take, so the block is read here, and unused bytes are given back first so that
    // they are read again rather than lost.
    if (taken == 0) {
        (void)empty_at_tell(file);
        int32_t got = ugc_read_block(file, file->buffer, file->buffer_size);
        if (got < 0)
            return -1;
        file->valid = got;
        // buffer_size is at most buffer_capacity, and the allocation has one byte more, so this
        // zero fits even after a full read.
        file->buffer[got] = 0;
        ugc_maybe_start_thread(file);
    }
    // end is only ever set here, never cleared, so the caller must start it at 0.
    if (file->valid == 0 && end)
        *end = 1;
    return file->valid;
}

// Only a line with its newline answers 1. Otherwise file->line and count hold what was gathered,
// so a last line without a newline answers 0 with a count above 0, which ugc_find_line and
// go_to_ugc_banner_low rely on.
int32_t ugc_bgets(ugc_file* file, int32_t* limit, int32_t* count)
{
    int32_t copied = 0;
    if (count)
        *count = 0;
    if (!ugc_file_is_valid(file) || (file->state & UGC_S_CURSOR_MODE))
        return 0;
    flush_before_read(file, "ugc_bgets");
    char* line = file->line;
    line[0] = 0;
    file->line_too_long = 0;
    for (;;) {
        // A line may cross any number of refills: copied keeps its place in file->line while the
        // buffer below is replaced.
        while (file->position < file->valid && copied < LINE_CHARS) {
            char c = file->buffer[file->position++];
            line[copied++] = c;
            if (c == '\n') {
                line[copied] = 0;
                file->line_number++;
                if (count)
                    *count = copied;
                return 1;
            }
        }
        line[copied] = 0;
        if (count)
            *count = copied;
        // The rest of the overlong line stays in the buffer, and the next call returns it as if it
        // were a line of its own.
        if (copied >= LINE_CHARS) {
            file->line_too_long = 1;
            if (limit)
                *limit = 1;
            if (file->version <= LAST_OLD_TOC_VERSION) {
                (void)dbg_info_msg("ugc_bgets", "line too long at line %d", file->line_number);
            } else {
                (void)dbg_err_crash("ugc_bgets", "line too long at line %d", file->line_number);
                file->error = UGC_BAD_STATE;
            }
            return 0;
        }
        // What follows an end mark is user data, never a line of the file.
        if (copied >= UGC_END_MARK_BYTES - 1 && std::strncmp(line, UGC_END_MARK, UGC_END_MARK_BYTES - 1) == 0)
            return 0;
        if (ugc_refill_buffer(file, nullptr) <= 0)
            return 0;
    }
}

char* ugc_buffer_read_line(ugc_file* file, char* buffer, int32_t n)
{
    // buffer needs n + 1 bytes. With n 4, "abc" and its newline fill four characters and the zero
    // goes to buffer[4]; "abcd" reaches n before its newline and gives null.
    if (n == -1)
        n = LINE_CHARS;
    if (!ugc_file_is_valid(file) || !buffer || n < 1 || n > UGC_LINE_MAX)
        return nullptr;
    flush_before_read(file, "ugc_bgets");
    int32_t got = 0;
    // A line may draw on at most two buffers. Unread bytes count as the first and allow one
    // refill; an empty buffer allows two. On null the characters taken so far are consumed and
    // stay in the caller's buffer.
    int32_t buffers = file->position < file->valid ? 1 : 0;
    for (;;) {
        while (file->position < file->valid && got < n) {
            char c = file->buffer[file->position++];
            buffer[got++] = c;
            if (c == '\n') {
                buffer[got] = 0;
                return buffer;
            }
        }
        buffer[got] = 0;
        if (got >= n || buffers >= 2 || ugc_refill_buffer(file, nullptr) <= 0)
            return nullptr;
        buffers++;
    }
}

int32_t ugc_read_chapter_bytes(ugc_file* file, char* buffer, int32_t n, int32_t peek)
{
    if (!ugc_file_is_valid(file) || n < 0)
        return -1;
    // A peek puts the chapter's counts back: no block may be in flight then.
    if (peek)
        ugc_read_ahead_settle(file);
    int64_t saved_offset = 0;
    (void)ugc_buffer_tell(file, &saved_offset);
    // ugc_read_block lowers remaining with each refill, so a peek in a raw chapter needs the old
    // count to put back.
    int32_t saved_remaining = file->remaining;
    int32_t refilled = 0;
    int32_t copied = 0;
    while (copied < n) {
        if (file->position >= file->valid) {
            int32_t got = ugc_refill_buffer(file, nullptr);
            // An error after some bytes were copied is answered with their count, so a result
            // below n can mean an error as well as the end of the data.
            if (got < 0)
                return copied > 0 ? copied : -1;
            if (got == 0)
                break;
            refilled = 1;
        }
        int32_t take = std::min(n - copied, file->valid - file->position);
        std::memcpy(buffer + copied, file->buffer + file->position, static_cast<size_t>(take));
        file->position += take;
        copied += take;
    }
    file->cursor = file->buffer + file->position;
    if (peek) {
        if (refilled && file->decoder) {
            // The decoder takes back what the buffer still holds, then what
            // was copied, and the buffer starts over where the peek began.
            ugc_read_ahead_settle(file);
            sync_position(file);
            // Bytes given back later are read first, hence the order. With 50 bytes left in the
            // buffer and 300 copied, the 50 go back first and then the 300, so the next read
            // starts with the 300.
            if (ugc_decoder_unread(file, file->buffer + file->position, file->valid - file->position) != 0 ||
                ugc_decoder_unread(file, buffer, copied) != 0)
                return -1;
            file->buffer_offset = static_cast<int32_t>(saved_offset);
            file->position = 0;
            file->valid = 0;
            file->buffer[0] = 0;
            file->cursor = file->buffer;
        } else if (refilled) {
            ugc_read_ahead_settle(file);
            file->remaining = saved_remaining;
            (void)ugc_buffer_seek(file, saved_offset);
        } else {
            // Without a refill the starting offset still lies in this buffer, so stepping back is
            // enough and the file object is not moved.
            file->position = static_cast<int32_t>(saved_offset - file->buffer_offset);
            file->cursor = file->buffer + file->position;
        }
    }
    return copied;
}

// Answers 0 with the file at the start of the banner line, or just behind it when stay is set.
// line must have room for a whole file->line.
int32_t go_to_ugc_banner_low(ugc_file* file, char* line, int32_t stay)
{
    if (line)
        line[0] = 0;
    if (!ugc_file_is_valid(file))
        return UGC_FAILED;
    int32_t lowered = 0;
    int32_t old_size = 0;
    // Zero stands both for an unknown position and for a banner at the very start. In the second
    // case each call searches again, but finds it on the first line.
    if (file->banner_position > 0) {
        if (!ugc_buffer_seek(file, file->banner_position))
            return UGC_FAILED;
        // The banner was checked earlier and its text is not wanted, so the seek above is all that
        // is needed.
        if (!stay && !line && (file->state & UGC_S_BANNER_FOUND))
            return 0;
        // One short line is enough for the check, so a refill reads 260 bytes instead of a whole
        // buffer.
        ugc_temp_buffer_size(file, BANNER_CHECK_SIZE, &lowered, &old_size);
        int32_t count = 0;
        (void)ugc_bgets(file, nullptr, &count);
        ugc_temp_restore_buffer_size(file, BANNER_CHECK_SIZE, lowered, old_size);
        if (count == 0)
            return UGC_FAILED;
        if (is_product_file_header(file->line)) {
            file->state |= UGC_S_BANNER_FOUND;
            if (line)
                std::strcpy(line, file->line);
            if (!stay)
                (void)ugc_buffer_seek(file, file->banner_position);
            return 0;
        }
        (void)dbg_err_crash("go_to_ugc_banner_low", "invalid banner postion %d",
                            static_cast<int32_t>(file->banner_position));
        // The recorded position holds no banner, so it is dropped and the search below starts from
        // the first byte of the file.
        file->banner_position = 0;
    }
    if (!ugc_buffer_seek(file, 0))
        return UGC_FAILED;
    // This limits each refill, not the search, which goes on until ugc_find_line runs out of
    // lines.
    ugc_temp_buffer_size(file, BANNER_SEARCH_SIZE, &lowered, &old_size);
    int32_t answer = UGC_FAILED;
    int64_t start = ugc_find_line(file, is_product_file_header);
    if (start >= 0) {
        if (line)
            std::strcpy(line, file->line);
        file->state |= UGC_S_BANNER_FOUND;
        file->banner_position = start;
        answer = 0;
    }
    ugc_temp_restore_buffer_size(file, BANNER_SEARCH_SIZE, lowered, old_size);
    if (answer == 0 && !stay)
        (void)ugc_buffer_seek(file, file->banner_position);
    return answer;
}

int64_t ugc_find_line(ugc_file* file, int32_t (*accept)(const char* line))
{
    for (;;) {
        // The offset is taken before the line is read, so the answer is where the accepted line
        // begins, while the file stands behind it and file->line still holds its text.
        int64_t start = 0;
        (void)ugc_buffer_tell(file, &start);
        int32_t count = 0;
        int32_t whole = ugc_bgets(file, nullptr, &count);
        if (count == 0)
            return -1;
        if (accept(file->line))
            return start;
        // A partial line that was not too long is the last one, so the search ends. An overlong
        // line comes in pieces, and each piece is offered to accept.
        if (!whole && !file->line_too_long)
            return -1;
    }
}

int64_t ugc_file_length(ugc_file* file)
{
    dka* object = ugc_file_dka(file);
    if (!object)
        return -1;
    ugc_read_ahead_settle(file);
    // Bytes still in the buffer would be missing from the length, so they are written first. The
    // file object's position is put back afterwards, which keeps the buffer and the file in step.
    if (file->state & UGC_S_UNWRITTEN)
        (void)ugc_flush_buffer(file, 0);
    int32_t saved = 0;
    int32_t end = 0;
    if (dka_get_file_position(object, &saved) != 0 || dka_unwind_file(object) != 0 ||
        dka_get_file_position(object, &end) != 0)
        return -1;
    (void)dka_set_file_position(object, saved);
    return end;
}

// ---- Writing ----------------------------------------------------------------------------

int32_t ugc_comment(ugc_file* file, const char* text)
{
    if (!ugc_file_is_valid(file))
        return 0;
    std::string line = "#";
    line += text ? text : "";
    line += '\n';
    (void)append_line(file, UGC_COMMENT_FLUSH_MARK, line, "ugc_comment");
    return 0;
}

int32_t ugc_append_bytes(ugc_file* file, const void* data, int32_t length)
{
    if (!ugc_file_is_valid(file) || length < 0 || (!data && length > 0))
        return -1;
    sync_position(file);
    prepare_write(file);
    const auto* bytes = static_cast<const char*>(data);
    int32_t limit = write_limit(file);
    int32_t done = 0;
    while (done < length) {
        // A flush empties the buffer, so there is room again. With 10 bytes free and 25 to append,
        // 10 go in, the buffer is flushed, and the other 15 start the next one.
        if (file->position >= limit && ugc_flush_buffer(file, 0) != 0)
            return -1;
        int32_t take = std::min(length - done, limit - file->position);
        std::memcpy(file->buffer + file->position, bytes + done, static_cast<size_t>(take));
        file->position += take;
        // Keeping valid equal to position marks the buffer as holding no unread bytes, so
        // empty_at_tell does not move the file back.
        file->valid = file->position;
        // Set on every turn because a flush in between clears it.
        file->state |= UGC_S_UNWRITTEN;
        done += take;
    }
    if (file->position >= limit && ugc_flush_buffer(file, 0) != 0)
        return -1;
    file->cursor = file->buffer + file->position;
    return done;
}

int32_t ugc_puts(ugc_file* file, int32_t level, const char* text)
{
    if (!ugc_file_is_valid(file))
        return -1;
    // Level 3 with the text ABC becomes "3 ABC" and a newline, and the answer is 6, the bytes
    // appended. Null text leaves just the level and a space.
    std::string line = std::to_string(level);
    line += ' ';
    line += text ? text : "";
    line += '\n';
    return append_line(file, UGC_TEXT_FLUSH_MARK, line, "ugc_puts");
}

int32_t ugc_puts_simple(ugc_file* file, int32_t level, int32_t id, const char* text)
{
    if (!ugc_file_is_valid(file))
        return -1;
    // Level 1, id 42 and the text x become "1 42 x" and a newline.
    std::string line = std::to_string(level);
    line += ' ';
    line += std::to_string(id);
    line += ' ';
    line += text ? text : "";
    line += '\n';
    return append_line(file, UGC_TEXT_FLUSH_MARK, line, "ugc_puts_simple");
}

int32_t ugc_field_name(ugc_file* file, const char* name)
{
    if (!ugc_file_is_valid(file))
        return -1;
    std::string line = "@";
    line += name ? name : "";
    line += '\n';
    return append_line(file, UGC_COMMENT_FLUSH_MARK, line, "ugc_field_name");
}

int32_t ugc_append_string(ugc_file* file, const char* text)
{
    if (!ugc_file_is_valid(file))
        return -1;
    // The text goes in as given: unlike the other text calls this one adds no newline.
    return append_line(file, UGC_TEXT_FLUSH_MARK, text ? text : "", "ugc_append_string");
}

int32_t ugc_flush_buffer(ugc_file* file, int32_t)
{
    if (!ugc_file_is_valid(file))
        return UGC_INVALID;
    sync_position(file);
    if (file->position == 0 || file->buffer_size == 0 || !(file->state & UGC_S_UNWRITTEN))
        return 0;
    file->state &= ~static_cast<uint32_t>(UGC_S_UNWRITTEN);
    file->uncompressed_written += file->position;
    int64_t offset = file->buffer_offset;
    int32_t result = 0;
    int32_t plain = 1;
    if (file->compressing) {
        // The chapter's first block decides: a saving under 10 % is not
        // worth compressing, and the chapter is stored as it is.
        const int32_t late = (file->state & UGC_S_LATE_COMPRESSED) ? 1 : 0;
        // The count above already includes this block, so the two are equal only when nothing was
        // flushed before it in the chapter.
        const int32_t first = file->uncompressed_written == file->position ? 1 : 0;
        std::vector<unsigned char> packed(static_cast<size_t>(lzw_compress_bound(file->position)));
        const auto* data = reinterpret_cast<const unsigned char*>(file->buffer);
        int32_t made = 0;
        if (late) {
            made = ugc_compress(1, 0, data, file->position, packed.data(), file->owner, &file->bound_state);
            if (made <= 0)
                return UGC_FAILED;
        } else {
            unsigned char* end = packed.data();
            made = lzw_compress_chunk(&end, data, &file->lzw, file->position, 0);
            // Zero bytes made is normal for this codec, so a failure is recognised by the missing
            // state instead.
            if (!file->lzw)
                return UGC_NO_MEMORY;
        }
        // With 10000 bytes in, 9001 out compares 90010 with 90000 and the chapter is stored plain;
        // 9000 out is exactly a tenth saved and stays compressed. The 64-bit products keep large
        // blocks from overflowing.
        if (first && static_cast<int64_t>(made) * 10 > static_cast<int64_t>(file->position) * 9) {
            // The stream is ended only to close its codec state; the packed block and this tail
            // are both dropped, and the original bytes are written below.
            std::vector<unsigned char> tail(UGC_BOUND_FINISH_ROOM);
            if (late) {
                (void)zcfcc_compress_finish(&file->bound_state, 1, tail.data());
                file->state &= ~static_cast<uint32_t>(UGC_S_LATE_COMPRESSED);
            } else {
                unsigned char* tail_end = tail.data();
                (void)lzw_compress_finish(&tail_end, &file->lzw);
            }
            // From here on every later block of the chapter is stored plain too.
            file->compressing = 0;
            ugc_crypto_plain_stream(file);
        } else {
            plain = 0;
            // A short block may leave all its codes pending in the group.
            if (made > 0)
                result = ugc_crypto_write(file, packed.data(), made, &offset);
        }
    }
    if (plain)
        result = ugc_crypto_write(file, reinterpret_cast<const unsigned char*>(file->buffer), file->position, &offset);
    // The offset has advanced by what was written, not by position, so after a compressed block
    // the logical offset follows the stored bytes.
    file->buffer_offset = static_cast<int32_t>(offset);
    file->buffer[0] = 0;
    file->position = 0;
    file->valid = 0;
    file->cursor = file->buffer;
    return result;
}

int32_t ugc_finish_compression(ugc_file* file)
{
    if (!file->compressing)
        return 0;
    // Call this after the last flush: bytes still in the buffer would miss the compressed stream
    // and later be written plain behind its tail.
    file->compressing = 0;
    unsigned char tail[UGC_BOUND_FINISH_ROOM];
    int32_t made = 0;
    if (file->state & UGC_S_LATE_COMPRESSED) {
        // No state means no block was ever compressed, so there is no stream to end.
        if (!file->bound_state)
            return 0;
        made = zcfcc_compress_finish(&file->bound_state, 1, tail);
        if (made <= 0)
            return UGC_FAILED;
    } else {
        if (!file->lzw)
            return 0;
        unsigned char* end = tail;
        made = lzw_compress_finish(&end, &file->lzw);
    }
    int64_t offset = static_cast<int64_t>(file->buffer_offset) + file->position;
    int32_t result = ugc_crypto_write(file, tail, made, &offset);
    // position is taken off again because it was added to form the offset; the logical offset thus
    // grows by just the bytes written.
    file->buffer_offset = static_cast<int32_t>(offset) - file->position;
    return result;
}

int32_t ugc_finish_encipherment(ugc_file* file)
{
    // This tests compress rather than compressing, which ugc_finish_compression clears. It has to
    // come after that call, whose tail still passes through ugc_crypto_write.
    if (!file->compress)
        return 0;
    int64_t offset = static_cast<int64_t>(file->buffer_offset) + file->position;
    int32_t result = ugc_crypto_finish(file, &offset);
    file->buffer_offset = static_cast<int32_t>(offset) - file->position;
    return result;
}

int32_t ugc_write_to_file_low(ZstChapterWriter* writer, dka* object, int32_t* check_a, int32_t* check_b,
                              const void* data, int32_t length, int64_t* offset)
{
    if (writer) {
        // With a writer the bytes go to it alone, and object may then be null.
        if (int32_t failed = zschapterwriter_write(writer, length, data); failed != 0)
            return failed;
    } else if (!object) {
        (void)dbg_info_msg("ugc_write_to_file_low", "nowhere to write");
        return UGC_FAILED;
    } else if (dka_write_file(object, length, static_cast<const char*>(data)) != 0 || dka_flush_file(object) != 0) {
        return UGC_FAILED;
    }
    *offset += length;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Two running 16-bit sums: a adds the bytes, b adds each new a and so depends on their order.
    // From zero, the bytes 1, 2, 3 give a = 6 and b = 1 + 3 + 6 = 10. They carry on from call to
    // call, so how the data is split does not matter, and a failed write leaves them unchanged.
    uint32_t a = static_cast<uint32_t>(*check_a) & 0xFFFF;
    uint32_t b = static_cast<uint32_t>(*check_b) & 0xFFFF;
    for (int32_t i = 0; i < length; i++) {
        a = (a + bytes[i]) & 0xFFFF;
        b = (b + a) & 0xFFFF;
    }
    *check_a = static_cast<int32_t>(a);
    *check_b = static_cast<int32_t>(b);
    return 0;
}

int32_t ugc_write_out(ugc_file* file, const void* data, int32_t length, int64_t* offset)
{
    ZstChapterWriter* writer = file->zfile ? file->zfile->writer : nullptr;
    if (file->deferred_name) {
        // The name line counts in the chapter's bytes, not in its check sums.
        char* line = file->deferred_name;
        // The field is cleared before the write so that the line goes out at most once, even if
        // the write fails; the string is freed here either way.
        file->deferred_name = nullptr;
        int32_t a = 0;
        int32_t b = 0;
        int32_t result = ugc_write_to_file_low(writer, ugc_file_dka(file), &a, &b, line,
                                               static_cast<int32_t>(std::strlen(line)), offset);
        freemem(line);
        if (result != 0)
            return result;
    }
    // A call with no data is still useful, since it puts out a pending name line.
    if (length <= 0)
        return 0;
    return ugc_write_to_file_low(writer, ugc_file_dka(file), &file->check_a, &file->check_b, data, length, offset);
}

int32_t ugc_write_at(ugc_file* file, int64_t offset, const void* data, int32_t length)
{
    if (!ugc_file_is_valid(file) || offset < 0 || offset > INT32_MAX)
        return UGC_FAILED;
    // Pending bytes belong at the old offset, so they must go out before the file object is moved.
    if (ugc_flush_buffer(file, 0) != 0)
        return UGC_FAILED;
    dka* object = ugc_file_dka(file);
    if (!object || dka_set_file_position(object, static_cast<int32_t>(offset)) != 0 ||
        dka_write_file(object, length, static_cast<const char*>(data)) != 0 || dka_flush_file(object) != 0)
        return UGC_FAILED;
    // The bytes go in as they are, without compression, encipherment or check sums. The logical
    // offset ends up just behind them, so a caller who wants to go on elsewhere must seek there.
    file->buffer_offset = static_cast<int32_t>(offset + length);
    file->position = 0;
    file->valid = 0;
    file->buffer[0] = 0;
    file->cursor = file->buffer;
    return 0;
}
