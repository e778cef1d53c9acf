// The memory tracker's leak files: any bytes are read without harm, and
// every leak read names an owner that fits, without blanks. A file of plain
// text gives exactly the leaks of its lines "<owner> <thread> <request>
// <size>", in order; of a line longer than the reader's 1023 bytes only
// those count, and its rest is never read as lines of its own.
#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_text.h"

#include "coretools/services/ct_debugmem.h"
#include "coretools/files/dka_io.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t LINE_ROOM = 1023;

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

// The leaks of a plain file line by line; false when a line is beyond what
// the model decides.
bool expected_leaks(std::string_view bytes, std::vector<Leak>* leaks)
{
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::vector<std::string> words = zv_fuzz_words(bytes.substr(at, std::min(end - at, LINE_ROOM)), " \t");
        at = end + 1;
        if (words.empty() || words[0].size() >= static_cast<size_t>(DEBUGMEM_OWNER_NAME_MAX))
            continue;
        int32_t values[3] = {};
        bool taken = true;
        for (size_t i = 1; i <= 3 && taken; ++i) {
            int kind = 0;
            if (i >= words.size())
                taken = false;
            else if (!zv_fuzz_scan_int(words[i], &kind, &values[i - 1]) || (kind == 2 && i < 3))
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
    static const std::string path = zv_fuzz_folder() + "/memmgr0.dat";
    zv_fuzz_write_file(path, data, size);

    dka* file = dka_fopen_path(path.c_str(), "r", 0);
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
    if (zv_fuzz_plain_text(bytes, "\t") && expected_leaks(bytes, &expected))
        ZV_FUZZ_CHECK_MSG(leaks == expected, "read " + text_of(leaks) + ", the lines hold " + text_of(expected));
}
