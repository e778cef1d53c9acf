// Runs the fuzz targets over stored inputs, once each, as ordinary tests:
//
//     fuzz_replay <target> <file or folder>...
//
// Folders are read in name order; a folder that does not exist holds no
// inputs. The exit status is 0 when every input ran, 2 for an unknown
// target or no input at all; a finding aborts with the sanitizer's report.
#include "fuzz/fuzz_target.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::map<std::string, zv_fuzz_fn>& targets()
{
    static std::map<std::string, zv_fuzz_fn> all;
    return all;
}

std::vector<std::filesystem::path> inputs_of(const std::filesystem::path& place)
{
    std::error_code error;
    std::vector<std::filesystem::path> found;
    if (std::filesystem::is_directory(place, error)) {
        for (const auto& entry : std::filesystem::directory_iterator(place, error))
            if (entry.is_regular_file(error) && entry.path().filename().string()[0] != '.')
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
    } else if (std::filesystem::exists(place, error)) {
        found.push_back(place);
    }
    return found;
}

}  // namespace

zv_fuzz_registration::zv_fuzz_registration(const char* name, zv_fuzz_fn fn)
{
    targets()[name] = fn;
}

int main(int argc, char** argv)
{
    zv_fuzz_prepare();
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <target> <file or folder>...\n", argv[0]);
        return 2;
    }
    const auto target = targets().find(argv[1]);
    if (target == targets().end()) {
        std::fprintf(stderr, "no fuzz target '%s'; there are:", argv[1]);
        for (const auto& [name, fn] : targets())
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    size_t count = 0;
    for (int i = 2; i < argc; ++i) {
        for (const auto& path : inputs_of(argv[i])) {
            std::ifstream file(path, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            std::fprintf(stderr, "%s\n", path.c_str());
            // A block of exactly the input's size, as the engine passes it.
            const std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
            if (!bytes.empty())
                std::memcpy(data.get(), bytes.data(), bytes.size());
            target->second(data.get(), bytes.size());
            ++count;
        }
    }
    std::printf("%s: %zu inputs replayed\n", argv[1], count);
    return count == 0 ? 2 : 0;
}
