// Test helper: puts the process back in the directory it was in when the
// guard was made.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

class DirectoryGuard {
public:
    DirectoryGuard() : m_saved(getcwd(nullptr, 0)) {}
    ~DirectoryGuard()
    {
        if (m_saved && chdir(m_saved) != 0)
            std::perror("chdir");
        std::free(m_saved);
    }
    DirectoryGuard(const DirectoryGuard&) = delete;
    DirectoryGuard& operator=(const DirectoryGuard&) = delete;

private:
    char* m_saved;
};
