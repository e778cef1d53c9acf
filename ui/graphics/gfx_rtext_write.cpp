// Writing a text and its runs as markup. The tag form nests its tags in a
// fixed order (B, I, U, STRIKE, SUP, SUB, the capitals SPAN, FONT, the
// background SPAN, the user tags) and so closes everything inside a style
// that changes and opens it again; the control-word form writes only the
// words that changed. Neither closes what is open at the end: the style
// state tells the next piece where the style stands.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ui/graphics/gfx_rtext.h"
#include "ui/graphics/internal/gfx_text_internal.h"
#include "zarevud/rtlcore/memmgr.h"

// Turns a text and its list of runs into markup in one new buffer. The writing entries all end in
// write(), which walks the runs along the text, has write_tag_changes() or write_ctrl_changes()
// find what separates a run from the last one whose changes were written, and then adds the run's
// text, picture or symbol. The run below stands for no style and is the starting point without a
// state. The state handed back is a pointer to a run, not a copy, so that run must stay alive
// until the next piece is written.
const ui_rtext_run UI_RTEXT_DEFAULT_RUN = {-1, -1, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0, nullptr};

namespace {

// A growing wide text: room for the text's length plus one at first, then
// the larger of twice the size and the size plus what must be added.
struct Output {
    char16_t* data = nullptr;
    size_t length = 0;
    size_t size = 0;

    explicit Output(size_t initial) : data(static_cast<char16_t*>(getmem(sizeof(char16_t) * initial))), size(initial) {}

