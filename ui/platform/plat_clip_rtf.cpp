// This module implements the RTF writer and reader of the clipboard. The
// writer puts each run in a group of its own, so that nothing carries over
// from one run to the next. The reader keeps a character state per group,
// skips the destinations that hold no text (font and style tables,
// pictures, fields' instructions, anything marked ignorable), and takes
// characters from \uN (with its fallback skipped), and from \'hh and plain
// bytes in the code page of the run's font character set (\fcharset of the
// font table) or else of the document (\ansicpg, 1252 by default), through
// the text layer's converters, so that a double-byte character written as
// two escapes reads as one.
#include "ui/platform/internal/plat_clip_rtf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "zarevud/baselib/btk_charset.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// A mark above the 24 RGB bits. end_color sets it on the colors it reads and Palette strips it
// before writing; -1 stands for no color.
constexpr int32_t COLOR_SET = 0x01000000;
constexpr int32_t BOLD_WEIGHT = 700;

// ---- Writing --------------------------------------------------------------------------

struct Palette {
    std::vector<int32_t> colors; // RGB values; index + 1 is the table entry

    // Searches the colors seen so far, so a repeated color keeps its number. The first gets 1,
    // because the writer leaves entry 0 of the table empty. Callers test for -1 beforehand: masked
    // to 24 bits it would turn into white, 0xFFFFFF.
    int index_of(int32_t color)
    {
        const int32_t rgb = color & 0xFFFFFF;
        for (size_t i = 0; i < colors.size(); ++i) {
            if (colors[i] == rgb)
                return static_cast<int>(i) + 1;
        }
        colors.push_back(rgb);
        return static_cast<int>(colors.size());
    }
};

void append_number(std::string& out, const char* word, long value)
{
    // The longest word passed, "highlight", fits with the sign and digits of any long. No
    // delimiter is written, so the caller must not go on with a digit, which would join the
    // number.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "\\%s%ld", word, value);
    out += buffer;
}

// The text's characters from start to end, escaped.
void append_text(std::string& out, const char16_t* text, size_t start, size_t end)
{
    for (size_t i = start; i < end; ++i) {
        const char16_t c = text[i];
        // Unescaped, these would start a control word or change the nesting of the groups.
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == u'\n') {
            // The LF only ends the control word, since readers drop raw line breaks. Without it a
            // following "t" would make "\part".
            out += "\\par\n";
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c >= 0x20 && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c >= 0x80) {
            // Signed 16-bit, as readers expect; "?" for those that cannot.
            append_number(out, "u", static_cast<int16_t>(c));
            out += '?';
        }
    }
}

} // namespace

// Builds the body before the header, because writing the runs fills the palette that the color
// table is made from. Null text gives a document without text, null runs a single group without
// attributes.
std::string _uint_rtf_write(const char16_t* text, const ui_rtext_run* runs, const ui_rtf_font& font)
{
    size_t length = 0;
    while (text != nullptr && text[length] != 0)
        ++length;
    Palette palette;
    std::string body;
    size_t start = 0;
    for (const ui_rtext_run* run = runs; run != nullptr && start < length; run = run->next) {
        // The last run, or one whose length is 0 or less, takes all the text left, and a length
        // past the end is cut. With 10 units and runs of 4 and 0, the groups cover 0 to 4 and 4 to
        // 10.
        const size_t end = run->next == nullptr || run->length <= 0
                               ? length
                               : std::min(length, start + static_cast<size_t>(run->length));
        body += '{';
        // Remembered to tell whether a control word was written: in a group without one, the space
        // below would count as text.
        const size_t opened = body.size();
        const uint32_t flags = run->flags;
        if (flags & UI_RTEXT_BOLD)
            body += "\\b";
        if (flags & UI_RTEXT_ITALIC)
            body += "\\i";
        if (flags & UI_RTEXT_UNDERLINE)
            body += "\\ul";
        if (flags & UI_RTEXT_STRIKE)
            body += "\\strike";
        if (flags & UI_RTEXT_CAPITALS)
            body += "\\caps";
        // The two exclude each other; superscript wins when both flags are set.
        if (flags & UI_RTEXT_SUPERSCRIPT)
            body += "\\super";
        else if (flags & UI_RTEXT_SUBSCRIPT)
            body += "\\sub";
        if (run->foreground != -1)
            append_number(body, "cf", palette.index_of(run->foreground));
        if (run->background != -1)
            append_number(body, "highlight", palette.index_of(run->background));
        // A space ends the last control word (and is no text).
        if (body.size() > opened)
            body += ' ';
        append_text(body, text, start, end);
        body += '}';
        start = end;
    }
    // Text is left here only when runs is null, as a last run takes the rest.
    if (start < length) {
        body += '{';
        append_text(body, text, start, length);
        body += '}';
    }

    std::string document = "{\\rtf1\\ansi\\ansicpg1252\\deff0";
    if (!font.face.empty()) {
        document += "{\\fonttbl{\\f0\\fnil";
        append_number(document, "fcharset", font.charset);
        document += ' ';
        // A semicolon would end the font's entry early, and the other three would break the group
        // structure.
        for (char c : font.face) {
            if (c != '\\' && c != '{' && c != '}' && c != ';')
                document += c;
        }
        document += ";}}";
    }
    if (!palette.colors.empty()) {
        // The lone semicolon closes an empty entry 0, the automatic color, which makes the
        // palette's first color \cf1.
        document += "{\\colortbl ;";
        for (int32_t rgb : palette.colors) {
            // Red is the low byte: 0x0080FF gives \red255\green128\blue0.
            append_number(document, "red", rgb & 0xFF);
            append_number(document, "green", (rgb >> 8) & 0xFF);
            append_number(document, "blue", (rgb >> 16) & 0xFF);
            document += ';';
        }
        document += '}';
    }
    document += "\n\\pard\\plain\\f0";
    // Stands outside the run groups, so they inherit it, and with a bold default font even runs
    // without the bold flag are written as bold.
    if (font.weight >= BOLD_WEIGHT)
        document += "\\b";
    document += ' ';
    document += body;
    document += "}\n";
    return document;
}

