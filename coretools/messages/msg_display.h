// Showing messages and testing translations: a message found by handle or
// key is formatted and its display queued as a main-thread task, which
// hands the text to the application's message output function and to the
// trail hook. Beside it sit the two translators' aids the lookups call: the
// report of a missing translation and the pseudo-translation of run mode
// 744. The last-message texts, the display buffer and the pseudo-
// translation state are process-wide and unprotected (main thread); the
// display calls take the message mutex around lookup and queueing.
#pragma once

#include <cstdint>

#include "coretools/messages/msg_format.h"

inline constexpr int32_t MSG_DISPLAY_TEXT = 260; // characters of a formatted message
inline constexpr int32_t MSG_DISPLAY_BUFFER = 263;
inline constexpr int32_t MSG_LAST_TEXT = 520;

// The application's message output: (text, 0, classification, same-as-last).
using MsgOutputFn = void(const char16_t* text, int32_t unused, int32_t classification, int32_t same_as_last);
// A message-output filter: non-zero lets messages through.
using MsgOutputFilterFn = int32_t();

// ---- Registration (an application's; the product installs none) -----------------
// Installs the output function (null: none); the previous one.
MsgOutputFn* msg_set_output_function(MsgOutputFn* function);
// Adds a filter to the filter table and makes it the current one (null
// makes an empty slot current, which lets every message pass); its index,
// or -1 when the table is full.
int32_t msg_register_output_filter(MsgOutputFilterFn* filter);

// ---- Showing -----------------------------------------------------------------------
// Finds, formats and queues a message: 0 queued, -1 not shown (filtered,
// display off, not found, or not formattable).
int32_t msg_display_low(int32_t by_handle, const void* handle_or_key, const MsgArgList* args);
template <typename... Args>
int32_t msg_display_id(uint32_t handle, Args... args)
{
    const MsgArg list[] = {msg_arg(args)..., MsgArg{MSG_ARG_UNTYPED, nullptr}};
    const MsgArgList counted{static_cast<int32_t>(sizeof...(Args)), list};
    return msg_display_low(1, &handle, &counted);
}
template <typename... Args>
int32_t msg_display_key(const char* key, Args... args)
{
    const MsgArg list[] = {msg_arg(args)..., MsgArg{MSG_ARG_UNTYPED, nullptr}};
    const MsgArgList counted{static_cast<int32_t>(sizeof...(Args)), list};
    return msg_display_low(0, key, &counted);
}
// True when the current filter lets messages through (true without one).
[[nodiscard]] bool msg_output_enabled();
// Formats text and queues its display ("process_message"); key_bytes is the
// narrow key, or for a handle (handle != -1) the handle's bytes. 0, -1 when
// the text does not format.
int32_t msg_queue_display(int32_t classification, const char16_t* text, const void* key_bytes, uint32_t handle,
                          const MsgArgList* args);
// The task's body: shows the record's texts and frees their copies.
void msg_display_task(void* task);
// Shows text (cut at "|||"; the rest goes to the trail in brackets): 1.
int32_t msg_display_ws_low(const char16_t* text, int32_t classification, const char16_t* unformatted,
                           const void* key_bytes, uint32_t handle, int32_t same_as_last, int32_t to_trail);
// Calls the message output function (a debug note when there is none).
void msg_putwstr(const char16_t* text, int32_t unused, int32_t classification, int32_t same_as_last);
[[nodiscard]] bool msg_trail_enabled();

// ---- Translators' aids -------------------------------------------------------------
// Reports the item missing from the language version of source: 1. The
// first call reads CRASH_ON_MISSING_TRANS_ENTRY.
int32_t report_missing_trans_entry(const char16_t* item, const char16_t* source);
// 1 once CRASH_ON_MISSING_TRANS_ENTRY switched the crash on.
[[nodiscard]] int32_t msg_crash_on_missing_trans();
// Pseudo-translates text into out (length characters): 0 for a yes/no
// answer ("YES", "NO"), else 1. out may be text.
int32_t msg_pseudo_translate(char16_t* out, const char16_t* text, int32_t length, int32_t unused);
