// Test helper: what a body wrote to the runtime's standard output or error
// while it ran, through a temporary file put in the stream's place.
#pragma once

#include "tests/support/child_process.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <cstdio>
#include <string>

template<typename Body>
std::string captured_runtime_stream(FILE* (*get)(), int (*set)(FILE*), Body body)
{
    FILE* file = std::tmpfile();
    FILE* saved = get();
    set(file);
    body();
    set(saved);
    std::fflush(file);
    return read_file_text(file);
}

template<typename Body>
std::string captured_stdout(Body body)
{
    return captured_runtime_stream(btk_get_stdout, btk_set_stdout, body);
}

template<typename Body>
std::string captured_stderr(Body body)
{
    return captured_runtime_stream(btk_get_stderr, btk_set_stderr, body);
}
