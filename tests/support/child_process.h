// Test helper: runs a callable in a forked child whose standard output and
// error go to files of their own, and gives the parent the child's exit code
// (or the signal that ended it) and both texts. The callable's return value
// (0 for one returning nothing) is the child's exit code when it returns.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

struct ForkResult {
    int exit_code = -1; // -1 when the child did not exit normally
    int signal = 0; // the signal that ended the child, else 0
    std::string out;
    std::string err;
};

inline std::string read_file_text(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

template<typename Body>
ForkResult run_in_child(Body body)
{
    std::fflush(nullptr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ForkResult result;
    if (!out || !err)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        int code = 0;
        if constexpr (std::is_void_v<decltype(body())>)
            body();
        else
            code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) {
        if (WIFEXITED(status))
            result.exit_code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    result.out = read_file_text(out);
    result.err = read_file_text(err);
    return result;
}
