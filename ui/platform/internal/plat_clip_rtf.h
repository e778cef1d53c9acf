// Rich text on the clipboard: the toolkit's runs written as an RTF
// document for other programs, and RTF documents of other programs read
// back into a plain text and runs. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/graphics/gfx_rtext.h"

// The font every run starts from: face (UTF-8; empty: none named),
// Windows character set and weight (700 and more: bold).
struct ui_rtf_font {
    std::string face;
    int32_t charset;
    int32_t weight;
};

// The text (lines separated by LF) and its runs as an RTF document: bold,
// italic, underline, strike-out, all capitals, super- and subscript,
// foreground and background colours; a run of length 0 or less, and the
// last run, reach to the end of the text.
[[nodiscard]] std::string _uint_rtf_write(const char16_t* text, const ui_rtext_run* runs, const ui_rtf_font& font);

// Reads an RTF document into a new plain text (LF line ends, freemem) and
// runs: first holds the starting style and the first run; a new run
// follows at each change of attributes (runs appended from getmem; free
// them with _ui_rtext_free_runs(&first->next)); the last run's length is 0.
// Formatting the reader does not know is skipped. 0, or -1 when the bytes
// are not an RTF document.
int _uint_rtf_read(const std::string& document, ui_rtext_run* first, char16_t** plain);
