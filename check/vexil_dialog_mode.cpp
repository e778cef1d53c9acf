// The interactive mode's entry.
#include "check/vexil_modes.h"

#include "coretools/services/ct_console.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

int vexil_run_dialog_mode()
{
    // FIXME: start the UI toolkit, reach the verdict and run the verdict
    // dialog once the toolkit exists. Until then the user interface cannot
    // be started: the start-up failure line with the toolkit's (empty) last
    // error text, and the mode's failure result.
    const char* last_error = "";
    console_fprintf(btk_get_stderr(), "%s\nError initializing UI\n", last_error);
    return 1;
}
