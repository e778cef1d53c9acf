// Reading markup back into a plain text and runs. Each style change starts
// a new run only when the current one already covers characters, so tags
// that follow each other change one run in place. Markup comes from
// outside (resources, clipboards): nothing in it is trusted, every read
// stays inside the text, and anything not understood is kept as text
// (tags) or dropped (control words).
#include <cstring>

#include "ui/graphics/gfx_rtext.h"
#include "ui/graphics/internal/gfx_text_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Turns markup into a plain text and a list of style runs in one pass from left to right. Each of
// the two scanners, read_tags and read_ctrl, calls start, sends characters to a Reader with emit,
// hands tags or words to read_tag or read_word, and ends with flush and finish. The Reader holds
// the shared state: the output buffer, the current run and the characters not yet added to that
// run's length. Style setters compare first and touch the list only on a real change. Without a
// first run the same scan yields the text alone.
constexpr int32_t kNoColour = -1;

// Folds the ASCII letters a to z only; other characters come back unchanged, which is enough for
// the ASCII words compared here.
char16_t upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool is_rtf_space(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

bool is_hex(char16_t c)
{
    const char16_t u = upper(c);
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F');
}

// True when text[0..n) begins with the ASCII word (case ignored or not).
bool begins(const char16_t* text, int32_t n, const char* word, bool ignore_case)
{
    const int32_t length = static_cast<int32_t>(std::strlen(word));
    // This test comes before the loop so that the comparison stays inside the n characters given,
    // which need not be followed by a terminator.
    if (n < length)
        return false;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t a = ignore_case ? upper(text[i]) : text[i];
        const char16_t b = static_cast<char16_t>(ignore_case ? upper(static_cast<char16_t>(word[i])) : word[i]);
        if (a != b)
            return false;
    }
    return true;
}

// The whole content has to match, so "b" equals the tag word "B" while "BR" does not.
bool equals(const char16_t* text, int32_t n, const char* word)
{
    return n == static_cast<int32_t>(std::strlen(word)) && begins(text, n, word, true);
}

// The reader's state: the plain text, the current run (none when only the
// text is wanted), its characters not yet counted, and which of the two
// SPANs (capitals, background) opened last.
struct Reader {
    // Owned by the reader from start until finish hands the block to the caller.
    char16_t* plain;
    int32_t written = 0;
    ui_rtext_run* run;
    int32_t pending = 0;
    // Lets close_span decide which of two open spans a closing tag ends. It starts false, so if
    // the starting style has both capitals and a background, the background is closed first.
    bool capitals_latest = false;

