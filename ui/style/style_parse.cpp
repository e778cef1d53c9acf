// The style definition file reader: lines from a file or from text in
// memory, section headers with states and inheritance, property lines, and
// the top-level lines (name, window colours, fonts, class defaults). Each
// line that does not read is reported with its number and adds nothing.
#include <cctype>
#include <cstring>

#include "coretools/files/dka_io.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/style/internal/style_data.h"
#include "zarevud/rtlcore/srcwrappers/btk_scanf.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// One byte above the longest line kept. The scans below read words with no width limit, so every
// array that receives part of a line must be this large: a word can be as long as its line.
constexpr int32_t BUFFER = UI_STYLE_LINE_MAX + 1;
// Colour numbers 16 to 44 map to slots 0 to 28 of the scheme's window array by subtracting 16;
// link text, 42, lands in slot 26.
constexpr int32_t FIRST_WINDOW_COLOR = 16;
constexpr int32_t LAST_WINDOW_COLOR = 44;
constexpr int32_t LINK_TEXT_COLOR = 42;
// The highest attribute id class_attribute tries; an attribute numbered above it cannot be found
// by name.
constexpr int32_t ATTRIBUTE_LAST = 808;

const char* const MISSING_BRACKET = "Missing ]";
const char* const MISSING_PAREN = "Missing )";
const char* const UNKNOWN_TOKEN = "Unknown token";
const char* const MISSING_VALUE = "Missing value";
const char* const MISSING_VALUES = "Missing values";

// The one scheme record every parse reuses.
ui_color_scheme s_scheme;

// Reads the source line by line.
struct LineReader {
    const ui_style_source* source;
    // Used for text in memory only; a file keeps its own read position.
    int32_t offset = 0;

    // The next line into buffer (BUFFER bytes): 1, or 0 at the end.
    int next(char* buffer)
    {
        // A positive length selects the text in memory; otherwise the lines come from
        // source->file.
        if (source->length >= 1) {
            if (offset >= source->length)
                return 0;
            const char* start = source->text + offset;
            const int32_t left = source->length - offset;
            const void* newline = std::memchr(start, '\n', static_cast<size_t>(left));
            const int32_t line = newline != nullptr ? static_cast<int32_t>(static_cast<const char*>(newline) - start)
                                                    : left;
            // An overlong line is cut here, but offset still moves past all of it, so its tail is
            // not read as another line. For "ab\ncd", offset goes 0, 3, 5 and the next call
            // returns 0.
            const int32_t kept = line < UI_STYLE_LINE_MAX ? line : UI_STYLE_LINE_MAX;
            std::memcpy(buffer, start, static_cast<size_t>(kept));
            buffer[kept] = '\0';
            offset += newline != nullptr ? line + 1 : line;
            return 1;
        }
        int32_t got = 0;
        const int32_t rc = dka_fgets(source->file, BUFFER, &got, buffer);
        if (got <= 0 || (rc != 0 && rc != 5))
            return 0;
        // The index is clamped so that a read filling the whole buffer still leaves its last byte
        // for the terminator.
        buffer[got < BUFFER ? got : BUFFER - 1] = '\0';
        return 1;
    }
};

// Works in place and returns a pointer into the same buffer, so the result lives only until the
// next line is read. The casts matter because isspace is undefined for negative char values.
char* trim(char* line)
{
    while (*line != '\0' && std::isspace(static_cast<unsigned char>(*line)))
        ++line;
    size_t length = std::strlen(line);
    while (length > 0 && std::isspace(static_cast<unsigned char>(line[length - 1])))
        line[--length] = '\0';
    return line;
}

void report(const char* line, const char* error, int32_t number)
{
    uimsg_error(UIMSG_USER, "%s: %s at line %d", line, error, number);
}

// The terminator is refused first, which is what stops read_word at the end of a line.
int is_word_char(char c)
{
    return c != '\0' && !std::isspace(static_cast<unsigned char>(c)) && c != '(' && c != ')' && c != ']' &&
           c != '=';
}

