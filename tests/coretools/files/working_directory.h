// Test helper of the core services' tests: puts the process in a directory
// for the length of a scope and back in the one it was in. The file layer
// keeps a current-directory object of its own, made from the process's
// directory at its first use and kept in step by dka_chdir: the helper
// moves that object along both ways, so that no later test of the process
// resolves names against a folder this one left (and removed).
#pragma once

#include "coretools/files/dka.h"
#include "coretools/files/dka_name.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

class WorkingDirectory {
public:
    WorkingDirectory() : m_saved(getcwd(nullptr, 0)) {}
    ~WorkingDirectory()
    {
        if (m_saved && chdir(m_saved) != 0)
            std::perror("chdir");
        std::free(m_saved);
        follow();
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    // Enters the folder; false when the process cannot.
    bool enter(const std::string& path)
    {
        const bool entered = chdir(path.c_str()) == 0;
        follow();
        return entered;
    }

    // Brings the file layer's object to the process's directory after a
    // change the test made itself (dka_chdir keeps it in step already).
    static void follow()
    {
        if (dka* cur_dir = dka_cur_dir_object())
            (void)dka_reset_cur_dir_from_cwd(cur_dir);
    }

private:
    char* m_saved;
};
