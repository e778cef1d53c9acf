// The clipboard row of the Windows display kind: a set (value) and a get
// (out; null only tests that the kind is there) for text, image, RTF-like
// and HTML-like markup, in the driver's slot order. 0, or -1.
#pragma once

#include <cstdint>

// The markup kinds of the rich text readers and writers: 1 RTF-like, 2
// HTML-like.
inline constexpr int32_t UI_CLIP_MARKUP_RTF = 1;
inline constexpr int32_t UI_CLIP_MARKUP_HTML = 2;

int _uint_clipboard_set_text(void* value);
int _uint_clipboard_get_text(void* out);
int _uint_clipboard_set_image(void* value);
int _uint_clipboard_get_image(void* out);
int _uint_clipboard_set_rtf_markup(void* value);
int _uint_clipboard_get_rtf_markup(void* out);
int _uint_clipboard_set_html_markup(void* value);
int _uint_clipboard_get_html_markup(void* out);