// Copies the word starting at text (after blanks) into out; the rest.
const char* read_word(const char* text, char* out)
{
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    size_t n = 0;
    while (is_word_char(text[n])) {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
    return text + n;
}

// A part name with an optional state in parentheses: null, or the error.
const char* parse_part_state(const char* text, int32_t* part, int32_t* state)
{
    char word[BUFFER];
    read_word(text, word);
    const char* open = std::strchr(text, '(');
    *state = -1;
    if (open != nullptr) {
        if (std::strchr(open, ')') == nullptr)
            return MISSING_PAREN;
        char state_word[BUFFER];
        read_word(open + 1, state_word);
        *state = _ui_style_state_keyword(state_word);
        if (*state < 0)
            return UNKNOWN_TOKEN;
    }
    *part = _ui_style_part_keyword(word);
    return *part < 0 ? UNKNOWN_TOKEN : nullptr;
}

// Carries what one line leaves for the next: a header sets part and state, and later property
// lines file their entries under them. The fonts and class_defaults pointers belong to the caller
// and may be null.
struct Parser {
    ui_style_entry* entries = nullptr;
    int32_t part = -1;
    int32_t state = 0;
    // Counts accepted window colour lines, repeats included; at zero the caller gets no scheme.
    int32_t window_lines = 0;
    int want_scheme = 0;
    ui_style_font_entry** fonts = nullptr;
    ui_style_class_default** class_defaults = nullptr;
    int failed = 0;
    // Never cleared again, so top-level lines are recognised only before the first valid header.
    int opened = 0; // a valid header has opened a section

    // Takes ownership of text, which must be a heap copy: it goes into the list and is released by
    // style_free_entries, or is freed here if the append fails. An entry gets either text or four
    // values, never both.
    void add(int32_t entry_part, int32_t entry_state, int32_t kind, const int32_t* values, char* text)
    {
        ui_style_entry entry{};
        entry.part = entry_part;
        entry.state = entry_state;
        entry.kind = kind;
        if (text != nullptr)
            entry.text = text;
        else if (values != nullptr)
            std::memcpy(entry.values, values, sizeof entry.values);
        if (xar_alloc_or_append(&entries, 1, sizeof(ui_style_entry), 16, &entry) == nullptr) {
            failed = 1;
            freemem_and_null(&text);
        }
    }

    void add_values(int32_t kind, int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0)
    {
        const int32_t values[4] = {a, b, c, d};
        add(part, state, kind, values, nullptr);
    }

    const char* header(const char* line);
    const char* property(const char* line, const char* key, int32_t property);
    const char* top_level(const char* line, const char* key);
};

const char* Parser::header(const char* line)
{
    const char* close = std::strchr(line, ']');
    if (close == nullptr)
        return MISSING_BRACKET;
    char inside[BUFFER];
    const size_t length = static_cast<size_t>(close - (line + 1));
    // The caller has checked that the line starts with "[", so the closing bracket is at index 1
    // or later and the length cannot be negative.
    std::memcpy(inside, line + 1, length);
    inside[length] = '\0';
    char first[BUFFER];
    char second[BUFFER];
    // Two fields mean a section that inherits, as in "[A = B]"; with any other count the whole
    // inside is taken as the part and state.
    const int fields = btk_sscanf(inside, "%s = %s", first, second);
    const char* header_text = fields == 2 ? first : inside;
    int32_t header_part = -1;
    int32_t header_state = -1;
    if (const char* error = parse_part_state(header_text, &header_part, &header_state))
        return error;
    // Assigned only once the header's own part and state have been read, so a bad header changes
    // nothing.
    part = header_part;
    // Properties of a header without a state are filed under state 0, while the inherit entry
    // below keeps -1 for it.
    state = header_state < 0 ? 0 : header_state;
    opened = 1;
    if (fields != 2)
        return nullptr;
    int32_t base_part = -1;
    int32_t base_state = -1;
    if (const char* error = parse_part_state(second, &base_part, &base_state))
        return error;
    const int32_t values[4] = {base_part, base_state, 0, 0};
    add(header_part, header_state, UI_STYLE_ENTRY_INHERIT, values, nullptr);
    return nullptr;
}

// A colour value: three numbers, a keyword or an accepted number. 1 read
// (into *color), 0 no colour, -1 an unsettled number that is dropped.
int read_color(const char* line, int32_t* color)
{
    char key[BUFFER];
    char word[BUFFER];
    int32_t r = 0, g = 0, b = 0;
    if (btk_sscanf(line, "%s = %d %d %d", key, &r, &g, &b) == 4) {
        *color = 0x01000000 | ((b & 0xFF) << 16) | ((g & 0xFF) << 8) | (r & 0xFF);
        return 1;
    }
    // A number also matches %s, so a word that is no colour keyword falls through to the numeric
    // scan instead of failing.
    if (btk_sscanf(line, "%s = %s", key, word) == 2) {
        const int32_t keyword = _ui_style_color_keyword(word);
        if (keyword >= 0) {
            *color = keyword;
            return 1;
        }
    }
    int32_t number = 0;
    if (btk_sscanf(line, "%s = %d", key, &number) == 2) {
        // The range from 128 starts at the same 0x80 base that fold_window_colors gives to user
        // colours.
        if ((number >= 0 && number <= 44) || (number >= 128 && number <= 135) || number == UI_STYLE_NO_COLOR) {
            *color = number;
            return 1;
        }
        return -1;
    }
    return 0;
}

// The text after "=" up to ";" or the end of the line: a copy, or null.
char* read_text(const char* line)
{
    char key[BUFFER];
    char value[BUFFER];
    if (btk_sscanf(line, "%s = %[^;\n]", key, value) != 2)
        return nullptr;
    return cstr_dup(value);
}

// The property number doubles as the kind of the entry it adds. A null result means the line was
// accepted or quietly dropped; anything else is the error text to report.
const char* Parser::property(const char* line, const char* key, int32_t property)
{
    char word[BUFFER];
    int32_t n[4] = {0, 0, 0, 0};
    switch (property) {
    case UI_STYLE_PROP_BG:
    case UI_STYLE_PROP_GLOW:
        // Four numbers must be tried before read_color, since its three-number scan would also
        // match such a line and lose the fourth.
        if (btk_sscanf(line, "%s = %d %d %d %d", word, &n[0], &n[1], &n[2], &n[3]) == 5) {
            if (property == UI_STYLE_PROP_GLOW) {
                // The fourth number goes into the top byte, so "1 2 3 4" packs to 0x04030201. The
                // unsigned cast keeps the shift by 24 from overflowing a signed int.
                add_values(property, static_cast<int32_t>((static_cast<uint32_t>(n[3] & 0xFF) << 24) |
                                                          ((n[2] & 0xFF) << 16) | ((n[1] & 0xFF) << 8) |
                                                          (n[0] & 0xFF)));
            } else {
                // A background with four numbers is stored as an image entry under a name made
                // from them. The name is copied because the entry list frees its text.
                char* name = cstr_dup(_ui_style_color_image_name(n[0], n[1], n[2], n[3]));
                if (name == nullptr)
                    return nullptr;
                add(part, state, UI_STYLE_PROP_BG_IMAGE, nullptr, name);
            }
            return nullptr;
        }
        [[fallthrough]];
    case UI_STYLE_PROP_FG:
    case UI_STYLE_PROP_SHADOW: {
        int32_t color = 0;
        const int read = read_color(line, &color);
        if (read == 0)
            return MISSING_VALUE;
        // A negative result, a number outside the accepted ranges, adds nothing and is not
        // reported.
        if (read > 0)
            add_values(property, color);
        return nullptr;
    }
    case UI_STYLE_PROP_GLYPH:
    case UI_STYLE_PROP_BG_IMAGE:
    case UI_STYLE_PROP_FONT: {
        char* text = read_text(line);
        if (text == nullptr)
            return MISSING_VALUE;
        add(part, state, property, nullptr, text);
        return nullptr;
    }
    case UI_STYLE_PROP_GLYPH_POSITION:
    case UI_STYLE_PROP_SIZING_TYPE: {
        char value[BUFFER];
        if (btk_sscanf(line, "%s = %s", word, value) != 2)
            return MISSING_VALUE;
        const int32_t keyword = property == UI_STYLE_PROP_GLYPH_POSITION ? _ui_style_position_keyword(value)
                                                                         : _ui_style_sizing_keyword(value);
        // An unknown keyword is reported as a missing value, not as an unknown token.
        if (keyword < 0)
            return MISSING_VALUE;
        add_values(property, keyword);
        return nullptr;
    }
    case UI_STYLE_PROP_GLYPH_MARGINS:
    case UI_STYLE_PROP_CONTENT_MARGINS:
    case UI_STYLE_PROP_SIZING_MARGINS: {
        const int fields = btk_sscanf(line, "%s = %d, %d, %d, %d", word, &n[0], &n[1], &n[2], &n[3]);
        // The count includes the key, so 1 or less means no number was read and 2 to 4 means too
        // few: "x = 1, 2" gives 3 and reports missing values.
        if (fields != 5)
            return fields <= 1 ? MISSING_VALUE : MISSING_VALUES;
        // Only the low 16 bits are kept, so -1 is stored as 65535.
        add_values(property, n[0] & 0xFFFF, n[1] & 0xFFFF, n[2] & 0xFFFF, n[3] & 0xFFFF);
        return nullptr;
    }
    case UI_STYLE_PROP_SIZE:
    case UI_STYLE_PROP_OFFSET: {
        const int fields = btk_sscanf(line, "%s = %d, %d", word, &n[0], &n[1]);
        if (fields != 3)
            return fields <= 1 ? MISSING_VALUE : MISSING_VALUES;
        add_values(property, n[0] & 0xFFFF, n[1] & 0xFFFF);
        return nullptr;
    }
    case UI_STYLE_PROP_TRANSITION:
        if (btk_sscanf(line, "%s = %d", word, &n[0]) != 2)
            return MISSING_VALUE;
        add_values(property, n[0]);
        return nullptr;
    default:
        (void)key;
        return UNKNOWN_TOKEN;
    }
}

// The attribute id a class knows under name, or -1.
int32_t class_attribute(int32_t class_id, const char* name)
{
    const db_handle class_key = krn_get_class_key_by_id(class_id);
    for (int32_t attribute = 1; attribute <= ATTRIBUTE_LAST; ++attribute) {
        const char* known = _ui_krn_registry_attr_name(class_key, attribute);
        if (known != nullptr && std::strcmp(known, name) == 0 && _ui_krn_class_id_has_attr(class_id, attribute))
            return attribute;
    }
    return -1;
}

// Tries the key as the name, a window colour, a font role and finally "class.attribute"; the first
// match decides how the line is read.
const char* Parser::top_level(const char* line, const char* key)
{
    char word[BUFFER];
    if (std::strcmp(key, "Name") == 0) {
        char* text = read_text(line);
        if (text != nullptr) {
            size_t length = std::strlen(text);
            // Drops the blanks read_text leaves before a ";", so "Name = Dark ; note" yields
            // "Dark".
            while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1])))
                text[--length] = '\0';
            add(-1, -1, UI_STYLE_ENTRY_NAME, nullptr, text);
        }
        return nullptr;
    }
    const int32_t color = _ui_style_color_keyword(key);
    // A colour keyword outside the window range is not an error yet; the key still gets its chance
    // as a font role or class default.
    if (color >= FIRST_WINDOW_COLOR && color <= LAST_WINDOW_COLOR) {
        int32_t r = 0, g = 0, b = 0;
        uint32_t value = 0;
        char value_word[BUFFER];
        if (btk_sscanf(line, "%s = %d %d %d", word, &r, &g, &b) == 4) {
            value = 0x01000000u | static_cast<uint32_t>(((b & 0xFF) << 16) | ((g & 0xFF) << 8) | (r & 0xFF));
        } else if (btk_sscanf(line, "%s = %s", word, value_word) == 2 &&
                   _ui_style_color_keyword(value_word) >= 0 && _ui_style_color_keyword(value_word) <= 15) {
            value = static_cast<uint32_t>(_ui_style_color_keyword(value_word));
        } else if (btk_sscanf(line, "%s = %d", word, &r) == 2 && r >= 0 && r <= 15) {
            value = static_cast<uint32_t>(r);
        } else {
            return MISSING_VALUE;
        }
        // A repeated key overwrites the earlier value, so the last line wins.
        s_scheme.window[color - FIRST_WINDOW_COLOR] = value;
        ++window_lines;
        return nullptr;
    }
    const int32_t role = _ui_style_font_keyword(key);
    if (role >= 0) {
        // A caller that wants no fonts has these lines skipped before their value is checked.
        if (fonts == nullptr)
            return nullptr;
        char* text = read_text(line);
        if (text == nullptr)
            return MISSING_VALUE;
        // The list takes over text as the description, which style_free_fonts releases; if the
        // append fails it is freed here.
        const ui_style_font_entry entry = {role, text};
        if (xar_alloc_or_append(fonts, 1, sizeof entry, 4, &entry) == nullptr)
            freemem_and_null(&text);
        return nullptr;
    }
    const char* dot = std::strchr(key, '.');
    // Splits at the first dot and needs text on both sides: "abc.def" looks up class "abc" and
    // attribute "def".
    if (dot != nullptr && dot != key && dot[1] != '\0') {
        char class_name[BUFFER];
        std::memcpy(class_name, key, static_cast<size_t>(dot - key));
        class_name[dot - key] = '\0';
        const int32_t class_id = _ui_krn_class_id_from_name(class_name);
        const int32_t attribute = class_id < 0 ? -1 : class_attribute(class_id, dot + 1);
        if (attribute < 0)
            return UNKNOWN_TOKEN;
        int32_t value = 0;
        if (btk_sscanf(line, "%s = %d", word, &value) != 2)
            return MISSING_VALUE;
        int32_t type = 0;
        // Other attribute types, and all defaults when the caller passed no list, are accepted
        // without an error but not stored.
        if (class_defaults != nullptr && krn_attr_type(attribute, &type) == 0 &&
            (type == 1 || type == 6 || type == 7 || type == 8)) {
            const ui_style_class_default entry = {class_id, attribute, value};
            xar_alloc_or_append(class_defaults, 1, sizeof entry, 4, &entry);
        }
        return nullptr;
    }
    return UNKNOWN_TOKEN;
}