    // Grows when the n units and the NUL no longer fit: with size 16, length 10 and n 7, 18
    // exceeds 16 and the size becomes max(32, 24) = 32.
    void append(const char16_t* text, size_t n)
    {
        if (length + n + 1 > size) {
            const size_t grown = std::max(2 * size, size + n + 1);
            data = static_cast<char16_t*>(relocmem(data, sizeof(char16_t) * grown));
            size = grown;
        }
        std::memcpy(data + length, text, sizeof(char16_t) * n);
        length += n;
        data[length] = 0;
    }
    void append(char16_t c) { append(&c, 1); }
    void append_ascii(const char* text)
    {
        while (*text != 0)
            append(static_cast<char16_t>(static_cast<unsigned char>(*text++)));
    }
    void printf(const char* format, int a, int b = 0, int c = 0)
    {
        char buffer[64];
        (void)std::snprintf(buffer, sizeof buffer, format, a, b, c);
        append_ascii(buffer);
    }
    // Trims the block to the text and its NUL and hands it over; Output has no destructor to free
    // it. size keeps its old value, so no append may follow.
    char16_t* finish()
    {
        data = static_cast<char16_t*>(relocmem(data, sizeof(char16_t) * (length + 1)));
        // Covers a text to which nothing was appended, so that no NUL stands yet.
        data[length] = 0;
        return data;
    }
};

// Red is the lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF. Callers test for
// -1, no colour, first.
int red(int32_t colour)
{
    return colour & 0xFF;
}
int green(int32_t colour)
{
    return (colour >> 8) & 0xFF;
}
int blue(int32_t colour)
{
    return (colour >> 16) & 0xFF;
}

uint32_t user_flag(int32_t n)
{
    return UI_RTEXT_USER1 << (n - 1);
}

bool has_user(const ui_rtext_run& run, int32_t n)
{
    return (run.flags & user_flag(n)) != 0;
}

// ---- The tag form ----------------------------------------------------------------------
struct StyleTag {
    // A mask: the U row tests two flags, so a change between plain and spell-check underline
    // counts as a difference.
    uint32_t tested;
    const char* open;
    const char* close;
};

// Row order is nesting order, outermost first. open_style_row() knows the U row by its index 2, so
// moving that row means changing it there too.
constexpr StyleTag kStyleTags[] = {
    {UI_RTEXT_BOLD, "<B>", "</B>"},
    {UI_RTEXT_ITALIC, "<I>", "</I>"},
    {UI_RTEXT_UNDERLINE | UI_RTEXT_SPELLCHECK, "<U>", "</U>"},
    {UI_RTEXT_STRIKE, "<STRIKE>", "</STRIKE>"},
    {UI_RTEXT_SUPERSCRIPT, "<SUP>", "</SUP>"},
    {UI_RTEXT_SUBSCRIPT, "<SUB>", "</SUB>"},
    {UI_RTEXT_CAPITALS, "<SPAN style=\"text-transform:uppercase\">", "</SPAN>"},
};
constexpr int32_t kStyleRows = 7;

// The spell-check U adds its flag to what is in force, so a run with both
// underlines opens the plain U first; one "</U>" ends both.
void open_style_row(Output* out, int32_t row, const ui_rtext_run& run)
{
    const uint32_t both = UI_RTEXT_UNDERLINE | UI_RTEXT_SPELLCHECK;
    if (row != 2 || (run.flags & UI_RTEXT_SPELLCHECK) == 0) {
        out->append_ascii(kStyleTags[row].open);
        return;
    }
    if ((run.flags & both) == both)
        out->append_ascii(kStyleTags[row].open);
    out->append_ascii("<U spellcheck=true>");
}

// Finds the outermost level where the runs differ, closes from the inside out to it and opens
// inwards again. From bold, underlined and red to underlined and red, row 0 differs: FONT, U and B
// close, then U and FONT open.
void write_tag_changes(Output* out, const ui_rtext_run& previous, const ui_rtext_run& run)
{
    int32_t row = 0;
    while (row < kStyleRows && (previous.flags & kStyleTags[row].tested) == (run.flags & kStyleTags[row].tested))
        ++row;
    const bool row_differs = row < kStyleRows;
    // A differing style row encloses colours and user tags, so these count as changed and kept
    // stays 0.
    bool foreground = true;
    bool background = true;
    int32_t kept = 0;
    if (!row_differs) {
        foreground = previous.foreground != run.foreground;
        // The background SPAN sits inside FONT, so a new foreground reopens it even when its own
        // colour stays.
        background = foreground || previous.background != run.background;
        if (!foreground && !background) {
            // kept counts the leading user slots that match, both off or both on with one value.
            // If only slot 3 changes, kept ends at 2 and slots 1 and 2 stay open.
            while (kept < UI_RTEXT_USER_COUNT && has_user(previous, kept + 1) == has_user(run, kept + 1) &&
                   (!has_user(run, kept + 1) || previous.user[kept] == run.user[kept]))
                ++kept;
        }
    }
    // A user tag without a value ends its slot; the highest closes first, the reverse of the
    // opening loop.
    for (int32_t n = UI_RTEXT_USER_COUNT; n > kept; --n)
        if (has_user(previous, n))
            out->printf("<USER%d>", n);
    if (background && previous.background != -1)
        out->append_ascii("</SPAN>");
    if (foreground && previous.foreground != -1)
        out->append_ascii("</FONT>");
    if (row_differs) {
        for (int32_t i = kStyleRows - 1; i >= row; --i)
            if ((previous.flags & kStyleTags[i].tested) != 0)
                out->append_ascii(kStyleTags[i].close);
        for (int32_t i = row; i < kStyleRows; ++i)
            if ((run.flags & kStyleTags[i].tested) != 0)
                open_style_row(out, i, run);
    }
    if (foreground && run.foreground != -1)
        out->printf("<FONT color=#%02x%02x%02x>", red(run.foreground), green(run.foreground), blue(run.foreground));
    if (background && run.background != -1)
        out->printf("<SPAN style=\"background:#%02x%02x%02x\">", red(run.background), green(run.background),
                    blue(run.background));
    for (int32_t n = kept + 1; n <= UI_RTEXT_USER_COUNT; ++n) {
        if (has_user(run, n)) {
            char buffer[32];
            (void)std::snprintf(buffer, sizeof buffer, "<USER%d%08x>", n, static_cast<unsigned>(run.user[n - 1]));
            out->append_ascii(buffer);
        }
    }
}

// The three characters that could begin an entity or bound a tag go out as entities; the others,
// line feeds included, pass unchanged.
void write_tag_text(Output* out, const char16_t* text, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        switch (text[i]) {
        case u'&':
            out->append_ascii("&amp;");
            break;
        case u'<':
            out->append_ascii("&lt;");
            break;
        case u'>':
            out->append_ascii("&gt;");
            break;
        default:
            out->append(text[i]);
        }
    }
}

// ---- The control-word form -----------------------------------------------------------------
void write_switch(Output* out, const ui_rtext_run& previous, const ui_rtext_run& run, uint32_t flag, const char* on,
                  const char* off)
{
    if ((previous.flags & flag) != (run.flags & flag))
        out->append_ascii((run.flags & flag) != 0 ? on : off);
}

