#include "fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

std::string s_folder;
// Every target of the program, linked by their entries as the program
// starts (a pointer initialised before any of them), and the one chosen.
ZvFuzzTargetEntry* s_targets = nullptr;
const ZvFuzzTargetEntry* s_target = nullptr;

const ZvFuzzTargetEntry* target_named(const char* name)
{
    for (const ZvFuzzTargetEntry* entry = s_targets; entry != nullptr; entry = entry->next) {
        if (std::strcmp(entry->name, name) == 0)
            return entry;
    }
    return nullptr;
}

// The target the program's name names (fuzz_<name>, the links the build
// makes), else the one ZV_FUZZ_TARGET names.
const ZvFuzzTargetEntry* choose_target(const char* program)
{
    const char* base = std::strrchr(program, '/');
    base = base != nullptr ? base + 1 : program;
    if (std::strncmp(base, "fuzz_", 5) == 0) {
        if (const ZvFuzzTargetEntry* entry = target_named(base + 5))
            return entry;
    }
    const char* named = std::getenv("ZV_FUZZ_TARGET");
    return named != nullptr ? target_named(named) : nullptr;
}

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

ZvFuzzTargetEntry::ZvFuzzTargetEntry(const char* target_name, ZvFuzzRun* target_run)
    : name(target_name), run(target_run), next(s_targets)
{
    s_targets = this;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    zv_fuzz_prepare();
    s_target = *argc > 0 ? choose_target((*argv)[0]) : nullptr;
    if (s_target == nullptr) {
        std::fprintf(stderr, "%s names no fuzz target: run it as fuzz_<target> or with ZV_FUZZ_TARGET=<target>; "
                             "the targets:", *argc > 0 ? (*argv)[0] : "the program");
        for (const ZvFuzzTargetEntry* entry = s_targets; entry != nullptr; entry = entry->next)
            std::fprintf(stderr, " %s", entry->name);
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    std::fprintf(stderr, "INFO: fuzz target %s\n", s_target->name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    s_target->run(data, size);
    return 0;
}

void zv_fuzz_prepare()
{
    // The memory manager reads its style when the runtime starts, on the
    // first runtime call of the process: before any input.
    setenv("KVX_MEMMGR_STYLE", "slim", 0);
}

void zv_fuzz_fail(const char* condition, const char* file, int line, const std::string& detail)
{
    std::fprintf(stderr, "%s:%d: fuzz check of target %s failed: %s\n", file, line,
                 s_target != nullptr ? s_target->name : "?", condition);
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
