// Test helpers for the file-object tests: capturing the error channel.
#pragma once

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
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

// ---- A location kind whose location string is set by the test --------------
// The in-session kind (which nothing in the product registers) answers the
// location string s_test_location_string; the other methods are the file
// system's. Register it only in a child process: the registry is the
// process's.
inline const char16_t* s_test_location_string = u"";

inline int test_location_string(dka*, void* out_arg, void*, int16_t size)
{
    auto* out = static_cast<char16_t*>(out_arg);
    int32_t at = 0;
    while (out[at] != 0)
        ++at;
    for (const char16_t* c = s_test_location_string; *c; ++c) {
        if (at + 1 >= size)
            return DKA_BAD_FORM;
        out[at++] = *c;
    }
    out[at] = 0;
    return DKA_OK;
}

// Registers the kind (once per process) and gives object that kind: its
// location string becomes s_test_location_string. false on failure.
inline bool give_test_location_kind(dka* object)
{
    if (!dka_loc_is_registered(DKA_LOC_IN_SESSION)) {
        if (dka_loc_register_setup(DKA_LOC_IN_SESSION) != 1)
            return false;
        for (int32_t method : {DkaDeviceIdx, DkaHostIdx, DkaPathIdx})
            (void)dka_loc_type_inherit_method(DKA_LOC_IN_SESSION, DKA_LOC_STD_FS, method);
        if (dka_loc_method_register(DKA_LOC_IN_SESSION, DkaGetLocationString, PLM_CALL_FPPS,
                                    reinterpret_cast<PlmFn*>(test_location_string)) != 1)
            return false;
        (void)dka_loc_register_setup(DKA_LOC_NONE);
    }
    if (!dka_is_valid(object))
        return false;
    object->loc_type = DKA_LOC_IN_SESSION;
    return true;
}
