// Test helper: the files a test program uses beside itself (the build
// tree's helper programs and libraries, the source tree's data) are named
// to it relative to its own folder, and made absolute here, so that no
// compile command of a test names the folder of the tree it is built in: a
// tree in any other folder (a fresh clone) then takes the same compilations
// from the compiler cache. Thread-safe; the texts last as long as the
// process.
#pragma once

#include <unistd.h>

#include <climits>
#include <map>
#include <mutex>
#include <string>

// The path given relative to the folder of the running test program, made
// absolute.
inline const char* zv_test_path(const char* relative)
{
    static std::mutex s_lock;
    static std::map<std::string, std::string> s_paths;
    const std::lock_guard<std::mutex> hold(s_lock);
    auto [entry, added] = s_paths.try_emplace(relative);
    if (added) {
        char program[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
        std::string folder(program, length > 0 ? static_cast<size_t>(length) : 0);
        folder.erase(folder.rfind('/') + 1);
        entry->second = folder + relative;
    }
    return entry->second.c_str();
}