// "\ul" replaces the spell-check underline and "\ulspell" adds to what is
// in force: before "\ulspell" the plain underline is started or ended as the
// run has it.
void write_underline_change(Output* out, const ui_rtext_run& previous, const ui_rtext_run& run)
{
    const uint32_t underlines = UI_RTEXT_UNDERLINE | UI_RTEXT_SPELLCHECK;
    if ((previous.flags & underlines) == (run.flags & underlines))
        return;
    const bool underline = (run.flags & UI_RTEXT_UNDERLINE) != 0;
    if ((run.flags & UI_RTEXT_SPELLCHECK) == 0) {
        out->append_ascii(underline ? "\\ul" : "\\ulnone");
        return;
    }
    if (underline != ((previous.flags & UI_RTEXT_UNDERLINE) != 0))
        out->append_ascii(underline ? "\\ul" : "\\ulnone");
    out->append_ascii("\\ulspell");
}

// Control words do not nest, so each property is compared on its own and an unchanged one is left
// alone: bold red to plain red writes only \b0.
void write_ctrl_changes(Output* out, const ui_rtext_run& previous, const ui_rtext_run& run)
{
    write_switch(out, previous, run, UI_RTEXT_BOLD, "\\b", "\\b0");
    write_switch(out, previous, run, UI_RTEXT_ITALIC, "\\i", "\\i0");
    write_underline_change(out, previous, run);
    write_switch(out, previous, run, UI_RTEXT_STRIKE, "\\strike", "\\strike0");
    const uint32_t scripts = UI_RTEXT_SUPERSCRIPT | UI_RTEXT_SUBSCRIPT;
    // One word moves between the scripts: superscript to subscript writes \sub with no \nosupersub
    // before it. With both flags set, superscript wins.
    if ((previous.flags & scripts) != (run.flags & scripts))
        out->append_ascii((run.flags & UI_RTEXT_SUPERSCRIPT) != 0 ? "\\super"
                          : (run.flags & UI_RTEXT_SUBSCRIPT) != 0 ? "\\sub"
                                                                  : "\\nosupersub");
    write_switch(out, previous, run, UI_RTEXT_CAPITALS, "\\caps", "\\caps0");
    if (previous.foreground != run.foreground) {
        if (run.foreground == -1)
            out->append_ascii("\\cf0");
        else
            out->printf("\\cf%02x%02x%02x", red(run.foreground), green(run.foreground), blue(run.foreground));
    }
    if (previous.background != run.background) {
        if (run.background == -1)
            out->append_ascii("\\cb0");
        else
            out->printf("\\cb%02x%02x%02x", red(run.background), green(run.background), blue(run.background));
    }
    if (((previous.flags | run.flags) & UI_RTEXT_USERS) == 0)
        return;
    for (int32_t n = 1; n <= UI_RTEXT_USER_COUNT; ++n) {
        if (has_user(run, n) && (!has_user(previous, n) || previous.user[n - 1] != run.user[n - 1])) {
            char buffer[32];
            (void)std::snprintf(buffer, sizeof buffer, "\\user%d%08x", n, static_cast<unsigned>(run.user[n - 1]));
            out->append_ascii(buffer);
        } else if (has_user(previous, n) && !has_user(run, n)) {
            out->printf("\\user%d", n);
        }
    }
}

// A backslash starts a control word, so one in the text is doubled: a\b becomes a\\b.
void write_ctrl_text(Output* out, const char16_t* text, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        out->append(text[i]);
        if (text[i] == u'\\')
            out->append(u'\\');
    }
}

// ---- Both ------------------------------------------------------------------------------------
enum class Form { Tags, ControlWords };

// The symbol token of a picture run that is a symbol: start, name, end.
void write_symbol(Output* out, const ui_text_format* symbols, char16_t number)
{
    if (symbols == nullptr)
        return;
    if (symbols->token_start != 0)
        out->append(symbols->token_start);
    // The character itself is the symbol's number, counted from 1, so 1 takes symbol_names[0]. Out
    // of range or with a null name, just the start and end characters go out.
    if (number >= 1 && number <= symbols->symbol_count && symbols->symbol_names != nullptr &&
        symbols->symbol_names[number - 1] != nullptr)
        out->append_ascii(symbols->symbol_names[number - 1]);
    if (symbols->token_end != 0)
        out->append(symbols->token_end);
}


