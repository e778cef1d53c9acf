// Trail files from outside, through the coordinator: the bytes become an
// input trail, which is opened and delivered record by record, tags made
// ready whenever a "~ Sync" line holds one back. Every record must come
// with a line number that rises and stays within the lines of the file,
// and the input must close at its end.
#include "fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ui/trails/trl_coord.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

int s_directives = 0;

void count_directive(const char*)
{
    ++s_directives;
}

std::string& trail_path()
{
    static std::string path = [] {
        char pattern[] = "/tmp/zv_fuzz_trail_XXXXXX";
        const int descriptor = mkstemp(pattern);
        if (descriptor >= 0)
            close(descriptor);
        return std::string(pattern) + ".txt";
    }();
    return path;
}

} // namespace

ZV_FUZZ_TARGET(trail_file)
{
    uitrl::_tc_reset();
    FILE* file = std::fopen(trail_path().c_str(), "wb");
    if (file == nullptr)
        return;
    (void)std::fwrite(data, 1, size, file);
    std::fclose(file);
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i)
        lines += data[i] == '\n' ? 1 : 0;
    // Pieces of a long line count as lines of their own.
    lines += size / 259 + 1;
    uitrl::_tc_set_directive_func((size & 1) != 0 ? count_directive : nullptr);
    ZV_FUZZ_CHECK_MSG(uitrl::_tc_open_input(trail_path().c_str()) == 1, "the written trail opens");
    int32_t previous = 0;
    for (size_t delivered = 0;; ++delivered) {
        ZV_FUZZ_CHECK_MSG(delivered <= lines, "no more records than lines");
        for (int32_t index = 0; index < uitrl::TC_TAG_TABLE_LIMIT && uitrl::_tc_can_continue() == 0; ++index)
            (void)uitrl::_tc_set_tag_ready(index);
        char16_t* record = nullptr;
        if (uitrl::_tc_next_record(&record) == 0)
            break;
        freemem(record);
        const int32_t line = uitrl::_tc_get_line_number();
        ZV_FUZZ_CHECK_MSG(line > previous, "line numbers rise: " + std::to_string(previous) + " then " +
                                               std::to_string(line));
        ZV_FUZZ_CHECK_MSG(static_cast<size_t>(line) <= lines, "a line number within the file");
        previous = line;
    }
    ZV_FUZZ_CHECK_MSG(uitrl::_tc_input_is_open() == 0, "the input closes at its end");
    uitrl::_tc_reset();
}