namespace {

// ---- Reading --------------------------------------------------------------------------

// Windows-1252's characters 0x80 to 0x9F; the rest of the code page is
// Latin-1.
constexpr char16_t CP1252_HIGH[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Destinations whose text is not the document's.
constexpr const char* SKIPPED_DESTINATIONS[] = {
    "fonttbl", "stylesheet", "info",     "pict",      "object",   "header",   "footer",   "headerl",
    "headerr", "headerf",    "footerl",  "footerr",   "footerf",  "fldinst",  "footnote", "annotation",
    "listtable", "listoverridetable", "revtbl", "rsidtbl", "filetbl", "themedata", "colorschememapping",
    "latentstyles", "datastore", "xmlnstbl", "generator", "pgdsctbl", "private", "bkmkstart", "bkmkend"};

// The Windows code page of a font character set (\fcharsetN); 0 for the
// sets that take the document's code page (ANSI, DEFAULT, SYMBOL).
uint32_t code_page_of_charset(long charset)
{
    // A page returned here need not have a converter: 177 gives 1255, which charset_row_of does
    // not list, so those bytes are read by the 1252 table.
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
    }
}

// The text layer's charset row of a Windows code page, -1 for 1252 (read
// by the table above, which keeps the bytes its converter leaves undefined)
// and for the pages the layer has no converter of (their bytes read as
// 1252's).
int32_t charset_row_of(uint32_t code_page)
{
    struct Row {
        uint32_t code_page;
        int32_t row;
    };
    static constexpr Row rows[] = {
        {874, 30},   {932, 47},   {936, 51},   {949, 48},   {950, 46},   {1250, 35},  {1251, 36},
        {1253, 38},  {1254, 39},  {20866, 55}, {20932, 49}, {51932, 49}, {28591, 11},
        {28592, 12}, {28593, 13}, {28594, 14}, {28595, 15}, {28596, 16}, {28597, 17}, {28598, 18},
        {28599, 19}, {28605, 25},
    };
    for (const Row& r : rows)
        if (r.code_page == code_page)
            return r.row;
    return -1;
}

// Saved at an opening brace and restored at the closing one, so what a group changes ends with it.
// Nested groups start from a copy, which keeps everything inside a skipped destination skipped. A
// color of -1 lets the base run's color through.
struct CharState {
    uint32_t flags = 0;
    int32_t foreground = -1;
    int32_t background = -1;
    long font = -1;     // \fN of the run, -1 for none
    int skip_count = 1; // \ucN: fallback bytes after \uN
    bool skipping = false;
    bool in_colors = false;
    bool in_fonts = false;
};

// run() splits the input into braces, control sequences and plain bytes. Finished characters pass
// through put(), code page bytes through put_byte() and flush_bytes(); both end in emit(), which
// extends the text and the current run together.
struct Reader {
    // Held by reference, so the document must outlive the reader.
    const std::string& in;
    size_t at = 0;
    // Empty while in the document's own group, which is how run() knows the final brace.
    std::vector<CharState> stack;
    CharState state;
    std::vector<int32_t> colors; // index 0 is "auto" (-1)
    int32_t red = 0, green = 0, blue = 0;
    bool color_started = false;
    uint32_t codepage = 1252;
    long default_font = -1;
    long defining_font = -1;                // the font table's entry being read
    std::vector<std::pair<long, uint32_t>> font_pages; // \fN and its character set's code page
    std::string bytes;                      // document bytes not converted yet, all in bytes_page
    uint32_t bytes_page = 1252;
    int pending_skip = 0; // fallback bytes of the last \uN still to skip
    std::u16string text;
    // Runs.
    ui_rtext_run* first;
    // The run being extended. Its length counts the UTF-16 units emitted into it.
    ui_rtext_run* current;
    // A copy, because emit() may overwrite the first run itself.
    ui_rtext_run base; // the default run's attributes
    bool failed = false;

