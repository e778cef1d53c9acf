// The interactive mode's entry: the toolkit's start, the verdict, the page
// and the verdict dialog.
#include "check/vexil_modes.h"

#include "check/vexil_dialog.h"
#include "check/vexil_extract.h"
#include "check/vexil_product.h"
#include "check/vexil_verdict.h"
#include "coretools/services/ct_console.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

int vexil_run_dialog_mode()
{
    // The theme, the message file and the dialogs all go through the private
    // folder: without it the message system could not start, which ends the
    // process as a fault. The user is told instead.
    if (vexil_temp_directory().empty()) {
        console_fprintf(btk_get_stderr(), "Cannot create a temporary folder in TEMP, TMP, TMPDIR or /tmp\n");
        return 1;
    }
    if (vexil_start_ui(0, nullptr) != 0)
        return 1;
    const VexilPageChoice choice = vexil_choose_page(vexil_check_verdict());
    // A dialog that could not be made is a failure of the mode; once it was
    // shown the mode has done its work, whatever the user did with it.
    if (vexil_show_verdict_dialog(choice.page, choice.program_path.c_str(), choice.release_text.c_str()) != 0)
        return 1;
    return 0;
}

int vexil_dialog_module_run()
{
    return vexil_run_dialog_mode();
}
