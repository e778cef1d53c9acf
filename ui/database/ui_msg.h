// The UI message reporter: every error, information and debug message of the
// UI toolkit goes through here with an audience, a level and a printf format
// whose first argument is the reporting function's name. Four environment
// settings (read once, on the first report) decide what is printed to
// standard error; the first user-audience message since the last public
// call is kept for ui_get_last_error. Its state is unguarded process-wide
// data: the UI main thread only.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "ui/database/db_handle.h"

// Audience bits.
enum : int32_t {
    UIMSG_USER = 1,
    UIMSG_APPLICATION = 2,
    UIMSG_UI_INTERNAL = 4,
    UIMSG_FATAL = 8,          // an error that may end the process under the fatal policy
    UIMSG_COMMAND = 16,
    UIMSG_CONTINUATION = 32,  // continues a group of messages
};

// Levels.
enum : int32_t {
    UIMSG_LEVEL_INFO = 10,
    UIMSG_LEVEL_ERROR = 12,
    UIMSG_LEVEL_DEBUG = 14,
    UIMSG_LEVEL_MESSAGE = 15,
    UIMSG_LEVEL_COMMAND = 16,
};

inline constexpr int UIMSG_KEPT_SIZE = 1024;
inline constexpr int UIMSG_MAX_BREAKPOINTS = 256;

// Reports an error; returns the sticky error flag (or the fatal policy's
// report). May end the process when the fatal setting asks for it.
int uimsg_error(int32_t audience, const char* format, ...);
int uimsg_verror(int32_t audience, const char* format, va_list args);
void uimsg_info(int32_t audience, const char* format, ...);
void uimsg_vinfo(int32_t audience, const char* format, va_list args);
// A debug message of the class bits (matched against the level mask), shown
// to the UI-INTERNAL audience.
void uimsg_debug(int32_t class_bits, const char* format, ...);
void uimsg_vdebug(int32_t class_bits, const char* format, va_list args);

// The kept message once, then the empty text until another is kept.
[[nodiscard]] const char* uimsg_get_last_error();
// Clears the kept message and the sticky error flag (every public call).
void uimsg_clear_last_error();
// The audience setting: 1, 2, 4 or 16.
[[nodiscard]] int32_t uimsg_get_audience();
// The level mask the level setting gave (3 by default).
[[nodiscard]] uint32_t uimsg_get_level_mask();
// "owner@device", with " (name)" for a private sub-component; "<invalid>"
// and "<DB_HANDLE_ERROR>" for handles that name no live key. Valid until the
// next call.
[[nodiscard]] const char* _ui_msg_component_path(db_handle component);
// How often a group of messages has shown every breakpoint substring (each
// time the stack dump was asked for).
[[nodiscard]] int32_t uimsg_breakpoint_count();
[[nodiscard]] const char* uimsg_audience_name(int32_t audience);
[[nodiscard]] const char* uimsg_level_name(int32_t level);
