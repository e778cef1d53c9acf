#include "fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>

namespace {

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
