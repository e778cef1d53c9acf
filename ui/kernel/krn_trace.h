// The value formatter of the API traces: the printed form of one value by
// its argument type code, which the operation trace and the attribute
// trace share; and whether a trail file is being played back. Main thread
// only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// Every trace buffer holds this many wide characters.
inline constexpr int32_t KRN_TRACE_BUFFER_SIZE = 16384;
// Longer texts print this many characters followed by "...".
inline constexpr int32_t KRN_TRACE_TEXT_LIMIT = 1024;

// Argument type codes the kernel's own traces use.
enum : int32_t {
    KRN_CODE_BOOLEAN = 6,
    KRN_CODE_INTEGER = 12,
    KRN_CODE_INTEGER_OUT = 14,
    KRN_CODE_DOUBLE = 19,
    KRN_CODE_TEXT = 25,
    KRN_CODE_WIDE_TEXT = 33,
    KRN_CODE_LONG_WORD = 40,
    KRN_CODE_POINTER = 45,
    KRN_CODE_ATTRIBUTE = 107,
    KRN_CODE_CLASS = 128,
};

// Writes the printed form of one value into buffer (KRN_TRACE_BUFFER_SIZE
// wide characters), replacing what it held. value carries, by code: the
// integer itself (booleans, integers, key codes, colours, long words,
// attribute, operation, action and class ids, and the outputs read through
// their address); the address of a double; the text or wide text; the
// address of a pointer (pointers, functions); the address of a point,
// rectangle, size, arc, fraction or node record, or of the first of an
// array of them; an array's address.
void _ui_krn_format_trace_value(const void* value, int32_t code, char16_t* buffer);

// 1 when the component's Password is set: traces then mask what a user typed.
[[nodiscard]] int _ui_krn_trace_masks_text(db_handle component);

// ---- Trail playback --------------------------------------------------------------------
using KrnTrailPlayingFn = int();

// 1 while a trail plays back (the application's test when installed, else
// the playback flag) and the event loop is not polling the coordinator.
[[nodiscard]] int _ui_krn_trail_is_playing();
// The playback flag: on from the start of trail input to the trail's end.
void _ui_krn_set_trail_playing(int on);
[[nodiscard]] int _ui_krn_get_trail_playing_flag();
// The application's playback test (null removes it).
void _ui_krn_set_trail_playing_func(KrnTrailPlayingFn* test);
[[nodiscard]] KrnTrailPlayingFn* _ui_krn_get_trail_playing_func();
// On while the event loop polls the trail coordinator.
void _ui_krn_set_trail_polling(int on);