    // There is no bounds check: start sizes the buffer for the whole markup, and each character
    // emitted stands for at least one markup character consumed. New code that emits more than it
    // consumes would overrun the buffer.
    void emit(char16_t c)
    {
        plain[written++] = c;
        ++pending;
    }
    void flush()
    {
        if (run != nullptr)
            run->length += pending;
        pending = 0;
    }
    // The run a style change applies to: a new copy of the current one when
    // that already covers characters.
    ui_rtext_run* changing()
    {
        // The flush must come before the length test, or characters still pending would take on
        // the new style. In "ab<B><I>c" the first tag finds length 2 and appends a run, the second
        // finds length 0 and reuses it, so the result is two runs. The run must not be null here;
        // the setters test that first.
        flush();
        if (run->length == 0)
            return run;
        auto* fresh = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
        *fresh = *run;
        fresh->length = 0;
        fresh->next = nullptr;
        run->next = fresh;
        run = fresh;
        return run;
    }
    void set_flags(uint32_t set, uint32_t clear)
    {
        if (run == nullptr)
            return;
        // Clearing comes before setting, and an unchanged result starts no run, so a repeated
        // "<B>" does not split the text.
        const uint32_t flags = (run->flags & ~clear) | set;
        if (flags != run->flags)
            changing()->flags = flags;
    }
    void set_foreground(int32_t colour)
    {
        if (run != nullptr && run->foreground != colour)
            changing()->foreground = colour;
    }
    void set_background(int32_t colour)
    {
        if (run != nullptr && run->background != colour) {
            changing()->background = colour;
            // A newly set background is now the span opened last, so the next closing tag ends it
            // before the capitals.
            if (colour != kNoColour)
                capitals_latest = false;
        }
    }
    void set_user(int32_t n, bool on, int32_t value)
    {
        if (run == nullptr)
            return;
        // n must be 1 to 8, as it selects both the flag bit and the array element: user 3 has flag
        // 0x10000 << 2 = 0x40000 and its value in user[2].
        const uint32_t flag = UI_RTEXT_USER1 << (n - 1);
        // Both the flag and the value must already match for the call to be skipped; a new value
        // under a set flag still needs a run of its own.
        if (on == ((run->flags & flag) != 0) && run->user[n - 1] == value)
            return;
        ui_rtext_run* target = changing();
        target->flags = on ? target->flags | flag : target->flags & ~flag;
        target->user[n - 1] = value;
    }
    // A picture run holding the name, then a run without the picture flag.
    void picture(const char16_t* name, int32_t n)
    {
        // When only the text is wanted the image name is left out, so that text can be shorter
        // than the one produced together with runs.
        if (run == nullptr || n <= 0)
            return;
        ui_rtext_run* target = changing();
        target->flags |= UI_RTEXT_PICTURE;
        for (int32_t i = 0; i < n; ++i)
            emit(name[i]);
        flush();
        // The flush has just given the picture run a length above 0, so this call appends a new
        // run and the name keeps its flag. If no text follows, the list ends with this empty run.
        changing()->flags &= ~UI_RTEXT_PICTURE;
    }
    void close_span()
    {
        if (run == nullptr)
            return;
        // Both kinds of span share one closing tag. With a background opened first and capitals
        // second, the first "/SPAN" ends the capitals and the next one the background; with
        // neither in force the tag changes nothing.
        const bool capitals = (run->flags & UI_RTEXT_CAPITALS) != 0;
        const bool background = run->background != kNoColour;
        if (capitals && (!background || capitals_latest)) {
            set_flags(0, UI_RTEXT_CAPITALS);
            capitals_latest = false;
        } else if (background) {
            set_background(kNoColour);
            // Once the background is gone, capitals are the one span that can still be open.
            capitals_latest = capitals;
        }
    }
};

void start(Reader* reader, const char16_t* markup, int32_t length, ui_rtext_run* first)
{
    // Room for the longest possible result, when no markup is removed, plus the terminator; finish
    // cuts the block down to the real length.
    reader->plain = static_cast<char16_t*>(getmem(sizeof(char16_t) * (static_cast<size_t>(length) + 1)));
    reader->run = first;
    if (first != nullptr) {
        // The caller's colours, flags and user values stay as the starting style. Length and link
        // are reset because flush adds to the length and the list grows from this run.
        first->length = 0;
        first->next = nullptr;
    }
    (void)markup;
}

void finish(Reader* reader, ui_rtext_run** last, char16_t** plain)
{
    // Length 0 means the rest of the text, so the final run's count is dropped: "ab<B>c" gives
    // lengths 2 and 0, not 2 and 1.
    if (reader->run != nullptr)
        reader->run->length = 0;
    if (last != nullptr)
        *last = reader->run;
    // The terminator is written before the block is resized, and the caller gets the pointer that
    // the resizing returns because the block may move.
    reader->plain[reader->written] = 0;
    *plain = static_cast<char16_t*>(relocmem(reader->plain, sizeof(char16_t) * (static_cast<size_t>(reader->written) + 1)));
}


// The colour of the hexadecimal digits at text[0..n) up to the first other
// character, or -1.
int32_t leading_colour(const char16_t* text, int32_t n)
{
    // Stopping at the first other character leaves out the quote that ends a style attribute:
    // FFCC00 followed by a quote counts six digits and gives 0x0100CCFF. A count other than 2, 3,
    // 4 or 6 gives -1.
    int32_t digits = 0;
    while (digits < n && is_hex(text[digits]))
        ++digits;
    return _ui_rtext_parse_color(text, digits);
}

