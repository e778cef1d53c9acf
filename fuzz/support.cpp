#include "fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::string s_folder;

void remove_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(s_folder, ignored);
}

// Runs before the program's static objects, some of which allocate and so
// start the runtime: the choice must come before that.
[[gnu::constructor(101)]] void choose_exact_size_manager()
{
    zv_fuzz_prepare();
}

}  // namespace

void zv_fuzz_prepare()
{
    // The memory manager reads its style when the runtime starts, on the
    // first runtime call of the process: before any input.
    setenv("KVX_MEMMGR_STYLE", "slim", 0);
}

void zv_fuzz_fail(const char* condition, const char* file, int line, const std::string& detail)
{
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
    if (!detail.empty())
        std::fprintf(stderr, "  %s\n", detail.c_str());
    std::fflush(stderr);
    std::abort();
}

const std::string& zv_fuzz_folder()
{
    if (s_folder.empty()) {
        char folder[] = "/tmp/zv_fuzz_XXXXXX";
        ZV_FUZZ_CHECK(mkdtemp(folder) != nullptr);
        s_folder = folder;
        std::atexit(remove_folder);
    }
    return s_folder;
}

void zv_fuzz_write_file(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ZV_FUZZ_CHECK(out != nullptr);
    ZV_FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, out) == size);
    ZV_FUZZ_CHECK(std::fclose(out) == 0);
}