// Window colours that hold RGB values become basic colour indices or user
// colours where they can.
void fold_window_colors()
{
    uint32_t basic[16];
    for (int32_t i = 0; i < 16; ++i) {
        basic[i] = 0;
        if (_ui_color_get_rgb(i, &basic[i]) != 0)
            basic[i] = 0xFFFFFFFFu;
    }
    int32_t users = 0;
    for (uint32_t& window : s_scheme.window) {
        // The "not set" value also has the RGB mark bit, so it needs its own test; without it,
        // unset slots would use up user colours.
        if (window == 0xFFFFFFFFu || (window & 0x01000000u) == 0)
            continue;
        int32_t found = -1;
        for (int32_t i = 0; i < 16 && found < 0; ++i)
            if (basic[i] == window)
                found = i;
        if (found >= 0) {
            window = static_cast<uint32_t>(found);
            continue;
        }
        int32_t user = -1;
        // Equal colours share one user slot, so only distinct ones count against the limit.
        for (int32_t i = 0; i < users && user < 0; ++i)
            if (s_scheme.user[i] == window)
                user = i;
        if (user < 0 && users < UI_SCHEME_USER_COUNT) {
            user = users++;
            s_scheme.user[user] = window;
        }
        // User slot 2 becomes 0x82. When the table is full and no slot matches, the window keeps
        // its RGB value.
        if (user >= 0)
            window = 0x80u + static_cast<uint32_t>(user);
    }
}

} // namespace

