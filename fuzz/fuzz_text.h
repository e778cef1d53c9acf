// What the text readers of line files see, for the targets' models of
// them: words of a line, how "%d" reads a word, and which inputs are plain
// enough for a model to decide; and the UTF-16 line a target reads from
// its bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Printable ASCII, the blanks and line feeds only, without the escape that
// starts a safe-mode sequence (text reads decode those).
inline bool zv_fuzz_plain_text(std::string_view bytes, std::string_view blanks)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (!(c == '\n' || blanks.find(c) != std::string_view::npos || (byte >= 0x20 && byte < 0x7F)))
            return false;
    }
    return bytes.find("=%%%") == std::string_view::npos;
}

// The words of a line between runs of blanks.
inline std::vector<std::string> zv_fuzz_words(std::string_view line, std::string_view blanks)
{
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = line.find_first_not_of(blanks, at)) != std::string_view::npos) {
        size_t end = line.find_first_of(blanks, at);
        if (end == std::string_view::npos)
            end = line.size();
        words.emplace_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// How "%d" reads a word: kind 1 a whole number, 2 a number with more after
// it (which the next conversion may read), 0 none; false when the digits
// may overflow, which a model leaves undecided.
inline bool zv_fuzz_scan_int(const std::string& word, int* kind, int32_t* value)
{
    size_t at = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
    const size_t start = at;
    while (at < word.size() && word[at] >= '0' && word[at] <= '9')
        ++at;
    if (at - start > 9)
        return false;
    *kind = at == start ? 0 : at == word.size() ? 1 : 2;
    *value = at == start ? 0 : static_cast<int32_t>(std::strtol(word.c_str(), nullptr, 10));
    return true;
}

// The UTF-16 units (little-endian) of the bytes from from on, up to the
// first zero unit: the line a target hands a trail reader.
inline std::u16string zv_fuzz_utf16_line(const uint8_t* data, size_t size, size_t from)
{
    std::u16string line;
    for (size_t at = from; at + 1 < size; at += 2) {
        const char16_t unit = static_cast<char16_t>(data[at] | data[at + 1] << 8);
        if (unit == 0)
            break;
        line.push_back(unit);
    }
    return line;
}
