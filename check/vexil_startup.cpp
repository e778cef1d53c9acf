// The check program's start-up steps and the sequence that runs them.
#include "check/vexil_startup.h"

#include <cstdlib>

#include "check/vexil_probe.h"
#include "coretools/services/ct_startup.h"
#include "coretools/storage/zst_startup.h"
#include "coretools/ugc/ugc_cipher.h"
#include "zarevud/asyncore/btk_asyncore_startup.h"
#include "zarevud/baselib/srcsys/btkstartup.h"

// Both pointers are constant-initialised to null, so they are already valid to read when the
// start-up runs during another file's static initialisation. They point to strings only after
// steps 1 and 2.
std::string* vexil_launch_texts[2] = { nullptr, nullptr };

namespace {

template <int Index>
void free_launch_text()
{
    delete vexil_launch_texts[Index];
    vexil_launch_texts[Index] = nullptr;
}

template <int Index>
void build_launch_text()
{
    vexil_launch_texts[Index] = new std::string();
    // Registered only once the string exists; exit handlers run in reverse order of registration.
    std::atexit(free_launch_text<Index>);
}

const btkStartupStep CHECK_STEPS[] = {
    { 1, build_launch_text<0> },
    { 2, build_launch_text<1> },
    { 14, vexil_build_entry_points },
};

bool s_started = false;

}  // namespace

void vexil_run_startup()
{
    if (s_started)
        return;
    // Set before the steps run, so a call made from inside a step returns at once instead of
    // starting the sequence a second time.
    s_started = true;
    const btkStartupSteps tables[] = {
        { CHECK_STEPS, int32_t(sizeof CHECK_STEPS / sizeof CHECK_STEPS[0]) },
        zst_startup_steps(),
        ct_startup_steps(),
        ugc_startup_steps(),
        btk_asyncore_startup_steps(),
        btkBaselib_StartupSteps(),
    };
    btk_startup_run(tables, int32_t(sizeof tables / sizeof tables[0]));
}