// A user tag or word after its "USER" / "user": 5 characters clear, 13 set.
void read_user(Reader* reader, const char16_t* word, int32_t n)
{
    // The digit is limited to 1 to 8 here because set_user uses it as an array index without
    // checking it again.
    if (n < 5 || word[4] < u'1' || word[4] > u'8')
        return;
    const int32_t user = word[4] - u'0';
    uint32_t value = 0;
    // The length tells the two forms apart: "user3" clears user 3, while "user30000002A", 5 plus 8
    // characters, sets it to 42. Other lengths and bad digits change nothing.
    if (n == 5)
        reader->set_user(user, false, 0);
    else if (n == 13 && _ui_rtext_parse_hex(word + 5, 8, &value) == 0)
        reader->set_user(user, true, static_cast<int32_t>(value));
}

bool symbol_named_sup(const ui_text_format* symbols)
{
    // With these token characters "<SUP>" is also how a symbol of that name is written, and the
    // symbol takes precedence over superscript. The name must be exactly "SUP", although the tag
    // itself is matched without regard to case.
    if (symbols == nullptr || symbols->token_start != u'<' || symbols->token_end != u'>' ||
        symbols->symbol_names == nullptr)
        return false;
    for (int32_t i = 0; i < symbols->symbol_count; ++i)
        if (symbols->symbol_names[i] != nullptr && std::strcmp(symbols->symbol_names[i], "SUP") == 0)
            return true;
    return false;
}

// Acts on a tag's content: false when the tag is not one of the form's and
// stays in the text.
bool read_tag(Reader* reader, const char16_t* tag, int32_t n, const ui_text_format* symbols)
{
    static constexpr const char* kCapitals = "SPAN style=\"text-transform:uppercase\"";
    static constexpr const char* kFont = "FONT color=";
    static constexpr const char* kBackground = "SPAN style=\"background:";
    static constexpr const char* kImage = "IMG src=\"";
    struct Switch {
        const char* content;
        uint32_t set;
        uint32_t clear;
    };
    // Tags that do no more than change flags, each matched as a whole. "/U" clears both kinds of
    // underline because they share that closing tag, and "/SUP" and "/SUB" each clear both
    // positions.
    static constexpr Switch kSwitches[] = {
        {"B", UI_RTEXT_BOLD, 0},
        {"I", UI_RTEXT_ITALIC, 0},
        {"U", UI_RTEXT_UNDERLINE, 0},
        {"/B", 0, UI_RTEXT_BOLD},
        {"/I", 0, UI_RTEXT_ITALIC},
        {"/U", 0, UI_RTEXT_UNDERLINE | UI_RTEXT_SPELLCHECK},
        {"U spellcheck=true", UI_RTEXT_SPELLCHECK, 0},
        {"STRIKE", UI_RTEXT_STRIKE, 0},
        {"/STRIKE", 0, UI_RTEXT_STRIKE},
        {"SUB", UI_RTEXT_SUBSCRIPT, UI_RTEXT_SUPERSCRIPT},
        {"/SUP", 0, UI_RTEXT_SUPERSCRIPT | UI_RTEXT_SUBSCRIPT},
        {"/SUB", 0, UI_RTEXT_SUPERSCRIPT | UI_RTEXT_SUBSCRIPT},
    };
    for (const Switch& s : kSwitches) {
        if (equals(tag, n, s.content)) {
            reader->set_flags(s.set, s.clear);
            return true;
        }
    }
    if (equals(tag, n, "SUP")) {
        // Returning false makes read_tags keep the characters as text, so the symbol token
        // survives in the plain text.
        if (symbol_named_sup(symbols))
            return false;
        reader->set_flags(UI_RTEXT_SUPERSCRIPT, UI_RTEXT_SUBSCRIPT);
        return true;
    }
    if (equals(tag, n, kCapitals)) {
        // Capitals already in force do not count as opened again, so the order close_span relies
        // on stays as it was.
        if (reader->run != nullptr && (reader->run->flags & UI_RTEXT_CAPITALS) == 0) {
            reader->set_flags(UI_RTEXT_CAPITALS, 0);
            reader->capitals_latest = true;
        }
        return true;
    }
    if (equals(tag, n, "/FONT")) {
        // No earlier colour is remembered: after nested FONT tags the first "/FONT" leaves the
        // text without a foreground, not with the outer colour.
        reader->set_foreground(kNoColour);
        return true;
    }
    if (equals(tag, n, "/SPAN")) {
        reader->close_span();
        return true;
    }
    const int32_t font_length = static_cast<int32_t>(std::strlen(kFont));
    // The strict comparison guarantees that the character at font_length, read next, lies within
    // the tag. A colour without "#" or with a wrong digit count changes nothing, yet the tag is
    // still removed from the text.
    if (n > font_length && begins(tag, n, kFont, true)) {
        if (tag[font_length] == u'#') {
            const int32_t colour = leading_colour(tag + font_length + 1, n - font_length - 1);
            if (colour != kNoColour)
                reader->set_foreground(colour);
        }
        return true;
    }
    const int32_t background_length = static_cast<int32_t>(std::strlen(kBackground));
    if (n > background_length && begins(tag, n, kBackground, true)) {
        if (tag[background_length] == u'#') {
            const int32_t colour = leading_colour(tag + background_length + 1, n - background_length - 1);
            if (colour != kNoColour)
                reader->set_background(colour);
        }
        return true;
    }
    const int32_t image_length = static_cast<int32_t>(std::strlen(kImage));
    if (n >= image_length && begins(tag, n, kImage, true)) {
        // The name lies between the quotes; nothing when there is none.
        if (n > image_length)
            reader->picture(tag + image_length, n - image_length - 1);
        return true;
    }
    if (begins(tag, n, "USER", true) && n >= 5) {
        read_user(reader, tag, n);
        return true;
    }
    return false;
}

