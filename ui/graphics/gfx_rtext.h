// Rich-text runs and their two markup forms: a styled text is a plain wide
// text plus a linked list of runs (colours, style flags, eight user values,
// a length); components keep it as markup in the tag form ("<B>", "&amp;")
// or the control-word form ("\b", doubled backslashes). The writers turn a
// text and runs into markup, the readers markup into a text and runs; a
// style state carried between calls lets a long text go piece by piece.
// Malformed markup never fails: unknown tags stay as text, unknown words
// are dropped. Markup texts and every run a reader appends come from
// getmem; the caller frees them (runs with _ui_rtext_free_runs).
// Reentrant.
#pragma once

#include <cstdint>

// Style flags of a run.
enum : uint32_t {
    UI_RTEXT_BOLD = 0x1,
    UI_RTEXT_ITALIC = 0x2,
    UI_RTEXT_UNDERLINE = 0x4,
    UI_RTEXT_STRIKE = 0x8,
    UI_RTEXT_SUPERSCRIPT = 0x10,
    UI_RTEXT_SUBSCRIPT = 0x20,
    UI_RTEXT_CAPITALS = 0x40,
    UI_RTEXT_PICTURE = 0x80,     // the run's text names an image drawn in its place
    UI_RTEXT_SPELLCHECK = 0x100, // a wavy underline
    UI_RTEXT_USER1 = 0x10000,    // user attribute n is UI_RTEXT_USER1 << (n - 1)
    UI_RTEXT_USERS = 0xFF0000,
    UI_RTEXT_SYMBOL = 0x1000000, // with picture: a symbol token; the text's one character is its number
};

inline constexpr int32_t UI_RTEXT_USER_COUNT = 8;

// Markup kinds of the dispatching entry points, and the flag of the
// formatted-text flag word that selects the control-word form.
inline constexpr int32_t UI_RTEXT_CONTROL_WORDS = 1;
inline constexpr int32_t UI_RTEXT_FLAG_CONTROL_WORDS = 0x20;

struct ui_rtext_run {
    int32_t foreground;               // colour value of the text, -1 none
    int32_t background;               // colour value behind the text, -1 none
    uint32_t flags;                   // UI_RTEXT_*
    int32_t user[UI_RTEXT_USER_COUNT]; // user n's value in user[n - 1] while its flag is set, else 0
    int32_t length;                   // characters covered; 0 (or more than is left): the rest
    ui_rtext_run* next;
};

// The style in force at the start of a text when no other is given.
extern const ui_rtext_run UI_RTEXT_DEFAULT_RUN;

// How a component highlights its text (owned by the component): link
// tokens, keywords with their colours, the characters that end words, and
// the text's runs.
struct ui_text_decoration {
    char16_t link_marker;                 // 0 none; a token whose inner text holds it is a link
    int32_t link_color;                   // colour value of link text; -1 keeps the run's
    int32_t keyword_count;
    const char16_t* const* keywords;      // shown as keyword items
    const int32_t* keyword_foregrounds;   // per keyword, or null; -1 keeps the run's
    const int32_t* keyword_backgrounds;   // per keyword, or null; -1 keeps the run's
    uint8_t delimiters[128];              // non-zero ends a word; above 127 white space does
    ui_rtext_run* runs;                   // the text's runs, or null
};

// How a component's text is formatted. The markup functions use the token
// characters and the symbol names (symbol number n is names[n - 1]); the
// formatted-text functions all of it.
struct ui_text_format {
    char16_t token_start;      // opens a symbol or link token; 0: symbols are single characters
    char16_t token_end;        // closes a token
    int32_t symbol_count;
    const char* const* symbol_names;
    const char* const* symbol_images; // image name of each symbol
    int32_t color_suppression;        // negative: items drawn without their run colours
    int32_t caret_index;
    uint32_t style;                   // style whose part supplies font, colours and drawing
    int32_t style_part;               // -1 for none
    uint32_t part_state;
    ui_text_decoration* decoration;   // or null
};

// ---- Writers -------------------------------------------------------------------------
// A new markup text in *markup. state: null, or the address of a run
// pointer whose run is the style before the text; on return it points to
// the last run whose style went into the markup (null without runs).
// 0, or -1 for a null text or output.
int _ui_rtext_to_markup(const char16_t* text, int32_t kind, const ui_rtext_run* first, const ui_rtext_run** state,
                        char16_t** markup);
int _ui_rtext_to_markup_ex(const char16_t* text, const ui_text_format* symbols, int32_t flags,
                           const ui_rtext_run* first, const ui_rtext_run** state, char16_t** markup);
// The forms themselves: always 0.
int _ui_rtext_write_tags(const char16_t* text, const ui_text_format* symbols, const ui_rtext_run* first,
                         const ui_rtext_run** state, char16_t** markup);
int _ui_rtext_write_ctrl(const char16_t* text, const ui_text_format* symbols, const ui_rtext_run* first,
                         const ui_rtext_run** state, char16_t** markup);

// ---- Readers -------------------------------------------------------------------------
// The plain text (new, in *plain) and, when first is given, its runs: first
// (the caller's, possibly a local record) holds the starting style and is
// filled; further runs are appended. *last (may be null) gets the run
// current at the end (length 0). 0, or -1 for a null markup or output.
int _ui_rtext_from_markup(const char16_t* markup, int32_t kind, ui_rtext_run* first, ui_rtext_run** last,
                          char16_t** plain);
int _ui_rtext_parse(const char16_t* markup, const ui_text_format* symbols, int32_t flags, ui_rtext_run* first,
                    ui_rtext_run** last, char16_t** plain);
// The forms themselves: always 0.
int _ui_rtext_read_tags(const char16_t* markup, const ui_text_format* symbols, ui_rtext_run* first,
                        ui_rtext_run** last, char16_t** plain);
int _ui_rtext_read_ctrl(const char16_t* markup, ui_rtext_run* first, ui_rtext_run** last, char16_t** plain);

// Frees every run of the list and clears the variable: 0, or -1 for null.
int _ui_rtext_free_runs(ui_rtext_run** first);

// ---- Colours -------------------------------------------------------------------------
// 2, 3, 4 or 6 hexadecimal digits (RR, RGB, RRGG, RRGGBB) as an RGB colour
// value 0x01BBGGRR; -1 for anything else.
[[nodiscard]] int32_t _ui_rtext_parse_color(const char16_t* digits, int32_t count);
// At most 8 hexadecimal digits: 0 with the value, or -1.
int _ui_rtext_parse_hex(const char16_t* digits, int32_t count, uint32_t* value);
