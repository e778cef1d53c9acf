// Test helpers for the container files: what a body printed as information
// notes (shown outside the normal run mode) and as serious-error reports.
#pragma once

#include "coretools/services/ct_diag.h"
#include "tests/support/runtime_streams.h"

#include <string>

template<typename Body>
std::string ugc_test_notes(Body body)
{
    int32_t saved = set_run_mode(7);
    std::string text = captured_stdout(body);
    (void)set_run_mode(saved);
    return text;
}

template<typename Body>
std::string ugc_test_errors(Body body)
{
    dbg_err_crash_enable(1);
    std::string text = captured_stderr(body);
    dbg_err_crash_enable(0);
    return text;
}