    Reader(const std::string& document, ui_rtext_run* first_run)
        : in(document), first(first_run), current(first_run), base(*first_run)
    {
    }

    int32_t color_at(long index) const
    {
        // Entry 0 and numbers past the table give no color, as does a word without a number, whose
        // value is 0.
        if (index <= 0 || static_cast<size_t>(index) >= colors.size())
            return -1;
        return colors[static_cast<size_t>(index)];
    }

    void put(char16_t c)
    {
        if (state.skipping)
            return;
        if (pending_skip > 0) {
            --pending_skip;
            return;
        }
        // Waiting bytes come earlier in the document than this character, so they must be emitted
        // first.
        flush_bytes();
        emit(c);
    }

    void emit(char16_t c)
    {
        // A NUL is no text: it would end the plain text short of its runs.
        if (c == 0)
            return;
        ui_rtext_run attributes = base;
        // Flags only add to the base run's, so a document cannot switch off one that the base has.
        attributes.flags = base.flags | state.flags;
        attributes.foreground = state.foreground != -1 ? state.foreground : base.foreground;
        attributes.background = state.background != -1 ? state.background : base.background;
        if (attributes.foreground != current->foreground || attributes.background != current->background ||
            attributes.flags != current->flags ||
            std::memcmp(attributes.user, current->user, sizeof attributes.user) != 0) {
            // A run that has text is left alone and a new one begins; the first run, while still
            // empty, is rewritten in place. A plain "a" followed by a bold "bc" makes runs of 1
            // and 2 units.
            if (current->length > 0) {
                auto* next = static_cast<ui_rtext_run*>(getmem(sizeof(ui_rtext_run)));
                if (next == nullptr) {
                    // Stops the loop in run() and makes _uint_rtf_read release the runs and return
                    // -1.
                    failed = true;
                    return;
                }
                current->next = next;
                current = next;
            }
            const ui_rtext_run* link = current->next;
            *current = attributes;
            current->length = 0;
            current->next = const_cast<ui_rtext_run*>(link);
        }
        ++current->length;
        text += c;
    }

    // The code page the run's bytes are in.
    uint32_t byte_page() const
    {
        // A font's own page goes before the document's. Unlisted fonts and those with page 0 fall
        // through to \ansicpg; of several entries for one font, the first with a page counts.
        for (const auto& [font, page] : font_pages)
            if (font == state.font && page != 0)
                return page;
        return codepage;
    }

    // Bytes wait until something else comes, so that a lead byte and its
    // trail byte, each written as an escape, convert together.
    void put_byte(unsigned char byte)
    {
        if (state.skipping)
            return;
        if (pending_skip > 0) {
            --pending_skip;
            return;
        }
        const uint32_t page = byte_page();
        if (page != bytes_page)
            flush_bytes();
        bytes_page = page;
        bytes += static_cast<char>(byte);
    }

    void flush_bytes()
    {
        if (bytes.empty())
            return;
        // Without a row, or when the conversion fails, the bytes are read one by one as 1252: 0x93
        // takes table entry 19, U+201C, while 0xE9 stays U+00E9.
        const int32_t row = charset_row_of(bytes_page);
        std::vector<char16_t> units(bytes.size() + 1);
        size_t count = 0;
        if (row >= 0 && btk_charset_mbs_to_wide_buf(units.data(), units.size(), &count, bytes.data(), bytes.size(),
                                                     row) == E_OK) {
            for (size_t i = 0; i < count && units[i] != 0; ++i)
                emit(units[i]);
        } else {
            for (unsigned char byte : bytes)
                emit(byte < 0x80 || byte >= 0xA0 ? static_cast<char16_t>(byte) : CP1252_HIGH[byte - 0x80]);
        }
        bytes.clear();
    }

    void toggle(uint32_t flag, bool on)
    {
        state.flags = on ? (state.flags | flag) : (state.flags & ~flag);
    }

