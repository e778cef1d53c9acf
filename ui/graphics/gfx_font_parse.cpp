// Resolving fonts: font words (roles, sizes, styles, families),
// family lists, family matching, the entry search over character sets,
// derivation, the style memo and fonts made from native fonts.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "coretools/services/ct_lang.h"
#include "ui/database/db_key.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/internal/gfx_font_internal.h"
#include "ui/kernel/krn_seams.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Turns font text, family names and native fonts into entries of the font database. A
// specification is split at commas, and each word is tried as a role, a size, a style and last a
// family; the outcome goes through _ui_font_find_family to the entry search, and the entry found
// is then given a native font. Family matching and entry search are separate steps: the first
// picks a family by name, the second picks the nearest entry and may leave that family when no
// character set fits. Names are compared in lower-case copies held in fixed buffers, so longer
// text is cut. The only state kept between calls is the fallback flag and a sorted memo of derived
// fonts.
constexpr size_t kSpecSize = 1024;
constexpr int32_t kUnknownCharset = 0xFC;
// Subtracting never goes below this size: 6 with "-3" gives 4, not 3.
constexpr double kSmallestSubtracted = 4;
// Tried in this order, each by equal or containing name, so "courier" also accepts a family called
// "courier new".
constexpr const char* kFallbackFamilies[] = {"helvetica", "sans serif", "arial", "courier", "times", "terminal"};

// Set while the fallback names are tried, so that a nested _ui_krn_font_family_match returns its
// plain result instead of starting the fallbacks again.
bool s_fallback_running = false;

// One remembered answer of _ui_font_with_style_of. Rows are sorted by model, then family, both as
// unsigned numbers; memo_position depends on that order.
struct StyleMemo {
    uint32_t model;
    uint32_t family;
    ui_font result;
};

StyleMemo* s_memo = nullptr;

bool is_blank(char c)
{
    // Bytes from 0x80 up are not blanks whatever the locale says, so trimming cannot cut into a
    // multibyte character.
    return static_cast<unsigned char>(c) < 0x80 && std::isspace(static_cast<unsigned char>(c));
}

// The lower-case name of a family key in out.
void lower_name(char* out, size_t size, db_handle family)
{
    gfx_font_lower_copy(out, size, db_key_name(family));
}

// Two passes: an equal name wins wherever it stands, and only without one does a name containing
// the request count. Among those the smallest in byte order is taken: "arial" with only "arial
// narrow" and "arial black" present gives "arial black". DB_HANDLE_ERROR means neither was found.
db_handle match_without_fallback(const char* request)
{
    int32_t count = 0;
    db_handle* families = nullptr;
    if (_ui_krn_get_subkeys(gfx_font_families_key(), &count, &families) == -1)
        return DB_HANDLE_ERROR;
    char wanted[kSpecSize];
    gfx_font_lower_copy(wanted, sizeof wanted, request);
    db_handle found = DB_HANDLE_ERROR;
    char best[kSpecSize] = {};
    for (int32_t i = 0; i < count && found == DB_HANDLE_ERROR; ++i) {
        char name[kSpecSize];
        lower_name(name, sizeof name, families[i]);
        if (std::strcmp(name, wanted) == 0)
            found = families[i];
    }
    db_handle contains = DB_HANDLE_ERROR;
    for (int32_t i = 0; i < count && found == DB_HANDLE_ERROR; ++i) {
        char name[kSpecSize];
        lower_name(name, sizeof name, families[i]);
        if (std::strstr(name, wanted) != nullptr && (contains == DB_HANDLE_ERROR || std::strcmp(name, best) < 0)) {
            contains = families[i];
            std::strcpy(best, name);
        }
    }
    if (found == DB_HANDLE_ERROR)
        found = contains;
    freemem(families);
    return found;
}