// Does the work for both forms. markup is written without a test here; the null checks are in
// _ui_rtext_to_markup_ex().
void write(Form form, const char16_t* text, const ui_text_format* symbols, const ui_rtext_run* first,
           const ui_rtext_run** state, char16_t** markup)
{
    const int32_t length = gfx_text_length(text);
    Output out(static_cast<size_t>(length) + 1);
    if (first == nullptr) {
        out.append(text, static_cast<size_t>(length));
        *markup = out.finish();
        if (state != nullptr)
            *state = nullptr;
        return;
    }
    const ui_rtext_run* previous = state != nullptr && *state != nullptr ? *state : &UI_RTEXT_DEFAULT_RUN;
    // written is what goes back to the caller. It stays as it came in, null included, when no run
    // writes a change, while previous falls back to the default run.
    const ui_rtext_run* written = state != nullptr ? *state : nullptr;
    int32_t at = 0;
    for (const ui_rtext_run* run = first; run != nullptr && at < length; run = run->next) {
        const bool picture = (run->flags & UI_RTEXT_PICTURE) != 0;
        const bool symbol = picture && (run->flags & UI_RTEXT_SYMBOL) != 0;
        // The changes are gathered apart, so that their length tells whether anything was written
        // and whether a closing space is due.
        Output changes(16);
        if (form == Form::Tags)
            write_tag_changes(&changes, *previous, *run);
        else
            write_ctrl_changes(&changes, *previous, *run);
        if (changes.length > 0) {
            // A space ends the words, also before a symbol token, which a
            // reader would otherwise take into the last word.
            if (form == Form::ControlWords && (!picture || symbol))
                changes.append(u' ');
            out.append(changes.data, changes.length);
            previous = run;
            written = run;
        }
        freemem(changes.data);
        const int32_t left = length - at;
        // Length 0 means the rest of the text, and a longer run is cut to it: with 4 units left,
        // lengths 0 and 9 both give 4.
        const int32_t share = run->length == 0 || run->length >= left ? left : run->length;
        if (symbol) {
            write_symbol(&out, symbols, text[at]);
        } else if (picture) {
            // The whole share goes into the picture token, ended by the quote or a space. \pict
            // begins with a backslash and so ends the words before it, which is why they got no
            // space above.
            out.append_ascii(form == Form::Tags ? "<IMG src=\"" : "\\pict");
            out.append(text + at, static_cast<size_t>(share));
            out.append_ascii(form == Form::Tags ? "\">" : " ");
        } else if (form == Form::Tags) {
            write_tag_text(&out, text + at, share);
        } else {
            write_ctrl_text(&out, text + at, share);
        }
        at += share;
    }
    *markup = out.finish();
    if (state != nullptr)
        *state = written;
}

} // namespace

// *markup becomes a new block that the caller owns and releases with freemem. state may be null
// when no further piece follows.
int _ui_rtext_write_tags(const char16_t* text, const ui_text_format* symbols, const ui_rtext_run* first,
                         const ui_rtext_run** state, char16_t** markup)
{
    write(Form::Tags, text, symbols, first, state, markup);
    return 0;
}

int _ui_rtext_write_ctrl(const char16_t* text, const ui_text_format* symbols, const ui_rtext_run* first,
                         const ui_rtext_run** state, char16_t** markup)
{
    write(Form::ControlWords, text, symbols, first, state, markup);
    return 0;
}

int _ui_rtext_to_markup_ex(const char16_t* text, const ui_text_format* symbols, int32_t flags,
                           const ui_rtext_run* first, const ui_rtext_run** state, char16_t** markup)
{
    if (text == nullptr || markup == nullptr)
        return -1;
    return (flags & UI_RTEXT_FLAG_CONTROL_WORDS) != 0 ? _ui_rtext_write_ctrl(text, symbols, first, state, markup)
                                                      : _ui_rtext_write_tags(text, symbols, first, state, markup);
}

// Any kind but UI_RTEXT_CONTROL_WORDS gives tags. No symbol table is passed on, so a symbol run
// leaves no token.
int _ui_rtext_to_markup(const char16_t* text, int32_t kind, const ui_rtext_run* first, const ui_rtext_run** state,
                        char16_t** markup)
{
    return _ui_rtext_to_markup_ex(text, nullptr, kind == UI_RTEXT_CONTROL_WORDS ? UI_RTEXT_FLAG_CONTROL_WORDS : 0,
                                  first, state, markup);
}

// Reads next before the run that holds it is freed, and clears *first, so a second call finds an
// empty list and answers 0. A state pointing into the list must not be used afterwards.
int _ui_rtext_free_runs(ui_rtext_run** first)
{
    if (first == nullptr)
        return -1;
    ui_rtext_run* run = *first;
    while (run != nullptr) {
        ui_rtext_run* next = run->next;
        freemem(run);
        run = next;
    }
    *first = nullptr;
    return 0;
}
