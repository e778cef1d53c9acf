// The translation of window-system input before dispatch: the pointer's
// enter and leave notifications along the window chains, and the message
// trace of the loop's reading and processing steps. Main thread only.
#pragma once

#include <cstdint>

#include "platform/display/plat_wintypes.h"
#include "ui/platform/plat_input_codes.h"

// ---- Pointer crossings ------------------------------------------------------------------
// For pointer moves and leaves: tells the windows the pointer leaves and
// enters; a repeated move becomes message 0.
void _uint_pointer_crossing(PlatMsg* message);
// The window that last had the pointer, or null.
[[nodiscard]] PlatHwnd _uint_last_pointer_window();
// The mouse-key flags (MK_*) of the buttons and modifier keys held now.
[[nodiscard]] PlatWparam _uint_key_state_flags();
// Forgets the pointer window and the last move (tests).
void _uint_reset_pointer_crossing();

// ---- Message trace ------------------------------------------------------------------------
// Prints "%s: About to %s msg id %x; Window is %x\n" for a message the
// trace switch lists (function name, step word; a null step is
// "<Unknown>").
void _uint_trace_message(const char* function, const char* step, const PlatMsg* message);
// Reads the trace switch again on the next traced step (tests).
void _uint_reset_message_trace();
