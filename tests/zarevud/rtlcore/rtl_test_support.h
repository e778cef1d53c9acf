// Helpers of the runtime-core tests that stop and restart the library. Those
// tests run their body in a child process (EXPECT_EXIT), where a check that
// fails prints itself and ends the child with a non-zero status.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"

#define CHILD_CHECK(condition)                                                                 \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition);     \
            std::fflush(stderr);                                                               \
            std::_Exit(1);                                                                     \
        }                                                                                      \
    } while (0)

// Runs body in a child process, which passes when body neither fails a
// check nor records a test failure (an EXPECT in the child counts too).
#define IN_CHILD(...)                                                                          \
    do {                                                                                       \
        auto child_body = [&]() { __VA_ARGS__; };                                              \
        EXPECT_EXIT(                                                                           \
            {                                                                                  \
                child_body();                                                                  \
                std::_Exit(::testing::Test::HasFailure() ? 1 : 0);                             \
            },                                                                                 \
            ::testing::ExitedWithCode(0), "");                                                 \
    } while (0)

// Drops every runtime reference: the library shuts down as at process exit.
inline void stop_runtime()
{
    while (btk_rtl_ref_count() > 0)
        btk_rtl_term();
}

// Ends this module while its context lives on as the owner of another module
// of the process, then starts the library again: this module now attaches
// to that owner as a secondary module. Returns the owner. In a child process
// the owner is published anew, under the child's own process id.
inline btkLibsCtx* restart_as_secondary_module()
{
    btkLibsCtx* owner = btk_get_libs_ctx();
    CHILD_CHECK(owner != nullptr && owner->owner == owner);
    btk_libs_ctx_addref(owner);
    stop_runtime();
    btk_shared_object_publish("LIBS_CTX", owner);
    CHILD_CHECK(btk_get_libs_ctx() == nullptr);
    CHILD_CHECK(btk_rtl_init() == E_OK);
    return owner;
}
