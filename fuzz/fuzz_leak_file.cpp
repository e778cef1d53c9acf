// The memory tracker's leak files: any bytes are read without harm, and
// every leak read names an owner that fits, without blanks. A file of plain
// text gives exactly the leaks of its lines "<owner> <thread> <request>
// <size>", in order; of a line longer than the reader's 1023 bytes only
// those count, and its rest is never read as lines of its own.
#include "fuzz/fuzz_target.h"

#include "coretools/ct_debugmem.h"
#include "coretools/dka_io.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t LINE_ROOM = 1023;

std::string s_folder;
std::string s_path;

void remove_folder()
{
    std::remove(s_path.c_str());
    rmdir(s_folder.c_str());
}

bool prepare_folder()
{
    if (!s_path.empty())
        return true;
    char folder[] = "/tmp/zv_fuzz_leak_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return false;
    s_folder = folder;
    s_path = s_folder + "/memmgr0.dat";
    std::atexit(remove_folder);
    return true;
}

struct Leak {
    std::string owner;
    int32_t thread;
    int32_t request;
    int32_t size;
    bool operator==(const Leak&) const = default;
};

std::string text_of(const std::vector<Leak>& leaks)
{
    std::string text;
    for (const Leak& leak : leaks)
        text += "[" + leak.owner + " " + std::to_string(leak.thread) + " " + std::to_string(leak.request) + " " +
                std::to_string(leak.size) + "]";
    return text;
}

void collect(const char* owner, int32_t thread, int32_t request, int32_t size, void* data)
{
    static_cast<std::vector<Leak>*>(data)->push_back({owner, thread, request, size});
}

// Printable ASCII, blanks, tabs and line feeds only, without the escape
// that starts a safe-mode sequence (text reads decode those).
bool plain(std::string_view bytes)
{
    for (unsigned char c : bytes)
        if (!(c == '\t' || c == '\n' || (c >= 0x20 && c < 0x7F)))
            return false;
    return bytes.find("=%%%") == std::string_view::npos;
}

std::vector<std::string> words_of(std::string_view line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        size_t end = line.find_first_of(" \t", start);
        if (end == std::string_view::npos)
            end = line.size();
        words.emplace_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

// How "%d" reads a word: 1 a whole number, 2 a number with more after it,
// 0 none; false when the digits could overflow (the model then says nothing).
bool number_of(const std::string& word, int* kind, int32_t* value)
{
    size_t at = word.size() > 0 && (word[0] == '+' || word[0] == '-') ? 1 : 0;
    const size_t digits_start = at;
    while (at < word.size() && word[at] >= '0' && word[at] <= '9')
        ++at;
    const size_t digits = at - digits_start;
    if (digits > 9)
        return false;
    *kind = digits == 0 ? 0 : at == word.size() ? 1 : 2;
    *value = digits == 0 ? 0 : static_cast<int32_t>(std::strtol(word.c_str(), nullptr, 10));
    return true;
}

// The leaks of a plain file line by line; false when a line is beyond what
// the model decides.
bool expected_leaks(std::string_view bytes, std::vector<Leak>* leaks)
{
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::vector<std::string> words = words_of(bytes.substr(at, std::min(end - at, LINE_ROOM)));
        at = end + 1;
        if (words.empty() || words[0].size() >= static_cast<size_t>(DEBUGMEM_OWNER_NAME_MAX))
            continue;
        int32_t values[3] = {};
        bool taken = true;
        for (size_t i = 1; i <= 3 && taken; ++i) {
            int kind = 0;
            if (i >= words.size())
                taken = false;
            else if (!number_of(words[i], &kind, &values[i - 1]) || (kind == 2 && i < 3))
                return false; // the rest of the word may read as the next number
            else
                taken = kind != 0;
        }
        if (taken)
            leaks->push_back({words[0], values[0], values[1], values[2]});
    }
    return true;
}

} // namespace

ZV_FUZZ_TARGET(leak_file)
{
    ZV_FUZZ_CHECK(prepare_folder());
    std::FILE* out = std::fopen(s_path.c_str(), "wb");
    ZV_FUZZ_CHECK(out != nullptr);
    ZV_FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, out) == size);
    std::fclose(out);

    dka* file = dka_fopen_path(s_path.c_str(), "r", 0);
    ZV_FUZZ_CHECK(file != nullptr);
    std::vector<Leak> leaks;
    debugmem_read_leak_file(file, collect, &leaks);
    dka_dispose(&file);

    for (const Leak& leak : leaks) {
        ZV_FUZZ_CHECK(!leak.owner.empty() && leak.owner.size() < static_cast<size_t>(DEBUGMEM_OWNER_NAME_MAX));
        ZV_FUZZ_CHECK(leak.owner.find_first_of(" \t\r\n") == std::string::npos);
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<Leak> expected;
    if (plain(bytes) && expected_leaks(bytes, &expected))
        ZV_FUZZ_CHECK_MSG(leaks == expected, "read " + text_of(leaks) + ", the lines hold " + text_of(expected));
}
