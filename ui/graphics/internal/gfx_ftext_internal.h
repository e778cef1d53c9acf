// Shared by the formatted-text modules: the local format record of a text
// read from markup, the line walk that reads markup line by line carrying
// the style, run lists walked by position, tokens, the style part's font and
// plain measuring, and the narrow form of names. Main thread only.
#pragma once

#include <cstdint>

#include "ui/graphics/gfx_ftext.h"

// A format record whose decoration is local: the caller's record and
// decoration copied, or for markup no link marker, no keywords, the
// characters 0 to 32 and 127 as delimiters, and the runs read from it.
struct ftext_local_format {
    ui_text_format format;
    ui_text_decoration decoration;
};

// A copy of format (a blank record when null) with runs as its runs; with
// markup the decoration is the markup's as above, else the caller's (or an
// empty one) with the runs replaced.
void ftext_local_init(ftext_local_format* local, const ui_text_format* format, int32_t flags, ui_rtext_run* runs);

[[nodiscard]] inline bool ftext_has_part(const ui_text_format* format)
{
    return format != nullptr && format->style_part != -1;
}
// The style part's font unless UI_FTEXT_NO_PART_FONT or no part.
[[nodiscard]] ui_font ftext_part_font(const ui_text_format* format, int32_t flags, ui_font font);
// 1 for a tag-form "<HTML>" text (the engine's).
[[nodiscard]] bool ftext_is_engine_text(const char16_t* text, int32_t flags);
// Measures text[0..length) in font, through the style part when one is
// set: 0 by 0 on failure.
ui_size ftext_measure_plain(const char16_t* text, int32_t length, int32_t flags, ui_font font,
                            const ui_text_format* format);

// The runs of a text as a walk by position: run() is the run covering the
// last position given to at(); a run of length 0 never ends.
class ftext_run_walk {
public:
    explicit ftext_run_walk(const ui_rtext_run* first) : m_run(first != nullptr ? first : &UI_RTEXT_DEFAULT_RUN) {}
    const ui_rtext_run* at(int32_t position);
    [[nodiscard]] const ui_rtext_run* run() const { return m_run; }
    // Where the current run ends (INT32_MAX when it never does).
    [[nodiscard]] int32_t end() const;

private:
    const ui_rtext_run* m_run;
    int32_t m_start = 0;
};

// Where the caret comes to rest stepping forwards from positions of one
// text that only grow (as _ui_ftext_caret_step with direction 1 gives them:
// past surrogate pairs, Hebrew marks, link and symbol tokens and picture
// runs), each in time proportional to the distance moved rather than to
// the text.
class ftext_forward_stops {
public:
    // text[0..length) and format (its tokens and runs) outlive the stops.
    ftext_forward_stops(const char16_t* text, int32_t length, const ui_text_format* format);
    int32_t after(int32_t position);

private:
    const char16_t* m_text;
    int32_t m_length;
    const ui_text_format* m_format;
    bool m_tokens;
    int32_t m_end = 0;       // the first token end at or after the last position
    int32_t m_scanned = 0;   // characters looked at for m_open
    int32_t m_open = -1;     // the last token start before them, unless an end came after it
    int32_t m_checked_open = -1;
    int32_t m_checked_end = -1;
    bool m_unit = false;     // whether that token is a link or a symbol
    const ui_rtext_run* m_run;
    int32_t m_run_start = 0;
};

// A new list (free with _ui_rtext_free_runs) of the runs from position
// onwards, the first cut to start there; null for no runs.
[[nodiscard]] ui_rtext_run* ftext_runs_from(const ui_rtext_run* runs, int32_t position);
// A new list copying runs.
[[nodiscard]] ui_rtext_run* ftext_runs_copy(const ui_rtext_run* runs);

// Walks a text line by line: markup is read per line from the style at the
// end of the previous line; plain text lines carry the decoration's runs
// from their own position on.
struct ftext_line_walk {
    const char16_t* next;          // the next line's start, null at the end
    const ui_text_format* format;
    int32_t flags;
    int32_t offset = 0;            // the source offset of the next line (plain text)
    ui_rtext_run carry = UI_RTEXT_DEFAULT_RUN;
};

// One line of the walk: its plain text (new), its runs (new list or null)
// and a local format over them. free_line releases them.
struct ftext_line {
    char16_t* text = nullptr;
    ui_rtext_run* runs = nullptr;
    ftext_local_format local;
};

void ftext_line_walk_init(ftext_line_walk* walk, const char16_t* text, const ui_text_format* format, int32_t flags);
bool ftext_line_walk_next(ftext_line_walk* walk, ftext_line* line);
void ftext_line_free(ftext_line* line);

// The whole text read from markup (or copied) with its runs and a local
// format, for the operations that work on a text as one piece.
bool ftext_read_whole(const char16_t* text, const ui_text_format* format, int32_t flags, ftext_line* out);
// Writes a text and its runs back in the markup form of flags (a copy for
// plain text).
[[nodiscard]] char16_t* ftext_write_back(const char16_t* text, const ui_rtext_run* runs, const ui_text_format* format,
                                         int32_t flags);

// The token that begins at text[at] (a token start): its end index, or -1
// when it has no end or another start comes first.
[[nodiscard]] int32_t ftext_token_end(const char16_t* text, int32_t at, int32_t length, char16_t start,
                                      char16_t end);
// The index of the symbol named by text[from..to), or -1.
[[nodiscard]] int32_t ftext_symbol_named(const char16_t* text, int32_t from, int32_t to,
                                         const ui_text_format* format);
// True when text[from..to) holds the link marker.
[[nodiscard]] bool ftext_is_link(const char16_t* text, int32_t from, int32_t to, const ui_text_format* format);
// A token whose inner text is a link or a symbol.
[[nodiscard]] bool ftext_is_unit_token(const char16_t* text, int32_t from, int32_t to, const ui_text_format* format);
[[nodiscard]] inline bool ftext_has_symbols(const ui_text_format* format)
{
    return format != nullptr && format->symbol_count > 0 && format->symbol_names != nullptr &&
           format->symbol_images != nullptr;
}
[[nodiscard]] inline char16_t ftext_link_marker(const ui_text_format* format)
{
    return format != nullptr && format->decoration != nullptr ? format->decoration->link_marker : u'\0';
}
// The narrow form of text[0..length) (getmem): a single character below
// 256 as that byte, else UTF-8 in Unicode mode, else the code page.
[[nodiscard]] char* ftext_narrow(const char16_t* text, int32_t length);
// A new wide text of the units.
[[nodiscard]] char16_t* ftext_copy(const char16_t* text, int32_t length);
[[nodiscard]] int32_t ftext_length(const char16_t* text);
// The picture run's image name: its text with every "\~" a space (getmem).
[[nodiscard]] char* ftext_picture_name(const char16_t* text, int32_t length);

// The font an item's text is drawn in: its fallback font in the base
// font's style, then the run's style.
[[nodiscard]] ui_font ftext_item_font(const ui_ftext_item* item, ui_font font);
// The image name an item shows, or null.
[[nodiscard]] const char* ftext_item_image(const ui_ftext_item* item, const ui_text_format* format);
// The extent of a line (no newlines) under a local format.
[[nodiscard]] ui_size ftext_measure_line(const char16_t* line, const ui_text_format* format, int32_t flags,
                                         ui_font font);
// The tab position rule: the width of a line of fields with the given
// widths (tab already in pixels, negative: to the next multiple).
[[nodiscard]] int32_t ftext_fields_width(const int32_t* widths, int32_t fields, bool ends_in_tab, int32_t tab_count,
                                         const int32_t* stops, int32_t tab);