void style_free_entries(ui_style_entry** entries)
{
    if (entries == nullptr || *entries == nullptr)
        return;
    for (int32_t i = 0; i < xar_count(entries); ++i) {
        ui_style_entry& entry = (*entries)[i];
        const int32_t kind = entry.kind;
        // These are the kinds whose entry holds an owned string; the others hold numbers in their
        // place. A new text property must be added here as well, or its string leaks.
        if (kind == UI_STYLE_ENTRY_NAME || kind == UI_STYLE_PROP_GLYPH || kind == UI_STYLE_PROP_BG_IMAGE ||
            kind == UI_STYLE_PROP_FONT)
            freemem_and_null(&entry.text);
    }
    xar_free(entries);
}

void style_free_fonts(ui_style_font_entry** fonts)
{
    if (fonts == nullptr || *fonts == nullptr)
        return;
    for (int32_t i = 0; i < xar_count(fonts); ++i)
        freemem_and_null(&(*fonts)[i].description);
    xar_free(fonts);
}

// The caller owns the returned entries and releases them with style_free_entries. The scheme is
// different: it points to the shared static record, must not be freed, and is overwritten by the
// next parse, even one that asks for no scheme.
ui_style_entry* _ui_style_parse_lines(const ui_style_source* source, ui_color_scheme** scheme,
                                      ui_style_font_entry** fonts, ui_style_class_default** class_defaults)
{
    Parser parser;
    parser.want_scheme = scheme != nullptr;
    parser.fonts = fonts;
    parser.class_defaults = class_defaults;
    // The record outlives each call, so every field used here is reset first; otherwise colours
    // from an earlier definition would show through. All ones marks a window colour as not set.
    s_scheme.name = nullptr;
    for (uint32_t& user : s_scheme.user)
        user = 0x01000000u;
    for (uint32_t& window : s_scheme.window)
        window = 0xFFFFFFFFu;
    uint32_t link = 0;
    // Link text starts from the current colour, and a line in the definition can replace it. This
    // preset does not raise window_lines, so alone it yields no scheme.
    if (_ui_color_get_rgb(LINK_TEXT_COLOR, &link) == 0)
        s_scheme.window[LINK_TEXT_COLOR - FIRST_WINDOW_COLOR] = link;

    LineReader reader{source};
    char buffer[BUFFER];
    int32_t number = 0;
    while (reader.next(buffer)) {
        // Counted before blank and comment lines are skipped, so that reported numbers include
        // them.
        ++number;
        char* line = trim(buffer);
        if (line[0] == '\0' || std::strchr("!#;|", line[0]) != nullptr)
            continue;
        const char* error = nullptr;
        if (line[0] == '[') {
            // An erroneous header leaves the previous section current; one
            // whose base failed still opens its own.
            error = parser.header(line);
        } else {
            char key[BUFFER] = "";
            btk_sscanf(line, "%s", key);
            if (parser.opened) {
                const int32_t property = _ui_style_property_keyword(key);
                error = property < 0 ? UNKNOWN_TOKEN : parser.property(line, key, property);
            } else {
                error = parser.top_level(line, key);
            }
        }
        if (error != nullptr)
            report(line, error, number);
    }
    if (scheme != nullptr) {
        *scheme = nullptr;
        if (parser.window_lines > 0) {
            // Folding waits until all lines are read, so that it sees final values and user slots
            // are not spent on colours a later line replaces.
            fold_window_colors();
            *scheme = &s_scheme;
        }
    }
    // A definition without entries gives an empty array, so null is left to mean that the
    // allocation failed.
    if (parser.entries == nullptr)
        parser.entries = static_cast<ui_style_entry*>(xar_alloc(0, sizeof(ui_style_entry), 16));
    return parser.entries;
}
