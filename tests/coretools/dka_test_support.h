// Test helpers for the file-object tests: capturing the error channel.
#pragma once

#include "coretools/ct_diag.h"
#include "tests/support/child_process.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <cstdio>
#include <string>

// What body wrote to the error channel (serious-error reports switched on).
template<typename Body>
std::string dka_test_errors(Body body)
{
    FILE* file = std::tmpfile();
    FILE* saved = btk_get_stderr();
    dbg_err_crash_enable(1);
    btk_set_stderr(file);
    body();
    btk_set_stderr(saved);
    dbg_err_crash_enable(0);
    std::fflush(file);
    return read_file_text(file);
}

// The same for the standard output (information and order-debug notes).
template<typename Body>
std::string dka_test_output(Body body)
{
    FILE* file = std::tmpfile();
    FILE* saved = btk_get_stdout();
    btk_set_stdout(file);
    body();
    btk_set_stdout(saved);
    std::fflush(file);
    return read_file_text(file);
}