void read_tags(const char16_t* markup, const ui_text_format* symbols, ui_rtext_run* first, ui_rtext_run** last,
               char16_t** plain)
{
    const int32_t length = gfx_text_length(markup);
    Reader reader{};
    start(&reader, markup, length, first);
    int32_t i = 0;
    while (i < length) {
        const char16_t c = markup[i];
        // Just these three entities are decoded, in lower case; another "&" stands for itself.
        // Decoded characters are not scanned again, so "&amp;lt;" yields the text "&lt;" and not
        // "<".
        if (c == u'&') {
            const char16_t* rest = markup + i;
            const int32_t left = length - i;
            if (begins(rest, left, "&lt;", false)) {
                reader.emit(u'<');
                i += 4;
            } else if (begins(rest, left, "&gt;", false)) {
                reader.emit(u'>');
                i += 4;
            } else if (begins(rest, left, "&amp;", false)) {
                reader.emit(u'&');
                i += 5;
            } else {
                reader.emit(u'&');
                ++i;
            }
            continue;
        }
        if (c != u'<') {
            reader.emit(c);
            ++i;
            continue;
        }
        reader.flush();
        int32_t end = i + 1;
        // Stopping at another "<" keeps a stray one from swallowing a later tag: in "a < b <B>c"
        // the first stays as text and "<B>" is still recognised.
        while (end < length && markup[end] != u'>' && markup[end] != u'<')
            ++end;
        if (end >= length || markup[end] == u'<' ||
            !read_tag(&reader, markup + i + 1, end - i - 1, symbols)) {
            // One character is consumed, so what follows the "<" is scanned normally and entities
            // inside an unknown tag are still decoded.
            reader.emit(u'<');
            ++i;
            continue;
        }
        i = end + 1;
    }
    reader.flush();
    finish(&reader, last, plain);
}

