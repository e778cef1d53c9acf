// The check program's entry: the command-line dispatch under the guard that
// turns a fault anywhere in the program into an automatic traceback and the
// exit code 1.
#include "check/vexil_modes.h"

#include "platform/plat_guard.h"
#include "platform/plat_locale.h"

namespace {

struct Dispatch {
    int argc;
    const char* const* argv;
    int result;
};

void run_dispatch(void* data)
{
    auto* dispatch = static_cast<Dispatch*>(data);
    dispatch->result = vexil_dispatch_command_line(dispatch->argc, dispatch->argv);
}

} // namespace

// The build id of the dialog module built with the program (a source the
// build writes).
extern const char vexil_dialog_module_build_id[];

int main(int argc, char** argv)
{
    vexil_dialog_module_expected_id = vexil_dialog_module_build_id;
    // Wide texts such as the summary path are printed in the user's
    // multibyte text, the one the command line arrived in; numbers keep the
    // C locale's format.
    plat_setlocale(PLAT_LC_CTYPE, "");
    Dispatch dispatch{argc, argv, 1};
    if (plat_guard_run_filtered(run_dispatch, &dispatch, vexil_traceback_filter, nullptr, nullptr) != 0)
        return 1;
    return dispatch.result;
}
