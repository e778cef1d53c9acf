// The buffered access of an open container file: one buffer serves reading
// and writing; this module positions it, refills it from the file, reads
// structural lines, bounded lines and chapter bytes out of it, finds the
// banner line, appends text and raw bytes and writes them out with the
// chapter's running check sums. One thread uses a record at a time.
#pragma once

#include <cstdint>

struct ugc_file;
struct dka;
struct ZstChapterWriter;

// Text appends flush first past this position ("@" and "#" lines already
// past the lower one): the margin to the buffer's end takes any one line.
inline constexpr int32_t UGC_TEXT_FLUSH_MARK = 130815;
inline constexpr int32_t UGC_COMMENT_FLUSH_MARK = 130715;
inline constexpr int32_t UGC_REFILL_MARGIN = 1600;
inline constexpr int32_t UGC_END_MARK_BYTES = 12; // "#END_OF_UGC" and LF
inline constexpr char UGC_END_MARK[] = "#END_OF_UGC\n";

// ---- Positioning ------------------------------------------------------------------------
// What chapter offsets and table links count from: the banner position in
// files of version 960 and later, else the file's start.
[[nodiscard]] int64_t ugc_banner_base(const ugc_file* file);
// 1 when the file is open in a form that writes.
[[nodiscard]] int32_t ugc_file_writes(const ugc_file* file);
// The current file offset (buffer offset + position): 1, 0 without file or out.
int32_t ugc_buffer_tell(ugc_file* file, int64_t* out);
// Moves to offset: inside the valid buffer only the position moves; else
// the buffer is emptied and the file positioned. 1, 0 when that failed.
int32_t ugc_buffer_seek(ugc_file* file, int64_t offset);
// Empties the buffer (position, valid count 0, cursor at the start).
int32_t ugc_buffer_reset(ugc_file* file);
// Sets the buffer size (growing the block when needed): 1, 0 below 1.
int32_t ugc_read_buffer(ugc_file* file, int32_t size);
// Back to 0x20000 after re-seeking to the current offset: 1.
int32_t reset_ugc_buffer_size(ugc_file* file);
// Lowers the size to size when that is smaller; *lowered and *old_size
// say what ugc_temp_restore_buffer_size puts back.
void ugc_temp_buffer_size(ugc_file* file, int32_t size, int32_t* lowered, int32_t* old_size);
void ugc_temp_restore_buffer_size(ugc_file* file, int32_t size, int32_t lowered, int32_t old_size);

// ---- Reading ----------------------------------------------------------------------------
// Plain bytes of the file at its position, at most max and at most the
// chapter's remaining count (when not -1), which they are taken from. The
// bytes read, 0 at the end, -1 on failure.
int32_t ugc_read_buffer_low(ugc_file* file, char* buffer, int32_t max);
// The same without settling the read-ahead: the read-ahead thread's read.
int32_t ugc_read_block(ugc_file* file, char* buffer, int32_t max);
// Empties the buffer and reads the next block: the valid count, -1 on
// failure; *end (may be null) is set when no byte arrived.
int32_t ugc_refill_buffer(ugc_file* file, int32_t* end);
// One structural line into the file's line buffer: 1 for a whole line; 0
// at the end, at "#END_OF_UGC", or for a line cut at 1,023 bytes (*limit
// set; an error 99 for files after version 1250). *count the bytes copied.
int32_t ugc_bgets(ugc_file* file, int32_t* limit, int32_t* count);
// Up to LF or n bytes (-1: 1,023) into buffer, terminated: buffer, or null
// (n above 1,024, or two buffers without LF).
char* ugc_buffer_read_line(ugc_file* file, char* buffer, int32_t n);
// Up to n bytes of the current chapter into buffer: the count, 0 at the
// chapter's end, negative on a read error. With peek the position stays.
int32_t ugc_read_chapter_bytes(ugc_file* file, char* buffer, int32_t n, int32_t peek);
// Finds the banner line (copied into line when given, 1,024 bytes); with
// stay the position is after it, else at it. 0, or 100 without one.
int32_t go_to_ugc_banner_low(ugc_file* file, char* line, int32_t stay);
// Reads lines from the position until one that accept takes (its text in
// the file's line buffer): the line's start, -1 when none came before the end.
int64_t ugc_find_line(ugc_file* file, int32_t (*accept)(const char* line));
// The file object's length in bytes, -1 when unknown; the position is kept.
int64_t ugc_file_length(ugc_file* file);

// ---- Writing ----------------------------------------------------------------------------
// The line "#", text, LF (a chapter's name line): 0.
int32_t ugc_comment(ugc_file* file, const char* text);
// Raw bytes, flushed in blocks of 0x20000: the count, -1 when a flush failed.
int32_t ugc_append_bytes(ugc_file* file, const void* data, int32_t length);
// "level text\n" ("level id text\n" for the simple form, "@name\n" for a
// field name): the bytes appended, -1 on failure. A line that does not fit
// before the flush mark is flushed first, and one longer than the margin
// goes through the raw append.
int32_t ugc_puts(ugc_file* file, int32_t level, const char* text);
int32_t ugc_puts_simple(ugc_file* file, int32_t level, int32_t id, const char* text);
int32_t ugc_field_name(ugc_file* file, const char* name);
int32_t ugc_append_string(ugc_file* file, const char* text);
// Writes out the buffered bytes (final: the chapter's last flush): 0, or
// the write's failure.
int32_t ugc_flush_buffer(ugc_file* file, int32_t final_flush);
// Ends the compressed stream of the chapter being written (its last codes
// after the final flush): 0, or the write's failure.
int32_t ugc_finish_compression(ugc_file* file);
// Writes the chapter's enciphered stream out to its end: 0, or the write's
// failure.
int32_t ugc_finish_encipherment(ugc_file* file);
// Writes length bytes to the storage chapter writer, else to object, at
// *offset (which grows by them) and runs the check sums over them:
// A += byte, B += A (mod 65536). 0, the writer's failure, or 100 with
// "nowhere to write" without a target or when the write fails.
int32_t ugc_write_to_file_low(ZstChapterWriter* writer, dka* object, int32_t* check_a, int32_t* check_b,
                              const void* data, int32_t length, int64_t* offset);
// Writes a chapter's bytes to the file's target (its current storage
// chapter's writer, else its file object) with the chapter's check sums;
// a name line kept back for the writer goes first.
int32_t ugc_write_out(ugc_file* file, const void* data, int32_t length, int64_t* offset);
// Writes bytes at offset outside any chapter (table lines, end marks):
// the buffer is flushed, then emptied at the offset after them. 0 or 100.
int32_t ugc_write_at(ugc_file* file, int64_t offset, const void* data, int32_t length);
