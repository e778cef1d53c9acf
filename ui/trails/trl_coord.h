// The trail coordinator: the input and output trail files at the level of
// files and lines. Input: numbered records of joined physical lines, one
// record read ahead, comment lines handed to a directive handler, records
// held while the trail tags of the "~ Sync" lines before them are not
// ready (with an optional time-out that ends the process), and the
// out-of-sequence step that replay takes when a line cannot be replayed.
// Output: text pieces, comment lines, optional timing comments and the
// "~ Sync" lines announcing the tags handed over by the writers. Also the
// state the event loop and the single-step dialog share: the line number,
// the single-step flag and the status function. One input and one output
// at a time, process-wide; main thread, except the tag waiter.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

namespace uitrl {

// Tag states.
enum : int32_t {
    TC_TAG_READY = 1,
    TC_TAG_NOT_READY = 2,
};
// Tag flags: made by a "~ Sync" line; unregistered once written to output.
enum : int32_t {
    TC_TAG_FROM_SYNC = 1,
    TC_TAG_UNREGISTER_WRITTEN = 2,
};
inline constexpr int32_t TC_TAG_NAME_LIMIT = 240; // names are shorter
inline constexpr int32_t TC_TAG_TABLE_LIMIT = 256;

using TcDirectiveFn = void(const char* line);
using TcEndFn = void();
using TcStatusFn = int(int code);
// Out-of-sequence interceptors (result ignored) and continue queries (0:
// reading must not go on), each called with its two data words.
using TcOosFn = int(intptr_t data1, intptr_t data2);

// ---- Input ---------------------------------------------------------------------------
// 1 when the input opened and its first record was read ahead; 0 when an
// input is open already or the file cannot be opened.
int _tc_open_input(const char* name);
// Resolves the name (".txt" when it has no extension, its version made
// concrete) and opens it for reading: 1, or 0.
int _tc_open_input_file(const char* name);
// A new copy (freemem) of the record to be delivered next, "" when none:
// 1 when there is one, else 0.
int _tc_peek_record(char16_t** out);
// Delivers the next record (a new copy, freemem): 1, or 0 at the end of the
// input, which closes it.
int _tc_next_record(char16_t** out);
// 1 when the next record may be delivered (an input is open and its tags
// are ready); first ends the process on a reported tag time-out.
[[nodiscard]] int _tc_can_continue();
// The event loop is about to block: pending tag references become waits.
void _tc_idle();
[[nodiscard]] int _tc_input_is_open();
// The line of the record delivered last; 0 without an input.
[[nodiscard]] int32_t _tc_get_line_number();
// The input file's name into a 260-byte buffer: 1, or 0 without an input.
int _tc_input_file_name(char* buffer);

void _tc_set_directive_func(TcDirectiveFn* handler);
void _tc_set_end_func(TcEndFn* handler);
void _tc_set_status_func(TcStatusFn* function);
// The status function's answer, -1 without one.
int _tc_call_status_func(int code);
int _tc_set_single_step(int on); // the previous flag
[[nodiscard]] int _tc_get_single_step();
int _tc_set_hold_on_oos(int on); // the previous flag
[[nodiscard]] int _tc_get_hold_on_oos();
int _tc_set_input_mode(int on); // the previous flag
int _tc_add_oos_callback(TcOosFn* function, intptr_t data1, intptr_t data2); // 0, or -1
void _tc_remove_oos_callback(TcOosFn* function, intptr_t data1);
int _tc_add_continue_query(TcOosFn* function, intptr_t data1, intptr_t data2); // 0, or -1
void _tc_remove_continue_query(TcOosFn* function, intptr_t data1);
// Replay could not play the record delivered last: 1 when the step was
// taken care of (held for another try, ended, or intercepted), else 0.
int _tc_out_of_sequence();

// ---- Tags ------------------------------------------------------------------------------
// The tag's index, or -1 (a blank in the name, a name of 240 characters or
// more, a full table).
int tc_register_tag(const char* name, int32_t value, int32_t flags, int32_t timeout_seconds);
int _tc_unregister_tag(int32_t index); // 1, or 0 for an index outside the table
int _tc_add_output_tags(const int64_t* indices, int32_t count); // 1
// Marks the tag READY and lets a held record through at the next poll: 1,
// or 0 for an index not in use.
int _tc_set_tag_ready(int32_t index);
// The tag's state, 0 for an index not in use.
[[nodiscard]] int32_t _tc_tag_state(int32_t index);

// ---- Output ------------------------------------------------------------------------------
// Opens the output trail ("w+", unbuffered): 1, or 0 when one is open or
// the open fails.
int _tc_open_output(const char* name);
// Writes one text piece, after the "~ Sync" line of the pending tags and,
// with the timing switch, a timing comment: the write's result, 0 when no
// output is open.
int _tc_output_line(const char16_t* text);
// Writes the text as comment lines with the output line counter: the last
// write's result, 0 when no output is open.
int _tc_output_comment(const char16_t* text);
// Each line of text (cut at 258 characters) as "!" + line + "\n"; counter
// (may be null) counts the lines. The last write's result.
int tc_write_comment(dka* file, int32_t* counter, const char16_t* text);
int _tc_write_sync_tag(const int64_t* indices, int32_t count); // 1, or 0 when no output is open
int _tc_output_file_name(char* buffer); // 1 when an output is open
// The number the next output line gets.
[[nodiscard]] int32_t _tc_output_line_count();

// Closes the input and the output and forgets every tag, handler and flag
// (the state of a process that never opened a trail).
void _tc_reset();

} // namespace uitrl
