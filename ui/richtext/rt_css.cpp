// This module implements the value layer of the rich text engine: style
// sheets cut into rules, rules matched to elements, CSS declarations
// applied to the style state, and the readers of colours and attribute
// words.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <strings.h>

#include "coretools/services/ct_case.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/richtext/internal/rt_engine.h"
#include "ui/richtext/rt_markup.h"
#include "zarevud/rtlcore/memmgr_managed.h"

namespace {

// Capacity of a pool array is this step times a power of two, so both appends in
// _ui_html_parse_rules pass the same step for the one array.
constexpr int32_t RULE_GROWTH = 64;

// Entries are found by binary search in _ui_html_parse_color, so a keyword added out of order can
// make itself or its neighbours unreachable.
struct NamedColor {
    const char* name;
    uint32_t value; // RGB colour value
};

// The extended colour keywords, upper case and sorted; each grey under
// one spelling only.
const NamedColor s_colors[] = {
#include "ui/richtext/internal/rt_colors.inc"
};

// Several words may share one value; word_value takes the first match, so the order within a table
// carries no meaning as long as no word occurs twice.
struct Word {
    const char* word;
    int32_t value;
};

// The value of a word among words (ignoring case), or -1 when it is none.
template <size_t N>
int word_value(const Word (&words)[N], const char* value, int32_t* out)
{
    // A null value counts as an unknown word, so the readers built on this need no null check of
    // their own.
    if (value == nullptr)
        return -1;
    for (const Word& w : words) {
        if (strcasecmp(w.word, value) == 0) {
            *out = w.value;
            return 0;
        }
    }
    // *out is written only on a match, which is what lets callers pass a live setting and ignore
    // the result.
    return -1;
}

// The values are those of rt_style::align. JUSTIFY lays out as left, and the three centring words
// all give 2.
const Word s_align_words[] = {{"LEFT", 0}, {"JUSTIFY", 0}, {"RIGHT", 1}, {"CENTER", 2}, {"ABSCENTER", 2}, {"MIDDLE", 2}};
// These are the codes of rt_box::valign. Here the centring words give 2, centred on the baseline,
// where the CSS table below gives 1, so the two tables cannot be merged.
const Word s_valign_words[] = {{"TOP", 3},      {"TEXT-TOP", 3},  {"BOTTOM", 4}, {"BASELINE", 0},
                               {"TEXT-BOTTOM", 0}, {"CENTER", 2}, {"ABSCENTER", 2}, {"MIDDLE", 2}};
const Word s_css_valign_words[] = {{"TOP", 3},      {"TEXT-TOP", 3},  {"BOTTOM", 4}, {"BASELINE", 0},
                                   {"TEXT-BOTTOM", 0}, {"CENTER", 1}, {"ABSCENTER", 1}, {"MIDDLE", 1}};
const Word s_collapse_words[] = {{"SEPARATE", 0}, {"INITIAL", 0}, {"INHERIT", 0}, {"COLLAPSE", 1}};
const Word s_decoration_style_words[] = {{"SOLID", RT_DECORATION_SOLID},   {"DOUBLE", RT_DECORATION_DOUBLE},
                                         {"DOTTED", RT_DECORATION_DOTTED}, {"DASHED", RT_DECORATION_DASHED},
                                         {"WAVY", RT_DECORATION_WAVY}};
const Word s_transform_words[] = {{"NONE", 0},       {"INITIAL", 0},   {"INHERIT", 0},
                                  {"CAPITALIZE", 1}, {"UPPERCASE", 2}, {"LOWERCASE", 3}};
// Only the words are listed here; the one-character types A, a, I, i and 1 are handled in
// _ui_html_parse_list_type.
const Word s_list_type_words[] = {{"DISC", 0}, {"SQUARE", 1}, {"CIRCLE", 2}};

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Skips white space and comments ("/*" to "*/", an open one to the end).
const char* skip_blank_and_comments(const char* at)
{
    // Blanks and comments can alternate, so both are tried again until neither is found. The
    // result points at the terminator when nothing else is left.
    for (;;) {
        while (is_blank(*at))
            ++at;
        if (at[0] != '/' || at[1] != '*')
            return at;
        const char* close = std::strstr(at + 2, "*/");
        at = close != nullptr ? close + 2 : at + std::strlen(at);
    }
}

// The one ordering of rules, used by both the sort and the binary search; the two must agree. It
// is case-sensitive, which is why _ui_html_parse_rules brings tag names to upper case first.
int compare_rules(const rt_rule& a, const rt_rule& b)
{
    return std::strcmp(a.selector, b.selector);
}

// Sets or clears bit in *flags; 0 when that changed the flags, else -1.
int change_bit(int32_t* flags, int32_t bit, bool set)
{
    // The old flags are kept to tell a real change from a repeat: setting a bit that is already
    // set answers -1, the same as a word that was not understood.
    const int32_t before = *flags;
    *flags = set ? before | bit : before & ~bit;
    return *flags != before ? 0 : -1;
}

// A decimal number from text (optional sign), limited to [low, high];
// the character after it in *end. False without digits.
bool read_number(const char* text, int32_t low, int32_t high, int32_t* out, const char** end)
{
    const char* at = text;
    while (*at == ' ' || *at == '\t')
        ++at;
    bool negative = false;
    if (*at == '-' || *at == '+')
        negative = *at++ == '-';
    // A sign without a digit behind it fails as well. On failure neither *out nor *end is written.
    if (*at < '0' || *at > '9')
        return false;
    int64_t value = 0;
    while (*at >= '0' && *at <= '9') {
        // Accumulation stops once the value reaches INT32_MAX, so it cannot overflow 64 bits,
        // while the remaining digits are still consumed. For "99999999999" the value stays at
        // 9999999999 after ten digits, the last digit is skipped, and the clamp gives high.
        if (value < INT32_MAX)
            value = value * 10 + (*at - '0');
        ++at;
    }
    value = negative ? -value : value;
    *out = static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
    *end = at;
    return true;
}

// The three numbers of "R,G,B" followed by last; false when fewer are read.
bool read_triple(const char* text, char last, int32_t channels[3])
{
    const char* at = text;
    for (int i = 0; i < 3; ++i) {
        // Out-of-range channels are limited rather than refused: 300 reads as 255 and -5 as 0.
        // Blanks are allowed before a number, but not between it and the character that follows.
        if (!read_number(at, 0, 255, &channels[i], &at))
            return false;
        // The third number must be followed by last: ')' for RGB, ',' for RGBA. Nothing behind
        // that character is looked at.
        const char want = i < 2 ? ',' : last;
        if (*at != want)
            return false;
        ++at;
    }
    return true;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Applies every rule whose selector is exactly selector, in order.
void apply_rules_of(memmgr_area* pool, const char* selector, rt_style* style)
{
    // The array must be sorted by compare_rules; _ui_html_parse_rules leaves it so. The search
    // finds the first of the equal selectors, and the loop runs through them in source order, so
    // the later rule wins.
    const int32_t count = rt_pool_count(style->rules);
    const rt_rule key{selector, nullptr};
    const rt_rule* first = std::lower_bound(style->rules, style->rules + count, key,
                                            [](const rt_rule& a, const rt_rule& b) { return compare_rules(a, b) < 0; });
    // The rules are read before they are applied: a declaration never adds
    // rules, but the array is the style's own.
    for (const rt_rule* rule = first; rule < style->rules + count && std::strcmp(rule->selector, selector) == 0; ++rule)
        _ui_html_apply_declarations(pool, rule->declarations, style);
}

// Tries the selector forms from general to particular, so that later ones override earlier ones.
// For tag P, id x and class c the order is P, #x, P#x, .c, P.c, #x.c, P#x.c. The comparison is
// exact, so tag has to be in upper case to meet the stored selectors.
void apply_candidates(memmgr_area* pool, const char* tag, const char* id, const char* class_word, rt_style* style)
{
    char selector[512];
    auto apply = [&](const char* a, const char* b, const char* c, const char* d, const char* e) {
        const int n = snprintf(selector, sizeof selector, "%s%s%s%s%s", a, b, c, d, e);
        // snprintf returns the length the whole text needs. A selector that does not fit is
        // dropped, because its cut-off form could equal the selector of another rule.
        if (n > 0 && static_cast<size_t>(n) < sizeof selector)
            apply_rules_of(pool, selector, style);
    };
    apply(tag, "", "", "", "");
    if (id != nullptr) {
        apply("#", id, "", "", "");
        apply(tag, "#", id, "", "");
    }
    if (class_word != nullptr) {
        apply(".", class_word, "", "", "");
        apply(tag, ".", class_word, "", "");
        if (id != nullptr) {
            apply("#", id, ".", class_word, "");
            apply(tag, "#", id, ".", class_word);
        }
    }
}

} // namespace

// The bit lives in two places, the font style that selects the font and the run flags of the text,
// and both are kept in step. Only a change of the font style drops the cached font; a change of
// the run flags alone still answers 0.
int _ui_html_set_font_bit(rt_style* style, int32_t bit, bool set)
{
    const int changed_style = change_bit(&style->params.font_style, bit, set);
    const int changed_run = change_bit(&style->params.run_flags, bit, set);
    if (changed_style == 0)
        style->font = UI_FONT_NONE;
    return changed_style == 0 || changed_run == 0 ? 0 : -1;
}

// The sort must be stable: rules with equal selectors keep their source order, on which the
// precedence in apply_rules_of depends.
void _ui_html_sort_rules(rt_style* style)
{
    const int32_t count = rt_pool_count(style->rules);
    std::stable_sort(style->rules, style->rules + count,
                     [](const rt_rule& a, const rt_rule& b) { return compare_rules(a, b) < 0; });
}

// Reads a sheet as words followed by blocks and adds its rules behind those the style already has,
// so that for equal selectors the new ones apply last. The style gets the new array only at the
// end.
void _ui_html_parse_rules(memmgr_area* pool, const char* text, rt_style* style)
{
    if (text == nullptr)
        return;
    // The array may be shared with the styles of enclosing elements: the
    // new rules go into a copy of the style's own.
    rt_rule* rules = nullptr;
    const int32_t had = rt_pool_count(style->rules);
    for (int32_t i = 0; i < had; ++i) {
        // Without memory for the copy the style keeps its old array, and the new sheet is ignored
        // as a whole.
        if (rt_pool_append(pool, reinterpret_cast<void**>(&rules), sizeof(rt_rule), RULE_GROWTH, &style->rules[i]) < 0)
            return;
    }
    const char* at = text;
    for (;;) {
        at = skip_blank_and_comments(at);
        const char* selector = at;
        while (*at != '\0' && !is_blank(*at))
            ++at;
        // Either the sheet is finished or its last word has no block; both end the parse.
        if (*at == '\0')
            break;
        const size_t selector_length = static_cast<size_t>(at - selector);
        at = skip_blank_and_comments(at);
        // A word not followed by a block is passed over and the next word becomes the selector, so
        // "DIV P { ... }" is stored under P alone.
        if (*at != '{')
            continue;
        const char* declarations = skip_blank_and_comments(at + 1);
        const char* close = std::strchr(declarations, '}');
        // An unclosed block ends the parse, but the rules read before it are kept.
        if (close == nullptr)
            break;
        // Moving behind the block before the selector is judged lets the skips below continue with
        // the next rule.
        at = close + 1;
        char* selector_copy = rt_pool_strdup(pool, selector, selector_length);
        char* declarations_copy =
            rt_pool_strdup(pool, declarations, static_cast<size_t>(close - declarations));
        if (selector_copy == nullptr || declarations_copy == nullptr)
            break;
        // Selectors with a colon, such as "A:hover", are left out together with their block, since
        // apply_candidates does not build such forms from a tag.
        if (std::strchr(selector_copy, ':') != nullptr)
            continue;
        // Only the tag part is brought to upper case, up to the first '#' or '.'. "p.Note" becomes
        // "P.Note", while ids and class names keep their case and must match exactly.
        for (char* c = selector_copy; *c != '\0' && *c != '#' && *c != '.'; ++c)
            *c = static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
        const rt_rule rule{selector_copy, declarations_copy};
        if (rt_pool_append(pool, reinterpret_cast<void**>(&rules), sizeof(rt_rule), RULE_GROWTH, &rule) < 0)
            break;
    }
    style->rules = rules;
    // Kept sorted, so that rules of a STYLE outside HEAD are found as well.
    _ui_html_sort_rules(style);
}

// Applies the rules for each class word in the order of the list, so where two classes set the
// same property, the later word's class rule wins.
void _ui_html_match_rules(memmgr_area* pool, const char* tag, const char* id, const char* class_list,
                          rt_style* style)
{
    if (rt_pool_count(style->rules) == 0 || tag == nullptr)
        return;
    bool any_class = false;
    if (class_list != nullptr) {
        const char* at = class_list;
        while (*at != '\0') {
            while (*at == ' ' || *at == '\t')
                ++at;
            const char* word = at;
            while (*at != '\0' && *at != ' ' && *at != '\t')
                ++at;
            // An empty word means that only trailing blanks were left.
            if (at == word)
                break;
            char buffer[256];
            const auto length = static_cast<size_t>(at - word);
            // A class name of 256 characters or more is skipped without setting any_class, so a
            // list of nothing else is treated like no class at all.
            if (length >= sizeof buffer)
                continue;
            std::memcpy(buffer, word, length);
            buffer[length] = '\0';
            apply_candidates(pool, tag, id, buffer, style);
            any_class = true;
        }
    }
    // Without a usable class the tag and id rules still have to be applied, once.
    if (!any_class)
        apply_candidates(pool, tag, id, nullptr, style);
}

// Takes the text one declaration at a time, up to each ';'. Later declarations override earlier
// ones. Unknown property names are ignored, and a value that its reader refuses leaves the setting
// as it was, which is why the results are discarded.
void _ui_html_apply_declarations(memmgr_area* pool, const char* text, rt_style* style)
{
    if (text == nullptr)
        return;
    const char* at = text;
    while (*at != '\0') {
        const char* end = std::strchr(at, ';');
        // The last declaration may lack its ';' and then runs to the terminator.
        if (end == nullptr)
            end = at + std::strlen(at);
        const char* cursor = at;
        markup_attr pair{};
        if (_markup_next_attr(pool, &cursor, end, 1, &pair) == 0 && pair.value[0] != '\0') {
            const char* name = pair.name;
            const char* value = pair.value;
            if (strcasecmp(name, "background") == 0 || strcasecmp(name, "background-color") == 0)
                (void)_ui_html_parse_color(value, &style->params.background_color);
            else if (strcasecmp(name, "border-collapse") == 0)
                (void)_ui_html_parse_border_collapse(value, &style->border_collapse);
            else if (strcasecmp(name, "border-color") == 0)
                (void)_ui_html_parse_color(value, &style->border_color);
            else if (strcasecmp(name, "color") == 0)
                (void)_ui_html_parse_color(value, &style->params.text_color);
            else if (strcasecmp(name, "font-style") == 0)
                (void)_ui_html_parse_font_style(value, style);
            else if (strcasecmp(name, "font-weight") == 0)
                (void)_ui_html_parse_font_weight(value, style);
            else if (strcasecmp(name, "text-align") == 0)
                (void)_ui_html_parse_align(value, &style->align);
            else if (strcasecmp(name, "text-decoration") == 0)
                (void)_ui_html_parse_decoration(value, style);
            else if (strcasecmp(name, "text-decoration-color") == 0)
                (void)_ui_html_parse_color(value, &style->decoration_color);
            else if (strcasecmp(name, "text-decoration-style") == 0)
                (void)_ui_html_parse_decoration_style(value, &style->decoration_style);
            else if (strcasecmp(name, "text-transform") == 0)
                (void)_ui_html_parse_text_transform(value, &style->text_transform);
            else if (strcasecmp(name, "vertical-align") == 0)
                (void)_ui_html_parse_css_valign(value, &style->valign);
        }
        // Continues from end rather than from cursor, so a declaration that could not be read does
        // not disturb the next one.
        at = *end == ';' ? end + 1 : end;
    }
}

// Tries the value as a colour keyword, then as hex digits with or without '#', then as RGB( or
// RGBA(. *color is written only once a whole colour has been read.
int _ui_html_parse_color(const char* value, int32_t* color)
{
    if (value == nullptr || value[0] == '\0')
        return -1;
    if ((value[0] >= 'a' && value[0] <= 'z') || (value[0] >= 'A' && value[0] <= 'Z')) {
        const NamedColor* end = s_colors + std::size(s_colors);
        const NamedColor* found = std::lower_bound(s_colors, end, value, [](const NamedColor& entry, const char* name) {
            return strcasecmp(entry.name, name) < 0;
        });
        // A word that is no keyword is not refused yet: "ABC" may still be hex digits, and "RGB("
        // starts with a letter too.
        if (found != end && strcasecmp(found->name, value) == 0) {
            *color = static_cast<int32_t>(found->value);
            return 0;
        }
    }
    const char* digits = value[0] == '#' ? value + 1 : value;
    size_t length = 0;
    while (digits[length] != '\0' && hex_digit(digits[length]) >= 0)
        ++length;
    // Counting stopped before the end, so the value is not purely hex digits and only the
    // functional forms remain. A lone "#" does not come here; it has length 0 and ends as an
    // unusual length below.
    if (digits[length] != '\0') {
        int32_t channels[3] = {};
        // For RGBA the third channel must be followed by a comma, and the alpha behind it is not
        // read.
        const bool read = (strncasecmp(digits, "RGB(", 4) == 0 && read_triple(digits + 4, ')', channels)) ||
                          (strncasecmp(digits, "RGBA(", 5) == 0 && read_triple(digits + 5, ',', channels));
        if (!read)
            return -1;
        *color = static_cast<int32_t>(ui_color_rgb(static_cast<uint32_t>(channels[0]),
                                                   static_cast<uint32_t>(channels[1]),
                                                   static_cast<uint32_t>(channels[2])));
        return 0;
    }
    // The channels start at zero because the shorter lengths do not fill them all: "#FF80" gives
    // 255, 128, 0.
    uint32_t channels[3] = {};
    if (length == 3) {
        // Multiplying by 17 repeats the digit: F gives 15 * 17 = 255, and 8 gives 136, the same as
        // 88 in hex.
        for (int i = 0; i < 3; ++i)
            channels[i] = static_cast<uint32_t>(hex_digit(digits[i]) * 17);
    } else if (length == 2 || length == 4 || length == 6) {
        for (size_t i = 0; i < length / 2; ++i)
            channels[i] = static_cast<uint32_t>(hex_digit(digits[2 * i]) * 16 + hex_digit(digits[2 * i + 1]));
    } else {
        // An unusual length counts as read and keeps the colour.
        return 0;
    }
    *color = static_cast<int32_t>(ui_color_rgb(channels[0], channels[1], channels[2]));
    return 0;
}

int _ui_html_parse_align(const char* value, int32_t* align)
{
    return word_value(s_align_words, value, align);
}

int _ui_html_parse_valign(const char* value, int32_t* valign)
{
    return word_value(s_valign_words, value, valign);
}

int _ui_html_parse_css_valign(const char* value, int32_t* valign)
{
    return word_value(s_css_valign_words, value, valign);
}

int _ui_html_parse_list_type(const char* value, int32_t* type)
{
    if (value == nullptr)
        return -1;
    // Only a value of exactly one character is a letter type. The test for an empty value matters,
    // because strchr would find the terminator of letters and report a match.
    if (value[0] != '\0' && value[1] == '\0') {
        // The order follows the list types from RT_LIST_UPPER_ALPHA (3) to RT_LIST_DECIMAL (7):
        // "i" is at position 3 and gives 6, lower roman. Case matters here, unlike in the words.
        const char* const letters = "AaIi1";
        if (const char* at = std::strchr(letters, value[0])) {
            *type = 3 + static_cast<int32_t>(at - letters);
            return 0;
        }
    }
    return word_value(s_list_type_words, value, type);
}

int _ui_html_parse_border_collapse(const char* value, int32_t* collapse)
{
    return word_value(s_collapse_words, value, collapse);
}

int _ui_html_parse_font_style(const char* value, rt_style* style)
{
    if (value == nullptr)
        return -1;
    if (strcasecmp(value, "NORMAL") == 0)
        return _ui_html_set_font_bit(style, RT_RUN_ITALIC, false);
    if (strcasecmp(value, "ITALIC") == 0)
        return _ui_html_set_font_bit(style, RT_RUN_ITALIC, true);
    return -1;
}

int _ui_html_parse_font_weight(const char* value, rt_style* style)
{
    if (value == nullptr)
        return -1;
    if (strcasecmp(value, "NORMAL") == 0)
        return _ui_html_set_font_bit(style, RT_RUN_BOLD, false);
    if (strcasecmp(value, "BOLD") == 0)
        return _ui_html_set_font_bit(style, RT_RUN_BOLD, true);
    int32_t weight = 0;
    const char* end = nullptr;
    // Text behind the digits is ignored. Weights outside 101 to 900 are refused and leave the
    // style unchanged.
    if (!read_number(value, 0, 100000, &weight, &end) || weight < 101 || weight > 900)
        return -1;
    // The weight is rounded to the nearest hundred, and 700 or more is bold: 650 gives 700 / 100 =
    // 7 and sets the bit, 649 gives 699 / 100 = 6 and clears it.
    return _ui_html_set_font_bit(style, RT_RUN_BOLD, (weight + 50) / 100 >= 7);
}

int _ui_html_parse_decoration(const char* value, rt_style* style)
{
    if (value == nullptr)
        return -1;
    // Decorations live in the run flags only, so the cached font stays valid.
    int32_t* flags = &style->params.run_flags;
    if (strcasecmp(value, "NONE") == 0) {
        // Both bits are cleared before the results are combined; calling change_bit inside the ||
        // would skip the second one whenever the first had changed.
        const int underline = change_bit(flags, RT_RUN_UNDERLINE, false);
        const int through = change_bit(flags, RT_RUN_LINE_THROUGH, false);
        return underline == 0 || through == 0 ? 0 : -1;
    }
    // The flag is added to those already set, so an underline inside struck-through text shows
    // both. The value is compared as a whole, so a list of two words matches neither.
    if (strcasecmp(value, "UNDERLINE") == 0)
        return change_bit(flags, RT_RUN_UNDERLINE, true);
    if (strcasecmp(value, "LINE-THROUGH") == 0)
        return change_bit(flags, RT_RUN_LINE_THROUGH, true);
    return -1;
}

int _ui_html_parse_decoration_style(const char* value, int32_t* decoration)
{
    // Read into a local first, so that the new style can be compared with the current one; an
    // equal style answers -1 like an unknown word.
    int32_t read = 0;
    if (word_value(s_decoration_style_words, value, &read) != 0 || read == *decoration)
        return -1;
    *decoration = read;
    return 0;
}

int _ui_html_parse_text_transform(const char* value, int32_t* transform)
{
    return word_value(s_transform_words, value, transform);
}