// The alternatives of a wanted character set: codes that serve alike.
void charset_alternatives(int32_t wanted, int32_t* first, int32_t* second)
{
    static constexpr int32_t kPairs[][2] = {{0x0C, 0x23}, {0x0E, 0x2A}, {0x0F, 0x24}, {0x10, 0x29},
                                            {0x11, 0x26}, {0x12, 0x28}, {0x13, 0x27}, {0x2F, 0x31}};
    *first = *second = wanted;
    // These three codes stand in for one another. The pairs below have one partner each, so the
    // second alternative stays equal to the wanted code: 0x2A gives 0x0E and 0x2A.
    if (wanted == 0x0B) {
        *first = 0x19;
        *second = 0x25;
    } else if (wanted == 0x19) {
        *first = 0x25;
        *second = 0x0B;
    } else if (wanted == 0x25) {
        *first = 0x19;
        *second = 0x0B;
    }
    for (const auto& pair : kPairs) {
        if (pair[0] == wanted)
            *first = pair[1];
        else if (pair[1] == wanted)
            *first = pair[0];
    }
}

struct EntrySearch {
    int32_t style;      // the request
    double size;
    int32_t wanted;     // character set d and its alternatives
    int32_t first_alternative;
    int32_t second_alternative;
    // The requested name equals that of the matched family, ignoring case; with no character set
    // in the request, this lets the family pass whatever its character set.
    bool exact;
    db_handle matched;
    ui_font best = UI_FONT_NONE;
    int32_t best_style = 0;
    double best_size = 0;
    // Both distances mean something only once best is set.
    double size_distance = 0;
    int32_t style_distance = 0;
};

// Looks for the nearest entry of one family whose character set passes. The pass number matters
// only when it is 2, which lets every character set through.
void consider_family(EntrySearch& search, db_handle family, int pass)
{
    const int32_t count = db_subkey_count(family);
    const auto requested_top = static_cast<uint32_t>(search.style) >> 24;
    for (int32_t i = 0; i < count; ++i) {
        const auto entry = static_cast<ui_font>(db_subkey_by_index(family, i));
        int32_t style = 0;
        double size = 0;
        if (gfx_font_entry_style_size(entry, &style, &size) == -1)
            continue;
        // A face that makes every style takes on the requested one, so its style distance is 0;
        // its character set stays its own and is still tested.
        if ((style & UI_FONT_ANY_STYLE) == UI_FONT_ANY_STYLE)
            style = (style & UI_FONT_CHARSET_MASK) | (search.style & UI_FONT_ANY_STYLE);
        // An entry of size 0 fits any size and so counts as a perfect size match.
        if (size == 0)
            size = search.size;
        const auto charset = static_cast<int32_t>(static_cast<uint32_t>(style) >> 24);
        // The last condition covers a request with no character set or the unknown one: a family
        // asked for by its exact name is then accepted even if its entries are for another
        // character set.
        const bool acceptable = pass == 2 || search.wanted == 0 || charset == search.wanted ||
                                charset == search.first_alternative || charset == search.second_alternative ||
                                ((requested_top == 0 || requested_top == kUnknownCharset) && search.exact &&
                                 family == search.matched);
        if (!acceptable)
            continue;
        const double size_distance = std::fabs(size - search.size);
        // The difference of the flags as numbers, not a count of differing flags: for a request of
        // 0x9 an entry of 0x1 is 8 away and one of 0x5 only 4.
        const int32_t style_distance = std::abs((style & UI_FONT_ANY_STYLE) - (search.style & UI_FONT_ANY_STYLE));
        if (search.best == UI_FONT_NONE || size_distance < search.size_distance ||
            style_distance < search.style_distance) {
            search.best = entry;
            search.size_distance = size_distance;
            search.style_distance = style_distance;
        }
    }
}

// Whole sizes from 10 up, tenths below, both rounded down: 12.7 gives 12 and 9.57 gives 9.5. This
// keeps nearly equal sizes from becoming separate entries.
double rounded_size(double size)
{
    if (size >= 10)
        return std::floor(size);
    // The small addition keeps a product that falls a hair below a whole number from losing a
    // tenth.
    return std::floor(size * 10 + 1e-9) / 10;
}