    void word(const std::string& name, bool has_value, long value)
    {
        // "\b" and "\b1" switch on, "\b0" switches off.
        const bool on = !has_value || value != 0;
        // Tested before the general words, because \f defines a font here instead of selecting
        // one. "\f1\fcharset204" stores font 1 with page 1251; a \fcharset before any \f is
        // ignored.
        if (state.in_fonts) {
            if (name == "f" && has_value)
                defining_font = value;
            else if (name == "fcharset" && has_value && defining_font >= 0)
                font_pages.emplace_back(defining_font, code_page_of_charset(value));
            return;
        }
        if (state.in_colors) {
            if (name == "red")
                red = static_cast<int32_t>(value), color_started = true;
            else if (name == "green")
                green = static_cast<int32_t>(value), color_started = true;
            else if (name == "blue")
                blue = static_cast<int32_t>(value), color_started = true;
            return;
        }
        if (name == "colortbl") {
            state.in_colors = true;
            // Drops stray text in the table, while run() still picks out the semicolons through
            // in_colors. The first semicolon then supplies entry 0.
            state.skipping = true;
            colors.clear();
            return;
        }
        if (name == "fonttbl") {
            state.in_fonts = true;
            state.skipping = true;
            return;
        }
        for (const char* skipped : SKIPPED_DESTINATIONS) {
            if (name == skipped) {
                state.skipping = true;
                return;
            }
        }
        if (name == "ansicpg" && has_value) {
            codepage = static_cast<uint32_t>(value);
        } else if (name == "deff" && has_value) {
            default_font = value;
            // Selected at once as well, for text that comes before any \plain or \f.
            state.font = value;
        } else if (name == "f" && has_value) {
            state.font = value;
        } else if (name == "b") {
            toggle(UI_RTEXT_BOLD, on);
        } else if (name == "i") {
            toggle(UI_RTEXT_ITALIC, on);
        } else if (name == "ul" || name == "uld" || name == "uldb" || name == "ulw" || name == "ulwave" ||
                   name == "uldash" || name == "ulth") {
            toggle(UI_RTEXT_UNDERLINE, on);
        } else if (name == "ulnone") {
            toggle(UI_RTEXT_UNDERLINE, false);
        } else if (name == "strike" || name == "striked") {
            toggle(UI_RTEXT_STRIKE, on);
        } else if (name == "caps") {
            toggle(UI_RTEXT_CAPITALS, on);
        } else if (name == "super") {
            state.flags = (state.flags & ~UI_RTEXT_SUBSCRIPT) | UI_RTEXT_SUPERSCRIPT;
        } else if (name == "sub") {
            state.flags = (state.flags & ~UI_RTEXT_SUPERSCRIPT) | UI_RTEXT_SUBSCRIPT;
        } else if (name == "nosupersub") {
            state.flags &= ~(UI_RTEXT_SUPERSCRIPT | UI_RTEXT_SUBSCRIPT);
        } else if (name == "plain") {
            state.font = default_font;
            state.flags = 0;
            state.foreground = -1;
            state.background = -1;
        } else if (name == "cf") {
            state.foreground = color_at(value);
        } else if (name == "cb" || name == "highlight" || name == "chcbpat") {
            state.background = color_at(value);
        } else if (name == "par" || name == "line") {
            put(u'\n');
        } else if (name == "tab") {
            put(u'\t');
        } else if (name == "uc" && has_value) {
            state.skip_count = static_cast<int>(value);
        } else if (name == "u" && has_value) {
            // Values above 32767 arrive negative: -10179 + 65536 = 55357, or 0xD83D. The skip
            // count is set after put(), which would otherwise swallow this character as its own
            // fallback.
            put(static_cast<char16_t>(value < 0 ? value + 65536 : value));
            pending_skip = state.skip_count;
        } else if (name == "emdash") {
            put(u'\u2014');
        } else if (name == "endash") {
            put(u'\u2013');
        } else if (name == "bullet") {
            put(u'\u2022');
        } else if (name == "lquote") {
            put(u'\u2018');
        } else if (name == "rquote") {
            put(u'\u2019');
        } else if (name == "ldblquote") {
            put(u'\u201C');
        } else if (name == "rdblquote") {
            put(u'\u201D');
        } else if (name == "bin" && has_value && value > 0) {
            // Jumps over raw data, whose bytes could look like braces or backslashes. The position
            // is already past the number and its space, and a count beyond the input stops at its
            // end.
            at = std::min(in.size(), at + static_cast<size_t>(value));
        }
    }

