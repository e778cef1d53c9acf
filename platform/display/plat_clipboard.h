// The clipboard in the shape of the Windows clipboard calls, over the X
// CLIPBOARD selection. Data set on it is kept by the layer and served to
// other programs by a hidden window of the layer's, on a connection of its
// own, for as long as the process runs (or until another program takes the
// selection); at exit it goes to a clipboard manager when one runs. Data of
// other programs is converted on request: the call waits for it, up to a
// deadline for the whole call and a ceiling of bytes for each conversion,
// without dispatching the caller's messages. Without a display the
// clipboard is the process's own.
//
// Formats and selection targets: CF_UNICODETEXT is UTF8_STRING (also
// served as text/plain;charset=utf-8 and read from STRING), with CR LF in
// the block and LF in the selection; CF_TEXT is text/plain; CF_HDROP is
// text/uri-list; the registered "PNG" is image/png and "Rich Text Format"
// text/rtf; another registered name is the target of the same name. TARGETS
// and TIMESTAMP are answered; data larger than one request goes by INCR,
// both ways. CF_BITMAP is not served. One thread opens the clipboard at a
// time.
#pragma once

#include "platform/display/plat_wintypes.h"
#include "platform/plat_global.h"

#include <cstdint>

// Standard formats.
constexpr uint32_t PLAT_CF_TEXT = 1;
constexpr uint32_t PLAT_CF_BITMAP = 2;
constexpr uint32_t PLAT_CF_UNICODETEXT = 13;
constexpr uint32_t PLAT_CF_HDROP = 15;
// Registered formats are numbered from here.
constexpr uint32_t PLAT_CF_REGISTERED_FIRST = 0xC000;

// Errors of this area.
constexpr uint32_t PLAT_ERROR_CLIPBOARD_NOT_OPEN = 1418;

// OpenClipboard: 1 when the calling thread now has the clipboard open (or
// had it already), 0 (last error 5) while another thread has.
int32_t plat_open_clipboard(PlatHwnd owner);
// CloseClipboard: puts what was set since EmptyClipboard on the selection
// (the layer's window becomes its owner) and frees the blocks that
// GetClipboardData handed out. 1, or 0 (last error 1418) when not open.
int32_t plat_close_clipboard();
// EmptyClipboard: drops every format; the next close publishes the new
// set, even an empty one. 1, or 0 (last error 1418) when not open.
int32_t plat_empty_clipboard();
// SetClipboardData: the block becomes the clipboard's for the format (a
// format set twice keeps the last). The handle, or null (last error 1418
// when not open, 87 for a null block or format 0).
PlatHglobal plat_set_clipboard_data(uint32_t format, PlatHglobal data);
// GetClipboardData: a block of the format's data, the clipboard's: valid
// until the clipboard is closed. Null when the format is not there.
[[nodiscard]] PlatHglobal plat_get_clipboard_data(uint32_t format);
// IsClipboardFormatAvailable: 1 when the clipboard holds the format (no
// need to open it), else 0.
[[nodiscard]] int32_t plat_is_clipboard_format_available(uint32_t format);
// RegisterClipboardFormatW: the format number of a name (case-insensitive,
// the same number for the same name), from 0xC000; 0 for a null or empty
// name.
[[nodiscard]] uint32_t plat_register_clipboard_format_w(const char16_t* name);

// Hands the selection to a running clipboard manager (ICCCM's
// CLIPBOARD_MANAGER, SAVE_TARGETS) and stops serving, waiting for the
// manager's answer up to the time-out. The layer does it at exit; 1 when a
// manager took the data, else 0.
int32_t plat_clipboard_hand_over(uint32_t milliseconds);
