// Symbol-table files of stack traces: any bytes are searched without
// reading outside them. A name found is the text of a line at or below the
// address asked for; in a file sorted by address, where every line starts
// with a non-zero address, the name is that of the line with the address
// or, without one, of the last line below it, and nothing is found below
// the first line.
#include "fuzz/fuzz_target.h"

#include "coretools/services/ct_stacktrace.h"
#include "zarevud/rtlcore/memmgr.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the reader keeps of a line: the first bytes that fit its buffer, up
// to a NUL or carriage return.
constexpr size_t LINE_ROOM = 1024 + 64 - 1;
constexpr size_t NAME_COLUMN = 7;

struct Line {
    std::string text;
    bool numbered; // the text starts with a number
    unsigned long long number;
};

std::vector<Line> lines_of(std::string_view bytes)
{
    std::vector<Line> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string text(bytes.substr(at, std::min(end - at, LINE_ROOM)));
        text.resize(std::strcspn(text.c_str(), "\r"));
        char* stop = nullptr;
        const unsigned long long number = std::strtoull(text.c_str(), &stop, 10);
        lines.push_back({text, stop != text.c_str(), number});
        at = end + 1;
    }
    return lines;
}

std::string name_of(const Line& line)
{
    return line.text.size() > NAME_COLUMN ? line.text.substr(NAME_COLUMN) : std::string();
}

bool well_formed(const std::vector<Line>& lines)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].numbered || lines[i].number == 0)
            return false;
        if (i > 0 && lines[i].number < lines[i - 1].number)
            return false;
    }
    return true;
}

std::string describe(uintptr_t address, const char* found)
{
    return "address " + std::to_string(address) + " found " + (found != nullptr ? "\"" + std::string(found) + "\"" : "nothing");
}

void check_address(FILE* file, const std::vector<Line>& lines, bool sorted, uintptr_t address)
{
    char* found = stack_trace_search_symbol_file(file, address);
    if (found != nullptr) {
        bool named = false;
        for (const Line& line : lines)
            named = named || (line.numbered && line.number != 0 && line.number <= address && !name_of(line).empty() &&
                              name_of(line) == found);
        ZV_FUZZ_CHECK_MSG(named, "not the name of a line at or below the address: " + describe(address, found));
    }
    if (sorted) {
        // The last line at or below the address; an exact address may be
        // held by any of its lines.
        size_t last = lines.size();
        for (size_t i = 0; i < lines.size() && lines[i].number <= address; ++i)
            last = i;
        if (last == lines.size()) {
            ZV_FUZZ_CHECK_MSG(found == nullptr, "a name below the first line: " + describe(address, found));
        } else if (lines[last].number == address) {
            bool held = false;
            for (const Line& line : lines) {
                if (line.number == address)
                    held = held || (name_of(line).empty() ? found == nullptr : found != nullptr && name_of(line) == found);
            }
            ZV_FUZZ_CHECK_MSG(held, "not a line of the exact address: " + describe(address, found));
        } else {
            const std::string expected = name_of(lines[last]);
            ZV_FUZZ_CHECK_MSG(expected.empty() ? found == nullptr : found != nullptr && expected == found,
                              "not the last line below: " + describe(address, found) + ", expected \"" + expected + "\"");
        }
    }
    freemem(found);
}

} // namespace

ZV_FUZZ_TARGET(symbol_file)
{
    if (size == 0)
        return;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<Line> lines = lines_of(bytes);
    const bool sorted = well_formed(lines);
    // The bytes as the file: a stream over a copy of them.
    std::string copy(bytes);
    FILE* file = fmemopen(copy.data(), copy.size(), "rb");
    ZV_FUZZ_CHECK(file != nullptr);

    std::vector<uintptr_t> addresses{0, 1, UINTPTR_MAX};
    const size_t step = lines.size() / 24 + 1;
    for (size_t i = 0; i < lines.size(); i += step) {
        const uintptr_t number = static_cast<uintptr_t>(lines[i].number);
        addresses.insert(addresses.end(), {number - 1, number, number + 1});
    }
    for (uintptr_t address : addresses)
        check_address(file, lines, sorted, address);
    std::fclose(file);
}
