// Test helpers for the container files: what a body printed as information
// notes (shown outside the normal run mode) and as serious-error reports,
// and the user messages shown.
#pragma once

#include "coretools/services/ct_diag.h"
#include "tests/support/runtime_streams.h"

#include <cstdint>
#include <string>
#include <vector>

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

// The user messages shown while ugc_test_record_message is the showing
// function (ugc_user_message_set).
inline std::vector<uint32_t>& ugc_test_shown()
{
    static std::vector<uint32_t> s_shown;
    return s_shown;
}

inline void ugc_test_record_message(uint32_t handle, const char16_t*)
{
    ugc_test_shown().push_back(handle);
}
