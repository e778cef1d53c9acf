// The session recorder's content map ("content.map") read from an outside
// recording: a map that reads is written back, what was written reads
// again, and writing that gives the same text.
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/srclog/btksbrecorder.h"
#include "zarevud/baselib/srclog/internal/sbstate.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// The folder of this process, made once and removed at exit (its name lives
// in a plain array, which outlives every exit function).
char s_map_folder[64];

const char* folder()
{
    if (s_map_folder[0] == 0) {
        std::snprintf(s_map_folder, sizeof s_map_folder, "%s", "/tmp/zv_fuzz_content_XXXXXX");
        ZV_FUZZ_CHECK(mkdtemp(s_map_folder) != nullptr);
        std::atexit([] {
            for (const char* name : {"/in.map", "/content.map"})
                std::remove((std::string(s_map_folder) + name).c_str());
            rmdir(s_map_folder);
        });
    }
    return s_map_folder;
}

std::string written()
{
    std::ifstream file(std::string(folder()) + "/content.map", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

ZV_FUZZ_TARGET(content_map)
{
    const std::string input = std::string(folder()) + "/in.map";
    FILE* out = std::fopen(input.c_str(), "wb");
    ZV_FUZZ_CHECK(out != nullptr);
    ZV_FUZZ_CHECK(std::fwrite(data, 1, size, out) == size);
    ZV_FUZZ_CHECK(std::fclose(out) == 0);
    if (!btk_sb_read_content_map(input.c_str()))
        return;

    s_sb_settings.record_content_directory = folder();
    btk_sb_write_content_map();
    const std::string first = written();
    ZV_FUZZ_CHECK_MSG(btk_sb_read_content_map((std::string(folder()) + "/content.map").c_str()),
                      "the map written does not read: " + first);
    btk_sb_write_content_map();
    ZV_FUZZ_CHECK_MSG(written() == first, "the map reads back differently");
}
