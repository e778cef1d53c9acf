#include "fuzz/fuzz_target.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

// The flags of libFuzzer whose values are paths.
const char* const s_path_flags[] = {"artifact_prefix", "exact_artifact_path", "dict", "merge_control_file",
                                    "features_dir", "mutation_graph_file", "data_flow_trace", "seed_inputs"};

std::string absolute(const std::string& path, const std::string& folder)
{
    return path.empty() || path[0] == '/' ? path : folder + "/" + path;
}

// An argument with its relative paths made absolute: a corpus folder or an
// input, or the value of a path flag (seed_inputs: a comma-separated list,
// or "@" and a file that lists them).
std::string resolve_argument(const std::string& argument, const std::string& folder)
{
    if (argument.empty() || argument[0] != '-')
        return absolute(argument, folder);
    const size_t equals = argument.find('=');
    if (equals == std::string::npos)
        return argument;
    const size_t dashes = argument.find_first_not_of('-');
    const std::string name = argument.substr(dashes, equals - dashes);
    const std::string value = argument.substr(equals + 1);
    bool path_flag = false;
    for (const char* flag : s_path_flags)
        path_flag = path_flag || name == flag;
    if (!path_flag)
        return argument;
    std::string resolved;
    if (name != "seed_inputs") {
        resolved = absolute(value, folder);
    } else if (!value.empty() && value[0] == '@') {
        resolved = "@" + absolute(value.substr(1), folder);
    } else {
        for (size_t at = 0; at <= value.size();) {
            const size_t comma = std::min(value.find(',', at), value.size());
            resolved += (at > 0 ? "," : "") + absolute(value.substr(at, comma - at), folder);
            at = comma + 1;
        }
    }
    return argument.substr(0, equals + 1) + resolved;
}

// Targets that need files of their own make the current directory theirs at
// their first input, while libFuzzer goes on reading its corpus folders and
// writing its findings through the paths it was given: relative ones are
// made absolute before any input runs. libFuzzer parses the arguments the
// initialisation leaves.
void resolve_arguments(int* argc, char*** argv)
{
    std::error_code failed;
    const std::string folder = std::filesystem::current_path(failed).string();
    if (failed)
        return;
    static std::vector<std::string> s_arguments;
    static std::vector<char*> s_pointers;
    for (int i = 0; i < *argc; ++i)
        s_arguments.push_back(i == 0 ? std::string((*argv)[i]) : resolve_argument((*argv)[i], folder));
    for (std::string& argument : s_arguments)
        s_pointers.push_back(argument.data());
    s_pointers.push_back(nullptr);
    *argv = s_pointers.data();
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
    resolve_arguments(argc, argv);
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
