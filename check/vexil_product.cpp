// The verdict's page and the start of the installed product.
#include "check/vexil_product.h"

#include <vector>

#include "check/vexil_releases.h"
#include "check/vexil_verdict.h"
#include "coretools/services/ct_console.h"
#include "platform/plat_handle.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_process.h"
#include "platform/plat_sync.h"
#include "platform/plat_thread.h"

VexilPageChoice vexil_choose_page(int verdict)
{
    VexilPageChoice choice;
    if (verdict == VEXIL_OLD_DRIVER) {
        choice.page = VEXIL_PAGE_OLD_DRIVER;
        return choice;
    }
    if (verdict != VEXIL_PASSED && verdict != VEXIL_LOW_MEMORY) {
        choice.page = VEXIL_PAGE_UNSUPPORTED;
        return choice;
    }
    std::vector<InstalledRelease> releases;
    // Only an absolute location names an installation: a relative one would
    // start whatever program the current directory holds under that name.
    const bool accepted = vexil_find_installed_releases(&releases) && vexil_release_supported(releases[0].number) &&
                          releases[0].install_location.starts_with('/');
    if (accepted) {
        choice.program_path = vexil_program_path(releases[0].install_location);
        choice.release_text = releases[0].release_text;
    }
    if (vexil_verbose)
        console_printf(accepted ? "found orvo installed \n" : "no orvo installed \n");
    if (verdict == VEXIL_LOW_MEMORY)
        choice.page = VEXIL_PAGE_LOW_MEMORY;
    else
        choice.page = accepted ? VEXIL_PAGE_PASSED_INSTALLED : VEXIL_PAGE_PASSED_NOT_INSTALLED;
    return choice;
}

std::string vexil_program_path(const std::string& install_location)
{
    return install_location + "/bin/trivane.exe";
}

namespace {

// The product runs on after the dialog has let it go. Here a child that
// ends stays a zombie until its parent collects it, so a thread of its own
// waits for the end and closes the handle then, which collects it.
uint32_t collect_product(void* process)
{
    (void)plat_wait_for_process(process, PLAT_INFINITE);
    (void)plat_close_handle(process);
    return 0;
}

} // namespace

uint32_t vexil_start_product(const std::string& path)
{
    PlatStartupInfoA startup{};
    startup.cb = sizeof startup;
    PlatProcessInformation information{};
    if (plat_create_process_a(path.c_str(), nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, &startup,
                              &information) != 0) {
        (void)plat_close_handle(information.thread);
        if (PlatThread* waiter = plat_thread_create(collect_product, information.process))
            (void)plat_thread_detach(waiter);
        else
            (void)plat_close_handle(information.process);
        return 0;
    }
    const uint32_t error = plat_get_last_error();
    console_printf("ERROR: couldn't launch %s (%d) ", path.c_str(), static_cast<int>(error));
    return error;
}