// A control word: the characters taken by the first matching row.
int32_t read_word(Reader* reader, const char16_t* word, int32_t n)
{
    // The return value says how many of the n characters were used; read_ctrl reads the others
    // again as text. Words match by their beginning, so a longer form such as "b0" has to be
    // tested before its short form takes effect.
    struct Toggle {
        const char* word;
        const char* off;
        uint32_t flag;
    };
    static constexpr Toggle kToggles[] = {
        {"b", "b0", UI_RTEXT_BOLD},
        {"i", "i0", UI_RTEXT_ITALIC},
    };
    for (const Toggle& t : kToggles) {
        if (!begins(word, n, t.word, false))
            continue;
        if (begins(word, n, t.off, false)) {
            reader->set_flags(0, t.flag);
            // Switching off uses just the word's own length: "\b0x" ends bold and leaves "x" as
            // text, whereas switching on takes the whole word.
            return 2;
        }
        reader->set_flags(t.flag, 0);
        return n;
    }
    // The longer words are tested first because both begin with "ul". "ulnone" ends either
    // underline, while "ulspell" leaves a plain underline in force.
    if (begins(word, n, "ul", false)) {
        if (begins(word, n, "ulspell", false)) {
            reader->set_flags(UI_RTEXT_SPELLCHECK, 0);
            return 7;
        }
        if (begins(word, n, "ulnone", false)) {
            reader->set_flags(0, UI_RTEXT_UNDERLINE | UI_RTEXT_SPELLCHECK);
            return 6;
        }
        // A plain underline replaces the spell-check underline, as written.
        reader->set_flags(UI_RTEXT_UNDERLINE, UI_RTEXT_SPELLCHECK);
        return n;
    }
    if (begins(word, n, "strike", false)) {
        if (begins(word, n, "strike0", false)) {
            reader->set_flags(0, UI_RTEXT_STRIKE);
            return 7;
        }
        reader->set_flags(UI_RTEXT_STRIKE, 0);
        return n;
    }
    // Superscript and subscript exclude each other, so each clears the other's flag; "nosupersub"
    // clears both.
    if (begins(word, n, "super", false)) {
        reader->set_flags(UI_RTEXT_SUPERSCRIPT, UI_RTEXT_SUBSCRIPT);
        return n;
    }
    if (begins(word, n, "sub", false)) {
        reader->set_flags(UI_RTEXT_SUBSCRIPT, UI_RTEXT_SUPERSCRIPT);
        return n;
    }
    if (begins(word, n, "nosupersub", false)) {
        reader->set_flags(0, UI_RTEXT_SUPERSCRIPT | UI_RTEXT_SUBSCRIPT);
        return n;
    }
    if (begins(word, n, "caps", false)) {
        if (begins(word, n, "caps0", false)) {
            reader->set_flags(0, UI_RTEXT_CAPITALS);
            return 5;
        }
        // capitals_latest needs no update here, because it is read by close_span alone and this
        // form has no closing span.
        reader->set_flags(UI_RTEXT_CAPITALS, 0);
        return n;
    }
    const bool foreground = begins(word, n, "cf", false);
    if (foreground || begins(word, n, "cb", false)) {
        // A "0" means no colour unless at least two hexadecimal digits follow it. "cf00F" is read
        // as three digits and gives blue, 0x01FF0000, while "cf0A" removes the colour and leaves
        // "A" as text.
        if (n > 2 && word[2] == u'0' && (n == 3 || !(is_hex(word[3]) && n > 4 && is_hex(word[4])))) {
            if (foreground)
                reader->set_foreground(kNoColour);
            else
                reader->set_background(kNoColour);
            return 3;
        }
        // Everything after the two letters must be digits of an accepted count; otherwise the
        // colour stays as it is and the word is dropped.
        const int32_t colour = _ui_rtext_parse_color(word + 2, n - 2);
        if (colour != kNoColour) {
            if (foreground)
                reader->set_foreground(colour);
            else
                reader->set_background(colour);
        }
        return n;
    }
    if (begins(word, n, "pict", false)) {
        reader->picture(word + 4, n - 4);
        return n;
    }
    if (begins(word, n, "user", false))
        read_user(reader, word, n);
    // Unknown words are used up whole, so they leave nothing in the text.
    return n;
}

void read_ctrl(const char16_t* markup, ui_rtext_run* first, ui_rtext_run** last, char16_t** plain)
{
    const int32_t length = gfx_text_length(markup);
    Reader reader{};
    start(&reader, markup, length, first);
    int32_t i = 0;
    while (i < length) {
        if (markup[i] != u'\\') {
            reader.emit(markup[i++]);
            continue;
        }
        if (i + 1 >= length)
            break; // a backslash at the very end is dropped
        // Tested before a word is looked for, since a doubled backslash is a literal one and would
        // otherwise be read as an empty word.
        if (markup[i + 1] == u'\\') {
            reader.emit(u'\\');
            i += 2;
            continue;
        }
        reader.flush();
        const int32_t word = i + 1;
        int32_t end = word;
        // White space or a backslash ends the word, so "\b\i x" holds two words. A backslash
        // followed by "~" does not end it and both characters stay in the word, which matters for
        // picture names.
        while (end < length && !is_rtf_space(markup[end]) &&
               !(markup[end] == u'\\' && (end + 1 >= length || markup[end + 1] != u'~')))
            ++end;
        i = word + read_word(&reader, markup + word, end - word);
        // One white-space character belongs to the word as its delimiter; further ones are text,
        // so "\b  x" yields a single space and "x".
        if (i < length && is_rtf_space(markup[i]))
            ++i;
    }
    reader.flush();
    finish(&reader, last, plain);
}

} // namespace

