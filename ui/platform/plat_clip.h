// The clipboard of the toolkit: plain text, images and rich text in the
// rich-text engine's two markups, through a driver of eight operations per
// display kind (a set and a get for each kind of data). Without graphics
// the clipboard is a private in-memory store holding one item; with the
// Windows display kind it is the system's. Texts given
// are copied; texts and pixels handed out are new blocks the caller frees
// with freemem. Main thread only.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "ui/database/queries/img_queries.h"

// Kinds of clipboard data.
enum : int32_t {
    UI_CLIP_TEXT = 0,   // a wide string, lines separated by LF
    UI_CLIP_IMAGE = 1,  // an image info record
    UI_CLIP_RTF = 2,    // rich text in the RTF-like markup
    UI_CLIP_HTML = 3,   // rich text in the HTML-like markup
};

// A driver slot: set (value) or get (out; a null out only tests that the
// kind is there): 0, or -1.
using UiClipFn = int(void* value);
struct ui_clipboard_driver {
    UiClipFn* slots[8]; // set and get of text, image, RTF-like and HTML-like markup
};
// The row of a display kind: the in-memory store for 0, its image slots for
// 1, the system clipboard for 2 (the X selection, exchanged with other
// programs), every slot refusing for 3.
[[nodiscard]] const ui_clipboard_driver* _ui_clipboard_driver(int32_t display_kind);

// 1 when the kind is there, else 0 (also for kinds outside 0-3).
[[nodiscard]] int _ui_clipboard_has_data(int32_t kind);
// out: char16_t** for texts and markups, ui_image_info* for an image: the
// get slot's result; -1 for a null out or another kind.
int _ui_clipboard_get(int32_t kind, void* out);
int _ui_clipboard_vget(int32_t kind, va_list arguments);
// value: const char16_t* or const ui_image_info*: the set slot's result, -1
// for another kind.
int _ui_clipboard_set(int32_t kind, const void* value);
int _ui_clipboard_vset(int32_t kind, va_list arguments);

// 1 when the record has width, height, depth and pixels, all set.
[[nodiscard]] int _ui_clipboard_image_complete(const ui_image_info* image);
// Empties the in-memory store.
void _ui_memclip_clear();
