// The scan of a state file's text: one pass over the bytes it is given,
// keeping the nesting depth and whether it is inside double quotes.
#include <cctype>
#include <string>
#include <vector>

#include "ui/spy/spy_state_file.h"

namespace {

bool scan_is_blank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A word ends at a parenthesis as well as at a blank: an attribute line
// without values ("(ok.Names)", an empty array) must not swallow the
// parenthesis that closes it.
bool scan_ends_word(char c)
{
    return scan_is_blank(c) || c == '(' || c == ')';
}

// The word starting at or after at (blanks skipped) up to the next blank,
// parenthesis or the end, and where it ends; an empty word when nothing
// but blanks remains before limit.
std::string scan_word_at(const char* text, size_t limit, size_t at, size_t* end)
{
    while (at < limit && scan_is_blank(text[at]))
        ++at;
    const size_t start = at;
    while (at < limit && !scan_ends_word(text[at]))
        ++at;
    *end = at;
    return std::string(text + start, at - start);
}

// A block being read.
struct scan_open_block {
    ui_spy_state_block block;
    bool wanted = false;
};

} // namespace

std::vector<ui_spy_state_block> _ui_spy_state_scan(const char* text, size_t length,
                                                   const SpyStateBlockWanted& wanted)
{
    std::vector<ui_spy_state_block> found;
    if (text == nullptr)
        return found;
    size_t depth = 0;
    bool in_quotes = false;
    size_t backslashes = 0; // run of backslashes just before the character
    scan_open_block current;
    size_t at = 0;
    while (at < length) {
        const char c = text[at];
        if (c == '"' && backslashes % 2 == 0)
            in_quotes = !in_quotes;
        backslashes = c == '\\' ? backslashes + 1 : 0;
        if (in_quotes || (c != '(' && c != ')')) {
            ++at;
            continue;
        }
        if (c == ')') {
            if (depth > 0 && --depth == 0) {
                if (current.wanted)
                    found.push_back(std::move(current.block));
                current = scan_open_block{};
            }
            ++at;
            continue;
        }
        ++depth;
        if (depth == 1) {
            // The header: the class and "device/component" on the rest of
            // the line; the scan goes on inside the line all the same.
            size_t line_end = at + 1;
            while (line_end < length && text[line_end] != '\n')
                ++line_end;
            size_t end = 0;
            current = scan_open_block{};
            current.block.class_name = scan_word_at(text, line_end, at + 1, &end);
            const std::string path = scan_word_at(text, line_end, end, &end);
            const size_t slash = path.find('/');
            if (slash != std::string::npos) {
                current.block.device = path.substr(0, slash);
                current.block.component = path.substr(slash + 1);
                current.wanted = wanted ? wanted(current.block.device, current.block.component) : true;
            }
            ++at;
            continue;
        }
        if (depth == 2 && current.wanted) {
            size_t end = 0;
            const std::string word = scan_word_at(text, length, at + 1, &end);
            if (word.empty()) {
                ++at;
                continue;
            }
            const size_t dot = word.rfind('.');
            if (dot != std::string::npos)
                current.block.attributes.push_back(word.substr(dot + 1));
            // The word is passed over whole: what it holds is no structure.
            at = end;
            backslashes = 0;
            continue;
        }
        ++at;
    }
    return found;
}