// Neither this function nor _ui_rtext_read_ctrl tests its pointers; markup and plain must not be
// null. _ui_rtext_parse makes that test for its callers.
int _ui_rtext_read_tags(const char16_t* markup, const ui_text_format* symbols, ui_rtext_run* first,
                        ui_rtext_run** last, char16_t** plain)
{
    read_tags(markup, symbols, first, last, plain);
    return 0;
}

int _ui_rtext_read_ctrl(const char16_t* markup, ui_rtext_run* first, ui_rtext_run** last, char16_t** plain)
{
    read_ctrl(markup, first, last, plain);
    return 0;
}

int _ui_rtext_parse(const char16_t* markup, const ui_text_format* symbols, int32_t flags, ui_rtext_run* first,
                    ui_rtext_run** last, char16_t** plain)
{
    if (markup == nullptr || plain == nullptr)
        return -1;
    // The symbols matter to the tag form alone, where they decide how "<SUP>" is read.
    return (flags & UI_RTEXT_FLAG_CONTROL_WORDS) != 0 ? _ui_rtext_read_ctrl(markup, first, last, plain)
                                                      : _ui_rtext_read_tags(markup, symbols, first, last, plain);
}

int _ui_rtext_from_markup(const char16_t* markup, int32_t kind, ui_rtext_run* first, ui_rtext_run** last,
                          char16_t** plain)
{
    // A kind other than UI_RTEXT_CONTROL_WORDS is read as tags. No symbols are passed, so "<SUP>"
    // means superscript here.
    return _ui_rtext_parse(markup, nullptr, kind == UI_RTEXT_CONTROL_WORDS ? UI_RTEXT_FLAG_CONTROL_WORDS : 0, first,
                           last, plain);
}

int _ui_rtext_parse_hex(const char16_t* digits, int32_t count, uint32_t* value)
{
    // Eight digits fill the 32 bits exactly, so the sum below cannot overflow. A count of 0
    // succeeds with the value 0.
    if (digits == nullptr || count < 0 || count > 8)
        return -1;
    uint32_t result = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char16_t c = upper(digits[i]);
        if (c >= u'0' && c <= u'9')
            result = result * 16 + (c - u'0');
        else if (c >= u'A' && c <= u'F')
            result = result * 16 + (c - u'A' + 10);
        else
            return -1;
    }
    // Written on success alone, so a failed call leaves the caller's variable as it was.
    if (value != nullptr)
        *value = result;
    return 0;
}

int32_t _ui_rtext_parse_color(const char16_t* digits, int32_t count)
{
    uint32_t value = 0;
    if ((count != 2 && count != 3 && count != 4 && count != 6) || _ui_rtext_parse_hex(digits, count, &value) != 0)
        return kNoColour;
    uint32_t r = 0;
    uint32_t g = 0;
    uint32_t b = 0;
    switch (count) {
    case 6:
        r = value >> 16;
        g = (value >> 8) & 0xFF;
        b = value & 0xFF;
        break;
    case 3:
        // Multiplying by 0x11 doubles a digit: "F80" gives FF, 88 and 00, which the return line
        // packs as 0x010088FF.
        r = ((value >> 8) & 0xF) * 0x11;
        g = ((value >> 4) & 0xF) * 0x11;
        b = (value & 0xF) * 0x11;
        break;
    // Four digits carry red and green, and blue stays 0: "1234" gives 0x01003412.
    case 4:
        r = value >> 8;
        g = value & 0xFF;
        break;
    default:
        r = value;
        break;
    }
    // The 01 in the top byte keeps each colour positive and so distinct from -1; black is
    // 0x01000000. Red goes into the lowest byte, the reverse of the order in which the digits are
    // written.
    return static_cast<int32_t>(0x01000000u | (b << 16) | (g << 8) | r);
}