    static bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static int hex_digit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    void control()
    {
        if (at >= in.size())
            return;
        const char c = in[at];
        if (is_letter(c)) {
            std::string name;
            while (at < in.size() && is_letter(in[at]) && name.size() < 32)
                name += in[at++];
            bool has_value = false;
            bool negative = false;
            long value = 0;
            if (at < in.size() && in[at] == '-') {
                negative = true;
                ++at;
            }
            while (at < in.size() && in[at] >= '0' && in[at] <= '9') {
                has_value = true;
                // Caps the value at nine digits so that it cannot overflow a 32-bit long; further
                // digits are consumed but dropped, so 1234567890 reads as 123456789.
                if (value < 100000000)
                    value = value * 10 + (in[at] - '0');
                ++at;
            }
            if (negative)
                value = -value;
            // One space belongs to the control word; a second one is text.
            if (at < in.size() && in[at] == ' ')
                ++at;
            // The waiting bytes belong to the attributes in force before this word, so they
            // convert before it changes the state.
            flush_bytes();
            word(name, has_value, value);
            return;
        }
        ++at;
        switch (c) {
        case '\'': {
            const int high = at < in.size() ? hex_digit(in[at]) : -1;
            const int low = at + 1 < in.size() ? hex_digit(in[at + 1]) : -1;
            // Without two hex digits just the quote is consumed, and what follows reads as text.
            if (high >= 0 && low >= 0) {
                at += 2;
                put_byte(static_cast<unsigned char>(high * 16 + low));
            }
            break;
        }
        // The next control word still goes through word(), so a font or color table marked this
        // way is read all the same.
        case '*': state.skipping = true; break;
        case '~': put(u'\u00A0'); break;
        case '_': put(u'\u2011'); break;
        case '\n':
        case '\r': put(u'\n'); break;
        case '\\':
        case '{':
        // Kept among the waiting bytes, since a backslash or brace can be the trail byte of a lead
        // byte just before it.
        case '}': put_byte(static_cast<unsigned char>(c)); break;
        default: break; // \- and the other symbols have no text
        }
    }

    void end_color()
    {
        // color_started tells an empty entry, -1, from an explicit black, 0x01000000. Red 255,
        // green 128 and blue 0 give 0x010080FF.
        colors.push_back(color_started ? (COLOR_SET | (blue & 0xFF) << 16 | (green & 0xFF) << 8 | (red & 0xFF))
                                       : -1);
        red = green = blue = 0;
        color_started = false;
    }

    void run()
    {
        while (at < in.size() && !failed) {
            const char c = in[at];
            if (c == '{') {
                ++at;
                flush_bytes();
                stack.push_back(state);
                // An ignorable destination's mark follows the brace.
            } else if (c == '}') {
                ++at;
                // These bytes are the closing group's text, so they must convert before its state
                // is replaced.
                flush_bytes();
                // The document's own closing brace; anything after it is ignored.
                if (stack.empty())
                    return;
                state = stack.back();
                stack.pop_back();
            } else if (c == '\\') {
                ++at;
                control();
            } else if (c == '\r' || c == '\n') {
                ++at;
            } else {
                ++at;
                // Must come before put_byte(), which would drop the semicolon because the table is
                // being skipped.
                if (state.in_colors) {
                    if (c == ';')
                        end_color();
                    continue;
                }
                put_byte(static_cast<unsigned char>(c));
            }
        }
    }
};

} // namespace

// Reads the document into runs starting at first, whose attributes serve as the base, and into a
// new block for the caller to free. first->next is overwritten, so it must not own runs. On -1,
// plain is not written.
int _uint_rtf_read(const std::string& document, ui_rtext_run* first, char16_t** plain)
{
    if (first == nullptr || plain == nullptr || document.compare(0, 5, "{\\rtf") != 0)
        return -1;
    first->length = 0;
    first->next = nullptr;
    Reader reader(document, first);
    reader.colors.push_back(-1);
    // The document's own group: its state is the reader's starting one.
    reader.at = 1;
    reader.run();
    // Input that ends without its closing brace can leave bytes waiting.
    reader.flush_bytes();
    // A last run of length 0 reaches to the end of the text, which is also how the writer takes
    // it.
    reader.current->length = 0;
    auto* copy = static_cast<char16_t*>(getmem((reader.text.size() + 1) * sizeof(char16_t)));
    if (reader.failed || copy == nullptr) {
        freemem(copy);
        _ui_rtext_free_runs(&first->next);
        return -1;
    }
    std::memcpy(copy, reader.text.c_str(), (reader.text.size() + 1) * sizeof(char16_t));
    *plain = copy;
    return 0;
}