// The index of (model, family) in the memo, or where it would go.
int32_t memo_position(uint32_t model, uint32_t family, bool* found)
{
    int32_t low = 0;
    int32_t high = xar_count(&s_memo) - 1;
    *found = false;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        const StyleMemo& row = s_memo[middle];
        if (row.model == model && row.family == family) {
            *found = true;
            return middle;
        }
        if (row.model < model || (row.model == model && row.family < family))
            low = middle + 1;
        else
            high = middle - 1;
    }
    // Without a match low is the place where a new row keeps the order.
    return low;
}

} // namespace

// Cuts text that does not fit and always ends it with a zero, so size must be at least 1. Null
// gives an empty string.
void gfx_font_lower_copy(char* out, size_t size, const char* text)
{
    size_t i = 0;
    // The cast matters because tolower is undefined for negative values, which bytes from 0x80 up
    // can be as plain char.
    for (; text != nullptr && text[i] != '\0' && i + 1 < size; ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    out[i] = '\0';
}

// Takes the next comma-separated item, writing zeros into the buffer, so the text must be a
// writable copy. For "arial, bold" it gives "arial", then "bold" with last set, then null. Items
// are trimmed but empty ones are still returned, so "arial," ends with an empty last item.
char* gfx_font_next_item(char** cursor, bool* last)
{
    char* item = *cursor;
    if (item == nullptr)
        return nullptr;
    char* comma = std::strchr(item, ',');
    *last = comma == nullptr;
    *cursor = comma != nullptr ? comma + 1 : nullptr;
    if (comma != nullptr)
        *comma = '\0';
    while (is_blank(*item))
        ++item;
    size_t length = std::strlen(item);
    while (length > 0 && is_blank(item[length - 1]))
        item[--length] = '\0';
    return item;
}

int32_t _ui_font_charset_of_language(int32_t language)
{
    switch (language) {
    case 0: case 2: case 3: case 5: case 7: case 19: case 21:
        return 0x0B;
    case 15: case 16: case 17: case 18: case 20:
        return 0x0C;
    case 4:
        return 0x0F;
    case 13:
        return 0x11;
    case 12:
        return 0x12;
    case 14:
        return 0x13;
    case 10:
        return 0x2D;
    case 9:
        return 0x2E;
    case 8:
        return 0x30;
    case 1:
        return 0x31;
    default:
        return kUnknownCharset;
    }
}

// Turns the unknown code into 0, which the entry search reads as no preference.
int32_t gfx_font_language_charset()
{
    const int32_t charset = _ui_font_charset_of_language(_ui_krn_seam_get_language());
    return charset == kUnknownCharset ? 0 : charset;
}

// Falls from the plain match to the fallback names and then to the first family in key order, so
// with any family present a call outside the fallback step finds something. Callers that need to
// know whether the name really matched must compare it with the result.
db_handle _ui_krn_font_family_match(const char* name)
{
    const db_handle found = match_without_fallback(name != nullptr ? name : "");
    if (found != DB_HANDLE_ERROR || s_fallback_running)
        return found;
    s_fallback_running = true;
    db_handle fallback = DB_HANDLE_ERROR;
    for (const char* family : kFallbackFamilies) {
        fallback = match_without_fallback(family);
        if (fallback != DB_HANDLE_ERROR)
            break;
    }
    s_fallback_running = false;
    if (fallback != DB_HANDLE_ERROR)
        return fallback;
    int32_t count = 0;
    db_handle* families = nullptr;
    if (_ui_krn_get_subkeys(gfx_font_families_key(), &count, &families) == -1)
        return DB_HANDLE_ERROR;
    const db_handle first = count > 0 ? families[0] : DB_HANDLE_ERROR;
    freemem(families);
    return first;
}

// Searches in widening passes: first the matched family and those containing the name, then all
// families, then all again with any character set. The first family with an acceptable entry ends
// the search, so distances are compared within one family only.
ui_font _ui_krn_font_find_entry(const char* name, int32_t style, double size)
{
    const db_handle matched = _ui_krn_font_family_match(name);
    if (matched == DB_HANDLE_ERROR)
        return UI_FONT_NONE;
    EntrySearch search{};
    search.style = style;
    search.size = size;
    search.matched = matched;
    search.exact = name != nullptr && btk_strcasecmp(name, db_key_name(matched)) == 0;
    search.wanted = static_cast<int32_t>(static_cast<uint32_t>(style) >> 24);
    // A character set in the top byte of the style comes first; without one the language of the UI
    // decides, and 0 from there accepts all.
    if (search.wanted == 0)
        search.wanted = gfx_font_language_charset();
    charset_alternatives(search.wanted, &search.first_alternative, &search.second_alternative);
    char wanted_name[kSpecSize];
    gfx_font_lower_copy(wanted_name, sizeof wanted_name, name);

    int32_t count = 0;
    db_handle* families = nullptr;
    (void)_ui_krn_get_subkeys(db_parent_key(matched), &count, &families);
    for (int pass = 0; pass < 3 && search.best == UI_FONT_NONE; ++pass) {
        consider_family(search, matched, pass);
        for (int32_t i = 0; i < count && search.best == UI_FONT_NONE; ++i) {
            // The matched family has just been considered at the start of this pass.
            if (families[i] == matched)
                continue;
            char family_name[kSpecSize];
            lower_name(family_name, sizeof family_name, families[i]);
            if (pass == 0 && std::strstr(family_name, wanted_name) == nullptr)
                continue;
            consider_family(search, families[i], pass);
        }
    }
    freemem(families);
    if (search.best == UI_FONT_NONE)
        return UI_FONT_NONE;
    int32_t best_style = 0;
    // Read again from the database, since the search replaced any-style and any-size values with
    // the requested ones.
    double best_size = 0;
    (void)gfx_font_entry_style_size(search.best, &best_style, &best_size);
    const bool any_style = (best_style & UI_FONT_ANY_STYLE) == UI_FONT_ANY_STYLE;
    if (!any_style && best_size != 0)
        return search.best;
    // Makes a concrete entry from a general one: 0x2EFFFFFF asked for 0x9 becomes 0x2E000009.
    // _ui_krn_font_add_entry returns an entry of that style and size if there already is one, so
    // repeated requests do not pile up.
    const int32_t new_style =
        any_style ? (best_style & UI_FONT_CHARSET_MASK) | (style & UI_FONT_ANY_STYLE) : best_style;
    return _ui_krn_font_add_entry(db_parent_key(static_cast<db_handle>(search.best)), new_style,
                                  best_size != 0 ? best_size : size, gfx_font_entry_template(search.best));
}

ui_font _ui_font_lookup(const char* family, int32_t style, double size)
{
    const ui_font font = _ui_krn_font_find_entry(family, style, size);
    if (font != UI_FONT_NONE)
        (void)_ui_font_realize(font, style, size);
    return font;
}

// Reads a small expression from left to right. On base 10, "12" gives 12, "+2" gives 12, and
// "+2<=11" adds first and then limits the result to 11. A word with any other character gives 0.
double _ui_font_parse_size(double base, const char* word)
{
    enum class State { absolute, add, subtract, at_least, at_most };
    for (const char* c = word; *c != '\0'; ++c)
        if (std::strchr("+-.0123456789<=> \t\r\n\f\v", *c) == nullptr)
            return 0;
    // In multibyte languages a subtraction leaves the size as it is.
    const bool multibyte = lang_is_multibyte(_ui_krn_seam_get_language()) != 0;
    double x = base;
    State state = State::absolute;
    char number[64];
    size_t digits = 0;
    // Uses up the digits gathered so far under the current operator. Without digits it does
    // nothing, which lets operators follow one another, as in ">=".
    auto apply = [&] {
        if (digits == 0)
            return;
        number[digits] = '\0';
        digits = 0;
        const double n = std::atof(number);
        switch (state) {
        case State::absolute:
            x = n;
            break;
        case State::add:
            x += n;
            break;
        case State::subtract:
            if (!multibyte)
                x = x - n <= kSmallestSubtracted ? kSmallestSubtracted : x - n;
            break;
        case State::at_least:
            x = x > n ? x : n;
            break;
        case State::at_most:
            x = x < n ? x : n;
            break;
        }
    };
    for (const char* c = word;; ++c) {
        if (*c == '\0') {
            apply();
            return x;
        }
        if ((*c >= '0' && *c <= '9') || *c == '.') {
            if (digits + 1 < sizeof number)
                number[digits++] = *c;
            // A blank does not end a number; only an operator or the end of the word does, so "1
            // 2" reads as 12.
            continue;
        }
        State next = state;
        if (*c == '+')
            next = State::add;
        else if (*c == '-')
            next = State::subtract;
        else if (*c == '>')
            next = State::at_least;
        else if (*c == '<')
            next = State::at_most;
        else if (*c == '=' && state != State::at_least && state != State::at_most)
            next = State::absolute;
        else
            continue;
        // The pending number belongs to the operator before it, so it must be applied before the
        // state changes.
        apply();
        state = next;
    }
}

// Starts from base and looks for style names anywhere in the word, so one word can hold several:
// "bold italic" on 0x1 gives 0xD. A '-' directly before a name clears its flag, so "-italic" on
// 0x5 gives 0x1.
int32_t _ui_font_parse_style(int32_t base, const char* word)
{
    int32_t result = base;
    bool any = false;
    // Sets bit where name occurs, or clears it when '-' stands before it.
    auto apply = [&](const char* name, int32_t bit, int32_t clears) {
        const char* at = std::strstr(word, name);
        if (at == nullptr)
            return false;
        any = true;
        if (at > word && at[-1] == '-') {
            result &= ~bit;
        } else {
            result |= bit;
            result &= ~clears;
        }
        return true;
    };
    if (std::strstr(word, "regular") != nullptr) {
        result &= ~(UI_FONT_BOLD | UI_FONT_LIGHT | UI_FONT_SEMIBOLD);
        any = true;
    }
    // At most one weight name is read. "semibold" must be tried before "bold", because it contains
    // it.
    if (!apply("light", UI_FONT_LIGHT, UI_FONT_BOLD | UI_FONT_SEMIBOLD) &&
        !apply("semibold", UI_FONT_SEMIBOLD, UI_FONT_BOLD | UI_FONT_LIGHT))
        (void)apply("bold", UI_FONT_BOLD, UI_FONT_LIGHT | UI_FONT_SEMIBOLD);
    if (std::strstr(word, "roman") != nullptr) {
        result &= ~UI_FONT_ITALIC;
        any = true;
    } else {
        (void)apply("italic", UI_FONT_ITALIC, 0);
    }
    (void)apply("underlined", UI_FONT_UNDERLINED, 0);
    (void)apply("condensed", UI_FONT_CONDENSED, 0);
    (void)apply("strikeout", UI_FONT_STRIKEOUT, 0);
    // The valid flag keeps the result from being 0 when a word clears the last flag, since 0 tells
    // the caller that the word is no style.
    return any ? result | UI_FONT_VALID : 0;
}

// Takes the first item whose name is really that of a family; the last item is accepted with
// whatever the matching gives, fallbacks included. Thus an unknown name early in the list does not
// hide a known one after it.
ui_font _ui_font_find_family(const char* list, int32_t style, double size)
{
    const double rounded = rounded_size(size);
    char items[kSpecSize];
    gfx_font_lower_copy(items, sizeof items, list);
    char* cursor = items;
    bool last = false;
    db_handle taken = DB_HANDLE_ERROR;
    while (char* item = gfx_font_next_item(&cursor, &last)) {
        const db_handle family = _ui_krn_font_family_match(item);
        if (family == DB_HANDLE_ERROR)
            continue;
        char name[kSpecSize];
        lower_name(name, sizeof name, family);
        if (last || std::strcmp(name, item) == 0) {
            taken = family;
            break;
        }
    }
    if (taken == DB_HANDLE_ERROR)
        return UI_FONT_NONE;
    const ui_font font = _ui_krn_font_find_entry(db_key_name(taken), style, rounded);
    // A failed native font does not change the answer; the entry is still returned.
    if (font != UI_FONT_NONE)
        (void)_ui_font_realize(font, style, rounded);
    return font;
}

// Words act in order, and sizes and styles are worked out from the base font, not from earlier
// words: "bold, italic" ends with italic alone, while "bold italic" as one word gives both. Size
// and style are tried before family, so "arial bold" without a comma sets only the style.
ui_font _ui_font_parse_spec(ui_font base, const char* font_text, int32_t* decoration)
{
    const char* family = nullptr;
    int32_t base_style = UI_FONT_VALID;
    double base_size = 0;
    char base_family[kSpecSize] = {};
    if (base != UI_FONT_NONE && _ui_font_get_info(base, &family, &base_style, &base_size) == 0) {
        // Copied because the name lies in a buffer that the next _ui_font_get_info call
        // overwrites, and a role word makes such a call.
        std::strcpy(base_family, family);
        family = base_family;
    } else {
        family = nullptr;
        base_style = UI_FONT_VALID;
        base_size = 0;
    }
    int32_t style = base_style;
    double size = base_size;
    db_handle exact = DB_HANDLE_ERROR;
    db_handle inexact = DB_HANDLE_ERROR;
    // False after a family word that was passed over, so the sizes and styles behind it are
    // dropped too. With arial present, "arial, 10, courier, 12" gives arial at 10.
    bool accepting = true;
    char role_family[kSpecSize] = {};

    char words[kSpecSize];
    gfx_font_lower_copy(words, sizeof words, font_text);
    char* cursor = words;
    bool last = false;
    while (char* word = gfx_font_next_item(&cursor, &last)) {
        const size_t length = std::strlen(word);
        if (length == 0)
            continue;
        int32_t role = -1;
        // The word must be a role name followed by "font"; the length test keeps "font" alone from
        // counting as a role.
        if (length > 4 && std::strcmp(word + length - 4, "font") == 0) {
            for (int32_t r = UI_FONT_ROLE_COUNT - 1; r >= 0 && role == -1; --r) {
                const char* role_name = _ui_krn_logical_font_name(r);
                if (std::strlen(role_name) == length - 4 && std::strncmp(word, role_name, length - 4) == 0)
                    role = r;
            }
        }
        if (role != -1) {
            const char* name = nullptr;
            // A role replaces family, style and size together, and its family then counts as
            // exact, so later family words are passed over. If the role's font cannot be
            // described, the family found so far stays.
            if (_ui_font_get_info(_ui_krn_logical_font(role), &name, &style, &size) == 0) {
                std::strcpy(role_family, name);
                family = role_family;
                exact = _ui_krn_font_family_find(role_family);
            }
            accepting = true;
            continue;
        }
        const double word_size = _ui_font_parse_size(base_size, word);
        if (word_size > 0) {
            if (accepting)
                size = word_size;
            continue;
        }
        const int32_t word_style = _ui_font_parse_style(base_style, word);
        if (word_style != 0) {
            if (accepting)
                style = (base_style & UI_FONT_CHARSET_MASK) | word_style;
            continue;
        }
        if (exact != DB_HANDLE_ERROR) {
            accepting = false;
            continue;
        }
        db_handle found = _ui_krn_font_family_find(word);
        if (found == DB_HANDLE_ERROR)
            found = _ui_krn_font_family_match(word);
        if (found == DB_HANDLE_ERROR)
            continue;
        if (btk_strcasecmp(db_key_name(found), word) == 0) {
            exact = found;
        } else if (inexact != DB_HANDLE_ERROR) {
            // Only one inexact family is taken, but an exact one coming later still replaces it.
            accepting = false;
            continue;
        } else {
            inexact = found;
        }
        // A family starts over from the base values, so a size or style must come after its family
        // to take effect.
        size = base_size;
        style = base_style;
        family = db_key_name(found);
        accepting = true;
    }
    // Decorations go back to the caller separately and are removed from the style, so they play no
    // part in choosing an entry.
    if (decoration != nullptr)
        *decoration = style & UI_FONT_DECORATION;
    return _ui_font_find_family(family != nullptr ? family : "", style & ~UI_FONT_DECORATION, size);
}

// Null or empty family, style 0 and a size of 0 or less each mean "keep the font's own". When
// nothing differs, the same handle comes back without a search.
ui_font _ui_font_derive(ui_font font, const char* family, int32_t style, double size)
{
    const char* name = nullptr;
    int32_t font_style = 0;
    double font_size = 0;
    if (_ui_font_get_info(font, &name, &font_style, &font_size) == -1)
        return UI_FONT_NONE;
    char merged[kSpecSize];
    std::strncpy(merged, name, sizeof merged - 1);
    merged[sizeof merged - 1] = '\0';
    bool changed = false;
    if (family != nullptr && family[0] != '\0' && btk_strcasecmp(family, merged) != 0) {
        // The last byte, set to zero above, is outside the copied length, so a cut name still ends
        // properly.
        std::strncpy(merged, family, sizeof merged - 1);
        changed = true;
    }
    if (style != 0) {
        // A style without a character set inherits the font's: 0x9 on a font of 0x2E000001 becomes
        // 0x2E000009.
        if ((style & UI_FONT_CHARSET_MASK) == 0)
            style |= font_style & UI_FONT_CHARSET_MASK;
        changed = changed || style != font_style;
    } else {
        style = font_style;
    }
    if (size > 0 && size != font_size)
        return _ui_font_find_family(merged, style, size);
    if (changed)
        return _ui_font_find_family(merged, style, font_size);
    return font;
}

// Gives the family of one font the style and size of the other, and falls back to the model when
// that fails. The fallback is remembered as well, so a failed pair is not tried again.
ui_font _ui_font_with_style_of(ui_font model, ui_font family_font)
{
    if (family_font == UI_FONT_NONE)
        return model;
    bool found = false;
    const int32_t at = memo_position(static_cast<uint32_t>(model), static_cast<uint32_t>(family_font), &found);
    if (found)
        return s_memo[at].result;
    int32_t style = 0;
    double size = 0;
    ui_font result = model;
    if (gfx_font_entry_style_size(model, &style, &size) == 0) {
        // The position found above is used for the insertion below, so nothing called here may add
        // a row to the memo.
        result = _ui_font_derive(family_font, nullptr, style, size);
        if (result == UI_FONT_NONE)
            result = model;
    }
    const StyleMemo row{static_cast<uint32_t>(model), static_cast<uint32_t>(family_font), result};
    if (s_memo == nullptr)
        s_memo = static_cast<StyleMemo*>(xar_alloc(0, sizeof(StyleMemo), 16));
    (void)xar_insert(&s_memo, at, 1, &row);
    return result;
}

// Finds or adds the entry that the driver's description names.
ui_font _ui_font_from_native(void* native)
{
    const char* name = nullptr;
    // Starts with the language's character set, which stays in place if the driver does not write
    // the style.
    int32_t style = _ui_font_charset_of_language(_ui_krn_seam_get_language()) << 24;
    double size = 0;
    if (gfx_font_row().describe(native, &name, &style, &size) != 0 || name == nullptr)
        return UI_FONT_NONE;
    const ui_font font = _ui_krn_font_add(name, style, size, nullptr);
    // An entry that already has a native font keeps it, and the one passed in is then not stored.
    if (font != UI_FONT_NONE && _ui_krn_font_entry_handle(font) == nullptr)
        (void)_ui_krn_font_entry_set_handle(font, native);
    return font;
}

// Makes the native font once. Later calls return at once, even with another style or size, so the
// first successful call decides what the entry draws with.
int _ui_font_realize(ui_font font, int32_t style, double size)
{
    if (_ui_krn_font_entry_handle(font) != nullptr)
        return 0;
    void* native = nullptr;
    if (gfx_font_row().create(gfx_font_entry_template(font), style, size, &native) != 0)
        return -1;
    return _ui_krn_font_entry_set_handle(font, native);
}
