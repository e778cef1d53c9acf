// The verdict and the diagnostics switch.
#include "check/vexil_verdict.h"

#include "check/vexil_probe.h"
#include "check/vexil_startup.h"
#include "coretools/services/ct_console.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

// The constant initialiser takes effect before the dynamic initialiser below, so it cannot
// overwrite the value read from the environment.
bool vexil_verbose = false;

namespace {

// Runs before the program's entry function, as every mode reads the switch;
// the global objects are started right after it.
const bool s_debug_switch_read = (vexil_read_debug_switch(), vexil_run_startup(), true);

} // namespace

void vexil_read_debug_switch()
{
    // Only the variable's presence counts: VEXILDBG=0 switches the diagnostics on as well.
    vexil_verbose = btk_getenv("VEXILDBG") != nullptr;
}

char* vexil_cuda_version_text(int version, char* buffer)
{
    // For 11080 the major is 11080 / 1000 = 11 and the minor is (11080 % 100) / 10 = 8, giving
    // "11.8". The longest result an int can give is 11 characters and the terminator, well within
    // the 32 bytes callers provide.
    btk_sprintf(buffer, "%d.%d", version / 1000, (version % 100) / 10);
    return buffer;
}

// Starts from the no-driver verdict and replaces it only when the probe proves something more
// specific. The verbose switch affects only what is printed, never the code returned. There is a
// single exit, so the probe's records are released whatever the outcome.
int vexil_check_verdict()
{
    char required[32];
    vexil_cuda_version_text(cuda_required_version(), required);

    int count = 0;
    CudaDeviceInfo* records = nullptr;
    const int code = vexil_probe_gpus(&count, &records);

    // This value stands for three outcomes that never assign another: no library, a failed call,
    // and a driver without a usable device.
    int verdict = VEXIL_NO_DRIVER;
    if (code == CUDA_PROBE_NO_LIBRARY) {
        // Printed even without the verbose switch, unlike the other messages here.
        console_printf("Failure: No Nvidia Driver Detected !\n");
        if (vexil_verbose)
            console_printf("\n");
    } else {
        if (vexil_verbose)
            console_printf("\nNvidia Driver Detected\n");
        if (code == CUDA_PROBE_CALL_FAILED) {
            if (vexil_verbose) {
                console_printf("Failure: Uknown Error Occured, Could not obtain GPU information\n");
                console_printf("\n");
            }
        } else if (code == CUDA_PROBE_OLD_DRIVER) {
            verdict = VEXIL_OLD_DRIVER;
            if (vexil_verbose) {
                console_printf("Failure: Driver does not support required cuda version (%s), try upgrading your "
                               "driver\n",
                               required);
                console_printf("\n");
            }
        } else {
            if (vexil_verbose)
                console_printf("Driver supports required Cuda Version (%s)\n", required);
            // An empty list must be caught here: in the branch below the verdict becomes low
            // memory before the loop looks at a device.
            if (code == CUDA_PROBE_NO_DEVICE || count <= 0) {
                if (vexil_verbose) {
                    console_printf("Failure: No Cuda Capable Cards found!\n");
                    console_printf("\n");
                }
            } else {
                if (vexil_verbose)
                    console_printf("found the following Cuda capable cards:\n");
                // Low memory holds until a device reaches the threshold. With cards of 2048, 8192
                // and 6144 MB, the first leaves verdict 3, the second sets 0 and ends the loop,
                // and the third is neither tested nor printed.
                verdict = VEXIL_LOW_MEMORY;
                for (int i = 0; i < count; i++) {
                    if (vexil_verbose)
                        console_printf("\t%d. %s (%d MB)\n", i + 1, records[i].name,
                                       static_cast<int>(records[i].memory_mb));
                    // The list ends at the first device that passes.
                    if (records[i].memory_mb >= VEXIL_MEMORY_THRESHOLD_MB) {
                        verdict = VEXIL_PASSED;
                        break;
                    }
                }
                if (vexil_verbose)
                    console_printf("\n");
            }
        }
    }
    vexil_free_buffer(&records);
    return verdict;
}
