// Test helpers for the file-object tests: capturing the error channel.
#pragma once

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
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

// A before-open function (data: a Sealing) that gives every object but the
// substitute itself and the write-back's clone a substitute that writes
// back enciphered on close.
struct Sealing {
    std::string scratch; // the substitute's file
    dka* substitute = nullptr;
};

inline int32_t supply_enciphered_substitute(dka* object, const char*, dka** alternate, void* data)
{
    auto* sealing = static_cast<Sealing*>(data);
    if (object == sealing->substitute || dka_is_enciphered_copy(object))
        return DKA_OK;
    sealing->substitute = dka_new_file_from_path(sealing->scratch.c_str());
    *alternate = sealing->substitute;
    const DkaEncipheredRecord record = {object, nullptr, 0x4, "w+b"};
    return dka_attach_enciphered_record(sealing->substitute, &record);
}
