// Test helpers for the file-object tests: capturing the error channel.
#pragma once

#include "coretools/services/ct_diag.h"
#include "tests/support/runtime_streams.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <cstdio>
#include <string>

// What body wrote to the error channel (serious-error reports switched on).
template<typename Body>
std::string dka_test_errors(Body body)
{
    dbg_err_crash_enable(1);
    std::string text = captured_stderr(body);
    dbg_err_crash_enable(0);
    return text;
}

// The same for the standard output (information and order-debug notes).
template<typename Body>
std::string dka_test_output(Body body)
{
    return captured_stdout(body);
}
